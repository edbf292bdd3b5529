#pragma once

#include "image/help_section.h"
#include "kit/document.h"
#include "kit/help_topics.h"

#include <QString>

#include <memory>

namespace qtx {

// The one set of values every window works on, for the whole run. Windows
// reach it through a reference; none keeps a copy of the image.
struct AppState
{
    // The image, its band context and the saved flag; every change goes
    // through it. Held by pointer so that a test can start from a fresh state.
    std::unique_ptr<Document> document = std::make_unique<Document>();

    QString helpTopic;  // a text of kHelpTopics; "~ABOUT" once the help file is open
    bool helpAvailable = false;
    std::unique_ptr<LineSource> helpFile;  // held open for the run, rewound per lookup
    QString portSetting = QStringLiteral("1");

    // The folder the program runs from: the help file, the first folder of the
    // file dialogs and the support program are found there. Tests point it elsewhere.
    QString programDir;

    // True while a radio transfer is running: the main window's command table
    // locks every command that could re-enter it or hold it up.
    bool transferBusy = false;
    // True while Transfer > Check Cable... has the port: Send and Receive wait.
    bool cableCheckBusy = false;
    // True while Program Many Radios runs its radios: the single transfers
    // are locked meanwhile (a technician at the bench sends to one radio
    // while the others are being written, and the cable lists get mixed up).
    bool fleetBusy = false;
};

constexpr const char *kAppTitle = "QTX750";

}  // namespace qtx
