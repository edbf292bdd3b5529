/*
 * Qt test cases for the data-file and help-file code. ReadDataFile and WriteDataFile move a
 * MemoryImage to and from disk, and they return a DataFileResult that converts to false on failure
 * and then carries an error kind and detail text. ExtensionOf splits a path. ReadHelpSection takes
 * the body under a '~' heading from a LineSource. Help text is read both from an in-memory
 * StringLineSource and from real files opened with OpenHelpFile, and one source is queried many
 * times to show that each lookup starts over. Each test works inside its own QTemporaryDir, which
 * removes its files when the test ends.
 */
#include "image/data_file.h"
#include "image/help_section.h"
#include "support/image_bytes.h"
#include "support/string_line_source.h"

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace qtx;
using qtx::test::FileBytes;
using qtx::test::ImageBytes;
using qtx::test::StringLineSource;

namespace {

// Builds the default image, then overwrites every byte from index 80 up to kImageSize with 0xFF
// minus its index, so that index 80 becomes 0xAF. The round-trip tests therefore also carry
// non-default bytes in the tail of the image.
MemoryImage SampleImage()
{
    MemoryImage image;
    BandContext band;
    InitDefaultImage(image, band);
    for (int i = 80; i < kImageSize; ++i)
        image.set(i, uint8_t(0xFF - i));  // kept bytes must travel too
    return image;
}

// Writes the bytes exactly as given. The tests use it to plant hand-made files, such as a
// corrupted image or help text with CR-LF line ends, for the code under test to read.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Help text for the in-memory section tests. It has a preamble before any heading, a body line
// that starts with a blank and then '~', a lower-case heading, a heading with extra words, a
// repeated heading, an empty body and a heading on the last line.
std::vector<std::string> HelpLines()
{
    return {"QTX750 help, lines before the first heading belong to nothing",
            "~ABOUT",
            "QTX-750 Programmer",
            "",
            "  indented line",
            " ~ a blank first, so still body",
            "~band in lower case",
            "wrong section",
            "~BAND",
            "Pick the band.",
            "~COR POLARITY and more words",
            "first cor",
            "~COR",
            "second cor",
            "~SCAN SPEED",
            "~DCS TIME",
            "last body line",
            "~LAST"};
}

}  // namespace

class TestImageIo : public QObject
{
    Q_OBJECT

private slots:
    void readMissingFile();
    void readRefusesDividerZero();
    void writeThenReadIsSameImage();
    void writeReplacesLongerFileAndKeepsMode();
    void writeIntoMissingFolderFails();
    void extensionOf_data();
    void extensionOf();

    void helpSection_data();
    void helpSection();
    void helpLookupRewinds();
    void helpSectionIsBounded_data();
    void helpSectionIsBounded();
    void helpFileWithAHugeLine();
    void helpFileWithCrLf();
    void helpFileMissing();
};

void TestImageIo::readMissingFile()
{
    QTemporaryDir dir;
    // A path that does not exist gives a result that converts to false, has kind Missing and has
    // the fixed detail "no such file".
    const DataFileResult<MemoryImage> read = ReadDataFile(dir.filePath("none.QTX").toStdString());
    QVERIFY(!read);
    QVERIFY(read.kind() == DataFileError::Missing);
    QCOMPARE(read.detail(), std::string("no such file"));
}

void TestImageIo::readRefusesDividerZero()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("zero.QTX");
    QByteArray bytes = ImageBytes(SampleImage());
    // Bytes 2 and 3 hold the reference divider, high byte first. Clearing both makes the divider
    // zero, which ReadDataFile reports as Unusable instead of returning an image.
    bytes[2] = 0;
    bytes[3] = 0;
    WriteFile(path, bytes);
    const DataFileResult<MemoryImage> refused = ReadDataFile(path.toStdString());
    QVERIFY(!refused);
    QVERIFY(refused.kind() == DataFileError::Unusable);
    // Byte 3 alone is enough to make it usable.
    bytes[3] = 1;
    WriteFile(path, bytes);
    QVERIFY(ReadDataFile(path.toStdString()));
}

void TestImageIo::writeThenReadIsSameImage()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("QTX750.QTX");
    QVERIFY(WriteDataFile(path.toStdString(), SampleImage()));
    // The file holds exactly the bytes ImageBytes gives, with nothing before or after them, and
    // reading it back yields an equal MemoryImage.
    QCOMPARE(FileBytes(path), ImageBytes(SampleImage()));
    const DataFileResult<MemoryImage> read = ReadDataFile(path.toStdString());
    QVERIFY(read);
    QVERIFY(read.value() == SampleImage());
    // Nothing but the file itself is left in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"QTX750.QTX"});
}

void TestImageIo::writeReplacesLongerFileAndKeepsMode()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("old.QTX");
    // The planted 300-byte file is longer than the image, so the write must leave none of the old
    // 0x11 tail behind; the byte comparison below would catch any left over.
    WriteFile(path, QByteArray(300, '\x11'));
    // Mode 0640 is set before the write and checked after it, so the write must keep the
    // permissions of the file it replaces.
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    QVERIFY(WriteDataFile(path.toStdString(), SampleImage()));
    QCOMPARE(FileBytes(path), ImageBytes(SampleImage()));
    struct stat info;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    QCOMPARE(int(info.st_mode & 0777), 0640);
}

void TestImageIo::writeIntoMissingFolderFails()
{
    QTemporaryDir dir;
    // Three folder levels under the temporary folder do not exist. The write fails as CannotWrite
    // with that reason in its detail, and it creates neither the folders nor the file.
    const QString path = dir.filePath("no/such/folder/x.QTX");
    const DataFileResult<> written = WriteDataFile(path.toStdString(), SampleImage());
    QVERIFY(!written);
    QVERIFY(written.kind() == DataFileError::CannotWrite);
    QVERIFY(written.detail().find("there is no folder") != std::string::npos);
    QVERIFY(!QFile::exists(path));

    // A folder standing where the file should go is not replaced.
    QVERIFY(QDir(dir.path()).mkdir("taken.QTX"));
    const DataFileResult<> overFolder = WriteDataFile(dir.filePath("taken.QTX").toStdString(), SampleImage());
    QVERIFY(!overFolder);
    QVERIFY(overFolder.kind() == DataFileError::CannotWrite);
    QVERIFY(QFileInfo(dir.filePath("taken.QTX")).isDir());
}

void TestImageIo::extensionOf_data()
{
    // clang-format off
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("extension");
    // The extension is the text after the last dot of the last path component, with its case kept.
    // A dot that appears only in a folder name, or only at the very end, gives an empty extension.
    QTest::newRow("lower") << "ABC.qtx" << "qtx";
    QTest::newRow("mixed") << "/tmp/ABC.Qtx" << "Qtx";
    QTest::newRow("none") << "ABC" << "";
    QTest::newRow("dot in folder only") << "/data.d/ABC" << "";
    QTest::newRow("last dot wins") << "a.b.QTX" << "QTX";
    QTest::newRow("trailing dot") << "ABC." << "";
    QTest::newRow("txt") << "ABC.txt" << "txt";
    // clang-format on
}

void TestImageIo::extensionOf()
{
    QFETCH(QString, path);
    QFETCH(QString, extension);
    QCOMPARE(QString::fromStdString(ExtensionOf(path.toStdString())), extension);
}

void TestImageIo::helpSection_data()
{
    // clang-format off
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QStringList>("lines");
    // A line counts as a heading only when '~' is its first character, and matching is
    // case-sensitive. The topic matches a heading that starts with it, and the first such heading
    // wins. The body runs up to the next line that starts with '~', whatever its case, or to the
    // end of the input.
    QTest::newRow("about") << "~ABOUT"
                           << QStringList{"QTX-750 Programmer", "", "  indented line", " ~ a blank first, so still body"};
    QTest::newRow("lower-case heading not found") << "~BAND" << QStringList{"Pick the band."};
    QTest::newRow("longer heading, first wins") << "~COR" << QStringList{"first cor"};
    // ~SCAN SPEED is followed at once by another heading and ~LAST ends the input, so both give an
    // empty list. Unknown topics also give an empty list rather than an error.
    QTest::newRow("empty body") << "~SCAN SPEED" << QStringList{};
    QTest::newRow("body to next heading") << "~DCS TIME" << QStringList{"last body line"};
    QTest::newRow("heading is last line") << "~LAST" << QStringList{};
    QTest::newRow("no such topic") << "~ENABLE" << QStringList{};
    QTest::newRow("case-sensitive") << "~about" << QStringList{};
    QTest::newRow("longer than any line") << "~ABOUT THE PROGRAMMER AND MORE" << QStringList{};
    // clang-format on
}

void TestImageIo::helpSection()
{
    QFETCH(QString, topic);
    QFETCH(QStringList, lines);
    StringLineSource source(HelpLines());
    QStringList got;
    // The std::string lines are gathered into a QStringList so they can be compared with the row's
    // expected list.
    for (const std::string &line : ReadHelpSection(source, topic.toStdString()))
        got << QString::fromStdString(line);
    QCOMPARE(got, lines);
}

void TestImageIo::helpLookupRewinds()
{
    StringLineSource source(HelpLines());
    // Three lookups on one source, where the second goes back to a heading earlier in the text.
    // Each call must start from the beginning of the source, so the order of the calls does not
    // change the results.
    const auto band = ReadHelpSection(source, "~BAND");
    const auto about = ReadHelpSection(source, "~ABOUT");
    QCOMPARE(int(about.size()), 4);
    QVERIFY(ReadHelpSection(source, "~BAND") == band);
}

void TestImageIo::helpSectionIsBounded_data()
{
    // clang-format off
    QTest::addColumn<int>("lineLength");
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<int>("shownLines");   // lines of the section shown
    QTest::addColumn<bool>("lineCut");     // the last shown line is cut with a note
    QTest::addColumn<bool>("sectionCut");  // the section ends with its note
    // The rows set how many body lines are shown and which notes follow them. The line-cut note
    // comes right after the cut line, and the section-cut note comes last.
    const int limit = int(kHelpLineLimit);
    QTest::newRow("line at the limit") << limit << 1 << 1 << false << false;
    QTest::newRow("line one beyond") << limit + 1 << 1 << 1 << true << false;
    QTest::newRow("ten megabyte line") << 10 * 1024 * 1024 << 1 << 1 << true << false;
    // 1023 bytes and the line end make 1 KiB a line: 64 lines fill the section.
    QTest::newRow("section at the limit") << 1023 << 64 << 64 << false << false;
    QTest::newRow("section one line beyond") << 1023 << 65 << 64 << false << true;
    // A million empty lines stop after kHelpLineLimit shown lines, followed by the section-cut
    // note.
    QTest::newRow("a million empty lines") << 0 << 1000000 << limit << false << true;
    // clang-format on
}

void TestImageIo::helpSectionIsBounded()
{
    QFETCH(int, lineLength);
    QFETCH(int, lineCount);
    QFETCH(int, shownLines);
    QFETCH(bool, lineCut);
    QFETCH(bool, sectionCut);
    std::vector<std::string> file{"~ABOUT"};
    // The section under test is lineCount copies of a line made of lineLength 'x' characters, and
    // a second section follows it. This lets the test check that truncation leaves the ~BAND
    // lookup unaffected.
    file.insert(file.end(), std::size_t(lineCount), std::string(std::size_t(lineLength), 'x'));
    file.push_back("~BAND");
    file.push_back("band text");
    StringLineSource source(std::move(file));

    const std::vector<std::string> lines = ReadHelpSection(source, "~ABOUT");
    const int notes = (lineCut ? 1 : 0) + (sectionCut ? 1 : 0);
    QCOMPARE(int(lines.size()), shownLines + notes);
    // The first line shown is the input line cut to at most kHelpLineLimit characters. A line
    // exactly at the limit keeps all of its characters.
    QCOMPARE(lines.front().size(), std::min(std::size_t(lineLength), kHelpLineLimit));
    if (lineCut)
        QCOMPARE(lines.at(std::size_t(shownLines)), std::string(kHelpLineCutNote));
    if (sectionCut)
        QCOMPARE(lines.back(), std::string(kHelpSectionCutNote));
    // When no note is expected, the last line shown is the last input line, in full.
    if (!notes)
        QCOMPARE(lines.back(), std::string(std::size_t(lineLength), 'x'));
    // The next section is found as ever.
    QCOMPARE(ReadHelpSection(source, "~BAND"), std::vector<std::string>{"band text"});
}

void TestImageIo::helpFileWithAHugeLine()
{
    // A ten-megabyte line, before the heading and inside a section, read from
    // the file: neither is held whole, the heading search steps over the first.
    QTemporaryDir dir;
    const QString path = dir.filePath("QTX750.HLP");
    const QByteArray huge(10 * 1024 * 1024, 'y');
    // The first 10 MiB line comes before ~ABOUT, the second comes inside it after "first", and the
    // third ends the file after ~BAND with no line end.
    WriteFile(path, huge + "\r\n~ABOUT\r\nfirst\r\n" + huge + "\r\nlast\r\n~BAND\r\n" + huge);
    std::unique_ptr<LineSource> file = OpenHelpFile(path.toStdString());
    QVERIFY(file);
    const std::vector<std::string> about = ReadHelpSection(*file, "~ABOUT");
    // The four entries are "first", the huge line cut to kHelpLineLimit, its line-cut note and the
    // section-cut note. The line "last" is not shown.
    QCOMPARE(about.size(), std::size_t(4));
    QCOMPARE(about[0], std::string("first"));
    QCOMPARE(about[1], std::string(kHelpLineLimit, 'y'));
    QCOMPARE(about[2], std::string(kHelpLineCutNote));
    // The cut line alone fills the section: what follows is cut as well.
    QCOMPARE(about[3], std::string(kHelpSectionCutNote));
    const std::vector<std::string> band = ReadHelpSection(*file, "~BAND");
    // The trailing huge line has no line end, yet it still yields a cut line followed by its note.
    QCOMPARE(band.size(), std::size_t(2));
    QCOMPARE(band[1], std::string(kHelpLineCutNote));
}

void TestImageIo::helpFileWithCrLf()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("QTX750.HLP");
    // The carriage return is stripped from each line, and the empty line between two CR-LF pairs
    // is kept as an empty string. Looking up ~ABOUT again after ~BAND reads the same lines from
    // the file.
    WriteFile(path, "~ABOUT\r\nline one\r\n\r\nline three\r\n~BAND\r\nband text\r\n");
    std::unique_ptr<LineSource> file = OpenHelpFile(path.toStdString());
    QVERIFY(file);
    const std::vector<std::string> about = ReadHelpSection(*file, "~ABOUT");
    QCOMPARE(about, (std::vector<std::string>{"line one", "", "line three"}));
    QCOMPARE(ReadHelpSection(*file, "~BAND"), std::vector<std::string>{"band text"});
    QCOMPARE(ReadHelpSection(*file, "~ABOUT"), about);
}

void TestImageIo::helpFileMissing()
{
    QTemporaryDir dir;
    // OpenHelpFile gives an empty pointer both for a missing file and for a path that names a
    // folder.
    QVERIFY(!OpenHelpFile(dir.filePath("QTX750.HLP").toStdString()));
    QVERIFY(!OpenHelpFile(dir.path().toStdString()));
}

QTEST_GUILESS_MAIN(TestImageIo)
#include "tst_image_io.moc"
