#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace qtx {

struct AppContext;
class RadioLine;

constexpr const char *kCablePrompt = "Make Sure Programming Cable is Connected to Programming Port On QTX-750";
// Where the "QTX-750 Not Responding!" box sends the user to learn more.
constexpr const char *kNotRespondingMore = "For more, choose Transfer > Check Cable...";

// Called when a transfer starts and again when it ends (AppState::transferBusy
// tells which), so the main window can lock and unlock its commands.
using BusyChanged = std::function<void()>;

// Receive Data: closes every child window, asks for the cable, reads the radio's
// image on `line` and, only when all of it arrived and sets a band, makes it the
// program's image with its band context; the data then counts as not saved. A
// line that has closed (the device went away) is opened again first, on the
// stored port at the speed it last had. Does nothing while a transfer runs (the
// main window locks the command then; this guards the port itself).
void ReceiveFromRadio(AppContext &ctx, RadioLine &line, QWidget *parent, const BusyChanged &busyChanged = {});

// Send Data: closes every child window, asks for the cable and writes the image
// to the radio, opening a line that has closed again first. Does nothing while
// a transfer runs.
void SendToRadio(AppContext &ctx, RadioLine &line, QWidget *parent, const BusyChanged &busyChanged = {});

}  // namespace qtx
