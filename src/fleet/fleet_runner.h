#pragma once

// Runs a fleet: each radio on a worker thread with its own line, its own
// radio session and its own waits (asleep, with no event loop to turn), so
// every radio keeps the protocol's timing on its own line and a radio that
// fails never holds up another. A set number of workers take the radios in
// manifest order: every radio holds a thread, a port and its buffers while it
// runs, so a large fleet must not run all at once.
#include "fleet/fleet_manifest.h"
#include "link/radio_line.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QThread;

namespace qtx {

class RadioSession;
struct ByteDifference;

enum class FleetPhase { Waiting, Opening, Writing, Verifying, Reading, Finished };

enum class FleetResult {
    Running,
    Ok,       // written and verified; a read: read, and equal to its reference if it has one
    Failed,   // the cause says where and why
    Differs,  // a read whose image is not its reference's
    Stopped,  // a stop was asked; the cause says how far the radio got
};

// What one radio is doing, or how it ended.
struct FleetStatus
{
    FleetPhase phase = FleetPhase::Waiting;
    int progress = 0;    // within the phase: the block being written (1..8), the bytes read so far (0..128)
    double seconds = 0;  // since the run started; frozen when the radio finishes
    FleetResult result = FleetResult::Running;
    std::string cause;      // why it failed, differs or stopped; empty when it is Ok
    int blocksWritten = 0;  // blocks the radio acknowledged
    int verifiedBytes = 0;  // bytes read back as sent; a read: bytes received (equal to the reference, if any)
    std::optional<MemoryImage> received;  // what a read, or a write's read-back, brought
    std::string backup;                   // where the copy of its image went, or why none was kept; empty: none was due
    // What a write that failed or stopped left in the radio, in the session's
    // words ("The radio keeps its old image."); empty otherwise.
    std::string holds;
};

// Radios a fleet runs at once unless told otherwise: more cables than one
// site has, few enough threads and ports for any desktop.
constexpr int kFleetRadiosAtOnce = 32;

struct FleetOptions
{
    // A write reads every radio back and compares it byte for byte.
    FleetAction action = FleetAction::Write;
    // Makes a radio's line on the radio's own thread (it is used and destroyed
    // there). The line may be closed: the radio's session opens it on the
    // radio's port at the radio's speed, and a port that will not open fails
    // that radio with the cause.
    std::function<std::unique_ptr<RadioLine>(const FleetRadio &radio)> openLink;
    // Where every radio's session keeps its copies (the image about to be
    // written, once the radio has acknowledged the write command; the image
    // read; a blank radio's bytes); empty: BackupFolder(). The sessions keep
    // them off the radios' timing and one after another.
    QString backupFolder;
    // Set (from a signal handler, say) to stop: every radio finishes the block
    // it is in and starts nothing more.
    const std::atomic<bool> *stop = nullptr;
    // Radios at work at once; the rest wait ("waiting") and start, in
    // manifest order, as others finish. Below 1 counts as 1.
    int atOnce = kFleetRadiosAtOnce;
};

// One run of a fleet. start() starts the workers; the caller then waits in
// waitFinished() and may look at statuses() meanwhile.
class FleetRun
{
public:
    FleetRun(std::vector<FleetRadio> radios, FleetOptions options);
    ~FleetRun();  // waits for every worker
    FleetRun(const FleetRun &) = delete;
    FleetRun &operator=(const FleetRun &) = delete;

    void start();
    // Waits up to `ms` for every radio to finish; true once every radio has
    // finished (its backup is on disk by then).
    bool waitFinished(int ms);
    bool stopRequested() const { return m_options.stop && m_options.stop->load(); }

    const std::vector<FleetRadio> &radios() const { return m_radios; }
    // A snapshot of every radio, in manifest order.
    std::vector<FleetStatus> statuses() const;

private:
    class Observer;
    // A worker: takes the next radio that waits until none is left.
    void takeRadios();
    void work(std::size_t index);
    void writeAndVerify(std::size_t index, RadioSession &session, Observer &observer);
    void readOnly(std::size_t index, RadioSession &session, Observer &observer);
    void update(std::size_t index, const std::function<void(FleetStatus &)> &change);
    void finish(std::size_t index, FleetResult result, const std::string &cause);
    // Keeps what the radio holds and ends its run: ok when `differences` is
    // empty, else `differs` with `prefix` and the differences in words.
    void settle(std::size_t index, const MemoryImage &held, const std::vector<ByteDifference> &differences,
                const char *expectedWord, FleetResult differs, const std::string &prefix);

    using Clock = std::chrono::steady_clock;

    std::vector<FleetRadio> m_radios;
    FleetOptions m_options;
    Clock::time_point m_started;
    mutable std::mutex m_mutex;  // guards the statuses
    std::vector<FleetStatus> m_statuses;
    std::vector<std::unique_ptr<QThread>> m_threads;
    std::atomic<std::size_t> m_next{0};  // the first radio no worker has taken
};

// The word a report shows for a result: "ok", "FAILED", "DIFFERS", "stopped", "running".
const char *FleetResultWord(FleetResult result);

}  // namespace qtx
