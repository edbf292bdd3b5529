// A fleet run on scripted radios, each on its own virtual clock and its own
// thread, each driven through a radio session: every radio keeps the single
// transfer's exact exchange, a failure stays with its radio, a stop lets each
// radio finish the block it is in, and every radio that answers gets the copy
// a single transfer keeps.
#include "support/scripted_fleet_line.h"
#include "support/scripted_radio.h"

#include "fleet/fleet_report.h"
#include "fleet/fleet_runner.h"
#include "image/data_file.h"
#include "link/serial_port_link.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <map>
#include <mutex>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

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

using Line = ScriptedFleetLine;

// Radios by port, made before the run starts; the run only looks them up.
// Every copy goes to one folder of the bench's own.
struct Bench
{
    std::map<std::string, std::unique_ptr<ScriptedRadio>> radios;
    std::map<std::string, std::function<void(long)>> afterWait;
    // Called as the run destroys a line, on the radio's thread.
    std::function<void()> lineGone;
    QTemporaryDir backups;

    void add(const std::string &port, RadioScript script) { radios[port] = std::make_unique<ScriptedRadio>(script); }

    FleetOptions options(FleetAction action, const std::atomic<bool> *stop = nullptr)
    {
        FleetOptions o;
        o.action = action;
        o.stop = stop;
        o.backupFolder = backups.path();
        o.openLink = [this](const FleetRadio &radio) -> std::unique_ptr<RadioLine> {
            const auto hook = afterWait.find(radio.port);
            return std::make_unique<Line>(*radios.at(radio.port), hook == afterWait.end() ? nullptr : hook->second,
                                          lineGone);
        };
        return o;
    }

    // The copies in the folder of one kind ("write", "read", "read-unusable").
    QStringList copies(const QString &kind) const
    {
        return QDir(backups.path()).entryList({"*_" + kind + ".QTX"}, QDir::Files, QDir::Name);
    }
};

FleetRadio Radio(const std::string &port, const MemoryImage &image, bool hasImage = true,
                 const std::string &label = std::string(), const std::string &file = "site.QTX")
{
    FleetRadio radio;
    radio.port = port;
    radio.label = label;
    radio.file = hasImage ? file : "";
    radio.image = image;
    radio.hasImage = hasImage;
    return radio;
}

// A single write and its read-back's waits on the line, in milliseconds.
std::vector<int> WriteAndVerifyWaits()
{
    std::vector<int> waits{500};
    for (int block = 0; block < kBlockCount; ++block)
        waits.insert(waits.end(), {200, 100, 250});
    waits.push_back(100);
    waits.push_back(500);
    // The read-back waits once more after the 128th byte, for a byte too many.
    waits.insert(waits.end(), kImageSize + 1, 50);
    return waits;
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

// The file holds `image`, usable or not (a blank radio's bytes are kept too).
bool Holds(const QString &path, const MemoryImage &image)
{
    const DataFileResult<MemoryImage> held = ReadDataFileBytes(QFile::encodeName(path).toStdString());
    return held && held.value() == image;
}

// The CSV report with the times at 0.0 (they are the wall clock's) and each
// backup as "copy" when it names a file in the bench's folder that holds
// `kept(radio)`, so the whole report can be compared (as text, which a
// failing comparison shows).
QString Report(const Bench &bench, const std::vector<FleetRadio> &radios, std::vector<FleetStatus> statuses,
               FleetAction action, const std::function<MemoryImage(std::size_t)> &kept)
{
    for (std::size_t i = 0; i < statuses.size(); ++i) {
        FleetStatus &s = statuses[i];
        s.seconds = 0;
        if (s.backup.empty())
            continue;
        const QFileInfo file(QString::fromStdString(s.backup));
        const bool ours = file.absolutePath() == QDir(bench.backups.path()).absolutePath();
        s.backup = ours && Holds(file.filePath(), kept(i)) ? "copy" : "wrong copy: " + s.backup;
    }
    return QString::fromStdString(FleetCsv(radios, statuses, action));
}

}  // namespace

class TestFleetRunner : public QObject
{
    Q_OBJECT

private slots:
    // First: the C library keeps the stacks of finished threads and hands them
    // to new ones, which would start in spite of the limit.
    void noThreadMeansNoRadioRunning();
    void writeIsolatesFailures();
    void writeCopyIsKeptWhileTheRadioGoesOn();
    void stopFinishesTheBlockInProgress();
    void atMostTheSetNumberAtOnce();
    void stopEndsTheWaitingUnstarted();
    void readComparesWithTheReference();
};

void TestFleetRunner::writeIsolatesFailures()
{
    // Ten radios on one site, some with an echoing cable, one on a line too
    // slow for a write, and an eleventh port
    // that will not open: five write and verify, five fail, each with its own
    // cause, and none holds up another.
    const MemoryImage a = Image(1);
    const MemoryImage b = Image(50);
    RadioScript echo;
    echo.echoCount = 1;
    RadioScript plain;
    RadioScript slowAck = echo;
    slowAck.ackDelayMs = 300;
    RadioScript silent = echo;
    silent.reply.reset();
    RadioScript noBlockAck = echo;
    noBlockAck.blocksAcknowledged = 0;
    RadioScript corrupt = echo;
    corrupt.corruptStoredByte = 37;
    // The cable is pulled out between the halves of block 3 (it starts at 2150 ms).
    RadioScript pulled = echo;
    pulled.lostAtMs = 2200;
    // A line at 300 baud cannot carry a block in time: refused after the handshake.
    RadioScript slowLine = echo;
    RadioScript gone;
    gone.openFails = OpenFailure{OpenFailureKind::NoSuchDevice, "ttyQ9 does not exist.", "Plug the cable in."};

    struct Plan
    {
        const char *label;
        RadioScript script;
        const char *file;
    };
    const std::vector<Plan> plan{
        {"lobby", echo, "a.QTX"},        {"roof", plain, "a.QTX"},      {"garage", echo, "b.QTX"},
        {"gate", plain, "b.QTX"},        {"office", slowAck, "a.QTX"},  {"silent", silent, "a.QTX"},
        {"no-ack", noBlockAck, "a.QTX"}, {"corrupt", corrupt, "b.QTX"}, {"pulled", pulled, "a.QTX"},
        {"gone", gone, "a.QTX"},         {"slow", slowLine, "b.QTX"},
    };
    Bench bench;
    std::vector<FleetRadio> radios;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const std::string port = "ttyQ" + std::to_string(i);
        bench.add(port, plan[i].script);
        radios.push_back(Radio(port, plan[i].file == std::string("a.QTX") ? a : b, true, plan[i].label, plan[i].file));
    }
    radios[3].baud = 4800;
    radios[10].baud = 300;

    FleetRun run(radios, bench.options(FleetAction::Write));
    const std::vector<FleetStatus> s = RunToEnd(run);

    // Byte 37 of b is 50 + 37 * 3 = 0xA1; the radio keeps it inverted.
    QCOMPARE(
        Report(bench, radios, s, FleetAction::Write, [&](std::size_t i) { return radios[i].image; }),
        QString("port,label,file,result,verified_bytes,seconds,cause,backup\n"
                "ttyQ0,lobby,a.QTX,ok,128,0.0,,copy\n"
                "ttyQ1,roof,a.QTX,ok,128,0.0,,copy\n"
                "ttyQ2,garage,b.QTX,ok,128,0.0,,copy\n"
                "ttyQ3,gate,b.QTX,ok,128,0.0,,copy\n"
                "ttyQ4,office,a.QTX,ok,128,0.0,,copy\n"
                "ttyQ5,silent,a.QTX,FAILED,0,0.0,QTX-750 Not Responding! handshake: nothing instead of "
                "the acknowledge (after the cable's echo); the radio keeps its old image,\n"
                "ttyQ6,no-ack,a.QTX,FAILED,0,0.0,\"Error Sending Data To QTX-750! block 1 of 8 (bytes 0..15): "
                "nothing instead of the acknowledge; block 1 of 8 of the new image went out but was not "
                "acknowledged, so the radio may or may not have stored it; the rest is its old data: write it "
                "again before use\",copy\n"
                "ttyQ7,corrupt,b.QTX,FAILED,127,0.0,\"verify: 1 of 128 bytes differ (byte 37: sent A1, "
                "radio holds 5E)\",copy\n"
                "ttyQ8,pulled,a.QTX,FAILED,0,0.0,Error Sending Data To QTX-750! block 4 of 8 (bytes 48..63): "
                "the line failed: the device went away; the first 56 bytes of the new image went out before "
                "the line was lost: blocks 1 to 3 of 8 of the new image are in the radio; block 4 was cut short "
                "after 8 of its 16 bytes and may hold some of them; the rest is its old data: write it again "
                "before use,copy\n"
                "ttyQ9,gone,a.QTX,FAILED,0,0.0,Error Opening Com Port: ttyQ9 does not exist. Plug the "
                "cable in.,\n"
                "ttyQ10,slow,b.QTX,FAILED,0,0.0,\"Error Sending Data To QTX-750! "
                + QString::fromStdString(WriteCannotFinishReason(300)) + "; the radio keeps its old image\",copy\n"));
    QCOMPARE(FleetSummary(s, FleetAction::Write), std::string("5 of 11 radios written and verified; 6 failed."));
    // The table on the screen: the same, in columns as wide as ttyQ10 (its
    // times are the wall clock's).
    std::vector<FleetStatus> untimed = s;
    for (FleetStatus &status : untimed)
        status.seconds = 0;
    const QStringList table = QString::fromStdString(FleetTable(radios, untimed, FleetAction::Write)).split('\n');
    QCOMPARE(table.size(), 13);
    QCOMPARE(table[0], QString("PORT    LABEL    FILE   RESULT  VERIFIED  SECONDS  CAUSE"));
    QCOMPARE(table[1], QString("ttyQ0   lobby    a.QTX  ok      128/128   0.0"));
    QCOMPARE(table[8],
             QString("ttyQ7   corrupt  b.QTX  FAILED  127/128   0.0      "
                     "verify: 1 of 128 bytes differ (byte 37: sent A1, radio holds 5E)"));

    // The good radios hold their own images, the corrupt one all but byte 37;
    // the ones that broke off were never complete.
    for (std::size_t i = 0; i < 5; ++i)
        QCOMPARE(*bench.radios[radios[i].port]->stored(), radios[i].image);
    MemoryImage corrupted = b;
    corrupted.set(37, uint8_t(~b.at(37)));
    QCOMPARE(*bench.radios["ttyQ7"]->stored(), corrupted);
    for (const char *port : {"ttyQ5", "ttyQ6", "ttyQ8", "ttyQ9", "ttyQ10"})
        QVERIFY2(!bench.radios[port]->stored(), port);
    const std::vector<int> blocks{8, 8, 8, 8, 8, 0, 0, 8, 3, 0, 0};
    for (std::size_t i = 0; i < radios.size(); ++i)
        QCOMPARE(s[i].blocksWritten, blocks[i]);
    QCOMPARE(bench.radios["ttyQ6"]->sent().size(), size_t(1 + 16));
    // The slow line's radio got the write command and no image byte.
    QCOMPARE(bench.radios["ttyQ10"]->sent().size(), size_t(1));

    // Each session opened its radio's port at the radio's speed, once.
    for (std::size_t i = 0; i < radios.size(); ++i) {
        const ScriptedRadio &radio = *bench.radios[radios[i].port];
        QCOMPARE(radio.opens(), 1);
        QCOMPARE(radio.portSetting(), QString::fromStdString(radios[i].port));
        QCOMPARE(radio.baudRate(), i == 3 ? 4800 : i == 10 ? 300 : kPortWindowBaud);
    }

    // Each radio had the single write and read exchange on its own line, to the millisecond.
    const std::vector<int> waits = WriteAndVerifyWaits();
    for (const char *port : {"ttyQ0", "ttyQ1", "ttyQ4", "ttyQ7"})
        QCOMPARE(bench.radios[port]->waits(), waits);

    // The nine radios that answered kept their copies in the one folder:
    // every copy is one of the two images, and each image has one.
    const QStringList copies = bench.copies("write");
    const QDir folder(bench.backups.path());
    QVERIFY(copies.size() >= 2 && copies.size() <= 9);
    for (const QString &name : copies)
        QVERIFY2(Holds(folder.filePath(name), a) || Holds(folder.filePath(name), b), qPrintable(name));
    for (const MemoryImage &image : {a, b}) {
        QVERIFY(std::any_of(copies.begin(), copies.end(),
                            [&](const QString &name) { return Holds(folder.filePath(name), image); }));
    }
}

void TestFleetRunner::writeCopyIsKeptWhileTheRadioGoesOn()
{
    // Four radios answer the write command at the same moment, each with an
    // image of its own. Each radio's thread is held in block 0, once it has
    // acknowledged, until its copy is on disk: the copies must be kept while
    // the radios are in their writes, by nobody waiting for the run (this
    // thread does not touch it meanwhile), and each under a name of its own.
    Bench bench;
    std::vector<FleetRadio> radios;
    std::atomic<int> copiedInBlock0{0};
    std::atomic<int> released{0};
    for (int i = 0; i < 4; ++i) {
        const std::string port = "ttyQ" + std::to_string(i);
        bench.add(port, RadioScript());
        radios.push_back(Radio(port, Image(uint8_t(10 * i + 3))));
        const MemoryImage image = radios.back().image;
        const QString folder = bench.backups.path();
        bench.afterWait[port] = [&, image, folder, held = false](long now) mutable {
            if (held || now < 600)
                return;
            held = true;
            for (int wait = 0; wait < 5000; ++wait) {
                const QStringList names = QDir(folder).entryList({"*_write.QTX"}, QDir::Files);
                if (std::any_of(names.begin(), names.end(),
                                [&](const QString &name) { return Holds(QDir(folder).filePath(name), image); })) {
                    ++copiedInBlock0;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ++released;
        };
    }

    FleetRun run(radios, bench.options(FleetAction::Write));
    run.start();
    for (int i = 0; i < 10000 && released < 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int i = 0; i < 200 && !run.waitFinished(50); ++i) {
    }
    const std::vector<FleetStatus> s = run.statuses();

    QCOMPARE(copiedInBlock0.load(), 4);
    QCOMPARE(bench.copies("write").size(), 4);
    QCOMPARE(Report(bench, radios, s, FleetAction::Write, [&](std::size_t i) { return radios[i].image; }),
             QString("port,label,file,result,verified_bytes,seconds,cause,backup\n"
                     "ttyQ0,,site.QTX,ok,128,0.0,,copy\n"
                     "ttyQ1,,site.QTX,ok,128,0.0,,copy\n"
                     "ttyQ2,,site.QTX,ok,128,0.0,,copy\n"
                     "ttyQ3,,site.QTX,ok,128,0.0,,copy\n"));
}

void TestFleetRunner::stopFinishesTheBlockInProgress()
{
    // "first" asks the stop at 1600 ms (as block 2 would start), but only once
    // "mid-block" is inside block 2's acknowledge wait, "last-wait" inside the
    // wait after its final block, and "late" has not yet sent its command.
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
    options.openLink = [&, open](const FleetRadio &radio) {
        if (radio.port == "late") {
            ++parked;
            ParkUntil(stop);
        }
        return open(radio);
    };

    const MemoryImage image = Image(7);
    const std::vector<FleetRadio> radios{Radio("first", image), Radio("mid-block", image), Radio("last-wait", image),
                                         Radio("late", image)};
    FleetRun run(radios, options);
    const std::vector<FleetStatus> s = RunToEnd(run);
    QVERIFY(stop);

    // Every radio answered the write command, so each has its copy.
    QCOMPARE(Report(bench, radios, s, FleetAction::Write, [&](std::size_t) { return image; }),
             QString("port,label,file,result,verified_bytes,seconds,cause,backup\n"
                     "first,,site.QTX,stopped,0,0.0,stopped after block 2 of 8: blocks 1 and 2 of 8 of the new "
                     "image are in the radio; the rest is its old data: write it again before use,copy\n"
                     "mid-block,,site.QTX,stopped,0,0.0,stopped after block 3 of 8: blocks 1 to 3 of 8 of the "
                     "new image are in the radio; the rest is its old data: write it again before use,copy\n"
                     "last-wait,,site.QTX,stopped,0,0.0,\"written in full, not verified\",copy\n"
                     "late,,site.QTX,stopped,0,0.0,stopped before the first block: the radio keeps its old "
                     "image,copy\n"));
    QCOMPARE(FleetSummary(s, FleetAction::Write), std::string("0 of 4 radios written and verified; 4 stopped."));
    QCOMPARE(*bench.radios["last-wait"]->stored(), image);

    // Whole blocks only, every one acknowledged: no radio is left with half a
    // block, and none was read back.
    const std::map<std::string, int> blocks{{"first", 2}, {"mid-block", 3}, {"last-wait", 8}, {"late", 0}};
    for (std::size_t i = 0; i < radios.size(); ++i) {
        const int count = blocks.at(radios[i].port);
        QCOMPARE(s[i].blocksWritten, count);
        QCOMPARE(bench.radios[radios[i].port]->sent().size(), size_t(1 + 16 * count));
        QCOMPARE(bench.radios[radios[i].port]->radioBytesOnLine(), 1 + count);
        if (count < kBlockCount)
            QVERIFY(!bench.radios[radios[i].port]->stored());
    }
}

void TestFleetRunner::atMostTheSetNumberAtOnce()
{
    // Nine radios, three at once. Each holds its first wait until three lines
    // are open (or every radio has had its turn), so the run is as full as it
    // may get whenever a radio looks at the statuses.
    constexpr int kAtOnce = 3;
    constexpr int kRadios = 9;
    Bench bench;
    std::vector<FleetRadio> radios;
    std::atomic<int> open{0};
    std::atomic<int> opened{0};
    std::atomic<int> mostOpen{0};
    std::mutex seenMutex;
    std::vector<std::string> firstOpened;
    int mostRunning = 0;
    int mostWaiting = 0;
    bool waitingShown = true;
    const FleetRun *watched = nullptr;
    for (int i = 0; i < kRadios; ++i) {
        const std::string port = "ttyQ" + std::to_string(i);
        bench.add(port, RadioScript());
        radios.push_back(Radio(port, Image(uint8_t(i))));
        bench.afterWait[port] = [&, held = false](long) mutable {
            if (held)
                return;
            held = true;
            for (int wait = 0; wait < 10000 && open < kAtOnce && opened < kRadios; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            int running = 0;
            int waiting = 0;
            for (const FleetStatus &status : watched->statuses()) {
                if (status.phase == FleetPhase::Waiting) {
                    ++waiting;
                    waitingShown = waitingShown && FleetActivity(status) == "waiting";
                } else if (status.result == FleetResult::Running) {
                    ++running;
                }
            }
            const std::lock_guard<std::mutex> lock(seenMutex);
            mostRunning = std::max(mostRunning, running);
            mostWaiting = std::max(mostWaiting, waiting);
        };
    }
    FleetOptions options = bench.options(FleetAction::Write);
    options.atOnce = kAtOnce;
    const auto openLink = options.openLink;
    options.openLink = [&, openLink](const FleetRadio &radio) {
        {
            const std::lock_guard<std::mutex> lock(seenMutex);
            if (firstOpened.size() < kAtOnce)
                firstOpened.push_back(radio.port);
        }
        ++opened;
        const int now = ++open;
        for (int most = mostOpen; now > most && !mostOpen.compare_exchange_weak(most, now);) {
        }
        return openLink(radio);
    };
    bench.lineGone = [&] { --open; };

    FleetRun run(radios, options);
    watched = &run;
    const std::vector<FleetStatus> s = RunToEnd(run);

    // Never more than three lines open or radios at work, and the run used all
    // three; the rest showed "waiting" and took their turns in manifest order.
    QCOMPARE(mostOpen.load(), kAtOnce);
    QCOMPARE(mostRunning, kAtOnce);
    QCOMPARE(mostWaiting, kRadios - kAtOnce);
    QVERIFY(waitingShown);
    std::sort(firstOpened.begin(), firstOpened.end());
    QCOMPARE(firstOpened, (std::vector<std::string>{"ttyQ0", "ttyQ1", "ttyQ2"}));
    QCOMPARE(open.load(), 0);

    // Every radio, early or late, was written and verified on the single exchange.
    QCOMPARE(FleetSummary(s, FleetAction::Write), std::string("9 of 9 radios written and verified."));
    const std::vector<int> waits = WriteAndVerifyWaits();
    for (const FleetRadio &radio : radios) {
        const ScriptedRadio &scripted = *bench.radios[radio.port];
        QCOMPARE(scripted.opens(), 1);
        QCOMPARE(*scripted.stored(), radio.image);
        QCOMPARE(scripted.waits(), waits);
    }
}

void TestFleetRunner::stopEndsTheWaitingUnstarted()
{
    // Five radios, two at once: the stop comes while "first" and "mid-block"
    // are in their writes and the other three wait their turn. Those three
    // never open their ports; none is left "running".
    std::atomic<bool> stop{false};
    std::atomic<bool> parked{false};
    Bench bench;
    const std::vector<std::string> ports{"first", "mid-block", "third", "fourth", "fifth"};
    for (const std::string &port : ports)
        bench.add(port, RadioScript());
    QStringList waitingAtStop;
    const FleetRun *watched = nullptr;
    bench.afterWait["first"] = [&](long now) {
        if (now >= 1500 && !stop) {
            ParkUntil(parked);
            for (const FleetStatus &status : watched->statuses())
                waitingAtStop << QString::fromStdString(FleetActivity(status));
            stop = true;
        }
    };
    bench.afterWait["mid-block"] = [&, done = false](long now) mutable {
        if (now >= 2000 && !done) {
            done = true;
            parked = true;
            ParkUntil(stop);
        }
    };
    FleetOptions options = bench.options(FleetAction::Write, &stop);
    options.atOnce = 2;

    const MemoryImage image = Image(7);
    std::vector<FleetRadio> radios;
    for (const std::string &port : ports)
        radios.push_back(Radio(port, image));
    FleetRun run(radios, options);
    watched = &run;
    const std::vector<FleetStatus> s = RunToEnd(run);

    QCOMPARE(waitingAtStop.mid(2), (QStringList{"waiting", "waiting", "waiting"}));
    QCOMPARE(Report(bench, radios, s, FleetAction::Write, [&](std::size_t) { return image; }),
             QString("port,label,file,result,verified_bytes,seconds,cause,backup\n"
                     "first,,site.QTX,stopped,0,0.0,stopped after block 2 of 8: blocks 1 and 2 of 8 of the new "
                     "image are in the radio; the rest is its old data: write it again before use,copy\n"
                     "mid-block,,site.QTX,stopped,0,0.0,stopped after block 3 of 8: blocks 1 to 3 of 8 of the "
                     "new image are in the radio; the rest is its old data: write it again before use,copy\n"
                     "third,,site.QTX,stopped,0,0.0,stopped before it started: nothing was sent,\n"
                     "fourth,,site.QTX,stopped,0,0.0,stopped before it started: nothing was sent,\n"
                     "fifth,,site.QTX,stopped,0,0.0,stopped before it started: nothing was sent,\n"));
    QCOMPARE(FleetSummary(s, FleetAction::Write), std::string("0 of 5 radios written and verified; 5 stopped."));
    for (const char *port : {"third", "fourth", "fifth"}) {
        QCOMPARE(bench.radios[port]->opens(), 0);
        QVERIFY2(bench.radios[port]->sent().empty(), port);
    }
}

void TestFleetRunner::noThreadMeansNoRadioRunning()
{
    // The process may map only a little more than it has: a worker's stack
    // does not fit, so no worker thread starts. Every radio fails with the
    // cause, none opens its port, and none is left "running".
    Bench bench;
    std::vector<FleetRadio> radios;
    for (const char *port : {"ttyQ0", "ttyQ1", "ttyQ2"}) {
        bench.add(port, RadioScript());
        radios.push_back(Radio(port, Image(3)));
    }
    FleetRun run(radios, bench.options(FleetAction::Write));

    QFile statm("/proc/self/statm");
    QVERIFY(statm.open(QIODevice::ReadOnly));
    const rlim_t mapped = rlim_t(statm.readAll().split(' ').value(0).toULongLong()) * rlim_t(sysconf(_SC_PAGESIZE));
    QVERIFY(mapped > 0);
    rlimit before{};
    QCOMPARE(getrlimit(RLIMIT_AS, &before), 0);
    rlimit tight = before;
    tight.rlim_cur = mapped + (1 << 20);
    QCOMPARE(setrlimit(RLIMIT_AS, &tight), 0);
    for (std::size_t i = 0; i < radios.size(); ++i)
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^QThread::start: Thread creation error"));
    run.start();
    const bool finished = run.waitFinished(0);
    setrlimit(RLIMIT_AS, &before);

    QVERIFY(finished);
    const std::vector<FleetStatus> s = run.statuses();
    for (std::size_t i = 0; i < s.size(); ++i) {
        QCOMPARE(int(s[i].phase), int(FleetPhase::Finished));
        QCOMPARE(FleetActivity(s[i]),
                 std::string("FAILED: could not start: the system would not start another thread; nothing was sent"));
        QCOMPARE(bench.radios[radios[i].port]->opens(), 0);
    }
    QCOMPARE(FleetSummary(s, FleetAction::Write), std::string("0 of 3 radios written and verified; 3 failed."));
}

void TestFleetRunner::readComparesWithTheReference()
{
    // An audit: a radio as its reference, one with a byte changed, one with no
    // reference, one that stops sending part way, and a blank radio.
    Bench bench;
    RadioScript same;
    same.image = Image(1);
    bench.add("/dev/ttyUSB0", same);
    RadioScript other = same;
    other.image.set(5, 0x99);
    bench.add("/dev/ttyUSB1", other);
    RadioScript unchecked;
    unchecked.image = Image(9);
    bench.add("/dev/pts/7", unchecked);
    RadioScript stops = same;
    stops.imageBytesSent = 40;
    bench.add("/dev/ttyUSB3", stops);
    RadioScript blank;
    bench.add("/dev/ttyUSB4", blank);

    const std::vector<FleetRadio> radios{Radio("/dev/ttyUSB0", Image(1), true, "north"),
                                         Radio("/dev/ttyUSB1", Image(1)), Radio("/dev/pts/7", MemoryImage(), false),
                                         Radio("/dev/ttyUSB3", Image(1), true, "east"),
                                         Radio("/dev/ttyUSB4", Image(1), true, "west")};
    FleetRun run(radios, bench.options(FleetAction::Read));
    const std::vector<FleetStatus> s = RunToEnd(run);

    // Each radio's copy holds what it sent; a blank radio's bytes are kept too,
    // as a single read keeps them.
    const std::vector<MemoryImage> sentImages{same.image, other.image, unchecked.image, MemoryImage(), blank.image};
    QCOMPARE(Report(bench, radios, s, FleetAction::Read, [&](std::size_t i) { return sentImages[i]; }),
             QString("port,label,file,result,verified_bytes,seconds,cause,backup\n"
                     "/dev/ttyUSB0,north,north.QTX,ok,128,0.0,,copy\n"
                     "/dev/ttyUSB1,,ttyUSB1.QTX,DIFFERS,127,0.0,\"1 of 128 bytes differ (byte 5: reference "
                     "has 10, radio holds 99)\",copy\n"
                     "/dev/pts/7,,pts-7.QTX,ok,128,0.0,,copy\n"
                     "/dev/ttyUSB3,east,east.QTX,FAILED,0,0.0,Error Receiving Data From QTX-750! image byte "
                     "40: nothing came,\n"
                     "/dev/ttyUSB4,west,west.QTX,FAILED,0,0.0,\"The QTX-750 answered, but its data has no band "
                     "set, so nothing was replaced. the image: all 128 bytes came, but the reference divider "
                     "(bytes 2 and 3) is 0\",copy\n"));
    QCOMPARE(FleetSummary(s, FleetAction::Read),
             std::string("2 of 5 radios read; 2 failed; 1 differ from the reference."));

    // What came is handed on for the folder: every whole image, never a
    // blank radio's bytes or part of an image.
    QCOMPARE(*s[0].received, Image(1));
    QCOMPARE(*s[1].received, other.image);
    QCOMPARE(*s[2].received, Image(9));
    QVERIFY(!s[3].received);
    QVERIFY(!s[4].received);
    QCOMPARE(bench.copies("read").size(), 3);
    QCOMPARE(bench.copies("read-unusable").size(), 1);
}

QTEST_GUILESS_MAIN(TestFleetRunner)
#include "tst_fleet_runner.moc"