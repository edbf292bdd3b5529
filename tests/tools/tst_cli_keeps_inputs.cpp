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

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>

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
    void fileSizeLimitIsAMessage();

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

void TestCliKeepsInputs::fileSizeLimitIsAMessage()
{
    // A file-size limit below one image: the write fails with its reason and
    // status 2, where the tool used to die of SIGXFSZ (status 153) in silence.
    QProcess process;
    process.setWorkingDirectory(m_folder);
    process.setChildProcessModifier([] {
        rlimit limit{64, 64};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    process.start(qEnvironmentVariable("QTX_BIN_DIR") + "/qtx750-cli", {"set-band", "SITE.QTX", "3"});
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 2);
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(err.contains(std::strerror(EFBIG)), err.constData());
    QCOMPARE(ReadFile(m_folder + "/SITE.QTX"), DefaultBytes());
}

QTEST_GUILESS_MAIN(TestCliKeepsInputs)
#include "tst_cli_keeps_inputs.moc"
