// qtx750-cli ports: the serial devices the machine has, whether this user may
// open each, and which one the programmer is set to.
#include "settings/settings.h"

#include "cli_test_support.h"

#include <QtTest>

#include <QFile>
#include <QProcess>
#include <QSerialPortInfo>
#include <QTemporaryDir>

#include <unistd.h>

using namespace qtx;
using namespace qtx::clitest;

namespace {

// Runs qtx750-cli with its settings in `configHome`.
Run RunWithSettings(const QString &configHome, const QStringList &args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", configHome);
    return RunCli(args, env);
}

// The line of `path` in the listing, empty when it is not there.
QByteArray LineOf(const QByteArray &out, const QString &path)
{
    // Each listing line has a two-character marker before the path ("* " on the stored port's
    // line), which mid(2) skips; the space after the path keeps /dev/ttyS1 from matching the line
    // for /dev/ttyS10.
    for (const QByteArray &line : out.split('\n')) {
        if (line.mid(2).startsWith(path.toUtf8() + ' '))
            return line;
    }
    return {};
}

}  // namespace

// Each test writes a port into its own settings file, runs "qtx750-cli ports" and checks the
// listing against the devices QSerialPortInfo reports on this machine.
class TestCliPorts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void everyDeviceListed();
    void storedPortMarked_data();
    void storedPortMarked();
    void storedPortNotFound_data();
    void storedPortNotFound();

private:
    // The settings file the tool reads under XDG_CONFIG_HOME, written here the
    // way the programmer writes it.
    QString settingsFile() const { return m_config.filePath(QStringLiteral("QTX750/QTX750.conf")); }

    QTemporaryDir m_config;
};

void TestCliPorts::initTestCase()
{
    QVERIFY(m_config.isValid());
}

void TestCliPorts::init()
{
    // Stores "1" before every test, so each one starts from the same known port and not from
    // whatever the test before it stored.
    Settings settings(settingsFile());
    settings.setPort(QStringLiteral("1"));
    settings.sync();
}

void TestCliPorts::everyDeviceListed()
{
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    const Run run = RunWithSettings(m_config.path(), {"ports"});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, QByteArray());
    // With no devices the listing must open with this sentence; the loop below then checks
    // nothing.
    if (ports.isEmpty())
        QVERIFY2(run.out.startsWith("No serial devices found.\n"), run.out.constData());
    for (const QSerialPortInfo &info : ports) {
        const QByteArray line = LineOf(run.out, info.systemLocation());
        QVERIFY2(!line.isEmpty(), qPrintable(info.systemLocation() + " missing from:\n" + run.out));
        // Whether this user may open the device is asked for reading and writing together, so
        // lacking either right means the line must say "no permission".
        const bool mayOpen = ::access(QFile::encodeName(info.systemLocation()).constData(), R_OK | W_OK) == 0;
        QVERIFY2(line.contains(mayOpen ? " may open " : " no permission "), line.constData());
        if (!info.description().isEmpty())
            QVERIFY2(line.contains(info.description().toUtf8()), line.constData());
        // The vendor id is printed as four hex digits padded with zeros, so a vendor id of 0x403
        // is expected as "USB 0403:".
        if (info.hasVendorIdentifier())
            QVERIFY2(
                line.contains(QStringLiteral("USB %1:").arg(info.vendorIdentifier(), 4, 16, QLatin1Char('0')).toUtf8()),
                line.constData());
    }
}

void TestCliPorts::storedPortMarked_data()
{
    // clang-format off
    QTest::addColumn<bool>("byNumber");
    QTest::newRow("stored as the device") << false;
    QTest::newRow("stored as its number") << true;
    // clang-format on
}

void TestCliPorts::storedPortMarked()
{
    QFETCH(bool, byNumber);
    QString device;
    // By device, the last listed port is used. By number, only /dev/ttyS0 is taken, because this
    // row stores "1" and expects it to name that device. Without /dev/ttyS0 the row is skipped.
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        if (!byNumber || info.systemLocation() == QStringLiteral("/dev/ttyS0"))
            device = info.systemLocation();
    }
    if (device.isEmpty())
        QSKIP("this machine has no serial device to store");
    Settings settings(settingsFile());
    settings.setPort(byNumber ? QStringLiteral("1") : device);
    settings.sync();

    const Run run = RunWithSettings(m_config.path(), {"ports"});
    QCOMPARE(run.status, 0);
    for (const QByteArray &line : run.out.split('\n')) {
        if (line.isEmpty())
            continue;
        // Only the stored device's line may start with "* " and end with the marker. Every other
        // non-empty line must have neither.
        const bool isStored = line == LineOf(run.out, device);
        QCOMPARE(line.startsWith("* "), isStored);
        QCOMPARE(line.endsWith("  <- the programmer's port"), isStored);
    }
    // That sentence belongs to a stored port that is missing, so it must not show when the port
    // was found.
    QVERIFY(!run.out.contains("not among them"));
}

void TestCliPorts::storedPortNotFound_data()
{
    // clang-format off
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("said");
    // A device path is echoed twice, as stored and as resolved. "9" is past the numbers that map
    // to devices, and "abc" is no port at all; those two share one message.
    QTest::newRow("a device that is not there")
        << "/dev/qtx-none" << "The programmer's port /dev/qtx-none (/dev/qtx-none) is not among them.";
    QTest::newRow("a number beyond the first eight") << "9" << "The programmer's port \"9\" names no serial port.";
    QTest::newRow("not a port at all") << "abc" << "The programmer's port \"abc\" names no serial port.";
    // clang-format on
}

void TestCliPorts::storedPortNotFound()
{
    QFETCH(QString, stored);
    QFETCH(QString, said);
    Settings settings(settingsFile());
    settings.setPort(stored);
    settings.sync();
    const Run run = RunWithSettings(m_config.path(), {"ports"});
    QCOMPARE(run.status, 0);
    // The notice must be the listing's last line, and no line may carry the marker.
    QVERIFY2(run.out.endsWith(said.toUtf8() + '\n'), run.out.constData());
    QVERIFY(!run.out.contains("<- the programmer's port"));
}

QTEST_GUILESS_MAIN(TestCliPorts)
#include "tst_cli_ports.moc"
