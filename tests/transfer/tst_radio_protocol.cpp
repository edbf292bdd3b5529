// The read and write exchanges on a virtual clock, against a scripted radio.
#include "support/scripted_radio.h"

#include "transfer/radio_protocol.h"

#include <QtTest>

#include <numeric>

using namespace qtx;
using namespace qtx::test;

namespace {

// How a transfer ended, as a table states it.
enum class Ends { Success, NotResponding, Broken, Stopped, Unusable, LineTooSlow };

// Turns a transfer result into the table's outcome. A result that tests true is Success whatever
// its kind. Otherwise each TransferFailure kind maps to the Ends value of the same name.
template <typename T>
Ends EndOf(const TransferResult<T> &result)
{
    if (result)
        return Ends::Success;
    switch (result.kind()) {
    case TransferFailure::NotResponding:
        return Ends::NotResponding;
    case TransferFailure::Broken:
        return Ends::Broken;
    case TransferFailure::Stopped:
        return Ends::Stopped;
    case TransferFailure::Unusable:
        return Ends::Unusable;
    case TransferFailure::LineTooSlow:
        return Ends::LineTooSlow;
    }
    // Reached only for a kind value that none of the cases above names; such a value counts as
    // Broken.
    return Ends::Broken;
}

template <typename T>
QString DetailOf(const TransferResult<T> &result)
{
    // A success gives a null string, so the tables write an empty detail for rows that succeed. A
    // failure gives the result's detail, converted from std::string.
    return result ? QString() : QString::fromStdString(result.detail());
}

// An image the radio holds: every index a different value, divider usable.
MemoryImage RadioImage()
{
    MemoryImage image;
    // Byte i is (i * 37 + 11) mod 256. Since 37 is odd, all 128 values differ. Bytes 2 and 3 come
    // to 85 (0x55) and 122 (0x7A), so the divider is nonzero.
    for (int i = 0; i < kImageSize; ++i)
        image.set(i, uint8_t(i * 37 + 11));
    return image;
}

// Builds bytes first, first + 1, and so on, cut to 8 bits. Counting(0) holds 0x00..0x7F and
// Counting(128) holds 0x80..0xFF, so between them every byte value appears once. Bytes 2 and 3 of
// Counting(0) are 2 and 3, so its divider is nonzero.
MemoryImage Counting(int first)
{
    MemoryImage image;
    for (int i = 0; i < kImageSize; ++i)
        image.set(i, uint8_t(first + i));
    return image;
}

// The base script: the radio holds RadioImage(), and every other field keeps RadioScript's
// default. The tables then change one or two fields at a time.
RadioScript Script()
{
    RadioScript script;
    script.image = RadioImage();
    return script;
}

// The exact exchange of a successful read, as the log records it.
QStringList ExpectedReadLog(const MemoryImage &image, bool echo)
{
    // Entries are the scripted radio's log lines. The command goes out and the 500 ms handshake
    // wait follows. Then the command's echo (when the cable echoes) and the acknowledge are taken,
    // before the bar is shown at 0.
    QStringList log{"send 17", "wait 500"};
    if (echo)
        log << "take 17";
    log << "take 06"
        << "shown"
        << "value 0";
    // Each image byte costs one 50 ms wait. The bar moves before the byte is taken and steps every
    // eight bytes, so bytes 0..7 report 1 and bytes 120..127 report 16.
    for (int i = 0; i < kImageSize; ++i)
        log << "wait 50" << QStringLiteral("value %1").arg(i / 8 + 1) << "take " + Hex(image.at(i));
    // One more byte wait: a 129th byte would mean the image cannot be trusted.
    log << "wait 50"
        << "closed";
    return log;
}

// The exact exchange of a successful write.
QStringList ExpectedWriteLog(const MemoryImage &image, bool echo)
{
    // A write has the same handshake as a read, with the write command in place of the read
    // command.
    QStringList log{"send 02", "wait 500"};
    if (echo)
        log << "take 02";
    log << "take 06"
        << "shown"
        << "value 0";
    // Each block is two 8-byte bursts with the bar stepping before each. Block b reports 2b + 1,
    // then 2b + 2, so block 7 ends at 16. The waits add up to 200 + 100 + 250 = 550 ms a block.
    for (int b = 0; b < kBlockCount; ++b) {
        log << QStringLiteral("value %1").arg(2 * b + 1);
        for (int i = 16 * b; i < 16 * b + 8; ++i)
            log << "send " + Hex(image.at(i));
        // The second half goes out only after this 200 ms wait, that is, 200 ms into the block.
        log << "wait 200" << QStringLiteral("value %1").arg(2 * b + 2);
        for (int i = 16 * b + 8; i < 16 * b + 16; ++i)
            log << "send " + Hex(image.at(i));
        // The block's echo, when the cable gives one, is taken only after this 100 ms wait. The
        // acknowledge is taken after a further 250 ms, 550 ms after the block began.
        log << "wait 100";
        // Only a cable that echoed the command is read for the block's echo.
        for (int i = 16 * b; echo && i < 16 * b + 16; ++i)
            log << "take " + Hex(image.at(i));
        log << "wait 250"
            << "take 06";
    }
    // The bar closes before the final 100 ms wait, so a whole write runs 500 + 8 × 550 + 100 =
    // 5000 ms.
    log << "closed"
        << "wait 100";
    return log;
}

// Asks the transfer to stop once the radio's virtual clock has reached `stopAtMs`.
class StoppingObserver : public LoggingObserver
{
public:
    // Keeps a reference to the radio, so the radio must outlive the observer. Logging goes through
    // LoggingObserver as for any other observer.
    StoppingObserver(QStringList *log, const ScriptedRadio &radio, long stopAtMs)
        : LoggingObserver(log)
        , m_radio(radio)
        , m_stopAtMs(stopAtMs)
    {
    }
    // Polled by the transfer at its stop points. A stopAtMs of 0 is already reached at the first
    // poll.
    bool stopRequested() override { return m_radio.now() >= m_stopAtMs; }

private:
    const ScriptedRadio &m_radio;
    long m_stopAtMs;
};

// Keeps only the bar's entries (shown, closed and each value) in log order and drops sends, waits
// and takes. This lets progress be checked apart from the exchange.
QStringList ProgressOnly(const QStringList &log)
{
    QStringList progress;
    for (const QString &entry : log) {
        if (entry == "shown" || entry == "closed" || entry.startsWith("value "))
            progress << entry;
    }
    return progress;
}

}  // namespace

// Registers Ends with Qt's meta-type system so that it can be a column type in the QTest data
// tables.
Q_DECLARE_METATYPE(Ends)

class TestRadioProtocol : public QObject
{
    Q_OBJECT

private slots:
    // Each slot ending in _data fills the table that QTest uses to run its namesake once per row.
    void readOutcome_data();
    void readOutcome();
    void readExchange_data();
    void readExchange();
    void writeOutcome_data();
    void writeOutcome();
    void writeExchange_data();
    void writeExchange();
    void writeBlockTimeline();
    void echoOnlyWhenThere_data();
    void echoOnlyWhenThere();
    void everyByteValue_data();
    void everyByteValue();
    void quietLineBeforeTheCommand_data();
    void quietLineBeforeTheCommand();
    void flushReceiveBuffer_data();
    void flushReceiveBuffer();
    void lineFailure_data();
    void lineFailure();
    void handshakeAnswer_data();
    void handshakeAnswer();
    void notRespondingCause_data();
    void notRespondingCause();
    void stopBetweenBlocks_data();
    void stopBetweenBlocks();
    void writeFitsTheLine_data();
    void writeFitsTheLine();
};

void TestRadioProtocol::readOutcome_data()
{
    // clang-format off
    QTest::addColumn<RadioScript>("script");
    QTest::addColumn<Ends>("outcome");
    QTest::addColumn<QString>("detail");  // what the failure says: the step and what came
    QTest::addColumn<int>("byteWaits");     // 50 ms waits before the read ended
    QTest::addColumn<int>("leftWaiting");   // bytes still in the receive buffer afterwards

    // Rows build on one another: s carries each change forward until it is reset with Script().
    RadioScript s = Script();
    QTest::newRow("no echo") << s << Ends::Success << QString("") << 129 << 0;
    s.echoCount = 1;
    QTest::newRow("echoing cable") << s << Ends::Success << QString("") << 129 << 0;
    // A second echo of the command is read as the handshake's answer. Nothing behind it is taken,
    // so the acknowledge and the image bytes already in stay waiting.
    s.echoCount = 2;
    // By 500 ms the acknowledge and 96 image bytes (5 ms apart from 20 ms) are in.
    QTest::newRow("two echoes: second 0x17 taken as the reply")
        << s << Ends::NotResponding << QString("handshake: 0x17 instead of the acknowledge (after the cable's echo)") << 0 << 97;

    s = Script();
    // A reply other than the acknowledge ends the read at the handshake with no byte waits. The
    // detail mentions the echo only when one came first.
    s.reply = 0x15;
    QTest::newRow("reply 0x15") << s << Ends::NotResponding << QString("handshake: 0x15 instead of the acknowledge") << 0 << 0;
    s.echoCount = 1;
    QTest::newRow("echo then 0x15") << s << Ends::NotResponding << QString("handshake: 0x15 instead of the acknowledge (after the cable's echo)") << 0 << 0;
    s = Script();
    s.reply.reset();
    QTest::newRow("silence") << s << Ends::NotResponding << QString("handshake: nothing instead of the acknowledge") << 0 << 0;
    // Stale acknowledges on the line are flushed before the command, so they cannot pass for the
    // radio's answer.
    s.staleBytes = {kAcknowledge, kAcknowledge};
    QTest::newRow("stale 0x06 flushed, then silence") << s << Ends::NotResponding << QString("handshake: nothing instead of the acknowledge") << 0 << 0;
    s = Script();
    // 501 ms is 1 ms past the 500 ms handshake wait, so this acknowledge counts as nothing.
    s.replyDelayMs = 501;
    QTest::newRow("reply after the 500 ms wait") << s << Ends::NotResponding << QString("handshake: nothing instead of the acknowledge") << 0 << 0;

    s = Script();
    // A radio that stops after n bytes gives n + 1 byte waits: n that each took a byte and one
    // that found nothing. The detail names byte n, counted from 0.
    s.imageBytesSent = 40;
    QTest::newRow("radio stops after 40 bytes") << s << Ends::Broken << QString("image byte 40: nothing came") << 41 << 0;
    s.imageBytesSent = 127;
    QTest::newRow("radio stops one byte short") << s << Ends::Broken << QString("image byte 127: nothing came") << 128 << 0;
    s.imageBytesSent = 0;
    QTest::newRow("acknowledge, then nothing") << s << Ends::Broken << QString("image byte 0: nothing came") << 1 << 0;
    s = Script();
    // At 60 ms a byte the radio falls 10 ms further behind the 50 ms reads with each byte, until
    // one read finds nothing.
    s.byteIntervalMs = 60;
    QTest::newRow("radio slower than 50 ms a byte falls behind at byte 48")
        << s << Ends::Broken << QString("image byte 48: nothing came") << 49 << 0;

    s = Script();
    // Surplus bytes already waiting when the 128th byte is taken fail the read without a 129th
    // wait, hence 128 waits. The surplus bytes are left in the buffer, not taken.
    s.surplusBytes = 5;
    const QString tooMany("the image: the radio sent more than 128 bytes");
    QTest::newRow("surplus bytes: the image cannot be trusted") << s << Ends::Broken << tooMany << 128 << 5;
    s = Script();
    // Sending one byte twice makes 129 bytes in all, so the read sees one surplus byte whichever
    // position is doubled.
    s.doubledByte = 5;
    QTest::newRow("byte 5 sent twice shifts the rest") << s << Ends::Broken << tooMany << 128 << 1;
    s.doubledByte = 127;
    QTest::newRow("the last byte sent twice") << s << Ends::Broken << tooMany << 128 << 1;
    // In step with the reads: the 129th byte comes 40 ms after the 128th is taken.
    s = Script();
    // Here the surplus byte arrives during the extra 50 ms wait, so the read uses all 129 waits
    // before failing. Without that byte, the same timing succeeds.
    s.replyDelayMs = 490;
    s.byteIntervalMs = 50;
    s.surplusBytes = 1;
    QTest::newRow("a surplus byte within the next byte wait") << s << Ends::Broken << tooMany << 129 << 1;
    s.surplusBytes = 0;
    QTest::newRow("a radio in step with the reads, nothing after") << s << Ends::Success << QString("") << 129 << 0;
    s = Script();
    // Stale bytes, one of them equal to the read command, are flushed and do not disturb the
    // handshake.
    s.staleBytes = {0x55, kReadCommand, 0x15};
    QTest::newRow("stale bytes flushed before the command") << s << Ends::Success << QString("") << 129 << 0;

    s = Script();
    // Zeroing bytes 2 and 3 leaves the image complete but unusable. The next rows make it usable
    // again by setting either byte nonzero: byte 3 to 1, then byte 2 to 0x80 with byte 3 back at
    // 0.
    s.image.set(2, 0);
    s.image.set(3, 0);
    const QString noBand("the image: all 128 bytes came, but the reference divider (bytes 2 and 3) is 0");
    QTest::newRow("divider 0: complete but unusable") << s << Ends::Unusable << noBand << 129 << 0;
    s.image.set(3, 1);
    QTest::newRow("divider 1 is usable") << s << Ends::Success << QString("") << 129 << 0;
    s.image.set(2, 0x80);
    s.image.set(3, 0);
    QTest::newRow("divider with byte 2 at 128 and more") << s << Ends::Success << QString("") << 129 << 0;
    s = Script();
    // The blank image fails on its divider. Cut one byte short, it fails as Broken instead, so a
    // missing byte is reported before the divider is judged.
    s.image = MemoryImage();
    QTest::newRow("a blank radio: all 128 bytes 0") << s << Ends::Unusable << noBand << 129 << 0;
    s.imageBytesSent = 127;
    QTest::newRow("a blank radio that stops one byte short")
        << s << Ends::Broken << QString("image byte 127: nothing came") << 128 << 0;
    // clang-format on
}

// Runs one read per row and checks the end, the detail, the out-parameter, the sends, the waits,
// the bytes left unread and the bar.
void TestRadioProtocol::readOutcome()
{
    QFETCH(RadioScript, script);
    QFETCH(Ends, outcome);
    QFETCH(QString, detail);
    QFETCH(int, byteWaits);
    QFETCH(int, leftWaiting);

    // The radio and the observer share one log, so exchange and progress entries interleave in the
    // order they happened.
    QStringList log;
    ScriptedRadio radio(script, &log);
    LoggingObserver observer(&log);
    // Byte 0 is set to 0xEE so that any write by ReadRadio into this out-parameter shows up in the
    // comparison below.
    MemoryImage unusable;
    unusable.set(0, 0xEE);
    const MemoryImage untouched = unusable;
    // The third argument receives the image only when the read ends Unusable.
    const TransferResult<MemoryImage> result = ReadRadio(radio, observer, &unusable);
    QCOMPARE(EndOf(result), outcome);
    QCOMPARE(DetailOf(result), detail);
    // The bytes of a blank radio come back whole, for the caller to keep
    // aside; after any other end the place for them is left alone.
    QCOMPARE(unusable, outcome == Ends::Unusable ? script.image : untouched);

    // Only the command goes out, whatever the radio does.
    QCOMPARE(radio.sent().size(), size_t(1));
    QCOMPARE(radio.sent().front().byte, kReadCommand);

    // Stale bytes are waited out for one quiet spell before the command.
    std::vector<int> waits{500};
    // The quiet-line wait comes before the 500 ms handshake wait, and only once in these rows; one
    // 50 ms wait per byte wait then follows.
    if (!script.staleBytes.empty())
        waits.insert(waits.begin(), kQuietLineMs);
    waits.insert(waits.end(), size_t(byteWaits), 50);
    QCOMPARE(radio.waits(), waits);
    // Counts the bytes the read left untaken, such as surplus bytes, or the acknowledge and image
    // behind a second echo.
    QCOMPARE(radio.waiting(), leftWaiting);

    const QStringList progress = ProgressOnly(log);
    // A transfer that fails at the handshake never shows the bar. Every later end shows it first
    // and closes it exactly once, as the last entry.
    if (outcome == Ends::NotResponding) {
        QVERIFY2(progress.isEmpty(), qPrintable(progress.join(", ")));
    } else {
        QCOMPARE(progress.first(), QStringLiteral("shown"));
        QCOMPARE(progress.last(), QStringLiteral("closed"));
        QCOMPARE(progress.count("closed"), 1);
    }

    // On success the returned image must match the radio's byte for byte.
    if (result)
        QCOMPARE(result.value(), script.image);
}

void TestRadioProtocol::readExchange_data()
{
    // clang-format off
    QTest::addColumn<bool>("echo");
    QTest::newRow("no echo") << false;
    QTest::newRow("echoing cable") << true;
    // clang-format on
}

void TestRadioProtocol::readExchange()
{
    QFETCH(bool, echo);
    RadioScript script = Script();
    script.echoCount = echo ? 1 : 0;
    QStringList log;
    ScriptedRadio radio(script, &log);
    LoggingObserver observer(&log);
    // Called without the out-parameter, which a successful read does not need.
    const TransferResult<MemoryImage> result = ReadRadio(radio, observer);
    QCOMPARE(EndOf(result), Ends::Success);
    QCOMPARE(result.value(), script.image);
    QCOMPARE(log, ExpectedReadLog(script.image, echo));
    // 500 + 129 × 50 = 6950 ms: the handshake wait, 128 byte waits, and the one that checks for a
    // surplus byte.
    QCOMPARE(radio.now(), 6950L);

    // The bar shows 0, then each of 1..16 while eight bytes are read.
    QStringList progress{"shown", "value 0"};
    for (int step = 1; step <= 16; ++step) {
        for (int i = 0; i < 8; ++i)
            progress << QStringLiteral("value %1").arg(step);
    }
    progress << "closed";
    QCOMPARE(ProgressOnly(log), progress);
}

// blocksSent counts whole blocks that went out, 0 when the handshake failed.
void TestRadioProtocol::writeOutcome_data()
{
    // clang-format off
    QTest::addColumn<RadioScript>("script");
    QTest::addColumn<Ends>("outcome");
    QTest::addColumn<QString>("detail");  // what the failure says: the step and what came
    QTest::addColumn<int>("blocksSent");

    RadioScript s = Script();
    QTest::newRow("no echo, acknowledge 150 ms after the block") << s << Ends::Success << QString("") << 8;
    s.echoCount = 1;
    QTest::newRow("echoing cable") << s << Ends::Success << QString("") << 8;
    s.ackDelayMs = 0;
    QTest::newRow("echoing cable, instant acknowledge is the 17th character")
        << s << Ends::Success << QString("") << 8;
    s.echoCount = 0;
    QTest::newRow("no echo, instant acknowledge") << s << Ends::Success << QString("") << 8;
    // The second half lands 200 ms into a block, and the echo is dropped at 300 ms. A 99 ms delay
    // puts the acknowledge at 299 ms, before the drop; 101 ms puts it at 301 ms, just after. Both
    // must be kept.
    s.ackDelayMs = 99;
    QTest::newRow("no echo, acknowledge before the echo would be dropped") << s << Ends::Success << QString("") << 8;
    s.ackDelayMs = 101;
    QTest::newRow("no echo, acknowledge just after it") << s << Ends::Success << QString("") << 8;
    // The acknowledge is read at 200 + 100 + 250 = 550 ms into the block. A 350 ms delay arrives
    // exactly then; 351 ms misses it.
    s.ackDelayMs = 350;
    QTest::newRow("acknowledge just in time for its read") << s << Ends::Success << QString("") << 8;
    s.ackDelayMs = 351;
    QTest::newRow("acknowledge after its read") << s << Ends::Broken << QString("block 1 of 8 (bytes 0..15): nothing instead of the acknowledge") << 1;

    s = Script();
    // The first byte after the 16 echoed bytes, or the first byte of all without an echo, is taken
    // as the block's answer. A stray byte there ends the write, with that byte in the detail.
    s.echoCount = 1;
    s.strayAfterBlock = {0x00};
    QTest::newRow("a 17th stray character is taken as the acknowledge") << s << Ends::Broken << QString("block 1 of 8 (bytes 0..15): 0x00 instead of the acknowledge") << 1;
    s.echoCount = 0;
    s.strayAfterBlock.assign(17, 0x41);
    QTest::newRow("17 stray characters without echo") << s << Ends::Broken << QString("block 1 of 8 (bytes 0..15): 0x41 instead of the acknowledge") << 1;
    s.strayAfterBlock.assign(1, 0x41);
    QTest::newRow("one stray character without echo is taken as the acknowledge") << s << Ends::Broken << QString("block 1 of 8 (bytes 0..15): 0x41 instead of the acknowledge") << 1;
    s.echoCount = 1;
    s.strayAfterBlock.assign(16, 0x41);
    QTest::newRow("an echo followed by strays: the first stray is the answer") << s << Ends::Broken << QString("block 1 of 8 (bytes 0..15): 0x41 instead of the acknowledge") << 1;

    s = Script();
    // A radio that acknowledges n blocks leaves block n + 1 unanswered, so n + 1 blocks go out.
    // The detail counts blocks from 1, while the row names count from 0.
    s.blocksAcknowledged = 0;
    QTest::newRow("never acknowledges a block: only block 0 sent") << s << Ends::Broken << QString("block 1 of 8 (bytes 0..15): nothing instead of the acknowledge") << 1;
    s.blocksAcknowledged = 3;
    QTest::newRow("stops acknowledging after block 2") << s << Ends::Broken << QString("block 4 of 8 (bytes 48..63): nothing instead of the acknowledge") << 4;
    s.blocksAcknowledged = 7;
    QTest::newRow("block 7 unacknowledged") << s << Ends::Broken << QString("block 8 of 8 (bytes 112..127): nothing instead of the acknowledge") << 8;
    s = Script();
    s.blockAck = 0x15;
    QTest::newRow("block answered 0x15") << s << Ends::Broken << QString("block 1 of 8 (bytes 0..15): 0x15 instead of the acknowledge") << 1;

    s = Script();
    // Handshake failures send no block at all.
    s.reply = 0x15;
    QTest::newRow("reply 0x15") << s << Ends::NotResponding << QString("handshake: 0x15 instead of the acknowledge") << 0;
    s.reply.reset();
    QTest::newRow("silence") << s << Ends::NotResponding << QString("handshake: nothing instead of the acknowledge") << 0;
    s.staleBytes = {kAcknowledge};
    QTest::newRow("stale 0x06 flushed, then silence") << s << Ends::NotResponding << QString("handshake: nothing instead of the acknowledge") << 0;
    s = Script();
    // With two echoes, the second copy of the write command is read as the answer.
    s.echoCount = 2;
    QTest::newRow("two echoes of the command") << s << Ends::NotResponding << QString("handshake: 0x02 instead of the acknowledge (after the cable's echo)") << 0;
    // clang-format on
}

void TestRadioProtocol::writeOutcome()
{
    QFETCH(RadioScript, script);
    QFETCH(Ends, outcome);
    QFETCH(QString, detail);
    QFETCH(int, blocksSent);

    QStringList log;
    ScriptedRadio radio(script, &log);
    LoggingObserver observer(&log);
    // The written image is the same RadioImage the script gives the radio, so a stored image must
    // equal it.
    const MemoryImage image = RadioImage();
    const MemoryImage before = image;

    const TransferResult<> result = WriteRadio(radio, image, kProgrammerBaud, observer);
    QCOMPARE(EndOf(result), outcome);
    QCOMPARE(DetailOf(result), detail);

    // The command, then whole blocks only, in index order.
    QCOMPARE(radio.sent().size(), size_t(1 + 16 * blocksSent));
    QCOMPARE(radio.sent().front().byte, kWriteCommand);
    // Image byte i must be send i + 1, right after the command.
    for (int i = 0; i < 16 * blocksSent; ++i)
        QCOMPARE(radio.sent()[size_t(i + 1)].byte, image.at(i));

    // Expected waits: the optional quiet spell, the 500 ms handshake, 200, 100 and 250 ms per
    // block sent, and the closing 100 ms only on success.
    std::vector<int> waits{500};
    if (!script.staleBytes.empty())
        waits.insert(waits.begin(), kQuietLineMs);
    for (int b = 0; b < blocksSent; ++b)
        waits.insert(waits.end(), {200, 100, 250});
    if (outcome == Ends::Success)
        waits.push_back(100);
    QCOMPARE(radio.waits(), waits);

    const QStringList progress = ProgressOnly(log);
    if (outcome == Ends::NotResponding) {
        QVERIFY(progress.isEmpty());
    } else {
        QCOMPARE(progress.first(), QStringLiteral("shown"));
        QCOMPARE(progress.count("closed"), 1);
        QCOMPARE(progress.last(), QStringLiteral("closed"));
        // The bar is shown, closed, reports 0, and steps twice per block sent. A failure in block
        // n therefore still counts both of that block's halves.
        QCOMPARE(progress.size(), 2 + 1 + 2 * blocksSent);
    }
    // The radio holds an image whenever all eight blocks reached it, even in the row where the
    // last block goes unacknowledged.
    QCOMPARE(radio.stored().has_value(), blocksSent == 8);
    if (radio.stored())
        QCOMPARE(*radio.stored(), image);
    QCOMPARE(image, before);
}

void TestRadioProtocol::writeExchange_data()
{
    // clang-format off
    QTest::addColumn<bool>("echo");
    QTest::newRow("no echo") << false;
    QTest::newRow("echoing cable") << true;
    // clang-format on
}

void TestRadioProtocol::writeExchange()
{
    QFETCH(bool, echo);
    RadioScript script = Script();
    script.echoCount = echo ? 1 : 0;
    QStringList log;
    ScriptedRadio radio(script, &log);
    LoggingObserver observer(&log);
    const MemoryImage image = RadioImage();

    QCOMPARE(EndOf(WriteRadio(radio, image, kProgrammerBaud, observer)), Ends::Success);
    QCOMPARE(log, ExpectedWriteLog(image, echo));
    // 500 ms handshake, 8 blocks of 550 ms and the closing 100 ms: 5000 ms.
    QCOMPARE(radio.now(), 5000L);

    // Unlike a read, each value from 0 to 16 appears exactly once.
    QStringList progress{"shown"};
    for (int value = 0; value <= 16; ++value)
        progress << QStringLiteral("value %1").arg(value);
    progress << "closed";
    QCOMPARE(ProgressOnly(log), progress);
}

void TestRadioProtocol::writeBlockTimeline()
{
    // Each half block leaves in one burst: 0, 200 ms into the block; blocks 550 ms apart.
    ScriptedRadio radio(Script());
    // A plain TransferObserver serves where neither a log nor a stop is needed.
    TransferObserver quiet;
    QCOMPARE(EndOf(WriteRadio(radio, RadioImage(), kProgrammerBaud, quiet)), Ends::Success);
    QCOMPARE(radio.sent().front().at, 0L);
    for (int i = 0; i < kImageSize; ++i) {
        // For example, byte 24 is in block 1's second half, so it goes out at 500 + 550 + 200 =
        // 1250 ms.
        const long expected = 500 + 550 * (i / 16) + (i % 16 >= 8 ? 200 : 0);
        QCOMPARE(radio.sent()[size_t(i + 1)].at, expected);
    }
}

// An image whose block 1 holds the acknowledge's value among other bytes,
// including at the end where the radio's own acknowledge follows, and whose
// block 2 is made of it alone.
MemoryImage WithAcknowledgeBytes()
{
    // Bytes 23 and 24 straddle the two halves of block 1, and 31 is its last byte, just before the
    // radio's acknowledge. Bytes 32..47 fill block 2 entirely.
    MemoryImage image = RadioImage();
    for (int i : {16, 17, 23, 24, 31})
        image.set(i, kAcknowledge);
    for (int i = 32; i < 48; ++i)
        image.set(i, kAcknowledge);
    return image;
}

void TestRadioProtocol::echoOnlyWhenThere_data()
{
    // clang-format off
    QTest::addColumn<int>("echoCount");
    QTest::addColumn<int>("ackDelayMs");  // after the block's last byte reached the radio
    QTest::addColumn<int>("lineLagMs");   // a slow line: echo and radio hear each byte this much later
    QTest::addColumn<MemoryImage>("image");

    // Every delay is tried with and without echo, against both a plain image and one holding
    // acknowledge bytes. The longest delay, 340 ms, lands at 540 ms into the block, inside the 550
    // ms read.
    for (const int echo : {0, 1}) {
        for (const int delay : {0, 5, 50, 150, 250, 340}) {
            QTest::addRow("%s, acknowledge after %d ms", echo ? "echo" : "no echo", delay)
                << echo << delay << 0 << RadioImage();
            QTest::addRow("%s, acknowledge after %d ms, blocks holding 0x06", echo ? "echo" : "no echo", delay)
                << echo << delay << 0 << WithAcknowledgeBytes();
        }
    }
    // The second half's echo is still coming in when the echo is dropped at
    // 300 ms into the block; the rest of it is taken at the acknowledge read.
    for (const int delay : {0, 5, 50}) {
        QTest::addRow("echo still arriving at the acknowledge read, acknowledge after %d ms", delay)
            << 1 << delay << 280 << WithAcknowledgeBytes();
        QTest::addRow("no echo, slow line, acknowledge after %d ms", delay)
            << 0 << delay << 280 << WithAcknowledgeBytes();
    }
    // clang-format on
}

void TestRadioProtocol::echoOnlyWhenThere()
{
    QFETCH(int, echoCount);
    QFETCH(int, ackDelayMs);
    QFETCH(int, lineLagMs);
    QFETCH(MemoryImage, image);

    RadioScript script = Script();
    script.echoCount = echoCount;
    script.ackDelayMs = ackDelayMs;
    script.lineLagMs = lineLagMs;
    QStringList log;
    ScriptedRadio radio(script, &log);
    LoggingObserver observer(&log);
    // Every row must succeed, with all 128 bytes out and stored as sent. No echoed 0x06 and no
    // late echo byte may be taken for the block's answer.
    const TransferResult<> result = WriteRadio(radio, image, kProgrammerBaud, observer);
    QCOMPARE(DetailOf(result), QString());
    QCOMPARE(radio.sent().size(), size_t(1 + kImageSize));
    QVERIFY(radio.stored());
    QCOMPARE(*radio.stored(), image);
    // Same waits and the same time as any write; nothing is left over.
    std::vector<int> waits{500};
    for (int b = 0; b < kBlockCount; ++b)
        waits.insert(waits.end(), {200, 100, 250});
    waits.push_back(100);
    QCOMPARE(radio.waits(), waits);
    // Nothing may stay in the receive buffer: with or without an echo, the echo bytes and the
    // acknowledge are all consumed.
    QCOMPARE(radio.waiting(), 0);
}

void TestRadioProtocol::everyByteValue_data()
{
    // clang-format off
    QTest::addColumn<MemoryImage>("image");
    QTest::addColumn<bool>("echo");
    QTest::newRow("0x00..0x7F") << Counting(0) << false;
    QTest::newRow("0x80..0xFF") << Counting(128) << false;
    QTest::newRow("0x00..0x7F, echoing cable") << Counting(0) << true;
    QTest::newRow("0x80..0xFF, echoing cable") << Counting(128) << true;
    // Keeps bytes 0..3 at 0, 1, 2 and 3, so the divider stays nonzero while every later byte is
    // zero.
    MemoryImage zeros = Counting(0);
    for (int i = 4; i < kImageSize; ++i)
        zeros.set(i, 0x00);
    QTest::newRow("zeros after the divider") << zeros << true;
    // clang-format on
}

void TestRadioProtocol::everyByteValue()
{
    QFETCH(MemoryImage, image);
    QFETCH(bool, echo);
    TransferObserver quiet;

    // One script serves both directions. The reader and the writer are separate radios, so no
    // state carries over from the read into the write.
    RadioScript script = Script();
    script.echoCount = echo ? 1 : 0;
    script.image = image;
    ScriptedRadio reader(script);
    const TransferResult<MemoryImage> received = ReadRadio(reader, quiet);
    QCOMPARE(EndOf(received), Ends::Success);
    QCOMPARE(received.value(), image);

    ScriptedRadio writer(script);
    QCOMPARE(EndOf(WriteRadio(writer, image, kProgrammerBaud, quiet)), Ends::Success);
    QVERIFY(writer.stored());
    QCOMPARE(*writer.stored(), image);
}

void TestRadioProtocol::quietLineBeforeTheCommand_data()
{
    // clang-format off
    QTest::addColumn<bool>("write");
    QTest::addColumn<RadioScript>("script");
    QTest::addColumn<QString>("detail");  // empty: the transfer succeeded
    QTest::addColumn<int>("quietWaits");  // waits of kQuietLineMs before the command

    for (const bool write : {false, true}) {
        const char *name = write ? "write" : "read";
        RadioScript s = Script();
        QTest::addRow("%s: a quiet line starts at once", name) << write << s << "" << 0;
        s.staleBytes = {0x55, kReadCommand, kAcknowledge};
        QTest::addRow("%s: stale bytes, then quiet", name) << write << s << "" << 1;
        // 100 bytes of an earlier image, 5 ms apart: the last at 495 ms.
        s.staleBytes.assign(100, 0x3C);
        s.staleIntervalMs = 5;
        QTest::addRow("%s: the radio still sending an earlier image", name) << write << s << "" << 6;
        // At 50 ms apart, the 100 stale bytes keep coming for 4950 ms. The transfer gives up after
        // kQuietLineLimitMs / kQuietLineMs quiet spells.
        s.staleIntervalMs = 50;
        QTest::addRow("%s: a line that never goes quiet", name)
            << write << s << "before the command: something on the line keeps sending" << kQuietLineLimitMs / kQuietLineMs;
    }
    // clang-format on
}

void TestRadioProtocol::quietLineBeforeTheCommand()
{
    QFETCH(bool, write);
    QFETCH(RadioScript, script);
    QFETCH(QString, detail);
    QFETCH(int, quietWaits);

    ScriptedRadio radio(script);
    TransferObserver quiet;
    QString said;
    // Only a write leaves the radio with a stored image, and only when the write succeeded.
    if (write) {
        const TransferResult<> result = WriteRadio(radio, RadioImage(), kProgrammerBaud, quiet);
        said = DetailOf(result);
        QCOMPARE(radio.stored().has_value(), detail.isEmpty());
    } else {
        const TransferResult<MemoryImage> result = ReadRadio(radio, quiet);
        said = DetailOf(result);
        if (result)
            QCOMPARE(result.value(), script.image);
    }
    QCOMPARE(said, detail);
    // The first quietWaits waits must all be quiet spells; the later waits are not compared here.
    const std::vector<int> quietSpell(size_t(quietWaits), kQuietLineMs);
    QVERIFY(radio.waits().size() >= quietSpell.size());
    QVERIFY(std::equal(quietSpell.begin(), quietSpell.end(), radio.waits().begin()));
    // On failure the quiet spells are the only waits. On success the command leaves right after
    // them, at quietWaits × kQuietLineMs, and the handshake wait follows.
    if (!detail.isEmpty()) {
        // Nothing goes out on a line that keeps sending.
        QVERIFY(radio.sent().empty());
        QCOMPARE(radio.waits().size(), quietSpell.size());
    } else {
        QCOMPARE(radio.sent().front().at, long(quietWaits * kQuietLineMs));
        QCOMPARE(radio.waits()[quietSpell.size()], kReplyWaitMs);
    }
}

void TestRadioProtocol::flushReceiveBuffer_data()
{
    // clang-format off
    QTest::addColumn<int>("waitingBytes");
    QTest::newRow("empty") << 0;
    QTest::newRow("five characters") << 5;
    // clang-format on
}

void TestRadioProtocol::flushReceiveBuffer()
{
    QFETCH(int, waitingBytes);
    // A bare RadioScript is enough here, since only its stale bytes matter.
    RadioScript script;
    script.staleBytes.assign(size_t(waitingBytes), 0x00);
    ScriptedRadio radio(script);
    // The flush takes one byte per take until the buffer is empty, and never waits. An empty
    // buffer therefore gives no takes and no waits.
    FlushReceiveBuffer(radio);
    QCOMPARE(radio.takes(), waitingBytes);
    QCOMPARE(radio.waiting(), 0);
    QVERIFY(radio.waits().empty());
}

void TestRadioProtocol::lineFailure_data()
{
    // clang-format off
    QTest::addColumn<bool>("write");
    // failAtSend is the index of the send that fails, counting the command as 0. lostAtMs is when
    // the device goes away. Each row sets one of them and leaves the other at -1.
    QTest::addColumn<int>("failAtSend");
    QTest::addColumn<long>("lostAtMs");
    QTest::addColumn<int>("sent");
    QTest::addColumn<bool>("progressShown");
    QTest::addColumn<QString>("detail");
    QTest::newRow("read: the command cannot be sent")
        << false << 0 << -1L << 0 << false << QString("handshake: the line failed: scripted line failure");
    QTest::newRow("write: the command cannot be sent")
        << true << 0 << -1L << 0 << false << QString("handshake: the line failed: scripted line failure");
    // Send 20 is image byte 19, in block 1's first half (bytes 16..23). Send 25 is byte 24, in its
    // second half. The failing send is not counted, so 20 and 25 sends stand.
    QTest::newRow("write: fails in block 1, first half")
        << true << 20 << -1L << 20 << true << QString("block 2 of 8 (bytes 16..31): the line failed: scripted line failure");
    QTest::newRow("write: fails in block 1, second half")
        << true << 25 << -1L << 25 << true << QString("block 2 of 8 (bytes 16..31): the line failed: scripted line failure");
    // The device goes away (a cable pulled out): from then on nothing comes and
    // nothing goes. During the handshake wait that is a broken transfer, not a
    // radio that kept silent, though its acknowledge had already arrived.
    const QString gone("the line failed: the device went away");
    QTest::newRow("read: lost while waiting for the acknowledge") << false << -1 << 250L << 1 << false
                                                                  << "handshake: " + gone;
    QTest::newRow("write: lost while waiting for the acknowledge") << true << -1 << 250L << 1 << false
                                                                   << "handshake: " + gone;
    // Byte 39 is taken at 500 + 40 × 50 = 2500 ms, so 2510 ms falls in the wait for byte 40.
    QTest::newRow("read: lost at byte 40") << false << -1 << 500L + 40 * 50 + 10 << 1 << true
                                           << "image byte 40: " + gone;
    // Block 2 goes out at 500 + 2 * 550 ms; the line goes in its half-block wait.
    QTest::newRow("write: lost between the halves of block 2")
        << true << -1 << 500L + 2 * 550 + 100 << 1 + 2 * 16 + 8 << true << "block 3 of 8 (bytes 32..47): " + gone;
    // Block 7 starts at 500 + 7 × 550 = 4350 ms and its acknowledge is read at 4900 ms. At 4750 ms
    // all 128 bytes have already gone out.
    QTest::newRow("write: lost while the last acknowledge is awaited")
        << true << -1 << 500L + 7 * 550 + 400 << 1 + 128 << true << "block 8 of 8 (bytes 112..127): " + gone;
    // clang-format on
}

// Every row must end Broken, read or write, with a detail naming the step and the line's own
// message.
void TestRadioProtocol::lineFailure()
{
    QFETCH(bool, write);
    QFETCH(int, failAtSend);
    QFETCH(long, lostAtMs);
    QFETCH(int, sent);
    QFETCH(bool, progressShown);
    QFETCH(QString, detail);

    RadioScript script = Script();
    script.failAtSend = failAtSend;
    script.lostAtMs = lostAtMs;
    QStringList log;
    ScriptedRadio radio(script, &log);
    LoggingObserver observer(&log);
    if (write) {
        const TransferResult<> result = WriteRadio(radio, RadioImage(), kProgrammerBaud, observer);
        QCOMPARE(EndOf(result), Ends::Broken);
        QCOMPARE(DetailOf(result), detail);
    } else {
        const TransferResult<MemoryImage> result = ReadRadio(radio, observer);
        QCOMPARE(EndOf(result), Ends::Broken);
        QCOMPARE(DetailOf(result), detail);
    }
    // Nothing after the failure goes out.
    QCOMPARE(int(radio.sent().size()), sent);
    const QStringList progress = ProgressOnly(log);
    // The bar is shown only once the handshake has succeeded. When shown, it is closed whatever
    // ended the transfer.
    QCOMPARE(progress.isEmpty(), !progressShown);
    if (progressShown)
        QCOMPARE(progress.last(), QStringLiteral("closed"));
}

void TestRadioProtocol::handshakeAnswer_data()
{
    // clang-format off
    using Kind = HandshakeAnswer::Kind;
    QTest::addColumn<bool>("write");
    QTest::addColumn<RadioScript>("script");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("echoed");
    QTest::addColumn<int>("byte");

    for (const bool write : {false, true}) {
        const char *name = write ? "write" : "read";
        const uint8_t command = write ? kWriteCommand : kReadCommand;
        RadioScript s = Script();
        // byte is 0 wherever no unexpected byte came. echoed tells whether the cable's echo came
        // before the answer.
        QTest::addRow("%s: acknowledged", name) << write << s << int(Kind::Acknowledged) << false << 0;
        s.echoCount = 1;
        QTest::addRow("%s: echo, then acknowledged", name) << write << s << int(Kind::Acknowledged) << true << 0;
        s.reply.reset();
        QTest::addRow("%s: only the echo", name) << write << s << int(Kind::EchoOnly) << true << 0;
        s.echoCount = 0;
        QTest::addRow("%s: nothing at all", name) << write << s << int(Kind::Nothing) << false << 0;
        s.replyDelayMs = 501;
        s.reply = kAcknowledge;
        QTest::addRow("%s: an acknowledge after the wait is nothing", name)
            << write << s << int(Kind::Nothing) << false << 0;
        s = Script();
        s.reply = 0x15;
        QTest::addRow("%s: 0x15", name) << write << s << int(Kind::Unexpected) << false << 0x15;
        s.echoCount = 1;
        QTest::addRow("%s: echo, then 0x15", name) << write << s << int(Kind::Unexpected) << true << 0x15;
        // With two echoes, the second copy of the command is the unexpected byte, so byte holds
        // the command itself.
        s = Script();
        s.echoCount = 2;
        QTest::addRow("%s: a second echo is unexpected", name)
            << write << s << int(Kind::Unexpected) << true << int(command);
    }
    // clang-format on
}

void TestRadioProtocol::handshakeAnswer()
{
    QFETCH(bool, write);
    QFETCH(RadioScript, script);
    QFETCH(int, kind);
    QFETCH(bool, echoed);
    QFETCH(int, byte);

    // A local observer that records every handshake answer it is told of, so that their count can
    // be checked.
    class AnswerObserver : public TransferObserver
    {
    public:
        void handshakeAnswered(const HandshakeAnswer &answer) override { answers.push_back(answer); }
        std::vector<HandshakeAnswer> answers;
    } observer;
    ScriptedRadio radio(script);
    const Ends ends = write ? EndOf(WriteRadio(radio, RadioImage(), kProgrammerBaud, observer))
                            : EndOf(ReadRadio(radio, observer));

    // Told once, before the transfer goes on or stops.
    QCOMPARE(observer.answers.size(), size_t(1));
    const HandshakeAnswer &answer = observer.answers.front();
    QCOMPARE(int(answer.kind), kind);
    QCOMPARE(answer.echoed, echoed);
    QCOMPARE(int(answer.byte), byte);
    // NotResponding goes with every answer except Acknowledged.
    QCOMPARE(ends == Ends::NotResponding, kind != int(HandshakeAnswer::Kind::Acknowledged));
}

void TestRadioProtocol::notRespondingCause_data()
{
    // clang-format off
    using Kind = HandshakeAnswer::Kind;
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("byte");
    QTest::addColumn<QString>("cause");
    // Where to learn more is the front end's to say, not the protocol's: the
    // cause ends with its own full stop.
    const QString more;
    QTest::newRow("nothing") << int(Kind::Nothing) << 0
                             << "Nothing came back: the cable may not be in the radio's programming jack, or the "
                                "radio is switched off." + more;
    QTest::newRow("only the echo") << int(Kind::EchoOnly) << 0
                                   << "Only our own command came back: the cable works, but the radio did not "
                                      "answer." + more;
    // The byte is written as 0x followed by two uppercase hex digits, as the 0x00 and 0xF9 rows
    // check.
    QTest::newRow("0x15") << int(Kind::Unexpected) << 0x15
                          << "An unexpected byte 0x15 came instead of the acknowledge: the radio may run at another "
                             "line speed, or the adapter is faulty." + more;
    QTest::newRow("0x00, two digits") << int(Kind::Unexpected) << 0x00
                                      << "An unexpected byte 0x00 came instead of the acknowledge: the radio may run "
                                         "at another line speed, or the adapter is faulty." + more;
    QTest::newRow("0xF9, capitals") << int(Kind::Unexpected) << 0xF9
                                    << "An unexpected byte 0xF9 came instead of the acknowledge: the radio may run "
                                       "at another line speed, or the adapter is faulty." + more;
    // An acknowledged handshake has no cause: an empty string.
    QTest::newRow("acknowledged: no cause") << int(Kind::Acknowledged) << 0 << QString();
    // clang-format on
}

void TestRadioProtocol::notRespondingCause()
{
    QFETCH(int, kind);
    QFETCH(int, byte);
    QFETCH(QString, cause);
    // Built directly, with echoed left at its default in every row.
    HandshakeAnswer answer;
    answer.kind = HandshakeAnswer::Kind(kind);
    answer.byte = uint8_t(byte);
    QCOMPARE(QString::fromStdString(NotRespondingCause(answer)), cause);
}

void TestRadioProtocol::stopBetweenBlocks_data()
{
    // clang-format off
    QTest::addColumn<bool>("write");
    QTest::addColumn<int>("stopAtMs");
    QTest::addColumn<QString>("detail");  // empty: the transfer ran to its end
    QTest::addColumn<int>("unitsDone");   // whole blocks sent, or image bytes taken

    // A write's block b starts at 500 + 550 b ms; a read takes byte i at 550 + 50 i ms
    // and asks before bytes 0, 8, 16, ...
    QTest::newRow("write: stop asked before the handshake ends") << true << 0 << "stopped before block 1 of 8 (bytes 0..15)"
                                                                 << 0;
    // Block 0 runs from 500 to 1050 ms. The check before block 1, at 1050 ms, sees the stop asked
    // at 1000 ms.
    QTest::newRow("write: stop during block 0") << true << 1000 << "stopped before block 2 of 8 (bytes 16..31)" << 1;
    // Block 3 starts at 500 + 3 × 550 = 2150 ms, and a stop asked at exactly that time is honoured
    // before it.
    QTest::newRow("write: stop as block 3 starts") << true << 2150 << "stopped before block 4 of 8 (bytes 48..63)" << 3;
    // Block 7 starts at 4350 ms, before 4900 ms, and no check follows the last block, so the write
    // completes.
    QTest::newRow("write: stop during block 7 lets it finish") << true << 4900 << "" << 8;
    QTest::newRow("read: stop asked before the first byte") << false << 0 << "stopped before image byte 0" << 0;
    // The check before byte 8 comes at 900 ms, before the stop. The check before byte 16, after
    // byte 15 is taken at 1300 ms, sees it and leaves 16 bytes taken.
    QTest::newRow("read: stop during bytes 8..15") << false << 1000 << "stopped before image byte 16" << 16;
    // The last check, before byte 120, comes after byte 119 is taken at 6500 ms, before 6800 ms,
    // so the read runs to its end.
    QTest::newRow("read: stop during the last eight bytes") << false << 6800 << "" << 128;
    // clang-format on
}

void TestRadioProtocol::stopBetweenBlocks()
{
    QFETCH(bool, write);
    QFETCH(int, stopAtMs);
    QFETCH(QString, detail);
    QFETCH(int, unitsDone);

    QStringList log;
    ScriptedRadio radio(Script(), &log);
    StoppingObserver observer(&log, radio, stopAtMs);
    // An empty detail means the stop came too late to matter and the transfer succeeded.
    const Ends outcome = detail.isEmpty() ? Ends::Success : Ends::Stopped;
    if (write) {
        const TransferResult<> result = WriteRadio(radio, RadioImage(), kProgrammerBaud, observer);
        QCOMPARE(EndOf(result), outcome);
        QCOMPARE(DetailOf(result), detail);
        // The command and whole blocks only, each acknowledged before the next.
        QCOMPARE(radio.sent().size(), size_t(1 + 16 * unitsDone));
        QCOMPARE(radio.stored().has_value(), unitsDone == kBlockCount);
    } else {
        const TransferResult<MemoryImage> result = ReadRadio(radio, observer);
        QCOMPARE(EndOf(result), outcome);
        QCOMPARE(DetailOf(result), detail);
        // Counts take entries of two hex digits: the handshake's acknowledge plus each image byte
        // taken.
        QCOMPARE(log.filter(QRegularExpression("^take [0-9a-f]{2}$")).size(), 1 + unitsDone);
    }
    const QStringList progress = ProgressOnly(log);
    QCOMPARE(progress.count("closed"), 1);
    QCOMPARE(progress.last(), QStringLiteral("closed"));
}

// Expands to main, which runs every private slot without a GUI application.
QTEST_GUILESS_MAIN(TestRadioProtocol)
void TestRadioProtocol::writeFitsTheLine_data()
{
    // clang-format off
    QTest::addColumn<int>("baud");
    QTest::addColumn<bool>("fits");
    QTest::addColumn<QString>("reason");
    // 300: the first half still goes out at 200 ms (267 ms), the second
    // follows it to 533 ms, the acknowledge needs 33 ms more: past 550 ms.
    QTest::newRow("300") << 300 << false
        << "at 300 baud a block takes 533 ms on the line and the radio's acknowledge 33 ms more, later than the "
           "programmer reads it (550 ms after the block began): use 9600 baud";
    // 600: the second half starts at 200 ms and ends at 333 ms.
    QTest::newRow("600") << 600 << true << "";
    // Faster rates only shorten the bursts, leaving more room within the 550 ms.
    QTest::newRow("9600") << 9600 << true << "";
    QTest::newRow("115200") << 115200 << true << "";
    // At 0 baud the block cannot fit. The empty reason in this row is not compared, because the
    // reason is checked only for a positive baud.
    QTest::newRow("a line that carries nothing") << 0 << false << "";
    // clang-format on
}

void TestRadioProtocol::writeFitsTheLine()
{
    QFETCH(int, baud);
    QFETCH(bool, fits);
    QFETCH(QString, reason);
    // fits must agree with the table at every rate, 0 included.
    QCOMPARE(WriteBlockTiming(baud).fits, fits);
    // The reason is asked for only at a positive baud. Rates that fit must give an empty reason.
    if (baud > 0)
        QCOMPARE(QString::fromStdString(WriteCannotFinishReason(baud)), reason);
}

#include "tst_radio_protocol.moc"
