// The main window: start-up, the menu tree and the toolbar with their wiring,
// the concealed hex dump entry, the close check, transfers locking the
// commands, files from the desktop (named at start, sent by a later copy,
// dropped), the remembered window place, and the real program refusing a
// second copy while handing its file to the first.
#include "kit/app_state.h"
#include "kit/dialog_service.h"
#include "link/serial_port_link.h"
#include "settings/settings.h"
#include "shell/main_window.h"
#include "shell/single_instance.h"

#include "support/document_setup.h"
#include "support/image_bytes.h"
#include "support/scripted_dialog_service.h"
#include "support/scripted_radio.h"
#include "support/serial_test_support.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <cmath>
#include <csignal>
#include <functional>
#include <utility>

#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

using namespace qtx;
using qtx::test::FileBytes;
using qtx::test::ImageBytes;
using qtx::test::ScriptedDialogService;

namespace {

// The scripted radio, whose first wait for the radio runs `duringWait`: the
// real port waits in an event loop, so whatever the user does may happen then.
class RadioThatWaits : public qtx::test::ScriptedRadio
{
public:
    using ScriptedRadio::ScriptedRadio;
    void wait(int ms) override
    {
        ScriptedRadio::wait(ms);
        if (duringWait)
            std::exchange(duringWait, nullptr)();
    }

    std::function<void()> duringWait;
};

const QString kNotSaved = QStringLiteral("Current data not saved!\r\nQuit program anyway?");
const QString kQuit = QStringLiteral("  Are you sure you want to Quit?  ");
const QString kCablePrompt = QStringLiteral("Make Sure Programming Cable is Connected to Programming Port On QTX-750");

// A data file unlike the default image: band 3 and a name of its own.
QByteArray DataFile(const QString &path, const char *name8)
{
    MemoryImage image;
    BandContext band;
    InitDefaultImage(image, band);
    ApplyBand(3, image, band);
    SetImageName(image, name8);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(ImageBytes(image)) != kImageSize)
        return QByteArray();
    return ImageBytes(image);
}

QByteArray DefaultImageBytes()
{
    MemoryImage image;
    BandContext band;
    InitDefaultImage(image, band);
    return ImageBytes(image);
}

// The environment of a real copy of the program: its own home (and in it the
// private folder of the lock and the socket) and settings, on no screen. The
// system's runtime folder is `runtime`: the program keeps nothing there.
QProcessEnvironment ProgramEnvironment(const QString &runtime, const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("HOME", home);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

QString ProgramPath()
{
    return qEnvironmentVariable("QTX_BIN_DIR") + "/qtx750";
}

// A copy of the real program started for a test in `env` (in `folder` when
// one is given). One still running when the test leaves it is let go on, if
// a test froze it, and killed.
class ProgramCopy : public QProcess
{
public:
    explicit ProgramCopy(const QProcessEnvironment &env, const QStringList &args = {},
                         const QString &folder = QString())
    {
        setProcessEnvironment(env);
        if (!folder.isEmpty())
            setWorkingDirectory(folder);
        start(ProgramPath(), args);
    }
    ~ProgramCopy() override
    {
        if (state() == NotRunning)
            return;
        ::kill(pid_t(processId()), SIGCONT);
        kill();
        waitForFinished(5000);
    }
};

// What a copy that crashed leaves in the runtime folder: a lock naming a
// process that is gone and a socket file nobody listens on.
bool LeaveCrashedCopyBehind(const QString &runtime)
{
    QProcess gone;
    gone.start(QStringLiteral("/bin/true"));
    if (!gone.waitForStarted(5000))
        return false;
    const qint64 deadPid = gone.processId();
    gone.waitForFinished(5000);
    QFile lock(runtime + "/qtx750.lock");
    if (!lock.open(QIODevice::WriteOnly))
        return false;
    lock.write(QByteArray::number(deadPid) + "\nqtx750\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();

    const QByteArray socketPath = QFile::encodeName(runtime + "/qtx750.socket");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || socketPath.size() >= int(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, socketPath.constData(), socketPath.size());
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && ::listen(fd, 1) == 0;
    ::close(fd);  // the file stays, as after a crash
    return bound && QFileInfo::exists(runtime + "/qtx750.socket");
}

// A drag carrying `mime`, as the desktop delivers it to the window.
bool DragAndDrop(QWidget *window, QMimeData *mime)
{
    const QPoint middle = window->rect().center();
    QDragEnterEvent enter(middle, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(middle), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    return drop.isAccepted();
}

}  // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startUpWithHelpFile();
    void startUpWithoutHelpFile();
    void startUpWithBadPort_data();
    void startUpWithBadPort();
    void startUpSpeed_data();
    void startUpSpeed();

    void windowAndMenuTree();
    void toolbarButtons();
    void commandsByKeyAndMenu_data();
    void commandsByKeyAndMenu();
    void toolbarButtonClick();
    void copyAndCutInTextBoxes_data();
    void copyAndCutInTextBoxes();
    void f1ShowsTheHelp_data();
    void f1ShowsTheHelp();
    void tallChildCanBeScrolledTo();

    void hexDumpGesture_data();
    void hexDumpGesture();
    void gestureAreaLiesOnBlankButton();

    void closeCheck_data();
    void closeCheck();
    void transferLocksEveryCommand();
    void commandsRunWhenNoTransferRuns();

    void secondCopyEndsAtOnce();

    void fileNamedAtStartOpensAfterStartUp_data();
    void fileNamedAtStartOpensAfterStartUp();
    void desktopFileWaitsForAFreeMoment();
    void droppedFileOpensAsOpenDoes_data();
    void droppedFileOpensAsOpenDoes();
    void secondStartHandsItsFileToTheRunningCopy();
    void crashedCopyNeverBlocksANewStart();
    void frozenCopyIsNamedAndTheStartFails();
    void sharedRuntimeFolderIsNeverUsed();
    void windowPlaceRemembered();

private:
    void makeMain(bool withHelp, const QString &port);
    void startMain(bool withHelp, const QString &port);
    QAction *menuItem(const QString &name) const { return m_main->findChild<QAction *>(name); }
    QStringList openChildren() const;

    // The settings, in a file of the test's own, new for each test.
    QTemporaryDir m_settingsDir;
    std::unique_ptr<Settings> m_settings;
    QTemporaryDir m_programDir;
    // A serial port that opens, so start-up is quiet.
    qtx::test::PseudoTerminal m_pty;
    AppState m_state;
    ScriptedDialogService m_dialogs;
    // The window's line when a test sets it before starting the window; it
    // outlives the window.
    std::unique_ptr<RadioThatWaits> m_radio;
    std::unique_ptr<MainWindow> m_main;
};

void TestMainWindow::initTestCase()
{
    QVERIFY(m_settingsDir.isValid());
    QVERIFY(!m_pty.name().isEmpty());
}

void TestMainWindow::init()
{
    // Nothing remembered from an earlier test: no window place, no folder.
    const QString settingsFile = m_settingsDir.filePath(QStringLiteral("QTX750.conf"));
    m_settings.reset();
    QFile::remove(settingsFile);
    m_settings = std::make_unique<Settings>(settingsFile);
    QFile::remove(m_programDir.filePath("QTX750.HLP"));
    m_state = AppState();
    m_dialogs = ScriptedDialogService();
}

void TestMainWindow::cleanup()
{
    if (m_main) {
        // Leave without the questions.
        m_state.document->markSaved();
        m_dialogs.answers.clear();
        m_main->close();
    }
    m_main.reset();
    m_radio.reset();
}

void TestMainWindow::startMain(bool withHelp, const QString &port)
{
    makeMain(withHelp, port);
    QVERIFY(!m_main->startedUp());
    m_main->show();
    QVERIFY(m_main->startedUp());
}

void TestMainWindow::makeMain(bool withHelp, const QString &port)
{
    if (withHelp) {
        QFile help(m_programDir.filePath("QTX750.HLP"));
        QVERIFY(help.open(QIODevice::WriteOnly));
        help.write("~ABOUT\r\nQTX750 Programmer\r\n~FILE\r\nOpen and save data files.\r\n");
    }
    m_settings->setPort(port);
    m_state.programDir = m_programDir.path();
    m_main = m_radio ? std::make_unique<MainWindow>(m_state, m_dialogs, *m_settings, *m_radio)
                     : std::make_unique<MainWindow>(m_state, m_dialogs, *m_settings);
}

QStringList TestMainWindow::openChildren() const
{
    QStringList keys;
    for (QMdiSubWindow *sub : m_main->mdiArea()->subWindowList()) {
        if (sub->isVisible())
            keys << sub->objectName();
    }
    keys.sort();
    return keys;
}

void TestMainWindow::startUpWithHelpFile()
{
    m_state.document->commit([](MemoryImage &image) { image.set(0, 0xEE); });
    startMain(true, m_pty.name());
    QVERIFY(m_dialogs.shown.empty());
    QVERIFY(m_state.helpAvailable);
    QCOMPARE(m_state.helpTopic, QStringLiteral("~ABOUT"));
    QVERIFY(m_state.document->isSaved());
    MemoryImage defaults;
    BandContext band;
    InitDefaultImage(defaults, band);
    QVERIFY(m_state.document->image() == defaults);
    QVERIFY(m_state.document->band() == band);
    QCOMPARE(m_state.portSetting, m_pty.name());
    QVERIFY(m_main->link().isOpen());
    QVERIFY(openChildren().isEmpty());

    // Help opens the help window.
    menuItem("mnuHelp2")->trigger();
    QCOMPARE(openChildren(), QStringList({"Help"}));

    // Showing the window again does not start it up again.
    m_main->hide();
    test::SetSaved(*m_state.document, false);
    m_main->show();
    QVERIFY(!m_state.document->isSaved());
}

void TestMainWindow::startUpWithoutHelpFile()
{
    startMain(false, m_pty.name());
    QCOMPARE(m_dialogs.shown.size(), size_t(1));
    QCOMPARE(m_dialogs.shown[0].text, QStringLiteral("File: QTX750.hlp not found!"));
    QCOMPARE(m_dialogs.shown[0].title, QStringLiteral("QTX750"));
    QCOMPARE(m_dialogs.shown[0].buttons, DialogService::Buttons(DialogService::Ok));
    QCOMPARE(m_dialogs.shown[0].icon, DialogService::Icon::None);
    QVERIFY(!m_state.helpAvailable);
    QVERIFY(m_state.helpTopic.isEmpty());
    QVERIFY(m_main->link().isOpen());

    // Help, by menu and by button, does nothing at all.
    menuItem("mnuHelp2")->trigger();
    m_main->dispatchToolbarKey(QStringLiteral("Help"));
    QCOMPARE(m_dialogs.shown.size(), size_t(1));
    QVERIFY(openChildren().isEmpty());
}

void TestMainWindow::startUpWithBadPort_data()
{
    // clang-format off
    QTest::addColumn<QString>("port");
    QTest::newRow("not a number") << "abc";
    QTest::newRow("no such device") << "/dev/qtx750-no-such-port";
    // clang-format on
}

void TestMainWindow::startUpWithBadPort()
{
    QFETCH(QString, port);
    startMain(true, port);
    QCOMPARE(m_dialogs.shown.size(), size_t(1));
    const auto &box = m_dialogs.shown[0];
    // The fixed text first; what the port said follows on a line of its own.
    QVERIFY2(box.text.startsWith(QStringLiteral("Error Opening Com Port\n")), qPrintable(box.text));
    QCOMPARE(box.title, QStringLiteral("QTX750"));
    QCOMPARE(box.buttons, DialogService::Buttons(DialogService::Ok));
    QCOMPARE(box.icon, DialogService::Icon::None);
    QVERIFY(!m_main->link().isOpen());
    QCOMPARE(m_state.portSetting, port);
    QVERIFY(m_main->isVisible());
    QVERIFY(openChildren().isEmpty());
}

void TestMainWindow::startUpSpeed_data()
{
    // clang-format off
    QTest::addColumn<int>("stored");  // 0: nothing stored
    QTest::addColumn<int>("baud");    // what the line runs at; 0: the port stays closed
    QTest::addColumn<speed_t>("lineSpeed");
    QTest::newRow("nothing stored: 9600, as from the port window") << 0 << 9600 << speed_t(B9600);
    QTest::newRow("an odd cable: 300 stored") << 300 << 300 << speed_t(B300);
    QTest::newRow("19200 stored") << 19200 << 19200 << speed_t(B19200);
    QTest::newRow("a speed no line runs at") << 12345 << 0 << speed_t(B0);
    // clang-format on
}

void TestMainWindow::startUpSpeed()
{
    QFETCH(int, stored);
    QFETCH(int, baud);
    QFETCH(speed_t, lineSpeed);
    if (stored)
        m_settings->setBaudRate(stored);
    startMain(true, m_pty.name());
    QCOMPARE(m_main->link().isOpen(), baud != 0);
    if (baud == 0) {
        QCOMPARE(m_dialogs.shown.size(), size_t(1));
        QVERIFY2(m_dialogs.shown[0].text.startsWith("Error Opening Com Port\n12345 baud is not a standard line speed."),
                 qPrintable(m_dialogs.shown[0].text));
        return;
    }
    QVERIFY(m_dialogs.shown.empty());
    QCOMPARE(m_main->link().baudRate(), baud);
    // The line itself, as the far end of the pseudo-terminal sees it.
    termios tio{};
    QCOMPARE(tcgetattr(m_pty.master(), &tio), 0);
    QCOMPARE(cfgetospeed(&tio), lineSpeed);
}

void TestMainWindow::windowAndMenuTree()
{
    startMain(true, m_pty.name());
    QCOMPARE(m_main->objectName(), QStringLiteral("frmMain"));
    QCOMPARE(m_main->windowTitle(), QStringLiteral("QTX750  Programmer"));
    QVERIFY(!m_main->windowIcon().isNull());
    QCOMPARE(m_main->mdiArea()->width(), TwipsToPixels(11085, m_main.get()));

    struct Row
    {
        const char *menu, *menuCaption, *name, *caption, *shortcut;
    };
    const Row rows[] = {
        {"mnuFile", "&File", "mnuOpen", "&Open", "Ctrl+O"},
        {"mnuFile", "&File", "mnuSave", "&Save", "Ctrl+S"},
        {"mnuFile", "&File", "mnuPrint", "&Print", "Ctrl+P"},
        {"mnuFile", "&File", "mnuExit", "E&xit", "Ctrl+X"},
        {"mnuData", "&Data", "mnuSysData", "S&ystem Data", "Ctrl+Y"},
        {"mnuData", "&Data", "mnuChanData", "&Channel Data", "Ctrl+C"},
        {"mnuTransfer", "&Transfer", "mnuDownload", "Send &Upload", "Ctrl+U"},
        {"mnuTransfer", "&Transfer", "mnuUpload", "Receive &Download", "Ctrl+D"},
        {"mnuTransfer", "&Transfer", "mnuCommport", "&Comm Port", ""},
        {"mnuTransfer", "&Transfer", "mnuCheckCable", "C&heck Cable...", ""},
        {"mnuTransfer", "&Transfer", "mnuProgramMany", "Program &Many Radios...", ""},
        {"mnuHelp", "&Help", "mnuHelp2", "Help", ""},
        {"mnuHelp", "&Help", "mnuSupport", "Remote Technical Support", ""},
    };
    QStringList menus;
    for (QAction *top : m_main->menuBar()->actions())
        menus << top->text();
    QCOMPARE(menus, QStringList({"&File", "&Data", "&Transfer", "&Help"}));
    for (const Row &row : rows) {
        auto *menu = m_main->menuBar()->findChild<QMenu *>(row.menu);
        QVERIFY2(menu, row.menu);
        QCOMPARE(menu->title(), QString::fromLatin1(row.menuCaption));
        QAction *item = menuItem(row.name);
        QVERIFY2(item, row.name);
        QVERIFY2(menu->actions().contains(item), row.name);
        QCOMPARE(item->text(), QString::fromLatin1(row.caption));
        QCOMPARE(item->shortcut(), QKeySequence(QString::fromLatin1(row.shortcut)));
        if (*row.shortcut)
            QCOMPARE(item->shortcutContext(), Qt::WindowShortcut);
    }
}

void TestMainWindow::toolbarButtons()
{
    startMain(true, m_pty.name());
    QCOMPARE(m_main->toolbar()->objectName(), QStringLiteral("Toolbar1"));
    const QList<QWidget *> &items = m_main->toolItems();
    QCOMPARE(items.size(), 11);
    const QStringList keys{"Open",     "Save", "Print", "-", "EditSysData", "EditChanData", "Upload",
                           "Download", "-",    "Help",  ""};
    const QStringList tips{"Open File",
                           "Save File",
                           "Print",
                           "-",
                           "Edit Common Data",
                           "Edit Channel Data",
                           "Read From QTX-750",
                           "Send Data to QTX-750",
                           "-",
                           "Help",
                           ""};
    int previousRight = -1;
    for (int i = 0; i < items.size(); ++i) {
        QWidget *item = items[i];
        QVERIFY(item->x() > previousRight);
        previousRight = item->geometry().right();
        if (keys[i] == "-") {
            QVERIFY(!qobject_cast<QToolButton *>(item));
            QCOMPARE(item->width(), TwipsToPixels(345, m_main.get()));
            continue;
        }
        auto *button = qobject_cast<QToolButton *>(item);
        QVERIFY(button);
        QCOMPARE(button->property("key").toString(), keys[i]);
        QCOMPARE(button->toolTip(), tips[i]);
        QCOMPARE(button->icon().isNull(), keys[i].isEmpty());
    }
    // Eight pictures, all different.
    QSet<QByteArray> images;
    for (QWidget *item : items) {
        if (auto *b = qobject_cast<QToolButton *>(item); b && !b->icon().isNull()) {
            const QImage image = b->icon().pixmap(16, 16).toImage();
            images << QByteArray(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes());
        }
    }
    QCOMPARE(images.size(), 8);
}

void TestMainWindow::commandsByKeyAndMenu_data()
{
    // clang-format off
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("effect");
    QTest::newRow("Open") << "Open" << "mnuOpen" << "open dialog";
    QTest::newRow("Save") << "Save" << "mnuSave" << "save dialog";
    QTest::newRow("Print") << "Print" << "mnuPrint" << "print dialog";
    QTest::newRow("EditSysData") << "EditSysData" << "mnuSysData" << "child SysData";
    QTest::newRow("EditChanData") << "EditChanData" << "mnuChanData" << "child ChanData";
    QTest::newRow("Upload reads") << "Upload" << "mnuUpload" << "prompt Receive Data";
    QTest::newRow("Download sends") << "Download" << "mnuDownload" << "prompt Send Data To QTX-750";
    QTest::newRow("Help") << "Help" << "mnuHelp2" << "child Help";
    QTest::newRow("Comm Port: menu only") << "" << "mnuCommport" << "child Com";
    QTest::newRow("Support: menu only") << "" << "mnuSupport" << "input Password Required";
    QTest::newRow("keys are exact: open") << "open" << "" << "nothing";
    QTest::newRow("keys are exact: trailing blank") << "Upload " << "" << "nothing";
    QTest::newRow("keys are exact: Exit has no button") << "Exit" << "" << "nothing";
    // clang-format on
}

void TestMainWindow::commandsByKeyAndMenu()
{
    QFETCH(QString, key);
    QFETCH(QString, menu);
    QFETCH(QString, effect);
    startMain(true, m_pty.name());

    auto run = [&](bool byKey) -> QString {
        m_main->mdiArea()->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_dialogs.shown.clear();
        m_dialogs.answers = {DialogService::Cancel};
        m_dialogs.printAnswers = {false};
        if (byKey)
            m_main->dispatchToolbarKey(key);
        else
            menuItem(menu)->trigger();
        if (!m_dialogs.shown.empty()) {
            const auto &first = m_dialogs.shown.front();
            switch (first.kind) {
            case ScriptedDialogService::Shown::OpenFile:
                return "open dialog";
            case ScriptedDialogService::Shown::SaveFile:
                return "save dialog";
            case ScriptedDialogService::Shown::Print:
                return "print dialog";
            case ScriptedDialogService::Shown::Input:
                return "input " + first.title;
            case ScriptedDialogService::Shown::Message:
                return first.text == kCablePrompt ? "prompt " + first.title : "message " + first.text;
            }
        }
        const QStringList children = openChildren();
        return children.isEmpty() ? QStringLiteral("nothing") : "child " + children.join(',');
    };
    if (!key.isEmpty() || effect == "nothing")
        QCOMPARE(run(true), effect);
    if (!menu.isEmpty())
        QCOMPARE(run(false), effect);
}

void TestMainWindow::toolbarButtonClick()
{
    startMain(true, m_pty.name());
    auto *button = m_main->toolbar()->findChild<QToolButton *>("tbEditChanData");
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(openChildren(), QStringList({"ChanData"}));
    // The blank button does nothing when clicked.
    QTest::mouseClick(m_main->toolItems().constLast(), Qt::LeftButton);
    QCOMPARE(openChildren(), QStringList({"ChanData"}));
    QVERIFY(m_dialogs.shown.empty());
}

void TestMainWindow::copyAndCutInTextBoxes_data()
{
    // The child window to open first (a menu item, or "" for none), the control
    // given the focus in it, the key, and what must come of it:
    //   copied: the selection is on the clipboard, nothing else happens;
    //   cut: the same, and the selection is gone from the box;
    //   nothing: no question, the text stays (cut in a read-only text);
    //   Channel Data: the channel editor opens;
    //   quit: "Are you sure you want to Quit?" comes up.
    // clang-format off
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("focusOn");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("expected");
    QTest::newRow("name box, Ctrl+C") << "mnuSysData" << "MB_File" << int(Qt::Key_C) << "copied";
    QTest::newRow("name box, Ctrl+X") << "mnuSysData" << "MB_File" << int(Qt::Key_X) << "cut";
    QTest::newRow("frequency box, Ctrl+C") << "mnuChanData" << "mbChan0" << int(Qt::Key_C) << "copied";
    QTest::newRow("frequency box, Ctrl+X") << "mnuChanData" << "mbChan3" << int(Qt::Key_X) << "cut";
    QTest::newRow("port box, Ctrl+C") << "mnuCommport" << "cmbPort" << int(Qt::Key_C) << "copied";
    QTest::newRow("port box, Ctrl+X") << "mnuCommport" << "cmbPort" << int(Qt::Key_X) << "cut";
    QTest::newRow("hex dump, Ctrl+C") << kHexDumpCommand << "Text1" << int(Qt::Key_C) << "copied";
    QTest::newRow("hex dump (read-only), Ctrl+X") << kHexDumpCommand << "Text1" << int(Qt::Key_X) << "nothing";
    QTest::newRow("band list, Ctrl+C") << "mnuSysData" << "cmbBand" << int(Qt::Key_C) << "Channel Data";
    QTest::newRow("band list, Ctrl+X") << "mnuSysData" << "cmbBand" << int(Qt::Key_X) << "quit";
    QTest::newRow("COR option, Ctrl+C") << "mnuSysData" << "optCOR1_1" << int(Qt::Key_C) << "Channel Data";
    QTest::newRow("OK button, Ctrl+X") << "mnuSysData" << "btnOK" << int(Qt::Key_X) << "quit";
    QTest::newRow("enable box, Ctrl+X") << "mnuChanData" << "cbEnable0" << int(Qt::Key_X) << "quit";
    QTest::newRow("squelch list, Ctrl+X") << "mnuChanData" << "cmbSquelch0" << int(Qt::Key_X) << "quit";
    QTest::newRow("help text, Ctrl+C") << "mnuHelp2" << "List1" << int(Qt::Key_C) << "copied";
    QTest::newRow("help text (read-only), Ctrl+X") << "mnuHelp2" << "List1" << int(Qt::Key_X) << "nothing";
    QTest::newRow("port window's Cancel, Ctrl+X") << "mnuCommport" << "btnCancel" << int(Qt::Key_X) << "quit";
    QTest::newRow("main window, Ctrl+C") << "" << "" << int(Qt::Key_C) << "Channel Data";
    QTest::newRow("main window, Ctrl+X") << "" << "" << int(Qt::Key_X) << "quit";
    // clang-format on
}

void TestMainWindow::copyAndCutInTextBoxes()
{
    QFETCH(QString, command);
    QFETCH(QString, focusOn);
    QFETCH(int, key);
    QFETCH(QString, expected);
    startMain(true, m_pty.name());
    QApplication::setActiveWindow(m_main.get());
    QVERIFY(QTest::qWaitForWindowActive(m_main.get()));

    QWidget *child = nullptr;
    if (!command.isEmpty()) {
        m_main->runCommand(command);
        QVERIFY(m_main->mdiArea()->activeSubWindow());
        child = m_main->mdiArea()->activeSubWindow()->widget();
    }
    QWidget *target = m_main.get();
    if (focusOn.isEmpty()) {
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
    } else {
        target = child->findChild<QWidget *>(focusOn);
        QVERIFY2(target, qPrintable(focusOn));
        target->setFocus(Qt::MouseFocusReason);
        QCOMPARE(QApplication::focusWidget(), target);
    }
    // Whatever the box shows is selected, and the clipboard holds something else.
    QLineEdit *line = qobject_cast<QLineEdit *>(target);
    if (auto *list = qobject_cast<QComboBox *>(target); list && list->isEditable())
        line = list->lineEdit();
    auto *area = qobject_cast<QTextEdit *>(target);
    if (line)
        line->selectAll();
    if (area)
        area->selectAll();
    // A list of text lines copies its chosen line: the first one with words.
    auto *lines = qobject_cast<QListWidget *>(target);
    if (lines) {
        const QList<QListWidgetItem *> worded = lines->findItems(QStringLiteral("\\S"), Qt::MatchRegularExpression);
        QVERIFY(!worded.isEmpty());
        lines->setCurrentItem(worded.first());
    }
    const QString text = line ? line->text()
        : area                ? area->toPlainText()
        : lines               ? lines->currentItem()->text()
                              : QString();
    // A text area's selection is all of its text.
    const QString selected = line ? line->selectedText() : text;
    QVERIFY(!(line || area || lines) || !selected.trimmed().isEmpty());
    QGuiApplication::clipboard()->setText(QStringLiteral("left before"));
    const QStringList childrenBefore = openChildren();
    m_dialogs.answers = {DialogService::No};

    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_main.get(), Qt::Key(key),
                    Qt::ControlModifier);

    if (expected == "Channel Data") {
        QCOMPARE(openChildren(), QStringList({"ChanData"}));
        QVERIFY(m_dialogs.shown.empty());
    } else if (expected == "quit") {
        QCOMPARE(m_dialogs.messageTexts(), QStringList({kQuit}));
        QCOMPARE(openChildren(), childrenBefore);
    } else {
        // The box kept the key: no question, no window opened or closed.
        QVERIFY(m_dialogs.shown.empty());
        QCOMPARE(openChildren(), childrenBefore);
        QCOMPARE(QApplication::focusWidget(), target);
        const QString after = line ? line->text() : area ? area->toPlainText() : lines->currentItem()->text();
        if (expected == "nothing") {
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("left before"));
            QCOMPARE(after, text);
        } else {
            QCOMPARE(QGuiApplication::clipboard()->text(), selected);
            if (expected == "cut")
                QVERIFY2(after != text, qPrintable(after));
            else
                QCOMPARE(after, text);
        }
    }
    QVERIFY(m_main->isVisible());
}

void TestMainWindow::f1ShowsTheHelp_data()
{
    // The child window open when F1 is pressed ("" for none), and the help
    // window's title that follows: an editor shows its field's section, the
    // port window its own, any other window the help's first one, as the main
    // window alone does.
    // clang-format off
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("title");
    QTest::newRow("main window alone") << "" << "QTX-750 Help:   ABOUT";
    QTest::newRow("port window: its own section") << "mnuCommport" << "QTX-750 Help:   COM PORT";
    QTest::newRow("hex dump") << kHexDumpCommand << "QTX-750 Help:   ABOUT";
    QTest::newRow("system editor: its field") << "mnuSysData" << "QTX-750 Help:   FILE NAME";
    // clang-format on
}

void TestMainWindow::f1ShowsTheHelp()
{
    QFETCH(QString, command);
    QFETCH(QString, title);
    startMain(true, m_pty.name());
    QApplication::setActiveWindow(m_main.get());
    QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
    if (!command.isEmpty())
        m_main->runCommand(command);
    QCOMPARE(openChildren().size(), command.isEmpty() ? 0 : 1);
    QWidget *focused = QApplication::focusWidget();
    QVERIFY(command.isEmpty() || (focused && focused->window() == m_main.get()));

    QTest::keyClick(focused ? focused : m_main.get(), Qt::Key_F1);

    QWidget *help = m_main->context().workspace.find(keys::Help);
    QVERIFY(help);
    QCOMPARE(help->windowTitle(), title);
    if (command.isEmpty()) {
        auto *list = help->findChild<QListWidget *>("List1");
        QVERIFY(list);
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), QStringLiteral("QTX750 Programmer"));
    }
    QVERIFY(m_dialogs.shown.empty());
}

void TestMainWindow::tallChildCanBeScrolledTo()
{
    // In a main window smaller than the channel editor (the first size holds
    // it whole where the screen allows), its last rows and buttons must still
    // be reachable.
    startMain(true, m_pty.name());
    m_main->resize(TwipsToPixels(11085, m_main.get()), TwipsToPixels(7110, m_main.get()));
    menuItem("mnuChanData")->trigger();
    QMdiArea *area = m_main->mdiArea();
    QMdiSubWindow *sub = area->activeSubWindow();
    QVERIFY(sub);
    QVERIFY2(sub->geometry().bottom() >= area->viewport()->height(), "the editor fits; the case is not shown");
    QScrollBar *bar = area->verticalScrollBar();
    QTRY_VERIFY(bar->isVisible());
    bar->setValue(bar->maximum());
    QVERIFY2(
        sub->geometry().bottom() < area->viewport()->height(),
        qPrintable(
            QStringLiteral("bottom %1, viewport %2").arg(sub->geometry().bottom()).arg(area->viewport()->height())));
}

void TestMainWindow::hexDumpGesture_data()
{
    // clang-format off
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("opens");
    const int left = int(Qt::LeftButton);
    const int ctrl = int(Qt::ControlModifier);
    QTest::newRow("inside, Ctrl, left") << "centre" << left << ctrl << true;
    QTest::newRow("first column inside") << "left in" << left << ctrl << true;
    QTest::newRow("last column inside") << "right in" << left << ctrl << true;
    QTest::newRow("first row inside") << "top in" << left << ctrl << true;
    QTest::newRow("last row inside") << "bottom in" << left << ctrl << true;
    QTest::newRow("left border") << "left out" << left << ctrl << false;
    QTest::newRow("right border") << "right out" << left << ctrl << false;
    QTest::newRow("top border") << "top out" << left << ctrl << false;
    QTest::newRow("bottom border") << "bottom out" << left << ctrl << false;
    QTest::newRow("far outside") << "outside" << left << ctrl << false;
    QTest::newRow("no Ctrl") << "centre" << left << int(Qt::NoModifier) << false;
    QTest::newRow("Ctrl and Shift") << "centre" << left << int(Qt::ControlModifier | Qt::ShiftModifier) << false;
    QTest::newRow("Ctrl and Alt") << "centre" << left << int(Qt::ControlModifier | Qt::AltModifier) << false;
    QTest::newRow("right button") << "centre" << int(Qt::RightButton) << ctrl << false;
    QTest::newRow("left and right") << "centre" << int(Qt::LeftButton | Qt::RightButton) << ctrl << false;
    // clang-format on
}

void TestMainWindow::hexDumpGesture()
{
    QFETCH(QString, where);
    QFETCH(int, buttons);
    QFETCH(int, modifiers);
    QFETCH(bool, opens);
    startMain(true, m_pty.name());
    m_main->dispatchToolbarKey(QStringLiteral("EditSysData"));

    QToolBar *bar = m_main->toolbar();
    const double dx = bar->logicalDpiX() / 1440.0;
    const double dy = bar->logicalDpiY() / 1440.0;
    // The pixel columns and rows just inside and just outside each edge.
    const int leftOut = int(std::floor(3472 * dx)), rightOut = int(std::ceil(3774 * dx));
    const int topOut = int(std::floor(23 * dy)), bottomOut = int(std::ceil(325 * dy));
    const int midX = int(3623 * dx), midY = int(174 * dy);
    QPoint p;
    if (where == "centre")
        p = {midX, midY};
    else if (where == "left in")
        p = {leftOut + 1, midY};
    else if (where == "right in")
        p = {rightOut - 1, midY};
    else if (where == "top in")
        p = {midX, topOut + 1};
    else if (where == "bottom in")
        p = {midX, bottomOut - 1};
    else if (where == "left out")
        p = {leftOut, midY};
    else if (where == "right out")
        p = {rightOut, midY};
    else if (where == "top out")
        p = {midX, topOut};
    else if (where == "bottom out")
        p = {midX, bottomOut};
    else
        p = {int(1200 * dx), midY};  // over the first placeholder

    // The press goes to whatever lies under the point, as a real click would.
    QWidget *target = bar->childAt(p);
    if (!target)
        target = bar;
    const QPoint local = target->mapFrom(bar, p);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(local), QPointF(target->mapToGlobal(local)), Qt::LeftButton,
                      Qt::MouseButtons(buttons), Qt::KeyboardModifiers(modifiers));
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(local), QPointF(target->mapToGlobal(local)), Qt::LeftButton,
                        Qt::NoButton, Qt::KeyboardModifiers(modifiers));
    QApplication::sendEvent(target, &release);

    QCOMPARE(openChildren(), opens ? QStringList({"Debug"}) : QStringList({"SysData"}));
    QVERIFY(m_dialogs.shown.empty());
}

void TestMainWindow::gestureAreaLiesOnBlankButton()
{
    startMain(true, m_pty.name());
    QToolBar *bar = m_main->toolbar();
    const QPoint centre(TwipsToPixels(3623, bar), TwipsToPixels(174, bar));
    QCOMPARE(bar->childAt(centre), m_main->toolItems().constLast());
    QVERIFY(m_main->isHexDumpGesture(centre, Qt::LeftButton, Qt::ControlModifier));
}

void TestMainWindow::closeCheck_data()
{
    // clang-format off
    QTest::addColumn<bool>("viaExit");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<bool>("closes");
    const int yes = DialogService::Yes, no = DialogService::No;
    for (bool viaExit : {false, true}) {
        const char *how = viaExit ? "Exit: " : "close box: ";
        QTest::addRow("%ssaved, quit", how) << viaExit << true << QList<int>{yes} << QStringList{kQuit} << true;
        QTest::addRow("%ssaved, stay", how) << viaExit << true << QList<int>{no} << QStringList{kQuit} << false;
        QTest::addRow("%sunsaved, quit anyway", how)
            << viaExit << false << QList<int>{yes, yes} << QStringList{kNotSaved, kQuit} << true;
        QTest::addRow("%sunsaved, keep data", how)
            << viaExit << false << QList<int>{no} << QStringList{kNotSaved} << false;
        QTest::addRow("%sunsaved, then stay", how)
            << viaExit << false << QList<int>{yes, no} << QStringList{kNotSaved, kQuit} << false;
    }
    // clang-format on
}

void TestMainWindow::closeCheck()
{
    QFETCH(bool, viaExit);
    QFETCH(bool, saved);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, asked);
    QFETCH(bool, closes);
    startMain(true, m_pty.name());
    m_main->dispatchToolbarKey(QStringLiteral("EditChanData"));
    test::SetSaved(*m_state.document, saved);
    m_dialogs.shown.clear();
    for (int a : answers)
        m_dialogs.answers.push_back(DialogService::Button(a));

    if (viaExit)
        menuItem("mnuExit")->trigger();
    else
        m_main->close();

    QCOMPARE(m_dialogs.messageTexts(), asked);
    for (const auto &box : m_dialogs.shown) {
        QCOMPARE(box.buttons, DialogService::Buttons(DialogService::Yes | DialogService::No));
        if (box.text == kNotSaved) {
            QCOMPARE(box.title, QStringLiteral("Data Not Saved"));
            QCOMPARE(box.icon, DialogService::Icon::Exclamation);
        } else {
            QCOMPARE(box.title, QStringLiteral("QTX750"));
            QCOMPARE(box.icon, DialogService::Icon::None);
        }
    }
    QCOMPARE(m_main->isVisible(), !closes);
    QCOMPARE(m_main->link().isOpen(), !closes);
    if (!closes)
        QCOMPARE(openChildren(), QStringList({"ChanData"}));
}

void TestMainWindow::transferLocksEveryCommand()
{
    // Walks every menu item and every toolbar button of the window (and the
    // concealed hex dump entry) while a transfer waits for the radio, by every
    // way in: the item or button itself and the dispatcher behind them. Only
    // Help and Exit may run; nothing may show a box or dialog, which would
    // hold the transfer up until answered. The radio is silent.
    qtx::test::RadioScript silent;
    silent.reply = std::nullopt;
    m_radio = std::make_unique<RadioThatWaits>(silent);
    startMain(true, m_pty.name());
    const QStringList free{"mnuExit", "mnuHelp2"};

    QList<QAction *> items;
    for (QAction *menu : m_main->menuBar()->actions()) {
        for (QAction *item : menu->menu()->actions()) {
            if (!item->isSeparator())
                items << item;
        }
    }
    QList<QToolButton *> buttons;
    for (QWidget *item : m_main->toolItems()) {
        if (auto *button = qobject_cast<QToolButton *>(item))
            buttons << button;
    }
    QCOMPARE(items.size(), 13);
    QCOMPARE(buttons.size(), 9);

    bool walked = false;
    const auto walk = [&] {
        walked = true;
        QVERIFY(m_state.transferBusy);
        size_t boxes = m_dialogs.shown.size();
        const auto nothingInTheWay = [&](const QString &what) {
            const bool noBox = m_dialogs.shown.size() == boxes;
            boxes = m_dialogs.shown.size();
            QVERIFY2(noBox, qPrintable(what + " showed a box or dialog"));
            for (const QString &child : openChildren())
                QVERIFY2(child == QLatin1String("Help"), qPrintable(what + " opened " + child));
            QVERIFY2(m_main->isVisible(), qPrintable(what + " closed the window"));
            QVERIFY2(m_state.transferBusy, qPrintable(what + " ended the transfer"));
        };
        for (QAction *item : std::as_const(items)) {
            const QString name = item->objectName();
            const bool isFree = free.contains(name);
            QCOMPARE(MainWindow::lockedInTransfer(name), !isFree);
            QVERIFY2(item->isEnabled() == isFree, qPrintable(name));
            item->trigger();
            nothingInTheWay(name + " (menu)");
            m_main->runCommand(name);
            nothingInTheWay(name + " (dispatcher)");
        }
        for (QToolButton *button : std::as_const(buttons)) {
            const QString key = button->property("key").toString();
            const bool isFree = key == QLatin1String("Help") || key.isEmpty();
            QVERIFY2(button->isEnabled() == isFree, qPrintable(button->objectName()));
            QTest::mouseClick(button, Qt::LeftButton);
            nothingInTheWay(button->objectName() + " (click)");
            m_main->dispatchToolbarKey(key);
            nothingInTheWay(button->objectName() + " (key)");
        }
        // The concealed hex dump entry: the gesture on the blank button.
        QToolBar *bar = m_main->toolbar();
        QWidget *blank = m_main->toolItems().constLast();
        const QPoint centre = blank->mapFrom(bar, QPoint(TwipsToPixels(3623, bar), TwipsToPixels(174, bar)));
        QTest::mousePress(blank, Qt::LeftButton, Qt::ControlModifier, centre);
        QTest::mouseRelease(blank, Qt::LeftButton, Qt::ControlModifier, centre);
        nothingInTheWay(QStringLiteral("hex dump gesture"));
        QVERIFY(MainWindow::lockedInTransfer(QString::fromLatin1(kHexDumpCommand)));
        m_main->runCommand(QString::fromLatin1(kHexDumpCommand));
        nothingInTheWay(QStringLiteral("hex dump"));
        QCOMPARE(openChildren(), QStringList({"Help"}));
    };
    // The walk runs while the window waits for the radio's answer to the command.
    m_radio->duringWait = walk;
    m_dialogs.answers = {DialogService::Ok, DialogService::Ok, DialogService::Yes};
    m_main->runCommand(QStringLiteral("mnuUpload"));

    QVERIFY(walked);
    // The transfer ran its course; the Exit asked for meanwhile ran its check after it.
    QCOMPARE(m_dialogs.messageTexts(),
             QStringList({kCablePrompt,
                          "QTX-750 Not Responding!\nNothing came back: the cable may not be in the radio's programming "
                          "jack, or the radio is switched off. For more, choose Transfer > Check Cable...",
                          kQuit}));
    QVERIFY(!m_main->isVisible());
    QVERIFY(!m_state.transferBusy);
    for (QAction *item : std::as_const(items))
        QVERIFY2(item->isEnabled(), qPrintable(item->objectName()));
    for (QToolButton *button : std::as_const(buttons))
        QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));
}

void TestMainWindow::commandsRunWhenNoTransferRuns()
{
    // The lock holds only during a transfer: the same dispatcher runs the
    // locked commands at any other time.
    startMain(true, m_pty.name());
    m_main->runCommand(QStringLiteral("mnuSysData"));
    QCOMPARE(openChildren(), QStringList({"SysData"}));
    m_main->runCommand(QString::fromLatin1(kHexDumpCommand));
    QCOMPARE(openChildren(), QStringList({"Debug"}));
    m_dialogs.inputs = {std::nullopt};
    m_main->runCommand(QStringLiteral("mnuSupport"));
    QCOMPARE(m_dialogs.shown.size(), size_t(2));
    QCOMPARE(m_dialogs.shown[0].kind, ScriptedDialogService::Shown::Input);
    m_main->runCommand(QStringLiteral("no such command"));
    QCOMPARE(m_dialogs.shown.size(), size_t(2));
}

void TestMainWindow::secondCopyEndsAtOnce()
{
    const QString program = ProgramPath();
    QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));
    QTemporaryDir home;
    const QString runtime = RuntimeFolderFor(home.path());
    QVERIFY(MakePrivateFolder(runtime));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("XDG_RUNTIME_DIR");
    env.insert("XDG_CONFIG_HOME", home.path());
    env.insert("HOME", home.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");

    // This test is the running copy: the lock and the socket.
    auto first = std::make_unique<SingleInstanceLock>(runtime);
    QVERIFY(first->tryLock());
    auto server = std::make_unique<InstanceServer>(runtime);
    QVERIFY(server->listen());
    QSignalSpy asked(server.get(), &InstanceServer::requested);
    ProgramCopy second(env);
    QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 10000);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(second.readAllStandardOutput().isEmpty());
    // It asked the running copy to come forward, naming no file.
    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked.at(0).at(0).toString(), QString());

    // The lock given up, a copy starts and stays: it answers on the socket.
    server.reset();
    first.reset();
    ProgramCopy alone(env);
    QVERIFY(alone.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(TellRunningCopy(QString(), runtime, 200), 10000);
    QCOMPARE(alone.state(), QProcess::Running);
}

void TestMainWindow::fileNamedAtStartOpensAfterStartUp_data()
{
    // clang-format off
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("data file") << "SITE7.QTX" << true;
    QTest::newRow("another type") << "SITE7.txt" << false;
    // clang-format on
}

void TestMainWindow::fileNamedAtStartOpensAfterStartUp()
{
    QFETCH(QString, name);
    QFETCH(bool, loaded);
    QTemporaryDir files;
    const QString file = files.filePath(name);
    const QByteArray content = DataFile(file, "SITE 7  ");
    QVERIFY(!content.isEmpty());

    // Without the help file, so start-up has a box of its own to show first.
    makeMain(false, m_pty.name());
    auto *retry = m_main->findChild<QTimer *>("desktopRetry");
    QVERIFY(retry);
    m_main->openFromDesktop(file);
    // The program looked, and waits for the window to be up.
    QTRY_VERIFY(retry->isActive());
    QVERIFY(m_main->desktopFilePending());
    QVERIFY(m_dialogs.shown.empty());

    m_main->show();
    QStringList expected{QStringLiteral("File: QTX750.hlp not found!")};
    if (loaded) {
        QTRY_COMPARE(ImageBytes(m_state.document->image()), content);
    } else {
        expected << QStringLiteral("Wrong File Type!\nSITE7.txt: the name does not end in .QTX");
        QTRY_COMPARE(m_dialogs.messageTexts(), expected);
    }
    // Nothing more to come: the file is taken, and the look that was still
    // due has come and found nothing to do.
    QVERIFY(!m_main->desktopFilePending());
    QTRY_VERIFY(!retry->isActive());
    QCOMPARE(m_dialogs.messageTexts(), expected);
    // Through Open's own path: no dialog, and the same end state as Open.
    QCOMPARE(ImageBytes(m_state.document->image()), loaded ? content : DefaultImageBytes());
    QCOMPARE(m_state.document->band().bandIndex, loaded ? 3 : 0);
    QVERIFY(m_state.document->isSaved());
    QVERIFY(openChildren().isEmpty());
    QCOMPARE(FileBytes(file), content);
}

void TestMainWindow::desktopFileWaitsForAFreeMoment()
{
    QTemporaryDir files;
    const QString first = files.filePath("FIRST.QTX");
    const QString second = files.filePath("SECOND.QTX");
    const QByteArray firstContent = DataFile(first, "FIRST   ");
    const QByteArray secondContent = DataFile(second, "SECOND  ");
    startMain(true, m_pty.name());
    const QByteArray before = ImageBytes(m_state.document->image());
    auto *retry = m_main->findChild<QTimer *>("desktopRetry");
    QVERIFY(retry);
    QSignalSpy looked(retry, &QTimer::timeout);
    // The program has looked again at least once since `since` and still waits.
    const auto stillWaitsAfterLooking = [&](int since) {
        QTRY_VERIFY(looked.count() > since);
        QVERIFY(m_main->desktopFilePending());
    };

    // A transfer owns the image: the file waits for its end.
    m_state.transferBusy = true;
    m_main->openFromDesktop(first);
    stillWaitsAfterLooking(0);
    QCOMPARE(ImageBytes(m_state.document->image()), before);
    m_state.transferBusy = false;
    QTRY_COMPARE(ImageBytes(m_state.document->image()), firstContent);

    // So does a box waiting for the user; a later file replaces one still waiting.
    QDialog box(m_main.get());
    box.setModal(true);
    box.show();
    QTRY_VERIFY(QApplication::activeModalWidget() == &box);
    m_main->openFromDesktop(first);
    m_main->openFromDesktop(second);
    m_state.document->replace(MemoryImage(), true);
    stillWaitsAfterLooking(looked.count());
    QCOMPARE(ImageBytes(m_state.document->image()), ImageBytes(MemoryImage()));
    box.close();
    QTRY_COMPARE(ImageBytes(m_state.document->image()), secondContent);
    // Opened once: nothing waits any more, so the first file never follows.
    QVERIFY(!m_main->desktopFilePending());
    QTRY_VERIFY(!retry->isActive());
    QCOMPARE(ImageBytes(m_state.document->image()), secondContent);
    QVERIFY(m_dialogs.shown.empty());
    QCOMPARE(FileBytes(first), firstContent);
}

void TestMainWindow::droppedFileOpensAsOpenDoes_data()
{
    // clang-format off
    QTest::addColumn<QString>("dropped");  // "file:NAME", "short:NAME" (five bytes), "text", "web"
    QTest::addColumn<bool>("unsaved");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("loaded");
    const QString question = QStringLiteral("Current Data Not Saved!\r\nLoad New Data Anyway?");
    QTest::newRow("data file") << "file:SITE7.QTX" << false << true << QStringList() << true;
    QTest::newRow("lower-case extension") << "file:site7.qtx" << false << true << QStringList() << true;
    QTest::newRow("unsaved data asks first") << "file:SITE7.QTX" << true << true << QStringList{question} << true;
    QTest::newRow("another type") << "file:SITE7.txt" << false << true
                                  << QStringList{"Wrong File Type!\nSITE7.txt: the name does not end in .QTX"} << false;
    QTest::newRow("too short for a data file") << "short:SHORT.QTX" << true << true
                                               << QStringList{"Wrong File Type!\nSHORT.QTX: shorter than 128 bytes (5), "
                                                              "not a QTX-750 data file"} << false;
    QTest::newRow("plain text") << "text" << false << false << QStringList() << false;
    QTest::newRow("web address") << "web" << false << false << QStringList() << false;
    // clang-format on
}

void TestMainWindow::droppedFileOpensAsOpenDoes()
{
    QFETCH(QString, dropped);
    QFETCH(bool, unsaved);
    QFETCH(bool, taken);
    QFETCH(QStringList, messages);
    QFETCH(bool, loaded);
    QTemporaryDir files;
    startMain(true, m_pty.name());
    m_main->showSysData();
    test::SetSaved(*m_state.document, !unsaved);
    const QByteArray before = ImageBytes(m_state.document->image());

    auto *mime = new QMimeData;
    QByteArray content;
    if (dropped.startsWith("file:")) {
        const QString file = files.filePath(dropped.mid(5));
        content = DataFile(file, "SITE 7  ");
        mime->setUrls({QUrl::fromLocalFile(file)});
    } else if (dropped.startsWith("short:")) {
        QFile file(files.filePath(dropped.mid(6)));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("SHORT") == 5);
        file.close();
        mime->setUrls({QUrl::fromLocalFile(file.fileName())});
    } else if (dropped == "web") {
        mime->setUrls({QUrl("https://example.com/SITE7.QTX")});
    } else {
        mime->setText(files.filePath("SITE7.QTX"));
    }
    m_dialogs.answers = {DialogService::Yes};
    QCOMPARE(DragAndDrop(m_main.get(), mime), taken);
    // The drop is answered before anything is asked.
    QVERIFY(m_dialogs.shown.empty());
    if (taken)
        QTRY_VERIFY(openChildren().isEmpty());  // Open closes the editors first
    // The Open path has run to its end: nothing waits to be opened.
    QTRY_VERIFY(!m_main->desktopFilePending());
    QCOMPARE(m_dialogs.messageTexts(), messages);
    QCOMPARE(ImageBytes(m_state.document->image()), loaded ? content : before);
    QCOMPARE(m_state.document->isSaved(), loaded || !unsaved);
    if (taken)
        QCOMPARE(m_state.helpTopic, QStringLiteral("~ABOUT"));
    delete mime;
}

void TestMainWindow::secondStartHandsItsFileToTheRunningCopy()
{
    const QString program = ProgramPath();
    QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));
    QTemporaryDir systemRuntime;
    QTemporaryDir home;
    QTemporaryDir files;
    const QProcessEnvironment env = ProgramEnvironment(systemRuntime.path(), home.path());
    const QString runtime = RuntimeFolderFor(home.path());
    QVERIFY(MakePrivateFolder(runtime));

    // This test is the running copy, started as the program starts: the lock,
    // the socket, the main window.
    SingleInstanceLock lock(runtime);
    QVERIFY(lock.tryLock());
    InstanceServer server(runtime);
    QVERIFY(server.listen());
    startMain(true, m_pty.name());
    connect(&server, &InstanceServer::requested, m_main.get(), [this](const QString &path) {
        m_main->comeForward();
        m_main->openFromDesktop(path);
    });
    m_main->showChanData();
    m_main->showMinimized();
    QTRY_VERIFY(m_main->isMinimized());

    // A later start with a file named relative to its own working folder.
    const QByteArray content = DataFile(files.filePath("SITE7.QTX"), "SITE 7  ");
    ProgramCopy second(env, {"SITE7.QTX"}, files.path());
    QVERIFY(second.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 10000);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(second.readAllStandardOutput().isEmpty());
    QVERIFY(second.readAllStandardError().isEmpty());

    // The running copy came forward and opened the file by Open's path.
    QTRY_COMPARE(ImageBytes(m_state.document->image()), content);
    QVERIFY(!m_main->isMinimized());
    QVERIFY(m_state.document->isSaved());
    QVERIFY(openChildren().isEmpty());
    QVERIFY(m_dialogs.shown.empty());
    // Nothing else changed: the file, and the later copy kept no settings or
    // lock of its own.
    QCOMPARE(FileBytes(files.filePath("SITE7.QTX")), content);
    QVERIFY(!QFileInfo::exists(home.filePath(".config/QTX750")));
    QCOMPARE(QDir(runtime).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
             (QStringList{"qtx750.lock", "qtx750.socket"}));
    QVERIFY(QDir(systemRuntime.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden));

    // A later start without a file only brings the window forward.
    m_main->showMinimized();
    QTRY_VERIFY(m_main->isMinimized());
    ProgramCopy bare(env);
    QTRY_VERIFY_WITH_TIMEOUT(bare.state() == QProcess::NotRunning, 10000);
    QCOMPARE(bare.exitCode(), 0);
    QTRY_VERIFY(!m_main->isMinimized());
    QVERIFY(!m_main->desktopFilePending());
    QCOMPARE(ImageBytes(m_state.document->image()), content);
    QVERIFY(m_dialogs.shown.empty());
}

void TestMainWindow::crashedCopyNeverBlocksANewStart()
{
    QTemporaryDir systemRuntime;
    QTemporaryDir home;
    const QString runtime = RuntimeFolderFor(home.path());
    QVERIFY(MakePrivateFolder(runtime));
    QVERIFY(LeaveCrashedCopyBehind(runtime));
    const QProcessEnvironment env = ProgramEnvironment(systemRuntime.path(), home.path());

    // A new start takes over: it stays up, holding the lock and a live socket.
    ProgramCopy first(env);
    QVERIFY(first.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(TellRunningCopy(QString(), runtime, 200), 10000);
    QCOMPARE(first.state(), QProcess::Running);
    // And a start after it reaches it and ends.
    ProgramCopy second(env);
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);
}

void TestMainWindow::frozenCopyIsNamedAndTheStartFails()
{
    QTemporaryDir systemRuntime;
    QTemporaryDir home;
    QTemporaryDir files;
    const QProcessEnvironment env = ProgramEnvironment(systemRuntime.path(), home.path());
    const QString runtime = RuntimeFolderFor(home.path());
    DataFile(files.filePath("SITE7.QTX"), "SITE 7  ");

    // A running copy that has stopped answering (stopped by a signal, as a
    // debugger or a hung screen leaves it).
    ProgramCopy first(env);
    QVERIFY(first.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(TellRunningCopy(QString(), runtime, 200), 10000);
    QVERIFY(::kill(pid_t(first.processId()), SIGSTOP) == 0);

    // A later start with a file: not heard within the wait, it says so, names
    // the running copy and the file, and fails.
    QElapsedTimer waited;
    waited.start();
    ProgramCopy second(env, {"SITE7.QTX"}, files.path());
    QVERIFY(second.waitForFinished(10000));
    QVERIFY2(waited.elapsed() >= 3000, qPrintable(QString::number(waited.elapsed())));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 1);
    QVERIFY(second.readAllStandardOutput().isEmpty());
    const QString said = QString::fromUtf8(second.readAllStandardError());
    QVERIFY2(said.contains(QStringLiteral("qtx750: The copy already running (process %1) did not answer within 3 "
                                          "seconds; %2 was not opened.\n")
                               .arg(first.processId())
                               .arg(files.filePath("SITE7.QTX"))),
             qPrintable(said));
    // The frozen copy still holds its lock: it was not taken over.
    QCOMPARE(first.state(), QProcess::Running);
    SingleInstanceLock lock(runtime);
    QVERIFY(!lock.tryLock());
}

void TestMainWindow::sharedRuntimeFolderIsNeverUsed()
{
    // Someone made the program's runtime folder open to everyone.
    const QString program = ProgramPath();
    QTemporaryDir systemRuntime;
    QTemporaryDir home;
    const QString runtime = RuntimeFolderFor(home.path());
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFileDevice::Permissions(0x7777)));
    const QProcessEnvironment env = ProgramEnvironment(systemRuntime.path(), home.path());

    // The program says why and runs on, but keeps nothing there, nor in the
    // system's runtime folder or the temporary folder.
    ProgramCopy alone(env);
    QVERIFY(alone.waitForStarted(5000));
    const QByteArray told = QStringLiteral(
                                "qtx750: %1 is open to other users (mode 777); this copy runs without "
                                "the check for another running copy.\n")
                                .arg(runtime)
                                .toUtf8();
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += alone.readAllStandardError()).contains(told), 10000);
    QTest::qWait(300);
    QCOMPARE(alone.state(), QProcess::Running);
    const auto nothingIn = [](const QString &folder) {
        return QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden);
    };
    QVERIFY(nothingIn(runtime));
    QVERIFY(nothingIn(systemRuntime.path()));
    QVERIFY(!QFileInfo::exists(QDir::temp().filePath("qtx750.lock")));
    QVERIFY(!QFileInfo::exists(QDir::temp().filePath("qtx750.socket")));
}

void TestMainWindow::windowPlaceRemembered()
{
    // The first time: the designed size.
    startMain(true, m_pty.name());
    QCOMPARE(m_main->mdiArea()->width(), TwipsToPixels(11085, m_main.get()));
    // Inside the offscreen platform's small screen, so nothing is pushed back onto it.
    const QRect moved(QPoint(30, 20), m_main->size() - QSize(120, 60));
    m_main->setGeometry(moved);
    QTRY_COMPARE(m_main->geometry(), moved);
    // A close that is taken back keeps nothing; the real close keeps the place.
    m_dialogs.answers = {DialogService::No};
    QVERIFY(!m_main->close());
    QVERIFY(m_settings->mainWindowGeometry().isEmpty());
    m_dialogs.answers = {DialogService::Yes};
    QVERIFY(m_main->close());
    m_main.reset();

    startMain(true, m_pty.name());
    QCOMPARE(m_main->geometry(), moved);
}

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
