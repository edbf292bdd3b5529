// qtx750-cli diff, export --csv and import --csv, run as a technician would.
#include "image/memory_image.h"

#include "cli_test_support.h"
#include "support/file_attributes.h"

#include <QtTest>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>
#include <memory>

using namespace qtx;
using namespace qtx::clitest;

namespace {

// `bytes` with a run of bytes replaced from `at`: Patched(image, 24, "9C 6D 03 0D").
QByteArray Patched(QByteArray bytes, int at, const QByteArray &hexBytes)
{
    // fromHex skips the blanks between pairs, so "9C 6D 03 0D" gives four bytes.
    const QByteArray values = QByteArray::fromHex(hexBytes);
    // Replacing a run of the same length overwrites bytes in place and keeps the size; a run
    // reaching past the end would make the array longer.
    bytes.replace(at, values.size(), values);
    return bytes;
}

QByteArray PatchedDefault(int at, const QByteArray &hexBytes)
{
    return Patched(DefaultBytes(), at, hexBytes);
}

// Channel records are four bytes each, starting at offset 16. Channel 1 is at 16, channel 3 at 24
// and channel 16 at 76, so the records end before byte 80.
int RecordAt(int channel)
{
    return 16 + 4 * (channel - 1);
}

// A band 5 image full of what the editors never write: bits 5..7 of byte 0,
// a control character in the name, codes with no list entry, flags bits 4..7,
// a Carrier code other than 1, a frequency too wide for the box, two squelch
// bits at once, and bytes after the channels.
QByteArray OddBand5Image()
{
    QByteArray b = DefaultBytes();
    b = Patched(b, 0, "E9 10 08 00");
    b = Patched(b, 8, "41 42 01 43 44 20 20 20");
    // Every channel first gets one shared record. Channels 2 to 9 are then overwritten one by one,
    // while 10 to 16 keep the shared record.
    for (int ch = 1; ch <= 16; ++ch)
        b = Patched(b, RecordAt(ch), "FD C2 01 01");
    b = Patched(b, RecordAt(2), "FD C2 03 00");
    b = Patched(b, RecordAt(3), "FD C2 07 C8");
    b = Patched(b, RecordAt(4), "FD C2 F3 0D");
    b = Patched(b, RecordAt(5), "FD C2 01 07");
    b = Patched(b, RecordAt(6), "03 9E 0E 53");
    b = Patched(b, RecordAt(7), "60 00 01 01");
    b = Patched(b, RecordAt(8), "FD C2 0B 05");
    b = Patched(b, RecordAt(9), "00 00 00 00");
    // The bytes after the sixteen records take i * 7 cut to a char: byte 80 gets 560 mod 256 = 48,
    // and byte 127 gets 889 mod 256 = 121.
    for (int i = 80; i < kImageSize; ++i)
        b[i] = char(i * 7);
    return b;
}

// Band 0 words that decode outside the box's layout: 0x0000 is -45 MHz.
QByteArray OddBand0Image()
{
    QByteArray b = DefaultBytes();
    // A channel 1 word of 0000 decodes below zero, the case diffLines shows with "(decodes to -45
    // MHz)".
    b = Patched(b, RecordAt(1), "00 00 F1 00");
    b = Patched(b, RecordAt(2), "FF FF 00 09");
    b = Patched(b, RecordAt(3), "12 34 0F 54");
    return b;
}

// The exact header export writes and import requires on the first row. Its newline is part of it,
// so rows that need another line end trim it.
const QByteArray kHeader = "Channel,Enabled,Frequency,Squelch,Code\n";

// ASCII `text` as UTF-16 of one byte order, without a byte-order mark.
QByteArray Utf16(const QByteArray &text, bool bigEndian)
{
    QByteArray out;
    for (const char c : text)
        out += bigEndian ? QByteArray(1, '\0') + c : QByteArray(1, c) + '\0';
    return out;
}

// An exported list as a spreadsheet in another language saves it again: a byte
// order mark, semicolons, CR LF, numbers without their padding zeros (160.61,
// DCS 23, tone 100), squelch names in lower case and blank rows below the data.
QByteArray AsSpreadsheetSaves(const QByteArray &exported)
{
    QByteArray out = "\xEF\xBB\xBF";
    // Splitting on '\n' leaves an empty last piece, which is skipped along with any other empty
    // line.
    for (const QByteArray &line : exported.split('\n')) {
        if (line.isEmpty())
            continue;
        QList<QByteArray> fields = line.split(',');
        // The header row is joined again unchanged; only data rows are respelt.
        if (fields[0] != "Channel") {
            QByteArray &frequency = fields[2];
            // Trailing zeros go, then a lone dot: "160.61000" becomes "160.61" and "850.00000"
            // becomes "850". The dot test stops the loop before it chops the zeros of a whole
            // number.
            while (frequency.contains('.') && (frequency.endsWith('0') || frequency.endsWith('.')))
                frequency.chop(1);
            QByteArray &code = fields[4];
            // A tone loses its ".0" ("100.0" becomes "100"). Any other non-empty code except
            // "----" goes through toInt to drop leading zeros, so "023" becomes "23".
            if (code.endsWith(".0"))
                code.chop(2);
            else if (!code.isEmpty() && code != "----")
                code = QByteArray::number(code.toInt());
            fields[3] = fields[3].toLower();
        }
        out += fields.join(';') + "\r\n";
    }
    // Two rows of nothing but separators follow, like the blank rows a spreadsheet keeps below the
    // data.
    return out + ";;;;\r\n;;;;\r\n";
}

}  // namespace

// Runs the built tool on files in a fresh folder for each test function, then checks the status,
// both output streams and the exact bytes left in the data and CSV files. Status 0 is success,
// diff gives 1 when files differ, and 2 marks a refused command.
class TestCliFiles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void diffOfEqualFiles();
    void diffLines_data();
    void diffLines();
    void diffDecodesEachFileWithItsOwnBand();
    void diffBadInput_data();
    void diffBadInput();
    void exportDefault();
    void exportOddImage();
    void exportReplacesOldCsv();
    void exportRefused_data();
    void exportRefused();
    void exportOverImageSizedFile_data();
    void exportOverImageSizedFile();
    void exportRefusesAnotherUsersLinkInASharedFolder();
    void aclSurvivesSetSystem();
    void importApplies_data();
    void importApplies();
    void importLeavesUntouchedRowsAlone();
    void importRefused_data();
    void importRefused();
    void importCommandRefused_data();
    void importCommandRefused();
    void roundTrip_data();
    void roundTrip();
    void diffTellsWordsTheBoxShowsAlike();
    void importSpreadsheetForms_data();
    void importSpreadsheetForms();
    void importSaysWhatWasCutDown_data();
    void importSaysWhatWasCutDown();
    void importDryRun();
    void importDryRunRefused();

private:
    std::unique_ptr<QTemporaryDir> m_folder;  // a fresh one per test function
    // TEST.QTX, written with the default image by init.
    QString m_file;
    // channels.csv in the same folder; init does not create it, so each test writes it or lets
    // export make it.
    QString m_csv;

    QString path(const QString &name) const { return m_folder->filePath(name); }
    QStringList commandLine(const QString &command, const QStringList &args) const;
};

// `command` and `args` with the places a test row names filled in: CSV and FILE
// are this test's files, FOLDER a folder, NOCSV a file and NOFOLDER a folder that
// do not exist.
QStringList TestCliFiles::commandLine(const QString &command, const QStringList &args) const
{
    QStringList words{command};
    for (const QString &arg : args) {
        // Only whole words are replaced, so a word such as "--csv" that merely contains "CSV"
        // passes unchanged.
        if (arg == "CSV")
            words << m_csv;
        else if (arg == "FILE")
            words << m_file;
        else if (arg == "NOCSV")
            words << path("none.csv");
        else if (arg == "NOFOLDER")
            words << path("nowhere/out.csv");
        else if (arg == "FOLDER")
            words << path("folder");
        else
            words << arg;
    }
    return words;
}

void TestCliFiles::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    m_file = path("TEST.QTX");
    m_csv = path("channels.csv");
    // Tests that refuse a command compare the data file against these default bytes afterwards.
    WriteFile(m_file, DefaultBytes());
}

void TestCliFiles::diffOfEqualFiles()
{
    const QString copy = path("COPY.QTX");
    // Both files get the odd image, so equal files must compare equal even when they hold bytes no
    // editor writes.
    WriteFile(copy, OddBand5Image());
    WriteFile(m_file, OddBand5Image());
    Run run = RunCli({"diff", m_file, copy});
    QCOMPARE(run.status, 0);
    // Equal files give status 0 and nothing on either stream.
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(run.err, QByteArray());

    // A data file is exactly 128 bytes: a longer one is no data file at all.
    WriteFile(copy, OddBand5Image() + "tail");
    run = RunCli({"diff", m_file, copy});
    QCOMPARE(run.status, 2);
    QCOMPARE(run.out, QByteArray());
    // The 132 in the message is 128 plus the four bytes of "tail".
    QVERIFY2(run.err.contains("longer than 128 bytes (132), not a QTX-750 data file"), run.err.constData());
}

void TestCliFiles::diffLines_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("other");
    QTest::addColumn<QByteArray>("lines");

    // Each row changes the default image and gives diff's whole output for TEST.QTX against that
    // change, line for line and in order.
    QTest::newRow("name") << PatchedDefault(8, "53 49 54 45 31 20 20 20")
                          << QByteArray("name: \"QTX750  \" -> \"SITE1   \"\n");
    QTest::newRow("name with a control byte") << PatchedDefault(10, "01")
                                              << QByteArray("name: \"QTX750  \" -> \"QT\\u0001750  \"\n");
    QTest::newRow("cor") << PatchedDefault(0, "07") << QByteArray("cor: \"Low\" -> \"High\"\n");
    // Changed bits of byte 0 that the cor line does not cover get a raw "byte 0" line as well.
    QTest::newRow("cor and a kept bit of byte 0")
        << PatchedDefault(0, "87") << QByteArray("cor: \"Low\" -> \"High\"\nbyte 0: 05 -> 87\n");
    // Bit 2 decides band 0 first, so another band code with it set is no band change.
    QTest::newRow("band code bits without band change") << PatchedDefault(0, "1D") << QByteArray("byte 0: 05 -> 1D\n");
    // One three-byte patch gives three named lines, one per timing field.
    QTest::newRow("timings") << PatchedDefault(4, "0A 0F 23")
                             << QByteArray("scan_speed: \"50mS\" -> \"100mS\"\nctcss_dwell: \"250mS\" -> \"150mS\"\n"
                                           "dcs_dwell: \"340mS\" -> \"350mS\"\n");
    // Bytes outside any named field are listed as "byte N: old -> new" with two upper-case hex
    // digits.
    QTest::newRow("kept bytes") << Patched(PatchedDefault(1, "11"), 80, "7F")
                                << QByteArray("byte 1: 10 -> 11\nbyte 80: 00 -> 7F\n");
    // Byte 7 and byte 127, the last one, are edges of the kept bytes and must be reported like any
    // other.
    QTest::newRow("kept byte 7 and last byte") << Patched(PatchedDefault(7, "00"), 127, "FF")
                                               << QByteArray("byte 7: 2D -> 00\nbyte 127: 00 -> FF\n");
    // Both frequencies are quoted as the box shows them, with five decimals.
    QTest::newRow("channel frequency") << PatchedDefault(RecordAt(3), "9C 6D")
                                       << QByteArray("channel 3 frequency: \"160.61000\" -> \"155.22500\"\n");
    // A word that decodes below zero shows as 000.00000, and the decoded value is added in
    // parentheses.
    QTest::newRow("channel frequency below 0 MHz")
        << PatchedDefault(RecordAt(3), "00 00")
        << QByteArray("channel 3 frequency: \"160.61000\" -> \"000.00000\" (decodes to -45 MHz)\n");
    // The byte after a record's two frequency bytes holds its flags; clearing it to 00 shows as
    // enabled going from true to false.
    QTest::newRow("channel disabled") << PatchedDefault(RecordAt(16) + 2, "00")
                                      << QByteArray("channel 16 enabled: true -> false\n");
    QTest::newRow("channel squelch and code")
        << PatchedDefault(RecordAt(3), "9C 6D 03 0D")
        << QByteArray("channel 3 frequency: \"160.61000\" -> \"155.22500\"\nchannel 3 squelch: \"Carrier\" -> \"CTCSS\"\n"
                      "channel 3 code: \"----\" -> \"100.0\"\n");
    // Flag bits 4..7 have no named field, so the whole record is shown as four hex bytes before
    // and after.
    QTest::newRow("flags bits 4..7") << PatchedDefault(RecordAt(1) + 2, "F1")
                                     << QByteArray("channel 1 bytes: \"A0 A2 01 01\" -> \"A0 A2 F1 01\"\n");
    QTest::newRow("carrier code byte") << PatchedDefault(RecordAt(2) + 3, "05")
                                       << QByteArray("channel 2 bytes: \"A0 A2 01 01\" -> \"A0 A2 01 05\"\n");
    // The code line follows the squelch type change even though the code byte itself is unchanged.
    QTest::newRow("second squelch bit, same type") << PatchedDefault(RecordAt(4) + 2, "0B")
                                                   << QByteArray("channel 4 squelch: \"Carrier\" -> \"INV DCS\"\n"
                                                                 "channel 4 code: \"----\" -> \"023\"\n");
    // A code byte of 00 has no list entry, so the code shows as empty.
    QTest::newRow("codes without entry")
        << Patched(PatchedDefault(RecordAt(5), "A0 A2 03 00"), RecordAt(6), "A0 A2 03 00")
        << QByteArray("channel 5 squelch: \"Carrier\" -> \"CTCSS\"\nchannel 5 code: \"----\" -> \"\"\n"
                      "channel 6 squelch: \"Carrier\" -> \"CTCSS\"\nchannel 6 code: \"----\" -> \"\"\n");
    // Lines come with the system fields first, then the kept bytes, then the channels. Byte 100 is
    // therefore listed before channel 1 even though it lies after the records.
    QTest::newRow("system, kept and channel in order")
        << Patched(Patched(PatchedDefault(0, "07"), 100, "01"), RecordAt(1) + 2, "00")
        << QByteArray("cor: \"Low\" -> \"High\"\nbyte 100: 00 -> 01\nchannel 1 enabled: true -> false\n");
    // clang-format on
}

void TestCliFiles::diffLines()
{
    QFETCH(QByteArray, other);
    QFETCH(QByteArray, lines);
    const QString b = path("B.QTX");
    WriteFile(b, other);
    const Run run = RunCli({"diff", m_file, b});
    QCOMPARE(run.out, lines);
    // A difference exits 1, which leaves 2 for refused input.
    QCOMPARE(run.status, 1);
    QCOMPARE(run.err, QByteArray());
}

void TestCliFiles::diffDecodesEachFileWithItsOwnBand()
{
    // The same channel words in band 1: 0xA0A2 is 41122 steps of 6.25 kHz, minus the 45 MHz IF.
    const QString b = path("B.QTX");
    WriteFile(b, PatchedDefault(2, "08"));
    const Run run = RunCli({"diff", m_file, b});
    QCOMPARE(run.status, 1);
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    // The 2 + 16 lines are the band line, the divider line and one frequency line for each
    // channel, since the unchanged words now decode differently.
    QCOMPARE(lines.size(), 2 + 16);
    QCOMPARE(lines[0], QByteArray("band: 0 \"VHF 150-174\" -> 1 \"VHF 150-174 Offset\""));
    QCOMPARE(lines[1], QByteArray("divider: 2560 -> 2048"));
    // 0xA0A2 is 41122, and 41122 × 6.25 kHz is 257.0125 MHz; minus 45 MHz this gives 212.0125,
    // printed as 212.01250.
    for (int ch = 1; ch <= 16; ++ch)
        QCOMPARE(lines[ch + 1], "channel " + QByteArray::number(ch) + " frequency: \"160.61000\" -> \"212.01250\"");

    // And the other way round: band 1 in A, the same bytes decode differently.
    const Run back = RunCli({"diff", b, m_file});
    QCOMPARE(back.status, 1);
    // With the order swapped, band and divider swap their sides too.
    QVERIFY(back.out.startsWith("band: 1 \"VHF 150-174 Offset\" -> 0 \"VHF 150-174\"\ndivider: 2048 -> 2560\n"));
}

void TestCliFiles::diffBadInput_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("other");  // content of B; "(none)" leaves it missing
    QTest::addColumn<QStringList>("args");   // A and B stand for the two paths
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("missing B") << QByteArray("(none)") << QStringList{"A", "B"} << QByteArray("no such file");
    QTest::newRow("short B") << DefaultBytes().left(127) << QStringList{"A", "B"}
                             << QByteArray("shorter than 128 bytes");
    // File B has divider 0 and is given first, so the check does not depend on the file's
    // position.
    QTest::newRow("divider 0") << PatchedDefault(2, "00 00") << QStringList{"B", "A"}
                               << QByteArray("reference divider");
    QTest::newRow("one file") << DefaultBytes() << QStringList{"A"} << QByteArray("usage: qtx750-cli diff A B");
    QTest::newRow("three files") << DefaultBytes() << QStringList{"A", "B", "A"}
                                 << QByteArray("usage: qtx750-cli diff A B");
    QTest::newRow("unknown option") << DefaultBytes() << QStringList{"--json", "A", "B"}
                                    << QByteArray("unknown option '--json'");
    // clang-format on
}

void TestCliFiles::diffBadInput()
{
    QFETCH(QByteArray, other);
    QFETCH(QStringList, args);
    QFETCH(QByteArray, message);
    const QString b = path("B.QTX");
    // "(none)" leaves B unwritten, because init creates only TEST.QTX.
    if (other != "(none)")
        WriteFile(b, other);
    QStringList words{"diff"};
    for (const QString &arg : args)
        words << (arg == "A" ? m_file : arg == "B" ? b : arg);
    const Run run = RunCli(words);
    QCOMPARE(run.status, 2);
    QCOMPARE(run.out, QByteArray());
    QVERIFY2(run.err.contains(message), run.err.constData());
}

void TestCliFiles::exportDefault()
{
    const Run run = RunCli({"export", "--csv", m_csv, m_file});
    QCOMPARE(run.status, 0);
    QByteArray expected = kHeader;
    for (int ch = 1; ch <= 16; ++ch)
        expected += QByteArray::number(ch) + ",yes,160.61000,Carrier,----\n";
    QCOMPARE(ReadFile(m_csv), expected);
    // Export only reads the data file.
    QCOMPARE(Hex(ReadFile(m_file)), Hex(DefaultBytes()));
}

void TestCliFiles::exportOddImage()
{
    WriteFile(m_file, OddBand5Image());
    const Run run = RunCli({"export", "--csv", m_csv, m_file});
    QCOMPARE(run.status, 0);
    // The box cannot hold 1017.8 MHz: the list holds what the box shows, the tool says what it is.
    QCOMPARE(run.err,
             QByteArray("qtx750-cli: channel 7: the stored word 60 00 decodes to 1017.8 MHz, "
                        "written as 999.99999\n"));
    const QList<QByteArray> lines = ReadFile(m_csv).split('\n');
    QCOMPARE(lines.size(), 18);  // header, 16 rows, nothing after the last line end
    QCOMPARE(lines[0] + "\n", kHeader);
    QCOMPARE(lines[1], QByteArray("1,yes,860.61250,Carrier,----"));
    // Rows 2 to 9 are the odd records. Rows 10 to 16 repeat row 1's record and are not checked one
    // by one.
    QCOMPARE(lines[2], QByteArray("2,yes,860.61250,CTCSS,"));
    QCOMPARE(lines[3], QByteArray("3,yes,860.61250,DCS,"));
    QCOMPARE(lines[4], QByteArray("4,yes,860.61250,CTCSS,100.0"));
    QCOMPARE(lines[5], QByteArray("5,yes,860.61250,Carrier,----"));
    QCOMPARE(lines[6], QByteArray("6,no,869.98750,INV DCS,754"));
    QCOMPARE(lines[7], QByteArray("7,yes,999.99999,Carrier,----"));
    QCOMPARE(lines[8], QByteArray("8,yes,860.61250,INV DCS,032"));
    // Channel 9's record is all zero bytes and exports as disabled at 864.20000.
    QCOMPARE(lines[9], QByteArray("9,no,864.20000,Carrier,----"));
    QCOMPARE(lines[17], QByteArray());
}

void TestCliFiles::exportReplacesOldCsv()
{
    // The old CSV is far longer than the new one, so any bytes left past the new end would show up
    // as extra lines.
    WriteFile(m_csv, QByteArray(5000, 'x'));
    QCOMPARE(RunCli({"export", "--csv", m_csv, m_file}).status, 0);
    QVERIFY(ReadFile(m_csv).startsWith(kHeader));
    // 17 newlines: the header and the 16 rows.
    QCOMPARE(ReadFile(m_csv).count('\n'), 17);
    // No temporary file is left behind.
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void TestCliFiles::exportRefused_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("data");  // "(none)" leaves FILE missing
    QTest::addColumn<QStringList>("args"); // CSV and FILE stand for the two paths
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("missing file") << QByteArray("(none)") << QStringList{"--csv", "CSV", "FILE"}
                                  << QByteArray("no such file");
    QTest::newRow("short file") << QByteArray(100, '\x05') << QStringList{"--csv", "CSV", "FILE"}
                                << QByteArray("shorter than 128 bytes");
    QTest::newRow("divider 0") << PatchedDefault(2, "00 00") << QStringList{"--csv", "CSV", "FILE"}
                               << QByteArray("reference divider");
    QTest::newRow("without --csv") << DefaultBytes() << QStringList{"CSV", "FILE"}
                                   << QByteArray("usage: qtx750-cli export --csv CSV FILE");
    QTest::newRow("one path") << DefaultBytes() << QStringList{"--csv", "FILE"}
                              << QByteArray("usage: qtx750-cli export --csv CSV FILE");
    QTest::newRow("unknown option") << DefaultBytes() << QStringList{"--csv", "--tsv", "CSV", "FILE"}
                                    << QByteArray("unknown option '--tsv'");
    // A CSV path that is the data file itself is refused before anything is written.
    QTest::newRow("csv is the data file") << DefaultBytes() << QStringList{"--csv", "FILE", "FILE"}
                                          << QByteArray("is the data file itself");
    QTest::newRow("csv in a missing folder") << DefaultBytes() << QStringList{"--csv", "NOFOLDER", "FILE"}
                                             << QByteArray("there is no folder");
    QTest::newRow("csv is a folder") << DefaultBytes() << QStringList{"--csv", "FOLDER", "FILE"}
                                     << QByteArray("is a folder");
    // clang-format on
}

void TestCliFiles::exportRefused()
{
    QFETCH(QByteArray, data);
    QFETCH(QStringList, args);
    QFETCH(QByteArray, message);
    if (data == "(none)")
        QVERIFY(QFile::remove(m_file));
    else
        WriteFile(m_file, data);
    // An old CSV whose bytes must come through every refusal untouched.
    const QByteArray oldCsv = "Channel\nold content\n";
    WriteFile(m_csv, oldCsv);
    // Only the "csv is a folder" row uses this folder, but it is made for every row.
    QVERIFY(QDir(m_folder->path()).mkdir("folder"));
    const Run run = RunCli(commandLine("export", args));
    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.contains(message), run.err.constData());
    QCOMPARE(ReadFile(m_csv), oldCsv);
    // A missing data file reads as "(missing)", ReadFile's marker, so it must still be missing.
    QCOMPARE(Hex(ReadFile(m_file)), data == "(none)" ? Hex("(missing)") : Hex(data));
}

void TestCliFiles::exportOverImageSizedFile_data()
{
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<bool>("replaced");
    // A blank radio's copy has divider 0 and loads as no image: still an image.
    QTest::newRow("a blank radio's copy") << QByteArray(128, '\0') << false;
    // Any file of exactly 128 bytes counts as a data file and is refused as the CSV target,
    // whatever it holds.
    QTest::newRow("128 bytes of other text") << QByteArray("notes\n").leftJustified(128, '.') << false;
    // Unless it starts with the CSV header: an earlier export padded to 128 bytes is replaced.
    QTest::newRow("an earlier channel list") << QByteArray(kHeader).leftJustified(128, '.') << true;
    // One byte more and it is no data file, so it is replaced.
    QTest::newRow("129 bytes of text") << QByteArray("notes\n").leftJustified(129, '.') << true;
}

void TestCliFiles::exportOverImageSizedFile()
{
    QFETCH(QByteArray, old);
    QFETCH(bool, replaced);
    WriteFile(m_csv, old);
    const Run run = RunCli({"export", "--csv", m_csv, m_file});
    if (replaced) {
        QCOMPARE(run.status, 0);
        QVERIFY(ReadFile(m_csv).startsWith(kHeader));
        return;
    }
    QCOMPARE(run.status, 2);
    // The refusal names the CSV path and suggests that the two names may have been swapped.
    QCOMPARE(run.err, "qtx750-cli: " + m_csv.toUtf8()
                          + " is a QTX-750 data file; the CSV is not written over it (are the names the right way "
                            "round?)\n");
    QCOMPARE(Hex(ReadFile(m_csv)), Hex(old));
}

void TestCliFiles::exportRefusesAnotherUsersLinkInASharedFolder()
{
    // Another user put shared/site.csv -> the saver's notes in a folder like
    // /tmp; run as root the export would have replaced the notes.
    if (::geteuid() != 0)
        QSKIP("a link of another user needs root");
    // The link is given to this uid so that it belongs to a user other than the root running the
    // test.
    constexpr uid_t kNobody = 65534;
    const QString shared = path("shared");
    QVERIFY(QDir().mkpath(shared));
    // Mode 01777 makes the folder writable by everyone, with the sticky bit set, as shared folders
    // such as /tmp are.
    QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString notes = path("notes.txt");
    const QByteArray noteText = "meeting at nine\n";
    WriteFile(notes, noteText);
    const QString link = shared + "/site.csv";
    QVERIFY(QFile::link(notes, link));
    // lchown changes the owner of the link itself, not of the notes it points to.
    QCOMPARE(::lchown(QFile::encodeName(link).constData(), kNobody, kNobody), 0);

    const Run run = RunCli({"export", "--csv", link, m_file});
    QCOMPARE(run.status, 2);
    QVERIFY2(
        run.err.contains(QFile::encodeName(link + ": it is a symbolic link owned by another user in a shared folder ("
                                           + shared + "), which is not followed")),
        run.err.constData());
    // The notes, the link and the folder must be as before: nothing written through the link,
    // nothing put in its place and no temporary file beside it.
    QCOMPARE(ReadFile(notes), noteText);
    QCOMPARE(QFile::symLinkTarget(link), notes);
    QCOMPARE(QDir(shared).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"site.csv"});
}

void TestCliFiles::aclSurvivesSetSystem()
{
    // An ACL letting a named user write the file: a new file put in its place
    // would have lost it, and with it that user's right to save.
    const QByteArray acl = qtx::test::AclGrantingWrite(65534);
    // When the attribute cannot be set, the file system keeps no ACLs; errno says why.
    if (!qtx::test::SetAttribute(m_file, qtx::test::kAccessAclName, acl))
        QSKIP(qPrintable("this file system keeps no ACLs: " + QString::fromLocal8Bit(std::strerror(errno))));
    QCOMPARE(RunCli({"set-system", m_file, "--name", "NORTH"}).status, 0);
    QCOMPARE(ReadFile(m_file).mid(8, 8), QByteArray("NORTH   "));
    // The ACL must have the same bytes after the save, so set-system must keep the attributes of
    // the file it rewrites.
    QCOMPARE(Hex(qtx::test::AttributeOf(m_file, qtx::test::kAccessAclName)), Hex(acl));
}

void TestCliFiles::importApplies_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QByteArray>("expected");

    // Channel 5's 155.2274 lands on the same word, 9C 6D, as channel 3's 155.225, and its empty
    // Carrier code is written as code 01.
    QTest::newRow("worked records")
        << DefaultBytes()
        << kHeader + "3,yes,155.225,CTCSS,100.0\n16,no,160.61000,INV DCS,754\n5,yes,155.2274,Carrier,\n"
        << Patched(Patched(PatchedDefault(RecordAt(3), "9C 6D 03 0D"), RecordAt(16), "A0 A2 0E 53"), RecordAt(5),
                   "9C 6D 01 01");
    // In the band 3 image, 460.0125 becomes the word 81 B1.
    QTest::newRow("band 3 record") << PatchedDefault(0, "01 10 04 00")
                                   << kHeader + "16,no,460.0125,INV DCS,754\n"
                                   << Patched(PatchedDefault(0, "01 10 04 00"), RecordAt(16), "81 B1 0E 53");
    QTest::newRow("band 5 crossing") << PatchedDefault(0, "09 10 08 00")
                                     << kHeader + "7,yes,869.9875,Carrier,----\n1,yes,850,Carrier,----\n"
                                     << Patched(Patched(PatchedDefault(0, "09 10 08 00"), RecordAt(7), "03 9E 01 01"),
                                                RecordAt(1), "F7 20 01 01");
    // Enabled takes 1, 0 and FALSE, and 174, the top of the band, is accepted.
    QTest::newRow("upper edge, enabled as 0/1/true")
        << DefaultBytes() << kHeader + "2,1,174,Carrier,----\n3,0,160.61,Carrier,----\n4,FALSE,160.61,Carrier,----\n"
        << Patched(Patched(PatchedDefault(RecordAt(2), "AB 18 01 01"), RecordAt(3) + 2, "00"), RecordAt(4) + 2, "00");
    // Header names match in any case and with blanks around them; fields may be quoted or padded
    // with blanks.
    QTest::newRow("CR LF, quotes, byte order mark, header in other case")
        << DefaultBytes()
        << QByteArray("\xEF\xBB\xBF" "CHANNEL, enabled ,Frequency,squelch,CODE\r\n"
                      "\"3\",\"yes\",\"155.225\",\"CTCSS\",\"100.0\"\r\n 9 , yes , 160.61000 , inv dcs , 023 \r\n")
        << Patched(PatchedDefault(RecordAt(3), "9C 6D 03 0D"), RecordAt(9), "A0 A2 0F 01");
    // Empty lines before and after the rows are skipped.
    QTest::newRow("empty lines are skipped") << DefaultBytes() << "\n" + kHeader + "\n\n12,no,160.61000,Carrier,----\n\n"
                                             << PatchedDefault(RecordAt(12) + 2, "00");
    // The code follows its position: "91.5" is position 9 of the tones, "065" of the codes.
    QTest::newRow("type change keeps code position")
        << PatchedDefault(RecordAt(1), "A0 A2 03 0A") << kHeader + "1,yes,160.61000,DCS,\n"
        << PatchedDefault(RecordAt(1), "A0 A2 07 0A");
    // The code byte lies past the tone list and has no entry, so an empty CTCSS code falls back to
    // the first tone, 67.0, written as code 01.
    QTest::newRow("past the tone list gives 67.0")
        << PatchedDefault(RecordAt(1), "A0 A2 0F 53") << kHeader + "1,yes,160.61000,CTCSS,\n"
        << PatchedDefault(RecordAt(1), "A0 A2 03 01");
    QTest::newRow("carrier to a tone gives the first entry")
        << DefaultBytes() << kHeader + "1,yes,160.61000,CTCSS,\n" << PatchedDefault(RecordAt(1), "A0 A2 03 01");
    // Going to Carrier writes code 01, whatever the old code was.
    QTest::newRow("tone to carrier writes code 1")
        << PatchedDefault(RecordAt(1), "A0 A2 03 0A") << kHeader + "1,yes,160.61000,Carrier,\n"
        << PatchedDefault(RecordAt(1), "A0 A2 01 01");
    // A changed row is written as the editor's OK writes it: flags rebuilt, Carrier code 1,
    // while the stored code with no list entry stays.
    QTest::newRow("changed row rewritten as on OK")
        << Patched(PatchedDefault(RecordAt(1), "A0 A2 F1 07"), RecordAt(2), "A0 A2 F3 00")
        << kHeader + "1,yes,155.225,Carrier,----\n2,no,160.61000,CTCSS,\n"
        << Patched(PatchedDefault(RecordAt(1), "9C 6D 01 01"), RecordAt(2), "A0 A2 02 00");
    // A list with only the header leaves even the odd image byte for byte.
    QTest::newRow("header only changes nothing") << OddBand5Image() << kHeader << OddBand5Image();
    // clang-format on
}

void TestCliFiles::importApplies()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, csv);
    QFETCH(QByteArray, expected);
    WriteFile(m_file, data);
    WriteFile(m_csv, csv);
    const Run run = RunCli({"import", "--csv", m_csv, m_file});
    // Standard error is the failure message, so a refused row shows why.
    QVERIFY2(run.status == 0, run.err.constData());
    QCOMPARE(Hex(ReadFile(m_file)), Hex(expected));
    // Import only reads the CSV.
    QCOMPARE(ReadFile(m_csv), csv);
}

void TestCliFiles::importLeavesUntouchedRowsAlone()
{
    // Rows that repeat what the channel shows, also with the frequency spelt
    // another way, keep their odd bytes; the one changed row is rewritten.
    const QByteArray odd = Patched(PatchedDefault(RecordAt(1), "A0 A2 F1 07"), RecordAt(2), "A0 A2 F3 00");
    WriteFile(m_file, odd);
    // Rows 1 and 2 repeat what channels 1 and 2 show, row 2 with 160.610001 for the frequency. Row
    // 3 moves channel 3 from Carrier to CTCSS.
    WriteFile(m_csv, kHeader + "1,yes,160.61,Carrier,----\n2,yes,160.610001,CTCSS,\n3,yes,160.61000,CTCSS,\n");
    const Run run = RunCli({"import", "--csv", m_csv, m_file});
    QCOMPARE(run.status, 0);
    // Only channel 3 changes, to CTCSS with the first tone.
    QCOMPARE(Hex(ReadFile(m_file)), Hex(Patched(odd, RecordAt(3), "A0 A2 03 01")));
}

void TestCliFiles::importRefused_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QByteArray>("message");

    const QByteArray good = "3,yes,155.225,CTCSS,100.0\n";
    // An empty file is refused without a line number.
    QTest::newRow("empty csv") << QByteArray() << QByteArray("empty, the first row must be the header");
    // A field's control characters reach the terminal escaped, letters as they are.
    QTest::newRow("an escape sequence in a field") << kHeader + "1,yes,\x1B[2J\x07,Carrier,\n"
                                                   << QByteArray("not '\\x1B[2J\\x07'");
    QTest::newRow("C1 controls, a byte alone and in UTF-8") << kHeader + "1,y\x9B\xC2\x9B\x7F,155.225,Carrier,\n"
                                                            << QByteArray("not 'y\\x9B\\u009B\\x7F'");
    // Letters keep their bytes, whether valid UTF-8 or a lone Latin-1 byte.
    QTest::newRow("letters of other languages") << kHeader + "1,oui \xC3\xA9t\xE9,155.225,Carrier,\n"
                                                << QByteArray("not 'oui \xC3\xA9t\xE9'");
    QTest::newRow("no header") << good << QByteArray("line 1: the first row must be the header");
    QTest::newRow("header misspelt") << QByteArray("Channel,Enabled,Freq,Squelch,Code\n") + good
                                     << QByteArray("line 1: the first row must be the header");
    // The header must have its columns in this exact order, not only the right names.
    QTest::newRow("header columns moved") << QByteArray("Channel,Frequency,Enabled,Squelch,Code\n") + good
                                          << QByteArray("line 1: the first row must be the header");
    QTest::newRow("four fields") << kHeader + "3,yes,155.225,CTCSS\n"
                                 << QByteArray("line 2: 4 fields, a row needs 5");
    QTest::newRow("six fields") << kHeader + good + "4,yes,155.225,CTCSS,100.0,\n"
                                << QByteArray("line 3: 6 fields, a row needs 5");
    QTest::newRow("quote not closed") << kHeader + "3,yes,\"155.225,CTCSS,100.0\n"
                                      << QByteArray("line 2: a quoted field is not closed");
    QTest::newRow("text after quote") << kHeader + "3,yes,\"155\".225,CTCSS,100.0\n"
                                      << QByteArray("line 2: text after the closing quote of field 3");
    QTest::newRow("text after a quoted field") << kHeader + "3,yes,\"155.225\"x,CTCSS,100.0\n"
                                               << QByteArray("line 2: text after the closing quote of field 3");
    QTest::newRow("quote inside field") << kHeader + "3,yes,155\"225,CTCSS,100.0\n"
                                        << QByteArray("line 2: a quote inside unquoted field 3");
    QTest::newRow("channel 0") << kHeader + "0,yes,155.225,CTCSS,100.0\n"
                               << QByteArray("line 2: Channel must be a number from 1 to 16, not '0'");
    QTest::newRow("channel 17") << kHeader + "17,yes,155.225,CTCSS,100.0\n"
                                << QByteArray("line 2: Channel must be a number from 1 to 16, not '17'");
    QTest::newRow("channel empty") << kHeader + ",yes,155.225,CTCSS,100.0\n"
                                   << QByteArray("line 2: Channel must be a number from 1 to 16, not ''");
    QTest::newRow("channel twice") << kHeader + good + "4,yes,155.225,CTCSS,100.0\n" + good
                                   << QByteArray("line 4: channel 3 is already given on line 2");
    QTest::newRow("enabled maybe") << kHeader + "3,maybe,155.225,CTCSS,100.0\n"
                                   << QByteArray("line 2: Enabled must be yes or no, not 'maybe'");
    // 174.005 lies above the band's 174 and is refused.
    QTest::newRow("above the band") << kHeader + "3,yes,174.005,CTCSS,100.0\n"
                                    << QByteArray("line 2: Frequency 174.005: Data must be in the range of 150-174");
    // 149.999 is refused too, and the message adds the value it would become on the channel step.
    QTest::newRow("below the band, cut down") << kHeader + "3,yes,149.999,CTCSS,100.0\n"
                                              << QByteArray("Data must be in the range of 150-174 (on the channel "
                                                            "step it is 149.99500)");
    // A disabled row's frequency is still checked against the band.
    QTest::newRow("frequency of a disabled row") << kHeader + "3,no,450,CTCSS,100.0\n"
                                                 << QByteArray("line 2: Frequency 450: Data must be in the range");
    QTest::newRow("frequency empty") << kHeader + "3,yes,,CTCSS,100.0\n"
                                     << QByteArray("line 2: Frequency must be a frequency in MHz");
    QTest::newRow("frequency words") << kHeader + "3,yes,155.225MHz,CTCSS,100.0\n"
                                     << QByteArray("line 2: Frequency must be a frequency in MHz");
    QTest::newRow("frequency exponent") << kHeader + "3,yes,1.55e2,CTCSS,100.0\n"
                                        << QByteArray("line 2: Frequency must be a frequency in MHz");
    QTest::newRow("squelch unknown") << kHeader + "3,yes,155.225,PL,100.0\n"
                                     << QByteArray("line 2: Squelch must be one of Carrier, CTCSS, DCS, INV DCS");
    QTest::newRow("dcs code for a tone") << kHeader + "3,yes,155.225,CTCSS,023\n"
                                         << QByteArray("line 2: Code '023' is not an entry of the CTCSS list");
    QTest::newRow("tone for a dcs code") << kHeader + "3,yes,155.225,INV DCS,100.0\n"
                                         << QByteArray("line 2: Code '100.0' is not an entry of the INV DCS list");
    QTest::newRow("code for carrier") << kHeader + "3,yes,155.225,Carrier,67.0\n"
                                      << QByteArray("line 2: Code must be ---- or empty for Carrier, not '67.0'");
    QTest::newRow("dashes for a tone") << kHeader + "3,yes,155.225,CTCSS,----\n"
                                       << QByteArray("line 2: Code '----' is not an entry of the CTCSS list");
    QTest::newRow("semicolon list, one bad row")
        << QByteArray("Channel;Enabled;Frequency;Squelch;Code\r\n3;yes;155,225;CTCSS;100\r\n4;yes;155,225;DCS;24\r\n")
        << QByteArray("line 3: Code '24' is not an entry of the DCS list");
    // The separator comes from the header, so a comma row under a semicolon header is a single
    // field.
    QTest::newRow("semicolon header, comma row") << QByteArray("Channel;Enabled;Frequency;Squelch;Code\n") + good
                                                 << QByteArray("line 2: 1 fields, a row needs 5");
    // In a comma list, "155,225" splits into two fields, which makes six.
    QTest::newRow("decimal comma in a comma list") << kHeader + "3,yes,155,225,CTCSS,100.0\n"
                                                   << QByteArray("line 2: 6 fields, a row needs 5");
    QTest::newRow("good rows, one bad last") << kHeader + good + "\r\n\r\n5,yes,155.225,DCS,999\r\n"
                                             << QByteArray("line 5: Code '999' is not an entry of the DCS list");
    QTest::newRow("lone CR line ends, one bad row") << QByteArray("Channel,Enabled,Frequency,Squelch,Code\r") + good.trimmed()
                                                           + "\r\r5,yes,155.225,DCS,999\r"
                                                    << QByteArray("line 4: Code '999' is not an entry of the DCS list");
    QTest::newRow("UTF-16 without its mark") << Utf16(kHeader + good, false)
                                             << QByteArray(": UTF-16 text without a byte-order mark: save it as "
                                                           "UTF-8, or as Unicode text with its mark");
    // The 133 bytes are the 2-byte mark, 65 characters as 130 bytes of UTF-16, and one stray
    // newline.
    QTest::newRow("UTF-16 of an odd length") << QByteArray("\xFF\xFE") + Utf16(kHeader + good, false) + "\n"
                                             << QByteArray(": UTF-16 text of an odd number of bytes (133): it is "
                                                           "cut short");
    // A header ending in a separator makes each row need six fields, the last one empty.
    QTest::newRow("separator ending the header only")
        << QByteArray("Channel,Enabled,Frequency,Squelch,Code,\n") + good
        << QByteArray("line 2: 5 fields, a row of this list needs 6 (Channel,Enabled,Frequency,Squelch,Code and an "
                      "empty one, as the header ends with a separator)");
    QTest::newRow("separator ending the header, a field after the rows'")
        << QByteArray("Channel,Enabled,Frequency,Squelch,Code,\n3,yes,155.225,CTCSS,100.0,x\n")
        << QByteArray("line 2: field 6 must be empty, as the header ends with a separator, not 'x'");
    // The other way round, a row with a trailing separator under a plain header has one field too
    // many.
    QTest::newRow("separator ending the rows only") << kHeader + "3,yes,155.225,CTCSS,100.0,\n"
                                                    << QByteArray("line 2: 6 fields, a row needs 5");
    // clang-format on
}

void TestCliFiles::importRefused()
{
    QFETCH(QByteArray, csv);
    QFETCH(QByteArray, message);
    WriteFile(m_csv, csv);
    const Run run = RunCli({"import", "--csv", m_csv, m_file});
    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.contains(message), run.err.constData());
    // UTF-16 messages follow the CSV path directly, and row messages follow it with " line ". Only
    // the empty-file message names no line.
    if (message.startsWith(": UTF-16"))
        QVERIFY2(run.err.contains(m_csv.toUtf8() + message), run.err.constData());
    else if (!message.startsWith("empty"))
        QVERIFY2(run.err.contains(m_csv.toUtf8() + " line "), run.err.constData());
    // Every byte on standard error apart from newline must be printable: nothing below 0x20, no
    // 0x7F and no 0x9B, so a CSV field cannot send control sequences to the terminal.
    for (const char c : run.err)
        QVERIFY2(c == '\n' || (uchar(c) >= 0x20 && uchar(c) != 0x7F && uchar(c) != 0x9B), run.err.toHex().constData());
    // A refused import leaves the data file at the default bytes.
    QCOMPARE(Hex(ReadFile(m_file)), Hex(DefaultBytes()));
}

void TestCliFiles::importCommandRefused_data()
{
    // clang-format off
    QTest::addColumn<QStringList>("args");  // CSV and FILE stand for the two paths
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("missing csv") << QStringList{"--csv", "NOCSV", "FILE"} << true << QByteArray("no such file");
    QTest::newRow("missing file") << QStringList{"--csv", "CSV", "FILE"} << false << QByteArray("no such file");
    QTest::newRow("without --csv") << QStringList{"CSV", "FILE"} << true
                                   << QByteArray("usage: qtx750-cli import --csv CSV FILE");
    QTest::newRow("three paths") << QStringList{"--csv", "CSV", "FILE", "FILE"} << true
                                 << QByteArray("usage: qtx750-cli import --csv CSV FILE");
    QTest::newRow("csv is a folder") << QStringList{"--csv", "FOLDER", "FILE"} << true << QByteArray("is a folder");
    // The data file given as the CSV is read as text and fails at its first row, not at a path
    // check.
    QTest::newRow("data file as csv") << QStringList{"--csv", "FILE", "FILE"} << true
                                      << QByteArray("line 1: the first row must be the header");
    // clang-format on
}

void TestCliFiles::importCommandRefused()
{
    QFETCH(QStringList, args);
    QFETCH(bool, fileExists);
    QFETCH(QByteArray, message);
    // A valid CSV, so that only the arguments or the paths can cause the refusal.
    WriteFile(m_csv, kHeader + "3,yes,155.225,CTCSS,100.0\n");
    if (!fileExists)
        QVERIFY(QFile::remove(m_file));
    QVERIFY(QDir(m_folder->path()).mkdir("folder"));
    const Run run = RunCli(commandLine("import", args));
    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.contains(message), run.err.constData());
    QCOMPARE(Hex(ReadFile(m_file)), fileExists ? Hex(DefaultBytes()) : Hex("(missing)"));
}

void TestCliFiles::roundTrip_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("default image") << DefaultBytes();
    QTest::newRow("odd band 5 image") << OddBand5Image();
    QTest::newRow("odd band 0 words") << OddBand0Image();
    // clang-format on
}

void TestCliFiles::roundTrip()
{
    QFETCH(QByteArray, data);
    WriteFile(m_file, data);
    const QString copy = path("COPY.QTX");
    // A copy with the same bytes, for the diff at the end.
    WriteFile(copy, data);
    QCOMPARE(RunCli({"export", "--csv", m_csv, m_file}).status, 0);
    // Export followed by import must give back every byte, odd ones included, since each row
    // repeats what its channel shows.
    const Run run = RunCli({"import", "--csv", m_csv, m_file});
    QVERIFY2(run.status == 0, run.err.constData());
    QCOMPARE(Hex(ReadFile(m_file)), Hex(data));
    // diff agrees: status 0 means no difference at all.
    QCOMPARE(RunCli({"diff", copy, m_file}).status, 0);

    // Carried through a spreadsheet: CR LF line ends and every field quoted.
    QByteArray quoted;
    // Each line is split on commas and every field quoted, so 1,yes becomes "1","yes", with CR LF
    // at the end.
    for (const QByteArray &line : ReadFile(m_csv).split('\n')) {
        if (!line.isEmpty())
            quoted += "\"" + line.split(',').join("\",\"") + "\"\r\n";
    }
    WriteFile(m_csv, quoted);
    QCOMPARE(RunCli({"import", "--csv", m_csv, m_file}).status, 0);
    QCOMPARE(Hex(ReadFile(m_file)), Hex(data));

    // Saved again by a spreadsheet: every value in another spelling, still no edit.
    QCOMPARE(RunCli({"export", "--csv", m_csv, m_file}).status, 0);
    // The fresh export is respelt by AsSpreadsheetSaves. Each spelling must read as what the
    // channel already shows, so no record is rewritten.
    WriteFile(m_csv, AsSpreadsheetSaves(ReadFile(m_csv)));
    const Run again = RunCli({"import", "--csv", m_csv, m_file});
    QVERIFY2(again.status == 0, again.err.constData());
    QCOMPARE(Hex(ReadFile(m_file)), Hex(data));
}

void TestCliFiles::diffTellsWordsTheBoxShowsAlike()
{
    // -45 MHz and -44.995 MHz both show as 000.00000: diff still names the change.
    WriteFile(m_file, PatchedDefault(RecordAt(3), "00 00"));
    const QString b = path("B.QTX");
    // Both words show as 000.00000, so only the decoded values added in parentheses tell them
    // apart.
    WriteFile(b, PatchedDefault(RecordAt(3), "00 01"));
    const Run run = RunCli({"diff", m_file, b});
    QCOMPARE(run.status, 1);
    QCOMPARE(run.out,
             QByteArray("channel 3 frequency: \"000.00000\" (decodes to -45 MHz) -> \"000.00000\" "
                        "(decodes to -44.995 MHz)\n"));
}

void TestCliFiles::importSpreadsheetForms_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray ch3 = PatchedDefault(RecordAt(3), "9C 6D 03 0D");  // 155.225, CTCSS 100.0
    const QByteArray ch9 = PatchedDefault(RecordAt(9), "A0 A2 07 01");  // DCS 023
    // The separator, whether comma, semicolon or tab, is taken from the header.
    QTest::newRow("semicolons") << QByteArray("Channel;Enabled;Frequency;Squelch;Code\n3;yes;155.225;CTCSS;100.0\n")
                                << ch3;
    QTest::newRow("tabs") << QByteArray("Channel\tEnabled\tFrequency\tSquelch\tCode\n3\tyes\t155.225\tCTCSS\t100.0\n")
                          << ch3;
    QTest::newRow("tabs with an empty code") << QByteArray("Channel\tEnabled\tFrequency\tSquelch\tCode\n"
                                                           "9\tyes\t160.61\tDCS\t\n")
                                             << ch9;
    // With semicolons as separators, decimal commas are read in both the frequency and the code.
    QTest::newRow("semicolons and decimal commas")
        << QByteArray("Channel;Enabled;Frequency;Squelch;Code\n3;yes;155,225;CTCSS;100,0\n") << ch3;
    QTest::newRow("quoted semicolon fields")
        << QByteArray("\"Channel\";\"Enabled\";\"Frequency\";\"Squelch\";\"Code\"\r\n"
                      "\"3\";\"yes\";\"155.225\";\"CTCSS\";\"100.0\"\r\n")
        << ch3;
    QTest::newRow("byte order mark, CR LF")
        << QByteArray("\xEF\xBB\xBF") + kHeader.trimmed() + "\r\n3,yes,155.225,CTCSS,100.0\r\n" << ch3;
    // Codes are matched by value: "100", "100.00" and "100.0" are the same tone, and "23" and
    // "023" the same DCS code.
    QTest::newRow("tone without .0") << kHeader + "3,yes,155.225,CTCSS,100\n" << ch3;
    QTest::newRow("tone with two decimals") << kHeader + "3,yes,155.225,CTCSS,100.00\n" << ch3;
    QTest::newRow("DCS without leading zero") << kHeader + "9,yes,160.61,DCS,23\n" << ch9;
    QTest::newRow("squelch names in any case") << kHeader + "3,yes,155.225,ctcss,100.0\n9,yes,160.61,dcs,023\n"
                                               << Patched(ch3, RecordAt(9), "A0 A2 07 01");
    QTest::newRow("INV DCS in lower case") << kHeader + "9,yes,160.61,inv dcs,23\n"
                                           << PatchedDefault(RecordAt(9), "A0 A2 0F 01");
    // Rows of nothing but separators or blanks after the data are skipped.
    QTest::newRow("blank trailing rows") << kHeader + "3,yes,155.225,CTCSS,100.0\n,,,,\n,,,,\n\n" << ch3;
    QTest::newRow("blank trailing rows, semicolons")
        << QByteArray("Channel;Enabled;Frequency;Squelch;Code\r\n3;yes;155.225;CTCSS;100.0\r\n;;;;\r\n  \r\n") << ch3;
    QTest::newRow("TRUE and FALSE") << kHeader + "3,TRUE,155.225,CTCSS,100.0\n4,FALSE,160.61,Carrier,----\n"
                                    << Patched(ch3, RecordAt(4) + 2, "00");
    // "Unicode text": UTF-16 with its byte-order mark, tabs and CR LF.
    const QByteArray tabbed = "Channel\tEnabled\tFrequency\tSquelch\tCode\r\n3\tyes\t155.225\tCTCSS\t100.0\r\n";
    // The mark FF FE means little-endian and FE FF big-endian; after it, the text reads as the
    // tabbed list.
    QTest::newRow("UTF-16 LE with its mark") << QByteArray("\xFF\xFE") + Utf16(tabbed, false) << ch3;
    QTest::newRow("UTF-16 BE with its mark") << QByteArray("\xFE\xFF") + Utf16(tabbed, true) << ch3;
    QTest::newRow("lone CR line ends") << QByteArray("Channel,Enabled,Frequency,Squelch,Code\r"
                                                     "3,yes,155.225,CTCSS,100.0\r9,yes,160.61,DCS,023\r")
                                       << Patched(ch3, RecordAt(9), "A0 A2 07 01");
    // A separator at the end of the header and of every row makes a sixth, empty field, which is
    // accepted because the header has it too.
    QTest::newRow("a separator ending every row") << QByteArray("Channel,Enabled,Frequency,Squelch,Code,\n"
                                                                "3,yes,155.225,CTCSS,100.0,\n9,yes,160.61,DCS,,\n"
                                                                ",,,,,\n")
                                                  << Patched(ch3, RecordAt(9), "A0 A2 07 01");
    QTest::newRow("a semicolon ending every row, decimal commas, lone CR")
        << QByteArray("Channel;Enabled;Frequency;Squelch;Code;\r3;yes;155,225;CTCSS;100,0;\r") << ch3;
    // clang-format on
}

void TestCliFiles::importSpreadsheetForms()
{
    QFETCH(QByteArray, csv);
    QFETCH(QByteArray, expected);
    WriteFile(m_csv, csv);
    const Run run = RunCli({"import", "--csv", m_csv, m_file});
    QVERIFY2(run.status == 0, run.err.constData());
    // Nothing goes to standard error, since every value here is already on the channel step and no
    // cut-down note is printed.
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(Hex(ReadFile(m_file)), Hex(expected));
}

void TestCliFiles::importSaysWhatWasCutDown_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QByteArray>("said");
    QTest::addColumn<QByteArrayList>("words");  // channels 1, 2, ... after the import
    // Row 4 of the list (the header is row 1) was cut down; the others were on the step.
    QTest::newRow("band 3, 12.5 kHz steps")
        << PatchedDefault(0, "01 10 04 00")
        << kHeader + "1,yes,460.0125,Carrier,----\n2,yes,460.01250,Carrier,----\n"
                     "3,yes,460.0130,Carrier,----\n4,yes,460.6125,Carrier,----\n"
        << QByteArray("qtx750-cli: row 4: 460.0130 \u2192 460.01250\n")
        << QByteArrayList{"81 B1", "81 B1", "81 B1"};
    // Band 0 read with the divider 2561: 150.008 snaps to 150.00640, whose word
    // reads 150.00382, as show then prints the channel.
    QTest::newRow("another divider")
        << PatchedDefault(3, "01") << kHeader + "1,yes,150.008,Carrier,----\n"
        << QByteArray("qtx750-cli: row 2: 150.008 \u2192 150.00382\n") << QByteArrayList{"98 68"};
    // clang-format on
}

void TestCliFiles::importSaysWhatWasCutDown()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, csv);
    QFETCH(QByteArray, said);
    QFETCH(QByteArrayList, words);
    WriteFile(m_file, data);
    WriteFile(m_csv, csv);
    const Run run = RunCli({"import", "--csv", m_csv, m_file});
    QCOMPARE(run.status, 0);
    // Standard error must be exactly the one cut-down line.
    QCOMPARE(run.err, said);
    const QByteArray after = ReadFile(m_file);
    // Only the first two bytes of each listed channel, its frequency word, are compared.
    for (int ch = 1; ch <= words.size(); ++ch)
        QCOMPARE(Hex(after.mid(RecordAt(ch), 2)), words.at(ch - 1));
}

void TestCliFiles::importDryRun()
{
    const QByteArray before = OddBand5Image();
    WriteFile(m_file, before);
    // Row 4 for channel 7 repeats what export shows, so it brings no change line. Row 5 for
    // channel 9, 864.2031, is cut down to 864.20000.
    WriteFile(m_csv, kHeader + "1,no,851.0125,Carrier,----\n4,yes,860.6125,dcs,23\n7,yes,999.99999,Carrier,----\n"
                          "9,yes,864.2031,Carrier,----\n");
    // --dry-run prints the changes an import would make and writes nothing.
    const Run run = RunCli({"import", "--dry-run", "--csv", m_csv, m_file});
    QCOMPARE(run.status, 0);
    QCOMPARE(Hex(ReadFile(m_file)), Hex(before));  // nothing written

    // What it prints is what diff says once the list is imported.
    const QString copy = path("COPY.QTX");
    WriteFile(copy, before);
    // A real import on a copy gives the file to diff against.
    QCOMPARE(RunCli({"import", "--csv", m_csv, copy}).status, 0);
    const Run diff = RunCli({"diff", m_file, copy});
    QCOMPARE(diff.status, 1);
    // The dry run's output must equal diff's output line for line.
    QCOMPARE(run.out, diff.out);
    QCOMPARE(run.out,
             QByteArray("channel 1 enabled: true -> false\n"
                        "channel 1 frequency: \"860.61250\" -> \"851.01250\"\n"
                        "channel 4 squelch: \"CTCSS\" -> \"DCS\"\n"
                        "channel 4 code: \"100.0\" -> \"023\"\n"
                        "channel 4 bytes: \"FD C2 F3 0D\" -> \"FD C2 07 01\"\n"
                        "channel 9 enabled: false -> true\n"
                        "channel 9 bytes: \"00 00 00 00\" -> \"00 00 01 01\"\n"));
    QCOMPARE(run.err, QByteArray("qtx750-cli: row 5: 864.2031 \u2192 864.20000\n"));
}

void TestCliFiles::importDryRunRefused()
{
    WriteFile(m_csv, kHeader + "3,yes,155.225,CTCSS,100.0\n4,yes,175,Carrier,----\n");
    const Run run = RunCli({"import", "--dry-run", "--csv", m_csv, m_file});
    QCOMPARE(run.status, 2);
    // A refused dry run prints no change list: the whole list is checked before any change is
    // printed.
    QCOMPARE(run.out, QByteArray());
    QVERIFY2(run.err.contains("line 3: Frequency 175: Data must be in the range of 150-174"), run.err.constData());
    // The data file keeps its default bytes.
    QCOMPARE(Hex(ReadFile(m_file)), Hex(DefaultBytes()));
}

QTEST_GUILESS_MAIN(TestCliFiles)
#include "tst_cli_files.moc"
