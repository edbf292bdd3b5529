// A main window with its child-window area, the shared state and scripted
// dialogs: what a command needs to run, without the real main window.
#pragma once

#include "app/app_state.h"
#include "app/dialog_service.h"
#include "app/workspace.h"
#include "support/document_setup.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QTemporaryDir>

namespace qtx::test {

struct WorkspaceHarness
{
    AppState state;
    ScriptedDialogService dialogs;
    QMainWindow main;
    QMdiArea *area = new QMdiArea;
    Workspace *workspace = new Workspace(area, &main);
    AppContext ctx{state, dialogs, *workspace};
    // The program's folder, empty and the test's own.
    QTemporaryDir dir;

    WorkspaceHarness()
    {
        main.setCentralWidget(area);
        main.resize(1024, 768);
        main.show();
        state.programDir = dir.path();
    }
    WorkspaceHarness(const WorkspaceHarness &) = delete;
    WorkspaceHarness &operator=(const WorkspaceHarness &) = delete;
};

}  // namespace qtx::test
