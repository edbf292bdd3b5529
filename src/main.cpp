#include "app/app_state.h"
#include "app/dialog_service.h"
#include "app/main_window.h"
#include "app/single_instance.h"
#include "app/splash_form.h"
#include "settings/settings.h"

#include <QApplication>

#include <csignal>

int main(int argc, char *argv[])
{
    // Under a file-size limit a save must fail with its reason, not end the
    // program with unsaved data.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(qtx::Settings::identity());
    QCoreApplication::setApplicationName(qtx::Settings::identity());

    // A second copy ends here, before any window, without a word.
    qtx::SingleInstanceLock lock;
    if (!lock.tryLock())
        return 0;

    qtx::AppState state;
    state.programDir = QCoreApplication::applicationDirPath();
    qtx::QtDialogService dialogs;
    qtx::MainWindow mainWindow(state, dialogs);

    qtx::SplashForm splash(&mainWindow);
    splash.show();
    return app.exec();
}
