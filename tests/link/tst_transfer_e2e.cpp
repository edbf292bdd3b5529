// The real qtx750-cli against qtx750-radiosim on a pseudo-terminal, in real
// time, with the line time of the speed the port runs at: a read, a verified
// write and a write stopped by Ctrl+C side by side on three simulators, a radio switched off part
// way, and a port another program holds. What the tool says in every other
// case is tested on the scripted radio's virtual clock (tst_cli_transfer).
#include "image/data_file.h"
#include "link/serial_port_link.h"
#include "transfer/radio_protocol.h"

#include "support/image_bytes.h"
#include "support/serial_test_support.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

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

// The tool started with the test's own data folder; it runs while the test goes on.
void StartCli(QProcess &cli, const QStringList &args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", DataHome().path());
    cli.setProcessEnvironment(env);
    cli.start(BinDir() + "/qtx750-cli", args);
}

// Waits for a tool started by StartCli and collects what it said.
CliRun Finished(QProcess &cli)
{
    CliRun run;
    if (!cli.waitForFinished(30000))
        return run;
    run.status = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    run.out = QString::fromLocal8Bit(cli.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(cli.readAllStandardError());
    return run;
}

CliRun RunCli(const QStringList &args)
{
    QProcess cli;
    StartCli(cli, args);
    return Finished(cli);
}

}  // namespace

class TestTransferEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readAndVerifiedWriteSideBySide();
    void radioSwitchedOffDuringRead();
    void portInUse();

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

void TestTransferEndToEnd::readAndVerifiedWriteSideBySide()
{
    // Two radios, two tools at once: the test takes the time of the longer
    // transfer. The read goes through an echoing cable, the write through one
    // without an echo, where only the radio's own delay keeps each block's
    // acknowledge out of the reads the program drops 100 ms after the block.
    // The radio here waits 200 ms: with every real-time test running at once
    // the program can be tens of milliseconds late, and a radio at the usual
    // 150 ms then loses its acknowledge to the drop (the virtual-clock tests
    // hold the exact timing).
    RadioSimProcess readSim({"--echo", "--image", m_imageFile});
    // Another image than the one read, so each leaves a copy of its own.
    MemoryImage sent = CountingImage();
    sent.set(100, 0xA5);
    const QString sentFile = m_dir.filePath("sent.qtx");
    QVERIFY(WriteDataFile(sentFile.toStdString(), sent));
    const QString saved = m_dir.filePath("verified.qtx");
    RadioSimProcess writeSim({"--save", saved, "--ack-delay", "200"});
    QVERIFY(!readSim.device().isEmpty() && !writeSim.device().isEmpty());
    QDir(BackupDir()).removeRecursively();

    const QString out = m_dir.filePath("read.qtx");
    const QString trace = m_dir.filePath("read.trace");
    QProcess reading;
    StartCli(reading, {"read", "--port", readSim.device(), "--trace", trace, "-o", out});
    // No --baud: the tool's own speed, 9600, at which a write succeeds.
    QProcess writing;
    StartCli(writing, {"write", "--verify", "--port", writeSim.device(), sentFile});

    // Meanwhile a third write is stopped by Ctrl+C once the radio has heard
    // its first block: the tool finishes the block it is in, sends no other,
    // and says what the radio holds.
    MemoryImage stoppedImage = CountingImage();
    stoppedImage.set(100, 0x3C);
    const QString stoppedFile = m_dir.filePath("stopped-source.qtx");
    QVERIFY(WriteDataFile(stoppedFile.toStdString(), stoppedImage));
    const QString heard = m_dir.filePath("stopped.log");
    const QString stoppedSaved = m_dir.filePath("stopped.qtx");
    RadioSimProcess stopSim({"--log", heard, "--save", stoppedSaved, "--ack-delay", "200"});
    QVERIFY(!stopSim.device().isEmpty());
    QProcess stopping;
    StartCli(stopping, {"write", "--port", stopSim.device(), stoppedFile});
    QVERIFY(stopping.waitForStarted());
    QElapsedTimer waited;
    waited.start();
    while (!FileBytes(heard).contains("block 0 of a write") && waited.elapsed() < 10000)
        QTest::qWait(10);
    ::kill(pid_t(stopping.processId()), SIGINT);
    const CliRun stopped = Finished(stopping);

    QCOMPARE(stopped.status, 1);
    QCOMPARE(stopped.out, QString());
    const QRegularExpression stoppedSaid(
        "^qtx750-cli: write stopped after block ([12]) of 8, as asked\n(Block 1 of 8 of the new image is|Blocks 1 "
        "and 2 of 8 of the new image are) in the radio; the rest is its old data: write it again before use\\.\n$");
    const QRegularExpressionMatch said = stoppedSaid.match(stopped.err);
    QVERIFY2(said.hasMatch(), qPrintable(stopped.err));
    const int blocksDone = said.captured(1).toInt();
    QCOMPARE(said.captured(2).startsWith("Blocks"), blocksDone == 2);
    // The radio heard whole blocks, as many as the tool says, and nothing after them.
    const QByteArray blocksHeard = FileBytes(heard);
    QCOMPARE(blocksHeard.count("of a write"), blocksDone);
    QVERIFY2(blocksHeard.contains(QByteArray("block ") + QByteArray::number(blocksDone - 1) + " of a write"),
             blocksHeard.constData());
    QVERIFY(!QFile::exists(stoppedSaved));

    const CliRun read = Finished(reading);
    const CliRun written = Finished(writing);

    QCOMPARE(read.status, 0);
    QCOMPARE(read.out, QString(kReceiveSuccessText) + "\n");
    QCOMPARE(read.err, QString());
    QCOMPARE(FileBytes(out), ImageBytes(CountingImage()));
    // The command, its echo, the acknowledge and the 128 bytes, one timestamped line each.
    const QStringList lines = QString::fromLatin1(FileBytes(trace)).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1 + 1 + 1 + kImageSize);
    const QRegularExpression line(R"(^\+\d+\.\d{3} ms [<>] [0-9a-f]{2}$)");
    for (const QString &l : lines)
        QVERIFY2(line.match(l).hasMatch(), qPrintable(l));
    QVERIFY(lines.at(0).endsWith("> 17"));
    QVERIFY(lines.at(1).endsWith("< 17"));
    QVERIFY(lines.at(2).endsWith("< 06"));
    QVERIFY(lines.last().endsWith("< 7f"));

    QCOMPARE(written.status, 0);
    QCOMPARE(written.out, QString(kSendSuccessText) + "\nVerified: the radio holds all 128 bytes as sent\n");
    QCOMPARE(written.err, QString());
    QCOMPARE(FileBytes(saved), ImageBytes(sent));

    // The image read and the image about to be written were both kept.
    const QStringList reads = Backups("*_read.QTX");
    QCOMPARE(reads.size(), 1);
    QCOMPARE(FileBytes(BackupDir() + "/" + reads.last()), ImageBytes(CountingImage()));
    // The stopped write's radio answered its command too, so its image was kept as well.
    const QStringList writes = Backups("*_write.QTX");
    QCOMPARE(writes.size(), 2);
    QSet<QByteArray> kept;
    for (const QString &name : writes)
        kept << FileBytes(BackupDir() + "/" + name);
    QCOMPARE(kept, QSet<QByteArray>({ImageBytes(sent), ImageBytes(stoppedImage)}));
    QVERIFY(readSim.stopsCleanly());
    QVERIFY(writeSim.stopsCleanly());
}

void TestTransferEndToEnd::radioSwitchedOffDuringRead()
{
    RadioSimProcess sim({"--image", m_imageFile});
    const QString file = m_dir.filePath("pulled.qtx");
    QVERIFY(QFile::remove(file) || !QFile::exists(file));
    QVERIFY(QFile::copy(m_imageFile, file));

    QProcess cli;
    StartCli(cli, {"read", "--port", sim.device(), "-o", file});
    QVERIFY(cli.waitForStarted());
    QVERIFY(!cli.waitForFinished(2000));
    sim.kill();
    QElapsedTimer sinceOff;
    sinceOff.start();
    const CliRun run = Finished(cli);
    QCOMPARE(run.status, 1);
    // The programmer's words, then the step and the cause: the line, not the radio.
    QVERIFY2(run.err.startsWith(QString(kReceiveErrorText) + " image byte "), qPrintable(run.err));
    QVERIFY2(run.err.contains(": the line failed: " + sim.device() + " went away"), qPrintable(run.err));
    QCOMPARE(run.err.count('\n'), 1);
    QCOMPARE(run.out, QString());
    // It gave up at once rather than waiting out the rest of the read (about
    // five seconds more).
    QVERIFY2(sinceOff.elapsed() < 2000, qPrintable(QString::number(sinceOff.elapsed())));
    QCOMPARE(FileBytes(file), ImageBytes(CountingImage()));
}

void TestTransferEndToEnd::portInUse()
{
    // This test holds the port; the tool is the second program to want it.
    RadioSimProcess sim(QStringList{});
    SerialPortLink holder;
    QVERIFY2(holder.open(sim.device(), kPortWindowBaud), qPrintable(holder.errorDetail()));
    const CliRun run = RunCli({"read", "--port", sim.device(), "-o", m_dir.filePath("x.qtx")});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.startsWith(QString("qtx750-cli: ") + kPortErrorText + "\n" + sim.device()
                                + " is in use by another program: "),
             qPrintable(run.err));
    const QString holderName = QStringLiteral("(process %1)").arg(QCoreApplication::applicationPid());
    QVERIFY2(run.err.contains(holderName), qPrintable(run.err));
    QVERIFY2(!run.err.contains("dialout"), qPrintable(run.err));
    QCOMPARE(run.out, QString());
    QVERIFY(!QFile::exists(m_dir.filePath("x.qtx")));
}

QTEST_GUILESS_MAIN(TestTransferEndToEnd)
#include "tst_transfer_e2e.moc"
