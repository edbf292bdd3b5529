// The command line of qtx750-cli itself: help, version, the band list, the
// choices it takes in any case and the messages for words it cannot use.
#include "image/memory_image.h"

#include "cli_test_support.h"
#include "support/image_bytes.h"

#include <QtTest>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>

using namespace qtx;
using namespace qtx::clitest;

// Each slot runs qtx750-cli as a separate process and checks three things: its exit status, what
// it wrote to standard output and standard error, and the files it left in the test's folder. An
// exit status of 2 marks a refused command line.
class TestCliCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void helpOfEveryCommand_data();
    void helpOfEveryCommand();
    void overview();
    void version();
    void bandsListsTheBandTable();
    void bandByIndexOrText_data();
    void bandByIndexOrText();
    void choicesInAnyCase_data();
    void choicesInAnyCase();
    void badCommandLines_data();
    void badCommandLines();
    void fileNamesPassAsTyped();
    void fileNamesKeepTheirBytes_data();
    void fileNamesKeepTheirBytes();

private:
    // Joins a name onto the current test function's folder, so it is only valid after init has
    // made m_folder.
    QString path(const QString &name) const { return m_folder->filePath(name); }

    // Held through a pointer so that init can replace it for each test function; reassigning the
    // pointer destroys the old QTemporaryDir, which removes its folder and files.
    std::unique_ptr<QTemporaryDir> m_folder;
    // TEST.QTX in that folder, written with the default image by init; several tests check that it
    // still holds exactly those bytes afterwards.
    QString m_file;
};

void TestCliCommandLine::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    // A folder that could not be made fails the test here, before any file is written into it.
    QVERIFY(m_folder->isValid());
    m_file = path("TEST.QTX");
    // Every test function starts from the default image, so any change a command makes shows up as
    // a byte difference from DefaultBytes.
    WriteFile(m_file, DefaultBytes());
}

void TestCliCommandLine::helpOfEveryCommand_data()
{
    // clang-format off
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("mentions");  // a line its help must hold
    // Each row pairs a command with a text its help must contain, matched as a plain substring of
    // standard output, so spacing and case must be exact.
    QTest::newRow("new") << "new" << "the data file to write";
    QTest::newRow("show") << "show" << "--json";
    QTest::newRow("dump") << "dump" << "the data file: exactly 128 bytes";
    QTest::newRow("bands") << "bands" << "-h, --help";
    QTest::newRow("set-band") << "set-band" << "BAND";
    QTest::newRow("set-system") << "set-system" << "--cor High|Low";
    QTest::newRow("set-channel") << "set-channel" << "unlike OK, the other fifteen records are left as they are";
    QTest::newRow("read") << "read" << "-o, --output FILE";
    QTest::newRow("write") << "write" << "--verify";
    QTest::newRow("diff") << "diff" << "B";
    QTest::newRow("export") << "export" << "--csv";
    QTest::newRow("import") << "import" << "CSV";
    QTest::newRow("ports") << "ports" << "-h, --help";
    QTest::newRow("probe") << "probe" << "--port PORT";
    // clang-format on
}

void TestCliCommandLine::helpOfEveryCommand()
{
    QFETCH(QString, command);
    QFETCH(QString, mentions);
    // Help needs none of the command's words, not even a required option.
    const Run run = RunCli({command, "--help"});
    // Help goes to standard output only and exits 0; anything on standard error fails the row.
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.status, 0);
    // The usage line runs up to the first newline; when there is none, indexOf gives -1 and
    // left(-1) returns the whole output.
    const QByteArray usage = run.out.left(run.out.indexOf('\n'));
    const QByteArray start = "usage: qtx750-cli " + command.toUtf8();
    // The usage line must either be exactly the command's start or go on after a blank, so output
    // for a longer command name that begins with this one does not pass; the whole output is the
    // failure message.
    QVERIFY2(usage == start || usage.startsWith(start + " "), run.out.constData());
    QVERIFY2(run.out.contains(mentions.toUtf8()), run.out.constData());
    QVERIFY(run.out.contains("-h, --help"));
    // A data file is read whole, never as the start of a longer file.
    QVERIFY2(!run.out.contains("first 128 bytes"), run.out.constData());

    // The -h form and "help COMMAND" must print the same bytes as --help, so all three spellings
    // reach one text.
    const Run shortForm = RunCli({command, "-h"});
    QCOMPARE(shortForm.status, 0);
    QCOMPARE(shortForm.out, run.out);
    const Run helpCommand = RunCli({"help", command});
    QCOMPARE(helpCommand.status, 0);
    QCOMPARE(helpCommand.out, run.out);
}

void TestCliCommandLine::overview()
{
    const Run run = RunCli({"--help"});
    QCOMPARE(run.status, 0);
    // Each synopsis must appear after the program name; QVERIFY2 stops at the first missing one
    // and names it.
    for (const char *command :
         {"new FILE", "show FILE", "bands", "set-band FILE BAND", "read --port PORT -o FILE", "write --port PORT FILE",
          "diff A B", "import --csv CSV FILE", "ports", "probe [--port PORT] [-o FILE]"})
        QVERIFY2(run.out.contains(QByteArray("qtx750-cli ") + command), command);

    // With no words at all, the tool puts its usage on standard error and exits 2, the same status
    // as the command-line errors in badCommandLines.
    const Run bare = RunCli({});
    QCOMPARE(bare.status, 2);
    QCOMPARE(bare.out, QByteArray());
    QVERIFY(bare.err.startsWith("usage: qtx750-cli COMMAND"));
}

void TestCliCommandLine::version()
{
    const Run run = RunCli({"--version"});
    QCOMPARE(run.status, 0);
    // QTX_VERSION_TEXT is a string literal joined at compile time with the literals around it, so
    // the expected line is the program name, a blank, the version and a newline.
    QCOMPARE(run.out, QByteArray("qtx750-cli " QTX_VERSION_TEXT "\n"));
    // The version must be digits with at least one dotted part after them: "1.2" passes, while "1"
    // and "1.2-rc" fail.
    QVERIFY(QRegularExpression("^\\d+(\\.\\d+)+$").match(QTX_VERSION_TEXT).hasMatch());
}

void TestCliCommandLine::bandsListsTheBandTable()
{
    const Run run = RunCli({"bands"});
    QCOMPARE(run.status, 0);
    const QList<QByteArray> lines = run.out.split('\n');
    // Output that ends in a newline splits into one piece per line plus an empty last piece, hence
    // kBandCount lines and one more.
    QCOMPARE(lines.size(), kBandCount + 1);
    for (int i = 0; i < kBandCount; ++i) {
        // A line starts with the index, two blanks, the band's listText and a blank; the blank
        // after listText makes the whole text be checked, not only a start of it.
        const QByteArray start = QByteArray::number(i) + "  " + kBands[std::size_t(i)].listText + " ";
        QVERIFY2(lines[i].startsWith(start), lines[i].constData());
        QVERIFY(lines[i].contains(kBands[std::size_t(i)].stepLabel));
    }
}

void TestCliCommandLine::bandByIndexOrText_data()
{
    // clang-format off
    QTest::addColumn<QString>("band");
    QTest::addColumn<int>("index");
    // A row names a band either by its index or by a text the tool must match to that index; "3"
    // and "UHF 450-470" are the same band.
    QTest::newRow("index") << "3" << 3;
    QTest::newRow("list text") << "UHF 450-470" << 3;
    QTest::newRow("lower case") << "uhf 405-425" << 2;
    // These two rows must pick different bands, 1 and 0. So matching takes the whole typed text,
    // not its first words, and it ignores case.
    QTest::newRow("longer text of the same start") << "VHF 150-174 offset" << 1;
    QTest::newRow("shorter text of the same start") << "vhf 150-174" << 0;
    // These rows type the blanks in two different ways, and the tool must still find bands 4 and 5
    // from them.
    QTest::newRow("one blank for two") << "800 806-824" << 4;
    QTest::newRow("blanks around") << "  800  850-870 " << 5;
    // clang-format on
}

void TestCliCommandLine::bandByIndexOrText()
{
    QFETCH(QString, band);
    QFETCH(int, index);
    // Start from another band, so the change is seen.
    QCOMPARE(RunCli({"set-band", m_file, QString::number((index + 1) % kBandCount)}).status, 0);
    const Run run = RunCli({"set-band", m_file, band});
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.status, 0);

    // The expected bytes are built in-process: the default image with ApplyBand for the expected
    // index. The earlier set-band to another band must therefore leave no trace in the file.
    MemoryImage image;
    BandContext context;
    InitDefaultImage(image, context);
    ApplyBand(index, image, context);
    QCOMPARE(Hex(ReadFile(m_file)), Hex(qtx::test::ImageBytes(image)));
}

void TestCliCommandLine::choicesInAnyCase_data()
{
    // clang-format off
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QStringList>("listed");  // the same, as the lists spell it
    // Each row gives a command typed in some case, then the same command in the case the tool's
    // lists use; "@" stands for a data file path.
    QTest::newRow("squelch") << QStringList{"set-channel", "@", "2", "--squelch", "ctcss", "--code", "100.0"}
                             << QStringList{"set-channel", "@", "2", "--squelch", "CTCSS", "--code", "100.0"};
    QTest::newRow("squelch with a blank") << QStringList{"set-channel", "@", "2", "--squelch", "inv dcs"}
                                          << QStringList{"set-channel", "@", "2", "--squelch", "INV DCS"};
    QTest::newRow("cor") << QStringList{"set-system", "@", "--cor", "HIGH"}
                         << QStringList{"set-system", "@", "--cor", "High"};
    QTest::newRow("band") << QStringList{"set-band", "@", "Uhf 450-470"} << QStringList{"set-band", "@", "UHF 450-470"};
    // clang-format on
}

void TestCliCommandLine::choicesInAnyCase()
{
    QFETCH(QStringList, typed);
    QFETCH(QStringList, listed);
    // A second default file takes the listed spelling, so both files must end up byte for byte the
    // same.
    const QString other = path("OTHER.QTX");
    WriteFile(other, DefaultBytes());
    // replaceInStrings changes `typed` in place and returns it, with every "@" now the path of
    // TEST.QTX.
    const Run run = RunCli(typed.replaceInStrings("@", m_file));
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.status, 0);
    QCOMPARE(RunCli(listed.replaceInStrings("@", other)).status, 0);
    QCOMPARE(Hex(ReadFile(m_file)), Hex(ReadFile(other)));
    // Without this check, a tool that ignored both commands would also leave two equal files and
    // pass.
    QVERIFY(ReadFile(m_file) != DefaultBytes());
}

void TestCliCommandLine::badCommandLines_data()
{
    // clang-format off
    QTest::addColumn<QStringList>("args");     // @ stands for the data file
    QTest::addColumn<QByteArray>("message");  // how stderr starts

    // These usage lines are shared by several rows. Each message is matched against the start of
    // standard error, so they must be exact up to the newline.
    const QByteArray setChannel =
        "usage: qtx750-cli set-channel FILE CHANNEL [--freq MHZ] [--enable] [--disable] [--squelch TYPE] [--code TEXT]\n";
    const QByteArray read = "usage: qtx750-cli read --port PORT -o FILE [--baud BAUD] [--trace FILE] [--raw]\n";
    QTest::newRow("unknown option") << QStringList{"show", "--yaml", "@"}
                                    << QByteArray("qtx750-cli: unknown option '--yaml'\nusage: qtx750-cli show FILE [--json]\n");
    QTest::newRow("unknown option, one dash") << QStringList{"read", "--port", "1", "-fast", "-o", "x"}
                                              << "qtx750-cli: unknown option '-fast'\n" + read;
    QTest::newRow("value missing") << QStringList{"set-channel", "@", "1", "--freq"}
                                   << "qtx750-cli: option --freq needs a value (MHZ)\n" + setChannel;
    QTest::newRow("value given twice") << QStringList{"set-channel", "@", "1", "--freq", "155", "--freq", "156"}
                                       << "qtx750-cli: option --freq given twice\n" + setChannel;
    QTest::newRow("option where a file goes") << QStringList{"read", "--port", "1", "-o", "--verify"}
                                              << "qtx750-cli: option -o needs a file name, not '--verify'\n" + read;
    QTest::newRow("dash word where a file goes") << QStringList{"read", "--port", "1", "--output", "-x"}
                                                 << "qtx750-cli: option -o needs a file name, not '-x'\n" + read;
    // A row whose message holds no usage line pins only the first line, because standard error may
    // go on with anything after the expected start.
    QTest::newRow("option where a value goes")
        << QStringList{"write", "--port", "--verify", "@"}
        << QByteArray("qtx750-cli: option --port needs a value (PORT), not the option '--verify'\n");
    QTest::newRow("flag with a value") << QStringList{"show", "--json=yes", "@"}
                                       << QByteArray("qtx750-cli: option --json takes no value\n");
    QTest::newRow("file missing") << QStringList{"show", "--json"}
                                  << QByteArray("qtx750-cli: FILE is missing\nusage: qtx750-cli show FILE [--json]\n");
    QTest::newRow("second file missing") << QStringList{"diff", "@"}
                                         << QByteArray("qtx750-cli: B is missing\nusage: qtx750-cli diff A B\n");
    QTest::newRow("word too many") << QStringList{"dump", "@", "x"}
                                   << QByteArray("qtx750-cli: unexpected word 'x'\nusage: qtx750-cli dump FILE\n");
    QTest::newRow("required option") << QStringList{"read", "-o", "x"}
                                     << "qtx750-cli: --port PORT is required: 1..8 or a device such as /dev/ttyUSB0\n"
            + read;
    QTest::newRow("required flag") << QStringList{"export", "x.csv", "@"}
                                   << QByteArray("qtx750-cli: --csv is required: the channel list is a CSV file\n"
                                                 "usage: qtx750-cli export --csv CSV FILE\n");
    QTest::newRow("not a choice") << QStringList{"set-system", "@", "--cor", "hi"}
                                  << QByteArray("qtx750-cli: --cor must be one of High, Low, not 'hi'\n");
    QTest::newRow("not a squelch type")
        << QStringList{"set-channel", "@", "1", "--squelch", "PL"}
        << QByteArray("qtx750-cli: --squelch must be one of Carrier, CTCSS, DCS, INV DCS, not 'PL'\n");
    QTest::newRow("not a band") << QStringList{"set-band", "@", "UHF"}
                                << QByteArray("qtx750-cli: the band must be an index 0..5 or a band's text as "
                                              "'qtx750-cli bands' lists them, not 'UHF'\n");
    // This message has no newline, so only its start is fixed and the tool may add more on the
    // same line.
    QTest::newRow("band index too high") << QStringList{"set-band", "@", "6"}
                                         << QByteArray("qtx750-cli: the band index must be a number from 0 to 5");
    QTest::newRow("unknown command") << QStringList{"explode", "@"}
                                     << QByteArray("qtx750-cli: unknown command 'explode'\nusage: qtx750-cli COMMAND");
    // Asking for help on an unknown command is refused the same way, with status 2.
    QTest::newRow("help of an unknown command") << QStringList{"help", "explode"}
                                                << QByteArray("qtx750-cli: unknown command 'explode'\n");
    // clang-format on
}

void TestCliCommandLine::badCommandLines()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, message);
    // The process is started here rather than through RunCli, because the working directory has to
    // be set to the test's folder.
    const Run run = [&] {
        // Run in the test's folder, so a word taken for a file name would be seen there.
        QProcess process;
        process.setWorkingDirectory(m_folder->path());
        // "@" becomes TEST.QTX's full path, while relative words such as "x" or "-x" would name
        // files in the working folder.
        process.start(qEnvironmentVariable("QTX_BIN_DIR") + "/qtx750-cli", args.replaceInStrings("@", m_file));
        Run r;
        if (process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit) {
            r.status = process.exitCode();
            r.out = process.readAllStandardOutput();
            r.err = process.readAllStandardError();
        }
        return r;
    }();
    // Every bad command line exits 2 and prints nothing on standard output.
    QCOMPARE(run.status, 2);
    QCOMPARE(run.out, QByteArray());
    QVERIFY2(run.err.startsWith(message), run.err.constData());
    // A refused command must not touch the data file, so it still holds the default image.
    QCOMPARE(Hex(ReadFile(m_file)), Hex(DefaultBytes()));
    // The folder may hold only TEST.QTX, hidden files included. A word taken as an output name, or
    // a temporary file left behind, would add an entry.
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"TEST.QTX"});
}

void TestCliCommandLine::fileNamesPassAsTyped()
{
    // A file name need not be UTF-8, and after "--" a word starting with a dash
    // is a file name. QProcess takes only text, so a shell makes the bytes.
    QProcess shell;
    shell.setWorkingDirectory(m_folder->path());
    // $0 is the tool's path, passed as the word after the -c script. printf's octal escapes make
    // the name's non-UTF-8 bytes, and && runs the second command only if the first succeeded.
    shell.start("/bin/sh",
                {"-c", "\"$0\" new \"$(printf 'r\\377\\376.qtx')\" && \"$0\" new -- -dash.qtx",
                 qEnvironmentVariable("QTX_BIN_DIR") + "/qtx750-cli"});
    QVERIFY(shell.waitForFinished(10000));
    QCOMPARE(shell.readAllStandardError(), QByteArray());
    // Both commands must succeed and write nothing on standard error.
    QCOMPARE(shell.exitCode(), 0);

    // stat is called on the raw bytes, since the name cannot be given exactly as a QString.
    struct stat info;
    const QByteArray raw = QFile::encodeName(m_folder->path()) + "/r\xFF\xFE.qtx";
    // stat's result is kept and the file unlinked before the compares run. A failing QCOMPARE
    // returns at once, and this order makes sure the file is still removed.
    const int found = ::stat(raw.constData(), &info);
    ::unlink(raw.constData());  // QDir cannot name it to clean up
    QCOMPARE(found, 0);
    // The file must be exactly one image long, kImageSize bytes.
    QCOMPARE(int(info.st_size), kImageSize);
    // After "--", "-dash.qtx" was taken as the file name and written with the default image.
    QCOMPARE(Hex(ReadFile(path("-dash.qtx"))), Hex(DefaultBytes()));
}

namespace {

// The names in `folder` as bytes, sorted; QDir would turn what is not UTF-8
// into other characters.
QList<QByteArray> NamesIn(const QByteArray &folder)
{
    QList<QByteArray> names;
    // A folder that cannot be opened gives an empty list.
    if (DIR *dir = ::opendir(folder.constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names << name;
        }
        ::closedir(dir);
    }
    // Names are sorted as bytes, so each row lists them in that order: "-caf..." before "TEST.QTX"
    // before "caf...", since '-' < 'T' < 'c'.
    std::sort(names.begin(), names.end());
    return names;
}

// Removes what QTemporaryDir cannot name to remove.
void RemoveTree(const QByteArray &folder)
{
    ::nftw(
        folder.constData(), [](const char *path, const struct stat *, int, FTW *) { return ::remove(path); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

}  // namespace

void TestCliCommandLine::fileNamesKeepTheirBytes_data()
{
    // A shell line run in the test's folder ($0 the tool; "$N" is "caf\351",
    // a Latin-1 name that is no UTF-8), its status, and every name the folder
    // holds afterwards. No port answers: the fleets fail their radio, status 1.
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("status");
    QTest::addColumn<QList<QByteArray>>("names");

    // set-system must open "$N.QTX" by the same bytes new wrote it under; a file under a
    // re-encoded name would show up as a third name.
    QTest::newRow("new and set-system") << R"("$0" new "$N.QTX" && "$0" set-system "$N.QTX" --name AB)" << 0
                                        << QList<QByteArray>{"TEST.QTX", "caf\xE9.QTX"};
    // After "--", the name "-$N.csv" that starts with a dash is the CSV, and export writes it
    // beside TEST.QTX.
    QTest::newRow("export --csv -- -NAME")
        << R"("$0" export --csv -- "-$N.csv" TEST.QTX)" << 0 << QList<QByteArray>{"-caf\xE9.csv", "TEST.QTX"};
    // The read fails at the absent port with status 1, but the folder "$N" given by -d is still
    // made under its own bytes.
    QTest::newRow("fleet read -d NAME") << R"("$0" fleet read --port /dev/qtx-no-such-port -d "$N/x")" << 1
                                        << QList<QByteArray>{"TEST.QTX", "caf\xE9"};
    // Values joined by "=" are split off the option; the report is written under its byte name
    // even though the radio failed.
    QTest::newRow("fleet write --same=FILE --report=NAME")
        << R"("$0" fleet write --same=TEST.QTX --port /dev/qtx-no-such-port --report="$N.csv")" << 1
        << QList<QByteArray>{"TEST.QTX", "caf\xE9.csv"};
    // The shell makes the "$N" folder, copies TEST.QTX into it and writes a one-line manifest
    // there; fleet write then reads the manifest through the non-UTF-8 path.
    QTest::newRow("fleet write, the manifest in a folder of that name")
        << R"(mkdir "$N" && cp TEST.QTX "$N/" && echo /dev/qtx-no-such-port,TEST.QTX >"$N/m.csv" && )"
           R"("$0" fleet write "$N/m.csv")"
        << 1 << QList<QByteArray>{"TEST.QTX", "caf\xE9"};
}

void TestCliCommandLine::fileNamesKeepTheirBytes()
{
    QFETCH(QString, line);
    QFETCH(int, status);
    QFETCH(QList<QByteArray>, names);
    QProcess shell;
    shell.setWorkingDirectory(m_folder->path());
    // The shell sets N with printf before the row's line runs, and the tool's path arrives as $0.
    shell.start("/bin/sh",
                {"-c", "N=\"$(printf 'caf\\351')\"; " + line, qEnvironmentVariable("QTX_BIN_DIR") + "/qtx750-cli"});
    QVERIFY(shell.waitForFinished(10000));
    const QByteArray folder = QFile::encodeName(m_folder->path());
    // The names and standard error are read before the tree is removed, so a failing compare can
    // still show them.
    const QList<QByteArray> found = NamesIn(folder);
    const QByteArray err = shell.readAllStandardError();
    // The folder is cleared before the compares, because a failing QCOMPARE returns from the
    // function and would otherwise leave these files behind.
    RemoveTree(folder);
    QCOMPARE(found, names);
    // The status is compared last, with standard error as the failure message.
    QVERIFY2(shell.exitCode() == status, err.constData());
}

// No widgets are needed, since every check runs the tool as its own process.
QTEST_GUILESS_MAIN(TestCliCommandLine)
#include "tst_cli_command_line.moc"
