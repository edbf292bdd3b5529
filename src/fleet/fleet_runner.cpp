/*
 * Runs a fleet write or read across worker threads, one RadioSession for each radio. start
 * launches up to atOnce threads, and each one pulls the next index from the shared counter m_next,
 * so radios are taken in manifest order and each by one thread only. Each radio's FleetStatus
 * lives in m_statuses and is changed through update under m_mutex; statuses() copies them out for
 * display while the workers run. work opens the link, then writeAndVerify or readOnly turns the
 * session's outcome into a result and a cause through finish, with settle judging the received
 * image. The destructor waits for every thread, so destroying a FleetRun blocks until every radio
 * has ended.
 */
#include "fleet/fleet_runner.h"

#include "link/radio_session.h"
#include "transfer/radio_protocol.h"

#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <cctype>

namespace qtx {

namespace {

std::string OfBlocks(int blocks)
{
    // With kBlockCount blocks, 3 gives "3 of " followed by that count.
    return std::to_string(blocks) + " of " + std::to_string(kBlockCount);
}

// The backup column: where the copy went, or why none could be kept; empty
// when none was due (the radio never answered, or no whole image came).
std::string BackupText(const std::optional<Result<QString>> &kept)
{
    // No value means no backup was due, which gives an empty cell; a failed keep gives its detail.
    if (!kept)
        return std::string();
    return *kept ? kept->value().toStdString() : "no backup copy could be kept: " + kept->detail();
}

// The session's sentence on what a radio holds, as a clause of the cause:
// "the radio keeps its old image".
std::string HoldsClause(const WriteOutcome &written)
{
    std::string clause = written.radioHolds();
    if (!clause.empty() && clause.back() == '.')
        clause.pop_back();
    if (!clause.empty())
        clause[0] = char(std::tolower(static_cast<unsigned char>(clause[0])));
    return clause;
}

}  // namespace

// Passes the protocol's progress to the radio's status; the stop flag goes to
// the radio's session.
class FleetRun::Observer : public TransferObserver
{
public:
    // An Observer lives on the worker's stack for one radio and writes only that radio's status,
    // through update.
    Observer(FleetRun &run, std::size_t index) : m_run(run), m_index(index) {}

    void begin(FleetPhase phase)
    {
        m_phase = phase;
        // Resetting m_last keeps a verify's progress from building on the write's last value.
        m_last = 0;
        m_run.update(m_index, [phase](FleetStatus &s) {
            s.phase = phase;
            s.progress = 0;
        });
    }
    void progressValue(int value) override
    {
        m_last = value;
        const bool writing = m_phase == FleetPhase::Writing;
        m_run.update(m_index, [&](FleetStatus &s) {
            if (writing) {
                // Two progress values make one block: value 5 gives progress 3 ("writing block
                // 3/…") and blocksWritten 2.
                s.progress = (value + 1) / 2;
                s.blocksWritten = blockStarted();
            } else {
                // Each value stands for eight bytes, capped at kImageSize: value 5 shows byte 40.
                s.progress = value == 0 ? 0 : std::min(kImageSize, 8 * value);
            }
        });
    }

private:
    // The block a write is in (its acknowledge not yet read), counted from 0.
    int blockStarted() const { return m_last == 0 ? 0 : (m_last - 1) / 2; }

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
    // Each thread is joined in turn, so the FleetRun and its statuses outlive every worker.
    for (const auto &thread : m_threads)
        thread->wait();
}

void FleetRun::start()
{
    m_started = Clock::now();
    // An atOnce below 1 counts as 1, and there are never more workers than radios; an empty fleet
    // starts none and marks none.
    const std::size_t workers = std::min(m_radios.size(), std::size_t(std::max(1, m_options.atOnce)));
    bool anyStarted = false;
    for (std::size_t i = 0; i < workers; ++i) {
        auto thread = std::unique_ptr<QThread>(QThread::create([this] { takeRadios(); }));
        thread->start();
        // A thread the system refused is neither running nor finished.
        if (thread->isRunning() || thread->isFinished()) {
            anyStarted = true;
            m_threads.push_back(std::move(thread));
        }
    }
    if (anyStarted)
        return;  // the workers there are take every radio, fewer at once
    // No worker: no radio will ever run, so none may be left looking as if it did.
    for (std::size_t i = m_next.exchange(m_radios.size()); i < m_radios.size(); ++i)
        finish(i, FleetResult::Failed, "could not start: the system would not start another thread; nothing was sent");
}

void FleetRun::takeRadios()
{
    // Each increment of the counter gives one index to one thread; a thread stops once the counter
    // passes the end.
    for (std::size_t i = m_next++; i < m_radios.size(); i = m_next++)
        work(i);
}

bool FleetRun::waitFinished(int ms)
{
    // One deadline covers all threads, so ms bounds the whole wait, not each join; false means
    // some radio is still running.
    const QDeadlineTimer deadline(ms);
    for (const auto &thread : m_threads) {
        if (!thread->wait(deadline))
            return false;
    }
    return true;
}

std::vector<FleetStatus> FleetRun::statuses() const
{
    // A radio still at work shows the time since the run started, not since its own turn began;
    // waiting radios keep their stored seconds.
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
    // change runs with m_mutex held; since a std::mutex is not recursive, it must not call update
    // or finish itself.
    change(m_statuses[index]);
}

void FleetRun::finish(std::size_t index, FleetResult result, const std::string &cause)
{
    // Seconds are counted from the run's start, so later radios in a run with few workers show
    // longer times.
    const double seconds = std::chrono::duration<double>(Clock::now() - m_started).count();
    update(index, [&](FleetStatus &s) {
        s.phase = FleetPhase::Finished;
        s.result = result;
        s.cause = cause;
        s.seconds = seconds;
    });
}

void FleetRun::work(std::size_t index)
{
    update(index, [](FleetStatus &s) { s.phase = FleetPhase::Opening; });
    // The stop is checked before any port is opened, so a radio stopped here reports that nothing
    // was sent.
    if (stopRequested()) {
        finish(index, FleetResult::Stopped, "stopped before it started: nothing was sent");
        return;
    }
    try {
        const FleetRadio &radio = m_radios[index];
        // line is declared before session and so is destroyed after it, which keeps the port alive
        // for as long as the session uses it.
        const std::unique_ptr<RadioLine> line = m_options.openLink(radio);
        SessionSetup setup;
        setup.portSetting = QString::fromStdString(radio.port);
        // A baud of 0 leaves the setup's fallback speed as it is.
        if (radio.baud > 0)
            setup.fallbackBaud = radio.baud;
        setup.backupFolder = m_options.backupFolder;
        setup.stop = m_options.stop;
        RadioSession session(*line, setup);
        Observer observer(*this, index);
        if (m_options.action == FleetAction::Write)
            writeAndVerify(index, session, observer);
        else
            readOnly(index, session, observer);
    } catch (const std::exception &e) {
        // Anything thrown on a radio's thread ends that radio alone, never the run.
        finish(index, FleetResult::Failed, e.what());
    }
}

void FleetRun::writeAndVerify(std::size_t index, RadioSession &session, Observer &observer)
{
    const MemoryImage &image = m_radios[index].image;
    observer.begin(FleetPhase::Writing);
    const VerifiedWriteOutcome outcome =
        session.writeVerified(image, observer, observer, [&observer] { observer.begin(FleetPhase::Verifying); });
    const WriteOutcome &written = outcome.write;
    const int blocks = written.blocksAcknowledged;
    // The blocks and the backup are stored before any outcome check, so the table shows them
    // however the write ended.
    update(index, [&](FleetStatus &s) {
        s.blocksWritten = blocks;
        s.backup = BackupText(written.backup);
    });
    if (written.portFailure) {
        // The session's failure already reads "Error Opening Com Port: <cause>".
        finish(index, FleetResult::Failed, written.transfer.detail());
        return;
    }
    if (!written.ok()) {
        update(index, [&](FleetStatus &s) { s.holds = written.radioHolds(); });
        // A stop is reported as Stopped, with how many blocks got through; every other failure is
        // Failed, with what the radio now holds.
        if (written.transfer.kind() != TransferFailure::Stopped)
            finish(index, FleetResult::Failed,
                   FailureSentence(written.transfer.failure(), kSendErrorText) + "; " + HoldsClause(written));
        else if (blocks == 0)
            finish(index, FleetResult::Stopped, "stopped before the first block: " + HoldsClause(written));
        else
            finish(index, FleetResult::Stopped,
                   "stopped after block " + OfBlocks(blocks) + ": " + HoldsClause(written));
        return;
    }
    if (!outcome.readBack) {
        // The session reads back unless a stop came once the write was done.
        finish(index, FleetResult::Stopped, "written in full, not verified");
        return;
    }
    const TransferResult<MemoryImage> &readBack = *outcome.readBack;
    if (!readBack) {
        if (readBack.kind() == TransferFailure::Stopped)
            finish(index, FleetResult::Stopped, "written in full, verify stopped part way");
        else
            finish(index, FleetResult::Failed,
                   "written, but the verify failed: " + FailureSentence(readBack.failure(), kReceiveErrorText));
        return;
    }
    // A write whose read-back differs fails, with a cause such as "verify: " followed by the
    // summary of bytes sent and bytes found.
    settle(index, readBack.value(), outcome.differences, "sent", FleetResult::Failed, "verify: ");
}

void FleetRun::readOnly(std::size_t index, RadioSession &session, Observer &observer)
{
    const FleetRadio &radio = m_radios[index];
    observer.begin(FleetPhase::Reading);
    const ReadOutcome read = session.read(observer);
    // A blank radio's bytes are kept as a single read keeps them, for a look
    // at what it sent; the radio still fails.
    update(index, [&](FleetStatus &s) { s.backup = BackupText(read.backup); });
    if (read.portFailure) {
        finish(index, FleetResult::Failed, read.transfer.detail());
        return;
    }
    if (!read.ok()) {
        if (read.transfer.kind() == TransferFailure::Stopped)
            finish(index, FleetResult::Stopped, "stopped part way: nothing was kept");
        else
            finish(index, FleetResult::Failed, FailureSentence(read.transfer.failure(), kReceiveErrorText));
        return;
    }
    const MemoryImage &held = read.transfer.value();
    // A read without a reference image has no differences, so it ends ok with every byte counted
    // as verified.
    settle(index, held, radio.hasImage ? DifferencesBetween(radio.image, held) : std::vector<ByteDifference>(),
           "reference has", FleetResult::Differs, "");
}

void FleetRun::settle(std::size_t index, const MemoryImage &held, const std::vector<ByteDifference> &differences,
                      const char *expectedWord, FleetResult differs, const std::string &prefix)
{
    update(index, [&](FleetStatus &s) {
        s.received = held;
        // Three differences leave kImageSize minus 3 verified bytes.
        s.verifiedBytes = kImageSize - int(differences.size());
    });
    if (differences.empty())
        finish(index, FleetResult::Ok, std::string());
    else
        finish(index, differs, prefix + DifferencesSummary(differences, expectedWord));
}

const char *FleetResultWord(FleetResult result)
{
    switch (result) {
    case FleetResult::Running:
        return "running";
    case FleetResult::Ok:
        return "ok";
    case FleetResult::Failed:
        return "FAILED";
    case FleetResult::Differs:
        return "DIFFERS";
    case FleetResult::Stopped:
        return "stopped";
    }
    // Reached only for a value outside the enum, which gives an empty word.
    return "";
}

}  // namespace qtx
