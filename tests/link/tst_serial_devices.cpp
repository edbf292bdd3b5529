// The machine's serial devices as the windows and `qtx750-cli ports` list
// them: the facts in words, the name stored as the port, the stable name found
// through a folder of links, and the costly look for holders kept for when a
// device is new or a while has passed.
#include "link/serial_devices.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace qtx;

namespace {

// The machine as a test has it: a list it sets, a holder for each device and
// a clock it moves, counting every look for holders.
class FakeMachine : public MachineSerialDevices
{
public:
    explicit FakeMachine(int holderRefreshMs) : MachineSerialDevices(holderRefreshMs) {}

    QList<SerialDevice> present;
    QMap<QString, QString> holders;
    qint64 now = 1000;
    // The devices looked for, and in how many passes over the processes.
    mutable QStringList looks;
    mutable int passes = 0;

protected:
    QList<SerialDevice> presentDevices() const override { return present; }
    QMap<QString, QString> holdersOf(const QStringList &devices) const override
    {
        ++passes;
        looks << devices;
        QMap<QString, QString> held;
        for (const QString &device : devices) {
            if (holders.contains(device))
                held.insert(device, holders.value(device));
        }
        return held;
    }
    qint64 nowMs() const override { return now; }
};

SerialDevice Device(const QString &path)
{
    SerialDevice device;
    device.path = path;
    device.mayOpen = true;
    return device;
}

}  // namespace

class TestSerialDevices : public QObject
{
    Q_OBJECT

private slots:
    void details_data();
    void details();
    void portName_data();
    void portName();
    void stableNameThroughTheLinkFolder();
    void holdersLookedForWhenNewOrDue();
    void sortedByPath();
};

void TestSerialDevices::details_data()
{
    // clang-format off
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<QString>("usbId");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("details");
    QTest::newRow("everything known") << "FT232R USB UART" << "FTDI" << "0403:6001" << "A50285BI"
                                      << "FT232R USB UART, FTDI, USB 0403:6001, serial A50285BI";
    QTest::newRow("nothing known") << "" << "" << "" << "" << "";
    QTest::newRow("no maker, no serial") << "USB-Serial Controller" << "" << "067b:2303" << ""
                                         << "USB-Serial Controller, USB 067b:2303";
    QTest::newRow("only the serial number") << "" << "" << "" << "0001" << "serial 0001";
    QTest::newRow("only the maker") << "" << "Prolific" << "" << "" << "Prolific";
    // clang-format on
}

void TestSerialDevices::details()
{
    QFETCH(QString, description);
    QFETCH(QString, manufacturer);
    QFETCH(QString, usbId);
    QFETCH(QString, serial);
    QFETCH(QString, details);
    SerialDevice device = Device(QStringLiteral("/dev/ttyUSB0"));
    device.description = description;
    device.manufacturer = manufacturer;
    device.usbId = usbId;
    device.serialNumber = serial;
    QCOMPARE(device.details(), details);
}

void TestSerialDevices::portName_data()
{
    QTest::addColumn<QString>("stablePath");
    QTest::addColumn<QString>("portName");
    // clang-format off
    QTest::newRow("a stable name: it") << "/dev/serial/by-id/usb-FTDI_A50285BI-if00-port0"
                                       << "/dev/serial/by-id/usb-FTDI_A50285BI-if00-port0";
    QTest::newRow("none: the device") << "" << "/dev/ttyUSB0";
    // clang-format on
}

void TestSerialDevices::portName()
{
    QFETCH(QString, stablePath);
    QFETCH(QString, portName);
    SerialDevice device = Device(QStringLiteral("/dev/ttyUSB0"));
    device.stablePath = stablePath;
    QCOMPARE(device.portName(), portName);
}

void TestSerialDevices::stableNameThroughTheLinkFolder()
{
    // Two "devices" and a folder of links as udev makes them, one leading to
    // each of them through a relative path, and one dangling.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString dev = dir.filePath(QStringLiteral("dev"));
    const QString byId = dir.filePath(QStringLiteral("dev/serial/by-id"));
    QVERIFY(QDir().mkpath(byId));
    for (const QString name : {"ttyUSB0", "ttyUSB1", "ttyS0"}) {
        QFile file(dev + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QString first = byId + QStringLiteral("/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    const QString second = byId + QStringLiteral("/usb-Prolific_USB-Serial_Controller-if00-port0");
    QVERIFY(QFile::link(QStringLiteral("../../ttyUSB0"), first));
    QVERIFY(QFile::link(QStringLiteral("../../ttyUSB1"), second));
    QVERIFY(QFile::link(QStringLiteral("../../ttyUSB9"), byId + QStringLiteral("/usb-gone-if00-port0")));

    QCOMPARE(StableNameOf(dev + QStringLiteral("/ttyUSB0"), byId), first);
    QCOMPARE(StableNameOf(dev + QStringLiteral("/ttyUSB1"), byId), second);
    // Asked through the stable name itself, it is still found.
    QCOMPARE(StableNameOf(second, byId), second);
    QCOMPARE(StableNameOf(dev + QStringLiteral("/ttyS0"), byId), QString());
    QCOMPARE(StableNameOf(dev + QStringLiteral("/ttyUSB9"), byId), QString());
    QCOMPARE(StableNameOf(dev + QStringLiteral("/ttyUSB0"), dir.filePath(QStringLiteral("none"))), QString());
}

void TestSerialDevices::holdersLookedForWhenNewOrDue()
{
    FakeMachine machine(5000);
    machine.present = {Device(QStringLiteral("/dev/ttyS0")), Device(QStringLiteral("/dev/ttyUSB0"))};
    machine.holders[QStringLiteral("/dev/ttyUSB0")] = QStringLiteral("minicom (process 4711)");

    // The first list looks at every device, in one pass.
    QList<SerialDevice> listed = machine.devices();
    QCOMPARE(machine.looks, QStringList({"/dev/ttyS0", "/dev/ttyUSB0"}));
    QCOMPARE(machine.passes, 1);
    QCOMPARE(listed.value(0).holder, QString());
    QCOMPARE(listed.value(1).holder, QStringLiteral("minicom (process 4711)"));

    // Asked again soon: nobody is looked for, the holders found stay.
    machine.looks.clear();
    machine.holders.clear();
    machine.now += 1500;
    listed = machine.devices();
    QVERIFY2(machine.looks.isEmpty(), qPrintable(machine.looks.join(' ')));
    QCOMPARE(machine.passes, 1);
    QCOMPARE(listed.value(1).holder, QStringLiteral("minicom (process 4711)"));

    // A cable plugged in is looked at at once, and only it.
    machine.present << Device(QStringLiteral("/dev/ttyUSB1"));
    machine.holders[QStringLiteral("/dev/ttyUSB1")] = QStringLiteral("screen (process 99)");
    machine.now += 1500;
    listed = machine.devices();
    QCOMPARE(machine.looks, QStringList({"/dev/ttyUSB1"}));
    QCOMPARE(listed.value(2).holder, QStringLiteral("screen (process 99)"));

    // One pulled out and plugged in again counts as new.
    machine.looks.clear();
    machine.present.removeAt(1);
    machine.now += 200;
    machine.devices();
    machine.present.insert(1, Device(QStringLiteral("/dev/ttyUSB0")));
    machine.now += 200;
    listed = machine.devices();
    QCOMPARE(machine.looks, QStringList({"/dev/ttyUSB0"}));
    QCOMPARE(listed.value(1).holder, QString());

    // Once the while has passed, every device is looked at again, in one pass.
    machine.looks.clear();
    machine.passes = 0;
    machine.now += 5000;
    listed = machine.devices();
    QCOMPARE(machine.looks, QStringList({"/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyUSB1"}));
    QCOMPARE(machine.passes, 1);
    QCOMPARE(listed.value(2).holder, QStringLiteral("screen (process 99)"));
}

void TestSerialDevices::sortedByPath()
{
    FakeMachine machine(0);
    machine.present = {Device(QStringLiteral("/dev/ttyUSB0")), Device(QStringLiteral("/dev/ttyACM0")),
                       Device(QStringLiteral("/dev/ttyS0"))};
    QStringList paths;
    for (const SerialDevice &device : machine.devices())
        paths << device.path;
    QCOMPARE(paths, QStringList({"/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyUSB0"}));
}

QTEST_GUILESS_MAIN(TestSerialDevices)
#include "tst_serial_devices.moc"
