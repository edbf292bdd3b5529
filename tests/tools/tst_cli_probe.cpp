// qtx750-cli probe against qtx750-radiosim in real time: each case of a radio
// and its cable gives its verdicts, its advice and its status, and the radio
// never hears anything but the read command. The verdict logic itself is
// tested on the virtual clock (tests/transfer/tst_probe).
#include "image/data_file.h"
#include "settings/settings.h"
#include "link/serial_port_link.h"

#include "cli_test_support.h"
#include "support/serial_test_support.h"

#include <QtTest>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

using namespace qtx;
using namespace qtx::clitest;
using qtx::test::RadioSimProcess;

namespace {

MemoryImage CountingImage()
{
    MemoryImage image;
    for (int i = 0; i < kImageSize; ++i)
        image.set(i, uint8_t(i + 1));
    return image;
}

// "1. port   ok       /dev/pts/3 opens" -> "port ok"
QStringList Verdicts(const QByteArray &out)
{
    static const QRegularExpression step(R"(^\d\. (\w+) +(ok|FAIL|echo|no echo|garbled|slow) +)");
    QStringList verdicts;
    for (const QByteArray &line : out.split('\n')) {
        const QRegularExpressionMatch match = step.match(QString::fromUtf8(line));
        if (match.hasMatch())
            verdicts << match.captured(1) + " " + match.captured(2);
    }
    return verdicts;
}

const char kPlugIn[] = "check that the cable is plugged into the radio's programming jack and the radio is switched on";
const char kCableWorks[] = "the cable works; the radio does not answer: is it switched on, is it a QTX-750?";
const char kFine[] = "none: the radio answers at 9600 baud, as BaudRate is set, and sends its image in time";

}  // namespace

class TestCliProbe : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void probe_data();
    void probe();
    void deviceThatDoesNotOpen_data();
    void deviceThatDoesNotOpen();
    void defaultsToTheProgrammersPort();

private:
    Run runProbe(const QStringList &args);

    QTemporaryDir m_dir;
    QString m_imageFile;
};

void TestCliProbe::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The tool's settings (port, BaudRate) live in the test's own folder.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
    m_imageFile = m_dir.filePath("radio.qtx");
    QVERIFY(WriteDataFile(m_imageFile.toStdString(), CountingImage()));
}

Run TestCliProbe::runProbe(const QStringList &args)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", m_dir.path());
    process.setProcessEnvironment(env);
    process.start(qEnvironmentVariable("QTX_BIN_DIR") + "/qtx750-cli", QStringList{"probe"} + args);
    Run run;
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.status = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

void TestCliProbe::probe_data()
{
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<QStringList>("verdicts");
    QTest::addColumn<QString>("advice");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("commands");  // read commands the radio heard: one for each speed tried

    QTest::newRow("radio fine, no echo") << QStringList{} << QStringList{"port ok", "cable no echo", "radio ok", "image ok"}
                                         << kFine << 0 << 1;
    QTest::newRow("radio fine, echoing cable")
        << QStringList{"--echo"} << QStringList{"port ok", "cable echo", "radio ok", "image ok"} << kFine << 0 << 1;
    QTest::newRow("cable without radio") << QStringList{"--echo", "--silent"}
                                         << QStringList{"port ok", "cable echo", "radio FAIL", "radio FAIL"}
                                         << kCableWorks << 1 << 2;
    QTest::newRow("radio off, no echo") << QStringList{"--silent"}
                                        << QStringList{"port ok", "cable no echo", "radio FAIL", "radio FAIL"} << kPlugIn
                                        << 1 << 2;
    QTest::newRow("radio at 300 only")
        << QStringList{"--echo", "--radio-baud", "300"}
        << QStringList{"port ok", "cable echo", "radio garbled", "radio ok", "image ok"} << "set BaudRate to 300" << 0
        << 2;
    QTest::newRow("slow image") << QStringList{"--byte-pace", "70"}
                                << QStringList{"port ok", "cable no echo", "radio ok", "image slow"}
                                << "a poor cable or adapter" << 1 << 1;
}

void TestCliProbe::probe()
{
    QFETCH(QStringList, simArgs);
    QFETCH(QStringList, verdicts);
    QFETCH(QString, advice);
    QFETCH(int, status);
    QFETCH(int, commands);

    const QString log = m_dir.filePath("heard.log");
    QFile::remove(log);
    const QString kept = m_dir.filePath("kept.qtx");
    QFile::remove(kept);
    RadioSimProcess sim(simArgs + QStringList{"--image", m_imageFile, "--log", log});
    QVERIFY(!sim.device().isEmpty());

    const Run run = runProbe({"--port", sim.device(), "-o", kept});
    QCOMPARE(run.status, status);
    QVERIFY2(run.out.startsWith("Probing " + sim.device().toUtf8()
                                + ": only the read command is sent, nothing is written to the radio.\n"),
             run.out.constData());
    QCOMPARE(Verdicts(run.out), verdicts);
    // The image is kept whenever all of it came, whatever its pace.
    const bool whole = verdicts.last() == "image ok" || verdicts.last() == "image slow";
    const QString ending = "Advice: " + advice + "\n" + (whole ? "The image is kept in " + kept + ".\n" : QString());
    QVERIFY2(run.out.endsWith(ending.toUtf8()), run.out.constData());
    QCOMPARE(QFile::exists(kept), whole);
    if (whole)
        QCOMPARE(readFile(kept), readFile(m_imageFile));
    else
        QVERIFY2(run.err.contains("no whole image came"), run.err.constData());

    // The radio heard the read command once for each speed tried, and nothing else.
    QVERIFY(sim.stopsCleanly());
    QFile heard(log);
    QVERIFY(heard.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLatin1(heard.readAll()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), commands);
    for (const QString &line : lines)
        QVERIFY2(line.startsWith("0x17 "), qPrintable(line));
}

void TestCliProbe::deviceThatDoesNotOpen_data()
{
    QTest::addColumn<bool>("busy");
    QTest::newRow("missing device") << false;
    QTest::newRow("device held by another program") << true;
}

void TestCliProbe::deviceThatDoesNotOpen()
{
    QFETCH(bool, busy);
    const QString log = m_dir.filePath("heard.log");
    QFile::remove(log);
    RadioSimProcess sim({"--log", log});
    QVERIFY(!sim.device().isEmpty());
    SerialPortLink holder;
    if (busy)
        QVERIFY(holder.open(sim.device(), kPortWindowBaud));
    const QString device = busy ? sim.device() : QStringLiteral("/dev/qtx-none");

    const Run run = runProbe({"--port", device});
    QCOMPARE(run.status, 1);
    QCOMPARE(Verdicts(run.out), QStringList{"port FAIL"});
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines[1].contains(device.toUtf8()), lines[1].constData());
    QVERIFY2(lines[1].contains(busy ? "in use" : "does not exist"), lines[1].constData());
    QVERIFY2(lines[2].startsWith("Advice: "), lines[2].constData());
    holder.close();
    QVERIFY(sim.stopsCleanly());
    QFile heard(log);
    QVERIFY(heard.open(QIODevice::ReadOnly));
    QCOMPARE(heard.readAll(), QByteArray());
}

void TestCliProbe::defaultsToTheProgrammersPort()
{
    RadioSimProcess sim({"--echo"});
    QVERIFY(!sim.device().isEmpty());
    {
        Settings settings;
        settings.setPort(sim.device());
        settings.setBaudRate(300);
    }
    const Run run = runProbe({});
    // The radio answers at 9600 while the programmer is set to 300.
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.startsWith("Probing " + sim.device().toUtf8()), run.out.constData());
    QVERIFY2(run.out.endsWith("Advice: set BaudRate to 9600\n"), run.out.constData());
}

QTEST_GUILESS_MAIN(TestCliProbe)
#include "tst_cli_probe.moc"
