/*
 * Qt test cases for the memory image and its helpers. MemoryImage holds eight sixteen-byte rows
 * behind bounds-checked at and set, and InitDefaultImage fills both the image and a BandContext.
 * DeriveBandContext and ApplyBand move band settings between the context and the image: byte 0,
 * the divider in bytes 2 and 3, and the head of each channel record. The system-edit functions
 * load bytes 0 to 15 into SystemFields, check timing picks, the COR bit and typed names, and
 * commit them back. The hex-dump functions render each row as a fixed-width line of text.
 */
#include "image/hexdump.h"
#include "image/memory_image.h"
#include "image/system_edit.h"

#include <QtTest>

#include <stdexcept>

using namespace qtx;

namespace {

// Gives the image exactly as InitDefaultImage leaves it; the band context that is also filled is
// dropped.
MemoryImage DefaultImage()
{
    MemoryImage image;
    BandContext band;
    InitDefaultImage(image, band);
    return image;
}

// Copies the sixteen bytes of one row, where row r covers indices 16r to 16r+15.
QByteArray RowBytes(const MemoryImage &image, int row)
{
    QByteArray bytes;
    for (int c = 0; c < 16; ++c)
        bytes += char(image.at(16 * row + c));
    return bytes;
}

// Builds a context by hand from one kBands row plus any divider, so tests can start from a context
// that differs from what the code under test writes.
BandContext BandOf(int index, int divider)
{
    const BandRow &row = kBands[std::size_t(index)];
    BandContext band;
    band.bandIndex = index;
    band.refDivider = divider;
    band.ifOffset = row.ifOffset;
    band.bandLow = row.low;
    band.bandHigh = row.high;
    return band;
}

}  // namespace

class TestMemoryImage : public QObject
{
    Q_OBJECT

private slots:
    void defaultImageRows_data();
    void defaultImageRows();
    void bandTableTexts_data();
    void bandTableTexts();
    void defaultBandContext();
    void initOverwritesEverything();
    void accessOutsideImageThrows_data();
    void accessOutsideImageThrows();

    void deriveBandContext_data();
    void deriveBandContext();
    void deriveRefusesDividerZero();
    void deriveKeepsWideDivider();

    void applyBand_data();
    void applyBand();
    void applyBandKeepsOtherBits();
    void applyBandKeepsRecordTails();
    void applyBandThenDeriveGivesBandBack();
    void applyBandRefusesBadIndex();

    void timingTexts_data();
    void timingTexts();
    void corBit();
    void proposedFileName_data();
    void proposedFileName();

    void commitSystemDefault();
    void commitSystemKeepsUnlistedCodes();
    void commitSystemName_data();
    void commitSystemName();
    void shownName_data();
    void shownName();

    void byteToHex_data();
    void byteToHex();
    void dumpRowsOfDefaultImage_data();
    void dumpRowsOfDefaultImage();
    void dumpCharacterColumns_data();
    void dumpCharacterColumns();
    void dumpLinesAreEightRows();
};

void TestMemoryImage::defaultImageRows_data()
{
    // clang-format off
    QTest::addColumn<int>("row");
    QTest::addColumn<QByteArray>("bytes");
    // Rows 1 to 4 hold the four-byte channel records, which start as A0 A2 01 01. Rows 5 to 7 are
    // kept bytes and start at zero.
    const QByteArray channels = QByteArray::fromHex("A0A20101A0A20101A0A20101A0A20101");
    // In row 0, byte 0 holds the band code and the COR bit, and bytes 2 and 3 hold the divider
    // 0x0A00, which is 2560. Bytes 4 to 6 hold the scan, CTCSS and DCS timing codes 5, 25 and 34,
    // and bytes 8 to 15 hold the name.
    QTest::newRow("system block") << 0 << QByteArray::fromHex("05100A000519222D5154583735302020");
    for (int r = 1; r <= 4; ++r)
        QTest::newRow(qPrintable(QString("channels row %1").arg(r))) << r << channels;
    for (int r = 5; r <= 7; ++r)
        QTest::newRow(qPrintable(QString("kept row %1").arg(r))) << r << QByteArray(16, '\0');
    // clang-format on
}

void TestMemoryImage::defaultImageRows()
{
    QFETCH(int, row);
    QFETCH(QByteArray, bytes);
    QCOMPARE(RowBytes(DefaultImage(), row).toHex(' '), bytes.toHex(' '));
}

void TestMemoryImage::bandTableTexts_data()
{
    // clang-format off
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("listText");
    QTest::addColumn<QString>("stepLabel");
    QTest::addColumn<QString>("ifLabel");
    QTest::newRow("0") << 0 << "VHF 150-174" << "Chan Step: 5kHz" << "IF Freq:+45 MHz";
    QTest::newRow("1") << 1 << "VHF 150-174 Offset" << "Chan Step: 6.25kHz" << "IF Freq:+45 MHz";
    QTest::newRow("2") << 2 << "UHF 405-425" << "Chan Step: 12.5kHz" << "IF Freq:+45 MHz";
    QTest::newRow("3") << 3 << "UHF 450-470" << "Chan Step: 12.5kHz" << "IF Freq:-45 MHz";
    QTest::newRow("4") << 4 << "800  806-824" << "Chan Step: 6.25kHz" << "IF Freq:+45 MHz";
    QTest::newRow("5") << 5 << "800  850-870" << "Chan Step: 6.25kHz" << "IF Freq:-45 MHz";
    // clang-format on
}

void TestMemoryImage::bandTableTexts()
{
    QFETCH(int, index);
    QFETCH(QString, listText);
    QFETCH(QString, stepLabel);
    QFETCH(QString, ifLabel);
    const BandRow &row = kBands[std::size_t(index)];
    QCOMPARE(QString::fromLatin1(row.listText), listText);
    QCOMPARE(QString::fromLatin1(row.stepLabel), stepLabel);
    QCOMPARE(QString::fromLatin1(row.ifLabel), ifLabel);
}

void TestMemoryImage::defaultBandContext()
{
    MemoryImage image;
    // The context passed in is band 5 with divider 2048, so each check below shows that
    // InitDefaultImage overwrote it with band 0 and the default divider 2560.
    BandContext band = BandOf(5, 2048);
    InitDefaultImage(image, band);
    QCOMPARE(band.bandIndex, 0);
    QCOMPARE(band.refDivider, 2560);
    QCOMPARE(band.ifOffset, 45);
    QCOMPARE(band.bandLow, 150.0f);
    QCOMPARE(band.bandHigh, 174.0f);
    QCOMPARE(ImageName(image), std::string("QTX750  "));
}

void TestMemoryImage::initOverwritesEverything()
{
    MemoryImage image;
    // Every byte is first set to 0xEE, yet the result still equals a fresh default. So the init
    // writes every byte, including the kept tail that the check on byte 127 samples.
    for (int i = 0; i < kImageSize; ++i)
        image.set(i, 0xEE);
    BandContext band;
    InitDefaultImage(image, band);
    QVERIFY(image == DefaultImage());
    QCOMPARE(image.at(127), uint8_t(0));
}

void TestMemoryImage::accessOutsideImageThrows_data()
{
    // clang-format off
    QTest::addColumn<int>("index");
    // Index 128 is one past the last byte, 255 is the largest uint8_t and -1 is negative. Each
    // must throw rather than be mapped onto a valid index; 128 taken modulo 128, for example,
    // would be byte 0.
    QTest::newRow("128") << 128;
    QTest::newRow("255") << 255;
    QTest::newRow("-1") << -1;
    // clang-format on
}

void TestMemoryImage::accessOutsideImageThrows()
{
    QFETCH(int, index);
    MemoryImage image = DefaultImage();
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, image.at(index));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, image.set(index, 1));
    // Nothing wrapped around onto byte 0.
    QCOMPARE(image.at(0), uint8_t(0x05));
}

void TestMemoryImage::deriveBandContext_data()
{
    // clang-format off
    QTest::addColumn<int>("byte0");
    QTest::addColumn<int>("divider");
    QTest::addColumn<int>("bandIndex");
    QTest::addColumn<int>("ifOffset");
    QTest::addColumn<float>("low");
    QTest::addColumn<float>("high");
    // Bits 2 to 4 of byte 0 hold the band code, and bits outside 0x1C are ignored, as 0xE3 and the
    // COR bit in 0x0A show. Code 0x04 gives band 1 with divider 2048 and band 0 with 2560 or 1024.
    // Code 0x1C, which ApplyBand never writes, is read the same way. Code 0x10 gives band 2 even
    // with the divider 2560.
    QTest::newRow("default") << 0x05 << 2560 << 0 << 45 << 150.0f << 174.0f;
    QTest::newRow("vhf offset") << 0x04 << 2048 << 1 << 45 << 150.0f << 174.0f;
    QTest::newRow("0x1C is vhf, not 800") << 0x1C << 2560 << 0 << 45 << 150.0f << 174.0f;
    QTest::newRow("0x1C with 2048 is band 1") << 0x1C << 2048 << 1 << 45 << 150.0f << 174.0f;
    QTest::newRow("vhf code, uhf divider") << 0x04 << 1024 << 0 << 45 << 150.0f << 174.0f;
    QTest::newRow("uhf 405 code, vhf divider") << 0x10 << 2560 << 2 << 45 << 405.0f << 425.0f;
    QTest::newRow("uhf 450") << 0x00 << 1024 << 3 << -45 << 450.0f << 470.0f;
    QTest::newRow("uhf 450 other bits") << 0xE3 << 1024 << 3 << -45 << 450.0f << 470.0f;
    QTest::newRow("800 806") << 0x18 << 2048 << 4 << 45 << 806.0f << 824.0f;
    QTest::newRow("800 850") << 0x08 << 2048 << 5 << -45 << 850.0f << 870.0f;
    QTest::newRow("800 850 cor high") << 0x0A << 2048 << 5 << -45 << 850.0f << 870.0f;
    // Divider 1025 is 0x0401, so refDivider must include the low byte 1 from byte 3 and not only
    // byte 2 times 256.
    QTest::newRow("byte 3 counts") << 0x10 << 1025 << 2 << 45 << 405.0f << 425.0f;
    // clang-format on
}

void TestMemoryImage::deriveBandContext()
{
    QFETCH(int, byte0);
    QFETCH(int, divider);
    QFETCH(int, bandIndex);
    QFETCH(int, ifOffset);
    QFETCH(float, low);
    QFETCH(float, high);
    MemoryImage image = DefaultImage();
    // The divider is stored high byte first: 2560 puts 0x0A in byte 2 and 0x00 in byte 3.
    image.set(0, uint8_t(byte0));
    image.set(2, uint8_t(divider >> 8));
    image.set(3, uint8_t(divider & 0xFF));
    // The copy is kept to show below that DeriveBandContext only reads the image.
    const MemoryImage before = image;
    // The context starts as band 3 with divider 1, so a field left unset would fail most rows.
    BandContext band = BandOf(3, 1);
    QVERIFY(DeriveBandContext(image, band));
    QCOMPARE(band.bandIndex, bandIndex);
    QCOMPARE(band.refDivider, divider);
    QCOMPARE(band.ifOffset, ifOffset);
    QCOMPARE(band.bandLow, low);
    QCOMPARE(band.bandHigh, high);
    QVERIFY(image == before);
}

void TestMemoryImage::deriveRefusesDividerZero()
{
    // With a zero divider, IsUsableImage is false and DeriveBandContext returns false, and the
    // context is left exactly as it was.
    MemoryImage image = DefaultImage();
    image.set(2, 0);
    image.set(3, 0);
    QVERIFY(!IsUsableImage(image));
    BandContext band = BandOf(4, 2048);
    const BandContext before = band;
    QVERIFY(!DeriveBandContext(image, band));
    QVERIFY(band == before);
}

void TestMemoryImage::deriveKeepsWideDivider()
{
    // Byte 2 of 128 or more must not overflow the divider.
    MemoryImage image = DefaultImage();
    image.set(2, 0xFF);
    image.set(3, 0xFF);
    BandContext band;
    QVERIFY(DeriveBandContext(image, band));
    // 0xFF * 256 + 0xFF = 65535. With 0x80 in byte 2, both DeriveBandContext and StoredDivider
    // read the divider as 32768.
    QCOMPARE(band.refDivider, 65535);
    image.set(2, 0x80);
    image.set(3, 0x00);
    QVERIFY(DeriveBandContext(image, band));
    QCOMPARE(band.refDivider, 32768);
    QCOMPARE(StoredDivider(image), 32768);
}

void TestMemoryImage::applyBand_data()
{
    // clang-format off
    QTest::addColumn<int>("index");
    // byte2 is the divider high byte that ApplyBand stores, and byte 3 is always cleared, so
    // refDivider is byte2 * 256: 0x0A gives 2560, 0x08 gives 2048 and 0x04 gives 1024. reset0 and
    // reset1 are written into the first two bytes of every channel record.
    QTest::addColumn<int>("byte0");
    QTest::addColumn<int>("byte2");
    QTest::addColumn<int>("reset0");
    QTest::addColumn<int>("reset1");
    QTest::addColumn<int>("ifOffset");
    QTest::addColumn<float>("low");
    QTest::addColumn<float>("high");
    // From the default byte 0 (0x05): bit 0 survives, the band code is replaced.
    QTest::newRow("band 0") << 0 << 0x05 << 0x0A << 0xA0 << 0xA2 << 45 << 150.0f << 174.0f;
    QTest::newRow("band 1") << 1 << 0x05 << 0x08 << 0x80 << 0x82 << 45 << 150.0f << 174.0f;
    // The band code is ORed into the kept bit 0: 0x01 | 0x10 = 0x11 for band 2, and 0x19 and 0x09
    // for bands 4 and 5. Bands 0 and 1 share code 0x04 and differ only in their divider.
    QTest::newRow("band 2") << 2 << 0x11 << 0x04 << 0x8F << 0xF1 << 45 << 405.0f << 425.0f;
    QTest::newRow("band 3") << 3 << 0x01 << 0x04 << 0x81 << 0xE1 << -45 << 450.0f << 470.0f;
    QTest::newRow("band 4") << 4 << 0x19 << 0x08 << 0x19 << 0xE2 << 45 << 806.0f << 824.0f;
    QTest::newRow("band 5") << 5 << 0x09 << 0x08 << 0xFD << 0xC2 << -45 << 850.0f << 870.0f;
    // clang-format on
}

void TestMemoryImage::applyBand()
{
    QFETCH(int, index);
    QFETCH(int, byte0);
    QFETCH(int, byte2);
    QFETCH(int, reset0);
    QFETCH(int, reset1);
    QFETCH(int, ifOffset);
    QFETCH(float, low);
    QFETCH(float, high);
    MemoryImage image;
    BandContext band;
    InitDefaultImage(image, band);
    // The copy shows that every byte other than 0, 2, 3 and the record heads keeps its old value.
    const MemoryImage before = image;
    ApplyBand(index, image, band);
    QCOMPARE(image.at(0), uint8_t(byte0));
    QCOMPARE(image.at(2), uint8_t(byte2));
    QCOMPARE(image.at(3), uint8_t(0));
    QCOMPARE(band.bandIndex, index);
    QCOMPARE(band.refDivider, byte2 * 256);
    QCOMPARE(band.ifOffset, ifOffset);
    QCOMPARE(band.bandLow, low);
    QCOMPARE(band.bandHigh, high);
    // Channel record n starts at 16 + 4n, and only its first two bytes are reset.
    for (int n = 0; n < kChannelCount; ++n) {
        QCOMPARE(image.at(16 + 4 * n), uint8_t(reset0));
        QCOMPARE(image.at(17 + 4 * n), uint8_t(reset1));
    }
    // Byte 1, the timing bytes 4 to 6, byte 7 and the name in bytes 8 to 15 are not touched.
    for (int i : {1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15})
        QCOMPARE(image.at(i), before.at(i));
}

void TestMemoryImage::applyBandKeepsOtherBits()
{
    MemoryImage image = DefaultImage();
    // Starting from 0xFF, band 3 clears only the code bits: 0xFF & ~0x1C = 0xE3. Band 4 then sets
    // code 0x18 on top: 0xE3 | 0x18 = 0xFB.
    image.set(0, 0xFF);
    BandContext band;
    ApplyBand(3, image, band);
    QCOMPARE(image.at(0), uint8_t(0xE3));
    ApplyBand(4, image, band);
    QCOMPARE(image.at(0), uint8_t(0xFB));
}

void TestMemoryImage::applyBandKeepsRecordTails()
{
    MemoryImage image = DefaultImage();
    // The records get non-default heads and tails, and each kept byte from 80 up holds its own
    // index, so any stray write by ApplyBand would show.
    for (int n = 0; n < kChannelCount; ++n) {
        image.set(16 + 4 * n, 0x12);
        image.set(17 + 4 * n, 0x34);
        image.set(18 + 4 * n, 0x05);
        image.set(19 + 4 * n, 0x07);
    }
    for (int i = 80; i < kImageSize; ++i)
        image.set(i, uint8_t(i));
    BandContext band;
    ApplyBand(5, image, band);
    for (int n = 0; n < kChannelCount; ++n) {
        QCOMPARE(image.at(16 + 4 * n), uint8_t(0xFD));
        QCOMPARE(image.at(17 + 4 * n), uint8_t(0xC2));
        QCOMPARE(image.at(18 + 4 * n), uint8_t(0x05));
        QCOMPARE(image.at(19 + 4 * n), uint8_t(0x07));
    }
    for (int i = 80; i < kImageSize; ++i)
        QCOMPARE(image.at(i), uint8_t(i));
}

void TestMemoryImage::applyBandThenDeriveGivesBandBack()
{
    for (int index = 0; index < kBandCount; ++index) {
        // The starting values of byte 0 are all bits clear, all bits set, and the code 0x1C. For
        // every band, deriving from the applied image gives back an equal context, which for bands
        // 0 and 1 depends on the divider ApplyBand wrote.
        for (int start : {0x00, 0xFF, 0x1C}) {
            MemoryImage image = DefaultImage();
            image.set(0, uint8_t(start));
            BandContext applied;
            ApplyBand(index, image, applied);
            // The derived context starts as band 0 with divider 1, so equality cannot come from
            // values left over in it.
            BandContext derived = BandOf(0, 1);
            QVERIFY(DeriveBandContext(image, derived));
            QVERIFY2(derived == applied, qPrintable(QString("band %1 from byte 0 = %2").arg(index).arg(start)));
        }
    }
}

void TestMemoryImage::applyBandRefusesBadIndex()
{
    MemoryImage image = DefaultImage();
    BandContext band;
    InitDefaultImage(image, band);
    // Indices just outside 0 to 5 throw std::out_of_range, and the image still equals the default
    // afterwards. So the index is checked before any byte is written.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, ApplyBand(6, image, band));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, ApplyBand(-1, image, band));
    QVERIFY(image == DefaultImage());
}

void TestMemoryImage::timingTexts_data()
{
    // clang-format off
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("text");
    // TimingPosition is the code minus the field's offset, and the result may fall outside the
    // list. Scan has offset 2, so 5 - 2 = 3; CTCSS has offset 15, so 25 - 15 = 10; DCS has offset
    // 17, so 36 - 17 = 19, past its list. TimingText is ten times the code followed by "mS",
    // whether the code is listed or not.
    QTest::newRow("scan first") << 0 << 2 << 0 << "20mS";
    QTest::newRow("scan default") << 0 << 5 << 3 << "50mS";
    QTest::newRow("scan last") << 0 << 20 << 18 << "200mS";
    QTest::newRow("scan below list") << 0 << 1 << -1 << "10mS";
    QTest::newRow("ctcss first") << 1 << 15 << 0 << "150mS";
    QTest::newRow("ctcss default") << 1 << 25 << 10 << "250mS";
    QTest::newRow("ctcss last") << 1 << 35 << 20 << "350mS";
    QTest::newRow("dcs first") << 2 << 17 << 0 << "170mS";
    QTest::newRow("dcs default") << 2 << 34 << 17 << "340mS";
    QTest::newRow("dcs last") << 2 << 35 << 18 << "350mS";
    QTest::newRow("dcs past list") << 2 << 36 << 19 << "360mS";
    // clang-format on
}

void TestMemoryImage::timingTexts()
{
    QFETCH(int, field);
    QFETCH(int, code);
    QFETCH(int, position);
    QFETCH(QString, text);
    const TimingField &f = kTimingFields[std::size_t(field)];
    QCOMPARE(TimingPosition(f, uint8_t(code)), position);
    QCOMPARE(QString::fromStdString(TimingText(code)), text);
    // A code is listed exactly when its position lies from 0 to count - 1, which ties the position
    // to the field's offset and count.
    const bool listed = position >= 0 && position < f.count;
    QCOMPARE(listed, code >= f.offset && code < f.offset + f.count);
}

void TestMemoryImage::corBit()
{
    MemoryImage image = DefaultImage();
    // COR is bit 1 of byte 0. The default 0x05 has it clear, setting it gives 0x07, and clearing
    // it from 0xFF gives 0xFD with every other bit kept.
    QVERIFY(!CorHigh(image));
    SetCorHigh(image, true);
    QCOMPARE(image.at(0), uint8_t(0x07));
    QVERIFY(CorHigh(image));
    image.set(0, 0xFF);
    SetCorHigh(image, false);
    QCOMPARE(image.at(0), uint8_t(0xFD));
}

void TestMemoryImage::proposedFileName_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("proposed");
    // ProposedFileName trims blanks from both ends of the stored name, so an all-blank name gives
    // an empty proposal.
    QTest::newRow("default") << QByteArray("QTX750  ") << "QTX750";
    QTest::newRow("blanks both ends") << QByteArray(" AB C   ") << "AB C";
    QTest::newRow("all blanks") << QByteArray("        ") << "";
    // clang-format on
}

void TestMemoryImage::proposedFileName()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, proposed);
    MemoryImage image = DefaultImage();
    SetImageName(image, name.toStdString());
    QCOMPARE(QString::fromStdString(ProposedFileName(image)), proposed);
}

void TestMemoryImage::commitSystemDefault()
{
    MemoryImage image = DefaultImage();
    // The default codes 5, 25 and 34 load as positions 3, 10 and 17, and committing fields left
    // unchanged writes back identical bytes.
    SystemFields fields = LoadSystemFields(image);
    QCOMPARE(QString::fromStdString(fields.name), QString("QTX750  "));
    QVERIFY(!fields.corHigh);
    QCOMPARE(TimingPositionOf(fields, 0), 3);
    QCOMPARE(TimingPositionOf(fields, 1), 10);
    QCOMPARE(TimingPositionOf(fields, 2), 17);
    CommitSystemFields(fields, image);
    QVERIFY(image == DefaultImage());

    fields.corHigh = true;
    // Position 0 stores scan code 2. Position 20 stores CTCSS code 15 + 20 = 35 (0x23), and
    // position 18 stores DCS code 17 + 18 = 35. The COR flag turns 0x05 into 0x07. Each refused
    // pick returns false and keeps the earlier pick.
    QVERIFY(PickTiming(fields, 0, 0));
    QVERIFY(PickTiming(fields, 1, 20));
    QVERIFY(PickTiming(fields, 2, 18));
    QVERIFY(!PickTiming(fields, 2, 19));  // past the list: nothing changes
    QVERIFY(!PickTiming(fields, 0, -1));
    CommitSystemFields(fields, image);
    QCOMPARE(RowBytes(image, 0).left(8).toHex(' '), QByteArray("07 10 0a 00 02 23 23 2d"));
}

void TestMemoryImage::commitSystemKeepsUnlistedCodes()
{
    MemoryImage image = DefaultImage();
    image.set(4, 1);    // offset - 1: shown as no selection
    image.set(5, 0);    // far below the list
    image.set(6, 200);  // far above the list
    // A code outside its list loads as a position outside the list, and when nothing is picked the
    // commit writes the stored code back unchanged rather than moving it into range.
    const SystemFields fields = LoadSystemFields(image);
    QCOMPARE(TimingPositionOf(fields, 0), -1);
    CommitSystemFields(fields, image);
    QCOMPARE(image.at(4), uint8_t(1));
    QCOMPARE(image.at(5), uint8_t(0));
    QCOMPARE(image.at(6), uint8_t(200));
}

void TestMemoryImage::commitSystemName_data()
{
    // clang-format off
    // `typed` is what the box holds at OK; an empty `message` means accepted.
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("result");
    const QString characters = QString::fromLatin1(kNameCharactersMessage);
    // An accepted name is upper-cased and padded with blanks to eight bytes. An all-blank entry
    // commits a fixed default name, even when the stored name was already blank.
    QTest::newRow("typed AB") << QByteArray("QTX750  ") << "AB" << "" << QByteArray("AB      ");
    QTest::newRow("typed lower case") << QByteArray("QTX750  ") << "ab 1    " << "" << QByteArray("AB 1    ");
    QTest::newRow("typed blanks") << QByteArray("QTX750  ") << "        " << "" << QByteArray("HALCYON ");
    QTest::newRow("stored blanks, untouched") << QByteArray("        ") << "        " << ""
                                              << QByteArray("HALCYON ");
    // When the typed text equals the name as ShownName shows it, the stored bytes are kept as they
    // are, including lower case, punctuation and bytes that cannot be shown.
    QTest::newRow("stored lower case, untouched") << QByteArray("abc-def!") << "abc-def!" << ""
                                                  << QByteArray("abc-def!");
    QTest::newRow("stored bytes, untouched") << QByteArray("\x01\xFF" "ABCDEF", 8)
                                             << QString::fromUtf8("\u00B7\u00B7ABCDEF") << ""
                                             << QByteArray("\x01\xFF" "ABCDEF", 8);
    QTest::newRow("eight zero bytes, untouched") << QByteArray(8, '\0') << QString(8, QChar(0xB7)) << ""
                                                 << QByteArray(8, '\0');
    // Once any character differs, the whole text is checked and stored upper-cased. A hyphen, or a
    // middle dot standing for an unshown byte, kept from the old name then gets the characters
    // message.
    QTest::newRow("stored lower case, one letter changed") << QByteArray("qtx750ab") << "QTX750AC" << ""
                                                           << QByteArray("QTX750AC");
    QTest::newRow("left-over hyphen") << QByteArray("abc-def!") << "ABC-DEFG" << characters
                                      << QByteArray("abc-def!");
    QTest::newRow("left-over unshown byte") << QByteArray(8, '\0') << QString::fromUtf8("A\u00B7      ")
                                            << characters << QByteArray(8, '\0');
    QTest::newRow("accented letter") << QByteArray("QTX750  ") << QString::fromUtf8("CAF\u00C9") << characters
                                     << QByteArray("QTX750  ");
    QTest::newRow("cyrillic") << QByteArray("QTX750  ") << QString::fromUtf8("\u0416\u042F1") << characters
                              << QByteArray("QTX750  ");
    // More than eight characters gets the length message. Blanks after the eighth character are
    // dropped first, so "ABCDEFGH  " is accepted.
    QTest::newRow("nine letters") << QByteArray("QTX750  ") << "ABCDEFGHI"
                                  << "The name can hold at most 8 characters" << QByteArray("QTX750  ");
    QTest::newRow("blanks past eight") << QByteArray("QTX750  ") << "ABCDEFGH  " << "" << QByteArray("ABCDEFGH");
    // clang-format on
}

void TestMemoryImage::commitSystemName()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QByteArray, result);
    MemoryImage image = DefaultImage();
    SetImageName(image, stored.toStdString());
    SystemFields fields = LoadSystemFields(image);
    const NameEntry entry = EnterName(fields, typed.toStdString());
    QCOMPARE(entry.accepted, message.isEmpty());
    QCOMPARE(QString::fromStdString(entry.message), message);
    // When a name is refused, fields.name stays equal to storedName, so the commit below writes
    // the old name bytes back.
    if (!entry.accepted)
        QCOMPARE(fields.name, fields.storedName);  // a refused name changes nothing
    CommitSystemFields(fields, image);
    QCOMPARE(RowBytes(image, 0).mid(8).toHex(' '), result.toHex(' '));
}

void TestMemoryImage::shownName_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("shown");
    // Letters, digits and punctuation such as '-', '.', '!' and '~' are shown as stored. 0x00,
    // 0x01, 0x1F, 0x7F, 0x80 and 0xFF each become a middle dot, so every shown name here has eight
    // characters.
    QTest::newRow("default") << QByteArray("QTX750  ") << "QTX750  ";
    QTest::newRow("lower case as stored") << QByteArray("qtx750ab") << "qtx750ab";
    QTest::newRow("punctuation as stored") << QByteArray("a-b.c!~ ") << "a-b.c!~ ";
    QTest::newRow("eight zero bytes") << QByteArray(8, '\0') << QString(8, QChar(0xB7));
    QTest::newRow("control and high bytes") << QByteArray("\x01\x7F\x80\xFF" "AB\x1F ", 8)
                                            << QString::fromUtf8("\u00B7\u00B7\u00B7\u00B7AB\u00B7 ");
    // clang-format on
}

void TestMemoryImage::shownName()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, shown);
    QCOMPARE(QString::fromStdString(ShownName(stored.toStdString())), shown);
    QCOMPARE(QString::fromStdString(ShownName(stored.toStdString())).size(), 8);
}

void TestMemoryImage::byteToHex_data()
{
    // clang-format off
    QTest::addColumn<int>("byte");
    QTest::addColumn<QString>("hex");
    // ByteToHex gives two upper-case digits and keeps the leading zero for values below 0x10.
    QTest::newRow("A0") << 0xA0 << "A0";
    QTest::newRow("05") << 0x05 << "05";
    QTest::newRow("FF") << 0xFF << "FF";
    QTest::newRow("00") << 0x00 << "00";
    QTest::newRow("7F") << 0x7F << "7F";
    QTest::newRow("3C") << 0x3C << "3C";
    // clang-format on
}

void TestMemoryImage::byteToHex()
{
    QFETCH(int, byte);
    QFETCH(QString, hex);
    QCOMPARE(QString::fromStdString(ByteToHex(uint8_t(byte))), hex);
}

void TestMemoryImage::dumpRowsOfDefaultImage_data()
{
    // clang-format off
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");
    // A dump row is sixteen "HH " fields, 48 characters, then sixteen character cells and a
    // trailing blank, 65 characters in all. In these rows the cells show 0x22, 0x2D, letters and
    // digits as themselves, and every other byte, the blank 0x20 included, as '.'.
    QTest::newRow("0") << 0 << "05 10 0A 00 05 19 22 2D 51 54 58 37 35 30 20 20 ......\"-QTX750.. ";
    const QString channels = "A0 A2 01 01 A0 A2 01 01 A0 A2 01 01 A0 A2 01 01 ................ ";
    const QString zeros = "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ................ ";
    for (int r = 1; r <= 4; ++r)
        QTest::newRow(qPrintable(QString::number(r))) << r << channels;
    for (int r = 5; r <= 7; ++r)
        QTest::newRow(qPrintable(QString::number(r))) << r << zeros;
    // clang-format on
}

void TestMemoryImage::dumpRowsOfDefaultImage()
{
    QFETCH(int, row);
    QFETCH(QString, text);
    const std::string dump = DumpRow(DefaultImage(), row);
    QCOMPARE(int(dump.size()), 65);
    QCOMPARE(QString::fromStdString(dump), text);
}

void TestMemoryImage::dumpCharacterColumns_data()
{
    // clang-format off
    QTest::addColumn<int>("byte");
    QTest::addColumn<QString>("hex");
    QTest::addColumn<char>("shown");
    QTest::newRow("blank") << 0x20 << "20" << '.';
    QTest::newRow("bang") << 0x21 << "21" << '!';
    QTest::newRow("127") << 0x7F << "7F" << '\x7F';
    QTest::newRow("128") << 0x80 << "80" << '.';
    QTest::newRow("255") << 0xFF << "FF" << '.';
    QTest::newRow("zero") << 0x00 << "00" << '.';
    // clang-format on
}

void TestMemoryImage::dumpCharacterColumns()
{
    QFETCH(int, byte);
    QFETCH(QString, hex);
    QFETCH(char, shown);
    MemoryImage image = DefaultImage();
    // Byte 5 of row 6 is changed, so its hex field starts at 5 * 3 = 15 and its character cell is
    // at 48 + 5 = 53.
    image.set(16 * 6 + 5, uint8_t(byte));
    const std::string row = DumpRow(image, 6);
    QCOMPARE(QString::fromStdString(row.substr(15, 3)), hex + " ");
    QCOMPARE(row[48 + 5], shown);
    QCOMPARE(row[64], ' ');
}

void TestMemoryImage::dumpLinesAreEightRows()
{
    MemoryImage image = DefaultImage();
    const std::string text = DumpLines(image);
    // Eight rows of 65 characters with a line break between each two.
    QCOMPARE(int(text.size()), 8 * 65 + 7);
    // Row r starts at 66r, which is 65 characters plus one newline for each earlier row, and no
    // newline follows the last row.
    for (int r = 0; r < 8; ++r) {
        QCOMPARE(text.substr(std::size_t(66 * r), 65), DumpRow(image, r));
        if (r < 7)
            QCOMPARE(text[std::size_t(66 * r + 65)], '\n');
    }
    // A second call on the same image gives the same text, and row 8 lies past the image and
    // throws.
    QCOMPARE(DumpLines(image), text);
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, DumpRow(image, 8));
    // The column header is 47 characters long, one less than the 48 of the hex field.
    QCOMPARE(int(std::string(kDumpColumnHeader).size()), 47);
    QCOMPARE(int(std::string(kDumpRowHeader).size()), 24);
}

QTEST_GUILESS_MAIN(TestMemoryImage)
#include "tst_memory_image.moc"
