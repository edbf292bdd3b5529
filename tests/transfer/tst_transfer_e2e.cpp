// The real link, the protocol and the command-line tool against qtx750-radiosim
// on a pseudo-terminal, in real time. Each successful transfer takes 5 to 7 seconds.
#include "image/data_file.h"
#include "transfer/radio_protocol.h"
#include "transfer/serial_port_link.h"

#include "support/serial_test_support.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace qtx;
using qtx::test::RadioSimProcess;

namespace {

// If QTX_BIN_DIR is unset, this returns an empty string, the paths become "/qtx750-radiosim" and
// so on, and initTestCase fails.
QString BinDir()
{
    return qEnvironmentVariable("QTX_BIN_DIR");
}

// An image with every value from 0x00 up: the divider (bytes 2, 3) is usable.
MemoryImage CountingImage()
{
    // Byte i holds i. With the 128 bytes the messages below count, the image runs from 0x00 to
    // 0x7f; byte 37 is 0x25, and the last byte is 0x7f.
    MemoryImage image;
    for (int i = 0; i < kImageSize; ++i)
        image.set(i, uint8_t(i));
    return image;
}

QByteArray Bytes(const MemoryImage &image)
{
    // Exactly kImageSize bytes are copied, so the result compares directly with the raw bytes of a
    // written file.
    return QByteArray(reinterpret_cast<const char *>(image.bytes().data()), kImageSize);
}

QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty array, so the comparison fails instead of the
    // test stopping.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A status of -1 marks a tool that did not finish within 30 seconds or did not exit normally.
struct CliRun
{
    int status = -1;
    QString out;
    QString err;
};

// The tool keeps backups in the user's data folder: here, a folder of the test's own.
const QTemporaryDir &DataHome()
{
    // Created on the first call and shared by every test in the process. It is removed when the
    // program exits, so backups from earlier tests are visible to later ones unless a test clears
    // them.
    static QTemporaryDir home;
    return home;
}

QString BackupDir()
{
    // The backup folder under the redirected data home. The tests delete it, or block it with a
    // file, to control what the tool can keep.
    return DataHome().path() + "/QTX750/QTX750/backups";
}

QStringList Backups(const QString &pattern)
{
    // Sorted by name, so last() is the entry that sorts last.
    return QDir(BackupDir()).entryList({pattern}, QDir::Files, QDir::Name);
}

CliRun RunCli(const QStringList &args)
{
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Pointing XDG_DATA_HOME at the shared temporary folder makes the tool keep its backups there
    // instead of in the user's data folder.
    env.insert("XDG_DATA_HOME", DataHome().path());
    cli.setProcessEnvironment(env);
    cli.start(BinDir() + "/qtx750-cli", args);
    CliRun run;
    // On timeout, the run comes back with status -1 and no output.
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
    void faults_data();
    void faults();
    void cliBadInput_data();
    void cliBadInput();

private:
    QTemporaryDir m_dir;
    QString m_imageFile;
};

void TestTransferEndToEnd::initTestCase()
{
    // Every later test needs the simulator in BinDir. The counting image written here feeds both
    // the simulator's --image option and the tool's write commands.
    QVERIFY(m_dir.isValid());
    QVERIFY2(QFileInfo(BinDir() + "/qtx750-radiosim").isExecutable(), qPrintable(BinDir()));
    m_imageFile = m_dir.filePath("counting.qtx");
    QVERIFY(WriteDataFile(m_imageFile.toStdString(), CountingImage()));
}

void TestTransferEndToEnd::readThroughEchoingCable()
{
    // --echo makes the simulated cable send each byte back, which the protocol has to skip over
    // while reading.
    RadioSimProcess sim({"--echo", "--image", m_imageFile});
    QVERIFY(!sim.device().isEmpty());
    SerialPortLink link;
    QVERIFY2(link.open(sim.device(), kStartupBaud), qPrintable(link.errorDetail()));
    TransferObserver quiet;
    const TransferResult<MemoryImage> read = ReadRadio(link, quiet);
    QVERIFY2(read, read ? "" : read.detail().c_str());
    QCOMPARE(read.value(), CountingImage());
    // The simulator must also exit cleanly after the transfer.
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
    QCOMPARE(FileBytes(out), Bytes(CountingImage()));

    // The command, its acknowledge and the 128 bytes, one timestamped line each.
    const QStringList lines = QString::fromLatin1(FileBytes(trace)).split('\n', Qt::SkipEmptyParts);
    // For 128 bytes this is 130 lines.
    QCOMPARE(lines.size(), 1 + 1 + kImageSize);
    // Each line is an elapsed time with three decimals, "ms", a direction sign, and two lowercase
    // hex digits.
    const QRegularExpression line(R"(^\+\d+\.\d{3} ms [<>] [0-9a-f]{2}$)");
    for (const QString &l : lines)
        QVERIFY2(line.match(l).hasMatch(), qPrintable(l));
    QVERIFY(lines.first().endsWith("> 17"));
    QVERIFY(lines.at(1).endsWith("< 06"));
    // The last image byte is 0x7f, the final value of CountingImage.
    QVERIFY(lines.last().endsWith("< 7f"));

    // The image read is kept as a backup as well.
    const QStringList kept = Backups("*_read.QTX");
    QVERIFY(!kept.isEmpty());
    QCOMPARE(FileBytes(BackupDir() + "/" + kept.last()), Bytes(CountingImage()));
}

void TestTransferEndToEnd::cliWriteVerified()
{
    const QString saved = m_dir.filePath("verified.qtx");
    // --save makes the simulator write what the radio stored to `saved`, so the stored bytes can
    // be compared.
    RadioSimProcess sim({"--echo", "--save", saved});
    // Clearing earlier backups makes an exact count of one write backup possible.
    QDir(BackupDir()).removeRecursively();
    const CliRun run = RunCli({"write", "--verify", "--port", sim.device(), m_imageFile});
    QVERIFY2(run.status == 0, qPrintable(run.out + run.err));
    QVERIFY2(run.out.contains(kSendSuccessText), qPrintable(run.out));
    QVERIFY2(run.out.contains("Verified"), qPrintable(run.out));
    QCOMPARE(FileBytes(saved), Bytes(CountingImage()));
    // The image about to be written was kept before the radio changed.
    const QStringList writes = Backups("*_write.QTX");
    QCOMPARE(writes.size(), 1);
    QCOMPARE(FileBytes(BackupDir() + "/" + writes.last()), Bytes(CountingImage()));
}

void TestTransferEndToEnd::cliSaysWhenNoBackupIsKept()
{
    // A file where the backup folder should be. The write goes on (and here
    // fails at the first block); stderr says that no copy was kept, and why.
    QDir(BackupDir()).removeRecursively();
    // Creates the parent folder, then an empty file at the backup folder's own path, so the folder
    // cannot be created there.
    QVERIFY(QDir().mkpath(QFileInfo(BackupDir()).absolutePath()));
    QFile blocker(BackupDir());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    RadioSimProcess sim({"--no-block-ack", "--echo"});
    const CliRun run = RunCli({"write", "--port", sim.device(), m_imageFile});
    // The blocking file is removed before any check, so later tests can create the folder even if
    // a check below fails.
    QVERIFY(QFile::remove(BackupDir()));
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains("qtx750-cli: note: no backup copy could be kept: cannot create the folder " + BackupDir()),
             qPrintable(run.err));
    // The note must appear once, not once per attempt to keep a copy.
    QCOMPARE(run.err.count("no backup copy"), 1);
    QVERIFY2(run.err.contains(kSendErrorText), qPrintable(run.err));
}

void TestTransferEndToEnd::cliWriteVerifyFindsCorruptByte()
{
    // The radio stores byte 37 inverted: the write itself succeeds, the read-back names the byte.
    RadioSimProcess sim({"--echo", "--corrupt-byte", "37"});
    const CliRun run = RunCli({"write", "--port", sim.device(), "--verify", m_imageFile});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.out.contains(kSendSuccessText), qPrintable(run.out));
    // Byte 37 holds 0x25 in the counting image; stored inverted, it becomes 0xDA.
    QVERIFY2(run.out.contains("byte 37: sent 25, radio holds DA"), qPrintable(run.out));
    // Only the one corrupted byte may be listed.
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
    // The remove may fail only because no file is there, so a stale save from the previous row
    // cannot pass the check.
    QVERIFY(QFile::remove(saved) || !QFile::exists(saved));
    RadioSimProcess sim(cable + QStringList{"--save", saved});
    SerialPortLink link;
    QVERIFY2(link.open(sim.device(), kStartupBaud), qPrintable(link.errorDetail()));
    TransferObserver quiet;
    const TransferResult<> written = WriteRadio(link, CountingImage(), quiet);
    QVERIFY2(written, written ? "" : written.detail().c_str());
    // The simulator writes its save file on its own schedule, so the comparison is retried until
    // it matches or times out.
    QTRY_COMPARE(FileBytes(saved), Bytes(CountingImage()));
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
    // With no echo and no delay, the block's acknowledge arrives during the sixteen dropped reads,
    // so the protocol sees nothing where it expects it.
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
    // Clearing earlier backups makes both backup counts below exact.
    QDir(BackupDir()).removeRecursively();
    RadioSimProcess sim(simArgs);
    QVERIFY(!sim.device().isEmpty());

    // A failed read leaves the file it was to replace as it was.
    const QString file = m_dir.filePath("fault.qtx");
    // Each row starts from a fresh copy of the counting image. Whether the command reads into it
    // or writes from it, the file must come out unchanged.
    QVERIFY(QFile::remove(file) || !QFile::exists(file));
    QVERIFY(QFile::copy(m_imageFile, file));
    const QStringList args = command == "read" ? QStringList{"read", "--port", sim.device(), "-o", file}
                                               : QStringList{"write", "--port", sim.device(), file};
    const CliRun run = RunCli(args);
    QCOMPARE(run.status, 1);
    // Requiring the newline means the message ends there, with nothing appended to the same line.
    QVERIFY2(run.err.contains(message + "\n"), qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
    QCOMPARE(FileBytes(file), Bytes(CountingImage()));
    // A failed read keeps no backup; a write keeps one only in the rows marked for it.
    QCOMPARE(Backups("*_read*.QTX"), QStringList());
    QCOMPARE(Backups("*_write*.QTX").size(), keepsWriteBackup ? 1 : 0);
}

// Every row here must end with status 2, unlike the transfer failures above, which end with 1.
void TestTransferEndToEnd::cliBadInput_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("read, unknown option") << QStringList{"read", "--port", "1", "--fast", "-o", "x.qtx"}
                                          << "unknown option";
    QTest::newRow("read, no port") << QStringList{"read", "-o", "x.qtx"} << "--port";
    QTest::newRow("read, no output") << QStringList{"read", "--port", "1"} << "-o FILE";
    QTest::newRow("read, bad baud") << QStringList{"read", "--port", "1", "--baud", "fast", "-o", "x.qtx"}
                                    << "--baud";
    QTest::newRow("read, port that does not open") << QStringList{"read", "--port", "abc", "-o", "x.qtx"}
                                                   << "Error Opening Com Port";
    QTest::newRow("write, missing file") << QStringList{"write", "--port", "1", "no-such.qtx"} << "no such file";
    QTest::newRow("write, short file") << QStringList{"write", "--port", "1", "short.qtx"} << "shorter";
    QTest::newRow("write, divider 0") << QStringList{"write", "--port", "1", "zero.qtx"} << "cannot be used";
    QTest::newRow("read, --verify is for write") << QStringList{"read", "--port", "1", "--verify", "-o", "x.qtx"}
                                                 << "unknown option";
    QTest::newRow("write, port that does not open") << QStringList{"write", "--port", "/dev/qtx-none", "counting.qtx"}
                                                    << "Error Opening Com Port";
}

void TestTransferEndToEnd::cliBadInput()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    {
        // short.qtx holds 127 bytes, one fewer than a full image. zero.qtx holds 128 zero bytes,
        // so its divider is 0.
        QFile shortFile(m_dir.filePath("short.qtx"));
        QVERIFY(shortFile.open(QIODevice::WriteOnly));
        shortFile.write(QByteArray(127, '\x05'));
    }
    {
        QFile zero(m_dir.filePath("zero.qtx"));
        QVERIFY(zero.open(QIODevice::WriteOnly));
        zero.write(QByteArray(128, '\0'));
    }
    // Bare .qtx names are rewritten into the test's folder, where counting.qtx already exists from
    // initTestCase.
    for (QString &a : args) {
        if (a.endsWith(".qtx"))
            a = m_dir.filePath(a);
    }
    const CliRun run = RunCli(args);
    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    // No row may leave an output file behind.
    QVERIFY(!QFile::exists(m_dir.filePath("x.qtx")));
}

QTEST_GUILESS_MAIN(TestTransferEndToEnd)
#include "tst_transfer_e2e.moc"
