#pragma once

#include "image/result.h"

#include <cstdint>
#include <optional>

namespace qtx {

// What the protocol needs of a serial line. A real port and the scripted test
// radio both implement it; every byte value 0..255 travels unchanged.
class SerialLink
{
public:
    virtual ~SerialLink() = default;
    // Queues one byte for sending and returns at once. Fails when the line
    // does (a port that is not open, a write the system refuses), saying why.
    virtual Result<> send(uint8_t byte) = 0;
    // Removes and returns the next received byte, or nothing at once when none waits.
    virtual std::optional<uint8_t> take() = 0;
    // The number of received bytes waiting.
    virtual int waiting() = 0;
    // Returns after at least `ms` milliseconds; a window program keeps
    // handling its events meanwhile.
    virtual void wait(int ms) = 0;
    // Fails, saying why, once the line is gone for good: the device hung up or
    // went away (a USB cable pulled out). From then on take() gives nothing, so
    // a transfer asks here before it blames the radio for a missing byte.
    virtual Result<> health() const { return {}; }
};

}  // namespace qtx
