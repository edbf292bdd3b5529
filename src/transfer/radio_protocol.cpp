#include "transfer/radio_protocol.h"

namespace qtx {

namespace {

// The reply to a command byte. The cable may echo what we send, so the first
// character may be our own command; only one echo is skipped, and a second
// copy of the command is taken as the (wrong) reply.
bool HandshakeAcknowledged(SerialLink &link, uint8_t command)
{
    FlushReceiveBuffer(link);
    link.send(command);
    link.wait(kReplyWaitMs);
    std::optional<uint8_t> reply = link.take();
    if (reply == command)
        reply = link.take();
    return reply == kAcknowledge;
}

}  // namespace

void FlushReceiveBuffer(SerialLink &link)
{
    while (link.waiting() > 0)
        link.take();
}

TransferOutcome ReadRadio(SerialLink &link, MemoryImage &received, TransferObserver &observer)
{
    bool progressOpen = false;
    try {
        if (!HandshakeAcknowledged(link, kReadCommand))
            return TransferOutcome::NotResponding;
        observer.handshakeAcknowledged();

        observer.progressShown();
        progressOpen = true;
        observer.progressValue(0);

        // The bytes land in a copy of their own: the caller's image changes only
        // once every byte is in and the image is one the program can work with.
        MemoryImage staging = received;
        for (int i = 0; i < kImageSize; ++i) {
            link.wait(kReadByteWaitMs);
            observer.progressValue(i / 8 + 1);
            const std::optional<uint8_t> byte = link.take();
            if (!byte) {
                observer.progressClosed();
                return TransferOutcome::Failure;
            }
            staging.set(i, *byte);
        }
        observer.progressClosed();
        progressOpen = false;
        if (!IsUsableImage(staging))
            return TransferOutcome::Failure;
        received = staging;
        return TransferOutcome::Success;
    } catch (const SerialLinkError &) {
        if (progressOpen)
            observer.progressClosed();
        return TransferOutcome::Failure;
    }
}

TransferOutcome WriteRadio(SerialLink &link, const MemoryImage &image, TransferObserver &observer)
{
    bool progressOpen = false;
    try {
        if (!HandshakeAcknowledged(link, kWriteCommand))
            return TransferOutcome::NotResponding;
        observer.handshakeAcknowledged();

        observer.progressShown();
        progressOpen = true;
        observer.progressValue(0);

        for (int block = 0; block < kBlockCount; ++block) {
            const int first = block * kBlockSize;
            observer.progressValue(2 * block + 1);
            for (int i = first; i < first + kBlockSize / 2; ++i)
                link.send(image.at(i));
            link.wait(kHalfBlockWaitMs);
            observer.progressValue(2 * block + 2);
            for (int i = first + kBlockSize / 2; i < first + kBlockSize; ++i)
                link.send(image.at(i));
            link.wait(kEchoWaitMs);
            // With an echoing cable these are the block's own sixteen bytes; a
            // read that finds nothing still counts as one of them.
            for (int i = 0; i < kBlockSize; ++i)
                link.take();
            link.wait(kBlockAckWaitMs);
            if (link.take() != kAcknowledge) {
                observer.progressClosed();
                return TransferOutcome::Failure;
            }
        }
        observer.progressClosed();
        progressOpen = false;
        link.wait(kFinalWriteWaitMs);
        return TransferOutcome::Success;
    } catch (const SerialLinkError &) {
        if (progressOpen)
            observer.progressClosed();
        return TransferOutcome::Failure;
    }
}

}  // namespace qtx
