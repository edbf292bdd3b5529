// qtx750-cli fleet against several qtx750-radiosim processes at once, in real
// time: the radios run side by side, so a run takes about one radio's time.
#include "image/data_file.h"
#include "transfer/radio_protocol.h"

#include "support/image_bytes.h"
#include "support/serial_test_support.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>

#include <memory>
#include <vector>

using namespace qtx;
using qtx::test::FileBytes;
using qtx::test::ImageBytes;
using qtx::test::PseudoTerminal;
using qtx::test::RadioSimProcess;

namespace {

MemoryImage Image(uint8_t first)
{
    MemoryImage image;
    for (int i = 0; i < kImageSize; ++i)
        image.set(i, uint8_t(first + i * 7));
    image.set(2, 0x0A);  // a usable divider
    image.set(3, 0x00);
    return image;
}

void WriteText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

struct CliRun
{
    int status = -1;
    QString out;
    QString err;
};

// qtx750-cli with its backups in `dataHome`. With `interruptWriters` > 0, Ctrl+C's
// SIGINT goes to it `interruptAfterMs` after that many radios were shown writing.
CliRun RunCli(const QStringList &args, const QString &dataHome, int interruptWriters = 0, int interruptAfterMs = 0)
{
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", dataHome);
    cli.setProcessEnvironment(env);
    cli.start(qEnvironmentVariable("QTX_BIN_DIR") + "/qtx750-cli", args);
    CliRun run;
    if (!cli.waitForStarted(5000))
        return run;
    QByteArray err;
    if (interruptWriters > 0) {
        // Not a terminal: a plain line each time a radio starts a phase (at most 0.2 s late).
        cli.setReadChannel(QProcess::StandardError);
        while (err.count("writing") < interruptWriters && cli.waitForReadyRead(10000))
            err += cli.readAllStandardError();
        QTest::qWait(interruptAfterMs);
        ::kill(pid_t(cli.processId()), SIGINT);
    }
    if (!cli.waitForFinished(60000))
        return run;
    run.status = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    run.out = QString::fromLocal8Bit(cli.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(err + cli.readAllStandardError());
    return run;
}

// The report's rows by label (or port): the fields after port and label.
QMap<QString, QStringList> ReportRows(const QString &path)
{
    QMap<QString, QStringList> rows;
    const QStringList lines = QString::fromUtf8(FileBytes(path)).split('\n', Qt::SkipEmptyParts);
    for (int i = 1; i < lines.size(); ++i) {
        // The causes hold no quotes; a quoted field is taken whole.
        QStringList fields;
        QString field;
        bool quoted = false;
        for (const QChar c : lines[i]) {
            if (c == '"')
                quoted = !quoted;
            else if (c == ',' && !quoted)
                fields << field, field.clear();
            else
                field += c;
        }
        fields << field;
        rows[fields.value(1).isEmpty() ? fields.value(0) : fields.value(1)] = fields.mid(2);
    }
    return rows;
}

}  // namespace

class TestFleetEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void nineRadiosFourFaults();
    void badManifestSendsNothing();
    void ctrlCFinishesTheBlockInProgress();
    void readIntoAFolderAgainstAReference();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    QTemporaryDir m_dataHome;
};

void TestFleetEndToEnd::initTestCase()
{
    QVERIFY(m_dir.isValid() && m_dataHome.isValid());
    QVERIFY(WriteDataFile(path("a.QTX").toStdString(), Image(1)));
    QVERIFY(WriteDataFile(path("b.QTX").toStdString(), Image(50)));
}

void TestFleetEndToEnd::nineRadiosFourFaults()
{
    struct Radio
    {
        const char *label;
        QStringList cable;
        const char *file;
    };
    const std::vector<Radio> plan{
        {"lobby", {"--echo"}, "a.QTX"},
        {"roof", {}, "a.QTX"},
        {"garage", {"--echo"}, "b.QTX"},
        {"gate", {}, "b.QTX"},
        {"office", {"--echo", "--ack-delay", "300"}, "a.QTX"},
        {"silent", {"--echo", "--silent"}, "a.QTX"},
        {"no-ack", {"--echo", "--no-block-ack"}, "a.QTX"},
        {"corrupt", {"--echo", "--corrupt-byte", "37"}, "b.QTX"},
        // The cable is pulled out in block 3 (the 60th byte from the program).
        {"pulled", {"--echo", "--vanish-after", "60"}, "a.QTX"},
    };
    std::vector<std::unique_ptr<RadioSimProcess>> sims;
    QByteArray manifest = "port,file,label\n";
    for (const Radio &radio : plan) {
        const QString saved = path(QString("held-%1.QTX").arg(radio.label));
        sims.push_back(std::make_unique<RadioSimProcess>(radio.cable + QStringList{"--save", saved}));
        QVERIFY(!sims.back()->device().isEmpty());
        manifest += sims.back()->device().toUtf8() + "," + radio.file + "," + radio.label + "\n";
    }
    WriteText(path("site.csv"), manifest);

    const CliRun run = RunCli({"fleet", "write", path("site.csv"), "--report", path("report.csv")}, m_dataHome.path());
    QVERIFY2(run.status == 1, qPrintable(run.out + run.err));

    // The five good radios hold their own images.
    for (const Radio &radio : plan) {
        const QString held = path(QString("held-%1.QTX").arg(radio.label));
        if (QByteArray(radio.label) == "silent" || QByteArray(radio.label) == "no-ack"
            || QByteArray(radio.label) == "pulled")
            QVERIFY2(!QFile::exists(held), radio.label);
        else if (QByteArray(radio.label) != "corrupt")
            QCOMPARE(FileBytes(held), ImageBytes(Image(QByteArray(radio.file) == "a.QTX" ? 1 : 50)));
    }

    // The report names the four failures with their causes.
    const QMap<QString, QStringList> rows = ReportRows(path("report.csv"));
    QCOMPARE(rows.size(), 9);
    for (const char *good : {"lobby", "roof", "garage", "gate", "office"}) {
        QCOMPARE(rows[good].value(1), QString("ok"));
        QCOMPARE(rows[good].value(2), QString("128"));
        QCOMPARE(rows[good].value(4), QString());
    }
    QCOMPARE(rows["silent"].value(1), QString("FAILED"));
    QCOMPARE(rows["silent"].value(4),
             QString(kNotRespondingText) + " handshake: nothing instead of the acknowledge (after the cable's echo)");
    QCOMPARE(rows["no-ack"].value(1), QString("FAILED"));
    QCOMPARE(rows["no-ack"].value(4), QString(kSendErrorText) + " block 0 (bytes 0..15): nothing instead of the "
                                                                "acknowledge; 0 of 8 blocks were acknowledged");
    QCOMPARE(rows["corrupt"].value(1), QString("FAILED"));
    const uint8_t sent = Image(50).at(37);
    QCOMPARE(rows["corrupt"].value(4),
             QString::asprintf("verify: 1 of 128 bytes differ (byte 37: sent %02X, radio holds %02X)", sent,
                               uint8_t(~sent)));
    QCOMPARE(rows["corrupt"].value(2), QString("127"));
    // The line's own reason, then how far the write came, as one sentence.
    const QString pulled = rows["pulled"].value(4);
    QCOMPARE(rows["pulled"].value(1), QString("FAILED"));
    QVERIFY2(pulled.startsWith(QString(kSendErrorText) + " block 3 (bytes 48..63): the line failed: "
                               + sims.back()->device() + " went away ("),
             qPrintable(pulled));
    QVERIFY2(pulled.endsWith("); 3 of 8 blocks were acknowledged"), qPrintable(pulled));

    // The same table on stdout, and a summary.
    QVERIFY2(run.out.contains("5 of 9 radios written and verified; 4 failed."), qPrintable(run.out));
    QVERIFY(run.out.startsWith("PORT "));
    // A backup of the image about to be written for each radio that answered.
    QVERIFY(!QDir(m_dataHome.path() + "/QTX750/QTX750/backups").entryList({"*_write*.QTX"}, QDir::Files).isEmpty());
}

void TestFleetEndToEnd::badManifestSendsNothing()
{
    // A radio listening on a port the test holds: it must hear nothing.
    PseudoTerminal line;
    QVERIFY(!line.name().isEmpty());
    fcntl(line.master(), F_SETFL, fcntl(line.master(), F_GETFL) | O_NONBLOCK);
    WriteText(path("bad.csv"),
              line.name().toUtf8() + ",a.QTX,one\n" + line.name().toUtf8() + ",b.QTX,two\n"
                  + "/dev/qtx-other,gone.QTX,three,9601\n");
    const CliRun run =
        RunCli({"fleet", "write", path("bad.csv"), "--report", path("bad-report.csv")}, m_dataHome.path());
    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.contains("nothing was sent"), qPrintable(run.err));
    QVERIFY2(run.err.contains("line 2: port " + line.name() + " is named twice, first on line 1"), qPrintable(run.err));
    QVERIFY2(run.err.contains("line 3: baud '9601' is not a line speed"), qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
    QVERIFY(!QFile::exists(path("bad-report.csv")));
    pollfd fd{line.master(), POLLIN, 0};
    QCOMPARE(poll(&fd, 1, 300), 0);
}

void TestFleetEndToEnd::ctrlCFinishesTheBlockInProgress()
{
    RadioSimProcess first({"--echo", "--save", path("stop-1.QTX")});
    RadioSimProcess second({"--save", path("stop-2.QTX")});
    QVERIFY(!first.device().isEmpty() && !second.device().isEmpty());
    // Ctrl+C 0.65 to 0.85 s after the write command: block 0 (0.5 to 1.05 s) is on the line.
    const CliRun run = RunCli({"fleet", "write", "--same", path("a.QTX"), "--port", first.device(), "--port",
                               second.device(), "--report", path("stop.csv")},
                              m_dataHome.path(), 2, 650);
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains("Stopping: every radio finishes the block it is in"), qPrintable(run.err));
    const QMap<QString, QStringList> rows = ReportRows(path("stop.csv"));
    QCOMPARE(rows.size(), 2);
    for (const QString &port : {first.device(), second.device()}) {
        QCOMPARE(rows[port].value(1), QString("stopped"));
        QVERIFY2(QRegularExpression("^stopped after block [12] of 8: the radio holds part of the new image")
                     .match(rows[port].value(4))
                     .hasMatch(),
                 qPrintable(rows[port].value(4)));
    }
    QVERIFY(run.out.contains("0 of 2 radios written and verified; 2 stopped."));
    QVERIFY(!QFile::exists(path("stop-1.QTX")) && !QFile::exists(path("stop-2.QTX")));
}

void TestFleetEndToEnd::readIntoAFolderAgainstAReference()
{
    RadioSimProcess same({"--echo", "--image", path("a.QTX")});
    RadioSimProcess other({"--image", path("b.QTX")});
    QVERIFY(!same.device().isEmpty() && !other.device().isEmpty());
    WriteText(path("audit.csv"),
              "port,label\n" + same.device().toUtf8() + ",north\n" + other.device().toUtf8() + ",\n");
    const CliRun run = RunCli({"fleet", "read", path("audit.csv"), "-d", path("audit"), "--against", path("a.QTX")},
                              m_dataHome.path());
    QCOMPARE(run.status, 1);
    QCOMPARE(FileBytes(path("audit/north.QTX")), ImageBytes(Image(1)));
    const QString otherName = QString(other.device()).remove(QRegularExpression("^/dev/")).replace('/', '-');
    QCOMPARE(FileBytes(path("audit/" + otherName + ".QTX")), ImageBytes(Image(50)));
    QVERIFY2(run.out.contains("1 of 2 radios read; 1 differ from the reference."), qPrintable(run.out));
    // The differences are named as diff names them.
    QVERIFY2(run.out.contains(other.device() + " differs from " + path("a.QTX") + ":\n"), qPrintable(run.out));
    QVERIFY2(run.out.contains("channel 1 "), qPrintable(run.out));
}

QTEST_GUILESS_MAIN(TestFleetEndToEnd)
#include "tst_fleet_e2e.moc"
