// The real main window on the scripted radio, with a program folder and a
// settings file of the test's own (nothing remembered from an earlier test),
// closed without its questions when the test is done.
#pragma once

#include "kit/app_state.h"
#include "kit/dialog_service.h"
#include "settings/settings.h"
#include "shell/main_window.h"
#include "support/scripted_dialog_service.h"
#include "support/scripted_radio.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace qtx::test {

struct MainWindowHarness
{
    QTemporaryDir dir;
    Settings settings{dir.filePath(QStringLiteral("QTX750.conf"))};
    AppState state;
    ScriptedDialogService dialogs;
    ScriptedRadio radio{RadioScript{}};
    std::unique_ptr<MainWindow> main;

    // `withHelp`: a help file in the program's folder, so Help opens its window.
    explicit MainWindowHarness(bool withHelp = false)
    {
        state.programDir = dir.path();
        if (withHelp) {
            QFile help(dir.filePath(QStringLiteral("QTX750.HLP")));
            if (help.open(QIODevice::WriteOnly))
                help.write("~ABOUT\r\nQTX750 Programmer\r\n");
        }
        main = std::make_unique<MainWindow>(state, dialogs, settings, radio);
    }
    ~MainWindowHarness()
    {
        state.document->markSaved();
        dialogs.answers = {DialogService::Yes};
        main->close();
    }
    MainWindowHarness(const MainWindowHarness &) = delete;
    MainWindowHarness &operator=(const MainWindowHarness &) = delete;
};

}  // namespace qtx::test
