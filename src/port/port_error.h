#pragma once

#include <QString>

class QWidget;

namespace qtx {

class DialogService;

// "Error Opening Com Port", Ok only, no icon. When the port said why it failed
// (a missing permission, say), that follows on a second line. The port window,
// the transfer commands and the main window's start-up all say it this way.
void ShowPortError(DialogService &dialogs, QWidget *parent, const QString &detail = QString());

}  // namespace qtx
