#pragma once

class QWidget;

namespace qtx {

struct AppContext;

// Show the system data editor / the channel data editor: an open one is brought
// to the front, otherwise it loads from the image. Returns the window's widget,
// or nullptr while a radio transfer is running.
QWidget *ShowSysData(AppContext &ctx);
QWidget *ShowChanData(AppContext &ctx);

}  // namespace qtx
