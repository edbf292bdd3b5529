#pragma once

// The cable doctor: step by step, why a radio does or does not answer. A probe
// sends the read command and nothing else, so it can never change the radio.
#include "image/memory_image.h"
#include "transfer/radio_protocol.h"
#include "transfer/serial_link.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qtx {

// The speeds a probe tries, in this order: the port window's, then the
// start-up speed of older programmers.
constexpr std::array<int, 2> kProbeBauds{9600, 300};
// When neither answers cleanly, the other standard speeds, slower ones first.
// A radio slower than the line shows there as garbled bytes, a faster one
// not at all: the slower speeds are tried only after something garbled came.
constexpr std::array<int, 4> kProbeSlowerBauds{4800, 2400, 1200, 600};
constexpr std::array<int, 4> kProbeFasterBauds{19200, 38400, 57600, 115200};

// How long the probe waits at a time for bytes, in milliseconds: the
// resolution of the times it reports (a byte is timed when it is seen, at
// most this long after it came). Twenty keeps the wake-ups to fifty a second.
constexpr int kProbePollMs = 20;
// An image that stops: nothing for this long after the last byte.
constexpr int kProbeSilenceMs = 1000;
// An answer later than the programmer's wait is still listened for until
// then, so it is put down to the speed it belongs to.
constexpr int kProbeLateMs = 1000;
// Between speeds the line must have been quiet this long before the next
// command goes out, so nothing of one speed's answer is read at the next.
constexpr int kProbeQuietMs = 200;
// A line that is not quiet by then keeps sending.
constexpr int kProbeSettleLimitMs = 8000;

// Why a port would not open: what happened and what to do about it.
struct ProbeOpenFailure
{
    std::string cause;
    std::string advice;
};

// The line a probe runs on. Unlike a transfer, a probe opens the port itself,
// once at each speed it tries, and times what arrives.
class ProbeLine
{
public:
    virtual ~ProbeLine() = default;
    // The device, as the findings name it ("/dev/ttyUSB0").
    virtual std::string device() const = 0;
    // Opens the port at `baud`, closing it first when it is open; nothing on
    // success, otherwise why not.
    virtual std::optional<ProbeOpenFailure> open(int baud) = 0;
    // The open port.
    virtual SerialLink &link() = 0;
    // Milliseconds on the clock that link().wait() moves.
    virtual double now() = 0;
};

enum class ProbeStep { Port, Cable, Radio, Image, Write };

// The words of a step in the findings: "port", "cable", "radio", "image", "write".
const char *StepName(ProbeStep step);

// One line of the report: a step, its verdict ("ok", "FAIL", "echo",
// "no echo", "twice", "garbled", "late", "slow", "blank") and what was seen.
struct ProbeFinding
{
    ProbeStep step;
    std::string verdict;
    std::string text;
};

enum class ProbeOutcome {
    RadioFine,       // acknowledged, and the whole image came in the programmer's time
    PortUnusable,    // the device does not open
    DeviceGone,      // the device went away during the check
    LineBusy,        // something on the line never stops sending
    NoEchoNoAnswer,  // nothing at all came back at any speed
    EchoNoAnswer,    // only our own command came back
    EchoesTwice,     // the cable returned our command twice
    Garbled,         // something came back, but at no speed the acknowledge
    Refused,         // the same clean wrong byte at 9600 and at 300: the radio says no
    LateAnswer,      // acknowledged, but after the programmer stops waiting
    SlowImage,       // the whole image came, but slower than the programmer reads it
    BrokenImage,     // the image stopped part way
    BlankImage,      // all 128 bytes came, but they set no band
    SurplusImage,    // more than 128 bytes came
    Stopped,         // stopped when asked, at the end of a step
};

struct ProbeReport
{
    std::vector<ProbeFinding> findings;
    ProbeOutcome outcome = ProbeOutcome::PortUnusable;
    int answeredBaud = 0;              // the speed the radio acknowledged at, late or not; 0 when it did not
    bool echoes = false;               // the cable returned the read command
    bool writesWork = false;           // a block and its acknowledge fit the line at answeredBaud
    std::optional<MemoryImage> image;  // when exactly 128 bytes came, a blank radio's included
    std::string advice;                // the closing line: what to do

    // True when a radio answered properly: the exit status 0 of a probe.
    bool radioAnswered() const { return outcome == ProbeOutcome::RadioFine; }
};

// Runs the steps on `line`, stopping at the first that fails: the port opens;
// the cable returns the read command or not; the radio acknowledges, at 9600
// baud, else at 300, else at another standard speed; the whole image arrives
// in the time the programmer allows; a write fits the line at that speed.
// `configuredBaud` is the speed the programmer opens the port at: an
// answer at another speed advises to change it. Each finding goes to
// `onFinding` as soon as it is made. When `stopAsked` says so after a step,
// the probe ends there (Stopped), before the next command goes out.
ProbeReport RunProbe(ProbeLine &line, int configuredBaud,
                     const std::function<void(const ProbeFinding &)> &onFinding = {},
                     const std::function<bool()> &stopAsked = {});

}  // namespace qtx
