/*
 * Checks the channel-record layer of a radio memory image: reading and formatting frequency text,
 * turning a frequency into the 16-bit divide word a band stores and back again, the flag and
 * squelch-code bytes, and the editable row that sits between a stored record and the dialog. Each
 * band's context comes from ApplyBand on a fresh image, and some tests then set another reference
 * divider to mimic a radio read with foreign settings. Row tests follow the order a dialog uses:
 * LoadChannelRow, then EnterFrequency, ChangeSquelchType and SelectCode or SelectCodeText, then
 * CommitChannelRow and WriteChannel. Each data-driven slot fetches one row of the table that its
 * _data function builds.
 */
#include "image/channel_edit.h"
#include "image/channel_record.h"
#include "image/squelch_codes.h"

#include <QtTest>

#include <cmath>

using namespace qtx;

namespace {

// Builds the context of band `index` on a throwaway image, so each call starts from ApplyBand's
// own values; tests that need another divider change the copy this returns.
BandContext BandAt(int index)
{
    MemoryImage image;
    BandContext band;
    ApplyBand(index, image, band);
    return band;
}

// Renders an encoded word for comparison: "none" when the encoder refused the frequency, otherwise
// the high and low bytes as upper-case hex with a space, such as "9C 6D".
QByteArray WordBytes(const std::optional<std::array<uint8_t, 2>> &word)
{
    if (!word)
        return QByteArray("none");
    return QByteArray::fromRawData(reinterpret_cast<const char *>(word->data()), 2).toHex(' ').toUpper();
}

// Renders a record's four bytes in the order they sit in the image, word high, word low, flags,
// code, such as "9C 6D 03 0D".
QByteArray RecordBytes(const ChannelRecord &r)
{
    const char bytes[4] = {char(r.wordHigh), char(r.wordLow), char(r.flags), char(r.code)};
    return QByteArray(bytes, 4).toHex(' ').toUpper();
}

}  // namespace

// Each slot pairs with a _data function where one exists; the groups run from text handling to
// word encoding, flag bytes, range checks, code lists and finally whole-row editing.
class TestChannelRecord : public QObject
{
    Q_OBJECT

private slots:
    void readNumber_data();
    void readNumber();
    void frequencyText_data();
    void frequencyText();
    void formatFrequency_data();
    void formatFrequency();

    void workedExamples_data();
    void workedExamples();
    void bandEdges_data();
    void bandEdges();
    void encodeCutsDownToStep();
    void encodeRefusesWhatCannotBeStored_data();
    void encodeRefusesWhatCannotBeStored();
    void decodeOutsideBand_data();
    void decodeOutsideBand();
    void everyWordRoundTrips_data();
    void everyWordRoundTrips();
    void shownFrequency_data();
    void shownFrequency();

    void flagReadings_data();
    void flagReadings();
    void recordPlacement();

    void frequencyCheck_data();
    void frequencyCheck();
    void frequencyCheckRefusesWideDivideValue();

    void codeLists();
    void codeListsInOrder();
    void codeTexts_data();
    void codeTexts();
    void typeChangeKeepsPosition_data();
    void typeChangeKeepsPosition();

    void wholeRecords_data();
    void wholeRecords();
    void unchangedRowsRewriteFlagsAndCarrierCode();
    void rowKeepsWhatItCannotShow();
    void disabledRowKeepsValues();
    void enterFrequency_data();
    void enterFrequency();
    void editedMeansValueDiffers();
    void typeChangeLeavingNoSelectionWritesZero_data();
    void typeChangeLeavingNoSelectionWritesZero();
    void selectCode();
    void codeSpellings_data();
    void codeSpellings();
};

// The rows show how ReadNumber treats typed text: blanks and underscore prompts are skipped
// anywhere, one leading sign counts, and reading stops at a second sign, a second point, a letter
// or an exponent mark, so "1e3" gives 1. Text with no digits at all, such as "" or "___._____",
// gives 0.
void TestChannelRecord::readNumber_data()
{
    // clang-format off
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("plain") << "155.225" << 155.225;
    QTest::newRow("negative") << "-45" << -45.0;
    QTest::newRow("plus") << "+45" << 45.0;
    QTest::newRow("sign then blank") << " - 4 5" << -45.0;
    QTest::newRow("stops at second sign") << "000-4" << 0.0;
    QTest::newRow("masked prompt") << "155.__ __" << 155.0;
    QTest::newRow("masked blanks") << "155.     " << 155.0;
    QTest::newRow("blanks inside") << "1 55. 2 25" << 155.225;
    QTest::newRow("second point ends") << "1.2.3" << 1.2;
    QTest::newRow("letter ends") << "12a3" << 12.0;
    QTest::newRow("leading point") << ".5" << 0.5;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("prompts only") << "___._____" << 0.0;
    QTest::newRow("lone sign") << "-" << 0.0;
    QTest::newRow("no exponent") << "1e3" << 1.0;
    // clang-format on
}

void TestChannelRecord::readNumber()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    // QCOMPARE on doubles uses Qt's fuzzy comparison, so 155.225 read from text matches the
    // literal even if the last bit differs.
    QCOMPARE(ReadNumber(text.toStdString()), value);
}

// Rounding to fifteen significant digits fits every row: 155.22500000000002 has seventeen and
// comes out "155.225", while 1.02500000000001 has exactly fifteen and keeps them. The output never
// uses an exponent, in either direction.
void TestChannelRecord::frequencyText_data()
{
    // clang-format off
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("noise dropped") << 155.22500000000002 << "155.225";
    QTest::newRow("whole") << 45.0 << "45";
    QTest::newRow("negative whole") << -45.0 << "-45";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("small noise kept") << 1.02500000000001 << "1.02500000000001";
    QTest::newRow("below one") << 0.00625 << "0.00625";
    QTest::newRow("large") << 1234567.5 << "1234567.5";
    QTest::newRow("no exponent up") << 1e20 << "100000000000000000000";
    QTest::newRow("no exponent down") << 1e-7 << "0.0000001";
    QTest::newRow("fifteen digits") << 282.675 << "282.675";
    // clang-format on
}

void TestChannelRecord::frequencyText()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(FrequencyText(value)), text);
}

// FormatFrequency pads to the box's layout of three integer digits, a point and decimals up to
// `width` characters: "45" becomes "045.00000" at width 9. At width 9, text longer than the layout
// is cut to nine characters rather than rounded, so "1024.00625" loses its last digit; at width 5,
// "155.225" comes back unchanged.
void TestChannelRecord::formatFrequency_data()
{
    // clang-format off
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("shown");
    QTest::newRow("155.225") << "155.225" << 9 << "155.22500";
    QTest::newRow("45") << "45" << 9 << "045.00000";
    QTest::newRow("1.025") << "1.025" << 9 << "001.02500";
    QTest::newRow("151.00625") << "151.00625" << 9 << "151.00625";
    QTest::newRow("0") << "0" << 9 << "000.00000";
    QTest::newRow("-45") << "-45" << 9 << "0000000-45";
    QTest::newRow("long cut to nine") << "1.02500000000001" << 9 << "1.0250000";
    QTest::newRow("thousand cut") << "1000.0125" << 9 << "1000.0125";
    QTest::newRow("over nine cut") << "1024.00625" << 9 << "1024.0062";
    QTest::newRow("below one") << "0.5" << 9 << "0000.5000";
    QTest::newRow("wider") << "155.225" << 11 << "155.2250000";
    QTest::newRow("narrower") << "155.225" << 5 << "155.225";
    // clang-format on
}

void TestChannelRecord::formatFrequency()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QString, shown);
    QCOMPARE(QString::fromStdString(FormatFrequency(text.toStdString(), width)), shown);
}

// Each row ties a frequency to its divide value n and the two bytes stored. n is (frequency +
// ifOffset) / step; band 0's rows work out to ifOffset 45 and a 0.005 MHz step, so 155.225 gives
// 200.225 / 0.005 = 40045 = 0x9C6D. Bands 4 and 5 need n above 65535, and only n mod 65536 is
// stored: 137602 - 131072 = 6530 = 0x1982.
void TestChannelRecord::workedExamples_data()
{
    // clang-format off
    QTest::addColumn<int>("band");
    QTest::addColumn<QString>("frequency");
    QTest::addColumn<int>("n");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("0 155.225") << 0 << "155.225" << 40045 << QByteArray("9C 6D") << "155.22500";
    QTest::newRow("0 160.61") << 0 << "160.61" << 41122 << QByteArray("A0 A2") << "160.61000";
    QTest::newRow("1 155.225") << 1 << "155.225" << 32036 << QByteArray("7D 24") << "155.22500";
    QTest::newRow("1 151.00625") << 1 << "151.00625" << 31361 << QByteArray("7A 81") << "151.00625";
    QTest::newRow("2 415.0125") << 2 << "415.0125" << 36801 << QByteArray("8F C1") << "415.01250";
    QTest::newRow("3 460.0125") << 3 << "460.0125" << 33201 << QByteArray("81 B1") << "460.01250";
    QTest::newRow("4 815.0125") << 4 << "815.0125" << 137602 << QByteArray("19 82") << "815.01250";
    QTest::newRow("5 851.0125") << 5 << "851.0125" << 128962 << QByteArray("F7 C2") << "851.01250";
    QTest::newRow("5 869.9875") << 5 << "869.9875" << 131998 << QByteArray("03 9E") << "869.98750";
    // The band table's reset words and the frequencies they stand for.
    QTest::newRow("reset 1") << 1 << "160.6125" << 32898 << QByteArray("80 82") << "160.61250";
    QTest::newRow("reset 2") << 2 << "415.6125" << 36849 << QByteArray("8F F1") << "415.61250";
    QTest::newRow("reset 3") << 3 << "460.6125" << 33249 << QByteArray("81 E1") << "460.61250";
    QTest::newRow("reset 4") << 4 << "815.6125" << 137698 << QByteArray("19 E2") << "815.61250";
    QTest::newRow("reset 5") << 5 << "860.6125" << 130498 << QByteArray("FD C2") << "860.61250";
    // clang-format on
}

void TestChannelRecord::workedExamples()
{
    QFETCH(int, band);
    QFETCH(QString, frequency);
    QFETCH(int, n);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    const BandContext ctx = BandAt(band);
    // Every row here lies inside its band, so the optional word is dereferenced below without a
    // check.
    const auto word = EncodeChannelFrequency(frequency.toStdString(), ctx);
    QCOMPARE(WordBytes(word), bytes);
    // The word read big-endian must equal n mod 65536, which is how bands 4 and 5 fit their larger
    // n into two bytes.
    QCOMPARE((*word)[0] * 256 + (*word)[1], n % 65536);
    // Decoding must restore the full n, high part included, so the decoded MHz shifted by ifOffset
    // and divided by the step rounds back to n.
    const double back = DecodeChannelFrequency((*word)[0], (*word)[1], ctx);
    QCOMPARE(std::lround((back + ctx.ifOffset) / ChannelStep(ctx)), long(n));
    // The decoded double, written out by FrequencyText, must give exactly the text that was
    // encoded.
    QCOMPARE(QString::fromStdString(FrequencyText(back)), frequency);
    // DisplayFrequency is the nine-character box form of the same decoded value.
    QCOMPARE(QString::fromStdString(DisplayFrequency((*word)[0], (*word)[1], ctx)), shown);
}

// The lower and upper edge of each band encode to words that decode to the same whole number of
// MHz, so the edges survive the round trip exactly.
void TestChannelRecord::bandEdges_data()
{
    // clang-format off
    QTest::addColumn<int>("band");
    QTest::addColumn<QString>("frequency");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("0 low") << 0 << "150" << QByteArray("98 58");
    QTest::newRow("0 high") << 0 << "174" << QByteArray("AB 18");
    QTest::newRow("1 low") << 1 << "150" << QByteArray("79 E0");
    QTest::newRow("1 high") << 1 << "174" << QByteArray("88 E0");
    QTest::newRow("2 low") << 2 << "405" << QByteArray("8C A0");
    QTest::newRow("2 high") << 2 << "425" << QByteArray("92 E0");
    QTest::newRow("3 low") << 3 << "450" << QByteArray("7E 90");
    QTest::newRow("3 high") << 3 << "470" << QByteArray("84 D0");
    QTest::newRow("4 low") << 4 << "806" << QByteArray("13 E0");
    QTest::newRow("4 high") << 4 << "824" << QByteArray("1F 20");
    QTest::newRow("5 low") << 5 << "850" << QByteArray("F7 20");
    QTest::newRow("5 high") << 5 << "870" << QByteArray("03 A0");
    // clang-format on
}

void TestChannelRecord::bandEdges()
{
    QFETCH(int, band);
    QFETCH(QString, frequency);
    QFETCH(QByteArray, bytes);
    const BandContext ctx = BandAt(band);
    const auto word = EncodeChannelFrequency(frequency.toStdString(), ctx);
    QCOMPARE(WordBytes(word), bytes);
    QCOMPARE(QString::fromStdString(FrequencyText(DecodeChannelFrequency((*word)[0], (*word)[1], ctx))), frequency);
}

// EncodeChannelFrequency cuts down to the step below instead of rounding: in band 0, 155.2274 and
// 155.2299 both give 0x9C6D, which is 155.225, and only 155.23 reaches the next step, 0x9C6E.
void TestChannelRecord::encodeCutsDownToStep()
{
    const BandContext band0 = BandAt(0);
    QCOMPARE(WordBytes(EncodeChannelFrequency("155.2274", band0)), QByteArray("9C 6D"));
    QCOMPARE(WordBytes(EncodeChannelFrequency("155.2299", band0)), QByteArray("9C 6D"));
    QCOMPARE(WordBytes(EncodeChannelFrequency("155.23", band0)), QByteArray("9C 6E"));
    // 155.225 / 0.00625 comes out a hair below 32036 in floating point.
    const BandContext band1 = BandAt(1);
    QVERIFY(155.225 / ChannelStep(band1) < 32036.0);
    QCOMPARE(WordBytes(EncodeChannelFrequency("155.225", band1)), QByteArray("7D 24"));
}

// Each row sets a divider of its own. With 2560 in band 0, 282.675 MHz gives (282.675 + 45) /
// 0.005 = 65535, the last word, while 282.68 needs 65536 and is refused. A frequency whose n falls
// below zero is refused, as is divider 0, but band 4 keeps only the low 16 bits: 2000 MHz gives n
// = 327200, stored as 327200 - 262144 = 65056 = 0xFE20.
void TestChannelRecord::encodeRefusesWhatCannotBeStored_data()
{
    // clang-format off
    QTest::addColumn<int>("band");
    QTest::addColumn<int>("divider");
    QTest::addColumn<QString>("frequency");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("band 2, vhf divider") << 2 << 2560 << "415" << QByteArray("none");
    QTest::newRow("band 0, just fits") << 0 << 2560 << "282.675" << QByteArray("FF FF");
    QTest::newRow("band 0, one step over") << 0 << 2560 << "282.68" << QByteArray("none");
    QTest::newRow("band 3, below zero") << 3 << 1024 << "0" << QByteArray("none");
    QTest::newRow("band 5, below zero") << 5 << 2048 << "10" << QByteArray("none");
    QTest::newRow("band 4 keeps low bits") << 4 << 2048 << "2000" << QByteArray("FE 20");
    QTest::newRow("divider zero") << 0 << 0 << "155" << QByteArray("none");
    // clang-format on
}

void TestChannelRecord::encodeRefusesWhatCannotBeStored()
{
    QFETCH(int, band);
    QFETCH(int, divider);
    QFETCH(QString, frequency);
    QFETCH(QByteArray, bytes);
    BandContext ctx = BandAt(band);
    // Only the divider changes; ifOffset and the band's other fields stay as ApplyBand set them.
    ctx.refDivider = divider;
    QCOMPARE(WordBytes(EncodeChannelFrequency(frequency.toStdString(), ctx)), bytes);
}

// Words no in-band frequency would produce still decode: band 0's word 0 is 0 × 0.005 - 45 = -45
// MHz, and 0x2327 is 8999 × 0.005 - 45 = -0.005 MHz. For values outside 1 to 999.99999 MHz the
// rows record DisplayFrequency's text, which does not keep the three-point-five layout.
void TestChannelRecord::decodeOutsideBand_data()
{
    // clang-format off
    QTest::addColumn<int>("band");
    QTest::addColumn<int>("word");
    QTest::addColumn<QString>("shown");
    QTest::newRow("band 0 FFFF") << 0 << 0xFFFF << "282.67500";
    QTest::newRow("band 0 0000") << 0 << 0x0000 << "0000000-45";
    QTest::newRow("band 5 8000") << 5 << 0x8000 << "659.40000";
    QTest::newRow("band 5 7FFF") << 5 << 0x7FFF << "1068.9937";
    QTest::newRow("band 4 0000") << 4 << 0x0000 << "774.20000";
    // Under 10 MHz the decoded double's noise reaches the fifteenth digit.
    QTest::newRow("band 1 1.025 MHz") << 1 << 0x1CC4 << "1.0250000";
    QTest::newRow("band 0 below 1 MHz") << 0 << 0x238C << "0000.5000";
    QTest::newRow("band 0 just below 0 MHz") << 0 << 0x2327 << "-0.005000";
    // clang-format on
}

void TestChannelRecord::decodeOutsideBand()
{
    QFETCH(int, band);
    QFETCH(int, word);
    QFETCH(QString, shown);
    QCOMPARE(QString::fromStdString(DisplayFrequency(uint8_t(word >> 8), uint8_t(word), BandAt(band))), shown);
}

// One row per band, kBandCount rows in all.
void TestChannelRecord::everyWordRoundTrips_data()
{
    // clang-format off
    QTest::addColumn<int>("band");
    for (int b = 0; b < kBandCount; ++b)
        QTest::newRow(qPrintable(QString("band %1").arg(b))) << b;
    // clang-format on
}

// Decodes each of the 65536 words, shows it in the box's layout and encodes that text again; every
// word whose frequency the layout can hold must come back to the same two bytes.
void TestChannelRecord::everyWordRoundTrips()
{
    QFETCH(int, band);
    const BandContext ctx = BandAt(band);
    int checked = 0;
    for (int word = 0; word <= 0xFFFF; ++word) {
        const uint8_t high = uint8_t(word >> 8);
        const uint8_t low = uint8_t(word);
        const double mhz = DecodeChannelFrequency(high, low, ctx);
        // Outside 1..999.99999 the box's layout cannot hold the frequency.
        if (mhz < 1.0 || mhz >= 1000.0) {
            // Bands 3 and 4 must decode every word into the layout's range; band 3's rows give 45
            // + n × 0.0125 MHz, which runs from 45 to 864.1875 MHz as n goes from 0 to 65535.
            QVERIFY2(band != 3 && band != 4, qPrintable(QString("word %1").arg(word, 4, 16)));
            continue;
        }
        const std::string shown = DisplayFrequency(high, low, ctx);
        const auto again = EncodeChannelFrequency(shown, ctx);
        if (!again || (*again)[0] != high || (*again)[1] != low)
            QFAIL(qPrintable(QString("word %1 shows %2, encodes to %3")
                                 .arg(word, 4, 16, QChar('0'))
                                 .arg(QString::fromStdString(shown), QString(WordBytes(again)))));
        ++checked;
    }
    // Only bands 3 and 4 must have checked all 65536 words; the other bands skip words that decode
    // outside the range, so their count is not fixed.
    if (band == 3 || band == 4)
        QCOMPARE(checked, 65536);
}

// ShownFrequency is the text the box shows for a word, and ShownFrequencyIsExact says whether that
// text carries the decoded value without loss. Values below 0 show as "000.00000" and values from
// 1000 MHz up as "999.99999", both inexact; a divider other than the band's own, such as 2561,
// gives values between steps, kept to five decimals and so inexact as well.
void TestChannelRecord::shownFrequency_data()
{
    // clang-format off
    // divider 0: the band's own.
    QTest::addColumn<int>("band");
    QTest::addColumn<int>("divider");
    QTest::addColumn<int>("word");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("exact");
    QTest::newRow("band 0 lower edge") << 0 << 0 << 0x9858 << "150.00000" << true;
    QTest::newRow("band 0 upper edge") << 0 << 0 << 0xAB18 << "174.00000" << true;
    QTest::newRow("band 1 lower edge") << 1 << 0 << 0x79E0 << "150.00000" << true;
    QTest::newRow("band 1 upper edge") << 1 << 0 << 0x88E0 << "174.00000" << true;
    QTest::newRow("band 2 lower edge") << 2 << 0 << 0x8CA0 << "405.00000" << true;
    QTest::newRow("band 2 upper edge") << 2 << 0 << 0x92E0 << "425.00000" << true;
    QTest::newRow("band 3 lower edge") << 3 << 0 << 0x7E90 << "450.00000" << true;
    QTest::newRow("band 3 upper edge") << 3 << 0 << 0x84D0 << "470.00000" << true;
    QTest::newRow("band 4 lower edge") << 4 << 0 << 0x13E0 << "806.00000" << true;
    QTest::newRow("band 4 upper edge") << 4 << 0 << 0x1F20 << "824.00000" << true;
    QTest::newRow("band 5 lower edge") << 5 << 0 << 0xF720 << "850.00000" << true;
    QTest::newRow("band 5 upper edge") << 5 << 0 << 0x03A0 << "870.00000" << true;
    QTest::newRow("band 0 above the band") << 0 << 0 << 0xFFFF << "282.67500" << true;
    QTest::newRow("band 0 word 0 is -45 MHz") << 0 << 0 << 0x0000 << "000.00000" << false;
    QTest::newRow("band 0 just below 0 MHz") << 0 << 0 << 0x2327 << "000.00000" << false;
    QTest::newRow("band 0 below 1 MHz") << 0 << 0 << 0x238C << "000.50000" << true;
    QTest::newRow("band 1 1.025 MHz") << 1 << 0 << 0x1CC4 << "001.02500" << true;
    QTest::newRow("band 2 below 10 MHz") << 2 << 0 << 0x112F << "009.98750" << true;
    // In band 4 the high byte's top bit decides what the decoder adds back: 0x8000 is n = 98304,
    // or 569.4 MHz, and 0x7FFF is n = 163839, or 978.99375 MHz, so a clear bit adds one more
    // 65536.
    QTest::newRow("band 4 bit 7 set") << 4 << 0 << 0x8000 << "569.40000" << true;
    QTest::newRow("band 4 bit 7 clear") << 4 << 0 << 0x7FFF << "978.99375" << true;
    QTest::newRow("band 5 bit 7 set") << 5 << 0 << 0x8000 << "659.40000" << true;
    QTest::newRow("band 5 last under 1000 MHz") << 5 << 0 << 0x54DF << "999.99375" << true;
    // Band 5's rows give 45 + n × 0.00625 MHz, so 0x54E0, n = 152800, is exactly 1000 MHz, the
    // first value the layout cannot hold.
    QTest::newRow("band 5 1000 MHz") << 5 << 0 << 0x54E0 << "999.99999" << false;
    QTest::newRow("band 5 1068.99375 MHz") << 5 << 0 << 0x7FFF << "999.99999" << false;
    QTest::newRow("off the step: divider 2561") << 0 << 2561 << 0xA0A2 << "160.52971" << false;
    QTest::newRow("off the step: divider 3000") << 0 << 3000 << 0x9C6D << "125.85866" << false;
    // clang-format on
}

void TestChannelRecord::shownFrequency()
{
    QFETCH(int, band);
    QFETCH(int, divider);
    QFETCH(int, word);
    QFETCH(QString, shown);
    QFETCH(bool, exact);
    BandContext ctx = BandAt(band);
    if (divider)
        ctx.refDivider = divider;
    QCOMPARE(QString::fromStdString(ShownFrequency(uint16_t(word), ctx)), shown);
    QCOMPARE(ShownFrequencyIsExact(uint16_t(word), ctx), exact);
    // Wherever the formatted text already has the box's form, the shown text is that text.
    const QString display = QString::fromStdString(DisplayFrequency(uint8_t(word >> 8), uint8_t(word), ctx));
    if (QRegularExpression(QStringLiteral("^\\d{3}\\.\\d{5}$")).match(display).hasMatch())
        QCOMPARE(display, shown);
}

// The rows show how the flags byte reads: bit 0 is enabled, and the type comes from the highest
// set bit among bits 1 to 3, bit 3 for InvDcs, bit 2 for Dcs, bit 1 for Ctcss and none for
// Carrier, while bits 4 to 7 are ignored. FlagsFor writes bit 0 plus a fixed pattern, 0x02 for
// Ctcss, 0x06 for Dcs and 0x0E for InvDcs, so 0x04 alone reads as Dcs and is written back as 0x06.
void TestChannelRecord::flagReadings_data()
{
    // clang-format off
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("written");
    QTest::newRow("0x0F") << 0x0F << true << int(SquelchType::InvDcs) << 0x0F;
    QTest::newRow("0x0C") << 0x0C << false << int(SquelchType::InvDcs) << 0x0E;
    QTest::newRow("0xF1") << 0xF1 << true << int(SquelchType::Carrier) << 0x01;
    QTest::newRow("0x08 alone") << 0x08 << false << int(SquelchType::InvDcs) << 0x0E;
    QTest::newRow("0x04 alone") << 0x04 << false << int(SquelchType::Dcs) << 0x06;
    QTest::newRow("0x03") << 0x03 << true << int(SquelchType::Ctcss) << 0x03;
    QTest::newRow("0x07") << 0x07 << true << int(SquelchType::Dcs) << 0x07;
    QTest::newRow("0x00") << 0x00 << false << int(SquelchType::Carrier) << 0x00;
    QTest::newRow("0xFE") << 0xFE << false << int(SquelchType::InvDcs) << 0x0E;
    // clang-format on
}

void TestChannelRecord::flagReadings()
{
    QFETCH(int, flags);
    QFETCH(bool, enabled);
    QFETCH(int, type);
    QFETCH(int, written);
    ChannelRecord record;
    // Only the flags byte is set; the word and code bytes stay at their defaults and play no part
    // in these readings.
    record.flags = uint8_t(flags);
    QCOMPARE(record.enabled(), enabled);
    QCOMPARE(int(record.squelchType()), type);
    QCOMPARE(int(FlagsFor(enabled, SquelchType(type))), written);
}

// Channel i fills the four bytes from 16 + 4 × i, so channel 0 covers 16 to 19 and channel 15
// covers 76 to 79. Byte 80 stays untouched, and an index outside 0 to 15 throws std::out_of_range
// on both read and write.
void TestChannelRecord::recordPlacement()
{
    MemoryImage image;
    WriteChannel(image, 0, ChannelRecord{1, 2, 3, 4});
    WriteChannel(image, 15, ChannelRecord{5, 6, 7, 8});
    QCOMPARE(image.at(16), uint8_t(1));
    QCOMPARE(image.at(19), uint8_t(4));
    QCOMPARE(image.at(76), uint8_t(5));
    QCOMPARE(image.at(79), uint8_t(8));
    QCOMPARE(image.at(80), uint8_t(0));
    QVERIFY(ReadChannel(image, 15) == (ChannelRecord{5, 6, 7, 8}));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, ReadChannel(image, 16));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, WriteChannel(image, -1, ChannelRecord{}));
}

// CheckChannelFrequency cuts the typed text down to the step and returns it as shownText even when
// it refuses: 149.999 in band 0 shows 149.99500, which lies below 150-174, so the message names
// the band's edges. Text made only of prompts reads as 0 and is refused.
void TestChannelRecord::frequencyCheck_data()
{
    // clang-format off
    QTest::addColumn<int>("band");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("message");
    QTest::newRow("cut down") << 0 << "155.2274" << "155.22500" << "";
    QTest::newRow("upper edge") << 0 << "174" << "174.00000" << "";
    QTest::newRow("lower edge") << 0 << "150" << "150.00000" << "";
    QTest::newRow("above") << 0 << "174.005" << "174.00500" << "Data must be in the range of 150-174";
    QTest::newRow("below") << 0 << "149.999" << "149.99500" << "Data must be in the range of 150-174";
    QTest::newRow("first three only") << 0 << "155.     " << "155.00000" << "";
    QTest::newRow("empty") << 0 << "___._____" << "000.00000" << "Data must be in the range of 150-174";
    QTest::newRow("band 1 step") << 1 << "151.01" << "151.00625" << "";
    QTest::newRow("band 2 message") << 2 << "400" << "400.00000" << "Data must be in the range of 405-425";
    QTest::newRow("band 3 in") << 3 << "460.0125" << "460.01250" << "";
    QTest::newRow("band 4 message") << 4 << "825" << "825.00000" << "Data must be in the range of 806-824";
    QTest::newRow("band 5 message") << 5 << "849.99" << "849.98750" << "Data must be in the range of 850-870";
    QTest::newRow("band 5 upper edge") << 5 << "870" << "870.00000" << "";
    // clang-format on
}

void TestChannelRecord::frequencyCheck()
{
    QFETCH(int, band);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, message);
    // The check itself leaves no state behind: each call gets a fresh context from BandAt.
    const FrequencyCheck check = CheckChannelFrequency(typed.toStdString(), BandAt(band));
    QCOMPARE(QString::fromStdString(check.shownText), shown);
    QCOMPARE(check.accepted, message.isEmpty());
    QCOMPARE(QString::fromStdString(check.message), message);
}

void TestChannelRecord::frequencyCheckRefusesWideDivideValue()
{
    // Band 2 read from a radio that holds the VHF divider: 415 MHz needs N = 92000.
    BandContext ctx = BandAt(2);
    ctx.refDivider = 2560;
    const FrequencyCheck check = CheckChannelFrequency("415", ctx);
    // 415 is inside band 2's range, so this refusal comes from the word's size alone, yet
    // shownText is still the formatted input.
    QVERIFY(!check.accepted);
    QCOMPARE(QString::fromStdString(check.shownText), QString("415.00000"));
    QVERIFY(!check.message.empty());
    // The same band with its own divider takes it.
    QVERIFY(CheckChannelFrequency("415", BandAt(2)).accepted);
    // Bands 0..3 with foreign dividers that still fit are accepted.
    BandContext vhf = BandAt(0);
    // A smaller divider means a coarser step and so a smaller n, which is why band 0's top edge
    // still fits the word.
    vhf.refDivider = 1024;
    QVERIFY(CheckChannelFrequency("174", vhf).accepted);
}

void TestChannelRecord::codeLists()
{
    QCOMPARE(int(SquelchCodeList(SquelchType::Ctcss).size()), 39);
    QCOMPARE(int(SquelchCodeList(SquelchType::Dcs).size()), 83);
    // Inverted DCS shares the DCS list, so a code byte names the same position under both types.
    QVERIFY(SquelchCodeList(SquelchType::InvDcs) == SquelchCodeList(SquelchType::Dcs));
    // Type 0 asks for the code list, only type 1 gives tones.
    QVERIFY(SquelchCodeList(SquelchType::Carrier) == SquelchCodeList(SquelchType::Dcs));
    QVERIFY(SquelchCodeList(SquelchType::Ctcss) == SquelchCodeList(SquelchType::Ctcss));
    // Every entry differs from the others, so a text names one position.
    for (const auto &list : {SquelchCodeList(SquelchType::Ctcss), SquelchCodeList(SquelchType::Dcs)}) {
        for (std::size_t i = 0; i < list.size(); ++i)
            QCOMPARE(std::count(list.begin(), list.end(), list[i]), 1);
    }
}

void TestChannelRecord::codeListsInOrder()
{
    // The radio reads the code byte as a position in these lists, so every entry
    // and its place matter, not only a few samples.
    const QStringList tones = QString(
                                  "67.0 69.3 71.9 74.4 77.0 79.7 82.5 85.4 88.5 91.5 "
                                  "94.8 97.4 100.0 103.5 107.2 110.9 114.8 118.8 123.0 127.3 "
                                  "131.8 136.5 141.3 146.2 151.4 156.7 162.2 167.9 173.8 179.9 "
                                  "186.2 192.8 203.5 210.7 218.1 225.7 233.6 241.8 250.3")
                                  .split(' ');
    const QStringList codes = QString(
                                  "023 025 026 031 032 043 047 051 054 065 "
                                  "071 072 073 074 114 115 116 125 131 132 "
                                  "134 143 152 155 156 162 165 172 174 205 "
                                  "223 226 243 244 245 251 261 263 265 271 "
                                  "306 311 315 331 343 346 351 364 365 371 "
                                  "411 412 413 423 431 432 445 464 465 466 "
                                  "503 506 516 532 546 565 606 612 624 627 "
                                  "631 632 654 662 664 703 712 723 731 732 "
                                  "734 743 754")
                                  .split(' ');
    // Turns the library's std::string lists into QStringList so QCOMPARE can show both sides on
    // failure.
    const auto asList = [](const std::vector<std::string> &list) {
        QStringList out;
        for (const std::string &entry : list)
            out << QString::fromStdString(entry);
        return out;
    };
    QCOMPARE(asList(SquelchCodeList(SquelchType::Ctcss)), tones);
    QCOMPARE(asList(SquelchCodeList(SquelchType::Dcs)), codes);
    // Code bytes are one-based: byte k names the list entry at k - 1, and this loop checks that
    // for every code of both lists; tone bytes above 39 are left to codeTexts.
    for (int code = 1; code <= codes.size(); ++code) {
        QCOMPARE(QString::fromStdString(SquelchCodeText(SquelchType::InvDcs, uint8_t(code))), codes.at(code - 1));
        if (code <= tones.size())
            QCOMPARE(QString::fromStdString(SquelchCodeText(SquelchType::Ctcss, uint8_t(code))), tones.at(code - 1));
    }
}

// SquelchCodeText gives an empty string for code 0 and for any code past the end of its list, and
// "----" for any code under Carrier.
void TestChannelRecord::codeTexts_data()
{
    // clang-format off
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("ctcss 1") << 1 << 1 << "67.0";
    QTest::newRow("ctcss 10") << 1 << 10 << "91.5";
    QTest::newRow("ctcss 13") << 1 << 13 << "100.0";
    QTest::newRow("ctcss 20") << 1 << 20 << "127.3";
    QTest::newRow("ctcss 33") << 1 << 33 << "203.5";
    QTest::newRow("ctcss 39") << 1 << 39 << "250.3";
    QTest::newRow("ctcss 40") << 1 << 40 << "";
    QTest::newRow("ctcss 0") << 1 << 0 << "";
    QTest::newRow("dcs 1") << 2 << 1 << "023";
    QTest::newRow("inv dcs 1") << 3 << 1 << "023";
    QTest::newRow("dcs 10") << 2 << 10 << "065";
    QTest::newRow("dcs 30") << 2 << 30 << "205";
    QTest::newRow("dcs 51") << 2 << 51 << "411";
    QTest::newRow("dcs 66") << 2 << 66 << "565";
    QTest::newRow("dcs 80") << 2 << 80 << "732";
    QTest::newRow("dcs 83") << 2 << 83 << "754";
    QTest::newRow("inv dcs 83") << 3 << 83 << "754";
    QTest::newRow("dcs 84") << 2 << 84 << "";
    QTest::newRow("carrier any") << 0 << 77 << "----";
    // clang-format on
}

void TestChannelRecord::codeTexts()
{
    QFETCH(int, type);
    QFETCH(int, code);
    QFETCH(QString, text);
    const auto t = SquelchType(type);
    QCOMPARE(QString::fromStdString(SquelchCodeText(t, uint8_t(code))), text);
    // The other way round: the text is the list entry at code - 1.
    if (!text.isEmpty() && t != SquelchType::Carrier)
        QCOMPARE(FindCodePosition(t, text.toStdString()), code - 1);
}

// Changing type keeps the list position when the new list has it and falls back to the first entry
// when it does not: DCS code 51 is position 50, past the 39 tones, so the tone row shows 67.0,
// while code 39 becomes position 38, tone 250.3. A row with no selection keeps none, and Carrier
// shows "----" whatever came before.
void TestChannelRecord::typeChangeKeepsPosition_data()
{
    // clang-format off
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("text");
    QTest::newRow("ctcss 91.5 to dcs") << 1 << 10 << 2 << "065";
    QTest::newRow("dcs 411 to ctcss") << 2 << 51 << 1 << "67.0";
    QTest::newRow("dcs 250.3 spot to ctcss") << 2 << 39 << 1 << "250.3";
    QTest::newRow("inv dcs 754 to ctcss") << 3 << 83 << 1 << "67.0";
    QTest::newRow("dcs to inv dcs") << 2 << 47 << 3 << "351";
    QTest::newRow("carrier to ctcss") << 0 << 1 << 1 << "67.0";
    QTest::newRow("carrier to dcs") << 0 << 1 << 2 << "023";
    QTest::newRow("dcs to carrier") << 2 << 60 << 0 << "----";
    QTest::newRow("no selection stays") << 2 << 0 << 3 << "";
    // clang-format on
}

void TestChannelRecord::typeChangeKeepsPosition()
{
    QFETCH(int, from);
    QFETCH(int, code);
    QFETCH(int, to);
    QFETCH(QString, text);
    MemoryImage image;
    BandContext band;
    // InitDefaultImage sets up both image and band before channel 4 is written over.
    InitDefaultImage(image, band);
    WriteChannel(image, 4, ChannelRecord{0xA0, 0xA2, FlagsFor(true, SquelchType(from)), uint8_t(code)});
    ChannelRow row = LoadChannelRow(image, 4);
    ChangeSquelchType(row, SquelchType(to));
    const std::vector<std::string> list = RowCodeList(row);
    // codePosition -1 means nothing is selected, which the rows expect to show as an empty text.
    const QString shown = row.codePosition < 0 ? QString()
                                               : QString::fromStdString(list.at(std::size_t(row.codePosition)));
    QCOMPARE(shown, text);
}

// Rows give a channel numbered from 1, the values entered in its row and the four bytes
// CommitChannelRow must produce: channel 3 takes tone 100.0, position 12, so its code byte is 13 =
// 0x0D; channel 16 takes disabled InvDcs 754, flags 0x0E and code 83 = 0x53; and Carrier writes
// code 1.
void TestChannelRecord::wholeRecords_data()
{
    // clang-format off
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("band");
    QTest::addColumn<QString>("frequency");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("channel 3") << 3 << 0 << "155.225" << true << 1 << "100.0" << QByteArray("9C 6D 03 0D");
    QTest::newRow("channel 16") << 16 << 3 << "460.0125" << false << 3 << "754" << QByteArray("81 B1 0E 53");
    QTest::newRow("channel 1") << 1 << 0 << "160.61" << true << 0 << "----" << QByteArray("A0 A2 01 01");
    // clang-format on
}

void TestChannelRecord::wholeRecords()
{
    QFETCH(int, channel);
    QFETCH(int, band);
    QFETCH(QString, frequency);
    QFETCH(bool, enabled);
    QFETCH(int, type);
    QFETCH(QString, code);
    QFETCH(QByteArray, bytes);
    MemoryImage image;
    BandContext ctx;
    InitDefaultImage(image, ctx);
    ApplyBand(band, image, ctx);
    // Start from another record so every byte has to be written.
    WriteChannel(image, channel - 1, ChannelRecord{0x12, 0x34, 0xF6, 0x50});
    ChannelRow row = LoadChannelRow(image, channel - 1);
    row.enabled = enabled;
    // The frequency is entered before the type and code, and each step must be accepted for the
    // record bytes below to mean anything.
    QVERIFY(EnterFrequency(row, frequency.toStdString(), ctx).accepted);
    ChangeSquelchType(row, SquelchType(type));
    QVERIFY(SelectCodeText(row, code.toStdString()));
    const ChannelRecord record = CommitChannelRow(row);
    QCOMPARE(RecordBytes(record), bytes);
    WriteChannel(image, channel - 1, record);
    // Reads the code byte back from the channel's fourth byte in the image and compares it with
    // the last hex pair of the expected bytes.
    QCOMPARE(image.at(16 + 4 * (channel - 1) + 3), uint8_t(QByteArray::fromHex(bytes.right(2)).at(0)));

    // Loading it again shows what was entered.
    const ChannelRow again = LoadChannelRow(image, channel - 1);
    QCOMPARE(again.enabled, enabled);
    QCOMPARE(int(again.type), type);
    QCOMPARE(QString::fromStdString(RowCodeList(again).at(std::size_t(again.codePosition))), code);
    QCOMPARE(QString::fromStdString(RowFrequencyText(again, ctx)),
             QString::fromStdString(FormatFrequency(frequency.toStdString(), 9)));
    // A row loaded from what was just written must count as unedited.
    QVERIFY(!ChannelRowEdited(again));
}

// Loading and committing a row with no edits still normalises its bytes: flag bits 4 to 7 are
// dropped, the type pattern is rewritten and a Carrier row's stray code becomes 1.
// ChannelRowEdited still reports false for all three, since it compares the row's values rather
// than the bytes.
void TestChannelRecord::unchangedRowsRewriteFlagsAndCarrierCode()
{
    MemoryImage image;
    BandContext band;
    InitDefaultImage(image, band);
    WriteChannel(image, 0, ChannelRecord{0x9C, 0x6D, 0xF1, 0x37});  // carrier with a stray code
    WriteChannel(image, 1, ChannelRecord{0x9C, 0x6D, 0xF3, 0x0D});  // ctcss with high bits
    WriteChannel(image, 2, ChannelRecord{0x9C, 0x6D, 0x0C, 0x53});  // disabled inv dcs
    for (int row = 0; row < 3; ++row)
        QVERIFY(!ChannelRowEdited(LoadChannelRow(image, row)));
    QCOMPARE(RecordBytes(CommitChannelRow(LoadChannelRow(image, 0))), QByteArray("9C 6D 01 01"));
    QCOMPARE(RecordBytes(CommitChannelRow(LoadChannelRow(image, 1))), QByteArray("9C 6D 03 0D"));
    QCOMPARE(RecordBytes(CommitChannelRow(LoadChannelRow(image, 2))), QByteArray("9C 6D 0E 53"));
}

void TestChannelRecord::rowKeepsWhatItCannotShow()
{
    MemoryImage image;
    BandContext band;
    InitDefaultImage(image, band);
    // Word 0 in band 0 is -45 MHz: the box cannot show it, so OK must not re-encode it.
    WriteChannel(image, 0, ChannelRecord{0x00, 0x00, 0x03, 0x63});  // tone code 99: no entry
    ChannelRow row = LoadChannelRow(image, 0);
    QCOMPARE(QString::fromStdString(RowFrequencyText(row, band)), QString("000.00000"));
    // Tone code 99 has no list entry, so the row selects nothing; left so, commit writes the old
    // byte back, unlike a type change that ends with no selection.
    QCOMPARE(row.codePosition, -1);
    QCOMPARE(RecordBytes(CommitChannelRow(row)), QByteArray("00 00 03 63"));
    // Given back as shown, it is no edit, although 000.00000 is outside the band.
    QVERIFY(EnterFrequency(row, "000.00000", band, FrequencyEntry::Untouched).accepted);
    QCOMPARE(RecordBytes(CommitChannelRow(row)), QByteArray("00 00 03 63"));

    // An edited text that cannot be stored is refused and leaves the word alone.
    BandContext foreign = band;
    foreign.refDivider = 65535;  // 155.225 MHz would need N above 65535
    QVERIFY(!EnterFrequency(row, "155.22500", foreign).accepted);
    QCOMPARE(RecordBytes(CommitChannelRow(row)), QByteArray("00 00 03 63"));

    // Once accepted, the new frequency is written.
    QVERIFY(EnterFrequency(row, "155.22500", band).accepted);
    // FrequencyEdited turns true only once a new value is accepted; the refused text above left it
    // false.
    QVERIFY(FrequencyEdited(row));
    QCOMPARE(RecordBytes(CommitChannelRow(row)), QByteArray("9C 6D 03 63"));
}

// Disabling a row clears bit 0 and rewrites the Dcs pattern, so 0x07 becomes 0x06, while the word
// and the code byte 0x1E stay as loaded.
void TestChannelRecord::disabledRowKeepsValues()
{
    MemoryImage image;
    BandContext band;
    InitDefaultImage(image, band);
    WriteChannel(image, 7, ChannelRecord{0x9C, 0x6D, 0x07, 0x1E});
    ChannelRow row = LoadChannelRow(image, 7);
    row.enabled = false;
    QCOMPARE(RecordBytes(CommitChannelRow(row)), QByteArray("9C 6D 06 1E"));
}

void TestChannelRecord::enterFrequency_data()
{
    // clang-format off
    // A row loaded from `word`; `text` entered, typed or left untouched; the
    // word it then holds ("" = refused with the band's range message).
    QTest::addColumn<int>("band");
    QTest::addColumn<int>("word");
    QTest::addColumn<bool>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("wordAfter");
    QTest::addColumn<bool>("edited");
    QTest::newRow("retyped as shown") << 0 << 0xA0A2 << true << "160.61000" << "160.61000" << "A0A2" << false;
    QTest::newRow("retyped, short") << 0 << 0xA0A2 << true << "160.61" << "160.61000" << "A0A2" << false;
    // 160.6149 cuts down to 160.61, the stored word itself, so the entry is accepted without
    // counting as an edit.
    QTest::newRow("snaps onto the stored word") << 0 << 0xA0A2 << true << "160.6149" << "160.61000" << "A0A2" << false;
    QTest::newRow("snapped new value") << 0 << 0xA0A2 << true << "155.2274" << "155.22500" << "9C6D" << true;
    QTest::newRow("box prompts") << 0 << 0xA0A2 << true << "155.2____" << "155.20000" << "9C68" << true;
    QTest::newRow("out of band") << 0 << 0xA0A2 << true << "174.005" << "174.00500" << "" << false;
    // Untouched text equal to what the box shows is accepted with the stored word even outside the
    // band; typed back, the same text is cut down to 999.99375, checked against 850-870 and
    // refused.
    QTest::newRow("1000 MHz up, untouched") << 5 << 0x7FFF << false << "999.99999" << "999.99999" << "7FFF" << false;
    QTest::newRow("1000 MHz up, typed back") << 5 << 0x7FFF << true << "999.99999" << "999.99375" << "" << false;
    QTest::newRow("1000 MHz up, typed in band") << 5 << 0x7FFF << true << "851.0125" << "851.01250" << "F7C2" << true;
    QTest::newRow("-45 MHz, untouched") << 0 << 0x0000 << false << "000.00000" << "000.00000" << "0000" << false;
    QTest::newRow("-45 MHz, untouched as 0") << 0 << 0x0000 << false << "0" << "000.00000" << "0000" << false;
    QTest::newRow("-45 MHz, typed back") << 0 << 0x0000 << true << "000.00000" << "000.00000" << "" << false;
    QTest::newRow("-45 MHz, typed 0") << 0 << 0x0000 << true << "0" << "000.00000" << "" << false;
    QTest::newRow("-45 MHz, box emptied") << 0 << 0x0000 << true << "___._____" << "000.00000" << "" << false;
    QTest::newRow("-45 MHz, typed in band") << 0 << 0x0000 << true << "150" << "150.00000" << "9858" << true;
    QTest::newRow("above the band, untouched") << 0 << 0xFFFF << false << "282.675" << "282.67500" << "FFFF" << false;
    QTest::newRow("above the band, typed back") << 0 << 0xFFFF << true << "282.675" << "282.67500" << "" << false;
    QTest::newRow("above the band, typed onto it") << 0 << 0xFFFF << true << "282.6774" << "282.67500" << "" << false;
    QTest::newRow("above the band, another value") << 0 << 0xFFFF << true << "282.68" << "282.68000" << "" << false;
    // Text that differs from the shown text is checked like typed text even when marked untouched,
    // so 282.68 is refused by the range check.
    QTest::newRow("above the band, another value untouched") << 0 << 0xFFFF << false << "282.68" << "282.68000" << ""
                                                             << false;
    // Band 6 is band 0 under divider 2561; retyping the off-step text the box shows keeps the
    // stored word instead of snapping it onto a step.
    QTest::newRow("off the step, untouched") << 6 << 0xA0A2 << false << "160.52971" << "160.52971" << "A0A2" << false;
    QTest::newRow("off the step, retyped") << 6 << 0xA0A2 << true << "160.52971" << "160.52971" << "A0A2" << false;
    // A new value past the point where the stored word wraps is still accepted: 869.9875 gives n =
    // 131998, stored as 131998 - 131072 = 926 = 0x039E.
    QTest::newRow("band 5 over the 800 MHz bit") << 5 << 0xF720 << true << "869.9875" << "869.98750" << "039E" << true;
    // clang-format on
}

void TestChannelRecord::enterFrequency()
{
    QFETCH(int, band);
    QFETCH(int, word);
    QFETCH(bool, typed);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QFETCH(QString, wordAfter);
    QFETCH(bool, edited);
    // Band 6 here: band 0 read with the divider 2561, whose words fall off the step.
    BandContext ctx = BandAt(band == 6 ? 0 : band);
    if (band == 6)
        ctx.refDivider = 2561;
    MemoryImage image;
    // Flags 0x01 and code 1 make an enabled Carrier row, so only the frequency can make it edited.
    WriteChannel(image, 5, ChannelRecord{uint8_t(word >> 8), uint8_t(word), 0x01, 0x01});
    ChannelRow row = LoadChannelRow(image, 5);
    const FrequencyEntry entry = typed ? FrequencyEntry::Typed : FrequencyEntry::Untouched;
    const FrequencyCheck check = EnterFrequency(row, text.toStdString(), ctx, entry);
    QCOMPARE(QString::fromStdString(check.shownText), shown);
    QCOMPARE(check.accepted, !wordAfter.isEmpty());
    if (check.accepted) {
        QCOMPARE(QString::number(row.word, 16).toUpper().rightJustified(4, '0'), wordAfter);
        QCOMPARE(check.message, std::string());
    } else {
        QCOMPARE(int(row.word), word);  // a refused text changes nothing
        QCOMPARE(check.message, RangeMessage(ctx));
    }
    // With nothing else touched, FrequencyEdited and ChannelRowEdited must agree on every row.
    QCOMPARE(FrequencyEdited(row), edited);
    QCOMPARE(ChannelRowEdited(row), edited);
}

// ChannelRowEdited compares the current values with those loaded, so undoing a change clears it:
// disabling and re-enabling, switching to Dcs and back to Ctcss, choosing position 13 and then
// "100.0" at position 12, and entering 155.225 and then the stored 160.61 each end unedited.
void TestChannelRecord::editedMeansValueDiffers()
{
    MemoryImage image;
    BandContext band;
    InitDefaultImage(image, band);
    WriteChannel(image, 2, ChannelRecord{0xA0, 0xA2, 0xF3, 0x0D});  // CTCSS 100.0, high flag bits
    ChannelRow row = LoadChannelRow(image, 2);
    QVERIFY(!ChannelRowEdited(row));
    row.enabled = false;
    QVERIFY(ChannelRowEdited(row));
    row.enabled = true;
    QVERIFY(!ChannelRowEdited(row));  // back to what was loaded
    ChangeSquelchType(row, SquelchType::Dcs);
    QVERIFY(ChannelRowEdited(row));
    ChangeSquelchType(row, SquelchType::Ctcss);
    QVERIFY(!ChannelRowEdited(row));
    QVERIFY(SelectCode(row, 13));
    QVERIFY(ChannelRowEdited(row));
    QVERIFY(SelectCodeText(row, "100.0"));
    QVERIFY(!ChannelRowEdited(row));
    QVERIFY(EnterFrequency(row, "155.225", band).accepted);
    QVERIFY(ChannelRowEdited(row));
    QVERIFY(EnterFrequency(row, "160.61", band).accepted);
    QVERIFY(!ChannelRowEdited(row));
}

void TestChannelRecord::typeChangeLeavingNoSelectionWritesZero_data()
{
    // clang-format off
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("code");
    QTest::addColumn<QList<int>>("types");  // the type changes, in order
    QTest::addColumn<int>("written");
    // A tone row whose code byte has no tone, switched to DCS, shows no selection:
    // OK writes 0, not the hidden 0x32 that would reopen as DCS 371.
    QTest::newRow("CTCSS 50 to DCS") << 0x03 << 50 << QList<int>{2} << 0;
    QTest::newRow("DCS 0 to INV DCS") << 0x07 << 0 << QList<int>{3} << 0;
    QTest::newRow("DCS 99 to INV DCS") << 0x07 << 99 << QList<int>{3} << 0;
    QTest::newRow("untouched CTCSS 50") << 0x03 << 50 << QList<int>{} << 50;
    // Returning to the loaded type restores the loaded code byte, 50 here, hidden or not.
    QTest::newRow("CTCSS 50 to DCS and back") << 0x03 << 50 << QList<int>{2, 1} << 50;
    // Carrier writes code 1, and a Dcs row reached from Carrier starts at position 0, which is
    // code 1 as well.
    QTest::newRow("DCS 99 to Carrier") << 0x07 << 99 << QList<int>{0} << 1;
    QTest::newRow("DCS 99 to Carrier to DCS") << 0x07 << 99 << QList<int>{0, 2} << 1;
    // clang-format on
}

void TestChannelRecord::typeChangeLeavingNoSelectionWritesZero()
{
    QFETCH(int, flags);
    QFETCH(int, code);
    QFETCH(QList<int>, types);
    QFETCH(int, written);
    MemoryImage image;
    WriteChannel(image, 9, ChannelRecord{0xA0, 0xA2, uint8_t(flags), uint8_t(code)});
    ChannelRow row = LoadChannelRow(image, 9);
    for (int type : types)
        ChangeSquelchType(row, SquelchType(type));
    // Only the code byte is compared; the flags follow from the last type as FlagsFor writes them.
    QCOMPARE(int(CommitChannelRow(row).code), written);
}

// The loaded tone row sits at position 0, code 1. SelectCode refuses 39, one past the last
// position, and SelectCodeText refuses a DCS text; both leave position 0. Selecting -1 clears the
// selection, which commit writes as code 0.
void TestChannelRecord::selectCode()
{
    MemoryImage image;
    WriteChannel(image, 0, ChannelRecord{0xA0, 0xA2, 0x03, 0x01});
    ChannelRow row = LoadChannelRow(image, 0);
    QVERIFY(!SelectCode(row, 39));  // the tone list has 39 entries
    QVERIFY(!SelectCodeText(row, "023"));
    QCOMPARE(row.codePosition, 0);
    QVERIFY(SelectCodeText(row, "250.3"));
    QCOMPARE(row.codePosition, 38);
    QVERIFY(SelectCode(row, -1));
    QCOMPARE(int(CommitChannelRow(row).code), 0);
}

// FindCodePosition compares DCS codes as whole numbers, so leading zeros do not matter but a point
// or a non-code fails. Tones compare as decimal values, so "100", "94.80" and "067.0" match while
// "94" and "100.05" do not, and a sign, an empty text or a DCS code gives -1. Carrier has the
// single entry "----" at position 0.
void TestChannelRecord::codeSpellings_data()
{
    // clang-format off
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");  // -1: no entry
    QTest::newRow("DCS as listed") << 2 << "023" << 0;
    QTest::newRow("DCS without leading zero") << 2 << "23" << 0;
    QTest::newRow("DCS with another zero") << 2 << "0023" << 0;
    QTest::newRow("INV DCS 754") << 3 << "754" << 82;
    QTest::newRow("DCS 65") << 2 << "65" << 9;
    QTest::newRow("DCS not a code") << 2 << "24" << -1;
    QTest::newRow("DCS with a point") << 2 << "23.0" << -1;
    QTest::newRow("CTCSS as listed") << 1 << "100.0" << 12;
    QTest::newRow("CTCSS without .0") << 1 << "100" << 12;
    QTest::newRow("CTCSS 67") << 1 << "67" << 0;
    QTest::newRow("CTCSS two decimals") << 1 << "94.80" << 10;
    QTest::newRow("CTCSS leading zero") << 1 << "067.0" << 0;
    QTest::newRow("CTCSS 94.8 is not 94") << 1 << "94" << -1;
    QTest::newRow("CTCSS 100.05") << 1 << "100.05" << -1;
    QTest::newRow("CTCSS a DCS code") << 1 << "023" << -1;
    QTest::newRow("CTCSS empty") << 1 << "" << -1;
    QTest::newRow("CTCSS sign") << 1 << "-67" << -1;
    QTest::newRow("Carrier") << 0 << "----" << 0;
    QTest::newRow("Carrier other") << 0 << "0" << -1;
    // clang-format on
}

void TestChannelRecord::codeSpellings()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(int, position);
    QCOMPARE(FindCodePosition(SquelchType(type), text.toStdString()), position);
}

// Runs the slots under a QCoreApplication, since none of these tests opens a window.
QTEST_GUILESS_MAIN(TestChannelRecord)
#include "tst_channel_record.moc"
