#pragma once

// Runs a fleet: one worker thread per radio, each with its own serial link and
// its own waits (asleep, with no event loop to turn), so every radio keeps the
// protocol's timing on its own line and a radio that fails never holds up
// another.
#include "fleet/fleet_manifest.h"
#include "transfer/serial_link.h"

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
    std::string backup;                   // where the copy of its image went, or why none was kept
};

struct FleetOptions
{
    // A write reads every radio back and compares it byte for byte.
    FleetAction action = FleetAction::Write;
    // Opens a radio's line on the radio's own thread (the link is used and
    // destroyed there); nullptr, with `cause` set, when it cannot be opened.
    std::function<std::unique_ptr<SerialLink>(const FleetRadio &radio, std::string &cause)> openLink;
    // Keeps a copy of an image about to be written (once the radio has
    // answered the write command) or read; returns where it went, or why it
    // could not. Called on the thread that waits for the run, never on a
    // radio's own, so a slow disk cannot stretch a radio's timing.
    std::function<std::string(const FleetRadio &radio, const MemoryImage &image, FleetAction action)> keepBackup;
    // Set (from a signal handler, say) to stop: every radio finishes the block
    // it is in and starts nothing more.
    const std::atomic<bool> *stop = nullptr;
};

// One run of a fleet. start() starts every radio at once; the caller then
// waits in waitFinished() and may look at statuses() meanwhile.
class FleetRun
{
public:
    FleetRun(std::vector<FleetRadio> radios, FleetOptions options);
    ~FleetRun();  // waits for every worker
    FleetRun(const FleetRun &) = delete;
    FleetRun &operator=(const FleetRun &) = delete;

    void start();
    // Waits up to `ms` for every radio to finish, keeping the backups that are
    // due; true once every radio has finished and every backup is kept.
    bool waitFinished(int ms);
    bool stopRequested() const { return m_options.stop && m_options.stop->load(); }

    const std::vector<FleetRadio> &radios() const { return m_radios; }
    // A snapshot of every radio, in manifest order.
    std::vector<FleetStatus> statuses() const;

private:
    class Observer;
    void work(std::size_t index);
    void writeAndVerify(std::size_t index, SerialLink &link, Observer &observer);
    void readOnly(std::size_t index, SerialLink &link, Observer &observer);
    void update(std::size_t index, const std::function<void(FleetStatus &)> &change);
    void finish(std::size_t index, FleetResult result, const std::string &cause);
    void backupDue(std::size_t index, const MemoryImage &image);
    // Keeps what the radio holds and ends its run: ok when it matches
    // `expected` byte for byte (or nothing was expected), else `differs` with
    // `prefix` and the differences.
    void settle(std::size_t index, const MemoryImage &held, const MemoryImage *expected, const char *expectedWord,
                FleetResult differs, const std::string &prefix);
    void keepDueBackups();

    using Clock = std::chrono::steady_clock;

    std::vector<FleetRadio> m_radios;
    FleetOptions m_options;
    Clock::time_point m_started;
    mutable std::mutex m_mutex;  // guards the statuses and the due backups
    std::vector<FleetStatus> m_statuses;
    std::vector<std::pair<std::size_t, MemoryImage>> m_dueBackups;
    std::vector<std::unique_ptr<QThread>> m_threads;
};

// The word a report shows for a result: "ok", "FAILED", "DIFFERS", "stopped", "running".
const char *FleetResultWord(FleetResult result);

}  // namespace qtx
