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

// How often the probe looks at the line, in milliseconds: the resolution of
// the times it reports.
constexpr int kProbePollMs = 5;
// An image that stops: nothing for this long after the last byte.
constexpr int kProbeSilenceMs = 1000;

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

enum class ProbeStep { Port, Cable, Radio, Image };

// The words of a step in the findings: "port", "cable", "radio", "image".
const char *StepName(ProbeStep step);

// One line of the report: a step, its verdict ("ok", "FAIL", "echo",
// "no echo", "garbled", "slow") and what was seen.
struct ProbeFinding
{
    ProbeStep step;
    std::string verdict;
    std::string text;
};

enum class ProbeOutcome {
    RadioFine,       // acknowledged, and the whole image came in the programmer's time
    PortUnusable,    // the device does not open
    NoEchoNoAnswer,  // nothing at all came back at any speed
    EchoNoAnswer,    // only our own command came back
    Garbled,         // something came back, but at no speed the acknowledge
    SlowImage,       // the whole image came, but slower than the programmer reads it
    BrokenImage,     // the image stopped part way
};

struct ProbeReport
{
    std::vector<ProbeFinding> findings;
    ProbeOutcome outcome = ProbeOutcome::PortUnusable;
    int answeredBaud = 0;              // the speed the radio acknowledged at; 0 when it did not
    std::optional<MemoryImage> image;  // when all 128 bytes came
    std::string advice;                // the closing line: what to do

    // True when a radio answered properly: the exit status 0 of a probe.
    bool radioAnswered() const { return outcome == ProbeOutcome::RadioFine; }
};

// Runs the steps on `line`, stopping at the first that fails: the port opens;
// the cable returns the read command or not; the radio acknowledges, at 9600
// baud or else at 300; the whole image arrives in the time the programmer
// allows. `configuredBaud` is the speed the programmer opens the port at: an
// answer at another speed advises to change it. Each finding goes to
// `onFinding` as soon as it is made.
ProbeReport RunProbe(ProbeLine &line, int configuredBaud,
                     const std::function<void(const ProbeFinding &)> &onFinding = {});

}  // namespace qtx
