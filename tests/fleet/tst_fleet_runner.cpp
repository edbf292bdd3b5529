// A fleet run on scripted radios, each on its own virtual clock and its own
// thread: every radio keeps the single transfer's exact exchange, a failure
// stays with its radio, and a stop lets each radio finish the block it is in.
#include "support/scripted_radio.h"

#include "fleet/fleet_runner.h"

#include <QThread>
#include <QtTest>

#include <map>
#include <thread>

using namespace qtx;
using namespace qtx::test;

namespace {

MemoryImage Image(uint8_t first)
{
    MemoryImage image;
    for (int i = 0; i < kImageSize; ++i)
        image.set(i, uint8_t(first + i * 3));
    image.set(2, 0x0A);
    return image;
}

// A scripted radio on the run's side of the line: the test keeps the radio, to
// look at it afterwards; the run gets this and destroys it on its own thread.
class Line : public SerialLink
{
public:
    Line(ScriptedRadio &radio, std::function<void(long now)> afterWait) : m_radio(radio), m_afterWait(afterWait) {}
    Result<> send(uint8_t byte) override { return m_radio.send(byte); }
    std::optional<uint8_t> take() override { return m_radio.take(); }
    int waiting() override { return m_radio.waiting(); }
    void wait(int ms) override
    {
        m_radio.wait(ms);
        if (m_afterWait)
            m_afterWait(m_radio.now());
    }

private:
    ScriptedRadio &m_radio;
    std::function<void(long)> m_afterWait;
};

// Radios by port, made before the run starts; the run only looks them up.
struct Bench
{
    std::map<std::string, std::unique_ptr<ScriptedRadio>> radios;
    std::map<std::string, std::function<void(long)>> afterWait;
    std::vector<std::string> backups;  // "port:write" or "port:read", in the order kept
    bool backupsOnMainThread = true;

    void add(const std::string &port, RadioScript script) { radios[port] = std::make_unique<ScriptedRadio>(script); }

    FleetOptions options(FleetAction action, const std::atomic<bool> *stop = nullptr)
    {
        FleetOptions o;
        o.action = action;
        o.stop = stop;
        o.openLink = [this](const FleetRadio &radio, std::string &cause) -> std::unique_ptr<SerialLink> {
            const auto found = radios.find(radio.port);
            if (found == radios.end()) {
                cause = radio.port + " does not exist";
                return nullptr;
            }
            const auto hook = afterWait.find(radio.port);
            return std::make_unique<Line>(*found->second, hook == afterWait.end() ? nullptr : hook->second);
        };
        o.keepBackup = [this](const FleetRadio &radio, const MemoryImage &, FleetAction a) {
            backupsOnMainThread = backupsOnMainThread && QThread::currentThread() == qApp->thread();
            backups.push_back(radio.port + (a == FleetAction::Write ? ":write" : ":read"));
            return "kept " + radio.port;
        };
        return o;
    }
};

FleetRadio Radio(const std::string &port, const MemoryImage &image, bool hasImage = true)
{
    FleetRadio radio;
    radio.port = port;
    radio.file = hasImage ? "site.QTX" : "";
    radio.image = image;
    radio.hasImage = hasImage;
    return radio;
}

std::vector<FleetStatus> RunToEnd(FleetRun &run)
{
    run.start();
    for (int i = 0; i < 200 && !run.waitFinished(50); ++i) {
    }
    return run.statuses();
}

// Waits in real time until `flag` is set, at most ten seconds.
void ParkUntil(const std::atomic<bool> &flag)
{
    for (int i = 0; i < 10000 && !flag; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

class TestFleetRunner : public QObject
{
    Q_OBJECT

private slots:
    void writeIsolatesFailures();
    void stopFinishesTheBlockInProgress();
    void readComparesWithTheReference();
};

void TestFleetRunner::writeIsolatesFailures()
{
    Bench bench;
    RadioScript good;
    good.echoCount = 1;
    bench.add("good", good);
    RadioScript silent;
    silent.reply.reset();
    bench.add("silent", silent);
    RadioScript noBlockAck;
    noBlockAck.blocksAcknowledged = 0;
    bench.add("no-block-ack", noBlockAck);
    RadioScript corrupt;
    corrupt.corruptStoredByte = 37;
    bench.add("corrupt", corrupt);

    const MemoryImage image = Image(1);
    FleetRun run({Radio("good", image), Radio("silent", image), Radio("no-block-ack", image), Radio("corrupt", image),
                  Radio("gone", image)},
                 bench.options(FleetAction::Write));
    const std::vector<FleetStatus> s = RunToEnd(run);

    QCOMPARE(s[0].result, FleetResult::Ok);
    QCOMPARE(s[0].cause, std::string());
    QCOMPARE(s[0].verifiedBytes, kImageSize);
    QCOMPARE(s[0].blocksWritten, kBlockCount);
    QCOMPARE(*bench.radios["good"]->stored(), image);

    QCOMPARE(s[1].result, FleetResult::Failed);
    QCOMPARE(s[1].cause, std::string("QTX-750 Not Responding! handshake: nothing instead of the acknowledge"));
    QCOMPARE(s[1].blocksWritten, 0);

    QCOMPARE(s[2].result, FleetResult::Failed);
    QCOMPARE(s[2].cause,
             std::string("Error Sending Data To QTX-750! block 0 (bytes 0..15): nothing instead of the "
                         "acknowledge; 0 of 8 blocks were acknowledged"));
    QCOMPARE(bench.radios["no-block-ack"]->sent().size(), size_t(1 + 16));

    QCOMPARE(s[3].result, FleetResult::Failed);
    // Byte 37 of the image is 1 + 37 * 3 = 0x70; the radio keeps it inverted.
    QCOMPARE(s[3].cause, std::string("verify: 1 of 128 bytes differ (byte 37: sent 70, radio holds 8F)"));
    QCOMPARE(s[3].verifiedBytes, kImageSize - 1);
    QCOMPARE(s[3].blocksWritten, kBlockCount);

    QCOMPARE(s[4].result, FleetResult::Failed);
    QCOMPARE(s[4].cause, std::string("Error Opening Com Port: gone does not exist"));

    // Each radio had the single write and read exchange on its own line, to the millisecond.
    std::vector<int> waits{500};
    for (int b = 0; b < kBlockCount; ++b)
        waits.insert(waits.end(), {200, 100, 250});
    waits.push_back(100);
    waits.push_back(500);
    waits.insert(waits.end(), kImageSize, 50);
    QCOMPARE(bench.radios["good"]->waits(), waits);
    QCOMPARE(bench.radios["corrupt"]->waits(), waits);

    // A backup for every radio that answered the write command, kept off the radios' threads.
    std::sort(bench.backups.begin(), bench.backups.end());
    QCOMPARE(bench.backups, (std::vector<std::string>{"corrupt:write", "good:write", "no-block-ack:write"}));
    QVERIFY(bench.backupsOnMainThread);
    QCOMPARE(s[0].backup, std::string("kept good"));
    QCOMPARE(s[1].backup, std::string());
}

void TestFleetRunner::stopFinishesTheBlockInProgress()
{
    // "first" asks the stop at 1600 ms (as block 2 would start), but only once
    // "mid-block" is inside block 2's acknowledge wait, "last-wait" inside the
    // wait after its final block, and "late" is still opening its port.
    std::atomic<bool> stop{false};
    std::atomic<int> parked{0};
    Bench bench;
    for (const char *port : {"first", "mid-block", "last-wait", "late"})
        bench.add(port, RadioScript());
    bench.afterWait["first"] = [&](long now) {
        if (now >= 1500 && !stop) {
            for (int i = 0; i < 10000 && parked < 3; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            stop = true;
        }
    };
    auto parkAt = [&](long at) {
        return [&, at, done = false](long now) mutable {
            if (now >= at && !done) {
                done = true;
                ++parked;
                ParkUntil(stop);
            }
        };
    };
    bench.afterWait["mid-block"] = parkAt(2000);
    bench.afterWait["last-wait"] = parkAt(5000);
    FleetOptions options = bench.options(FleetAction::Write, &stop);
    const auto open = options.openLink;
    options.openLink = [&, open](const FleetRadio &radio, std::string &cause) {
        if (radio.port == "late") {
            ++parked;
            ParkUntil(stop);
        }
        return open(radio, cause);
    };

    const MemoryImage image = Image(7);
    FleetRun run({Radio("first", image), Radio("mid-block", image), Radio("last-wait", image), Radio("late", image)},
                 options);
    const std::vector<FleetStatus> s = RunToEnd(run);
    QVERIFY(stop);

    QCOMPARE(s[0].result, FleetResult::Stopped);
    QCOMPARE(s[0].blocksWritten, 2);
    QCOMPARE(s[0].cause,
             std::string("stopped after block 2 of 8: the radio holds part of the new image; write it "
                         "again"));
    QCOMPARE(s[1].result, FleetResult::Stopped);
    QCOMPARE(s[1].blocksWritten, 3);
    QCOMPARE(s[2].result, FleetResult::Stopped);
    QCOMPARE(s[2].cause, std::string("written in full, not verified"));
    QCOMPARE(*bench.radios["last-wait"]->stored(), image);
    QCOMPARE(s[3].result, FleetResult::Stopped);
    QCOMPARE(s[3].cause, std::string("stopped before the first block: the radio keeps its old image"));

    // Whole blocks only, every one acknowledged: no radio is left with half a block.
    const std::map<std::string, int> blocks{{"first", 2}, {"mid-block", 3}, {"last-wait", 8}, {"late", 0}};
    for (const auto &[port, count] : blocks) {
        QCOMPARE(bench.radios[port]->sent().size(), size_t(1 + 16 * count));
        QCOMPARE(bench.radios[port]->radioBytesOnLine(), 1 + count);
    }
}

void TestFleetRunner::readComparesWithTheReference()
{
    Bench bench;
    RadioScript same;
    same.image = Image(1);
    bench.add("same", same);
    RadioScript other = same;
    other.image.set(5, 0x99);
    bench.add("other", other);
    RadioScript unchecked;
    unchecked.image = Image(9);
    bench.add("unchecked", unchecked);
    RadioScript stops = same;
    stops.imageBytesSent = 40;
    bench.add("stops", stops);

    FleetRun run({Radio("same", Image(1)), Radio("other", Image(1)), Radio("unchecked", MemoryImage(), false),
                  Radio("stops", Image(1))},
                 bench.options(FleetAction::Read));
    const std::vector<FleetStatus> s = RunToEnd(run);

    QCOMPARE(s[0].result, FleetResult::Ok);
    QCOMPARE(*s[0].received, Image(1));
    QCOMPARE(s[1].result, FleetResult::Differs);
    QCOMPARE(s[1].cause, std::string("1 of 128 bytes differ (byte 5: reference has 10, radio holds 99)"));
    QCOMPARE(*s[1].received, other.image);
    QCOMPARE(s[1].verifiedBytes, kImageSize - 1);
    QCOMPARE(s[2].result, FleetResult::Ok);
    QCOMPARE(*s[2].received, Image(9));
    QCOMPARE(s[3].result, FleetResult::Failed);
    QCOMPARE(s[3].cause, std::string("Error Receiving Data From QTX-750! image byte 40: nothing came"));
    QVERIFY(!s[3].received);

    std::sort(bench.backups.begin(), bench.backups.end());
    QCOMPARE(bench.backups, (std::vector<std::string>{"other:read", "same:read", "unchecked:read"}));
}

QTEST_GUILESS_MAIN(TestFleetRunner)
#include "tst_fleet_runner.moc"
