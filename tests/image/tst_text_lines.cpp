// Reading text files as spreadsheets save them: lines, CSV fields, and the
// blanks and letter case the channel list and the fleet manifest ignore.
#include "image/text_lines.h"

#include <QtTest>

using namespace qtx;

namespace {

// Converts to QStringList so that QCOMPARE prints both lists when they differ.
QStringList Texts(const std::vector<std::string> &texts)
{
    QStringList out;
    for (const std::string &text : texts)
        out << QString::fromStdString(text);
    return out;
}

}  // namespace

class TestTextLines : public QObject
{
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
    void spreadsheetLines_data();
    void spreadsheetLines();
    void csvQuoting_data();
    void csvQuoting();
    void csvFieldReadsBack_data();
    void csvFieldReadsBack();
    void trimmedAndLowered_data();
    void trimmedAndLowered();
};

// These rows pin down TextLines: LF ends a line and a CR just before it is dropped, a final line
// needs no end, a leading UTF-8 byte-order mark is skipped, empty lines are kept, and a CR not
// followed by LF stays in the text.
void TestTextLines::lines_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("LF") << QByteArray("a\nb\n") << QStringList{"a", "b"};
    QTest::newRow("CR LF, last line without its end") << QByteArray("a\r\nb") << QStringList{"a", "b"};
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBFport\n") << QStringList{"port"};
    QTest::newRow("empty lines kept") << QByteArray("\n\r\nx\n") << QStringList{"", "", "x"};
    QTest::newRow("a CR inside a line stays") << QByteArray("a\rb\n") << QStringList{"a\rb"};
    QTest::newRow("nothing") << QByteArray() << QStringList{};
    // clang-format on
}

void TestTextLines::lines()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, lines);
    QCOMPARE(Texts(TextLines(text.toStdString())), lines);
}

void TestTextLines::spreadsheetLines_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("error");  // a part of it; "" when read

    // The same text in both byte orders, each opened by its byte-order mark, must give the three
    // lines of decoded; the last of them is a character that UTF-16 writes as a surrogate pair.
    const QByteArray le = QByteArray::fromHex("FFFE" "4100 0900 E900 0D00 0A00 3D26 0D00 3DD8 00DE");
    const QByteArray be = QByteArray::fromHex("FEFF" "0041 0009 00E9 000D 000A 263D 000D D83D DE00");
    const QStringList decoded{QString::fromUtf8("A\t\u00E9"), QString::fromUtf8("\u263D"),
                              QString::fromUtf8("\U0001F600")};
    QTest::newRow("UTF-16 LE with its mark") << le << decoded << "";
    QTest::newRow("UTF-16 BE with its mark") << be << decoded << "";
    // A mark with no text after it reads as no lines and no error.
    QTest::newRow("UTF-16 mark alone") << QByteArray::fromHex("FFFE") << QStringList{} << "";
    // Unlike TextLines, SpreadsheetLines ends a line at a lone CR too, so "\r\r" yields the empty
    // third line.
    QTest::newRow("lone CR ends") << QByteArray("a\rb\r\rc") << QStringList{"a", "b", "", "c"} << "";
    QTest::newRow("CR LF, LF and CR mixed") << QByteArray("a\r\nb\nc\rd\r\n") << QStringList{"a", "b", "c", "d"}
                                            << "";
    QTest::newRow("UTF-8 mark") << QByteArray("\xEF\xBB\xBFx\r") << QStringList{"x"} << "";
    QTest::newRow("nothing") << QByteArray() << QStringList{} << "";
    // On each error the expected lines are empty, and the error text only has to contain the
    // expected part.
    QTest::newRow("UTF-16 LE without a mark") << QByteArray::fromHex("43006800") << QStringList{}
                                              << "UTF-16 text without a byte-order mark";
    QTest::newRow("UTF-16 BE without a mark") << QByteArray::fromHex("00430068") << QStringList{}
                                              << "UTF-16 text without a byte-order mark";
    // Six bytes from the hex plus 'x' make 7; the count includes the two bytes of the mark.
    QTest::newRow("UTF-16 of an odd length") << QByteArray::fromHex("FFFE43006800") + 'x' << QStringList{}
                                             << "UTF-16 text of an odd number of bytes (7)";
    // Byte offsets count from the start of the data, the mark included, so the first unit after
    // the mark sits at byte 2 and the one after it at byte 4.
    QTest::newRow("UTF-16 high surrogate alone") << QByteArray::fromHex("FFFE3DD84100") << QStringList{}
                                                 << "broken surrogate pair at byte 2";
    QTest::newRow("UTF-16 low surrogate first") << QByteArray::fromHex("FEFF0041DE00") << QStringList{}
                                                << "broken surrogate pair at byte 4";
    QTest::newRow("UTF-16 cut after a high surrogate") << QByteArray::fromHex("FFFE3DD8") << QStringList{}
                                                       << "broken surrogate pair at byte 2";
    // clang-format on
}

void TestTextLines::spreadsheetLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    QFETCH(QString, error);
    const ListLines read = SpreadsheetLines(bytes.toStdString());
    QCOMPARE(Texts(read.lines), lines);
    // A row with no expected error demands an empty error; otherwise only a containing match is
    // needed, and the actual error is printed when it fails.
    if (error.isEmpty())
        QCOMPARE(QString::fromStdString(read.error), QString());
    else
        QVERIFY2(QString::fromStdString(read.error).contains(error), read.error.c_str());
}

void TestTextLines::csvQuoting_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<char>("separator");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<int>("quoting");  // CsvQuoting
    // badField is the 1-based number of the field that broke the quoting rules, and 0 when quoting
    // is Good; on any failure no fields are expected.
    QTest::addColumn<int>("badField");

    const int good = int(CsvQuoting::Good);
    const int unclosed = int(CsvQuoting::Unclosed);
    const int afterQuote = int(CsvQuoting::TextAfterQuote);
    const int inPlain = int(CsvQuoting::QuoteInPlainField);

    QTest::newRow("plain") << QByteArray("1,a.QTX,roof") << ',' << QStringList{"1", "a.QTX", "roof"} << good << 0;
    QTest::newRow("blanks around plain fields dropped")
        << QByteArray("  1 ,\ta.QTX\t, roof  ") << ',' << QStringList{"1", "a.QTX", "roof"} << good << 0;
    QTest::newRow("blanks inside a plain field kept")
        << QByteArray("INV DCS,x") << ',' << QStringList{"INV DCS", "x"} << good << 0;
    QTest::newRow("semicolon") << QByteArray("460,0125;CTCSS") << ';' << QStringList{"460,0125", "CTCSS"} << good << 0;
    // With tab as separator, a tab splits fields instead of being trimmed as a blank, so the two
    // tabs enclose an empty field while the spaces are still dropped.
    QTest::newRow("tab separates, blanks still dropped")
        << QByteArray(" 1 \t\ta.QTX ") << '\t' << QStringList{"1", "", "a.QTX"} << good << 0;
    // Inside quotes a separator is text, a doubled quote reads as one quote, and blanks are kept.
    QTest::newRow("quoted: separator, doubled quote and blanks kept")
        << QByteArray("\"a,b\",\" say \"\"hi\"\" \"") << ',' << QStringList{"a,b", " say \"hi\" "} << good << 0;
    QTest::newRow("blanks before the opening and after the closing quote")
        << QByteArray("  \"/dev/ttyS0\" \t,x") << ',' << QStringList{"/dev/ttyS0", "x"} << good << 0;
    QTest::newRow("quoted empty and plain empty")
        << QByteArray("\"\",,") << ',' << QStringList{"", "", ""} << good << 0;
    QTest::newRow("a quoted field ends the line")
        << QByteArray("1,\"a.QTX\"") << ',' << QStringList{"1", "a.QTX"} << good << 0;
    QTest::newRow("empty line is one empty field") << QByteArray("") << ',' << QStringList{""} << good << 0;
    QTest::newRow("a comma is text where ';' separates")
        << QByteArray("\"a\";b,c") << ';' << QStringList{"a", "b,c"} << good << 0;

    // Only blanks may follow a closing quote; anything else makes the field fail, here field 1.
    QTest::newRow("text after the closing quote")
        << QByteArray("\"/dev/ttyS0\"x,a.QTX") << ',' << QStringList{} << afterQuote << 1;
    QTest::newRow("text after blanks after the closing quote")
        << QByteArray("1,\"155\" .225,x") << ',' << QStringList{} << afterQuote << 2;
    // The third field closes its quotes after c, and the second quoted part after a blank is text
    // after the quote.
    QTest::newRow("a second quoted part")
        << QByteArray("1,2,\"a\"\"b\"\"c\" \"d\"") << ',' << QStringList{} << afterQuote << 3;
    // The tab right after the closing quote ends the field, since it is the separator, rather than
    // counting as text after the quote.
    QTest::newRow("a tab after the quote where tabs separate is the separator")
        << QByteArray("\"a\"\tb") << '\t' << QStringList{"a", "b"} << good << 0;
    QTest::newRow("a quote left open") << QByteArray("1,\"a.QTX") << ',' << QStringList{} << unclosed << 2;
    // The final pair of quotes reads as one escaped quote, so the field is never closed.
    QTest::newRow("a doubled quote does not close") << QByteArray("\"a\"\"") << ',' << QStringList{} << unclosed << 1;
    // A quote is only special when a field begins with it, so one later in a plain field is
    // refused.
    QTest::newRow("a quote inside a plain field") << QByteArray("1,155\"225") << ',' << QStringList{} << inPlain << 2;
    QTest::newRow("a quote at the end of a plain field")
        << QByteArray("12\" rack,x") << ',' << QStringList{} << inPlain << 1;
    // clang-format on
}

void TestTextLines::csvQuoting()
{
    QFETCH(QByteArray, line);
    QFETCH(char, separator);
    QFETCH(QStringList, fields);
    QFETCH(int, quoting);
    QFETCH(int, badField);
    const CsvLine split = SplitCsvLine(line.toStdString(), separator);
    QCOMPARE(int(split.quoting), quoting);
    QCOMPARE(int(split.badField), badField);
    QCOMPARE(Texts(split.fields), fields);
}

void TestTextLines::csvFieldReadsBack_data()
{
    // clang-format off
    QTest::addColumn<QString>("text");
    // quoted tells whether CsvField must wrap the text in quotes for it to read back unchanged.
    QTest::addColumn<bool>("quoted");

    QTest::newRow("plain") << "160.61000" << false;
    // An empty field and one with inner blanks read back unquoted, because SplitCsvLine keeps
    // inner blanks and an empty field is already empty.
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blank inside") << "INV DCS" << false;
    QTest::newRow("comma") << "a,b" << true;
    QTest::newRow("quote") << "12\" rack" << true;
    // Leading or trailing blanks force quotes, since SplitCsvLine trims them from plain fields.
    QTest::newRow("leading blank") << " x" << true;
    QTest::newRow("trailing blank") << "x " << true;
    QTest::newRow("only quotes") << "\"\"" << true;
    // clang-format on
}

void TestTextLines::csvFieldReadsBack()
{
    // What export writes, import reads back as it was, in any column.
    QFETCH(QString, text);
    QFETCH(bool, quoted);
    const std::string field = CsvField(text.toStdString());
    // Quoting is detected by the first character of the written field being a quote.
    QCOMPARE(field.size() > 0 && field.front() == '"', quoted);
    // Placing the field between two others checks that it neither splits nor merges with its
    // neighbours and keeps its text exactly.
    const CsvLine split = SplitCsvLine("x," + field + ",y", ',');
    QCOMPARE(int(split.quoting), int(CsvQuoting::Good));
    QCOMPARE(Texts(split.fields), (QStringList{"x", text, "y"}));
}

void TestTextLines::trimmedAndLowered_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("trimmed");
    QTest::addColumn<QByteArray>("lowered");

    // Trimmed drops only spaces and tabs at both ends; Lowered changes only the letters A to Z and
    // keeps every other byte.
    QTest::newRow("blanks and tabs at both ends")
        << QByteArray(" \tPort \t") << QByteArray("Port") << QByteArray(" \tport \t");
    QTest::newRow("inner blanks stay") << QByteArray("INV DCS") << QByteArray("INV DCS") << QByteArray("inv dcs");
    QTest::newRow("only blanks") << QByteArray(" \t ") << QByteArray() << QByteArray(" \t ");
    // CR and LF are not blanks, so Trimmed leaves them in place.
    QTest::newRow("line ends are no blanks") << QByteArray("\rA\n") << QByteArray("\rA\n") << QByteArray("\ra\n");
    QTest::newRow("bytes above ASCII unchanged")
        << QByteArray("\xC4Z\xDE") << QByteArray("\xC4Z\xDE") << QByteArray("\xC4z\xDE");
    // The characters just outside A to Z and a to z must stay unchanged, which checks both ends of
    // the range Lowered tests.
    QTest::newRow("letters next to A and Z")
        << QByteArray("@AZ[`az{") << QByteArray("@AZ[`az{") << QByteArray("@az[`az{");
    // clang-format on
}

void TestTextLines::trimmedAndLowered()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, trimmed);
    QFETCH(QByteArray, lowered);
    QCOMPARE(QByteArray::fromStdString(Trimmed(text.toStdString())), trimmed);
    QCOMPARE(QByteArray::fromStdString(Lowered(text.toStdString())), lowered);
}

QTEST_GUILESS_MAIN(TestTextLines)
#include "tst_text_lines.moc"
