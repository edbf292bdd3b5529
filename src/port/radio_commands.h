#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace qtx {

struct AppContext;
class DialogService;
class SerialPortLink;

constexpr const char *kCablePrompt = "Make Sure Programming Cable is Connected to Programming Port On QTX-750";

// "Error Opening Com Port", Ok only, no icon. When the port said why it failed
// (a missing permission, say), that follows on a second line.
void ShowPortError(DialogService &dialogs, QWidget *parent, const QString &detail = QString());

// Called when a transfer starts and again when it ends (AppState::transferBusy
// tells which), so the main window can lock and unlock its commands.
using BusyChanged = std::function<void()>;

// Receive Data: closes every child window, asks for the cable, reads the radio's
// image and, only when all of it arrived and sets a band, makes it the program's
// image with its band context; the data then counts as not saved. A port that
// has closed (the device went away) is opened again first. Does nothing while a
// transfer runs (the main window locks the command then; this guards the port itself).
void ReceiveFromRadio(AppContext &ctx, SerialPortLink &link, QWidget *parent, const BusyChanged &busyChanged = {});

// Send Data: closes every child window, asks for the cable and writes the image
// to the radio, opening a port that has closed again first. Does nothing while
// a transfer runs.
void SendToRadio(AppContext &ctx, SerialPortLink &link, QWidget *parent, const BusyChanged &busyChanged = {});

// Shows the port window. Returns it.
QWidget *ShowComPort(AppContext &ctx, SerialPortLink &link);

}  // namespace qtx
