// qtx750-cli never writes over a file it was not asked to write: a table of
// the ways a name can point at the wrong file (swapped names, a trace or an
// output that is an input, links, read-only files and folders, pipes, files
// of the wrong length, an option where a file name should be). Every row is
// refused with status 2 and a reason, and afterwards every file in the
// folder is exactly as it was.
#include "cli_test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>

using namespace qtx;
using namespace qtx::clitest;

namespace {

// A port that never opens: a command that gets as far as the port fails
// there, after it has done whatever it does to files first.
const QString kNoPort = QStringLiteral("/dev/qtx750-no-such-port");

// Everything about every entry of the folder that a write could change.
QStringList Snapshot(const QString &folder)
{
    QStringList lines;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat info
        {
        };
        ::lstat(QFile::encodeName(path).constData(), &info);
        QString line = QStringLiteral("%1 mode %2 inode %3 size %4")
                           .arg(QDir(folder).relativeFilePath(path))
                           .arg(info.st_mode, 0, 8)
                           .arg(info.st_ino)
                           .arg(info.st_size);
        if (S_ISREG(info.st_mode))
            line += QStringLiteral(" sha ")
                + QString::fromLatin1(QCryptographicHash::hash(ReadFile(path), QCryptographicHash::Sha1).toHex());
        if (S_ISLNK(info.st_mode))
            line += QStringLiteral(" -> ") + QFile::symLinkTarget(path);
        lines << line;
    }
    lines.sort();
    return lines;
}

Run RunIn(const QString &folder, const QStringList &args)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/../data"));
    process.setProcessEnvironment(env);
    process.start(qEnvironmentVariable("QTX_BIN_DIR") + "/qtx750-cli", args);
    Run run;
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    if (process.exitStatus() == QProcess::NormalExit)
        run.status = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QByteArray OtherBytes()
{
    QByteArray bytes = DefaultBytes();
    bytes[8] = 'O';
    return bytes;
}

}  // namespace

class TestCliKeepsInputs : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void refusedAndNothingChanges_data();
    void refusedAndNothingChanges();
    void optionIsNeverAFileName();
    void fileSizeLimitIsAMessage_data();
    void fileSizeLimitIsAMessage();
    void killedInPlaceSaveLeavesOldOrNew();

private:
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_folder;
};

void TestCliKeepsInputs::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    m_folder = m_root->filePath(QStringLiteral("files"));
    QVERIFY(QDir().mkpath(m_folder));
    const auto at = [this](const char *name) { return m_folder + QLatin1Char('/') + QLatin1String(name); };
    WriteFile(at("SITE.QTX"), DefaultBytes());
    WriteFile(at("OTHER.QTX"), OtherBytes());
    WriteFile(at("BIG.QTX"), DefaultBytes() + 'x');
    WriteFile(at("RO.QTX"), DefaultBytes());
    QVERIFY(QDir().mkpath(at("locked")));
    WriteFile(at("locked/IN.QTX"), DefaultBytes());
    QVERIFY(QFile::link(QStringLiteral("SITE.QTX"), at("link.csv")));
    QCOMPARE(::mkfifo(QFile::encodeName(at("PIPE.QTX")).constData(), 0644), 0);
    QCOMPARE(::mkfifo(QFile::encodeName(at("PIPE.csv")).constData(), 0644), 0);
    // The channel list export makes of SITE.QTX.
    QCOMPARE(RunIn(m_folder, {"export", "--csv", "SITE.csv", "SITE.QTX"}).status, 0);
    QVERIFY(ReadFile(at("SITE.csv")).startsWith("Channel,Enabled,Frequency,Squelch,Code\n"));
    // Read-only by their modes, which hold for root too.
    QCOMPARE(::chmod(QFile::encodeName(at("RO.QTX")).constData(), 0444), 0);
    QCOMPARE(::chmod(QFile::encodeName(at("locked")).constData(), 0555), 0);
}

void TestCliKeepsInputs::cleanup()
{
    ::chmod(QFile::encodeName(m_folder + "/locked").constData(), 0755);
    m_root.reset();
}

void TestCliKeepsInputs::refusedAndNothingChanges_data()
{
    // clang-format off
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("reason");
    const QString port = kNoPort;
    const auto row = [](const char *name, const QStringList &args, const char *reason) {
        QTest::newRow(name) << args << QString::fromLatin1(reason);
    };
    row("export with the names swapped", {"export", "--csv", "SITE.QTX", "SITE.csv"},
        "SITE.csv: longer than 128 bytes");
    row("export over another data file", {"export", "--csv", "OTHER.QTX", "SITE.QTX"},
        "OTHER.QTX is a QTX-750 data file; the CSV is not written over it");
    row("export over its own data file", {"export", "--csv", "SITE.QTX", "SITE.QTX"},
        "SITE.QTX is the data file itself");
    row("export through a link to its data file", {"export", "--csv", "link.csv", "SITE.QTX"},
        "link.csv is the data file itself");
    row("write --trace onto its data file", {"write", "--port", port, "--trace", "SITE.QTX", "SITE.QTX"},
        "SITE.QTX is the data file itself; writing the trace there would destroy it");
    row("write --trace through a link onto its data file", {"write", "--port", port, "--trace", "link.csv", "SITE.QTX"},
        "link.csv is the data file itself");
    row("write --trace onto another data file", {"write", "--port", port, "--trace", "OTHER.QTX", "SITE.QTX"},
        "OTHER.QTX is a QTX-750 data file; the trace is not written over it");
    row("read --trace onto its -o file", {"read", "--port", port, "--trace", "SITE.QTX", "-o", "SITE.QTX"},
        "SITE.QTX is the output file (-o) itself");
    row("read --trace and -o naming one new file", {"read", "--port", port, "--trace", "NEW.QTX", "-o", "./NEW.QTX"},
        "NEW.QTX is the output file (-o) itself");
    row("read --trace onto a read-only file", {"read", "--port", port, "--trace", "RO.QTX", "-o", "NEW.QTX"},
        "RO.QTX is a QTX-750 data file");
    row("read -o a read-only file", {"read", "--port", port, "-o", "RO.QTX"}, "the file is read-only");
    row("read -o into a read-only folder", {"read", "--port", port, "-o", "locked/NEW.QTX"},
        "the folder locked is read-only");
    row("read -o a named pipe", {"read", "--port", port, "-o", "PIPE.QTX"}, "it is a named pipe");
    row("probe -o a read-only file", {"probe", "--port", port, "-o", "RO.QTX"}, "the file is read-only");
    row("new over an existing file", {"new", "SITE.QTX"}, "SITE.QTX already exists; add --force");
    row("new --force over a read-only file", {"new", "--force", "RO.QTX"}, "the file is read-only");
    row("set-band on a read-only file", {"set-band", "RO.QTX", "3"}, "the file is read-only");
    row("set-band in a read-only folder", {"set-band", "locked/IN.QTX", "3"}, "the folder locked is read-only");
    row("show a named pipe", {"show", "PIPE.QTX"}, "PIPE.QTX: a named pipe, not a data file");
    row("import from a named pipe", {"import", "--csv", "PIPE.csv", "SITE.QTX"},
        "PIPE.csv is a named pipe, not a channel list");
    row("write a 129-byte file", {"write", "--port", port, "BIG.QTX"}, "longer than 128 bytes (129)");
    row("set-band on a CSV", {"set-band", "SITE.csv", "3"}, "SITE.csv: longer than 128 bytes");
    row("import into a CSV", {"import", "--csv", "SITE.csv", "SITE.csv"}, "SITE.csv: longer than 128 bytes");
    row("-o followed by an option", {"read", "--port", port, "-o", "--trace", "x.log"},
        "option -o needs a value (FILE), not the option '--trace'");
    row("--trace followed by an option", {"write", "--port", port, "--trace", "--verify", "SITE.QTX"},
        "option --trace needs a value (FILE), not the option '--verify'");
    row("-o with a name like an option", {"read", "--port", port, "-o", "-x.QTX"},
        "option -o needs a file name, not '-x.QTX'");
    // clang-format on
}

void TestCliKeepsInputs::refusedAndNothingChanges()
{
    QFETCH(QStringList, args);
    QFETCH(QString, reason);
    const QStringList before = Snapshot(m_folder);
    const Run run = RunIn(m_folder, args);
    QCOMPARE(run.status, 2);
    QVERIFY2(QString::fromLocal8Bit(run.err).contains(reason), run.err.constData());
    QVERIFY(run.out.isEmpty());
    QCOMPARE(Snapshot(m_folder), before);
}

void TestCliKeepsInputs::optionIsNeverAFileName()
{
    // "new -h" is help, not a file named "-h"; "--" is how a name that starts
    // with a dash is given.
    const QStringList before = Snapshot(m_folder);
    Run run = RunIn(m_folder, {"new", "-h"});
    QCOMPARE(run.status, 0);
    QVERIFY(run.out.contains("usage: qtx750-cli new"));
    QCOMPARE(Snapshot(m_folder), before);
    run = RunIn(m_folder, {"new", "--", "-h"});
    QCOMPARE(run.status, 0);
    QCOMPARE(ReadFile(m_folder + "/-h"), DefaultBytes());
}

void TestCliKeepsInputs::fileSizeLimitIsAMessage_data()
{
    QTest::addColumn<bool>("hardLinked");
    QTest::addColumn<int>("limit");
    QTest::newRow("by rename, 64 bytes") << false << 64;
    // In place, the write used to get 100 new bytes in over the old ones.
    QTest::newRow("in place, 100 bytes") << true << 100;
}

void TestCliKeepsInputs::fileSizeLimitIsAMessage()
{
    // A file-size limit below one image: the write fails with its reason and
    // status 2, where the tool used to die of SIGXFSZ (status 153) in silence,
    // and the file is byte for byte what it was.
    QFETCH(bool, hardLinked);
    QFETCH(int, limit);
    const QString site = m_folder + "/SITE.QTX";
    if (hardLinked)
        QCOMPARE(::link(QFile::encodeName(site).constData(), QFile::encodeName(m_folder + "/LINK.QTX").constData()), 0);
    const QStringList before = Snapshot(m_folder);
    QProcess process;
    process.setWorkingDirectory(m_folder);
    process.setChildProcessModifier([limit] {
        rlimit bound{rlim_t(limit), rlim_t(limit)};
        ::setrlimit(RLIMIT_FSIZE, &bound);
    });
    process.start(qEnvironmentVariable("QTX_BIN_DIR") + "/qtx750-cli", {"set-band", "SITE.QTX", "3"});
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 2);
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(err.contains(std::strerror(EFBIG)), err.constData());
    QCOMPARE(ReadFile(site), DefaultBytes());
    QCOMPARE(Snapshot(m_folder), before);
}

void TestCliKeepsInputs::killedInPlaceSaveLeavesOldOrNew()
{
    // A hard-linked file is written in place, with no rename to make the new
    // bytes appear at once. Killed at any moment, set-band leaves either the
    // whole old image or the whole new one, never a mix. set-band, as it
    // changes bytes from the first to the last channel, so a write done in
    // pieces would show. The moments are spread over one run's whole length,
    // measured here, so some kills land before the write and some after.
    const QString site = m_folder + "/SITE.QTX";
    QCOMPARE(::link(QFile::encodeName(site).constData(), QFile::encodeName(m_folder + "/LINK.QTX").constData()), 0);
    const QByteArray program = QFile::encodeName(qEnvironmentVariable("QTX_BIN_DIR") + "/qtx750-cli");
    const QByteArray file = QFile::encodeName(site);
    const char *const bands[] = {"2", "5"};
    // What an uninterrupted run makes of the file with each band.
    QByteArray made[2];
    for (int i = 0; i < 2; ++i) {
        const QString copy = m_folder + QStringLiteral("/copy%1.QTX").arg(i);
        WriteFile(copy, DefaultBytes());
        QCOMPARE(RunIn(m_folder, {"set-band", copy, bands[i]}).status, 0);
        made[i] = ReadFile(copy);
        QVERIFY(made[i] != DefaultBytes());
    }
    QVERIFY(made[0] != made[1]);

    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    const auto release = qScopeGuard([&quiet] { posix_spawn_file_actions_destroy(&quiet); });
    const auto start = [&](int which) {
        char *const argv[] = {const_cast<char *>(program.constData()), const_cast<char *>("set-band"),
                              const_cast<char *>(file.constData()), const_cast<char *>(bands[which]), nullptr};
        pid_t pid = -1;
        return ::posix_spawn(&pid, argv[0], &quiet, nullptr, argv, environ) == 0 ? pid : pid_t(-1);
    };
    using Clock = std::chrono::steady_clock;
    // The quickest of a few whole runs: the first start of a program is slower.
    auto runLength = std::chrono::microseconds::max();
    for (int i = 0; i < 3; ++i) {
        const Clock::time_point started = Clock::now();
        const pid_t pid = start(0);
        int status = 0;
        QVERIFY(pid > 0);
        QCOMPARE(::waitpid(pid, &status, 0), pid);
        runLength = std::min(runLength, std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started));
    }
    QCOMPARE(ReadFile(site), made[0]);

    // One run killed `delay` after its start: true when the file is the new
    // image, false when the old; a mix fails the test.
    QByteArray current = made[0];
    int keptOld = 0;
    int madeNew = 0;
    const auto killedAfter = [&](std::chrono::microseconds delay) {
        const int which = current == made[0] ? 1 : 0;  // always a change, so old and new differ
        const pid_t child = start(which);
        if (child <= 0) {
            QTest::qFail("qtx750-cli did not start", __FILE__, __LINE__);
            return false;
        }
        std::this_thread::sleep_for(delay);
        ::kill(child, SIGKILL);
        int ended = 0;
        ::waitpid(child, &ended, 0);
        const QByteArray now = ReadFile(site);
        if (now != current && now != made[which])
            QTest::qFail(qPrintable(QStringLiteral("killed after %1 us, the file is a mix").arg(delay.count())),
                         __FILE__, __LINE__);
        else if (ReadFile(m_folder + "/LINK.QTX") != now)
            QTest::qFail("the two names show different bytes", __FILE__, __LINE__);
        const bool wrote = now != current;
        (wrote ? madeNew : keptOld) += 1;
        current = now;
        return wrote;
    };
    // First over the whole run, to find where the write happens; then closely
    // around that moment, where a write done in pieces would be caught.
    constexpr int kCoarse = 40;
    constexpr int kFine = 80;
    auto lastOld = std::chrono::microseconds(0);
    auto firstNew = runLength * 6 / 5;
    for (int run = 1; run <= kCoarse && !QTest::currentTestFailed(); ++run) {
        const auto delay = runLength * 6 * run / (5 * kCoarse);
        if (killedAfter(delay))
            firstNew = std::min(firstNew, delay);
        else
            lastOld = std::max(lastOld, delay);
    }
    const auto margin = runLength / kCoarse;
    const auto from = std::max(std::chrono::microseconds(0), std::min(lastOld, firstNew) - margin);
    const auto span = std::max(lastOld, firstNew) + margin - from;
    for (int run = 0; run < kFine && !QTest::currentTestFailed(); ++run)
        killedAfter(from + span * run / kFine);
    if (QTest::currentTestFailed())
        return;
    // Both ends were reached, or the kills missed the write altogether.
    qInfo("one run %lld us; killed %d times before the write, %d after", qint64(runLength.count()), keptOld, madeNew);
    QVERIFY(keptOld > 0);
    QVERIFY(madeNew > 0);
    QCOMPARE(QDir(m_folder).entryList(QDir::Files | QDir::Hidden).filter(".qtx750-"), QStringList{});
}

QTEST_GUILESS_MAIN(TestCliKeepsInputs)
#include "tst_cli_keeps_inputs.moc"
