// qtx750-cli fleet against several qtx750-radiosim processes at once, in real
// time: the radios run side by side, so a run takes about one radio's time.
// What the runner decides is checked on scripted radios (tst_fleet_runner);
// here the real tool, its real ports and its files, once: a site written
// while another is audited, in the time of the write alone.
#include "image/data_file.h"
#include "transfer/radio_protocol.h"

#include "support/image_bytes.h"
#include "support/serial_test_support.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>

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

// qtx750-cli with its backups in `dataHome`, started at once; finish() waits
// for it, so several runs go side by side.
class Cli
{
public:
    Cli(const QStringList &args, const QString &dataHome)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", dataHome);
        m_process.setProcessEnvironment(env);
        m_process.start(qEnvironmentVariable("QTX_BIN_DIR") + "/qtx750-cli", args);
    }

    CliRun finish()
    {
        CliRun run;
        if (!m_process.waitForFinished(60000))
            return run;
        run.status = m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
        run.out = QString::fromLocal8Bit(m_process.readAllStandardOutput());
        run.err = QString::fromLocal8Bit(m_process.readAllStandardError());
        return run;
    }

private:
    QProcess m_process;
};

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
    void badManifestSendsNothing();
    void aSiteWrittenWhileAnotherIsAudited();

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
        Cli({"fleet", "write", path("bad.csv"), "--report", path("bad-report.csv")}, m_dataHome.path()).finish();
    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.contains("nothing was sent"), qPrintable(run.err));
    QVERIFY2(run.err.contains("line 2: port " + line.name() + " is named twice, first on line 1"), qPrintable(run.err));
    QVERIFY2(run.err.contains("line 3: baud '9601' is not a line speed"), qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
    QVERIFY(!QFile::exists(path("bad-report.csv")));
    pollfd fd{line.master(), POLLIN, 0};
    QCOMPARE(poll(&fd, 1, 300), 0);
}

void TestFleetEndToEnd::aSiteWrittenWhileAnotherIsAudited()
{
    // The write: two good radios (one cable echoes, one does not) and one
    // whose cable is pulled out in block 3 (the 60th byte from the program).
    // The radio without an echo acknowledges 200 ms after each block rather
    // than 150: the program drops what came back 100 ms after the block, and
    // with every real-time test running at once it can be tens of
    // milliseconds late (the virtual-clock tests hold the exact timing).
    struct Radio
    {
        const char *label;
        QStringList cable;
        const char *file;
    };
    const std::vector<Radio> plan{
        {"lobby", {"--echo"}, "a.QTX"},
        {"roof", {"--ack-delay", "200"}, "b.QTX"},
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

    // The audit, at the same time: one radio as the reference, one not.
    RadioSimProcess same({"--echo", "--image", path("a.QTX")});
    RadioSimProcess other({"--image", path("b.QTX")});
    QVERIFY(!same.device().isEmpty() && !other.device().isEmpty());
    WriteText(path("audit.csv"),
              "port,label\n" + same.device().toUtf8() + ",north\n" + other.device().toUtf8() + ",\n");

    Cli writing({"fleet", "write", path("site.csv"), "--report", path("report.csv")}, m_dataHome.path());
    Cli auditing({"fleet", "read", path("audit.csv"), "-d", path("audit"), "--against", path("a.QTX")},
                 m_dataHome.path());
    const CliRun run = writing.finish();
    const CliRun audit = auditing.finish();

    // The write: each good radio holds its own image, the pulled one nothing whole.
    QVERIFY2(run.status == 1, qPrintable(run.out + run.err));
    QCOMPARE(FileBytes(path("held-lobby.QTX")), ImageBytes(Image(1)));
    QCOMPARE(FileBytes(path("held-roof.QTX")), ImageBytes(Image(50)));
    QVERIFY(!QFile::exists(path("held-pulled.QTX")));

    // The report: the results, the line's own reason for the pulled cable and
    // how far the write came, and each radio's backup holding what it was sent.
    const QMap<QString, QStringList> rows = ReportRows(path("report.csv"));
    QCOMPARE(rows.size(), 3);
    for (const char *good : {"lobby", "roof"}) {
        QCOMPARE(rows[good].value(1), QString("ok"));
        QCOMPARE(rows[good].value(2), QString("128"));
        QCOMPARE(rows[good].value(4), QString());
    }
    const QString pulled = rows["pulled"].value(4);
    QCOMPARE(rows["pulled"].value(1), QString("FAILED"));
    QVERIFY2(pulled.startsWith(QString(kSendErrorText) + " block 4 of 8 (bytes 48..63): the line failed: "
                               + sims.back()->device() + " went away ("),
             qPrintable(pulled));
    QVERIFY2(pulled.contains("); the first "), qPrintable(pulled));
    QVERIFY2(pulled.contains(" bytes of the new image went out before the line was lost: blocks 1 to 3 of 8 of the new "
                             "image are in the radio; block 4 "),
             qPrintable(pulled));
    QVERIFY2(pulled.endsWith("; the rest is its old data: write it again before use"), qPrintable(pulled));
    const QString backups = QDir(m_dataHome.path() + "/QTX750/QTX750/backups").absolutePath();
    for (const auto &[label, image] : {std::pair{"lobby", Image(1)}, {"roof", Image(50)}, {"pulled", Image(1)}}) {
        const QString backup = rows[label].value(5);
        QCOMPARE(QFileInfo(backup).absolutePath(), backups);
        QCOMPARE(FileBytes(backup), ImageBytes(image));
    }

    // The same on stdout: the table, a row a radio, and the summary.
    const QStringList table = run.out.split('\n');
    QVERIFY2(table.value(0).startsWith("PORT ") && table.value(0).contains("RESULT  VERIFIED"), qPrintable(run.out));
    QVERIFY2(table.value(1).contains(" lobby ") && table.value(1).contains(" ok      128/128 "), qPrintable(run.out));
    QVERIFY2(table.value(2).contains(" roof ") && table.value(2).contains(" ok      128/128 "), qPrintable(run.out));
    QVERIFY2(table.value(3).contains(" pulled ") && table.value(3).contains(" FAILED  0/128 ")
                 && table.value(3).endsWith(pulled),
             qPrintable(run.out));
    QCOMPARE(table.value(4), QString("2 of 3 radios written and verified; 1 failed."));

    // The audit: each image in the folder under its label or port, and what
    // differs named as diff names it.
    QCOMPARE(audit.status, 1);
    QCOMPARE(FileBytes(path("audit/north.QTX")), ImageBytes(Image(1)));
    const QString otherName = QString(other.device()).remove(QRegularExpression("^/dev/")).replace('/', '-');
    QCOMPARE(FileBytes(path("audit/" + otherName + ".QTX")), ImageBytes(Image(50)));
    QVERIFY2(audit.out.contains("1 of 2 radios read; 1 differ from the reference."), qPrintable(audit.out));
    QVERIFY2(audit.out.contains(other.device() + " differs from " + path("a.QTX") + ":\n"), qPrintable(audit.out));
    QVERIFY2(audit.out.contains("channel 1 "), qPrintable(audit.out));
}

QTEST_GUILESS_MAIN(TestFleetEndToEnd)
#include "tst_fleet_e2e.moc"
