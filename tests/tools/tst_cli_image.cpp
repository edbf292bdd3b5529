// Runs qtx750-cli as a technician would and checks the files it leaves.
#include "image/channel_record.h"
#include "image/hexdump.h"
#include "image/memory_image.h"

#include "cli_test_support.h"

#include <QtTest>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>
#include <memory>

using namespace qtx;
using namespace qtx::clitest;

namespace {

// The default image with a set of bytes changed: {index, value}, ...
QByteArray DefaultWith(std::initializer_list<std::pair<int, int>> changes)
{
    // Starts from a copy of the default image and sets each given index to the value cut down to a
    // char; later pairs overwrite earlier ones at the same index.
    QByteArray bytes = DefaultBytes();
    for (const auto &[index, value] : changes)
        bytes[index] = char(value);
    return bytes;
}

}  // namespace

// Runs the tool on image files in a temporary folder and compares the bytes it leaves and what it
// prints on stdout and stderr.
class TestCliImage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void newWritesDefaultImage();
    void showJson();
    void showJsonOfUnusualImage();
    void showTable();
    void dump();
    void setChannel_data();
    void setChannel();
    void setChannelKeepsCodePosition();
    void setChannelFrequencyOverOddWords_data();
    void setChannelFrequencyOverOddWords();
    void setChannelWritesOnlyTheChangedRecord();
    void setSystem_data();
    void setSystem();
    void setBand();
    void setBandToItsOwnBand_data();
    void setBandToItsOwnBand();
    void longerFileIsRefused();
    void badInputLeavesFileAlone_data();
    void badInputLeavesFileAlone();
    void unreadableFilesRefused_data();
    void unreadableFilesRefused();
    void twoWritersLoseNoChange_data();
    void twoWritersLoseNoChange();

private:
    // Made new by init before each test function, so no file carries over from one test to the
    // next.
    std::unique_ptr<QTemporaryDir> m_folder;  // a fresh one per test function
    // TEST.QTX in that folder, holding the default image at the start of every test.
    QString m_file;

    QTemporaryDir &dir() { return *m_folder; }
};

void TestCliImage::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    m_file = m_folder->filePath("TEST.QTX");
    WriteFile(m_file, DefaultBytes());
}

void TestCliImage::newWritesDefaultImage()
{
    // new must write the default image; a 400-byte file already there is refused with status 2 and
    // left as it was, unless --force is given.
    const QString path = dir().filePath("NEW.QTX");
    const Run run = RunCli({"new", path});
    QCOMPARE(run.status, 0);
    QCOMPARE(Hex(ReadFile(path)), Hex(DefaultBytes()));
    // An existing file is refused, and left as it was, unless --force says to
    // replace it; then it is replaced whole.
    WriteFile(path, QByteArray(400, '\x33'));
    const Run refused = RunCli({"new", path});
    QCOMPARE(refused.status, 2);
    QVERIFY2(refused.err.contains("already exists; add --force to replace it"), refused.err.constData());
    QCOMPARE(ReadFile(path), QByteArray(400, '\x33'));
    QCOMPARE(RunCli({"new", "--force", path}).status, 0);
    QCOMPARE(Hex(ReadFile(path)), Hex(DefaultBytes()));
}

void TestCliImage::showJson()
{
    // Channels 3 and 4 are changed first, so the JSON shows a CTCSS channel and a disabled DCS
    // channel next to the untouched default channels.
    QCOMPARE(RunCli({"set-channel", m_file, "3", "--freq", "155.225", "--squelch", "CTCSS", "--code", "100.0"}).status,
             0);
    QCOMPARE(RunCli({"set-channel", m_file, "4", "--disable", "--squelch", "DCS", "--code", "754"}).status, 0);
    const Run run = RunCli({"show", "--json", m_file});
    QCOMPARE(run.status, 0);
    QJsonParseError error;
    const QJsonObject root = QJsonDocument::fromJson(run.out, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);

    const QJsonObject system = root.value("system").toObject();
    // The name comes back as all eight characters, trailing spaces included.
    QCOMPARE(system.value("name").toString(), QString("QTX750  "));
    QCOMPARE(system.value("band").toInt(-1), 0);
    QCOMPARE(system.value("band_name").toString(), QString("VHF 150-174"));
    QCOMPARE(system.value("step").toString(), QString("Chan Step: 5kHz"));
    QCOMPARE(system.value("if").toString(), QString("IF Freq:+45 MHz"));
    QCOMPARE(system.value("divider").toInt(), 2560);
    QCOMPARE(system.value("cor").toString(), QString("Low"));
    QCOMPARE(system.value("scan_speed").toString(), QString("50mS"));
    QCOMPARE(system.value("ctcss_dwell").toString(), QString("250mS"));
    QCOMPARE(system.value("dcs_dwell").toString(), QString("340mS"));

    const QJsonArray channels = root.value("channels").toArray();
    // Sixteen channels, numbered from 1 in the "channel" field.
    QCOMPARE(channels.size(), 16);
    for (int i = 0; i < 16; ++i)
        QCOMPARE(channels[i].toObject().value("channel").toInt(), i + 1);
    const QJsonObject first = channels[0].toObject();
    QCOMPARE(first.value("enabled").toBool(false), true);
    QCOMPARE(first.value("frequency").toString(), QString("160.61000"));
    QCOMPARE(first.value("squelch").toString(), QString("Carrier"));
    QCOMPARE(first.value("code").toString(), QString("----"));
    // "bytes" is the channel's 4-byte record written as spaced upper-case hex.
    QCOMPARE(first.value("bytes").toString(), QString("A0 A2 01 01"));
    const QJsonObject third = channels[2].toObject();
    QCOMPARE(third.value("frequency").toString(), QString("155.22500"));
    QCOMPARE(third.value("squelch").toString(), QString("CTCSS"));
    QCOMPARE(third.value("code").toString(), QString("100.0"));
    QCOMPARE(third.value("bytes").toString(), QString("9C 6D 03 0D"));
    const QJsonObject fourth = channels[3].toObject();
    QCOMPARE(fourth.value("enabled").toBool(true), false);
    QCOMPARE(fourth.value("squelch").toString(), QString("DCS"));
    QCOMPARE(fourth.value("code").toString(), QString("754"));
    QCOMPARE(fourth.value("bytes").toString(), QString("A0 A2 06 53"));
}

void TestCliImage::showJsonOfUnusualImage()
{
    // A radio can hand us any bytes: an odd name, a foreign divider, codes
    // without entries, words outside the band.
    WriteFile(m_file,
              DefaultWith({{0, 0x10},
                           {2, 0x0A},
                           {3, 0x00},
                           {5, 99},
                           {8, '"'},
                           {9, '\\'},
                           {10, 0x01},
                           {11, 0xE9},
                           {16, 0x00},
                           {17, 0x00},
                           {18, 0x03},
                           {19, 40}}));
    const Run run = RunCli({"show", "--json", m_file});
    QCOMPARE(run.status, 0);
    QJsonParseError error;
    const QJsonObject root = QJsonDocument::fromJson(run.out, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonObject system = root.value("system").toObject();
    // The literal is split after \xE9 because a hex escape takes every hex digit after it;
    // unsplit, "5" and "0" would join the escape. Bytes 8..11 replace the start of the default
    // name "QTX750  ", which leaves "50  " at 12..15.
    QCOMPARE(system.value("name").toString(),
             QString::fromLatin1("\"\\\x01\xE9"
                                 "50  "));
    // What the window shows: the bytes it cannot show as dots, kept as UTF-8.
    QCOMPARE(system.value("shown_name").toString(),
             QString::fromUtf8("\"\\\u00B7\u00B7"
                               "50  "));
    QCOMPARE(system.value("band").toInt(), 2);
    QCOMPARE(system.value("step").toString(), QString("Chan Step: 12.5kHz"));
    QCOMPARE(system.value("divider").toInt(), 2560);
    QCOMPARE(system.value("ctcss_dwell").toString(), QString("990mS"));
    const QJsonObject first = root.value("channels").toArray()[0].toObject();
    // Channel 1's stored word was set to 00 00 by bytes 16 and 17; this is the text show gives for
    // it.
    QCOMPARE(first.value("frequency").toString(), QString("0000000-45"));
    QCOMPARE(first.value("squelch").toString(), QString("CTCSS"));
    // Bytes 18..19 give channel 1 a CTCSS squelch with a code that has no entry, so the code comes
    // back as an empty string, not an error.
    QCOMPARE(first.value("code").toString(), QString(""));
    QCOMPARE(first.value("bytes").toString(), QString("00 00 03 28"));
}

void TestCliImage::showTable()
{
    // In the default image all 16 channels hold the same frequency and record, so each string has
    // to appear 16 times in the table.
    const Run run = RunCli({"show", m_file});
    QCOMPARE(run.status, 0);
    const QString text = QString::fromLatin1(run.out);
    QVERIFY(text.contains("QTX750"));
    QVERIFY(text.contains("VHF 150-174"));
    QCOMPARE(text.count("160.61000"), 16);
    QCOMPARE(text.count("A0 A2 01 01"), 16);
}

void TestCliImage::dump()
{
    const Run run = RunCli({"dump", m_file});
    QCOMPARE(run.status, 0);
    const QList<QByteArray> lines = run.out.split('\n');
    // 128 bytes at 16 a row make 8 rows; split on '\n' gives a ninth, empty piece after the last
    // line end.
    QCOMPARE(lines.size(), 9);  // eight rows and the final line end
    QVERIFY(lines[8].isEmpty());
    // Each row is 16 hex pairs with a space after each (48 characters), then the 16 bytes as text,
    // unprintable ones as dots, and a space: 48 + 16 + 1 = 65, the length checked for rows 5..7.
    QCOMPARE(lines[0], QByteArray("05 10 0A 00 05 19 22 2D 51 54 58 37 35 30 20 20 ......\"-QTX750.. "));
    for (int r = 1; r <= 4; ++r)
        QCOMPARE(lines[r], QByteArray("A0 A2 01 01 A0 A2 01 01 A0 A2 01 01 A0 A2 01 01 ................ "));
    for (int r = 5; r <= 7; ++r)
        QCOMPARE(lines[r].size(), 65);

    // The copy kept from a blank radio is shown byte for byte (show and the
    // set commands, which need its band, refuse it).
    WriteFile(m_file, QByteArray(kImageSize, '\0'));
    const Run blank = RunCli({"dump", m_file});
    QCOMPARE(blank.status, 0);
    QCOMPARE(blank.out, QByteArray("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ................ \n").repeated(8));
}

// Each row: the band to set first (0 leaves the default image's band), set-channel's arguments
// after the file, the channel and the record expected at that channel's four bytes.
void TestCliImage::setChannel_data()
{
    // clang-format off
    QTest::addColumn<int>("band");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QByteArray>("record");
    QTest::newRow("worked channel 3") << 0 << QStringList{"3", "--freq", "155.225", "--squelch", "CTCSS", "--code", "100.0"}
                                      << 3 << QByteArray("9C 6D 03 0D");
    QTest::newRow("worked channel 16") << 3
                                       << QStringList{"16", "--freq", "460.0125", "--disable", "--squelch", "INV DCS",
                                                      "--code", "754"}
                                       << 16 << QByteArray("81 B1 0E 53");
    QTest::newRow("cut down to step") << 0 << QStringList{"1", "--freq", "155.2274"} << 1 << QByteArray("9C 6D 01 01");
    QTest::newRow("upper edge") << 0 << QStringList{"2", "--freq", "174"} << 2 << QByteArray("AB 18 01 01");
    QTest::newRow("band 5 crossing") << 5 << QStringList{"7", "--freq", "869.9875"} << 7 << QByteArray("03 9E 01 01");
    QTest::newRow("band 4") << 4 << QStringList{"8", "--freq", "815.0125"} << 8 << QByteArray("19 82 01 01");
    QTest::newRow("only disable") << 0 << QStringList{"5", "--disable"} << 5 << QByteArray("A0 A2 00 01");
    QTest::newRow("carrier code") << 0 << QStringList{"6", "--code", "----"} << 6 << QByteArray("A0 A2 01 01");
    // With no --code, switching to DCS keeps the code byte the record already had.
    QTest::newRow("dcs keeps position 0") << 0 << QStringList{"9", "--squelch", "DCS"} << 9 << QByteArray("A0 A2 07 01");
    // Codes as spreadsheets write them: the same row operation as import's.
    QTest::newRow("dcs code without its zero") << 0 << QStringList{"10", "--squelch", "DCS", "--code", "65"} << 10
                                               << QByteArray("A0 A2 07 0A");
    QTest::newRow("tone without .0") << 0 << QStringList{"11", "--squelch", "ctcss", "--code", "100"} << 11
                                     << QByteArray("A0 A2 03 0D");
    // clang-format on
}

// Runs set-channel on a file already moved to the row's band and checks that only that channel's
// four bytes changed, and to the row's record.
void TestCliImage::setChannel()
{
    QFETCH(int, band);
    QFETCH(QStringList, args);
    QFETCH(int, channel);
    QFETCH(QByteArray, record);
    // set-band runs before `before` is read, so whatever it changes is part of the baseline, and
    // only set-channel's change is compared.
    if (band != 0)
        QCOMPARE(RunCli({"set-band", m_file, QString::number(band)}).status, 0);
    const QByteArray before = ReadFile(m_file);
    const Run run = RunCli(QStringList{"set-channel", m_file} + args);
    // A frequency cut down to the step is said; nothing else is.
    const QByteArray said = QTest::currentDataTag() == QByteArray("cut down to step")
        ? QByteArray("qtx750-cli: --freq 155.2274 \u2192 155.22500\n")
        : QByteArray();
    QCOMPARE(run.err, said);
    QCOMPARE(run.status, 0);
    QByteArray expected = before;
    // A channel's record starts at 16 + 4 * (channel - 1): channel 1 at 16, channel 3 at 24,
    // channel 16 at 76, four bytes each.
    expected.replace(16 + 4 * (channel - 1), 4, QByteArray::fromHex(record));
    QCOMPARE(Hex(ReadFile(m_file)), Hex(expected));
}

void TestCliImage::setChannelKeepsCodePosition()
{
    // Reads back, through show --json, the squelch and the code one channel shows, as "SQUELCH
    // CODE".
    auto codeOf = [this](int channel) {
        const Run run = RunCli({"show", "--json", m_file});
        const QJsonObject c =
            QJsonDocument::fromJson(run.out).object().value("channels").toArray()[channel - 1].toObject();
        return c.value("squelch").toString() + " " + c.value("code").toString();
    };
    // Channel 2 goes through a run of squelch changes, most without --code; each check is the code
    // that change leaves the channel showing.
    QCOMPARE(RunCli({"set-channel", m_file, "2", "--squelch", "INV DCS", "--code", "754"}).status, 0);
    QCOMPARE(codeOf(2), QString("INV DCS 754"));
    QCOMPARE(RunCli({"set-channel", m_file, "2", "--squelch", "CTCSS"}).status, 0);
    QCOMPARE(codeOf(2), QString("CTCSS 67.0"));
    QCOMPARE(RunCli({"set-channel", m_file, "2", "--squelch", "DCS"}).status, 0);
    QCOMPARE(codeOf(2), QString("DCS 023"));
    QCOMPARE(RunCli({"set-channel", m_file, "2", "--squelch", "CTCSS", "--code", "91.5"}).status, 0);
    QCOMPARE(RunCli({"set-channel", m_file, "2", "--squelch", "DCS"}).status, 0);
    QCOMPARE(codeOf(2), QString("DCS 065"));
    QCOMPARE(RunCli({"set-channel", m_file, "2", "--squelch", "Carrier"}).status, 0);
    QCOMPARE(codeOf(2), QString("Carrier ----"));
    // Channel 2's record is at bytes 20..23; back to Carrier, it is the same four bytes as the
    // default record again.
    QCOMPARE(Hex(ReadFile(m_file).mid(20, 4)), QByteArray("A0 A2 01 01"));
}

void TestCliImage::setChannelFrequencyOverOddWords_data()
{
    // clang-format off
    // Channel 1 of `content` given --freq `freq`: what is said on stderr, and
    // channel 1's record after ("" when refused: the file stays as it was).
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("freq");
    QTest::addColumn<QByteArray>("said");
    QTest::addColumn<QByteArray>("record");
    const QByteArray aboveBand = DefaultWith({{16, 0xFF}, {17, 0xFF}});  // 282.675 MHz in band 0
    const QByteArray belowZero = DefaultWith({{16, 0x00}, {17, 0x00}});  // -45 MHz, shown 000.00000
    const QByteArray divider2561 = DefaultWith({{3, 0x01}});             // band 0 read with divider 2561
    // The refusal text common to the first three rows; each adds how it read the typed value and
    // where that lands on the step.
    const QByteArray range = "qtx750-cli: Data must be in the range of 150-174 (";
    // --freq is always typed: a stored word outside the band is not given again.
    QTest::newRow("above the band, retyped") << aboveBand << "282.675"
                                             << range + "282.675 on the channel step is 282.67500)\n" << QByteArray();
    QTest::newRow("above the band, typed onto it") << aboveBand << "282.6774"
                                                   << range + "282.6774 on the channel step is 282.67500)\n"
                                                   << QByteArray();
    QTest::newRow("-45 MHz, retyped") << belowZero << "000.00000"
                                      << range + "000.00000 on the channel step is 000.00000)\n" << QByteArray();
    QTest::newRow("in band, snaps onto the stored word") << DefaultBytes() << "160.6149"
                                                         << QByteArray("qtx750-cli: --freq 160.6149 \u2192 160.61000\n")
                                                         << QByteArray("A0 A2 01 01");
    // The note names what show then prints: the word the snapped 150.00640
    // encodes to reads 150.00382 with this divider.
    QTest::newRow("another divider") << divider2561 << "150.008"
                                     << QByteArray("qtx750-cli: --freq 150.008 \u2192 150.00382\n")
                                     << QByteArray("98 68 01 01");
    // clang-format on
}

// A row with an empty record expects status 2 and the file unchanged; any other row expects status
// 0 and only bytes 16..19 replaced.
void TestCliImage::setChannelFrequencyOverOddWords()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, freq);
    QFETCH(QByteArray, said);
    QFETCH(QByteArray, record);
    WriteFile(m_file, content);
    const Run run = RunCli({"set-channel", m_file, "1", "--freq", freq});
    QCOMPARE(run.err, said);
    QCOMPARE(run.status, record.isEmpty() ? 2 : 0);
    QByteArray expected = content;
    if (!record.isEmpty())
        expected.replace(16, 4, QByteArray::fromHex(record));
    QCOMPARE(Hex(ReadFile(m_file)), Hex(expected));
    // For an accepted frequency, the note on stderr must contain the shown_frequency that show
    // --json then prints for channel 1.
    if (!record.isEmpty()) {
        // The note's value is the one show prints for the channel.
        const Run show = RunCli({"show", "--json", m_file});
        const QJsonObject channel =
            QJsonDocument::fromJson(show.out).object().value("channels").toArray()[0].toObject();
        QVERIFY2(said.contains(channel.value("shown_frequency").toString().toUtf8()), show.out.constData());
    }
}

void TestCliImage::setChannelWritesOnlyTheChangedRecord()
{
    // As its help says: the changed record is written as OK writes it, while
    // OK's rewriting of every other record (flags bits 4..7, a Carrier code
    // byte) is not done, nor of a channel given the values it holds.
    const QByteArray odd = DefaultWith({{18, 0xF3}, {19, 0x0D}, {22, 0xF1}, {23, 0x07}});  // 1: CTCSS 100.0, 2: Carrier
    // The first command gives channel 1 the squelch, code and enable state it already has, so the
    // file, including channel 2's bytes 22..23, stays byte for byte as it was.
    WriteFile(m_file, odd);
    QCOMPARE(RunCli({"set-channel", m_file, "1", "--squelch", "CTCSS", "--code", "100.0", "--enable"}).status, 0);
    QCOMPARE(Hex(ReadFile(m_file)), Hex(odd));
    // A real change to channel 1 rewrites bytes 16..19 only; channel 2's record at 20..23 keeps
    // its bytes.
    QCOMPARE(RunCli({"set-channel", m_file, "1", "--code", "67.0"}).status, 0);
    QByteArray expected = odd;
    expected.replace(16, 4, QByteArray::fromHex("A0A20301"));
    QCOMPARE(Hex(ReadFile(m_file)), Hex(expected));
}

// Each row: set-system's options after the file, and the expected first 16 bytes of the image in
// hex; every other byte must stay as the default's.
void TestCliImage::setSystem_data()
{
    // clang-format off
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("system");
    // With no option, the system bytes are still written, and they come out equal to the default
    // image's first 16 bytes, as dump shows.
    QTest::newRow("nothing still rewrites") << QStringList{} << QByteArray("05100A000519222D5154583735302020");
    QTest::newRow("name AB") << QStringList{"--name", "ab"} << QByteArray("05100A000519222D4142202020202020");
    // A name of only blanks does not give eight spaces: the expected name bytes are a different
    // text.
    QTest::newRow("name blanks") << QStringList{"--name", "   "} << QByteArray("05100A000519222D48414C43594F4E20");
    QTest::newRow("cor high") << QStringList{"--cor", "High"} << QByteArray("07100A000519222D5154583735302020");
    QTest::newRow("cor in any case") << QStringList{"--cor", "hIGH"} << QByteArray("07100A000519222D5154583735302020");
    // Units are taken in any case, and a bare number means the same as one with mS: the two rows
    // expect identical bytes.
    QTest::newRow("times, unit in any case")
        << QStringList{"--scan-speed", "20MS", "--ctcss-dwell", "350ms", "--dcs-dwell", "170Ms"}
        << QByteArray("05100A000223112D5154583735302020");
    QTest::newRow("times") << QStringList{"--scan-speed", "20", "--ctcss-dwell", "350mS", "--dcs-dwell", "170"}
                           << QByteArray("05100A000223112D5154583735302020");
    // clang-format on
}

void TestCliImage::setSystem()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, system);
    const Run run = RunCli(QStringList{"set-system", m_file} + args);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.status, 0);
    const QByteArray bytes = ReadFile(m_file);
    QCOMPARE(Hex(bytes.left(16)), Hex(QByteArray::fromHex(system)));
    // Bytes 16 onward, the channel records, must come through set-system untouched.
    QCOMPARE(bytes.mid(16), DefaultBytes().mid(16));
}

void TestCliImage::setBand()
{
    // The image gets odd bytes at 0 and at 18..19 (channel 1's last two record bytes), and at 100,
    // a byte inside channel 22's record.
    WriteFile(m_file, DefaultWith({{0, 0xFF}, {18, 0x0F}, {19, 0x53}, {100, 0x42}}));
    QCOMPARE(RunCli({"set-band", m_file, "3"}).status, 0);
    const QByteArray bytes = ReadFile(m_file);
    QCOMPARE(Hex(bytes.left(4)), QByteArray("E3 10 04 00"));
    // After the band change, channels 1 and 2 begin with a new frequency word, while channel 1
    // keeps the 0F 53 set at bytes 18..19.
    QCOMPARE(Hex(bytes.mid(16, 8)), QByteArray("81 E1 0F 53 81 E1 01 01"));
    // Byte 100 comes through set-band unchanged.
    QCOMPARE(bytes.at(100), '\x42');
    const Run show = RunCli({"show", "--json", m_file});
    const QJsonObject system = QJsonDocument::fromJson(show.out).object().value("system").toObject();
    QCOMPARE(system.value("band").toInt(), 3);
    QCOMPARE(system.value("if").toString(), QString("IF Freq:-45 MHz"));
    QCOMPARE(system.value("divider").toInt(), 1024);
}

void TestCliImage::setBandToItsOwnBand_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("band");
    QTest::addColumn<QByteArray>("said");
    // Band 3 with channel 1 moved off the band's reset frequency (460.01250).
    const QByteArray band3 = DefaultWith({{0, 0x01}, {2, 0x04}, {16, 0x81}, {17, 0xB1}, {18, 0x0F}, {19, 0x53},
                                          {20, 0x81}, {21, 0xE1}});
    QTest::newRow("by index") << band3 << "3" << QByteArray(" is already in band 3 UHF 450-470: nothing changed\n");
    QTest::newRow("by text") << band3 << "uhf 450-470" << QByteArray(" is already in band 3 UHF 450-470: nothing changed\n");
    // The band the editor shows for a divider that is not the band's own: it too is left alone.
    QTest::newRow("VHF with a foreign divider") << DefaultWith({{2, 0x07}, {3, 0xD0}, {16, 0x12}}) << "0"
                                                 << QByteArray(" is already in band 0 VHF 150-174: nothing changed\n");
    // clang-format on
}

void TestCliImage::setBandToItsOwnBand()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, band);
    QFETCH(QByteArray, said);
    WriteFile(m_file, data);
    // The file's modification time is set to a fixed past time; the QFile is in its own block, so
    // it is closed before the command runs.
    const QDateTime old(QDate(2001, 2, 3), QTime(4, 5, 6));
    {
        QFile file(m_file);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    const Run run = RunCli({"set-band", m_file, band});
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.status, 0);
    // stdout is the file's path followed right away by the note.
    QCOMPARE(run.out, m_file.toUtf8() + said);
    QCOMPARE(Hex(ReadFile(m_file)), Hex(data));
    // An unchanged timestamp shows the file was not even written again with the same bytes.
    QCOMPARE(QFileInfo(m_file).lastModified(), old);  // not even rewritten
}

void TestCliImage::longerFileIsRefused()
{
    // 128 + 72 = 200 bytes, the length the message must quote.
    const QByteArray longer = DefaultBytes() + QByteArray(72, '\x07');
    WriteFile(m_file, longer);
    Run run = RunCli({"dump", m_file});
    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.contains("longer than 128 bytes (200)"), run.err.constData());
    // set-band on the same longer file must also refuse and leave all 200 bytes as they were.
    run = RunCli({"set-band", m_file, "3"});
    QCOMPARE(run.status, 2);
    QCOMPARE(ReadFile(m_file), longer);
}

// Each row must fail with status 2 and change nothing; "@" stands for the test file and is
// replaced by its path in the test function.
void TestCliImage::badInputLeavesFileAlone_data()
{
    // clang-format off
    QTest::addColumn<QStringList>("args");
    QTest::newRow("unknown command") << QStringList{"explode", "@"};
    QTest::newRow("unknown option") << QStringList{"show", "--yaml", "@"};
    QTest::newRow("show two files") << QStringList{"show", "@", "@"};
    QTest::newRow("new without file") << QStringList{"new"};
    QTest::newRow("band 6") << QStringList{"set-band", "@", "6"};
    QTest::newRow("band -1") << QStringList{"set-band", "@", "-1"};
    QTest::newRow("band word") << QStringList{"set-band", "@", "two"};
    QTest::newRow("channel 0") << QStringList{"set-channel", "@", "0", "--enable"};
    QTest::newRow("channel 17") << QStringList{"set-channel", "@", "17", "--enable"};
    QTest::newRow("channel word") << QStringList{"set-channel", "@", "one", "--enable"};
    QTest::newRow("freq above band") << QStringList{"set-channel", "@", "1", "--freq", "174.005"};
    QTest::newRow("freq below band") << QStringList{"set-channel", "@", "1", "--freq", "149.999"};
    QTest::newRow("freq not a number") << QStringList{"set-channel", "@", "1", "--freq", "abc"};
    QTest::newRow("freq with text") << QStringList{"set-channel", "@", "1", "--freq", "155.225MHz"};
    QTest::newRow("freq missing value") << QStringList{"set-channel", "@", "1", "--freq"};
    QTest::newRow("enable and disable") << QStringList{"set-channel", "@", "1", "--enable", "--disable"};
    QTest::newRow("squelch unknown") << QStringList{"set-channel", "@", "1", "--squelch", "PL"};
    QTest::newRow("code not a tone") << QStringList{"set-channel", "@", "1", "--squelch", "CTCSS", "--code", "023"};
    QTest::newRow("code not for carrier") << QStringList{"set-channel", "@", "1", "--code", "67.0"};
    QTest::newRow("code with a point") << QStringList{"set-channel", "@", "1", "--squelch", "DCS", "--code", "23.0"};
    QTest::newRow("name too long") << QStringList{"set-system", "@", "--name", "ABCDEFGHI"};
    QTest::newRow("name hyphen") << QStringList{"set-system", "@", "--name", "AB-1"};
    QTest::newRow("cor not a choice") << QStringList{"set-system", "@", "--cor", "hi"};
    QTest::newRow("scan speed off grid") << QStringList{"set-system", "@", "--scan-speed", "25"};
    QTest::newRow("scan speed above") << QStringList{"set-system", "@", "--scan-speed", "210"};
    QTest::newRow("ctcss dwell below") << QStringList{"set-system", "@", "--ctcss-dwell", "140mS"};
    QTest::newRow("dcs dwell below") << QStringList{"set-system", "@", "--dcs-dwell", "160"};
    // The first option is valid, the second is not: nothing is written, not even the valid change.
    QTest::newRow("good then bad option") << QStringList{"set-system", "@", "--cor", "High", "--dcs-dwell", "x"};
    // clang-format on
}

void TestCliImage::badInputLeavesFileAlone()
{
    QFETCH(QStringList, args);
    args.replaceInStrings("@", m_file);
    const QByteArray before = ReadFile(m_file);
    const Run run = RunCli(args);
    QCOMPARE(run.status, 2);
    QVERIFY(!run.err.trimmed().isEmpty());
    QCOMPARE(ReadFile(m_file), before);
    // The folder must still hold only TEST.QTX, hidden files included, so a refused command leaves
    // no temporary or backup file there either.
    QCOMPARE(QDir(dir().path()).entryList(QDir::Files | QDir::Hidden), QStringList{"TEST.QTX"});
}

// Files the commands must refuse to read: short, empty, a divider of 0, and a divider that does
// not fit the band; each row gives the content and the arguments.
void TestCliImage::unreadableFilesRefused_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("args");
    const QByteArray zeroDivider = DefaultWith({{2, 0}, {3, 0}});
    // A VHF divider under the 405 MHz band code: 415 MHz would need N = 92000.
    const QByteArray foreignDivider = DefaultWith({{0, 0x10}, {2, 0x0A}, {3, 0x00}});
    // 127 bytes, one fewer than an image holds.
    QTest::newRow("short, show") << DefaultBytes().left(127) << QStringList{"show", "@"};
    QTest::newRow("short, set") << DefaultBytes().left(100) << QStringList{"set-channel", "@", "1", "--enable"};
    QTest::newRow("empty, dump") << QByteArray() << QStringList{"dump", "@"};
    QTest::newRow("divider 0, show") << zeroDivider << QStringList{"show", "--json", "@"};
    QTest::newRow("divider 0, set-band") << zeroDivider << QStringList{"set-band", "@", "0"};
    QTest::newRow("divider 0, set-system") << zeroDivider << QStringList{"set-system", "@", "--cor", "High"};
    QTest::newRow("wide divide value") << foreignDivider << QStringList{"set-channel", "@", "1", "--freq", "415"};
    // clang-format on
}

void TestCliImage::unreadableFilesRefused()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, args);
    WriteFile(m_file, content);
    args.replaceInStrings("@", m_file);
    const Run run = RunCli(args);
    QCOMPARE(run.status, 2);
    QVERIFY(!run.err.trimmed().isEmpty());
    QCOMPARE(run.out, QByteArray());
    // A refused file is left byte for byte as it was.
    QCOMPARE(ReadFile(m_file), content);

    // Checked on every row: a missing file is refused with status 2, and the message names it.
    const Run missing = RunCli({"show", dir().filePath("NONE.QTX")});
    QCOMPARE(missing.status, 2);
    QVERIFY(missing.err.contains("NONE.QTX"));
}

// Each row: whether the file gets a second name through a hard link, and how many rounds to run.
void TestCliImage::twoWritersLoseNoChange_data()
{
    QTest::addColumn<bool>("hardLinked");
    QTest::addColumn<int>("rounds");
    QTest::newRow("saved by rename") << false << 200;
    // A second name makes every save write the file in place. Its race is
    // narrower (no temporary file), so it takes more rounds to show.
    QTest::newRow("saved in place") << true << 200;
}

// Two commands started together on one file, round after round: each change
// either lands or its command says the file changed and fails; neither may
// vanish with status 0 (the second writer saving what it read before the
// first one wrote).
void TestCliImage::twoWritersLoseNoChange()
{
    QFETCH(bool, hardLinked);
    QFETCH(int, rounds);
    const QString secondName = dir().filePath("LINK.QTX");
    // A hard link gives the same file a second name; the command is still run on m_file.
    if (hardLinked)
        QCOMPARE(::link(QFile::encodeName(m_file).constData(), QFile::encodeName(secondName).constData()), 0);
    struct Writer
    {
        QStringList args;
        int first;  // the bytes it changes
        int count;
    };
    // set-system --name changes the name at bytes 8..15 and set-channel changes channel 2's record
    // at bytes 20..23, so the two changes never touch the same bytes.
    const std::array<Writer, 2> writers{
        {{{"set-system", m_file, "--name", "AB"}, 8, 8}, {{"set-channel", m_file, "2", "--squelch", "DCS"}, 20, 4}}};
    // What each change gives when it runs alone.
    std::array<QByteArray, 2> alone;
    // Each command runs alone on a fresh default image to record the bytes it writes; the QVERIFY
    // makes sure each one really changes them, or a lost change could not be seen.
    for (std::size_t w = 0; w < writers.size(); ++w) {
        WriteFile(m_file, DefaultBytes());
        QCOMPARE(RunCli(writers[w].args).status, 0);
        alone[w] = ReadFile(m_file).mid(writers[w].first, writers[w].count);
        QVERIFY(alone[w] != DefaultBytes().mid(writers[w].first, writers[w].count));
    }

    const QString bin = qEnvironmentVariable("QTX_BIN_DIR") + "/qtx750-cli";
    QStringList lost;
    for (int round = 0; round < rounds; ++round) {
        // Each round starts from the default image, then both processes are started before either
        // is waited on, so they run at the same time.
        WriteFile(m_file, DefaultBytes());
        std::array<QProcess, 2> processes;
        for (std::size_t w = 0; w < writers.size(); ++w)
            processes[w].start(bin, writers[w].args);
        for (QProcess &process : processes)
            QVERIFY(process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit);
        const QByteArray after = ReadFile(m_file);
        for (std::size_t w = 0; w < writers.size(); ++w) {
            const Writer &writer = writers[w];
            const int status = processes[w].exitCode();
            const QByteArray err = processes[w].readAllStandardError();
            // A change counts as landed when its command exited 0 and its bytes in the final file
            // are the ones it wrote alone.
            const bool landed = status == 0 && after.mid(writer.first, writer.count) == alone[w];
            // A nonzero exit counts as refused only when stderr says the file changed and nothing
            // was written; any other outcome counts as a lost change.
            const bool refused = status != 0
                && err.contains("the file changed while this command ran; nothing was written");
            if (!landed && !refused)
                lost << QString("round %1: %2 (status %3) %4")
                            .arg(round)
                            .arg(writer.args.first())
                            .arg(status)
                            .arg(QString::fromUtf8(err.trimmed()));
        }
    }
    // Every lost change is collected first, so the failure gives how many were lost and the first
    // one in full.
    QVERIFY2(lost.isEmpty(),
             qPrintable(QString::number(lost.size()) + " changes lost in " + QString::number(rounds)
                        + " rounds; first: " + lost.value(0)));
    // The second name must show the same bytes as the first after all rounds, which holds only if
    // saves kept writing to that same file rather than replacing it.
    if (hardLinked)
        QCOMPARE(ReadFile(secondName), ReadFile(m_file));
}

QTEST_GUILESS_MAIN(TestCliImage)
#include "tst_cli_image.moc"
