#pragma once

#include "image/memory_image.h"
#include "transfer/radio_protocol.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace qtx::sim {

using Millis = std::chrono::milliseconds;
using Nanos = std::chrono::nanoseconds;

// What a radio does, its faults included: everything about the radio itself
// and nothing about the cable (echo, stray characters, line time), which each
// driver of the model keeps in its own cable code.
struct RadioBehaviour
{
    std::optional<uint8_t> reply = kAcknowledge;  // answer to a command byte; nothing = silent
    Millis replyDelay{0};                         // from the command byte to the answer
    int imageBytesSent = kImageSize;              // a read: image bytes the radio sends before it stops
    int surplusBytes = 0;                         // a read: bytes it sends after the image
    int doubledByte = -1;                         // a read: this image byte is sent twice
    Millis bytePace{0};                           // a read: before each image byte; 0 sends them all at once
    int blocksAcknowledged = kBlockCount;         // a write: blocks the radio acknowledges
    uint8_t blockAck = kAcknowledge;              // a write: the block acknowledge byte
    Millis ackDelay{150};                         // a write: from a block's last byte to its acknowledge
    int corruptStoredByte = -1;                   // a write: this byte is stored inverted
    // A write that stops part way leaves the radio waiting for the rest; after a
    // pause longer than this it listens for commands again. Nothing: it waits for ever.
    std::optional<Millis> abandonWriteAfter = Millis(2000);
    int radioBaud = 0;  // 0: the radio follows whatever speed the line runs at
};

// The byte a surplus read sends after the image.
constexpr uint8_t kSurplusByte = 0xA5;

// One byte the radio puts on its wire, `after` the byte that caused it arrived.
struct Emission
{
    Nanos after;
    uint8_t byte;
};

// What the radio made of one byte it heard.
struct Hearing
{
    std::vector<Emission> emissions;  // in the order they go on the wire
    bool outsideWrite = false;        // heard as a possible command, not as data of a write
    int abandonedAfter = -1;          // bytes of a half-finished write given up before this byte
    int blockEnded = -1;              // a write: the block this byte completed
    bool imageStored = false;         // this byte completed a write; memory() now holds it
};

// A radio with no clock, no event loop and no input or output of its own: its
// driver tells it when each byte arrived and puts what it answers on a wire.
class RadioModel
{
public:
    // A radio holding `memory` (a blank radio holds a MemoryImage as constructed).
    explicit RadioModel(const RadioBehaviour &behaviour, const MemoryImage &memory = MemoryImage());

    // The radio hears `byte`, which arrived at `at` on its driver's clock.
    Hearing hear(uint8_t byte, Nanos at);

    // What the radio sends as `byte` reaches a program whose line runs at
    // `lineBaud`: as sent when the radio follows the line or runs at that speed;
    // 0x00 on a faster line (the radio's start bit alone outlasts a whole
    // character there); nothing on a slower one, where it passes unseen.
    std::optional<uint8_t> seenAt(int lineBaud, uint8_t byte) const;

    // Forgets an exchange in progress, as a radio whose cable was pulled.
    void reset() { m_collecting = false; }

    // The image a read returns: the one the radio started with, or the last one
    // a complete write stored.
    const MemoryImage &memory() const { return m_memory; }
    // The image a complete write stored, if one did.
    const std::optional<MemoryImage> &stored() const { return m_stored; }
    // In the middle of a write: the next byte is taken as its data.
    bool writing() const { return m_collecting; }

private:
    void answerCommand(uint8_t byte, Nanos at, Hearing &hearing);
    void collect(uint8_t byte, Nanos at, Hearing &hearing);

    RadioBehaviour m_behaviour;
    MemoryImage m_memory;
    std::optional<MemoryImage> m_stored;
    bool m_collecting = false;
    std::vector<uint8_t> m_collected;
    Nanos m_lastByte{0};
};

}  // namespace qtx::sim
