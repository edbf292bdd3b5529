// The port window's list of the machine's serial devices: what each row says,
// the stored port marked, the list following devices that come and go, and a
// row chosen becoming the port. The devices come from a list the test keeps;
// the refresh is driven directly, so no test waits for the window's timer.
#include "kit/app_state.h"
#include "kit/help_topics.h"
#include "kit/text_fit.h"
#include "kit/workspace.h"
#include "link/serial_devices.h"
#include "link/serial_port_link.h"
#include "port/com_form.h"
#include "settings/settings.h"

#include "support/serial_test_support.h"
#include "support/workspace_harness.h"

#include <QAccessible>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

using namespace qtx;
using qtx::test::PseudoTerminal;
using qtx::test::WorkspaceHarness;

namespace {

// The machine as the test has it: whatever it lists now, counting the asks.
class FakeDevices : public SerialDeviceSource
{
public:
    QList<SerialDevice> list;
    int asked = 0;
    QList<SerialDevice> devices() override
    {
        ++asked;
        return list;
    }
};

const QString kFtdiStable = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");

// A USB cable with everything known, and the machine's own port that this user may not open.
SerialDevice FtdiCable()
{
    SerialDevice device;
    device.path = QStringLiteral("/dev/ttyUSB0");
    device.stablePath = kFtdiStable;
    device.description = QStringLiteral("FT232R USB UART");
    device.manufacturer = QStringLiteral("FTDI");
    device.usbId = QStringLiteral("0403:6001");
    device.serialNumber = QStringLiteral("A50285BI");
    device.mayOpen = true;
    return device;
}

SerialDevice BuiltInPort()
{
    SerialDevice device;
    device.path = QStringLiteral("/dev/ttyS0");
    device.mayOpen = false;
    return device;
}

SerialDevice Plain(const QString &path, bool mayOpen = true)
{
    SerialDevice device;
    device.path = path;
    device.mayOpen = mayOpen;
    return device;
}

// The row of the list whose Device column is `path`, or nullptr.
QTreeWidgetItem *RowOf(QTreeWidget *list, const QString &path)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (list->topLevelItem(i)->text(ComForm::DeviceColumn) == path)
            return list->topLevelItem(i);
    }
    return nullptr;
}

QStringList Paths(QTreeWidget *list)
{
    QStringList paths;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        paths << list->topLevelItem(i)->text(ComForm::DeviceColumn);
    return paths;
}

QStringList Marked(QTreeWidget *list)
{
    QStringList marked;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (!list->topLevelItem(i)->text(ComForm::MarkColumn).isEmpty())
            marked << list->topLevelItem(i)->text(ComForm::DeviceColumn);
    }
    return marked;
}

// Counts the F1 presses that reach the main window.
class F1Watch : public QObject
{
public:
    int seen = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F1)
            ++seen;
        return false;
    }
};

}  // namespace

class TestPortDevices : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rowsSayWhatTheToolSays();
    void storedPortMarked_data();
    void storedPortMarked();
    void followsDevicesThatComeAndGo();
    void choosingStoresThePort_data();
    void choosingStoresThePort();
    void keysNamesAndFit();
    void machineListsItsOwnPort();

private:
    ComForm *showWindow();

    std::unique_ptr<WorkspaceHarness> m_h;
    std::unique_ptr<SerialPortLink> m_link;
    FakeDevices m_devices;
};

void TestPortDevices::init()
{
    m_h = std::make_unique<WorkspaceHarness>(QSize(900, 700));
    m_h->ctx.devices = &m_devices;
    m_link = std::make_unique<SerialPortLink>();
    m_devices.list = {BuiltInPort(), FtdiCable()};
    m_devices.asked = 0;
}

void TestPortDevices::cleanup()
{
    m_h.reset();
    m_link.reset();
}

ComForm *TestPortDevices::showWindow()
{
    return qobject_cast<ComForm *>(ShowComPort(m_h->ctx, *m_link));
}

void TestPortDevices::rowsSayWhatTheToolSays()
{
    m_devices.list << Plain(QStringLiteral("/dev/ttyUSB1")) << Plain(QStringLiteral("/dev/ttyUSB2"))
                   << Plain(QStringLiteral("/dev/ttyUSB3"));
    m_devices.list[2].holder = QStringLiteral("minicom (process 4711)");
    // The port the main window holds, and one held by it and another program.
    const QString self = QStringLiteral("tst_port_devices (process %1)").arg(QCoreApplication::applicationPid());
    m_devices.list[3].holder = self;
    m_devices.list[4].holder = self + QStringLiteral(", minicom (process 4711)");
    m_h->state.portSetting = kFtdiStable;
    ComForm *form = showWindow();
    QVERIFY(form);
    QTreeWidget *list = form->findChild<QTreeWidget *>(QStringLiteral("lstDevices"));
    QCOMPARE(list, form->deviceList());
    QCOMPARE(Paths(list), QStringList({"/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyUSB2", "/dev/ttyUSB3"}));

    const QTreeWidgetItem *cable = RowOf(list, QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(cable->text(ComForm::StableNameColumn), kFtdiStable);
    QCOMPARE(cable->text(ComForm::DetailsColumn),
             QStringLiteral("FT232R USB UART, FTDI, USB 0403:6001, serial A50285BI"));
    QCOMPARE(cable->text(ComForm::AccessColumn), QStringLiteral("may open"));
    QCOMPARE(cable->data(ComForm::DeviceColumn, Qt::AccessibleTextRole).toString(),
             kFtdiStable
                 + QStringLiteral(", /dev/ttyUSB0, FT232R USB UART, FTDI, USB 0403:6001, serial A50285BI, may "
                                  "open, the programmer's port"));

    const QTreeWidgetItem *builtIn = RowOf(list, QStringLiteral("/dev/ttyS0"));
    QCOMPARE(builtIn->text(ComForm::StableNameColumn), QString());
    QCOMPARE(builtIn->data(ComForm::DeviceColumn, Qt::AccessibleTextRole).toString(),
             QStringLiteral("/dev/ttyS0, no permission"));
    QCOMPARE(builtIn->text(ComForm::DetailsColumn), QString());
    QCOMPARE(builtIn->text(ComForm::AccessColumn), QStringLiteral("no permission"));

    const QTreeWidgetItem *held = RowOf(list, QStringLiteral("/dev/ttyUSB1"));
    QCOMPARE(held->text(ComForm::AccessColumn), QStringLiteral("in use by minicom (process 4711)"));
    QCOMPARE(RowOf(list, QStringLiteral("/dev/ttyUSB2"))->text(ComForm::AccessColumn),
             QStringLiteral("open in this program"));
    QCOMPARE(RowOf(list, QStringLiteral("/dev/ttyUSB3"))->text(ComForm::AccessColumn),
             QStringLiteral("in use by ") + self + QStringLiteral(", minicom (process 4711)"));

    // The numbered ports and the typed setting are there as before.
    QCOMPARE(form->portBox()->count(), 8);
    QCOMPARE(form->portBox()->currentText(), kFtdiStable);
}

void TestPortDevices::storedPortMarked_data()
{
    // clang-format off
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QStringList>("marked");
    QTest::newRow("the stable name") << kFtdiStable << QStringList{"/dev/ttyUSB0"};
    QTest::newRow("the device itself") << " /dev/ttyUSB0 " << QStringList{"/dev/ttyUSB0"};
    QTest::newRow("port 1 is ttyS0") << "1" << QStringList{"/dev/ttyS0"};
    QTest::newRow("a port not there") << "5" << QStringList{};
    QTest::newRow("a device not there") << "/dev/ttyACM0" << QStringList{};
    QTest::newRow("no port at all") << "abc" << QStringList{};
    // clang-format on
}

void TestPortDevices::storedPortMarked()
{
    QFETCH(QString, setting);
    QFETCH(QStringList, marked);
    m_h->state.portSetting = setting;
    ComForm *form = showWindow();
    QCOMPARE(Marked(form->deviceList()), marked);
    // The list starts on the stored port, and the box still holds the setting.
    QTreeWidgetItem *current = form->deviceList()->currentItem();
    QCOMPARE(current ? QStringList{current->text(ComForm::DeviceColumn)} : QStringList(), marked);
    QCOMPARE(form->portBox()->currentText(), setting.trimmed());
}

void TestPortDevices::followsDevicesThatComeAndGo()
{
    m_h->state.portSetting = QStringLiteral("/dev/ttyUSB0");
    ComForm *form = showWindow();
    QTreeWidget *list = form->deviceList();
    // The window asks again by itself while it is open.
    auto *timer = form->findChild<QTimer *>(QStringLiteral("tmrDevices"));
    QVERIFY(timer);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), ComForm::kRefreshMs);
    QVERIFY(ComForm::kRefreshMs <= 2000);

    // The user picks the built-in port.
    list->setCurrentItem(RowOf(list, QStringLiteral("/dev/ttyS0")));
    QCOMPARE(form->portBox()->currentText(), QStringLiteral("/dev/ttyS0"));

    // Nothing changed: the rows stay the very same.
    QTreeWidgetItem *before = RowOf(list, QStringLiteral("/dev/ttyS0"));
    form->refreshDevices();
    QCOMPARE(RowOf(list, QStringLiteral("/dev/ttyS0")), before);

    // A cable plugged in shows where it sorts (even when the source lists it
    // last); the choice stays.
    m_devices.list.append(Plain(QStringLiteral("/dev/ttyACM0")));
    const int asked = m_devices.asked;
    form->refreshDevices();
    QCOMPARE(m_devices.asked, asked + 1);
    QCOMPARE(Paths(list), QStringList({"/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyUSB0"}));
    QCOMPARE(list->currentItem(), RowOf(list, QStringLiteral("/dev/ttyS0")));
    QCOMPARE(list->selectedItems(), QList<QTreeWidgetItem *>({RowOf(list, QStringLiteral("/dev/ttyS0"))}));
    QCOMPARE(Marked(list), QStringList({"/dev/ttyUSB0"}));
    QCOMPARE(form->portBox()->currentText(), QStringLiteral("/dev/ttyS0"));

    // The stored cable pulled out goes, and its mark with it; the choice stays.
    m_devices.list = {Plain(QStringLiteral("/dev/ttyACM0")), BuiltInPort()};
    form->refreshDevices();
    QCOMPARE(Paths(list), QStringList({"/dev/ttyACM0", "/dev/ttyS0"}));
    QCOMPARE(Marked(list), QStringList());
    QCOMPARE(list->currentItem(), RowOf(list, QStringLiteral("/dev/ttyS0")));

    // A device that changes (someone opens it) is shown as it is now.
    m_devices.list[1].holder = QStringLiteral("screen (process 99)");
    form->refreshDevices();
    QCOMPARE(RowOf(list, QStringLiteral("/dev/ttyS0"))->text(ComForm::AccessColumn),
             QStringLiteral("in use by screen (process 99)"));

    // The chosen one pulled out: nothing is chosen in its place, and the box
    // keeps what the user chose.
    m_devices.list.removeAt(1);
    form->refreshDevices();
    QCOMPARE(Paths(list), QStringList({"/dev/ttyACM0"}));
    QVERIFY(!list->currentItem());
    QVERIFY(list->selectedItems().isEmpty());
    QCOMPARE(form->portBox()->currentText(), QStringLiteral("/dev/ttyS0"));

    // Plugged back in, it shows again, marked once more.
    m_devices.list << FtdiCable();
    form->refreshDevices();
    QCOMPARE(Paths(list), QStringList({"/dev/ttyACM0", "/dev/ttyUSB0"}));
    QCOMPARE(Marked(list), QStringList({"/dev/ttyUSB0"}));

    // Everything gone: an empty list.
    m_devices.list.clear();
    form->refreshDevices();
    QCOMPARE(list->topLevelItemCount(), 0);
}

void TestPortDevices::choosingStoresThePort_data()
{
    // clang-format off
    QTest::addColumn<QString>("how");
    QTest::newRow("a click, then OK") << "click";
    QTest::newRow("a double click") << "double click";
    QTest::newRow("arrow keys, then Enter") << "keys";
    // clang-format on
}

void TestPortDevices::choosingStoresThePort()
{
    QFETCH(QString, how);
    // A pseudo-terminal stands in for the cable, under a stable name of its own.
    PseudoTerminal pty;
    QVERIFY(!pty.name().isEmpty());
    QTemporaryDir byId;
    const QString stable = byId.filePath(QStringLiteral("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"));
    QVERIFY(QFile::link(pty.name(), stable));
    SerialDevice cable = FtdiCable();
    cable.path = pty.name();
    cable.stablePath = stable;
    m_devices.list = {BuiltInPort(), cable};
    m_h->state.portSetting = QStringLiteral("2");
    m_h->main.activateWindow();
    QApplication::setActiveWindow(&m_h->main);
    QVERIFY(QTest::qWaitForWindowActive(&m_h->main));

    ComForm *form = showWindow();
    QTreeWidget *list = form->deviceList();
    QTreeWidgetItem *row = RowOf(list, pty.name());
    QVERIFY(row);
    QVERIFY(QTest::qWaitForWindowExposed(form));
    const QPoint onRow(list->columnViewportPosition(ComForm::DeviceColumn) + 4, list->visualItemRect(row).center().y());
    QVERIFY(list->viewport()->rect().contains(onRow));
    if (how == "click") {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, onRow);
        QCOMPARE(form->portBox()->currentText(), stable);
        QTest::mouseClick(form->findChild<QPushButton *>("btnOK"), Qt::LeftButton);
    } else if (how == "double click") {
        // As the system sends one: a click, then the second press as a double click.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, onRow);
        QVERIFY(m_h->workspace->find(keys::Com));
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, onRow);
    } else {
        list->setFocus(Qt::TabFocusReason);
        // From the other row (the terminal's name sorts before /dev/ttyS0).
        QTreeWidgetItem *other = RowOf(list, QStringLiteral("/dev/ttyS0"));
        list->setCurrentItem(other);
        QCOMPARE(form->portBox()->currentText(), QStringLiteral("/dev/ttyS0"));
        const bool below = list->indexOfTopLevelItem(row) > list->indexOfTopLevelItem(other);
        QTest::keyClick(list, below ? Qt::Key_Down : Qt::Key_Up);
        QCOMPARE(list->currentItem(), row);
        QTest::keyClick(list, Qt::Key_Return);
    }

    // Stored by its stable name, and the port opened through it.
    QVERIFY(m_h->dialogs.shown.empty());
    QCOMPARE(m_h->state.portSetting, stable);
    QCOMPARE(m_h->settings.port(), stable);
    QVERIFY(m_link->isOpen());
    QVERIFY(!m_h->workspace->find(keys::Com));
}

void TestPortDevices::keysNamesAndFit()
{
    m_h->state.portSetting = QStringLiteral("1");
    ComForm *form = showWindow();
    QTreeWidget *list = form->deviceList();
    QCOMPARE(list->accessibleName(), QStringLiteral("Serial devices on this machine"));
    QCOMPARE(form->findChild<QLabel *>("lblDevices")->text(), QStringLiteral("Serial devices on this machine"));
    QCOMPARE(form->findChild<QLabel *>("lblDevices")->buddy(), list);
    QStringList headers;
    for (int column = 0; column < ComForm::ColumnCount; ++column)
        headers << list->headerItem()->text(column);
    QCOMPARE(headers, QStringList({"", "Device", "Access", "Details", "Stable name"}));

    // Tab goes from the port box to the list, then to OK and Cancel.
    m_h->main.activateWindow();
    QApplication::setActiveWindow(&m_h->main);
    QVERIFY(QTest::qWaitForWindowActive(&m_h->main));
    form->portBox()->setFocus(Qt::TabFocusReason);
    QStringList order;
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(order, QStringList({"lstDevices", "btnOK", "btnCancel"}));

    // F1 sets the port window's help topic and goes on to the main window,
    // whose Help shows it; closing the window gives the topic back.
    m_h->state.helpTopic = QStringLiteral("~ABOUT");
    F1Watch watch;
    m_h->main.installEventFilter(&watch);
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_F1);
    QCOMPARE(m_h->state.helpTopic, QStringLiteral("~COM PORT"));
    QCOMPARE(watch.seen, 1);
    QVERIFY(m_h->workspace->find(keys::Com));

    // Escape in the list leaves the window and stores nothing.
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_Escape);
    QVERIFY(!m_h->workspace->find(keys::Com));
    QCOMPARE(m_h->settings.port(), QStringLiteral("1"));
    QCOMPARE(m_h->state.helpTopic, QStringLiteral("~ABOUT"));

    // Every caption shows whole, and every column is as wide as its words.
    form = showWindow();
    list = form->deviceList();
    for (auto *label : form->findChildren<QLabel *>())
        QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= TextRoom(label), qPrintable(label->text()));
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        for (int column = 0; column < ComForm::StableNameColumn; ++column) {
            const QString text = list->topLevelItem(i)->text(column);
            QVERIFY2(list->fontMetrics().horizontalAdvance(text) < list->columnWidth(column), qPrintable(text));
        }
    }
    QVERIFY(form->geometry().width() <= m_h->area->width());
}

void TestPortDevices::machineListsItsOwnPort()
{
    if (!QFile::exists(QStringLiteral("/dev/ttyS0")))
        QSKIP("this machine has no /dev/ttyS0");
    MachineSerialDevices machine;
    bool listedBySystem = false;
    for (const SerialDevice &device : machine.devices())
        listedBySystem = listedBySystem || device.path == QStringLiteral("/dev/ttyS0");
    if (!listedBySystem)
        QSKIP("the system lists no /dev/ttyS0 as a serial port here");
    m_h->ctx.devices = &machine;
    m_h->state.portSetting = QStringLiteral("1");
    ComForm *form = showWindow();
    QTreeWidgetItem *row = RowOf(form->deviceList(), QStringLiteral("/dev/ttyS0"));
    QVERIFY(row);
    QCOMPARE(row->text(ComForm::MarkColumn), QStringLiteral("*"));
    const QString access = row->text(ComForm::AccessColumn);
    QVERIFY2(access == "may open" || access == "no permission" || access == "open in this program"
                 || access.startsWith("in use by "),
             qPrintable(access));
    m_h->workspace->close(keys::Com);
}

QTEST_MAIN(TestPortDevices)
#include "tst_port_devices.moc"
