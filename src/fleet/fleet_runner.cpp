#include "fleet/fleet_runner.h"

#include "image/hexdump.h"
#include "transfer/radio_protocol.h"

#include <QDeadlineTimer>
#include <QThread>

namespace qtx {

namespace {

constexpr int kBytesNamed = 3;  // a verify failure names this many differing bytes

std::string OfBlocks(int blocks)
{
    return std::to_string(blocks) + " of " + std::to_string(kBlockCount);
}

// "1 of 128 bytes differ (byte 37: sent 25, radio holds DA)"
std::string Differences(const MemoryImage &expected, const MemoryImage &held, const char *expectedWord, int &equal)
{
    std::string named;
    int differing = 0;
    for (int i = 0; i < kImageSize; ++i) {
        if (expected.at(i) == held.at(i))
            continue;
        if (++differing <= kBytesNamed)
            named += std::string(differing > 1 ? "; " : "") + "byte " + std::to_string(i) + ": " + expectedWord + " "
                + ByteToHex(expected.at(i)) + ", radio holds " + ByteToHex(held.at(i));
    }
    equal = kImageSize - differing;
    if (differing > kBytesNamed)
        named += "; ...";
    return std::to_string(differing) + " of " + std::to_string(kImageSize) + " bytes differ (" + named + ")";
}

}  // namespace

// Passes the protocol's progress to the radio's status and the stop flag to the protocol.
class FleetRun::Observer : public TransferObserver
{
public:
    Observer(FleetRun &run, std::size_t index) : m_run(run), m_index(index) {}

    void begin(FleetPhase phase)
    {
        m_phase = phase;
        m_last = 0;
        m_run.update(m_index, [phase](FleetStatus &s) {
            s.phase = phase;
            s.progress = 0;
        });
    }
    void handshakeAnswered(const HandshakeAnswer &answer) override
    {
        // The radio acknowledged the write command: its image is about to change.
        if (m_phase == FleetPhase::Writing && answer.kind == HandshakeAnswer::Kind::Acknowledged)
            m_run.backupDue(m_index, m_run.m_radios[m_index].image);
    }
    void progressValue(int value) override
    {
        m_last = value;
        const bool writing = m_phase == FleetPhase::Writing;
        m_run.update(m_index, [&](FleetStatus &s) {
            if (writing) {
                s.progress = (value + 1) / 2;
                s.blocksWritten = blockStarted();
            } else {
                s.progress = value == 0 ? 0 : std::min(kImageSize, 8 * value);
            }
        });
    }
    bool stopRequested() override { return m_run.stopRequested(); }

    // The block a write was in (its acknowledge not yet read), counted from 0.
    int blockStarted() const { return m_last == 0 ? 0 : (m_last - 1) / 2; }
    // The last value the bar showed: 0 when the radio did not get past the handshake.
    int last() const { return m_last; }

private:
    FleetRun &m_run;
    std::size_t m_index;
    FleetPhase m_phase = FleetPhase::Waiting;
    int m_last = 0;
};

FleetRun::FleetRun(std::vector<FleetRadio> radios, FleetOptions options)
    : m_radios(std::move(radios))
    , m_options(std::move(options))
    , m_statuses(m_radios.size())
{
}

FleetRun::~FleetRun()
{
    for (const auto &thread : m_threads)
        thread->wait();
}

void FleetRun::start()
{
    m_started = Clock::now();
    for (std::size_t i = 0; i < m_radios.size(); ++i) {
        m_threads.emplace_back(QThread::create([this, i] { work(i); }));
        m_threads.back()->start();
    }
}

bool FleetRun::waitFinished(int ms)
{
    keepDueBackups();
    const QDeadlineTimer deadline(ms);
    for (const auto &thread : m_threads) {
        if (!thread->wait(deadline))
            return false;
    }
    keepDueBackups();
    return true;
}

std::vector<FleetStatus> FleetRun::statuses() const
{
    const double now = std::chrono::duration<double>(Clock::now() - m_started).count();
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<FleetStatus> snapshot = m_statuses;
    for (FleetStatus &s : snapshot) {
        if (s.result == FleetResult::Running && s.phase != FleetPhase::Waiting)
            s.seconds = now;
    }
    return snapshot;
}

void FleetRun::update(std::size_t index, const std::function<void(FleetStatus &)> &change)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    change(m_statuses[index]);
}

void FleetRun::finish(std::size_t index, FleetResult result, const std::string &cause)
{
    const double seconds = std::chrono::duration<double>(Clock::now() - m_started).count();
    update(index, [&](FleetStatus &s) {
        s.phase = FleetPhase::Finished;
        s.result = result;
        s.cause = cause;
        s.seconds = seconds;
    });
}

void FleetRun::backupDue(std::size_t index, const MemoryImage &image)
{
    if (!m_options.keepBackup)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dueBackups.emplace_back(index, image);
}

void FleetRun::keepDueBackups()
{
    std::vector<std::pair<std::size_t, MemoryImage>> due;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        due.swap(m_dueBackups);
    }
    for (const auto &[index, image] : due) {
        const std::string kept = m_options.keepBackup(m_radios[index], image, m_options.action);
        update(index, [&](FleetStatus &s) { s.backup = kept; });
    }
}

void FleetRun::work(std::size_t index)
{
    update(index, [](FleetStatus &s) { s.phase = FleetPhase::Opening; });
    if (stopRequested()) {
        finish(index, FleetResult::Stopped, "stopped before it started: nothing was sent");
        return;
    }
    try {
        std::string cause;
        std::unique_ptr<SerialLink> link = m_options.openLink(m_radios[index], cause);
        if (!link) {
            finish(index, FleetResult::Failed, std::string(kPortErrorText) + ": " + cause);
            return;
        }
        Observer observer(*this, index);
        if (m_options.action == FleetAction::Write)
            writeAndVerify(index, *link, observer);
        else
            readOnly(index, *link, observer);
    } catch (const std::exception &e) {
        // Anything thrown on a radio's thread ends that radio alone, never the run.
        finish(index, FleetResult::Failed, e.what());
    }
}

void FleetRun::writeAndVerify(std::size_t index, SerialLink &link, Observer &observer)
{
    const MemoryImage &image = m_radios[index].image;
    observer.begin(FleetPhase::Writing);
    const TransferResult<> written = WriteRadio(link, image, observer);
    if (!written) {
        // The blocks before the one in progress were acknowledged; a stop comes between blocks.
        const bool stopped = written.kind() == TransferFailure::Stopped;
        const int blocks = stopped ? observer.last() / 2 : observer.blockStarted();
        update(index, [blocks](FleetStatus &s) { s.blocksWritten = blocks; });
        if (!stopped) {
            finish(index, FleetResult::Failed,
                   FailureSentence(written.failure(), kSendErrorText)
                       + (observer.last() > 0 ? "; " + OfBlocks(blocks) + " blocks were acknowledged" : ""));
        } else if (blocks == 0) {
            finish(index, FleetResult::Stopped, "stopped before the first block: the radio keeps its old image");
        } else {
            finish(
                index, FleetResult::Stopped,
                "stopped after block " + OfBlocks(blocks) + ": the radio holds part of the new image; write it again");
        }
        return;
    }
    update(index, [](FleetStatus &s) { s.blocksWritten = kBlockCount; });
    if (stopRequested()) {
        finish(index, FleetResult::Stopped, "written in full, not verified");
        return;
    }

    observer.begin(FleetPhase::Verifying);
    const TransferResult<MemoryImage> readBack = ReadRadio(link, observer);
    if (!readBack) {
        if (readBack.kind() == TransferFailure::Stopped)
            finish(index, FleetResult::Stopped, "written in full, verify stopped part way");
        else
            finish(index, FleetResult::Failed,
                   "written, but the verify failed: " + FailureSentence(readBack.failure(), kReceiveErrorText));
        return;
    }
    settle(index, readBack.value(), &image, "sent", FleetResult::Failed, "verify: ");
}

void FleetRun::readOnly(std::size_t index, SerialLink &link, Observer &observer)
{
    const FleetRadio &radio = m_radios[index];
    observer.begin(FleetPhase::Reading);
    const TransferResult<MemoryImage> read = ReadRadio(link, observer);
    if (!read) {
        if (read.kind() == TransferFailure::Stopped)
            finish(index, FleetResult::Stopped, "stopped part way: nothing was kept");
        else
            finish(index, FleetResult::Failed, FailureSentence(read.failure(), kReceiveErrorText));
        return;
    }
    backupDue(index, read.value());
    settle(index, read.value(), radio.hasImage ? &radio.image : nullptr, "reference has", FleetResult::Differs, "");
}

void FleetRun::settle(std::size_t index, const MemoryImage &held, const MemoryImage *expected,
                      const char *expectedWord, FleetResult differs, const std::string &prefix)
{
    int equal = kImageSize;
    std::string differences;
    if (expected)
        differences = Differences(*expected, held, expectedWord, equal);
    update(index, [&](FleetStatus &s) {
        s.received = held;
        s.verifiedBytes = equal;
    });
    if (equal == kImageSize)
        finish(index, FleetResult::Ok, std::string());
    else
        finish(index, differs, prefix + differences);
}

const char *FleetResultWord(FleetResult result)
{
    switch (result) {
    case FleetResult::Running: return "running";
    case FleetResult::Ok: return "ok";
    case FleetResult::Failed: return "FAILED";
    case FleetResult::Differs: return "DIFFERS";
    case FleetResult::Stopped: return "stopped";
    }
    return "";
}

}  // namespace qtx
