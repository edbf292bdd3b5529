#include "transfer/radio_protocol.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace qtx {

namespace {

TransferResult<> Broken(const std::string &step, const std::string &what)
{
    return Fail(TransferFailure::Broken, step + ": " + what);
}

// A byte that did not come because the line itself is gone (the device hung
// up) is a broken transfer, not a radio that stayed silent.
TransferResult<> LineGone(const SerialLink &link, const std::string &step)
{
    if (const Result<> line = link.health(); !line)
        return Broken(step, "the line failed: " + line.detail());
    return {};
}

TransferResult<> Sent(SerialLink &link, uint8_t byte, const std::string &step)
{
    const Result<> sent = link.send(byte);
    if (!sent)
        return Broken(step, "the line failed: " + sent.detail());
    return {};
}

// The reply to a command byte. The cable may echo what we send, so the first
// character may be our own command; only one echo is skipped, and a second
// copy of the command is taken as the (wrong) reply.
// Tells `observer` what came back either way, and `answer` when given.
TransferResult<> Handshake(SerialLink &link, uint8_t command, TransferObserver &observer,
                           HandshakeAnswer *answered = nullptr)
{
    if (const TransferResult<> quiet = AwaitQuietLine(link); !quiet)
        return quiet;
    if (const TransferResult<> sent = Sent(link, command, "handshake"); !sent)
        return sent;
    link.wait(kReplyWaitMs);
    const std::optional<uint8_t> first = link.take();
    const std::optional<uint8_t> second = first == command ? link.take() : std::nullopt;
    const HandshakeAnswer answer = AnswerOf(command, first, second);
    observer.handshakeAnswered(answer);
    if (answered)
        *answered = answer;
    if (answer.kind == HandshakeAnswer::Kind::Acknowledged)
        return {};
    if (const TransferResult<> line = LineGone(link, "handshake"); !line)
        return line;
    return Fail(TransferFailure::NotResponding,
                "handshake: " + ByteOnLine(answer.echoed ? second : first) + " instead of the acknowledge"
                    + (answer.echoed ? " (after the cable's echo)" : ""));
}

// Takes the block's own bytes from `*echoed` on as the cable returns them,
// in order, and stops at the first character that is not the next of them:
// that one is handed back, as the radio's answer. Nothing once no more has
// arrived, or the whole block has come back.
std::optional<uint8_t> DropEcho(SerialLink &link, const MemoryImage &image, int first, int *echoed)
{
    while (*echoed < kBlockSize) {
        const std::optional<uint8_t> byte = link.take();
        if (!byte)
            return std::nullopt;
        if (*byte != image.at(first + *echoed))
            return byte;
        ++*echoed;
    }
    return std::nullopt;
}

std::string BlockStep(int block)
{
    const int first = block * kBlockSize;
    return "block " + std::to_string(block + 1) + " of " + std::to_string(kBlockCount) + " (bytes "
        + std::to_string(first) + ".." + std::to_string(first + kBlockSize - 1) + ")";
}

}  // namespace

std::string ByteOnLine(std::optional<uint8_t> byte)
{
    if (!byte)
        return "nothing";
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", unsigned(*byte));
    return text;
}

HandshakeAnswer AnswerOf(uint8_t command, std::optional<uint8_t> first, std::optional<uint8_t> second)
{
    using Kind = HandshakeAnswer::Kind;
    HandshakeAnswer answer;
    answer.echoed = first == command;
    const std::optional<uint8_t> reply = answer.echoed ? second : first;
    if (!reply)
        answer.kind = answer.echoed ? Kind::EchoOnly : Kind::Nothing;
    else if (*reply == kAcknowledge)
        answer.kind = Kind::Acknowledged;
    else {
        answer.kind = Kind::Unexpected;
        answer.byte = *reply;
    }
    return answer;
}

std::string NotRespondingCause(const HandshakeAnswer &answer)
{
    switch (answer.kind) {
    case HandshakeAnswer::Kind::Nothing:
        return "Nothing came back: the cable may not be in the radio's programming jack, or the radio is "
               "switched off.";
    case HandshakeAnswer::Kind::EchoOnly:
        return "Only our own command came back: the cable works, but the radio did not answer.";
    case HandshakeAnswer::Kind::Unexpected:
        return "An unexpected byte " + ByteOnLine(answer.byte)
            + " came instead of the acknowledge: the radio may run at another line speed, or the adapter is "
              "faulty.";
    case HandshakeAnswer::Kind::Acknowledged:
        break;
    }
    return {};
}

void FlushReceiveBuffer(SerialLink &link)
{
    while (link.waiting() > 0)
        link.take();
}

TransferResult<> AwaitQuietLine(SerialLink &link)
{
    // A radio may still be sending the answer to an earlier command, whose
    // bytes would mix with the next one's: wait them out, but only when
    // something was there, so a quiet line costs no time.
    if (link.waiting() == 0)
        return {};
    for (int waited = 0;; waited += kQuietLineMs) {
        FlushReceiveBuffer(link);
        if (waited >= kQuietLineLimitMs)
            return Broken("before the command", "something on the line keeps sending");
        link.wait(kQuietLineMs);
        if (link.waiting() == 0)
            return {};
    }
}

TransferResult<MemoryImage> ReadRadio(SerialLink &link, TransferObserver &observer, MemoryImage *unusable)
{
    if (const TransferResult<> handshake = Handshake(link, kReadCommand, observer); !handshake)
        return handshake.failure();

    observer.progressShown();
    observer.progressValue(0);
    MemoryImage received;
    for (int i = 0; i < kImageSize; ++i) {
        if (i % 8 == 0 && observer.stopRequested()) {
            observer.progressClosed();
            return Fail(TransferFailure::Stopped, "stopped before image byte " + std::to_string(i));
        }
        link.wait(kReadByteWaitMs);
        observer.progressValue(i / 8 + 1);
        const std::optional<uint8_t> byte = link.take();
        if (!byte) {
            observer.progressClosed();
            const std::string step = "image byte " + std::to_string(i);
            if (const TransferResult<> line = LineGone(link, step); !line)
                return line.failure();
            return Broken(step, "nothing came").failure();
        }
        received.set(i, *byte);
    }
    // A byte too many (one sent twice, say) shifts every byte after it: none
    // of them can be trusted.
    if (link.waiting() == 0)
        link.wait(kReadByteWaitMs);
    if (link.waiting() > 0) {
        observer.progressClosed();
        return Fail(TransferFailure::Broken, std::string("the image: the radio sent more than 128 bytes"));
    }
    observer.progressClosed();
    if (!IsUsableImage(received)) {
        if (unusable)
            *unusable = received;
        return Fail(TransferFailure::Unusable,
                    "the image: all 128 bytes came, but the reference divider (bytes 2 and 3) is 0");
    }
    return received;
}

TransferResult<> WriteRadio(SerialLink &link, const MemoryImage &image, int lineBaud, TransferObserver &observer)
{
    HandshakeAnswer answer;
    if (const TransferResult<> handshake = Handshake(link, kWriteCommand, observer, &answer); !handshake)
        return handshake;
    // The radio now waits for block 0; one it cannot acknowledge in time would
    // leave it half written, so a line too slow for a block gets none.
    if (lineBaud > 0) {
        if (const std::string reason = WriteCannotFinishReason(lineBaud); !reason.empty())
            return Fail(TransferFailure::LineTooSlow, reason);
    }

    observer.progressShown();
    observer.progressValue(0);
    for (int block = 0; block < kBlockCount; ++block) {
        const std::string step = BlockStep(block);
        if (observer.stopRequested()) {
            observer.progressClosed();
            return Fail(TransferFailure::Stopped, "stopped before " + step);
        }
        const int first = block * kBlockSize;
        const auto sendHalf = [&](int from) -> TransferResult<> {
            for (int i = from; i < from + kBlockSize / 2; ++i) {
                if (const TransferResult<> sent = Sent(link, image.at(i), step); !sent)
                    return sent;
            }
            return {};
        };
        observer.progressValue(2 * block + 1);
        TransferResult<> sent = sendHalf(first);
        if (sent) {
            link.wait(kHalfBlockWaitMs);
            observer.progressValue(2 * block + 2);
            sent = sendHalf(first + kBlockSize / 2);
        }
        if (!sent) {
            observer.progressClosed();
            return sent;
        }
        link.wait(kEchoWaitMs);
        // A cable that echoed the command echoes the block too, ahead of the
        // radio's answer; one that did not leaves the answer first in line.
        // The block may hold 0x06 itself, so only the block's own bytes, in
        // order, are taken for its echo. At a low speed the echo may still be
        // coming in when the answer is read.
        int echoed = answer.echoed ? 0 : kBlockSize;
        std::optional<uint8_t> ack = DropEcho(link, image, first, &echoed);
        link.wait(kBlockAckWaitMs);
        if (!ack)
            ack = DropEcho(link, image, first, &echoed);
        if (!ack)
            ack = link.take();
        if (ack != kAcknowledge) {
            observer.progressClosed();
            if (const TransferResult<> line = LineGone(link, step); !line)
                return line;
            return Broken(step, ByteOnLine(ack) + " instead of the acknowledge");
        }
    }
    observer.progressClosed();
    link.wait(kFinalWriteWaitMs);
    return {};
}

std::string FailureSentence(const Failure<TransferFailure> &failure, const char *brokenText)
{
    const char *text = failure.kind == TransferFailure::NotResponding ? kNotRespondingText
        : failure.kind == TransferFailure::Unusable                   ? kBlankRadioText
                                                                      : brokenText;
    return std::string(text) + " " + failure.detail;
}

namespace {

constexpr std::array<int, 10> kStandardBaudRates{{300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200}};

}  // namespace

BlockTiming WriteBlockTiming(int baud)
{
    BlockTiming timing;
    if (baud <= 0)
        return timing;
    const int half = kBlockSize / 2;
    timing.characterMs = 10.0 * 1000.0 / baud;
    const double secondHalfStarts = std::max<double>(kHalfBlockWaitMs, half * timing.characterMs);
    timing.lastByteMs = secondHalfStarts + half * timing.characterMs;
    timing.acknowledgeMs = timing.lastByteMs + timing.characterMs;
    timing.fits = timing.acknowledgeMs < kHalfBlockWaitMs + kEchoWaitMs + kBlockAckWaitMs;
    return timing;
}

std::string WriteCannotFinishReason(int baud)
{
    const BlockTiming timing = WriteBlockTiming(baud);
    if (timing.fits)
        return {};
    const auto ms = [](double value) { return std::to_string(static_cast<long>(std::lround(value))); };
    return "at " + std::to_string(baud) + " baud a block takes " + ms(timing.lastByteMs)
        + " ms on the line and the radio's acknowledge " + ms(timing.characterMs)
        + " ms more, later than the programmer reads it (" + ms(kHalfBlockWaitMs + kEchoWaitMs + kBlockAckWaitMs)
        + " ms after the block began): use " + std::to_string(kProgrammerBaud) + " baud";
}

bool IsStandardBaudRate(int baud)
{
    return std::find(kStandardBaudRates.begin(), kStandardBaudRates.end(), baud) != kStandardBaudRates.end();
}

std::string StandardBaudRatesText()
{
    std::string list;
    for (std::size_t i = 0; i < kStandardBaudRates.size(); ++i)
        list += (i == 0                                   ? ""
                     : i + 1 == kStandardBaudRates.size() ? " or "
                                                          : ", ")
            + std::to_string(kStandardBaudRates[i]);
    return list;
}

std::optional<int> ParseStandardBaudRate(const std::string &text)
{
    // Seven digits at most: more could only overflow on the way to a refusal.
    if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int baud = std::stoi(text);
    return IsStandardBaudRate(baud) ? std::optional<int>(baud) : std::nullopt;
}

}  // namespace qtx
