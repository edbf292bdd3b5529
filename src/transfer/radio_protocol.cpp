#include "transfer/radio_protocol.h"

#include <cstdio>

namespace qtx {

namespace {

TransferResult<> Broken(const std::string &step, const std::string &what)
{
    return Fail(TransferFailure::Broken, step + ": " + what);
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
TransferResult<> Handshake(SerialLink &link, uint8_t command)
{
    FlushReceiveBuffer(link);
    if (const TransferResult<> sent = Sent(link, command, "handshake"); !sent)
        return sent;
    link.wait(kReplyWaitMs);
    std::optional<uint8_t> reply = link.take();
    const bool echoed = reply == command;
    if (echoed)
        reply = link.take();
    if (reply == kAcknowledge)
        return {};
    return Fail(TransferFailure::NotResponding, "handshake: " + ByteOnLine(reply) + " instead of the acknowledge"
                                                    + (echoed ? " (after the cable's echo)" : ""));
}

std::string BlockStep(int block)
{
    const int first = block * kBlockSize;
    return "block " + std::to_string(block) + " (bytes " + std::to_string(first) + ".."
        + std::to_string(first + kBlockSize - 1) + ")";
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

void FlushReceiveBuffer(SerialLink &link)
{
    while (link.waiting() > 0)
        link.take();
}

TransferResult<MemoryImage> ReadRadio(SerialLink &link, TransferObserver &observer)
{
    if (const TransferResult<> handshake = Handshake(link, kReadCommand); !handshake)
        return handshake.failure();
    observer.handshakeAcknowledged();

    observer.progressShown();
    observer.progressValue(0);
    MemoryImage received;
    for (int i = 0; i < kImageSize; ++i) {
        link.wait(kReadByteWaitMs);
        observer.progressValue(i / 8 + 1);
        const std::optional<uint8_t> byte = link.take();
        if (!byte) {
            observer.progressClosed();
            return Broken("image byte " + std::to_string(i), "nothing came").failure();
        }
        received.set(i, *byte);
    }
    observer.progressClosed();
    if (!IsUsableImage(received))
        return Broken("the image", "all 128 bytes came, but the reference divider (bytes 2 and 3) is 0").failure();
    return received;
}

TransferResult<> WriteRadio(SerialLink &link, const MemoryImage &image, TransferObserver &observer)
{
    if (const TransferResult<> handshake = Handshake(link, kWriteCommand); !handshake)
        return handshake;
    observer.handshakeAcknowledged();

    observer.progressShown();
    observer.progressValue(0);
    for (int block = 0; block < kBlockCount; ++block) {
        const std::string step = BlockStep(block);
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
        // With an echoing cable these are the block's own sixteen bytes; a
        // read that finds nothing still counts as one of them.
        for (int i = 0; i < kBlockSize; ++i)
            link.take();
        link.wait(kBlockAckWaitMs);
        const std::optional<uint8_t> ack = link.take();
        if (ack != kAcknowledge) {
            observer.progressClosed();
            return Broken(step, ByteOnLine(ack) + " instead of the acknowledge");
        }
    }
    observer.progressClosed();
    link.wait(kFinalWriteWaitMs);
    return {};
}

}  // namespace qtx
