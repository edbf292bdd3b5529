#pragma once

#include <QIcon>
#include <QPixmap>

namespace qtx {

// The pictures of the program, drawn here rather than loaded, so no file can
// go missing and every one is our own.

// The toolbar's picture `number` (1..8): 1 open, 2 save, 3 print, 4 channel
// data, 5 system data, 6 send to the radio, 7 read from the radio, 8 help.
QIcon ToolbarPicture(int number);

// The main window's icon: the receiver with its antenna.
QIcon ProgramIcon();

// The splash window's 360 x 225 background.
QPixmap SplashPicture();

}  // namespace qtx
