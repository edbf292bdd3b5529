#pragma once

class QWidget;

namespace qtx {

struct AppContext;

// Start-up: opens QTX750.HLP in the program's folder and keeps it open, or says
// "File: QTX750.hlp not found!". Sets HelpAvailable and HelpTopic.
void OpenHelpFileAtStartup(AppContext &ctx);

// The Help command: shows the help window for the current topic when help is
// available; an open help window is only brought forward.
void ShowHelp(AppContext &ctx);

}  // namespace qtx
