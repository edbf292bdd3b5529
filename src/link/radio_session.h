#pragma once

// One way to drive a radio, for the window, the command-line tool and every
// radio of a fleet: the session opens the line when it has closed, keeps the
// backup copies, verifies a write by reading it back, and says how far a
// transfer got. It holds no widget and tells nobody anything: each front end
// reads the outcome and says it in its own words.
#include "image/memory_image.h"
#include "image/result.h"
#include "link/backups.h"
#include "link/port_diagnosis.h"
#include "link/radio_line.h"
#include "link/serial_port_link.h"
#include "transfer/probe.h"
#include "transfer/radio_protocol.h"

#include <QString>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qtx {

// Where a session opens its line and keeps its copies.
struct SessionSetup
{
    // The port to open when the line is closed: "1".."8" or a device path.
    QString portSetting;
    // The speed for a line that has never been opened (the stored BaudRate
    // setting, or the speed typed for the tool); a line that was opened before
    // is opened again at its own last speed.
    int fallbackBaud = kPortWindowBaud;
    // Where the copies of read and written images go; empty: BackupFolder().
    QString backupFolder;
    // Set (by a signal handler, another thread) to stop between blocks. The
    // protocol asks the front end's observer too; either one stops it.
    const std::atomic<bool> *stop = nullptr;
};

// One byte a radio holds otherwise than expected.
struct ByteDifference
{
    int index = 0;
    uint8_t expected = 0;
    uint8_t held = 0;

    bool operator==(const ByteDifference &other) const
    {
        return index == other.index && expected == other.expected && held == other.held;
    }
};

// Every byte of `held` that is not as in `expected`, in address order.
std::vector<ByteDifference> DifferencesBetween(const MemoryImage &expected, const MemoryImage &held);

// "byte 37: sent 25, radio holds DA"; `expectedWord` names where the expected
// byte came from ("sent", "reference has").
std::string DifferenceText(const ByteDifference &difference, const char *expectedWord = "sent");

// "2 of 128 bytes differ (byte 37: sent 25, radio holds DA; byte 90: ...)",
// naming the first three and "..." for the rest.
std::string DifferencesSummary(const std::vector<ByteDifference> &differences, const char *expectedWord = "sent");

// "The 128 bytes received are kept in <path>." or, when no copy could be kept,
// "The 128 bytes received could not be kept: <why>.": what a blank radio's
// bytes became.
QString BlankRadioKeptText(const Result<QString> &kept);

// How a read ended.
struct ReadOutcome
{
    // Set when the port would not open: nothing was sent, and `transfer`
    // failed as Broken with the cause.
    std::optional<OpenFailure> portFailure;
    // The protocol's result: the image, or the kind of failure and its detail.
    TransferResult<MemoryImage> transfer = Fail(TransferFailure::Broken, std::string("not run"));
    // What came back for the read command, for the likely cause of a silence.
    HandshakeAnswer answer;
    // The copy kept of what came: the image read, or the bytes of a blank
    // radio. Nothing when no whole image came.
    std::optional<Result<QString>> backup;
    // A blank radio's bytes (the read failed as Unusable); never the image.
    std::optional<MemoryImage> blank;

    bool ok() const { return transfer.ok(); }
};

// How a write ended.
struct WriteOutcome
{
    std::optional<OpenFailure> portFailure;  // as for a read
    TransferResult<> transfer;
    HandshakeAnswer answer;
    // The copy of the image sent, kept once the radio acknowledged the write
    // command (and on disk by now); nothing when it never did.
    std::optional<Result<QString>> backup;
    // Blocks the radio acknowledged, 0..8: a stop comes between blocks, a
    // failure in a block leaves the ones before it.
    int blocksAcknowledged = 0;
    // The first block began: the radio got past the handshake and the stop
    // asked before its first byte.
    bool blocksBegun = false;
    // Bytes of the image the line took, 0..128: the blocks acknowledged, then
    // whatever of the next block went out before the write ended.
    int imageBytesSent = 0;
    // The line itself failed during the write (a cable pulled out, a device
    // gone), so the radio may have had less of the last block than went out.
    bool lineLost = false;

    bool ok() const { return transfer.ok(); }
    // What the radio holds after a write that failed or stopped, as far as
    // the program can know it, as one sentence for the user: "The radio keeps
    // its old image." or "Blocks 1 to 4 of 8 of the new image are in the
    // radio; the rest is its old data: write it again before use." Empty
    // after a write that succeeded.
    std::string radioHolds() const;
};

// How a write and its read-back ended.
struct VerifiedWriteOutcome
{
    WriteOutcome write;
    // The read-back; nothing when the write failed or a stop came after it.
    std::optional<TransferResult<MemoryImage>> readBack;
    // Every byte the radio holds otherwise than sent; empty unless the read-back came.
    std::vector<ByteDifference> differences;

    // Written, read back whole, and every byte as sent.
    bool verified() const { return write.ok() && readBack && readBack->ok() && differences.empty(); }
};

// What reading a radio back after a write found.
struct ReadBackOutcome
{
    TransferResult<MemoryImage> read = Fail(TransferFailure::Broken, std::string("not run"));
    // Every byte the radio holds otherwise than sent; empty unless the read came.
    std::vector<ByteDifference> differences;
};

// One radio on one line. A session is light: a front end may keep one or
// make one for each command. It runs on the thread that calls it, and waits
// as its line waits.
class RadioSession
{
public:
    RadioSession(RadioLine &line, SessionSetup setup);

    // Reads the radio's image and keeps a copy. A blank radio's bytes are kept
    // too, under their own kind, and handed back only as `blank`.
    ReadOutcome read(TransferObserver &observer);

    // Writes `image`. Its copy is kept the moment the radio acknowledges the
    // write command, on a thread of its own so the disk never holds up the
    // radio, and is on disk when this returns.
    WriteOutcome write(const MemoryImage &image, TransferObserver &observer);

    // Writes `image`, then, unless a stop was asked, reads the radio back
    // (`checking` sees that read) and compares it byte for byte.
    // `checkStarting` is called just before the read-back begins.
    VerifiedWriteOutcome writeVerified(const MemoryImage &image, TransferObserver &writing, TransferObserver &checking,
                                       const std::function<void()> &checkStarting = {});

    // Reads the radio back and compares it byte for byte with `sent`, keeping
    // no copy: the second half of writeVerified, for a front end that says how
    // the write went before it checks.
    ReadBackOutcome readBack(const MemoryImage &sent, TransferObserver &checking);

    // The cable check on this session's port: opens the line itself at each
    // speed it tries, and leaves it open at the last. `configuredBaud` is the
    // speed the programmer opens the port at. The setup's stop ends it
    // between speeds (ProbeOutcome::Stopped).
    ProbeReport probe(int configuredBaud, const std::function<void(const ProbeFinding &)> &onFinding = {});

private:
    class Watch;
    // Opens the line when it is closed; the cause when it will not open.
    std::optional<OpenFailure> ready();

    RadioLine &m_line;
    SessionSetup m_setup;
};

}  // namespace qtx
