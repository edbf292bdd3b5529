#include "kit/app_state.h"
#include "kit/dialog_service.h"
#include "settings/settings.h"
#include "shell/main_window.h"
#include "shell/single_instance.h"
#include "shell/splash_form.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QUrl>

namespace {

// The file named on the command line, as an absolute path (a later copy hands
// it to the running one, which has a working folder of its own); empty when
// none was named. A file manager may pass a file: address instead of a path.
QString FileArgument(const QCommandLineParser &parser)
{
    const QStringList given = parser.positionalArguments();
    if (given.isEmpty() || given.first().isEmpty())
        return QString();
    QString path = given.first();
    if (path.startsWith(QLatin1String("file:")))
        path = QUrl(path).toLocalFile();
    return QFileInfo(path).absoluteFilePath();
}

}  // namespace

#include <csignal>

int main(int argc, char *argv[])
{
    // Under a file-size limit a save must fail with its reason, not end the
    // program with unsaved data.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(qtx::Settings::identity());
    QCoreApplication::setApplicationName(qtx::Settings::identity());
    QCoreApplication::setApplicationVersion(QStringLiteral("%1.%2.%3.%4")
                                                .arg(QTX_VERSION_MAJOR)
                                                .arg(QTX_VERSION_MINOR)
                                                .arg(QTX_VERSION_PATCH)
                                                .arg(QTX_VERSION_TWEAK));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Programmer for the QTX-750 scanning receiver."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("A data file to open (FILE.QTX)."),
                                 QStringLiteral("[FILE.QTX]"));
    parser.process(app);
    const QString file = FileArgument(parser);

    // A second copy ends here, before any window: it only tells the running
    // copy to come forward and to open the file it was given.
    qtx::SingleInstanceLock lock;
    if (!lock.tryLock()) {
        qtx::TellRunningCopy(file);
        return 0;
    }
    qtx::InstanceServer server;
    // Without the socket the program still runs; later copies just cannot reach it.
    server.listen();

    qtx::AppState state;
    state.programDir = QCoreApplication::applicationDirPath();
    qtx::QtDialogService dialogs;
    qtx::Settings settings;
    qtx::MainWindow mainWindow(state, dialogs, settings);
    QObject::connect(&server, &qtx::InstanceServer::requested, &mainWindow, [&mainWindow](const QString &path) {
        mainWindow.comeForward();
        mainWindow.openFromDesktop(path);
    });
    mainWindow.openFromDesktop(file);

    qtx::SplashForm splash(&mainWindow);
    splash.show();
    return app.exec();
}
