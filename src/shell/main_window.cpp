#include "shell/main_window.h"

#include "bench/check_cable_form.h"
#include "bench/program_many_form.h"
#include "diag/debug_form.h"
#include "editors/editor_windows.h"
#include "files/file_commands.h"
#include "help/help_commands.h"
#include "help/support_launcher.h"
#include "kit/accessible_names.h"
#include "kit/app_state.h"
#include "kit/artwork.h"
#include "kit/dialog_service.h"
#include "kit/window_keys.h"
#include "link/serial_port_link.h"
#include "port/com_form.h"
#include "port/port_error.h"
#include "port/radio_commands.h"
#include "settings/settings.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <array>
#include <utility>

namespace qtx {

namespace {

using Command = void (MainWindow::*)();

// Every command of the window, once. `lockedInTransfer` is the transfer lock,
// applied in one place, runCommand: a locked command does nothing while a
// radio transfer runs, and its menu item and toolbar button are disabled. A
// transfer's waits keep the window's events flowing, so a command run in the
// middle of one could re-enter it, change the image or the port under it, or
// stop it with a modal box or dialog (the exchange goes on only when the box
// is answered, by which time the radio has given up). Help (a window that
// leaves the transfer alone) and Exit (which waits for the transfer's end)
// stay free. `lockedInCheck` locks a command the same way while the cable
// check has the port, `lockedInFleet` while Program Many Radios runs its
// radios: a single transfer meanwhile would be one more radio on the bench the
// report knows nothing of.
struct MenuRow
{
    const char *menuName;  // nullptr: no menu item (the concealed hex dump entry)
    const char *menuCaption;
    const char *name;
    const char *caption;
    const char *shortcut;  // "" for none
    Command run;
    bool lockedInTransfer;
    bool lockedInCheck;
    bool lockedInFleet;
};

// clang-format off
constexpr std::array<MenuRow, 14> kMenu{{
    {"mnuFile", "&File", "mnuOpen", "&Open", "Ctrl+O", &MainWindow::openFile, true, false, false},
    {"mnuFile", "&File", "mnuSave", "&Save", "Ctrl+S", &MainWindow::saveFile, true, false, false},
    {"mnuFile", "&File", "mnuPrint", "&Print", "Ctrl+P", &MainWindow::printEditors, true, false, false},
    {"mnuFile", "&File", "mnuExit", "E&xit", "Ctrl+X", &MainWindow::exitProgram, false, false, false},
    {"mnuData", "&Data", "mnuSysData", "S&ystem Data", "Ctrl+Y", &MainWindow::showSysData, true, false, false},
    {"mnuData", "&Data", "mnuChanData", "&Channel Data", "Ctrl+C", &MainWindow::showChanData, true, false, false},
    // Named from the radio's side: "Upload" sends into the radio.
    {"mnuTransfer", "&Transfer", "mnuDownload", "Send &Upload", "Ctrl+U", &MainWindow::sendData, true, true, true},
    {"mnuTransfer", "&Transfer", "mnuUpload", "Receive &Download", "Ctrl+D", &MainWindow::receiveData, true, true, true},
    // Its OK reopens the line, which the check, or a fleet on the same port, has at the time.
    {"mnuTransfer", "&Transfer", "mnuCommport", "&Comm Port", "", &MainWindow::showComPort, true, true, true},
    // "&C" is Comm Port's. The check and the fleet wait for one another: the
    // programmer's port may be one of the fleet's.
    {"mnuTransfer", "&Transfer", "mnuCheckCable", "C&heck Cable...", "", &MainWindow::showCheckCable, true, false, true},
    {"mnuTransfer", "&Transfer", "mnuProgramMany", "Program &Many Radios...", "", &MainWindow::showProgramMany, true, true, false},
    {"mnuHelp", "&Help", "mnuHelp2", "Help", "", &MainWindow::showHelp, false, false, false},
    // Its password box is modal.
    {"mnuHelp", "&Help", "mnuSupport", "Remote Technical Support", "", &MainWindow::launchSupport, true, false, false},
    // Reached only through the concealed toolbar gesture.
    {nullptr, "", kHexDumpCommand, "", "", &MainWindow::showHexDump, true, false, false},
}};
// clang-format on

enum class ToolKind { Button, Placeholder };

struct ToolRow
{
    ToolKind kind;
    const char *key;
    const char *tooltip;
    int picture;           // 0: none
    const char *menuName;  // the menu item whose command the button runs
};

constexpr std::array<ToolRow, 11> kToolbar{{
    {ToolKind::Button, "Open", "Open File", 1, "mnuOpen"},
    {ToolKind::Button, "Save", "Save File", 2, "mnuSave"},
    {ToolKind::Button, "Print", "Print", 3, "mnuPrint"},
    {ToolKind::Placeholder, "", "", 0, nullptr},
    {ToolKind::Button, "EditSysData", "Edit Common Data", 5, "mnuSysData"},
    {ToolKind::Button, "EditChanData", "Edit Channel Data", 4, "mnuChanData"},
    {ToolKind::Button, "Upload", "Read From QTX-750", 7, "mnuUpload"},
    {ToolKind::Button, "Download", "Send Data to QTX-750", 6, "mnuDownload"},
    {ToolKind::Placeholder, "", "", 0, nullptr},
    {ToolKind::Button, "Help", "Help", 8, "mnuHelp2"},
    // Blank: no key, no tooltip, no picture. Its area holds the hex dump entry.
    {ToolKind::Button, "", "", 0, nullptr},
}};

// Toolbar geometry in twips, so the concealed rectangle falls on the blank button.
constexpr int kButtonWidthTwips = 345;
constexpr int kButtonHeightTwips = 330;
constexpr int kPlaceholderTwips = 345;

constexpr double kGestureLeft = 3472, kGestureRight = 3774, kGestureTop = 23, kGestureBottom = 325;

const MenuRow *MenuRowNamed(const QString &name)
{
    for (const MenuRow &row : kMenu) {
        if (name == QLatin1String(row.name))
            return &row;
    }
    return nullptr;
}

// Whether the command of `name` waits now: a transfer, the cable check or a
// fleet run has what it would touch. A name of no command (a toolbar gap) never does.
bool IsLocked(const QString &name, const AppState &state)
{
    const MenuRow *row = MenuRowNamed(name);
    return row
        && ((row->lockedInTransfer && state.transferBusy) || (row->lockedInCheck && state.cableCheckBusy)
            || (row->lockedInFleet && state.fleetBusy));
}

constexpr QSize kClientTwips(11085, 7110);
// What the desktop adds around the window (its title bar and borders), which
// the window learns of only once it is shown: the first size keeps this much
// of the screen's free area for it.
constexpr QSize kDesktopFrameTwips(120, 480);

const QString kNotSavedText = QStringLiteral("Current data not saved!\r\nQuit program anyway?");
const QString kNotSavedTitle = QStringLiteral("Data Not Saved");
const QString kQuitText = QStringLiteral("  Are you sure you want to Quit?  ");

// How often a file from the desktop looks again for a free moment to open in.
constexpr int kDesktopRetryMs = 200;

// The first local file of a drag; empty when it carries none.
QString DraggedFile(const QMimeData *mime)
{
    if (!mime || !mime->hasUrls())
        return QString();
    for (const QUrl &url : mime->urls()) {
        if (url.isLocalFile())
            return url.toLocalFile();
    }
    return QString();
}

// A box the user types or selects text in: a line, an editable list, a text
// area, read-only or not, or a list of text lines a window marks as text to
// read and copy (kTextBoxProperty), as the help text is.
bool IsTextBox(const QWidget *widget)
{
    if (qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QTextEdit *>(widget)
        || qobject_cast<const QPlainTextEdit *>(widget) || widget->property(kTextBoxProperty).toBool())
        return true;
    const auto *list = qobject_cast<const QComboBox *>(widget);
    return list && list->isEditable();
}

}  // namespace

// The menu's shortcuts run the program's commands even in a text box of an
// editor, whose own shortcuts would otherwise take some of the keys: declining the shortcut override for the focused
// widget and its parents lets the menu run. Copy and cut are the exception:
// in a text box Ctrl+C and Ctrl+X copy and cut, as everywhere on the desktop,
// or a user copying the name typed in System Data would land in Channel Data
// with the name lost. The box is given the key even where it will not take it
// (cut in a read-only text), so the key does nothing there rather than quit.
class MenuShortcutFirst : public QObject
{
public:
    explicit MenuShortcutFirst(MainWindow *main) : QObject(main), m_main(main) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::ShortcutOverride)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        auto *key = static_cast<QKeyEvent *>(event);
        if (!widget || widget->window() != m_main || !m_main->isProgramShortcut(key))
            return false;
        if (IsTextBox(widget) && (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut)))
            event->accept();
        else
            event->ignore();
        return true;
    }

private:
    MainWindow *m_main;
};

MainWindow::MainWindow(AppState &state, DialogService &dialogs, Settings &settings, QWidget *parent)
    : MainWindow(state, dialogs, settings, nullptr, parent)
{
}

MainWindow::MainWindow(AppState &state, DialogService &dialogs, Settings &settings, RadioLine &line, QWidget *parent)
    : MainWindow(state, dialogs, settings, &line, parent)
{
}

MainWindow::MainWindow(AppState &state, DialogService &dialogs, Settings &settings, RadioLine *line, QWidget *parent)
    : QMainWindow(parent)
    , m_area(new QMdiArea(this))
    , m_workspace(new Workspace(m_area, this))
    , m_ctx{state, dialogs, *m_workspace, settings, &m_devices}
    , m_link(line ? line : new SerialPortLink(this))
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("QTX750  Programmer"));
    setWindowIcon(ProgramIcon());
    m_area->setObjectName(QStringLiteral("mdiArea"));
    // The channel editor is taller than the window as it opens; scroll bars
    // bring its last rows and its buttons into reach.
    m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_area);

    buildMenus();
    buildToolbar();
    resize(TwipsToPixels(kClientTwips.width(), this),
           TwipsToPixels(kClientTwips.height(), this) + menuBar()->sizeHint().height());
    growToHoldChannelEditor();
    // Where the user left it last time; the designed size the first time.
    const QByteArray geometry = m_ctx.settings.mainWindowGeometry();
    if (!geometry.isEmpty())
        restoreGeometry(geometry);

    setAcceptDrops(true);
    m_desktopRetry = new QTimer(this);
    m_desktopRetry->setSingleShot(true);
    m_desktopRetry->setObjectName(QStringLiteral("desktopRetry"));
    m_desktopRetry->setInterval(kDesktopRetryMs);
    connect(m_desktopRetry, &QTimer::timeout, this, &MainWindow::openDesktopFileWhenFree);

    m_shortcutFilter = new MenuShortcutFirst(this);
    qApp->installEventFilter(m_shortcutFilter);
}

MainWindow::~MainWindow()
{
    qApp->removeEventFilter(m_shortcutFilter);
}

void MainWindow::growToHoldChannelEditor()
{
    // At the designed size the channel editor's last rows open below the
    // workspace's edge, where Tab moves into fields the user cannot see. The
    // first size holds it whole where CenterChildForm puts it, as far as the
    // screen's free area allows; scrolling keeps the focused field in view in
    // any smaller window.
    const double dpi = logicalDpiX();
    const QSize twips = ChanDataClientTwips();
    const QSize child =
        m_workspace->childWindowSize(QSize(TwipsToPixels(twips.width(), dpi), TwipsToPixels(twips.height(), dpi)));
    // Laid out now, before the first show, for what surrounds the workspace:
    // the menu bar, the toolbar and the workspace's own frame.
    layout()->activate();
    const int frame = 2 * m_area->frameWidth();
    const QSize around = size() - m_area->size() + QSize(frame, frame);
    const QSize desktopFrame(TwipsToPixels(kDesktopFrameTwips.width(), dpi),
                             TwipsToPixels(kDesktopFrameTwips.height(), dpi));
    const auto fits = [&](const QSize &window, Qt::Orientation along) {
        // CenterChildForm measures the window with the desktop's frame.
        const QSize outer = window + desktopFrame;
        const QPoint at = CenterChildPosition(PixelsToTwips(outer.width(), dpi), PixelsToTwips(outer.height(), dpi),
                                              PixelsToTwips(child.width(), dpi), PixelsToTwips(child.height(), dpi));
        const QSize room = window - around;
        return along == Qt::Horizontal ? TwipsToPixels(at.x(), dpi) + child.width() <= room.width()
                                       : TwipsToPixels(at.y(), dpi) + child.height() <= room.height();
    };
    QSize first = size();
    QSize most = first;
    if (const QScreen *shownOn = screen())
        most = shownOn->availableGeometry().size() - desktopFrame;
    while (!fits(first, Qt::Horizontal) && first.width() < most.width())
        first.rwidth() += 1;
    while (!fits(first, Qt::Vertical) && first.height() < most.height())
        first.rheight() += 1;
    resize(first);
}

void MainWindow::buildMenus()
{
    QMenu *menu = nullptr;
    for (const MenuRow &row : kMenu) {
        if (!row.menuName)
            continue;
        if (!menu || menu->objectName() != QLatin1String(row.menuName)) {
            menu = menuBar()->addMenu(QString::fromLatin1(row.menuCaption));
            menu->setObjectName(QString::fromLatin1(row.menuName));
            menu->menuAction()->setObjectName(QString::fromLatin1(row.menuName));
        }
        QAction *action = menu->addAction(QString::fromLatin1(row.caption));
        action->setObjectName(QString::fromLatin1(row.name));
        if (*row.shortcut) {
            action->setShortcut(QKeySequence(QString::fromLatin1(row.shortcut)));
            // The main window's shortcuts work whichever child window is active.
            action->setShortcutContext(Qt::WindowShortcut);
        }
        const QString name = QString::fromLatin1(row.name);
        connect(action, &QAction::triggered, this, [this, name] { runCommand(name); });
        m_menuActions << action;
    }
}

void MainWindow::buildToolbar()
{
    m_toolbar = addToolBar(QStringLiteral("Toolbar1"));
    m_toolbar->setObjectName(QStringLiteral("Toolbar1"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setIconSize(QSize(16, 16));
    m_toolbar->setContentsMargins(0, 0, 0, 0);
    m_toolbar->layout()->setSpacing(0);
    m_toolbar->layout()->setContentsMargins(0, 0, 0, 0);
    m_toolbar->installEventFilter(this);

    const QSize buttonSize(TwipsToPixels(kButtonWidthTwips, this), TwipsToPixels(kButtonHeightTwips, this));
    int position = 0;
    for (const ToolRow &row : kToolbar) {
        ++position;
        if (row.kind == ToolKind::Placeholder) {
            auto *gap = new QWidget(m_toolbar);
            gap->setObjectName(QStringLiteral("placeholder%1").arg(position));
            gap->setFixedSize(TwipsToPixels(kPlaceholderTwips, this), buttonSize.height());
            m_toolbar->addWidget(gap);
            gap->installEventFilter(this);
            m_toolItems << gap;
            continue;
        }
        const QString key = QString::fromLatin1(row.key);
        auto *button = new QToolButton(m_toolbar);
        button->setObjectName(key.isEmpty() ? QStringLiteral("tbBlank") : QStringLiteral("tb") + key);
        button->setProperty("key", key);
        // The menu item it runs, whose locks it shares.
        button->setProperty("command", QString::fromLatin1(row.menuName ? row.menuName : ""));
        button->setToolTip(QString::fromLatin1(row.tooltip));
        // A picture says nothing to a screen reader; the tooltip says what a
        // sighted user is told. The blank button is read as what it shows.
        NameForScreenReader(button, key.isEmpty() ? QStringLiteral("Blank") : QString::fromLatin1(row.tooltip));
        button->setAutoRaise(true);
        button->setFixedSize(buttonSize);
        button->setFocusPolicy(Qt::NoFocus);
        if (row.picture)
            button->setIcon(ToolbarPicture(row.picture));
        connect(button, &QToolButton::clicked, this, [this, key] { dispatchToolbarKey(key); });
        m_toolbar->addWidget(button);
        button->installEventFilter(this);
        m_toolItems << button;
    }
}

void MainWindow::dispatchToolbarKey(const QString &key)
{
    for (const ToolRow &row : kToolbar) {
        if (row.kind != ToolKind::Button || !row.menuName || key != QLatin1String(row.key))
            continue;
        runCommand(QString::fromLatin1(row.menuName));
        return;
    }
}

void MainWindow::runCommand(const QString &name)
{
    const MenuRow *row = MenuRowNamed(name);
    if (!row || IsLocked(name, m_ctx.state))
        return;
    (this->*(row->run))();
}

bool MainWindow::lockedInTransfer(const QString &name)
{
    const MenuRow *row = MenuRowNamed(name);
    return row && row->lockedInTransfer;
}

bool MainWindow::lockedInFleet(const QString &name)
{
    const MenuRow *row = MenuRowNamed(name);
    return row && row->lockedInFleet;
}

bool MainWindow::isHexDumpGesture(const QPoint &toolbarPos, Qt::MouseButtons buttons,
                                  Qt::KeyboardModifiers modifiers) const
{
    if (buttons != Qt::LeftButton || modifiers != Qt::ControlModifier)
        return false;
    const double x = PixelsToTwips(toolbarPos.x(), m_toolbar->logicalDpiX());
    const double y = PixelsToTwips(toolbarPos.y(), m_toolbar->logicalDpiY());
    return x > kGestureLeft && x < kGestureRight && y > kGestureTop && y < kGestureBottom;
}

// ---- Start-up and quitting ---------------------------------------------

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_startedUp) {
        m_startedUp = true;
        startUp();
    }
}

void MainWindow::startUp()
{
    AppState &state = m_ctx.state;
    state.document->reset();
    state.helpAvailable = false;
    if (state.programDir.isEmpty())
        state.programDir = QCoreApplication::applicationDirPath();
    OpenHelpFileAtStartup(m_ctx);

    // The stored speed, 9600 unless the user chose another. Never 300 by
    // default: at that speed no write can be acknowledged in time.
    state.portSetting = m_ctx.settings.port();
    if (!m_link->open(state.portSetting, m_ctx.settings.baudRate()))
        ShowPortError(m_ctx.dialogs, this, m_link->openFailure().detail());

    // A file named on the command line opens once the window is up.
    if (!m_desktopFile.isEmpty())
        QTimer::singleShot(0, this, &MainWindow::openDesktopFileWhenFree);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A transfer half done would leave the radio or the image half changed, and
    // a cable check holds the port until it gives it back: the request is kept
    // and the close check runs once they have ended.
    if (m_ctx.state.transferBusy || m_ctx.state.cableCheckBusy || m_ctx.state.fleetBusy) {
        if (m_ctx.state.fleetBusy)
            m_ctx.workspace.close(keys::ProgramMany);  // its radios finish their blocks, then it closes
        m_closeWhenIdle = true;
        event->ignore();
        return;
    }
    if (!m_ctx.state.document->isSaved()
        && m_ctx.dialogs.message(this, kNotSavedText, kNotSavedTitle, DialogService::Yes | DialogService::No,
                                 DialogService::Icon::Exclamation)
            != DialogService::Yes) {
        event->ignore();
        return;
    }
    if (m_ctx.dialogs.message(this, kQuitText, QString(), DialogService::Yes | DialogService::No,
                              DialogService::Icon::None)
        != DialogService::Yes) {
        event->ignore();
        return;
    }
    m_area->closeAllSubWindows();
    m_link->close();
    m_ctx.settings.setMainWindowGeometry(saveGeometry());
    event->accept();
}

void MainWindow::transferBusyChanged()
{
    for (QAction *action : std::as_const(m_menuActions))
        action->setEnabled(!IsLocked(action->objectName(), m_ctx.state));
    for (QWidget *button : std::as_const(m_toolItems))
        button->setEnabled(!IsLocked(button->property("command").toString(), m_ctx.state));
    // An open bench window may not start while another has the radios.
    if (auto *check = m_workspace->findAs<CheckCableForm>(keys::CheckCable))
        check->updateButtons();
    if (auto *many = m_ctx.workspace.findAs<ProgramManyForm>(keys::ProgramMany))
        many->transferBusyChanged();
}

void MainWindow::closeIfAskedDuringTransfer()
{
    if (m_closeWhenIdle && !m_ctx.state.transferBusy && !m_ctx.state.cableCheckBusy && !m_ctx.state.fleetBusy) {
        m_closeWhenIdle = false;
        close();
    }
}

// ---- Commands ------------------------------------------------------------

void MainWindow::openFile()
{
    OpenDataFile(m_ctx, this);
}

void MainWindow::saveFile()
{
    SaveDataFile(m_ctx, this);
}

void MainWindow::printEditors()
{
    PrintEditors(m_ctx, this);
}

void MainWindow::exitProgram()
{
    // The close check asks every question, so Exit asks none of its own.
    close();
}

void MainWindow::showSysData()
{
    ShowSysData(m_ctx);
}

void MainWindow::showChanData()
{
    ShowChanData(m_ctx);
}

void MainWindow::sendData()
{
    SendToRadio(m_ctx, *m_link, this, [this] { transferBusyChanged(); });
    closeIfAskedDuringTransfer();
}

void MainWindow::receiveData()
{
    ReceiveFromRadio(m_ctx, *m_link, this, [this] { transferBusyChanged(); });
    closeIfAskedDuringTransfer();
}

void MainWindow::showComPort()
{
    ShowComPort(m_ctx, *m_link);
}

void MainWindow::showCheckCable()
{
    ShowCheckCable(m_ctx, *m_link, [this] {
        transferBusyChanged();
        // Not from inside the check: closing the window ends the check window too.
        if (!m_ctx.state.cableCheckBusy)
            QTimer::singleShot(0, this, &MainWindow::closeIfAskedDuringTransfer);
    });
}

void MainWindow::showProgramMany()
{
    ShowProgramMany(
        m_ctx, m_fleetLines,
        [this] {
            transferBusyChanged();
            closeIfAskedDuringTransfer();
        },
        m_link);
}

void MainWindow::showHelp()
{
    if (m_ctx.state.helpAvailable)
        ShowHelp(m_ctx);
}

void MainWindow::launchSupport()
{
    LaunchSupport(m_ctx, this);
}

void MainWindow::showHexDump()
{
    ShowDebug(m_ctx);
}

// ---- Files from the desktop -------------------------------------------------

void MainWindow::openFromDesktop(const QString &path)
{
    if (path.isEmpty())
        return;
    m_desktopFile = path;
    // Never inside the caller: a drop or a message from a later copy must be
    // answered before any box of the Open path comes up.
    QTimer::singleShot(0, this, &MainWindow::openDesktopFileWhenFree);
}

void MainWindow::openDesktopFileWhenFree()
{
    if (m_desktopFile.isEmpty())
        return;
    // Not before start-up, not in the middle of a transfer, and not while a box
    // or dialog waits for the user: those run inside another command, which
    // must not find the image replaced when it goes on.
    if (!m_startedUp || m_ctx.state.transferBusy || QApplication::activeModalWidget()
        || QApplication::activePopupWidget()) {
        m_desktopRetry->start();
        return;
    }
    const QString path = std::exchange(m_desktopFile, QString());
    OpenDataFileAt(m_ctx, this, path);
}

void MainWindow::comeForward()
{
    // During the splash the main window is not up yet; the hand-over shows it.
    if (!m_startedUp)
        return;
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (!DraggedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    const QString path = DraggedFile(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    openFromDesktop(path);
}

// ---- Events ----------------------------------------------------------------

bool MainWindow::isProgramShortcut(const QKeyEvent *event) const
{
    const QKeySequence pressed(event->keyCombination());
    for (QAction *action : m_menuActions) {
        if (action->isEnabled() && !action->shortcut().isEmpty() && action->shortcut() == pressed)
            return true;
    }
    return false;
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    // With no editor open the topic is the help's first section, "~ABOUT"; a
    // child window without help of its own (the hex dump) passes F1 on to
    // here, and so does the port window once it has set its topic.
    if (DialogKeyOf(event) == DialogKey::Help)
        runCommand(QStringLiteral("mnuHelp2"));
    else
        QMainWindow::keyPressEvent(event);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && (widget == m_toolbar || widget->parentWidget() == m_toolbar)) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            const QPoint onToolbar = widget->mapTo(m_toolbar, mouse->position().toPoint());
            if (isHexDumpGesture(onToolbar, mouse->buttons(), mouse->modifiers()))
                runCommand(QString::fromLatin1(kHexDumpCommand));
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace qtx
