#pragma once

class QWidget;

namespace qtx {

struct AppContext;

// Show the system data editor / the channel data editor: an open one is brought
// to the front, otherwise it loads from the image. Returns the window's widget.
// The main window refuses both commands while a radio transfer runs.
QWidget *ShowSysData(AppContext &ctx);
QWidget *ShowChanData(AppContext &ctx);

}  // namespace qtx
