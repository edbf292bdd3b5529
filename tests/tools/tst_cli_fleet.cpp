// qtx750-cli fleet's command line: what it refuses (status 2) before any
// radio is touched, its help, and what it does with Ctrl+C. The runs
// themselves are in tests/fleet.
#include "cli_test_support.h"
#include "support/serial_test_support.h"
#include "transfer/radio_protocol.h"

#include <QtTest>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <memory>

using namespace qtx;
using namespace qtx::clitest;
using qtx::test::PseudoTerminal;

class TestCliFleet : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void refusedBeforeAnythingIsSent_data();
    void refusedBeforeAnythingIsSent();
    void help();
    void unopenablePortFailsWithItsCause();
    void labelsReachTheTerminalEscaped();
    void ctrlCStopsBeforeTheNextBlock();

private:
    // Joins a file name onto this test's temporary folder, so every file a test makes or names
    // lives there and goes away with the folder.
    QString path(const QString &name) const { return m_folder->filePath(name); }

    // Replaced in init before each test function; replacing the pointer deletes the previous
    // QTemporaryDir, which removes that folder and its files.
    std::unique_ptr<QTemporaryDir> m_folder;
    // The command line only ever gets name(); the test reads what the program sends, and writes
    // the radio's answers, on master().
    std::unique_ptr<PseudoTerminal> m_line;
};

// Called by Qt Test before each test function: every test starts with a new folder holding
// site.QTX and other.QTX (both the default image) and blank.QTX (128 zero bytes, a blank radio's
// copy), plus a new pseudo terminal whose other end the test reads and writes as the radio.
void TestCliFleet::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    WriteFile(path("site.QTX"), DefaultBytes());
    WriteFile(path("other.QTX"), DefaultBytes());
    WriteFile(path("blank.QTX"), QByteArray(128, '\0'));
    m_line = std::make_unique<PseudoTerminal>();
    QVERIFY(!m_line->name().isEmpty());
    // Makes the master side non-blocking, so read() returns at once when nothing was sent;
    // ctrlCStopsBeforeTheNextBlock relies on this to loop with a short poll instead of hanging in
    // read.
    fcntl(m_line->master(), F_SETFL, fcntl(m_line->master(), F_GETFL) | O_NONBLOCK);
}

// One row per refusal: the arguments, the manifest's contents (empty for none, and then no
// manifest file is written) and a piece of the expected stderr; the upper-case placeholders are
// filled in by the test function.
void TestCliFleet::refusedBeforeAnythingIsSent_data()
{
    // clang-format off
    QTest::addColumn<QStringList>("args");  // PORT is the test's line, SAME its data file
    QTest::addColumn<QByteArray>("manifest");
    QTest::addColumn<QString>("message");

    QTest::newRow("write: neither manifest nor ports") << QStringList{"fleet", "write"} << QByteArray()
                                                       << "give a MANIFEST, or --same FILE and a --port for each radio";
    QTest::newRow("write: ports without --same") << QStringList{"fleet", "write", "--port", "PORT"} << QByteArray()
                                                 << "--same FILE is needed with --port: the image every radio gets";
    QTest::newRow("write: a manifest and ports") << QStringList{"fleet", "write", "MANIFEST", "--port", "PORT"}
                                                 << QByteArray("PORT,SAME\n") << "a MANIFEST names the radios itself";
    // LINK is the test's own pts device spelled through "../pts", so the program has to see that
    // both spellings reach one device, and the message quotes the first spelling it met.
    QTest::newRow("write: one port twice, under two spellings")
        << QStringList{"fleet", "write", "--same", "SAME", "--port", "PORT", "--port", "LINK"} << QByteArray()
        << "--port LINK: port LINK is named twice, first on the command line as PORT";
    QTest::newRow("write: a speed that is no line speed")
        << QStringList{"fleet", "write", "--same", "SAME", "--port", "PORT", "--baud", "12345"} << QByteArray()
        << "--baud must be a standard line speed from 300 to 115200";
    // The expected message treats "1" and /dev/ttyS0 as the same port, named twice.
    QTest::newRow("write: a numbered port and its device")
        << QStringList{"fleet", "write", "--same", "SAME", "--port", "1", "--port", "/dev/ttyS0"} << QByteArray()
        << "--port /dev/ttyS0: port /dev/ttyS0 is named twice, first on the command line as 1";
    // site.QTX exists in the manifest's folder but gone.QTX does not, so only the manifest's
    // second line is refused, and the message names that line.
    QTest::newRow("write: a missing file in the manifest")
        << QStringList{"fleet", "write", "MANIFEST"} << QByteArray("PORT,site.QTX\n/dev/ttyS7,gone.QTX\n")
        << "line 2: gone.QTX: no such file";
    // 257 lines, one over the 256 the message gives as the limit; every line names the same port,
    // yet the expected refusal is about the count, not about a port named twice.
    QByteArray crowded;
    for (int i = 0; i < 257; ++i)
        crowded += "PORT,site.QTX\n";
    QTest::newRow("write: more radios than a fleet takes")
        << QStringList{"fleet", "write", "MANIFEST"} << crowded
        << "the manifest names 257 radios, but a fleet takes at most 256: split them into several runs";
    // NO-MANIFEST becomes none.csv in the test folder, which no test ever writes.
    QTest::newRow("write: the manifest itself is missing")
        << QStringList{"fleet", "write", "NO-MANIFEST"} << QByteArray() << "no such file";
    // "none/report.csv" is made absolute under the test folder, where no "none" folder exists.
    QTest::newRow("write: no folder for the report")
        << QStringList{"fleet", "write", "--same", "SAME", "--port", "PORT", "--report", "none/report.csv"}
        << QByteArray() << "the report cannot be written there";
    QTest::newRow("write: the report over a data file")
        << QStringList{"fleet", "write", "--same", "SAME", "--port", "PORT", "--report", "OTHER"} << QByteArray()
        << "is a QTX-750 data file; the report is not written over it";
    // Even the all-zero blank.QTX is taken for a data file, and the message names it.
    QTest::newRow("write: the report over a blank radio's copy")
        << QStringList{"fleet", "write", "--same", "SAME", "--port", "PORT", "--report", "BLANK"} << QByteArray()
        << "blank.QTX is a QTX-750 data file; the report is not written over it";
    QTest::newRow("write: the report over the manifest")
        << QStringList{"fleet", "write", "MANIFEST", "--report", "MANIFEST"} << QByteArray("PORT,site.QTX\n")
        << "is the manifest itself; writing the report there would destroy it";
    QTest::newRow("read: no folder") << QStringList{"fleet", "read", "--port", "PORT"} << QByteArray()
                                     << "-d FOLDER is required";
    // "-d ." becomes the test folder itself; the label "site" with no file column would put the
    // image read at site.QTX there, which is the --against reference file.
    QTest::newRow("read: an image over the reference")
        << QStringList{"fleet", "read", "MANIFEST", "-d", ".", "--against", "SAME"} << QByteArray("PORT,,site\n")
        << "is the reference itself; writing the image read there would destroy it";
    QTest::newRow("read: a label that is no file name")
        << QStringList{"fleet", "read", "MANIFEST", "-d", "out"} << QByteArray("PORT,,a/b\n")
        << "label 'a/b' cannot name a file";
    // A refused read leaves no folder behind (NEW is new/deeper, neither there).
    QTest::newRow("read: the report over a data file, into a new folder")
        << QStringList{"fleet", "read", "--port", "PORT", "-d", "NEW", "--report", "OTHER"} << QByteArray()
        << "is a QTX-750 data file; the report is not written over it";
    // NEW becomes new/deeper; none of these rows may create either folder, which the test checks
    // at its end.
    QTest::newRow("read: no folder for the report, into a new folder")
        << QStringList{"fleet", "read", "--port", "PORT", "-d", "NEW", "--report", "none/report.csv"} << QByteArray()
        << "the report cannot be written there";
    QTest::newRow("read: a bad manifest, into a new folder")
        << QStringList{"fleet", "read", "MANIFEST", "-d", "NEW"} << QByteArray("PORT,,a/b\n")
        << "label 'a/b' cannot name a file";
    QTest::newRow("read: a speed that is no line speed, into a new folder")
        << QStringList{"fleet", "read", "--port", "PORT", "-d", "NEW", "--baud", "12345"} << QByteArray()
        << "--baud must be a standard line speed from 300 to 115200";
    // clang-format on
}

// Every row must fail with status 2, its message on stderr and nothing on stdout, without a byte
// sent down the line, blank.QTX changed or a folder created.
void TestCliFleet::refusedBeforeAnythingIsSent()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, manifest);
    QFETCH(QString, message);
    // The manifest names the line through the PORT placeholder; it is written as site.csv only
    // when the row gives manifest contents.
    if (!manifest.isEmpty())
        WriteFile(path("site.csv"), QByteArray(manifest).replace("PORT", m_line->name().toUtf8()));
    for (QString &a : args) {
        // NO-MANIFEST is replaced before MANIFEST, since MANIFEST is part of it; in the other
        // order the argument would become "NO-" followed by the path of site.csv.
        a.replace("NO-MANIFEST", path("none.csv"))
            .replace("MANIFEST", path("site.csv"))
            .replace("SAME", path("site.QTX"))
            .replace("OTHER", path("other.QTX"))
            .replace("BLANK", path("blank.QTX"))
            .replace("PORT", m_line->name())
            .replace("LINK", QString(m_line->name()).replace("/dev/pts/", "/dev/pts/../pts/"));
        // These bare relative arguments are made absolute under the test folder, so they never
        // depend on the directory the test runs in.
        if (a == "none/report.csv" || a == "." || a == "out")
            a = path(a);
        if (a == "NEW")
            a = path("new/deeper");
    }
    // The expected message quotes the same ports, so it gets the same two replacements as the
    // arguments.
    message.replace("PORT", m_line->name())
        .replace("LINK", QString(m_line->name()).replace("/dev/pts/", "/dev/pts/../pts/"));

    const Run run = RunCli(args);
    QCOMPARE(run.status, 2);
    QVERIFY2(QString::fromUtf8(run.err).contains(message), run.err.constData());
    QCOMPARE(run.out, QByteArray());
    // The radio on the line heard nothing.
    pollfd fd{m_line->master(), POLLIN, 0};
    // A poll with a 100 ms timeout that returns 0 means no byte reached the master side: the
    // refusal came before the port was used.
    QCOMPARE(poll(&fd, 1, 100), 0);
    QCOMPARE(ReadFile(path("blank.QTX")), QByteArray(128, '\0'));
    // Checks the parent "new" rather than new/deeper, so that not even the first level of the
    // folder was created.
    QVERIFY(!QFileInfo::exists(path("new")));
}

// Both ways of asking for write's help must give the same usage text, exit status 0 and the line
// about how radios share the workers.
void TestCliFleet::help()
{
    for (const QStringList &args : {QStringList{"fleet", "write", "--help"}, QStringList{"help", "fleet", "write"}}) {
        const Run run = RunCli(args);
        QCOMPARE(run.status, 0);
        QVERIFY2(run.out.startsWith("usage: qtx750-cli fleet write [MANIFEST] [--port PORT]... [--same FILE]"),
                 run.out.constData());
        QVERIFY(run.out.contains("--report FILE"));
        // What the run does: a limited number at once, the rest waiting.
        QVERIFY2(run.out.contains("up to 32 work together, the rest wait their turn; at most 256 a run."),
                 run.out.constData());
        QVERIFY(!run.out.contains("one worker per port"));
    }
    const Run read = RunCli({"fleet", "read", "-h"});
    QCOMPARE(read.status, 0);
    QVERIFY2(read.out.startsWith("usage: qtx750-cli fleet read -d FOLDER [MANIFEST]"), read.out.constData());

    // The group alone lists its commands; a wrong one is bad input.
    const Run group = RunCli({"fleet", "--help"});
    QCOMPARE(group.status, 0);
    QVERIFY(group.out.contains("qtx750-cli fleet write ") && group.out.contains("qtx750-cli fleet read "));
    const Run wrong = RunCli({"fleet", "erase"});
    QCOMPARE(wrong.status, 2);
    QVERIFY2(wrong.err.startsWith("qtx750-cli: unknown command 'fleet erase'\n"), wrong.err.constData());
    // The top-level help has to list the fleet write usage as well.
    const Run overview = RunCli({"--help"});
    QVERIFY(overview.out.contains("qtx750-cli fleet write [MANIFEST]"));
}

void TestCliFleet::unopenablePortFailsWithItsCause()
{
    // Past the checks (the name is a device), the port itself cannot be opened:
    // that radio fails with the reason, status 1, and the report says so.
    const Run run = RunCli({"fleet", "write", "--same", path("site.QTX"), "--port", "/dev/qtx-no-such-port", "--report",
                            path("report.csv")});
    // Status 1 rather than 2: the arguments passed every check, and the failure belongs to that
    // one radio at run time.
    QCOMPARE(run.status, 1);
    QVERIFY2(run.out.contains("Error Opening Com Port: /dev/qtx-no-such-port does not exist"), run.out.constData());
    QVERIFY2(run.out.contains("0 of 1 radio written and verified; 1 failed."), run.out.constData());
    const QByteArray report = ReadFile(path("report.csv"));
    // The report starts with its header, then the row for the port with an empty label column,
    // because no label was given.
    QVERIFY2(report.startsWith("port,label,file,result,verified_bytes,seconds,cause,backup\n/dev/qtx-no-such-port,,"),
             report.constData());
    // The failed radio is recorded with 0 verified bytes.
    QVERIFY(report.contains(",FAILED,0,"));
}

void TestCliFleet::labelsReachTheTerminalEscaped()
{
    // A label holding an escape sequence is shown with it escaped, in the
    // table, the progress lines and a refusal; the report keeps it as it was.
    WriteFile(path("site.csv"), "/dev/qtx-no-such-port,site.QTX,lo\x1B[31mbby\n");
    const Run run = RunCli({"fleet", "write", path("site.csv"), "--report", path("report.csv")});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.out.contains("lo\\x1B[31mbby"), run.out.constData());
    QVERIFY2(run.err.contains("lo\\x1B[31mbby"), run.err.constData());
    QVERIFY(!run.out.contains('\x1B') && !run.err.contains('\x1B'));
    // The CSV report keeps the label's raw bytes.
    QVERIFY(ReadFile(path("report.csv")).contains(",lo\x1B[31mbby,"));

    // A read whose label holds both an ESC and a slash is refused over the slash (status 2), and
    // the refusal quotes the label escaped as well.
    WriteFile(path("site.csv"), "/dev/qtx-no-such-port,,a\x1B[2J/b\n");
    const Run refused = RunCli({"fleet", "read", path("site.csv"), "-d", path("out")});
    QCOMPARE(refused.status, 2);
    QVERIFY2(refused.err.contains("label 'a\\x1B[2J/b' cannot name a file"), refused.err.constData());
    QVERIFY(!refused.err.contains('\x1B'));
}

void TestCliFleet::ctrlCStopsBeforeTheNextBlock()
{
    // The test is the radio: it acknowledges the write command and Ctrl+C
    // comes at once, well inside the half second the program waits for that
    // answer. The tool says it is stopping, the radio gets no block, and the
    // run ends with its table and report, as a stopped radio.
    QProcess cli;
    // Points XDG_DATA_HOME into the test folder, so the backup the program keeps lands under
    // data/, where the end of the test looks for it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", path("data"));
    cli.setProcessEnvironment(env);
    // Started directly with QProcess, not with RunCli, so the test can answer on the line and
    // signal the process while it is still running.
    cli.start(qEnvironmentVariable("QTX_BIN_DIR") + "/qtx750-cli",
              {"fleet", "write", "--same", path("site.QTX"), "--port", m_line->name(), "--report", path("stop.csv")});
    QVERIFY(cli.waitForStarted(5000));

    char command = 0;
    pollfd fd{m_line->master(), POLLIN, 0};
    QElapsedTimer waited;
    waited.start();
    // The master side is non-blocking, so read returns -1 until a byte comes; each 10 ms poll
    // waits for one, up to 5 s in all. On timeout, command stays 0 and the comparison below fails.
    while (read(m_line->master(), &command, 1) != 1 && waited.elapsed() < 5000)
        poll(&fd, 1, 10);
    // Both sides go through int, the byte through uint8_t first, so a command byte above 0x7F is
    // compared as 0..255 and not as a negative char.
    QCOMPARE(int(uint8_t(command)), int(kWriteCommand));
    // The acknowledgement is written and SIGINT is sent right after it, with no wait, so the
    // signal arrives while the program is still waiting on that answer.
    const char ack = char(kAcknowledge);
    QCOMPARE(write(m_line->master(), &ack, 1), ssize_t(1));
    ::kill(pid_t(cli.processId()), SIGINT);

    QVERIFY(cli.waitForFinished(10000));
    // NormalExit with code 1 means the program caught SIGINT and finished its own way instead of
    // being killed by the signal.
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli.exitCode(), 1);
    const QByteArray out = cli.readAllStandardOutput();
    const QByteArray err = cli.readAllStandardError();
    QVERIFY2(err.contains("Stopping: every radio finishes the block it is in (Ctrl+C again ends at once).\n"),
             err.constData());
    // The row for the radio shows it stopped with 0 of its 128 bytes sent.
    QVERIFY2(out.contains(" stopped  0/128 "), out.constData());
    QVERIFY2(out.contains("stopped before the first block: the radio keeps its old image\n"), out.constData());
    QVERIFY2(out.endsWith("0 of 1 radio written and verified; 1 stopped.\n"), out.constData());
    const QByteArray report = ReadFile(path("stop.csv"));
    QVERIFY2(report.contains(",stopped,0,"), report.constData());
    // The radio heard the command and nothing after it.
    QCOMPARE(poll(&fd, 1, 100), 0);
    // It answered, so the image about to be written was kept.
    const QDir backups(path("data/QTX750/QTX750/backups"));
    const QStringList copies = backups.entryList({"*_write.QTX"}, QDir::Files);
    // Exactly one backup matching *_write.QTX, and it holds site.QTX's image: the one that was
    // about to be written.
    QCOMPARE(copies.size(), 1);
    QCOMPARE(ReadFile(backups.filePath(copies.first())), DefaultBytes());
}

QTEST_GUILESS_MAIN(TestCliFleet)
#include "tst_cli_fleet.moc"
