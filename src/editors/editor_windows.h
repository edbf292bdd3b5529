#pragma once

#include <QSize>

class QWidget;

namespace qtx {

struct AppContext;

// Show the system data editor / the channel data editor: an open one is brought
// to the front, otherwise it loads from the image. Returns the window's widget.
// The main window refuses both commands while a radio transfer runs.
QWidget *ShowSysData(AppContext &ctx);
QWidget *ShowChanData(AppContext &ctx);

// The channel editor's content, in twips: the largest window the main window
// opens, and the one it is sized to hold.
QSize ChanDataClientTwips();

}  // namespace qtx
