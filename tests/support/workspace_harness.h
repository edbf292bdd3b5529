// The one window fixture: a main window with its child-window area, the shared
// state, scripted dialogs, a settings store and a program folder of the test's own. A command or
// a window runs in it as it does under the real main window.
#pragma once

#include "kit/app_state.h"
#include "kit/workspace.h"
#include "settings/settings.h"
#include "support/document_setup.h"
#include "support/scripted_dialog_service.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QSize>
#include <QTemporaryDir>

namespace qtx::test {

struct WorkspaceHarness
{
    AppState state;
    ScriptedDialogService dialogs;
    QMainWindow main;
    QMdiArea *area = new QMdiArea;
    Workspace *workspace = new Workspace(area, &main);  // owned by the main window
    // The settings, in a file of the test's own: nothing of the user's is read or changed.
    QTemporaryDir settingsDir;
    Settings settings{settingsDir.filePath(QStringLiteral("QTX750.conf"))};
    AppContext ctx{state, dialogs, *workspace, settings};
    // The program's folder, empty and the test's own.
    QTemporaryDir dir;

    explicit WorkspaceHarness(const QSize &size = QSize(1024, 768))
    {
        main.setCentralWidget(area);
        main.resize(size);
        main.show();
        state.programDir = dir.path();
    }
    WorkspaceHarness(const WorkspaceHarness &) = delete;
    WorkspaceHarness &operator=(const WorkspaceHarness &) = delete;
};

}  // namespace qtx::test
