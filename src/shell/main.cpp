#include "kit/app_state.h"
#include "kit/dialog_service.h"
#include "settings/settings.h"
#include "shell/main_window.h"
#include "shell/single_instance.h"
#include "shell/splash_form.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QUrl>

#include <cstdio>
#include <memory>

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

// Says on stderr, and in a box where there is a screen to show it on, that the
// running copy did not take what this start was asked to do. A box on no
// screen would keep this process waiting for a click that never comes.
void TellNotHeard(qint64 holder, const QString &file)
{
    const QString who = holder > 0 ? QStringLiteral("The copy already running (process %1)").arg(holder)
                                   : QStringLiteral("The copy already running");
    const QString message = file.isEmpty() ? QStringLiteral("%1 did not answer within 3 seconds.").arg(who)
                                           : QStringLiteral("%1 did not answer within 3 seconds; %2 was not opened.")
                                                 .arg(who, QDir::toNativeSeparators(file));
    std::fprintf(stderr, "qtx750: %s\n", qPrintable(message));
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
        QMessageBox::warning(nullptr, QCoreApplication::applicationName(), message);
}

void SetIdentity()
{
    QCoreApplication::setOrganizationName(qtx::Settings::identity());
    QCoreApplication::setApplicationName(qtx::Settings::identity());
    QCoreApplication::setApplicationVersion(QStringLiteral("%1.%2.%3.%4")
                                                .arg(QTX_VERSION_MAJOR)
                                                .arg(QTX_VERSION_MINOR)
                                                .arg(QTX_VERSION_PATCH)
                                                .arg(QTX_VERSION_TWEAK));
}

void DescribeOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral("Programmer for the QTX-750 scanning receiver."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("A data file to open (FILE.QTX)."),
                                 QStringLiteral("[FILE.QTX]"));
}

// --help and --version are answered before the window system is asked for a
// screen, so they work over ssh and in scripts with no display; the answer
// ends the process. Anything else, --help-all with its window-system options
// included, waits for the QApplication as before.
void AnswerHelpOrVersionWithoutScreen(int &argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser early;
    DescribeOptions(early);
    if (!early.parse(arguments) || early.isSet(QStringLiteral("help-all")))
        return;
    if (!early.isSet(QStringLiteral("help")) && !early.isSet(QStringLiteral("version")))
        return;
    QCoreApplication core(argc, argv);
    SetIdentity();
    early.process(core);  // prints the usage or the version and exits
}

}  // namespace

#include <csignal>

int main(int argc, char *argv[])
{
    // Under a file-size limit a save must fail with its reason, not end the
    // program with unsaved data.
    std::signal(SIGXFSZ, SIG_IGN);
    AnswerHelpOrVersionWithoutScreen(argc, argv);
    QApplication app(argc, argv);
    SetIdentity();

    QCommandLineParser parser;
    DescribeOptions(parser);
    parser.process(app);
    const QString file = FileArgument(parser);

    // A second copy ends here, before any window: it only tells the running
    // copy to come forward and to open the file it was given. Without a
    // private folder there is no safe place for the lock, and this copy runs
    // on its own rather than not at all.
    QString problem;
    const QString runtime = qtx::RuntimeFolder(&problem);
    std::unique_ptr<qtx::SingleInstanceLock> lock;
    std::unique_ptr<qtx::InstanceServer> server;
    if (runtime.isEmpty()) {
        std::fprintf(stderr, "qtx750: %s; this copy runs without the check for another running copy.\n",
                     qPrintable(problem));
    } else {
        lock = std::make_unique<qtx::SingleInstanceLock>(runtime);
        if (!lock->tryLock()) {
            if (qtx::TellRunningCopy(file, runtime))
                return 0;
            TellNotHeard(lock->holder(), file);
            return 1;
        }
        server = std::make_unique<qtx::InstanceServer>(runtime);
        // Without the socket the program still runs; later copies just cannot reach it.
        server->listen();
    }

    qtx::AppState state;
    state.programDir = QCoreApplication::applicationDirPath();
    qtx::QtDialogService dialogs;
    qtx::Settings settings;
    qtx::MainWindow mainWindow(state, dialogs, settings);
    if (server) {
        QObject::connect(server.get(), &qtx::InstanceServer::requested, &mainWindow,
                         [&mainWindow](const QString &path) {
                             mainWindow.comeForward();
                             mainWindow.openFromDesktop(path);
                         });
    }
    mainWindow.openFromDesktop(file);

    qtx::SplashForm splash(&mainWindow);
    splash.show();
    return app.exec();
}
