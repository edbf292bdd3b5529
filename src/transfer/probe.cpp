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
    char text[512];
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

    // Drops what waits on the line. After another speed's try (`listen`), or
    // when something waits, it also waits until the line has been quiet for
    // a while, so no late byte of that try is read as this one's answer.
    // Fails when the line never goes quiet.
    bool settle(bool listen)
    {
        SerialLink &link = m_line.link();
        if (!listen && link.waiting() == 0)
            return true;
        const double start = m_line.now();
        for (;;) {
            FlushReceiveBuffer(link);
            link.wait(kProbeQuietMs);
            if (link.waiting() == 0)
                return true;
            if (m_line.now() - start >= kProbeSettleLimitMs)
                return false;
        }
    }

    // Sends the read command and reads the reply as the programmer does:
    // whatever has come by the end of its wait. Fails only when the line does.
    Result<> handshake()
    {
        SerialLink &link = m_line.link();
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

    // The cable returned the command twice before anything else.
    bool echoedTwice() const
    {
        return m_arrivals.size() >= 2 && m_arrivals[0].byte == kReadCommand && m_arrivals[1].byte == kReadCommand;
    }

    // After a handshake that found no answer: listens on until the late limit
    // for the first byte after the echo. True when it is the acknowledge.
    bool answeredLate()
    {
        while (m_arrivals.size() <= replyIndex() && elapsed() < kProbeLateMs)
            poll(kProbePollMs);
        return m_arrivals.size() > replyIndex() && m_arrivals[replyIndex()].byte == kAcknowledge;
    }

    // Where the reply stands among the arrivals.
    std::size_t replyIndex() const { return m_answer.echoed ? 1 : 0; }
    double replyAt() const { return m_arrivals.at(replyIndex()).at; }
    std::size_t bytesAfterReply() const { return m_arrivals.size() - replyIndex() - 1; }
    std::size_t imageBytes() const { return std::min<std::size_t>(bytesAfterReply(), kImageSize); }
    std::size_t surplusBytes() const { return bytesAfterReply() - imageBytes(); }

    // The one byte that stood where the acknowledge belongs, when nothing
    // followed it: the radio's own clean answer, not a garbled stream.
    std::optional<uint8_t> cleanWrongByte() const
    {
        if (m_answer.kind != HandshakeAnswer::Kind::Unexpected || bytesAfterReply() != 0)
            return std::nullopt;
        return m_answer.byte;
    }

    // After an acknowledge: listens until the whole image is in, the line
    // has been quiet too long, or the radio trickles past every limit; then,
    // for a quiet spell more, for bytes beyond the image.
    void collectImage()
    {
        while (imageBytes() < std::size_t(kImageSize) && elapsed() < kImageLimitMs) {
            const double last = std::max(m_arrivals.back().at, double(kReplyWaitMs));
            if (elapsed() - last >= kProbeSilenceMs)
                break;
            poll(kProbePollMs);
        }
        if (imageBytes() == std::size_t(kImageSize))
            listenUntil(elapsed() + kProbeQuietMs);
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
    if (attempt.cleanWrongByte())
        return {ProbeStep::Radio, "garbled",
                Format("%d baud: 0x%02X instead of the acknowledge 0x06", baud, unsigned(answer.byte))};
    // Everything after the wrong byte, to tell one stray byte from a stream of them.
    return {ProbeStep::Radio, "garbled",
            Format("%d baud: 0x%02X instead of the acknowledge 0x06 (and %zu bytes more): likely a speed mismatch or "
                   "a faulty adapter",
                   baud, unsigned(answer.byte), attempt.bytesAfterReply())};
}

// The image step: exactly 128 bytes, each there by the time the programmer reads it.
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
    if (const std::size_t surplus = attempt.surplusBytes()) {
        report.outcome = ProbeOutcome::SurplusImage;
        return {ProbeStep::Image, "FAIL",
                Format("%d bytes and %zu more after them: the radio sent more than %d bytes, so none can be trusted",
                       kImageSize, surplus, kImageSize)};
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
    report.image = image;
    if (!IsUsableImage(image)) {
        report.outcome = ProbeOutcome::BlankImage;
        return {ProbeStep::Image, "blank",
                Format("all %d bytes came, but they set no band (the reference divider is 0): the radio's memory is "
                       "blank",
                       kImageSize)};
    }
    const double took = attempt.imageByte(kImageSize - 1).at - attempt.replyAt();
    const std::string measured = Format("%d bytes in %.2f s, one every %.1f ms (the programmer takes one every %d ms)",
                                        kImageSize, took / 1000, took / kImageSize, kReadByteWaitMs);
    if (firstLate >= 0) {
        report.outcome = ProbeOutcome::SlowImage;
        return {ProbeStep::Image, "slow", measured + Format(": byte %d came too late for it", firstLate)};
    }
    report.outcome = ProbeOutcome::RadioFine;
    return {ProbeStep::Image, "ok", measured};
}

// Whether a write can finish at the speed the radio answered at. The echo
// plays no part: the protocol takes a block's echo only when it is there.
ProbeFinding WriteFinding(int baud, ProbeReport &report)
{
    const BlockTiming timing = WriteBlockTiming(baud);
    report.writesWork = timing.fits;
    if (!timing.fits)
        return {ProbeStep::Write, "FAIL", WriteCannotFinishReason(baud)};
    return {ProbeStep::Write, "ok",
            Format("writes work: at %d baud a block's acknowledge can be back %.0f ms after the block began, before "
                   "the programmer reads it at %d ms",
                   baud, timing.acknowledgeMs, kHalfBlockWaitMs + kEchoWaitMs + kBlockAckWaitMs)};
}

std::string AdviceFor(const ProbeReport &report, int configuredBaud, uint8_t refusal)
{
    const int baud = report.answeredBaud;
    switch (report.outcome) {
    case ProbeOutcome::RadioFine:
        if (!report.writesWork) {
            return Format(baud != configuredBaud ? "set BaudRate to %d to read the radio; it cannot be written at "
                                                   "that speed: %s"
                                                 : "the radio answers at %d baud, as BaudRate is set, but it cannot "
                                                   "be written at that speed: %s",
                          baud, WriteCannotFinishReason(baud).c_str());
        }
        if (baud != configuredBaud)
            return Format("set BaudRate to %d", baud);
        return Format("none: the radio answers at %d baud, as BaudRate is set, and sends its image in time", baud);
    case ProbeOutcome::NoEchoNoAnswer:
        return "check that the cable is plugged into the radio's programming jack and the radio is switched on";
    case ProbeOutcome::EchoNoAnswer:
        return "the cable works; the radio does not answer: is it switched on, is it a QTX-750?";
    case ProbeOutcome::EchoesTwice:
        return "the cable echoes twice, which the programmer cannot work through: use another cable or adapter";
    case ProbeOutcome::Garbled:
        return "the radio's answer is garbled at every speed tried: a faulty adapter, or a radio that is not a "
               "QTX-750";
    case ProbeOutcome::Refused:
        return Format("the radio refuses the command (0x%02X): switch it off and on, then probe again", refusal);
    case ProbeOutcome::LateAnswer:
        return Format(
            "a slow radio or adapter: the radio answers at %d baud, but only after the programmer has "
            "stopped waiting (%d ms)",
            baud, kReplyWaitMs);
    case ProbeOutcome::BlankImage:
        return "the cable and the radio work, but the radio's memory is blank: send it an image before reading it";
    case ProbeOutcome::SurplusImage:
        return "the radio sent more than its image: a faulty adapter, or a radio that is not a QTX-750";
    case ProbeOutcome::SlowImage:
    case ProbeOutcome::BrokenImage:
        return "a poor cable or adapter";
    case ProbeOutcome::DeviceGone:
        return "plug the adapter back in, then probe again";
    case ProbeOutcome::LineBusy:
        return "something on the line keeps sending: close any other program on the port, then probe again";
    case ProbeOutcome::Stopped:
        return "stopped before the check was done: start it again to finish it";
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
    case ProbeStep::Write:
        return "write";
    }
    return "";
}

ProbeReport RunProbe(ProbeLine &line, int configuredBaud, const std::function<void(const ProbeFinding &)> &onFinding,
                     const std::function<bool()> &stopAsked)
{
    ProbeReport report;
    const auto found = [&](ProbeFinding finding) {
        if (onFinding)
            onFinding(finding);
        report.findings.push_back(std::move(finding));
    };
    const auto finish = [&](ProbeOutcome outcome, uint8_t refusal = 0) {
        report.outcome = outcome;
        report.advice = AdviceFor(report, configuredBaud, refusal);
        return report;
    };
    // A device pulled out is named as such, not taken for a silent radio.
    const auto gone = [&]() {
        const Result<> health = line.link().health();
        if (!health)
            found({ProbeStep::Port, "FAIL", line.device() + " went away during the check: " + health.detail()});
        return !health;
    };

    std::vector<int> bauds(kProbeBauds.begin(), kProbeBauds.end());
    bool anyEcho = false;
    bool anyGarbled = false;
    std::vector<std::optional<uint8_t>> cleanWrong;
    for (std::size_t n = 0; n < bauds.size(); ++n) {
        const int baud = bauds[n];
        // The speed before this one was a step of its own, now finished.
        if (n > 0 && stopAsked && stopAsked())
            return finish(ProbeOutcome::Stopped);
        if (const std::optional<ProbeOpenFailure> failure = line.open(baud)) {
            found({ProbeStep::Port, "FAIL", failure->cause});
            report.outcome = ProbeOutcome::PortUnusable;
            report.advice = failure->advice.empty()
                ? "choose the port the cable is on: 'qtx750-cli ports' lists the serial devices"
                : failure->advice;
            return report;
        }
        if (n == 0)
            found({ProbeStep::Port, "ok", line.device() + " opens"});

        Attempt attempt(line, baud);
        if (!attempt.settle(n > 0)) {
            found({ProbeStep::Port, "FAIL",
                   Format("something on the line kept sending for %.0f s after the last try",
                          kProbeSettleLimitMs / 1000.0)});
            return finish(ProbeOutcome::LineBusy);
        }
        if (const Result<> sent = attempt.handshake(); !sent) {
            if (gone())
                return finish(ProbeOutcome::DeviceGone);
            found({ProbeStep::Port, "FAIL", "the line failed: " + sent.detail()});
            report.outcome = ProbeOutcome::PortUnusable;
            report.advice = "check that the adapter is still plugged in, then probe again";
            return report;
        }
        if (gone())
            return finish(ProbeOutcome::DeviceGone);
        if (n == 0) {
            report.echoes = attempt.answer().echoed;
            if (attempt.echoedTwice()) {
                found({ProbeStep::Cable, "twice", "the read command came back twice: the cable echoes twice"});
                return finish(ProbeOutcome::EchoesTwice);
            }
            found(attempt.answer().echoed
                      ? ProbeFinding{ProbeStep::Cable, "echo", "the read command came back: the cable echoes"}
                      : ProbeFinding{ProbeStep::Cable, "no echo",
                                     "the read command did not come back: a cable without echo, or one that "
                                     "reaches nothing"});
        }
        const HandshakeAnswer::Kind kind = attempt.answer().kind;
        if (kind == HandshakeAnswer::Kind::Nothing || kind == HandshakeAnswer::Kind::EchoOnly) {
            const bool late = attempt.answeredLate();
            if (gone())
                return finish(ProbeOutcome::DeviceGone);
            if (late) {
                found({ProbeStep::Radio, "late",
                       Format("%d baud: acknowledged after %.0f ms: later than the programmer waits (%d ms)", baud,
                              attempt.replyAt(), kReplyWaitMs)});
                report.answeredBaud = baud;
                return finish(ProbeOutcome::LateAnswer);
            }
        }
        found(RadioFinding(attempt));
        anyEcho = anyEcho || attempt.answer().echoed;
        anyGarbled = anyGarbled || kind == HandshakeAnswer::Kind::Unexpected;
        if (kind != HandshakeAnswer::Kind::Acknowledged) {
            cleanWrong.push_back(attempt.cleanWrongByte());
            if (n + 1 == kProbeBauds.size()) {
                // The same clean answer at both speeds is the radio's own word, not a speed mismatch.
                if (cleanWrong.front() && cleanWrong.front() == cleanWrong.back())
                    return finish(ProbeOutcome::Refused, *cleanWrong.front());
                if (anyGarbled)
                    bauds.insert(bauds.end(), kProbeSlowerBauds.begin(), kProbeSlowerBauds.end());
                bauds.insert(bauds.end(), kProbeFasterBauds.begin(), kProbeFasterBauds.end());
            }
            continue;
        }

        report.answeredBaud = baud;
        attempt.collectImage();
        if (gone())
            return finish(ProbeOutcome::DeviceGone);
        found(ImageFinding(attempt, report));
        if (report.image)
            found(WriteFinding(baud, report));
        report.advice = AdviceFor(report, configuredBaud, 0);
        return report;
    }

    return finish(anyGarbled    ? ProbeOutcome::Garbled
                      : anyEcho ? ProbeOutcome::EchoNoAnswer
                                : ProbeOutcome::NoEchoNoAnswer);
}

}  // namespace qtx
