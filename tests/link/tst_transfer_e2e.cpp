// The real link, the protocol and the command-line tool against qtx750-radiosim
// on a pseudo-terminal, in real time, with the line time of the speed the port
// runs at. Each successful transfer takes 5 to 7 seconds.
#include "image/data_file.h"
#include "transfer/radio_protocol.h"
#include "link/serial_port_link.h"

#include "support/image_bytes.h"
#include "support/serial_test_support.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace qtx;
using qtx::test::FileBytes;
using qtx::test::ImageBytes;
using qtx::test::RadioSimProcess;

namespace {

QString BinDir()
{
    return qEnvironmentVariable("QTX_BIN_DIR");
}

// An image with every value from 0x00 up: the divider (bytes 2, 3) is usable.
MemoryImage CountingImage()
{
    MemoryImage image;
    for (int i = 0; i < kImageSize; ++i)
        image.set(i, uint8_t(i));
    return image;
}

struct CliRun
{
    int status = -1;
    QString out;
    QString err;
};

// The tool keeps backups in the user's data folder: here, a folder of the test's own.
const QTemporaryDir &DataHome()
{
    static QTemporaryDir home;
    return home;
}

QString BackupDir()
{
    return DataHome().path() + "/QTX750/QTX750/backups";
}

QStringList Backups(const QString &pattern)
{
    return QDir(BackupDir()).entryList({pattern}, QDir::Files, QDir::Name);
}

CliRun RunCli(const QStringList &args)
{
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", DataHome().path());
    cli.setProcessEnvironment(env);
    cli.start(BinDir() + "/qtx750-cli", args);
    CliRun run;
    if (!cli.waitForFinished(30000))
        return run;
    run.status = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    run.out = QString::fromLocal8Bit(cli.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(cli.readAllStandardError());
    return run;
}

}  // namespace

class TestTransferEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readThroughEchoingCable();
    void cliReadWithoutEcho();
    void writeStoredByteForByte_data();
    void writeStoredByteForByte();
    void cliWriteVerified();
    void cliWriteVerifyFindsCorruptByte();
    void cliSaysWhenNoBackupIsKept();
    void writeAt300BaudFails_data();
    void writeAt300BaudFails();
    void faults_data();
    void faults();
    void cliCablePulled_data();
    void cliCablePulled();
    void cliPortInUse();
    void cliPortFails_data();
    void cliPortFails();
    void cliBlankRadio_data();
    void cliBlankRadio();
    void cliBadInput_data();
    void cliBadInput();

private:
    QTemporaryDir m_dir;
    QString m_imageFile;
};

void TestTransferEndToEnd::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(QFileInfo(BinDir() + "/qtx750-radiosim").isExecutable(), qPrintable(BinDir()));
    m_imageFile = m_dir.filePath("counting.qtx");
    QVERIFY(WriteDataFile(m_imageFile.toStdString(), CountingImage()));
}

void TestTransferEndToEnd::readThroughEchoingCable()
{
    RadioSimProcess sim({"--echo", "--image", m_imageFile});
    QVERIFY(!sim.device().isEmpty());
    SerialPortLink link;
    QVERIFY2(link.open(sim.device(), kPortWindowBaud), qPrintable(link.errorDetail()));
    TransferObserver quiet;
    const TransferResult<MemoryImage> read = ReadRadio(link, quiet);
    QVERIFY2(read, read ? "" : read.detail().c_str());
    QCOMPARE(read.value(), CountingImage());
    QVERIFY(sim.stopsCleanly());
}

void TestTransferEndToEnd::cliReadWithoutEcho()
{
    RadioSimProcess sim({"--image", m_imageFile});
    const QString out = m_dir.filePath("read.qtx");
    const QString trace = m_dir.filePath("read.trace");
    const CliRun run = RunCli({"read", "--port", sim.device(), "--trace", trace, "-o", out});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out.trimmed(), QString(kReceiveSuccessText));
    QCOMPARE(FileBytes(out), ImageBytes(CountingImage()));

    // The command, its acknowledge and the 128 bytes, one timestamped line each.
    const QStringList lines = QString::fromLatin1(FileBytes(trace)).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1 + 1 + kImageSize);
    const QRegularExpression line(R"(^\+\d+\.\d{3} ms [<>] [0-9a-f]{2}$)");
    for (const QString &l : lines)
        QVERIFY2(line.match(l).hasMatch(), qPrintable(l));
    QVERIFY(lines.first().endsWith("> 17"));
    QVERIFY(lines.at(1).endsWith("< 06"));
    QVERIFY(lines.last().endsWith("< 7f"));

    // The image read is kept as a backup as well.
    const QStringList kept = Backups("*_read.QTX");
    QVERIFY(!kept.isEmpty());
    QCOMPARE(FileBytes(BackupDir() + "/" + kept.last()), ImageBytes(CountingImage()));
}

void TestTransferEndToEnd::cliWriteVerified()
{
    const QString saved = m_dir.filePath("verified.qtx");
    RadioSimProcess sim({"--echo", "--save", saved});
    QDir(BackupDir()).removeRecursively();
    // No --baud: the tool's own speed, 9600, at which a write succeeds.
    const CliRun run = RunCli({"write", "--verify", "--port", sim.device(), m_imageFile});
    QVERIFY2(run.status == 0, qPrintable(run.out + run.err));
    QVERIFY2(run.out.contains(kSendSuccessText), qPrintable(run.out));
    QVERIFY2(run.out.contains("Verified"), qPrintable(run.out));
    QCOMPARE(FileBytes(saved), ImageBytes(CountingImage()));
    // The image about to be written was kept before the radio changed.
    const QStringList writes = Backups("*_write.QTX");
    QCOMPARE(writes.size(), 1);
    QCOMPARE(FileBytes(BackupDir() + "/" + writes.last()), ImageBytes(CountingImage()));
}

void TestTransferEndToEnd::cliSaysWhenNoBackupIsKept()
{
    // A file where the backup folder should be. The write goes on (and here
    // fails at the first block); stderr says that no copy was kept, and why.
    QDir(BackupDir()).removeRecursively();
    QVERIFY(QDir().mkpath(QFileInfo(BackupDir()).absolutePath()));
    QFile blocker(BackupDir());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    RadioSimProcess sim({"--no-block-ack", "--echo"});
    const CliRun run = RunCli({"write", "--port", sim.device(), m_imageFile});
    QVERIFY(QFile::remove(BackupDir()));
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains("qtx750-cli: note: no backup copy could be kept: cannot create the folder " + BackupDir()),
             qPrintable(run.err));
    QCOMPARE(run.err.count("no backup copy"), 1);
    QVERIFY2(run.err.contains(kSendErrorText), qPrintable(run.err));
}

void TestTransferEndToEnd::cliWriteVerifyFindsCorruptByte()
{
    // The radio stores byte 37 inverted: the write itself succeeds, the read-back names the byte.
    RadioSimProcess sim({"--echo", "--corrupt-byte", "37"});
    const CliRun run = RunCli({"write", "--port", sim.device(), "--baud", "9600", "--verify", m_imageFile});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.out.contains(kSendSuccessText), qPrintable(run.out));
    QVERIFY2(run.out.contains("byte 37: sent 25, radio holds DA"), qPrintable(run.out));
    QCOMPARE(run.out.count("byte "), 1);
    QVERIFY2(run.err.contains("1 of 128 bytes differ"), qPrintable(run.err));
}

void TestTransferEndToEnd::writeStoredByteForByte_data()
{
    QTest::addColumn<QStringList>("cable");
    QTest::newRow("echoing cable") << QStringList{"--echo"};
    // Without the echo, only the radio's own delay keeps each block's acknowledge
    // out of the sixteen dropped reads.
    QTest::newRow("cable without echo") << QStringList{};
}

void TestTransferEndToEnd::writeStoredByteForByte()
{
    QFETCH(QStringList, cable);
    const QString saved = m_dir.filePath("saved.qtx");
    QVERIFY(QFile::remove(saved) || !QFile::exists(saved));
    RadioSimProcess sim(cable + QStringList{"--save", saved});
    SerialPortLink link;
    QVERIFY2(link.open(sim.device(), kPortWindowBaud), qPrintable(link.errorDetail()));
    TransferObserver quiet;
    const TransferResult<> written = WriteRadio(link, CountingImage(), quiet);
    QVERIFY2(written, written ? "" : written.detail().c_str());
    QTRY_COMPARE(FileBytes(saved), ImageBytes(CountingImage()));
}

void TestTransferEndToEnd::writeAt300BaudFails_data()
{
    QTest::addColumn<QStringList>("cable");
    // A block's sixteen bytes need 533 ms on the wire at 300 baud. With an echo,
    // only nine are back when the echo is dropped at 300 ms, so the read at
    // 550 ms takes an echo; without one, the radio cannot acknowledge before
    // about 566 ms, after that read.
    QTest::newRow("echoing cable") << QStringList{"--echo"};
    QTest::newRow("cable without echo") << QStringList{};
}

void TestTransferEndToEnd::writeAt300BaudFails()
{
    QFETCH(QStringList, cable);
    const QString saved = m_dir.filePath("radio300.qtx");
    QVERIFY(QFile::remove(saved) || !QFile::exists(saved));
    RadioSimProcess sim(cable + QStringList{"--save", saved});
    const CliRun run = RunCli({"write", "--port", sim.device(), "--baud", "300", m_imageFile});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(kSendErrorText), qPrintable(run.err));
    // The radio stored nothing: it keeps its old image.
    QVERIFY(sim.stopsCleanly());
    QVERIFY(!QFile::exists(saved));
}

void TestTransferEndToEnd::faults_data()
{
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("message");         // the window's fixed text, then the step and what came
    QTest::addColumn<bool>("keepsWriteBackup");  // only once the radio has answered the command
    QTest::newRow("read, radio refuses")
        << QStringList{"--nak"} << "read"
        << QString(kNotRespondingText) + " handshake: 0x15 instead of the acknowledge" << false;
    QTest::newRow("read, radio silent")
        << QStringList{"--silent", "--echo"} << "read"
        << QString(kNotRespondingText) + " handshake: nothing instead of the acknowledge (after the cable's echo)"
        << false;
    QTest::newRow("read, radio stops after 3 bytes")
        << QStringList{"--stop-after", "3"} << "read" << QString(kReceiveErrorText) + " image byte 3: nothing came"
        << false;
    QTest::newRow("write, blocks never acknowledged")
        << QStringList{"--no-block-ack", "--echo"} << "write"
        << QString(kSendErrorText) + " block 0 (bytes 0..15): nothing instead of the acknowledge" << true;
    QTest::newRow("write, two echoes")
        << QStringList{"--double-echo"} << "write"
        << QString(kNotRespondingText) + " handshake: 0x02 instead of the acknowledge (after the cable's echo)"
        << false;
    QTest::newRow("write, radio silent")
        << QStringList{"--silent"} << "write"
        << QString(kNotRespondingText) + " handshake: nothing instead of the acknowledge" << false;
    QTest::newRow("write, instant block acknowledge without echo")
        << QStringList{"--ack-delay", "0"} << "write"
        << QString(kSendErrorText) + " block 0 (bytes 0..15): nothing instead of the acknowledge" << true;
}

void TestTransferEndToEnd::faults()
{
    QFETCH(QStringList, simArgs);
    QFETCH(QString, command);
    QFETCH(QString, message);
    QFETCH(bool, keepsWriteBackup);
    QDir(BackupDir()).removeRecursively();
    RadioSimProcess sim(simArgs);
    QVERIFY(!sim.device().isEmpty());

    // A failed read leaves the file it was to replace as it was.
    const QString file = m_dir.filePath("fault.qtx");
    QVERIFY(QFile::remove(file) || !QFile::exists(file));
    QVERIFY(QFile::copy(m_imageFile, file));
    const QStringList args = command == "read" ? QStringList{"read", "--port", sim.device(), "-o", file}
                                               : QStringList{"write", "--port", sim.device(), file};
    const CliRun run = RunCli(args);
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(message + "\n"), qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
    QCOMPARE(FileBytes(file), ImageBytes(CountingImage()));
    QCOMPARE(Backups("*_read*.QTX"), QStringList());
    QCOMPARE(Backups("*_write*.QTX").size(), keepsWriteBackup ? 1 : 0);
}

void TestTransferEndToEnd::cliCablePulled_data()
{
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("switchOffAfterMs");  // the radio is switched off then; -1: the simulator pulls the cable
    QTest::addColumn<QString>("message");
    QTest::newRow("read, radio switched off after 2 s") << QStringList{} << "read" << 2000
                                                        << kReceiveErrorText;
    QTest::newRow("write, cable pulled in block 3") << QStringList{"--echo", "--vanish-after", "49"} << "write" << -1
                                                    << kSendErrorText;
}

void TestTransferEndToEnd::cliCablePulled()
{
    QFETCH(QStringList, simArgs);
    QFETCH(QString, command);
    QFETCH(int, switchOffAfterMs);
    QFETCH(QString, message);
    const QString saved = m_dir.filePath("pulled-radio.qtx");
    QVERIFY(QFile::remove(saved) || !QFile::exists(saved));
    RadioSimProcess sim(simArgs + QStringList{"--save", saved});
    const QString file = m_dir.filePath("pulled.qtx");
    QVERIFY(QFile::remove(file) || !QFile::exists(file));
    QVERIFY(QFile::copy(m_imageFile, file));

    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", DataHome().path());
    cli.setProcessEnvironment(env);
    cli.start(BinDir() + "/qtx750-cli", command == "read"
                  ? QStringList{"read", "--port", sim.device(), "-o", file}
                  : QStringList{"write", "--port", sim.device(), file});
    QVERIFY(cli.waitForStarted());
    QElapsedTimer sincePulled;
    if (switchOffAfterMs >= 0) {
        QVERIFY(!cli.waitForFinished(switchOffAfterMs));
        sim.kill();
    }
    sincePulled.start();
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), 1);
    const QString err = QString::fromLocal8Bit(cli.readAllStandardError());
    // The programmer's words, then the step and the cause: the line, not the radio.
    QVERIFY2(err.startsWith(message + " "), qPrintable(err));
    QVERIFY2(err.contains(": the line failed: " + sim.device() + " went away"), qPrintable(err));
    QVERIFY(cli.readAllStandardOutput().isEmpty());
    // It gave up at once rather than waiting out the rest of the read (about
    // five seconds more).
    if (switchOffAfterMs >= 0)
        QVERIFY2(sincePulled.elapsed() < 2000, qPrintable(QString::number(sincePulled.elapsed())));
    QCOMPARE(FileBytes(file), ImageBytes(CountingImage()));
    QVERIFY(!QFile::exists(saved));
}

void TestTransferEndToEnd::cliPortInUse()
{
    // This test holds the port; the tool is the second program to want it.
    RadioSimProcess sim(QStringList{});
    SerialPortLink holder;
    QVERIFY2(holder.open(sim.device(), kPortWindowBaud), qPrintable(holder.errorDetail()));
    const CliRun run = RunCli({"read", "--port", sim.device(), "-o", m_dir.filePath("x.qtx")});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(kPortErrorText), qPrintable(run.err));
    const QString holderName = QStringLiteral("(process %1)").arg(QCoreApplication::applicationPid());
    QVERIFY2(run.err.contains(sim.device() + " is in use by another program: "), qPrintable(run.err));
    QVERIFY2(run.err.contains(holderName), qPrintable(run.err));
    QVERIFY2(!run.err.contains("dialout"), qPrintable(run.err));
    QVERIFY(!QFile::exists(m_dir.filePath("x.qtx")));
}

void TestTransferEndToEnd::cliPortFails_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("cause");
    // A line that fails is status 1, like a radio that fails, whatever the cause.
    QTest::newRow("read, not a port") << QStringList{"read", "--port", "abc", "-o", "x.qtx"}
                                      << "\"abc\" names no serial port";
    QTest::newRow("write, no such device") << QStringList{"write", "--port", "/dev/qtx-none", "counting.qtx"}
                                           << "/dev/qtx-none does not exist";
}

void TestTransferEndToEnd::cliPortFails()
{
    QFETCH(QStringList, args);
    QFETCH(QString, cause);
    for (QString &a : args) {
        if (a.endsWith(".qtx"))
            a = m_dir.filePath(a);
    }
    const CliRun run = RunCli(args);
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.startsWith(QStringLiteral("qtx750-cli: Error Opening Com Port\n") + cause), qPrintable(run.err));
    QVERIFY(!QFile::exists(m_dir.filePath("x.qtx")));
}

void TestTransferEndToEnd::cliBlankRadio_data()
{
    QTest::addColumn<bool>("raw");
    QTest::newRow("the file is left alone") << false;
    QTest::newRow("--raw writes the bytes all the same") << true;
}

void TestTransferEndToEnd::cliBlankRadio()
{
    QFETCH(bool, raw);
    RadioSimProcess sim({"--blank"});
    const QString file = m_dir.filePath("blank.qtx");
    QVERIFY(QFile::remove(file) || !QFile::exists(file));
    QVERIFY(QFile::copy(m_imageFile, file));
    const QStringList keptBefore = Backups("*_read-unusable.QTX");
    QStringList args{"read", "--port", sim.device(), "-o", file};
    if (raw)
        args << "--raw";
    const CliRun run = RunCli(args);
    QCOMPARE(run.status, 1);
    // The programmer's words, then what came.
    QVERIFY2(run.err.startsWith(QString(kBlankRadioText) + " the image: all 128 bytes came, but the reference divider "
                                                            "(bytes 2 and 3) is 0\n"),
             qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
    // The bytes are kept among the backups, under a name that says what they are.
    const QStringList kept = Backups("*_read-unusable.QTX");
    QCOMPARE(kept.size(), keptBefore.size() + 1);
    QVERIFY2(run.err.contains("The 128 bytes received are kept in " + BackupDir() + "/" + kept.last()
                              + ".\n'qtx750-cli dump' shows them.\n"),
             qPrintable(run.err));
    QCOMPARE(FileBytes(BackupDir() + "/" + kept.last()), QByteArray(kImageSize, '\0'));
    QCOMPARE(FileBytes(file), raw ? QByteArray(kImageSize, '\0') : ImageBytes(CountingImage()));
}

void TestTransferEndToEnd::cliBadInput_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("read, unknown option") << QStringList{"read", "--port", "1", "--fast", "-o", "x.qtx"}
                                          << "unknown option";
    QTest::newRow("read, no port") << QStringList{"read", "-o", "x.qtx"} << "--port";
    QTest::newRow("read, no output") << QStringList{"read", "--port", "1"} << "-o FILE";
    QTest::newRow("read, bad baud") << QStringList{"read", "--port", "1", "--baud", "fast", "-o", "x.qtx"}
                                    << "--baud must be a standard line speed, 300, 600";
    QTest::newRow("read, baud no line runs at") << QStringList{"read", "--port", "1", "--baud", "12345", "-o", "x.qtx"}
                                                << "not '12345'";
    QTest::newRow("write, baud below 300") << QStringList{"write", "--port", "1", "--baud", "50", "counting.qtx"}
                                           << "not '50'";
    QTest::newRow("write, baud above 115200")
        << QStringList{"write", "--port", "1", "--baud", "230400", "counting.qtx"} << "or 115200, not '230400'";
    QTest::newRow("write, missing file") << QStringList{"write", "--port", "1", "no-such.qtx"} << "no such file";
    QTest::newRow("write, short file") << QStringList{"write", "--port", "1", "short.qtx"} << "shorter";
    QTest::newRow("write, divider 0") << QStringList{"write", "--port", "1", "zero.qtx"} << "cannot be used";
    QTest::newRow("read, --verify is for write") << QStringList{"read", "--port", "1", "--verify", "-o", "x.qtx"}
                                                 << "unknown option";
}

void TestTransferEndToEnd::cliBadInput()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    {
        QFile shortFile(m_dir.filePath("short.qtx"));
        QVERIFY(shortFile.open(QIODevice::WriteOnly));
        shortFile.write(QByteArray(127, '\x05'));
    }
    {
        QFile zero(m_dir.filePath("zero.qtx"));
        QVERIFY(zero.open(QIODevice::WriteOnly));
        zero.write(QByteArray(128, '\0'));
    }
    for (QString &a : args) {
        if (a.endsWith(".qtx"))
            a = m_dir.filePath(a);
    }
    const CliRun run = RunCli(args);
    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QVERIFY(!QFile::exists(m_dir.filePath("x.qtx")));
}

QTEST_GUILESS_MAIN(TestTransferEndToEnd)
#include "tst_transfer_e2e.moc"
