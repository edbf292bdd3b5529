// The radio model the simulator and the scripted test radio share, on no clock
// at all: the faults the protocol tests cannot see through the scripted radio
// (a radio at its own speed, a write given up after a pause, a pulled cable, a
// refused command that starts nothing, a blank memory).
#include "radio_model.h"

#include <QtTest>

using namespace qtx;
using namespace qtx::sim;

Q_DECLARE_METATYPE(std::optional<uint8_t>)
Q_DECLARE_METATYPE(std::optional<qtx::sim::Millis>)

namespace {

constexpr Nanos Ms(long ms)
{
    return Millis(ms);
}

// Every byte the radio put on its wire for `hearing`, as "after-ms:byte".
QStringList Wire(const Hearing &hearing)
{
    QStringList wire;
    for (const Emission &e : hearing.emissions)
        wire << QStringLiteral("%1:%2")
                    .arg(std::chrono::duration_cast<Millis>(e.after).count())
                    .arg(e.byte, 2, 16, QLatin1Char('0'));
    return wire;
}

// A write command and then `count` data bytes of 0x11, all at `at`; the
// hearing of the last byte.
Hearing StartWrite(RadioModel &radio, int count, Nanos at)
{
    Hearing last = radio.hear(kWriteCommand, at);
    for (int i = 0; i < count; ++i)
        last = radio.hear(0x11, at);
    return last;
}

MemoryImage Counting()
{
    MemoryImage image;
    for (int i = 0; i < kImageSize; ++i)
        image.set(i, uint8_t(i * 3 + 1));
    return image;
}

}  // namespace

class TestRadioModel : public QObject
{
    Q_OBJECT

private slots:
    void seenAtLineSpeed_data();
    void seenAtLineSpeed();
    void pauseInAWrite_data();
    void pauseInAWrite();
    void pulledCableForgetsAWrite();
    void refusedCommandStartsNothing_data();
    void refusedCommandStartsNothing();
    void readSends_data();
    void readSends();
    void blockAcknowledgeDelay_data();
    void blockAcknowledgeDelay();
    void memory_data();
    void memory();
};

void TestRadioModel::seenAtLineSpeed_data()
{
    // clang-format off
    QTest::addColumn<int>("radioBaud");
    QTest::addColumn<int>("lineBaud");
    QTest::addColumn<std::optional<uint8_t>>("seen");
    QTest::newRow("follows the line") << 0 << 300 << std::optional<uint8_t>(0x06);
    QTest::newRow("at the line's speed") << 9600 << 9600 << std::optional<uint8_t>(0x06);
    // Its start bit alone outlasts a whole character on the faster line.
    QTest::newRow("line one step faster") << 4800 << 9600 << std::optional<uint8_t>(0x00);
    QTest::newRow("line far faster") << 300 << 115200 << std::optional<uint8_t>(0x00);
    QTest::newRow("line one step slower") << 9600 << 4800 << std::optional<uint8_t>();
    QTest::newRow("line at speed 0") << 9600 << 0 << std::optional<uint8_t>();
    // clang-format on
}

void TestRadioModel::seenAtLineSpeed()
{
    QFETCH(int, radioBaud);
    QFETCH(int, lineBaud);
    QFETCH(std::optional<uint8_t>, seen);
    RadioBehaviour behaviour;
    behaviour.radioBaud = radioBaud;
    const RadioModel radio(behaviour);
    QCOMPARE(radio.seenAt(lineBaud, kAcknowledge), seen);
}

void TestRadioModel::pauseInAWrite_data()
{
    // clang-format off
    QTest::addColumn<std::optional<Millis>>("abandonAfter");
    QTest::addColumn<long>("pauseMs");
    QTest::addColumn<bool>("givenUp");
    QTest::newRow("a pause as long as it waits") << std::optional<Millis>(Millis(2000)) << 2000L << false;
    QTest::newRow("a pause just longer") << std::optional<Millis>(Millis(2000)) << 2001L << true;
    QTest::newRow("a short wait, a short pause") << std::optional<Millis>(Millis(10)) << 11L << true;
    QTest::newRow("a radio that waits for ever") << std::optional<Millis>() << 3600000L << false;
    // clang-format on
}

// A write that stops part way: after a long enough pause the radio hears a
// read command as a command again, before that as the next byte of the write.
void TestRadioModel::pauseInAWrite()
{
    QFETCH(std::optional<Millis>, abandonAfter);
    QFETCH(long, pauseMs);
    QFETCH(bool, givenUp);
    RadioBehaviour behaviour;
    behaviour.abandonWriteAfter = abandonAfter;
    RadioModel radio(behaviour, Counting());
    StartWrite(radio, 20, Ms(1000));
    QVERIFY(radio.writing());

    const Hearing read = radio.hear(kReadCommand, Ms(1000 + pauseMs));
    QCOMPARE(read.outsideWrite, givenUp);
    QCOMPARE(read.abandonedAfter, givenUp ? 20 : -1);
    QCOMPARE(radio.writing(), !givenUp);
    QCOMPARE(int(read.emissions.size()), givenUp ? 1 + kImageSize : 0);
    if (givenUp)
        QCOMPARE(read.emissions.back().byte, Counting().at(kImageSize - 1));
}

// A pulled cable ends a write at once, however short the pause; until then
// the pause counts from the write's last byte, not from its command.
void TestRadioModel::pulledCableForgetsAWrite()
{
    RadioModel radio(RadioBehaviour(), Counting());
    StartWrite(radio, 15, Ms(0));
    QVERIFY(radio.hear(0x11, Ms(1900)).blockEnded == 0);
    QVERIFY(!radio.hear(0x11, Ms(3800)).outsideWrite);

    radio.reset();
    QVERIFY(!radio.writing());
    const Hearing read = radio.hear(kReadCommand, Ms(3801));
    QVERIFY(read.outsideWrite);
    QCOMPARE(read.abandonedAfter, -1);
    QCOMPARE(Wire(read).first(), QStringLiteral("0:06"));
    QCOMPARE(int(read.emissions.size()), 1 + kImageSize);
    // Nothing half written reached the memory.
    QVERIFY(!radio.stored());
}

void TestRadioModel::refusedCommandStartsNothing_data()
{
    // clang-format off
    QTest::addColumn<std::optional<uint8_t>>("reply");
    QTest::addColumn<QStringList>("answer");
    QTest::newRow("silent") << std::optional<uint8_t>() << QStringList();
    QTest::newRow("refuses with 0x15") << std::optional<uint8_t>(0x15) << QStringList{"30:15"};
    QTest::newRow("refuses with 0x00") << std::optional<uint8_t>(0x00) << QStringList{"30:00"};
    // clang-format on
}

// A radio that does not acknowledge the write command takes the image that
// follows for stray bytes: no block is stored or acknowledged, and it answers
// the next command as it answered the first.
void TestRadioModel::refusedCommandStartsNothing()
{
    QFETCH(std::optional<uint8_t>, reply);
    QFETCH(QStringList, answer);
    RadioBehaviour behaviour;
    behaviour.reply = reply;
    behaviour.replyDelay = Millis(30);
    RadioModel radio(behaviour, Counting());
    QCOMPARE(Wire(radio.hear(kWriteCommand, Ms(0))), answer);
    QVERIFY(!radio.writing());
    for (int i = 0; i < kImageSize; ++i) {
        const Hearing data = radio.hear(0x11, Ms(1));
        QVERIFY(data.outsideWrite);
        QCOMPARE(data.blockEnded, -1);
        QVERIFY(data.emissions.empty());
    }
    QVERIFY(!radio.stored());
    QCOMPARE(Wire(radio.hear(kReadCommand, Ms(2))), answer);
    QCOMPARE(radio.memory(), Counting());
}

void TestRadioModel::readSends_data()
{
    // clang-format off
    QTest::addColumn<int>("doubled");
    QTest::addColumn<int>("surplus");
    QTest::addColumn<QList<int>>("indexes");  // the image byte each emission after the acknowledge carries; -1: surplus
    QList<int> whole;
    for (int i = 0; i < kImageSize; ++i)
        whole << i;
    QTest::newRow("the image once") << -1 << 0 << whole;
    QList<int> fifthTwice = whole;
    fifthTwice.insert(5, 5);
    QTest::newRow("byte 5 twice") << 5 << 0 << fifthTwice;
    QTest::newRow("the last byte twice") << kImageSize - 1 << 0 << whole + QList<int>{kImageSize - 1};
    QTest::newRow("two surplus bytes") << -1 << 2 << whole + QList<int>{-1, -1};
    // clang-format on
}

// A read's bytes in the order the radio puts them on its wire, each a pace apart.
void TestRadioModel::readSends()
{
    QFETCH(int, doubled);
    QFETCH(int, surplus);
    QFETCH(QList<int>, indexes);
    RadioBehaviour behaviour;
    behaviour.replyDelay = Millis(20);
    behaviour.bytePace = Millis(5);
    behaviour.doubledByte = doubled;
    behaviour.surplusBytes = surplus;
    RadioModel radio(behaviour, Counting());
    const Hearing hearing = radio.hear(kReadCommand, Ms(0));
    QCOMPARE(hearing.emissions.size(), size_t(1 + indexes.size()));
    QCOMPARE(hearing.emissions.front().byte, kAcknowledge);
    for (int k = 0; k < indexes.size(); ++k) {
        const Emission &e = hearing.emissions[size_t(k + 1)];
        QCOMPARE(e.byte, indexes[k] < 0 ? kSurplusByte : Counting().at(indexes[k]));
        QCOMPARE(e.after, Ms(20 + 5 * (k + 1)));
    }
}

void TestRadioModel::blockAcknowledgeDelay_data()
{
    // clang-format off
    QTest::addColumn<int>("delayMs");
    QTest::newRow("at once") << 0;
    QTest::newRow("5 ms") << 5;
    QTest::newRow("340 ms") << 340;
    // clang-format on
}

// Each block is acknowledged the given time after its last byte, from 0 up.
void TestRadioModel::blockAcknowledgeDelay()
{
    QFETCH(int, delayMs);
    RadioBehaviour behaviour;
    behaviour.ackDelay = Millis(delayMs);
    RadioModel radio(behaviour);
    const Hearing last = StartWrite(radio, kBlockSize, Ms(0));
    QCOMPARE(last.blockEnded, 0);
    QCOMPARE(Wire(last), QStringList{QStringLiteral("%1:06").arg(delayMs)});
}

void TestRadioModel::memory_data()
{
    // clang-format off
    QTest::addColumn<bool>("blank");
    QTest::addColumn<int>("corrupt");
    QTest::newRow("a blank radio") << true << -1;
    QTest::newRow("a programmed radio") << false << -1;
    QTest::newRow("a blank radio that corrupts byte 0") << true << 0;
    QTest::newRow("a radio that corrupts its last byte") << false << kImageSize - 1;
    // clang-format on
}

// What a read returns before and after a complete write.
void TestRadioModel::memory()
{
    QFETCH(bool, blank);
    QFETCH(int, corrupt);
    RadioBehaviour behaviour;
    behaviour.corruptStoredByte = corrupt;
    const MemoryImage held = blank ? MemoryImage() : Counting();
    RadioModel radio(behaviour, held);

    Hearing read = radio.hear(kReadCommand, Ms(0));
    QCOMPARE(int(read.emissions.size()), 1 + kImageSize);
    for (int i = 0; i < kImageSize; ++i)
        QCOMPARE(read.emissions[size_t(i) + 1].byte, blank ? uint8_t(0) : held.at(i));
    QVERIFY(!radio.stored());

    MemoryImage written;
    for (int i = 0; i < kImageSize; ++i)
        written.set(i, uint8_t(0xF0 ^ i));
    radio.hear(kWriteCommand, Ms(10));
    Hearing last;
    for (int i = 0; i < kImageSize; ++i)
        last = radio.hear(written.at(i), Ms(20));
    QVERIFY(last.imageStored);
    MemoryImage expected = written;
    if (corrupt >= 0)
        expected.set(corrupt, uint8_t(~written.at(corrupt)));
    QVERIFY(radio.stored());
    QCOMPARE(*radio.stored(), expected);
    QCOMPARE(radio.memory(), expected);

    read = radio.hear(kReadCommand, Ms(30));
    for (int i = 0; i < kImageSize; ++i)
        QCOMPARE(read.emissions[size_t(i) + 1].byte, expected.at(i));
}

QTEST_GUILESS_MAIN(TestRadioModel)
#include "tst_radio_model.moc"
