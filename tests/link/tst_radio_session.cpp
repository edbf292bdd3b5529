// The radio session on the scripted radio's virtual clock: what a read, a
// write and a verified write hand back to a front end, the copies they leave
// in the backup folder, the line opened again when it has closed, the stop
// asked either way, the cable check through the session's line, and the words
// for the bytes a radio holds otherwise than sent.
#include "image/data_file.h"
#include "link/radio_session.h"

#include "support/backup_kinds.h"
#include "support/image_bytes.h"
#include "support/scripted_radio.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

using namespace qtx;
using qtx::test::BackupKindsIn;
using qtx::test::RadioScript;
using qtx::test::ScriptedRadio;

// Registers both enums as metatypes so they can be test-data columns, fetched with QFETCH and
// compared with QCOMPARE.
Q_DECLARE_METATYPE(qtx::TransferFailure)
Q_DECLARE_METATYPE(qtx::ProbeOutcome)

namespace {

// Every Bench session is made with this port setting. lineOpenedFirst and probe check that the
// radio was opened on it, even when it was last opened elsewhere.
const QString kPort = QStringLiteral("/dev/ttyUSB3");
// The speed a session is expected to open a never-opened line at. portThatWillNotOpen expects the
// radio to report it even though the open failed.
constexpr int kFallbackBaud = 19200;

// The default image plus two set bytes. Byte 37 is 0x25, which the difference texts show as "sent
// 25". Byte 100 takes the mark, so images with different marks compare unequal. Writes use 0x77 so
// a stored image can be told apart from the script's.
MemoryImage RadioImage(uint8_t mark = 0x5A)
{
    MemoryImage image;
    BandContext band;
    InitDefaultImage(image, band);
    image.set(37, 0x25);
    image.set(100, mark);
    return image;
}

// All 128 bytes, but no band set: the divider (bytes 2 and 3) is 0.
MemoryImage BlankImage()
{
    MemoryImage image;
    image.set(127, 0xFF);
    return image;
}

// The radio holds the given image and every other script field keeps its default. Rows then change
// one field at a time: reply, blocksAcknowledged, failAtSend, lostAtMs and so on.
RadioScript Script(const MemoryImage &image = RadioImage())
{
    RadioScript script;
    script.image = image;
    return script;
}

// Nobody never asks to stop. Flag sets the session's atomic stop flag. FrontEnd makes
// stopRequested() answer true.
enum class StopVia { Nobody, Flag, FrontEnd };

// The front end's observer: counts what it is shown and, once the bar reaches
// `stopAt`, asks to stop, either by its own answer or through the session's
// flag, as a signal handler would set it.
class FrontEnd : public TransferObserver
{
public:
    // A stopAt of -1 is what the data rows use for "never stop". With StopVia::Flag the flag
    // pointer must be non-null, because progressValue stores through it unchecked.
    FrontEnd(StopVia via = StopVia::Nobody, int stopAt = -1, std::atomic<bool> *flag = nullptr)
        : m_via(via)
        , m_stopAt(stopAt)
        , m_flag(flag)
    {
    }

    // Counts handshakes and keeps the last answer's kind. Every test expects exactly one handshake
    // per operation on an observer.
    void handshakeAnswered(const HandshakeAnswer &answer) override
    {
        ++handshakes;
        answerKind = answer.kind;
    }
    void progressShown() override { ++shown; }
    // Records every value in order. Only a value exactly equal to stopAt triggers the stop, so a
    // progress sequence that skipped stopAt would never stop.
    void progressValue(int value) override
    {
        values << value;
        if (value != m_stopAt)
            return;
        if (m_via == StopVia::Flag)
            m_flag->store(true);
        else if (m_via == StopVia::FrontEnd)
            m_asking = true;
    }
    void progressClosed() override { ++closed; }
    // Counts each poll, so tests can prove the session asks during a transfer. It answers true
    // only after a FrontEnd-type stop was triggered, and from then on always true, since m_asking
    // is never cleared.
    bool stopRequested() override
    {
        ++stopAsks;
        return m_asking;
    }

    // Public counters, read by the tests after the operation returns.
    int handshakes = 0;
    HandshakeAnswer::Kind answerKind = HandshakeAnswer::Kind::Nothing;
    int shown = 0;
    QList<int> values;
    int closed = 0;
    int stopAsks = 0;

private:
    StopVia m_via;
    int m_stopAt;
    std::atomic<bool> *m_flag;
    bool m_asking = false;
};

// Why a copy was not kept, for a failed check's message; empty when it was.
const char *WhyNot(const Result<QString> &kept)
{
    return kept ? "" : kept.detail().c_str();
}

// An InUse open failure with a text and a hint. portThatWillNotOpen compares the session's
// reported failure with it, and probe expects its text after the "Error Opening Com Port: "
// prefix.
OpenFailure InUse()
{
    return {OpenFailureKind::InUse, QStringLiteral("/dev/ttyUSB3 is in use by minicom (process 4711)."),
            QStringLiteral("Close that program and try again.")};
}

// The session as every test makes it: the scripted radio's port, a backup
// folder of its own, and the stop flag.
struct Bench
{
    // The scripted radio is built from the script once. Every session made from this Bench talks
    // to the same radio, so its open state, clock and sent bytes carry over between sessions.
    explicit Bench(const RadioScript &script) : radio(script) {}

    // Each call builds a new RadioSession over the same radio, folder and flag.
    // readBackAfterAWrite keeps one session for both of its calls.
    RadioSession session()
    {
        SessionSetup setup;
        setup.portSetting = kPort;
        setup.fallbackBaud = kFallbackBaud;
        // The temporary folder is empty at the start, so BackupKindsIn sees only the copies this
        // test's sessions made.
        setup.backupFolder = folder.path();
        // FrontEnd with StopVia::Flag is handed this same address, so its store is what the
        // session reads when it checks for a stop.
        setup.stop = &stop;
        return RadioSession(radio, setup);
    }

    ScriptedRadio radio;
    QTemporaryDir folder;
    // Starts false. Each Bench has its own flag, so a stop asked in one row never reaches another.
    std::atomic<bool> stop{false};
};

}  // namespace

// Each *_data slot supplies the rows for the slot of the same name without the suffix.
class TestRadioSession : public QObject
{
    Q_OBJECT

private slots:
    void read_data();
    void read();
    void write_data();
    void write();
    void radioHoldsAfterAWrite_data();
    void radioHoldsAfterAWrite();
    void writeCopyIsTakenOnlyOnceTheRadioAnswers();
    void writeGoesOnWhenNoCopyCanBeKept();
    void copiesGoToTheUsersFolderUnlessToldOtherwise();
    void verifiedWrite_data();
    void verifiedWrite();
    void readBackAfterAWrite();
    void differenceWords_data();
    void differenceWords();
    void blankRadioWords();
    void lineOpenedFirst_data();
    void lineOpenedFirst();
    void portThatWillNotOpen_data();
    void portThatWillNotOpen();
    void probe_data();
    void probe();
};

void TestRadioSession::read_data()
{
    // clang-format off
    QTest::addColumn<RadioScript>("script");
    // StopVia travels as an int because it is not a registered metatype. It is converted back with
    // StopVia(via) in the test.
    QTest::addColumn<int>("via");
    QTest::addColumn<int>("stopAt");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<TransferFailure>("kind");
    // The expected handshake answer kind, as an int. A transfer that never got an answer expects
    // Nothing.
    QTest::addColumn<int>("answer");
    // The backup kinds expected in the folder afterwards, as BackupKindsIn lists them.
    QTest::addColumn<QStringList>("kept");
    // Whether the outcome should carry the received bytes of an image the session could not use.
    QTest::addColumn<bool>("blank");

    const int ack = int(HandshakeAnswer::Kind::Acknowledged);
    const QStringList none;
    RadioScript silent = Script();
    // With no reply scripted the handshake is never answered: NotResponding, answer Nothing, no
    // progress and nothing kept.
    silent.reply.reset();
    RadioScript stopsPartWay = Script();
    // The radio sends only 40 of the image's bytes, so the read ends Broken after an acknowledged
    // handshake.
    stopsPartWay.imageBytesSent = 40;
    RadioScript lost = Script();
    // The line goes away 1500 ms into the scripted radio's virtual clock, part way through the
    // transfer.
    lost.lostAtMs = 1500;

    // read() compares the kind column only when ok is false. Only a whole, usable read keeps a
    // "read" copy.
    QTest::newRow("ok: image and its copy") << Script() << int(StopVia::Nobody) << -1 << true
                                            << TransferFailure::Broken << ack << QStringList{"read"} << false;
    QTest::newRow("not responding: nothing kept")
        << silent << int(StopVia::Nobody) << -1 << false << TransferFailure::NotResponding
        << int(HandshakeAnswer::Kind::Nothing) << none << false;
    QTest::newRow("radio stops part way: broken, nothing kept")
        << stopsPartWay << int(StopVia::Nobody) << -1 << false << TransferFailure::Broken << ack << none << false;
    QTest::newRow("line lost part way: broken, nothing kept")
        << lost << int(StopVia::Nobody) << -1 << false << TransferFailure::Broken << ack << none << false;
    // The blank image's divider is zero, so the read is Unusable. Its bytes are still kept, as the
    // "read-unusable" kind, and handed back in outcome.blank.
    QTest::newRow("blank radio: bytes kept as their own kind, no image")
        << Script(BlankImage()) << int(StopVia::Nobody) << -1 << false << TransferFailure::Unusable << ack
        << QStringList{"read-unusable"} << true;
    // The stop is asked when the progress bar reaches 3, so 3 must be the last value shown.
    QTest::newRow("stopped by the flag") << Script() << int(StopVia::Flag) << 3 << false << TransferFailure::Stopped
                                         << ack << none << false;
    QTest::newRow("stopped by the front end")
        << Script() << int(StopVia::FrontEnd) << 3 << false << TransferFailure::Stopped << ack << none << false;
    // clang-format on
}

void TestRadioSession::read()
{
    QFETCH(RadioScript, script);
    QFETCH(int, via);
    QFETCH(int, stopAt);
    QFETCH(bool, ok);
    QFETCH(TransferFailure, kind);
    QFETCH(int, answer);
    QFETCH(QStringList, kept);
    QFETCH(bool, blank);

    Bench bench(script);
    FrontEnd frontEnd(StopVia(via), stopAt, &bench.stop);
    // A fresh session reads with this front end as its observer. Every row's port opens, which the
    // next check relies on.
    const ReadOutcome outcome = bench.session().read(frontEnd);

    QCOMPARE(outcome.ok(), ok);
    QVERIFY(!outcome.portFailure);
    if (!ok)
        QCOMPARE(outcome.transfer.kind(), kind);
    else
        QVERIFY(outcome.transfer.value() == script.image);
    QCOMPARE(int(outcome.answer.kind), answer);
    QCOMPARE(BackupKindsIn(bench.folder.path()), kept);
    // A backup result is present exactly when a file was written. With ok false that happens only
    // in the blank row.
    QCOMPARE(outcome.backup.has_value(), !kept.isEmpty());
    if (outcome.backup) {
        QVERIFY2(*outcome.backup, WhyNot(*outcome.backup));
        // The file holds the bytes received: the good image, or the blank one in the blank row.
        QCOMPARE(qtx::test::FileBytes(outcome.backup->value()), qtx::test::ImageBytes(script.image));
    }
    QCOMPARE(outcome.blank.has_value(), blank);
    if (blank)
        QVERIFY(*outcome.blank == script.image);

    // Every call reaches the front end, the stop question included.
    QCOMPARE(frontEnd.handshakes, 1);
    QCOMPARE(int(frontEnd.answerKind), answer);
    // Only after an acknowledged handshake is the bar shown and closed exactly once and the stop
    // question asked. The silent row skips these checks.
    if (answer == int(HandshakeAnswer::Kind::Acknowledged)) {
        QCOMPARE(frontEnd.shown, 1);
        QCOMPARE(frontEnd.closed, 1);
        QVERIFY(frontEnd.stopAsks > 0);
    }
    // Nothing is shown after the stop, so the last progress value is the stop point. The kind
    // column is compared with Stopped only when ok is false.
    if (kind == TransferFailure::Stopped && !ok)
        QCOMPARE(frontEnd.values.last(), stopAt);
}

void TestRadioSession::write_data()
{
    // clang-format off
    QTest::addColumn<RadioScript>("script");
    QTest::addColumn<int>("via");
    QTest::addColumn<int>("stopAt");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<TransferFailure>("kind");
    // The blocks the radio acknowledged, as outcome.blocksAcknowledged reports them.
    QTest::addColumn<int>("blocks");
    // Whether any block had started going out.
    QTest::addColumn<bool>("begun");
    // Whether a "write" copy is expected, both in the outcome and in the folder.
    QTest::addColumn<bool>("copy");

    QTest::newRow("ok: eight blocks, copy kept")
        << Script() << int(StopVia::Nobody) << -1 << true << TransferFailure::Broken << kBlockCount << true << true;
    RadioScript silent = Script();
    silent.reply.reset();
    QTest::newRow("silent radio: no copy")
        << silent << int(StopVia::Nobody) << -1 << false << TransferFailure::NotResponding << 0 << false << false;
    RadioScript refuses = Script();
    // A reply byte the session does not take as an answer. Like silence, it gives NotResponding
    // with no block begun and no copy.
    refuses.reply = 0x15;
    QTest::newRow("radio refuses the command: no copy")
        << refuses << int(StopVia::Nobody) << -1 << false << TransferFailure::NotResponding << 0 << false << false;
    // The radio acknowledges the first b blocks and not the next one. A copy is still kept,
    // because the handshake was answered before any block went out.
    for (int b : {0, 3, 7}) {
        RadioScript failsAt = Script();
        failsAt.blocksAcknowledged = b;
        QTest::addRow("no acknowledge for block %d", b)
            << failsAt << int(StopVia::Nobody) << -1 << false << TransferFailure::Broken << b << true << true;
    }
    RadioScript lineFails = Script();
    // 1 + 2 * kBlockSize + 5 is byte 38 of what is sent (1 + 32 + 5 with 16-byte blocks). Blocks 0
    // and 1 go out whole and are acknowledged, and the line fails inside block 2.
    lineFails.failAtSend = 1 + 2 * kBlockSize + 5;  // the command byte, two blocks, then into the third
    QTest::newRow("line fails in block 2")
        << lineFails << int(StopVia::Nobody) << -1 << false << TransferFailure::Broken << 2 << true << true;
    // In these rows a stop at progress value 2n leaves n blocks acknowledged: 6 gives 3 here and
    // 10 gives 5 below.
    QTest::newRow("stopped by the flag before block 3")
        << Script() << int(StopVia::Flag) << 6 << false << TransferFailure::Stopped << 3 << true << true;
    QTest::newRow("stopped by the front end before block 5")
        << Script() << int(StopVia::FrontEnd) << 10 << false << TransferFailure::Stopped << 5 << true << true;
    // A stop at value 0 comes before any block starts, so begun is false. The copy still exists
    // because the radio had already answered.
    QTest::newRow("stopped before the first block")
        << Script() << int(StopVia::Flag) << 0 << false << TransferFailure::Stopped << 0 << false << true;
    // clang-format on
}

void TestRadioSession::write()
{
    QFETCH(RadioScript, script);
    QFETCH(int, via);
    QFETCH(int, stopAt);
    QFETCH(bool, ok);
    QFETCH(TransferFailure, kind);
    QFETCH(int, blocks);
    QFETCH(bool, begun);
    QFETCH(bool, copy);

    Bench bench(script);
    FrontEnd frontEnd(StopVia(via), stopAt, &bench.stop);
    // The 0x77 mark makes this image differ from the script's image at byte 100. An equal stored()
    // therefore proves the write landed.
    const MemoryImage image = RadioImage(0x77);
    const WriteOutcome outcome = bench.session().write(image, frontEnd);

    QCOMPARE(outcome.ok(), ok);
    QVERIFY(!outcome.portFailure);
    if (!ok)
        QCOMPARE(outcome.transfer.kind(), kind);
    QCOMPARE(outcome.blocksAcknowledged, blocks);
    QCOMPARE(outcome.blocksBegun, begun);
    // What the radio took: the command byte and the blocks sent whole.
    if (kind == TransferFailure::Stopped && !ok)
        QCOMPARE(int(bench.radio.sent().size()), 1 + blocks * kBlockSize);
    if (ok)
        QVERIFY(bench.radio.stored() && *bench.radio.stored() == image);

    // The copy is on disk by the time the outcome is handed back.
    QCOMPARE(outcome.backup.has_value(), copy);
    QCOMPARE(BackupKindsIn(bench.folder.path()), copy ? QStringList{"write"} : QStringList());
    if (copy) {
        QVERIFY2(*outcome.backup, WhyNot(*outcome.backup));
        QCOMPARE(qtx::test::FileBytes(outcome.backup->value()), qtx::test::ImageBytes(image));
    }
    QCOMPARE(frontEnd.handshakes, 1);
    // The stop question is asked once blocks have begun, and also in the row stopped before the
    // first block, where the question itself ended the write.
    if (begun || kind == TransferFailure::Stopped)
        QVERIFY(frontEnd.stopAsks > 0);
}

void TestRadioSession::radioHoldsAfterAWrite_data()
{
    // clang-format off
    QTest::addColumn<RadioScript>("script");
    QTest::addColumn<int>("stopAt");
    // The image bytes the line took, as outcome.imageBytesSent reports them.
    QTest::addColumn<int>("bytesSent");
    // Whether the outcome reports the line as lost.
    QTest::addColumn<bool>("lineLost");
    // The exact sentence radioHolds() must give. It is empty when the whole image was written.
    QTest::addColumn<QString>("holds");

    const QString again = QStringLiteral(": write it again before use.");
    // A complete write sends all kImageSize bytes and has nothing to say.
    QTest::newRow("written whole: nothing to say") << Script() << -1 << kImageSize << false << QString();
    RadioScript refuses = Script();
    refuses.reply = 0x15;
    QTest::newRow("handshake refused")
        << refuses << -1 << 0 << false << QStringLiteral("The radio keeps its old image.");
    QTest::newRow("stopped before block 1")
        << Script() << 0 << 0 << false << QStringLiteral("The radio keeps its old image.");
    RadioScript first = Script();
    first.blocksAcknowledged = 0;
    // With no block acknowledged, block 1 still went out whole: 16 bytes.
    QTest::newRow("block 1 not acknowledged")
        << first << -1 << 16 << false
        << "Block 1 of 8 of the new image went out but was not acknowledged, so the radio may or may not have "
           "stored it; the rest is its old data" + again;
    RadioScript fifth = Script();
    fifth.blocksAcknowledged = 4;
    // Four blocks acknowledged and block 5 sent unacknowledged: 5 * 16 = 80 bytes. Block numbers
    // in the text count from 1.
    QTest::newRow("block 5 not acknowledged")
        << fifth << -1 << 80 << false
        << "Blocks 1 to 4 of 8 of the new image are in the radio; block 5 went out but was not acknowledged, so "
           "the radio may or may not have stored it; the rest is its old data" + again;
    RadioScript last = Script();
    last.blocksAcknowledged = kBlockCount - 1;
    // The last block went out too, so all kImageSize bytes were sent, yet the sentence is not
    // empty.
    QTest::newRow("last block not acknowledged")
        << last << -1 << kImageSize << false
        << "Blocks 1 to 7 of 8 of the new image are in the radio; block 8 went out but was not acknowledged, so "
           "the radio may or may not have stored it" + again;
    // A stop at value 4 leaves two whole blocks, so 32 bytes sent.
    QTest::newRow("stopped before block 3")
        << Script() << 4 << 32 << false
        << "Blocks 1 and 2 of 8 of the new image are in the radio; the rest is its old data" + again;
    QTest::newRow("stopped before block 2")
        << Script() << 2 << 16 << false
        << "Block 1 of 8 of the new image is in the radio; the rest is its old data" + again;
    RadioScript pulled = Script();
    // 70 image bytes are 4 whole blocks (64) plus 6 of block 5's 16. The sentence gives both
    // figures.
    pulled.failAtSend = 1 + 70;  // the command byte, then the image's first 70
    QTest::newRow("cable pulled at byte 70")
        << pulled << -1 << 70 << true
        << "The first 70 bytes of the new image went out before the line was lost: blocks 1 to 4 of 8 of the new "
           "image are in the radio; block 5 was cut short after 6 of its 16 bytes and may hold some of them; the "
           "rest is its old data" + again;
    RadioScript pulledBefore = Script();
    // The send fails at the byte after the command, so no image byte left and the old image
    // stands.
    pulledBefore.failAtSend = 1;  // the first image byte
    QTest::newRow("cable pulled before the first image byte")
        << pulledBefore << -1 << 0 << true << QStringLiteral("The radio keeps its old image.");
    // clang-format on
}

// What the radio holds, in one sentence every front end shows: the blocks
// acknowledged, a block that went out without an acknowledge (the radio may or
// may not have stored it), and how far the image got on a line that was lost.
void TestRadioSession::radioHoldsAfterAWrite()
{
    QFETCH(RadioScript, script);
    QFETCH(int, stopAt);
    QFETCH(int, bytesSent);
    QFETCH(bool, lineLost);
    QFETCH(QString, holds);

    Bench bench(script);
    // A row with a non-negative stopAt stops through the flag, so stops here come between blocks.
    FrontEnd frontEnd(stopAt >= 0 ? StopVia::Flag : StopVia::Nobody, stopAt, &bench.stop);
    const WriteOutcome outcome = bench.session().write(RadioImage(0x77), frontEnd);

    QCOMPARE(outcome.imageBytesSent, bytesSent);
    QCOMPARE(outcome.lineLost, lineLost);
    QCOMPARE(QString::fromStdString(outcome.radioHolds()), holds);
    // The count is the line's own: the command byte and the image bytes it took.
    QCOMPARE(int(bench.radio.sent().size()), bytesSent + 1);
}

void TestRadioSession::writeCopyIsTakenOnlyOnceTheRadioAnswers()
{
    // The answer comes 300 ms after the command: no copy is begun before it,
    // one is as soon as it comes, while the radio has not yet had a single
    // image byte.
    RadioScript script = Script();
    // The answer comes 300 ms after the command on the scripted radio's virtual clock.
    script.replyDelayMs = 300;
    Bench bench(script);

    // Samples the radio at the moment the answer reaches the observer: how many bytes the line has
    // taken, and the clock time.
    class Watcher : public TransferObserver
    {
    public:
        explicit Watcher(Bench &bench) : m_bench(bench) {}
        void handshakeAnswered(const HandshakeAnswer &) override
        {
            sentAtAnswer = int(m_bench.radio.sent().size());
            answeredAt = m_bench.radio.now();
        }
        int sentAtAnswer = -1;
        long answeredAt = -1;

    private:
        Bench &m_bench;
    } watcher(bench);

    const WriteOutcome outcome = bench.session().write(RadioImage(), watcher);
    QVERIFY(outcome.ok());
    // Only the command byte had gone out when the answer came, so no image byte preceded it.
    QCOMPARE(watcher.sentAtAnswer, 1);
    QVERIFY(watcher.answeredAt >= 300);
    QVERIFY(outcome.backup && *outcome.backup);
    QCOMPARE(BackupKindsIn(bench.folder.path()), QStringList{"write"});
}

void TestRadioSession::writeGoesOnWhenNoCopyCanBeKept()
{
    // A file where the folder should be: the copy fails, the radio is written
    // all the same, and the outcome says why there is no copy.
    Bench bench(Script());
    // A plain file named "backups" is created, and the session is told to use that file's path as
    // its folder.
    QFile blocker(bench.folder.filePath(QStringLiteral("backups")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SessionSetup setup;
    setup.portSetting = kPort;
    // Neither fallbackBaud nor stop is set; both keep SessionSetup's defaults.
    setup.backupFolder = blocker.fileName();
    RadioSession session(bench.radio, setup);
    // The base observer is used as it is, so its methods have default bodies.
    TransferObserver none;
    const WriteOutcome outcome = session.write(RadioImage(), none);
    QVERIFY(outcome.ok());
    // The backup result is present but failed, while the write itself succeeded.
    QVERIFY(outcome.backup && !*outcome.backup);
    QVERIFY2(outcome.backup->detail().find("cannot create the folder") != std::string::npos,
             outcome.backup->detail().c_str());
}

void TestRadioSession::copiesGoToTheUsersFolderUnlessToldOtherwise()
{
    // CTest gives this test a home of its own, so the user's folder is one
    // nobody else uses.
    ScriptedRadio radio(Script());
    // No backupFolder is given, so copies go to the folder BackupFolder() returns.
    SessionSetup setup;
    setup.portSetting = kPort;
    TransferObserver none;
    const ReadOutcome outcome = RadioSession(radio, setup).read(none);
    QVERIFY(outcome.ok());
    QVERIFY(outcome.backup && *outcome.backup);
    // The folders are compared as absolute paths, so the two spellings of the same folder compare
    // equal.
    QCOMPARE(QFileInfo(outcome.backup->value()).absolutePath(), QDir(BackupFolder()).absolutePath());
}

void TestRadioSession::verifiedWrite_data()
{
    // clang-format off
    QTest::addColumn<RadioScript>("script");
    QTest::addColumn<int>("stopAt");
    // Whether the write half succeeded.
    QTest::addColumn<bool>("written");
    // Whether a read-back was attempted at all.
    QTest::addColumn<bool>("readBack");
    // Whether that read-back succeeded.
    QTest::addColumn<bool>("readBackOk");
    // The DifferenceText of each differing byte, in order.
    QTest::addColumn<QStringList>("differences");
    // The overall verdict, outcome.verified().
    QTest::addColumn<bool>("verified");

    QTest::newRow("radio holds every byte as sent")
        << Script() << -1 << true << true << true << QStringList() << true;
    RadioScript wrongByte = Script();
    // The radio stores byte 37 inverted: 0x25 becomes 0xDA, hence "radio holds DA".
    wrongByte.corruptStoredByte = 37;
    QTest::newRow("one byte stored wrong") << wrongByte << -1 << true << true << true
                                           << QStringList{"byte 37: sent 25, radio holds DA"} << false;
    RadioScript shortReadBack = Script();
    // The radio sends only 60 image bytes on the read-back. The write succeeded, but the read-back
    // fails, so nothing is verified and no differences are listed.
    shortReadBack.imageBytesSent = 60;
    QTest::newRow("read-back breaks off")
        << shortReadBack << -1 << true << true << false << QStringList() << false;
    // The stop is asked at the write's last progress value. The write still completes, but no
    // read-back follows.
    QTest::newRow("stop asked during the last block: written, not read back")
        << Script() << kProgressMax << true << false << false << QStringList() << false;
    RadioScript failsAt = Script();
    // The write fails with four blocks acknowledged, so there is nothing to read back.
    failsAt.blocksAcknowledged = 4;
    QTest::newRow("write fails: nothing read back")
        << failsAt << -1 << false << false << false << QStringList() << false;
    // clang-format on
}

void TestRadioSession::verifiedWrite()
{
    QFETCH(RadioScript, script);
    QFETCH(int, stopAt);
    QFETCH(bool, written);
    QFETCH(bool, readBack);
    QFETCH(bool, readBackOk);
    QFETCH(QStringList, differences);
    QFETCH(bool, verified);

    Bench bench(script);
    // Only the write's observer can ask to stop. The checking observer is a second FrontEnd that
    // never stops.
    FrontEnd writing(stopAt >= 0 ? StopVia::Flag : StopVia::Nobody, stopAt, &bench.stop);
    FrontEnd checking;
    int checkStarts = 0;
    const MemoryImage image = RadioImage();
    const VerifiedWriteOutcome outcome =
        bench.session().writeVerified(image, writing, checking, [&checkStarts] { ++checkStarts; });

    QCOMPARE(outcome.write.ok(), written);
    QCOMPARE(outcome.readBack.has_value(), readBack);
    QCOMPARE(checkStarts, readBack ? 1 : 0);
    // The read-back is shown to its own observer, the write to its own.
    QCOMPARE(checking.handshakes, readBack ? 1 : 0);
    QCOMPARE(writing.handshakes, 1);
    if (readBack)
        QCOMPARE(outcome.readBack->ok(), readBackOk);
    QStringList texts;
    for (const ByteDifference &difference : outcome.differences)
        texts << QString::fromStdString(DifferenceText(difference));
    QCOMPARE(texts, differences);
    // Only the first row is verified: written, read back whole, with no differences.
    QCOMPARE(outcome.verified(), verified);
    // The read-back is no copy of its own: only the write's is kept.
    QCOMPARE(BackupKindsIn(bench.folder.path()), QStringList{"write"});
}

void TestRadioSession::readBackAfterAWrite()
{
    // The second half of a verified write on its own, for a front end that
    // says how the write went first: the radio stores byte 37 inverted.
    RadioScript script = Script();
    script.corruptStoredByte = 37;
    Bench bench(script);
    RadioSession session = bench.session();
    FrontEnd writing;
    FrontEnd checking;
    const MemoryImage image = RadioImage();
    // The write on this session must succeed before readBack compares the radio's contents with
    // the same image.
    QVERIFY(session.write(image, writing).ok());
    const ReadBackOutcome back = session.readBack(image, checking);

    QVERIFY(back.read.ok());
    QCOMPARE(back.read.value().at(37), uint8_t(~image.at(37)));
    // A ByteDifference lists the index, the byte sent and the byte held.
    QCOMPARE(back.differences, (std::vector<ByteDifference>{{37, image.at(37), uint8_t(~image.at(37))}}));
    QCOMPARE(checking.handshakes, 1);
    // The read-back's progress reaches kProgressMax on its own observer.
    QCOMPARE(checking.values.last(), kProgressMax);
    // The read-back keeps no copy: only the write's is there.
    QCOMPARE(BackupKindsIn(bench.folder.path()), QStringList{"write"});
}

void TestRadioSession::differenceWords_data()
{
    // clang-format off
    QTest::addColumn<QList<int>>("wrong");
    // The word used for the expected side.
    QTest::addColumn<QString>("word");
    // The expected summary line.
    QTest::addColumn<QString>("summary");

    QTest::newRow("one byte") << QList<int>{37} << "sent"
                              << "1 of 128 bytes differ (byte 37: sent 25, radio holds DA)";
    QTest::newRow("three bytes, all named")
        << QList<int>{0, 37, 127} << "sent"
        << "3 of 128 bytes differ (byte 0: sent 10, radio holds EF; byte 37: sent 25, radio holds DA; "
           "byte 127: sent 8F, radio holds 70)";
    // With four differences only the first three are named, and "..." stands for the rest.
    QTest::newRow("four bytes: three named, then ...")
        << QList<int>{0, 1, 37, 127} << "reference has"
        << "4 of 128 bytes differ (byte 0: reference has 10, radio holds EF; byte 1: reference has 11, radio holds "
           "EE; byte 37: reference has 25, radio holds DA; ...)";
    // clang-format on
}

void TestRadioSession::differenceWords()
{
    QFETCH(QList<int>, wrong);
    QFETCH(QString, word);
    QFETCH(QString, summary);

    // Byte i is 0x10 + i, from 0x10 up to 0x8F for byte 127. Byte 0 inverted is 0xEF, as the
    // summaries show.
    MemoryImage sent;
    for (int i = 0; i < kImageSize; ++i)
        sent.set(i, uint8_t(0x10 + i));
    // Byte 37 is set to 0x25, so its text matches the other tests' "sent 25, radio holds DA".
    sent.set(37, 0x25);
    MemoryImage held = sent;
    for (int i : wrong)
        held.set(i, uint8_t(~sent.at(i)));

    const std::vector<ByteDifference> differences = DifferencesBetween(sent, held);
    QCOMPARE(int(differences.size()), wrong.size());
    // The differences must come back in the same ascending index order as the row's list.
    for (std::size_t i = 0; i < differences.size(); ++i)
        QCOMPARE(differences[i], (ByteDifference{wrong[int(i)], sent.at(wrong[int(i)]), held.at(wrong[int(i)])}));
    const QByteArray expectedWord = word.toLatin1();
    QCOMPARE(QString::fromStdString(DifferencesSummary(differences, expectedWord.constData())), summary);
    // Identical images give no differences.
    QVERIFY(DifferencesBetween(sent, sent).empty());
}

void TestRadioSession::blankRadioWords()
{
    // Given a path, the text says where the received bytes are kept.
    QCOMPARE(BlankRadioKeptText(QStringLiteral("/home/tech/backups/x_read-unusable.QTX")),
             QStringLiteral("The 128 bytes received are kept in /home/tech/backups/x_read-unusable.QTX."));
    // Given a failed Result, the text passes its detail on, followed by a full stop.
    QCOMPARE(BlankRadioKeptText(Fail("cannot create the folder /nowhere")),
             QStringLiteral("The 128 bytes received could not be kept: cannot create the folder /nowhere."));
}

void TestRadioSession::lineOpenedFirst_data()
{
    // clang-format off
    QTest::addColumn<int>("openedAt");  // 0: never opened
    // The line's state when the session starts.
    QTest::addColumn<QString>("how");   // "open", "closed", "lost"
    // The speed the session should open at, or 0 when it should open nothing.
    QTest::addColumn<int>("expectedBaud");  // 0: not opened by the session
    QTest::addColumn<QString>("operation");

    for (const char *operation : {"read", "write"}) {
        // A fresh scripted radio starts open: this row opens nothing and still expects isOpen().
        QTest::addRow("%s on an open line: no open", operation) << 0 << "open" << 0 << operation;
        QTest::addRow("%s on a line never opened: the fallback speed", operation)
            << 0 << "closed" << kFallbackBaud << operation;
        // A closed line is opened again at the speed it last had, not at the fallback.
        QTest::addRow("%s on a line closed at 2400: opened at 2400", operation)
            << 2400 << "closed" << 2400 << operation;
        // After the device went away the line is opened again at its last speed, 4800.
        QTest::addRow("%s after the device went away at 4800: plugged back in at 4800", operation)
            << 4800 << "lost" << 4800 << operation;
    }
    // clang-format on
}

void TestRadioSession::lineOpenedFirst()
{
    QFETCH(int, openedAt);
    QFETCH(QString, how);
    QFETCH(int, expectedBaud);
    QFETCH(QString, operation);

    RadioScript script = Script();
    // The line goes away at 10 ms. The wait(20) below moves the clock past that point before the
    // session runs.
    if (how == QLatin1String("lost"))
        script.lostAtMs = 10;
    Bench bench(script);
    // The radio is opened on a different port first. The session must reopen on kPort, which the
    // portSetting check confirms.
    if (openedAt > 0)
        QVERIFY(bench.radio.open(QStringLiteral("/dev/ttyS0"), openedAt));
    if (how == QLatin1String("closed"))
        bench.radio.close();
    bench.radio.wait(20);
    // Counting opens from here means only the session's own opens are counted.
    const int opensBefore = bench.radio.opens();
    QCOMPARE(bench.radio.isOpen(), how == QLatin1String("open"));

    TransferObserver none;
    RadioSession session = bench.session();
    const bool ok = operation == QLatin1String("read") ? session.read(none).ok()
                                                       : session.write(RadioImage(), none).ok();
    QVERIFY(ok);
    // A line that has to be opened is opened exactly once; an open line is not opened at all.
    QCOMPARE(bench.radio.opens() - opensBefore, expectedBaud ? 1 : 0);
    if (expectedBaud) {
        QCOMPARE(bench.radio.baudRate(), expectedBaud);
        QCOMPARE(bench.radio.portSetting(), kPort);
    }
}

void TestRadioSession::portThatWillNotOpen_data()
{
    // clang-format off
    QTest::addColumn<QString>("operation");
    QTest::newRow("read") << "read";
    QTest::newRow("write") << "write";
    QTest::newRow("verified write") << "verified write";
    // clang-format on
}

void TestRadioSession::portThatWillNotOpen()
{
    QFETCH(QString, operation);
    RadioScript script = Script();
    // Every open of this radio fails as InUse. The line is closed first, so the session must try
    // to open it.
    script.openFails = InUse();
    Bench bench(script);
    bench.radio.close();

    FrontEnd frontEnd;
    RadioSession session = bench.session();
    std::optional<OpenFailure> failure;
    std::optional<TransferResult<>> transfer;
    if (operation == QLatin1String("read")) {
        const ReadOutcome outcome = session.read(frontEnd);
        failure = outcome.portFailure;
        // The read's result is put into a TransferResult<>, so reads and writes share the checks
        // below.
        transfer = outcome.ok() ? TransferResult<>() : TransferResult<>(outcome.transfer.failure());
        QVERIFY(!outcome.backup && !outcome.blank);
    } else {
        const VerifiedWriteOutcome outcome = operation == QLatin1String("write")
            ? VerifiedWriteOutcome{session.write(RadioImage(), frontEnd), {}, {}}
            : session.writeVerified(RadioImage(), frontEnd, frontEnd);
        failure = outcome.write.portFailure;
        transfer = outcome.write.transfer;
        QVERIFY(!outcome.write.backup && !outcome.readBack);
        QCOMPARE(outcome.write.blocksAcknowledged, 0);
    }

    QVERIFY(failure);
    QCOMPARE(failure->kind, OpenFailureKind::InUse);
    QCOMPARE(failure->detail(), InUse().detail());
    QVERIFY(!*transfer);
    QCOMPARE(transfer->kind(), TransferFailure::Broken);
    // The transfer's detail is the open failure's detail with "Error Opening Com Port: " in front.
    QCOMPARE(QString::fromStdString(transfer->detail()), QStringLiteral("Error Opening Com Port: ") + InUse().detail());
    // Nothing went to the radio, nothing was shown, nothing kept.
    QVERIFY(bench.radio.sent().empty());
    // The radio records the fallback speed from the failed attempt.
    QCOMPARE(bench.radio.baudRate(), kFallbackBaud);
    QCOMPARE(frontEnd.handshakes + frontEnd.shown, 0);
    QVERIFY(BackupKindsIn(bench.folder.path()).isEmpty());
}

void TestRadioSession::probe_data()
{
    // clang-format off
    QTest::addColumn<RadioScript>("script");
    // The overall verdict.
    QTest::addColumn<ProbeOutcome>("outcome");
    // The speed that answered, or 0 when none did.
    QTest::addColumn<int>("answeredBaud");
    // The speeds opened, in order.
    QTest::addColumn<QList<int>>("opened");
    // Text the first finding must contain.
    QTest::addColumn<QString>("firstFinding");
    QTest::addColumn<QString>("timed");  // a finding timed by the line's clock; empty: none

    QTest::newRow("radio fine") << Script() << ProbeOutcome::RadioFine << 9600 << QList<int>{9600}
                                << "/dev/ttyUSB3 opens" << "9600 baud: acknowledged (0x06) 20 ms after the command";
    RadioScript silent = Script();
    silent.reply.reset();
    // When nothing answers, 9600 is tried first, then 300, then 19200 up to 115200, each opened
    // once in that order.
    QTest::newRow("nothing comes back: both speeds tried, then the faster ones")
        << silent << ProbeOutcome::NoEchoNoAnswer << 0 << QList<int>{9600, 300, 19200, 38400, 57600, 115200}
        << "/dev/ttyUSB3 opens" << QString();
    RadioScript inUse = Script();
    inUse.openFails = InUse();
    // The port cannot be opened, so there is a single attempt at 9600. The first finding carries
    // the open failure's text.
    QTest::newRow("port in use") << inUse << ProbeOutcome::PortUnusable << 0 << QList<int>{9600}
                                 << "Error Opening Com Port: " + InUse().text << QString();
    // clang-format on
}

void TestRadioSession::probe()
{
    QFETCH(RadioScript, script);
    QFETCH(ProbeOutcome, outcome);
    QFETCH(int, answeredBaud);
    QFETCH(QList<int>, opened);
    QFETCH(QString, firstFinding);
    QFETCH(QString, timed);

    QStringList log;
    // The scripted radio writes its events to the log. Lines beginning with "open " record each
    // open.
    ScriptedRadio radio(script, &log);
    SessionSetup setup;
    setup.portSetting = kPort;
    RadioSession session(radio, setup);
    QStringList told;
    const ProbeReport report =
        session.probe(9600, [&told](const ProbeFinding &finding) { told << QString::fromStdString(finding.text); });

    QCOMPARE(report.outcome, outcome);
    QCOMPARE(report.answeredBaud, answeredBaud);
    // An image comes back only when the radio answered properly, and it is the image the radio
    // held.
    QCOMPARE(report.image.has_value(), outcome == ProbeOutcome::RadioFine);
    if (report.image)
        QVERIFY(*report.image == script.image);
    QStringList opens = log.filter(QRegularExpression(QStringLiteral("^open ")));
    QStringList expectedOpens;
    for (int baud : opened)
        expectedOpens << QStringLiteral("open %1 at %2").arg(kPort).arg(baud);
    // The opens must match in both speeds and order.
    QCOMPARE(opens, expectedOpens);
    QVERIFY(!told.isEmpty());
    QVERIFY2(told.first().contains(firstFinding), qPrintable(told.first()));
    if (!timed.isEmpty())
        QVERIFY2(told.contains(timed), qPrintable(told.join(QLatin1Char('\n'))));
    // Only the read command ever goes out.
    for (const ScriptedRadio::Sent &sent : radio.sent())
        QCOMPARE(sent.byte, kReadCommand);
}

// Runs the tests without a GUI application. The moc include is needed because TestRadioSession is
// declared with Q_OBJECT in this file.
QTEST_GUILESS_MAIN(TestRadioSession)
#include "tst_radio_session.moc"
