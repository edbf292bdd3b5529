#pragma once

#include "bench/program_many_form.h"
#include "kit/workspace.h"
#include "link/serial_devices.h"
#include "link/serial_port_link.h"

#include <QList>
#include <QMainWindow>

class QAction;
class QMdiArea;
class QToolBar;
class QKeyEvent;
class QTimer;
class QToolButton;

namespace qtx {

struct AppState;
class DialogService;
class RadioLine;
class Settings;

// frmMain: the MDI window holding every other window. It owns the serial port,
// runs the start-up sequence when it is first shown, offers every command
// through its menus and toolbar, and asks before the program quits.
// The name of the hex dump command, which has no menu item.
constexpr const char *kHexDumpCommand = "HexDump";

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // `settings` is the program's one store of choices, kept for the run. The
    // window makes and owns its serial port.
    MainWindow(AppState &state, DialogService &dialogs, Settings &settings, QWidget *parent = nullptr);
    // The same on a line owned elsewhere, which must outlive the window: a
    // test runs the window on the scripted radio.
    MainWindow(AppState &state, DialogService &dialogs, Settings &settings, RadioLine &line, QWidget *parent = nullptr);
    ~MainWindow() override;

    AppContext &context() { return m_ctx; }
    RadioLine &link() { return *m_link; }
    QMdiArea *mdiArea() const { return m_area; }
    QToolBar *toolbar() const { return m_toolbar; }
    // The toolbar's eleven positions, left to right: QToolButtons carrying their
    // key in the property "key", and the two 345-twip placeholders at 4 and 9.
    const QList<QWidget *> &toolItems() const { return m_toolItems; }
    bool startedUp() const { return m_startedUp; }

    // A toolbar click: the key is compared exactly; a key that names no command
    // (the blank last button has an empty key) does nothing.
    void dispatchToolbarKey(const QString &key);

    // The concealed hex dump entry: the left button alone, Ctrl alone, strictly
    // inside 3472 < x < 3774, 23 < y < 325 twips of the toolbar.
    bool isHexDumpGesture(const QPoint &toolbarPos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) const;

    // Runs the command of the menu item `name` (or kHexDumpCommand) as the
    // menu, its shortcut and the toolbar do: the one place where the transfer
    // lock applies. Unknown names do nothing.
    void runCommand(const QString &name);
    // Whether the command `name` is refused while a radio transfer runs.
    static bool lockedInTransfer(const QString &name);
    // Whether the command waits while Program Many Radios runs its radios.
    static bool lockedInFleet(const QString &name);
    // How Program Many Radios makes each radio's line; a serial port unless a
    // test gives its own.
    void setFleetLines(FleetLineFactory lines) { m_fleetLines = std::move(lines); }

    // The commands, one per menu item, and the hex dump. They do not look at
    // the transfer lock: menus, toolbar and gesture run them through runCommand.
    void openFile();
    void saveFile();
    void printEditors();
    void exitProgram();
    void showSysData();
    void showChanData();
    void sendData();
    void receiveData();
    void showComPort();
    void showCheckCable();
    void showProgramMany();
    void showHelp();
    void launchSupport();
    void showHexDump();

    // A file from the desktop: named when the program started, sent by a later
    // copy, or dropped on this window. It is opened as File > Open opens a
    // chosen file (same checks, same questions), once start-up has run and
    // neither a transfer nor a box or dialog is in the way. A later file
    // replaces one still waiting.
    void openFromDesktop(const QString &path);
    // A file handed over by the desktop and not opened yet (it waits for a free moment).
    bool desktopFilePending() const { return !m_desktopFile.isEmpty(); }
    // A later copy was started: un-minimise, raise and activate this window.
    void comeForward();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    // F1 that no child window took for a field of its own: the Help command.
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    MainWindow(AppState &state, DialogService &dialogs, Settings &settings, RadioLine *line, QWidget *parent);

    void buildMenus();
    void buildToolbar();
    void growToHoldChannelEditor();
    void startUp();
    void transferBusyChanged();
    void closeIfAskedDuringTransfer();
    void openDesktopFileWhenFree();

    friend class MenuShortcutFirst;
    bool isProgramShortcut(const QKeyEvent *event) const;

    QMdiArea *m_area;
    Workspace *m_workspace;
    MachineSerialDevices m_devices;
    AppContext m_ctx;
    RadioLine *m_link;
    QToolBar *m_toolbar = nullptr;
    QList<QWidget *> m_toolItems;
    QList<QAction *> m_menuActions;
    FleetLineFactory m_fleetLines = [](const FleetRadio &) -> std::unique_ptr<RadioLine> {
        return std::make_unique<SerialPortLink>();
    };
    QObject *m_shortcutFilter = nullptr;
    bool m_startedUp = false;
    bool m_closeWhenIdle = false;
    QString m_desktopFile;  // waiting to be opened
    QTimer *m_desktopRetry = nullptr;
};

}  // namespace qtx
