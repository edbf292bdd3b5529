#include "transfer/probe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qtx {

namespace {

// Long enough for a radio half as fast as the programmer reads to finish, so
// a slow image is still measured whole; a radio that trickles is cut off here.
constexpr int kImageLimitMs = 2 * (kReplyWaitMs + kImageSize * kReadByteWaitMs);

template <typename... A>
std::string Format(const char *format, A... args)
{
    char text[256];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

struct Arrival
{
    double at;  // milliseconds after the command went out
    uint8_t byte;
};

// One try at one speed: the command, and everything the line gave back.
class Attempt
{
public:
    Attempt(ProbeLine &line, int baud) : m_line(line), m_baud(baud) {}

    int baud() const { return m_baud; }
    const HandshakeAnswer &answer() const { return m_answer; }
    const std::vector<Arrival> &arrivals() const { return m_arrivals; }
    double elapsed() { return m_line.now() - m_start; }

    // Sends the read command and reads the reply as the programmer does:
    // whatever has come by the end of its wait. Fails only when the line does.
    Result<> handshake()
    {
        SerialLink &link = m_line.link();
        FlushReceiveBuffer(link);
        m_start = m_line.now();
        if (Result<> sent = link.send(kReadCommand); !sent)
            return sent;
        listenUntil(kReplyWaitMs);
        const auto byteAt = [this](std::size_t i) {
            return i < m_arrivals.size() ? std::optional<uint8_t>(m_arrivals[i].byte) : std::nullopt;
        };
        m_answer = AnswerOf(kReadCommand, byteAt(0), byteAt(0) == kReadCommand ? byteAt(1) : std::nullopt);
        return {};
    }

    // Where the reply stands among the arrivals.
    std::size_t replyIndex() const { return m_answer.echoed ? 1 : 0; }
    double replyAt() const { return m_arrivals.at(replyIndex()).at; }
    std::size_t imageBytes() const { return m_arrivals.size() - replyIndex() - 1; }

    // After an acknowledge: listens until the whole image is in, the line
    // has been quiet too long, or the radio trickles past every limit.
    void collectImage()
    {
        while (imageBytes() < std::size_t(kImageSize) && elapsed() < kImageLimitMs) {
            const double last = std::max(m_arrivals.back().at, double(kReplyWaitMs));
            if (elapsed() - last >= kProbeSilenceMs)
                break;
            poll(kProbePollMs);
        }
    }

    // Image byte i (0..127) of the arrivals.
    const Arrival &imageByte(int i) const { return m_arrivals.at(replyIndex() + 1 + std::size_t(i)); }

private:
    void listenUntil(double ms)
    {
        for (double left = ms - elapsed(); left > 0; left = ms - elapsed())
            poll(std::clamp(int(std::ceil(left)), 1, kProbePollMs));
    }

    void poll(int ms)
    {
        SerialLink &link = m_line.link();
        link.wait(ms);
        const double at = elapsed();
        while (const std::optional<uint8_t> byte = link.take())
            m_arrivals.push_back({at, *byte});
    }

    ProbeLine &m_line;
    int m_baud;
    double m_start = 0;
    HandshakeAnswer m_answer;
    std::vector<Arrival> m_arrivals;
};

ProbeFinding RadioFinding(const Attempt &attempt)
{
    const HandshakeAnswer &answer = attempt.answer();
    const int baud = attempt.baud();
    switch (answer.kind) {
    case HandshakeAnswer::Kind::Acknowledged:
        return {ProbeStep::Radio, "ok",
                Format("%d baud: acknowledged (0x06) %.0f ms after the command", baud, attempt.replyAt())};
    case HandshakeAnswer::Kind::Nothing:
        return {ProbeStep::Radio, "FAIL", Format("%d baud: no answer within %d ms", baud, kReplyWaitMs)};
    case HandshakeAnswer::Kind::EchoOnly:
        return {ProbeStep::Radio, "FAIL", Format("%d baud: no answer after the echo within %d ms", baud, kReplyWaitMs)};
    case HandshakeAnswer::Kind::Unexpected:
        break;
    }
    // Everything after the wrong byte, to tell one stray byte from a stream of them.
    const std::size_t more = attempt.arrivals().size() - attempt.replyIndex() - 1;
    return {ProbeStep::Radio, "garbled",
            Format("%d baud: 0x%02X instead of the acknowledge 0x06%s: likely a speed mismatch or a faulty adapter",
                   baud, unsigned(answer.byte), more ? Format(" (and %zu bytes more)", more).c_str() : "")};
}

// The image step: all 128 bytes, each there by the time the programmer reads it.
ProbeFinding ImageFinding(Attempt &attempt, ProbeReport &report)
{
    const int count = int(attempt.imageBytes());
    if (count < kImageSize) {
        report.outcome = ProbeOutcome::BrokenImage;
        if (count == 0)
            return {ProbeStep::Image, "FAIL", "no image byte came after the acknowledge"};
        return {ProbeStep::Image, "FAIL",
                Format("only %d of %d bytes came, the last %.1f s after the command", count, kImageSize,
                       attempt.imageByte(count - 1).at / 1000)};
    }

    MemoryImage image;
    int firstLate = -1;
    for (int i = 0; i < kImageSize; ++i) {
        const Arrival &byte = attempt.imageByte(i);
        image.set(i, byte.byte);
        // The programmer reads byte i after its reply wait and i + 1 byte waits.
        if (firstLate < 0 && byte.at > kReplyWaitMs + kReadByteWaitMs * (i + 1))
            firstLate = i;
    }
    const double took = attempt.imageByte(kImageSize - 1).at - attempt.replyAt();
    const std::string measured = Format("%d bytes in %.2f s, one every %.1f ms (the programmer takes one every %d ms)",
                                        kImageSize, took / 1000, took / kImageSize, kReadByteWaitMs);
    if (firstLate >= 0 && IsUsableImage(image)) {
        report.image = image;
        report.outcome = ProbeOutcome::SlowImage;
        return {ProbeStep::Image, "slow", measured + Format(": byte %d came too late for it", firstLate)};
    }
    if (!IsUsableImage(image)) {
        report.outcome = ProbeOutcome::BrokenImage;
        return {ProbeStep::Image, "FAIL", measured + ", but its reference divider is 0: the programmer cannot use it"};
    }
    report.image = image;
    report.outcome = ProbeOutcome::RadioFine;
    return {ProbeStep::Image, "ok", measured};
}

std::string AdviceFor(const ProbeReport &report, int configuredBaud)
{
    switch (report.outcome) {
    case ProbeOutcome::RadioFine:
        if (report.answeredBaud != configuredBaud)
            return Format("set BaudRate to %d", report.answeredBaud);
        return Format("none: the radio answers at %d baud, as BaudRate is set, and sends its image in time",
                      report.answeredBaud);
    case ProbeOutcome::NoEchoNoAnswer:
        return "check that the cable is plugged into the radio's programming jack and the radio is switched on";
    case ProbeOutcome::EchoNoAnswer:
        return "the cable works; the radio does not answer: is it switched on, is it a QTX-750?";
    case ProbeOutcome::Garbled:
        return Format("the radio's answer is garbled: a faulty adapter, or a radio at a speed other than %d or %d baud",
                      kProbeBauds[0], kProbeBauds[1]);
    case ProbeOutcome::SlowImage:
    case ProbeOutcome::BrokenImage:
        return "a poor cable or adapter";
    case ProbeOutcome::PortUnusable:
        break;
    }
    return {};
}

}  // namespace

const char *StepName(ProbeStep step)
{
    switch (step) {
    case ProbeStep::Port:
        return "port";
    case ProbeStep::Cable:
        return "cable";
    case ProbeStep::Radio:
        return "radio";
    case ProbeStep::Image:
        return "image";
    }
    return "";
}

ProbeReport RunProbe(ProbeLine &line, int configuredBaud, const std::function<void(const ProbeFinding &)> &onFinding)
{
    ProbeReport report;
    const auto found = [&](ProbeFinding finding) {
        if (onFinding)
            onFinding(finding);
        report.findings.push_back(std::move(finding));
    };

    bool anyEcho = false;
    bool anyGarbled = false;
    for (const int baud : kProbeBauds) {
        if (const std::optional<ProbeOpenFailure> failure = line.open(baud)) {
            found({ProbeStep::Port, "FAIL", failure->cause});
            report.outcome = ProbeOutcome::PortUnusable;
            report.advice = failure->advice.empty()
                ? "choose the port the cable is on: 'qtx750-cli ports' lists the serial devices"
                : failure->advice;
            return report;
        }
        if (baud == kProbeBauds.front())
            found({ProbeStep::Port, "ok", line.device() + " opens"});

        Attempt attempt(line, baud);
        if (const Result<> sent = attempt.handshake(); !sent) {
            found({ProbeStep::Port, "FAIL", "the line failed: " + sent.detail()});
            report.outcome = ProbeOutcome::PortUnusable;
            report.advice = "check that the adapter is still plugged in, then probe again";
            return report;
        }
        if (baud == kProbeBauds.front()) {
            found(attempt.answer().echoed
                      ? ProbeFinding{ProbeStep::Cable, "echo", "the read command came back: the cable echoes"}
                      : ProbeFinding{ProbeStep::Cable, "no echo",
                                     "the read command did not come back: a cable without echo, or one that "
                                     "reaches nothing"});
        }
        found(RadioFinding(attempt));
        anyEcho = anyEcho || attempt.answer().echoed;
        anyGarbled = anyGarbled || attempt.answer().kind == HandshakeAnswer::Kind::Unexpected;
        if (attempt.answer().kind != HandshakeAnswer::Kind::Acknowledged)
            continue;

        report.answeredBaud = baud;
        attempt.collectImage();
        found(ImageFinding(attempt, report));
        report.advice = AdviceFor(report, configuredBaud);
        return report;
    }

    report.outcome = anyGarbled ? ProbeOutcome::Garbled
        : anyEcho               ? ProbeOutcome::EchoNoAnswer
                                : ProbeOutcome::NoEchoNoAnswer;
    report.advice = AdviceFor(report, configuredBaud);
    return report;
}

}  // namespace qtx
