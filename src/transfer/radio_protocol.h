#pragma once

#include "image/memory_image.h"
#include "transfer/serial_link.h"

namespace qtx {

constexpr uint8_t kReadCommand = 0x17;
constexpr uint8_t kWriteCommand = 0x02;
constexpr uint8_t kAcknowledge = 0x06;

enum class TransferOutcome { Success, NotResponding, Failure };

// What the caller sees of a transfer while it runs: the window shows the
// progress window, the command-line tool a bar on stderr.
class TransferObserver
{
public:
    virtual ~TransferObserver() = default;
    virtual void progressShown() {}
    virtual void progressValue(int /*value 0..16*/) {}
    virtual void progressClosed() {}
};

// Discards every byte waiting in the receive buffer.
void FlushReceiveBuffer(SerialLink &link);

// Reads the radio's image into `received` (a staging copy: the caller replaces
// its image only on Success). An image that arrives complete but unusable
// (divider 0) is a Failure.
TransferOutcome ReadRadio(SerialLink &link, MemoryImage &received, TransferObserver &observer);

// Sends `image` to the radio in eight acknowledged blocks of sixteen bytes.
TransferOutcome WriteRadio(SerialLink &link, const MemoryImage &image, TransferObserver &observer);

}  // namespace qtx
