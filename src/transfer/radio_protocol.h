#pragma once

#include "image/memory_image.h"
#include "image/result.h"
#include "transfer/serial_link.h"

#include <optional>
#include <string>

namespace qtx {

constexpr uint8_t kReadCommand = 0x17;
constexpr uint8_t kWriteCommand = 0x02;
constexpr uint8_t kAcknowledge = 0x06;

// The pace of the exchange, in milliseconds. Each is a minimum the radio relies on.
constexpr int kReplyWaitMs = 500;       // after a command byte, before its acknowledge is read
constexpr int kReadByteWaitMs = 50;     // before each image byte is read
constexpr int kHalfBlockWaitMs = 200;   // between the two halves of a block
constexpr int kEchoWaitMs = 100;        // before a block's echo is dropped
constexpr int kBlockAckWaitMs = 250;    // before a block's acknowledge is read
constexpr int kFinalWriteWaitMs = 100;  // after the last block, before success is reported
// A line that had bytes waiting before a command is read until it has been
// quiet this long, for at most the limit.
constexpr int kQuietLineMs = 100;
constexpr int kQuietLineLimitMs = 2000;
constexpr int kBlockSize = 16;
constexpr int kBlockCount = kImageSize / kBlockSize;
constexpr int kProgressMax = 16;
// The line speed the programmer opens a port at unless a cable needs another.
constexpr int kProgrammerBaud = 9600;

// What the window and the command-line tool tell the user; both use these texts.
constexpr const char *kNotRespondingText = "QTX-750 Not Responding!";
constexpr const char *kReceiveErrorText = "Error Receiving Data From QTX-750!";
constexpr const char *kReceiveSuccessText = "Receive Data Successful";
constexpr const char *kSendErrorText = "Error Sending Data To QTX-750!";
constexpr const char *kSendSuccessText = "Send Data Successful";
constexpr const char *kPortErrorText = "Error Opening Com Port";
// A read whose bytes set no band: the radio is there, its memory is blank.
constexpr const char *kBlankRadioText = "The QTX-750 answered, but its data has no band set, so nothing was replaced.";

// How a transfer failed, for the fixed text the user is told first.
enum class TransferFailure {
    NotResponding,  // the radio did not acknowledge the command: kNotRespondingText
    Broken,         // the line failed, or the exchange broke off: kReceiveErrorText, kSendErrorText
    Stopped,        // the caller asked to stop (TransferObserver::stopRequested); nothing was left half sent
    Unusable,       // a read: all 128 bytes came, but they set no band (a blank radio): kBlankRadioText
    LineTooSlow,    // a write the line's speed cannot carry, refused before any image byte: kSendErrorText,
                    // the detail says why
};

template <typename T = void>
using TransferResult = Result<T, TransferFailure>;

// What came back for a command byte by the time the handshake reads its reply.
struct HandshakeAnswer
{
    enum class Kind {
        Acknowledged,  // 0x06, after at most one echo of the command
        Nothing,       // nothing at all
        EchoOnly,      // our own command came back, and nothing after it
        Unexpected,    // `byte` stood where the acknowledge belongs
    };
    Kind kind = Kind::Nothing;
    bool echoed = false;  // the command came back first
    uint8_t byte = 0;     // the unexpected byte
};

// Sorts the handshake's reads: `first`, and `second` when `first` was the
// echo of `command` (only one echo is skipped, so a second copy is unexpected).
HandshakeAnswer AnswerOf(uint8_t command, std::optional<uint8_t> first, std::optional<uint8_t> second);

// The likely cause of a handshake that failed with `answer`, in one line for
// the user; each front end adds where to learn more in its own words.
std::string NotRespondingCause(const HandshakeAnswer &answer);

// What the caller sees of a transfer while it runs: the window shows the
// progress window, the command-line tool a bar on stderr.
class TransferObserver
{
public:
    virtual ~TransferObserver() = default;
    // What came back for the command byte, before the transfer goes on or
    // stops: a write changes the radio only after an acknowledge.
    virtual void handshakeAnswered(const HandshakeAnswer & /*answer*/) {}
    virtual void progressShown() {}
    virtual void progressValue(int /*value 0..16*/) {}
    virtual void progressClosed() {}
    // Asked before each block of a write and each group of eight bytes of a
    // read: true ends the transfer there with Stopped, so a radio is never left
    // with half a block. Called on the transfer's thread; a flag set elsewhere
    // (a signal handler, another thread) must be atomic.
    virtual bool stopRequested() { return false; }
};

// Discards every byte waiting in the receive buffer.
void FlushReceiveBuffer(SerialLink &link);

// Returns at once when nothing waits in the receive buffer. Otherwise
// discards what comes until the line has been quiet for kQuietLineMs, and
// fails (Broken, "before the command: something on the line keeps sending")
// when it is not within kQuietLineLimitMs.
TransferResult<> AwaitQuietLine(SerialLink &link);

// Reads the radio's image. It is handed back only when all 128 bytes are in and
// the image is one the program can use (divider not 0): a radio that stops part
// way never leaves a half-old, half-new image anywhere, and neither does one
// that sends more: a byte waiting, or arriving within one more byte wait,
// after the 128th fails the read as Broken. The failure's detail names the
// step (handshake, image byte i) and what came instead. A stop
// asked before a group of eight bytes ends the read with Stopped. When all the
// bytes came but set no band (Unusable), they go to `unusable` if given, to be
// kept and looked at, never loaded.
TransferResult<MemoryImage> ReadRadio(SerialLink &link, TransferObserver &observer, MemoryImage *unusable = nullptr);

// Sends `image` to the radio in eight acknowledged blocks of sixteen bytes.
// A block whose acknowledge is missing ends the write: no later block is sent.
// The failure's detail names the step ("block 4 of 8 (bytes 48..63)") and what
// came instead. A stop asked before a block ends the write with Stopped before
// that block's first byte; every block sent before it was sent whole and
// acknowledged. On a line at `lineBaud` too slow for a block to be
// acknowledged in time (WriteCannotFinishReason) the write ends as Broken
// after the handshake, before any image byte, the reason as its detail; a
// `lineBaud` of 0 (a line whose speed the program did not set) is not judged.
// The block's echo is dropped only when the cable echoed the command.
TransferResult<> WriteRadio(SerialLink &link, const MemoryImage &image, int lineBaud, TransferObserver &observer);

// "nothing" or "0x15": what the line gave where a byte was expected.
std::string ByteOnLine(std::optional<uint8_t> byte);

// "QTX-750 Not Responding! handshake: nothing instead of the acknowledge": the
// programmer's own words for the failure (`brokenText` for a broken transfer),
// then the step and what came.
std::string FailureSentence(const Failure<TransferFailure> &failure, const char *brokenText);

// What one block of a write takes on a line at `baud` (a character is ten bit
// times): the program queues its first eight bytes at once and the other
// eight 200 ms later, behind the first ones if they are still going out; the
// radio's one-byte acknowledge follows the last. The program reads the
// acknowledge 550 ms after the block began, so a write fits the line only when
// the acknowledge can be there by then.
struct BlockTiming
{
    double characterMs = 0;    // one character on the wire
    double lastByteMs = 0;     // the block's last byte has reached the radio
    double acknowledgeMs = 0;  // the earliest the acknowledge can be back
    bool fits = false;         // acknowledgeMs is before the program reads it
};
BlockTiming WriteBlockTiming(int baud);

// Why no write can finish at `baud`, for the user: "at 300 baud a block takes
// 533 ms on the line and the radio's acknowledge 33 ms more, later than the
// programmer reads it (550 ms after the block began): use 9600 baud"; empty
// when a write fits the line.
std::string WriteCannotFinishReason(int baud);

// The standard line speeds, the only ones the program opens a port at.
bool IsStandardBaudRate(int baud);
// "300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600 or 115200".
std::string StandardBaudRatesText();
// A speed as typed ("9600"): its value when it is all digits and a standard speed.
std::optional<int> ParseStandardBaudRate(const std::string &text);

}  // namespace qtx
