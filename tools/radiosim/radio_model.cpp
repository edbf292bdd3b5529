/*
 * Models the radio byte by byte: its driver passes each byte with its arrival time, and hear()
 * returns a Hearing whose emissions carry offsets from that arrival. Outside a write, a read or
 * write command gets the configured reply; an acknowledged read queues the image, an acknowledged
 * write switches to collecting data. Collecting acknowledges each full block and stores the image
 * once all kImageSize bytes have come. seenAt() is applied separately by the driver to each
 * emitted byte.
 */
#include "radio_model.h"

namespace qtx::sim {

RadioModel::RadioModel(const RadioBehaviour &behaviour, const MemoryImage &memory)
    : m_behaviour(behaviour)
    , m_memory(memory)
{
}

Hearing RadioModel::hear(uint8_t byte, Nanos at)
{
    Hearing hearing;
    // The pause is checked before the byte is used, so the byte after a long gap is taken as a
    // command.
    if (m_collecting && m_behaviour.abandonWriteAfter && at - m_lastByte > *m_behaviour.abandonWriteAfter) {
        hearing.abandonedAfter = int(m_collected.size());
        m_collecting = false;
    }
    if (m_collecting)
        collect(byte, at, hearing);
    else
        answerCommand(byte, at, hearing);
    return hearing;
}

void RadioModel::answerCommand(uint8_t byte, Nanos at, Hearing &hearing)
{
    hearing.outsideWrite = true;
    if ((byte != kReadCommand && byte != kWriteCommand) || !m_behaviour.reply)
        return;
    const Nanos replyAt = m_behaviour.replyDelay;
    hearing.emissions.push_back({replyAt, *m_behaviour.reply});
    if (*m_behaviour.reply != kAcknowledge)
        return;
    if (byte == kWriteCommand) {
        m_collecting = true;
        m_collected.clear();
        m_lastByte = at;
        return;
    }
    Nanos next = replyAt;
    for (int i = 0; i < m_behaviour.imageBytesSent && i < kImageSize; ++i) {
        // doubledByte -1 matches no index; doubledByte 5 makes a full read emit kImageSize + 1
        // bytes.
        for (int copy = 0; copy < (i == m_behaviour.doubledByte ? 2 : 1); ++copy) {
            next += m_behaviour.bytePace;
            hearing.emissions.push_back({next, m_memory.at(i)});
        }
    }
    for (int i = 0; i < m_behaviour.surplusBytes; ++i) {
        next += m_behaviour.bytePace;
        hearing.emissions.push_back({next, kSurplusByte});
    }
}

void RadioModel::collect(uint8_t byte, Nanos at, Hearing &hearing)
{
    m_lastByte = at;
    m_collected.push_back(byte);
    if (m_collected.size() % kBlockSize != 0)
        return;
    // The byte that brings the count to twice kBlockSize ends block 1.
    hearing.blockEnded = int(m_collected.size()) / kBlockSize - 1;
    // The radio's time to store the block.
    if (hearing.blockEnded < m_behaviour.blocksAcknowledged)
        hearing.emissions.push_back({m_behaviour.ackDelay, m_behaviour.blockAck});
    if (int(m_collected.size()) < kImageSize)
        return;
    m_collecting = false;
    for (int i = 0; i < kImageSize; ++i)
        m_memory.set(i, m_collected[size_t(i)]);
    // Inverted after the copy, so both memory() and stored() hold the corrupted byte.
    if (m_behaviour.corruptStoredByte >= 0)
        m_memory.set(m_behaviour.corruptStoredByte, uint8_t(~m_memory.at(m_behaviour.corruptStoredByte)));
    m_stored = m_memory;
    hearing.imageStored = true;
}

std::optional<uint8_t> RadioModel::seenAt(int lineBaud, uint8_t byte) const
{
    // A radioBaud of 0 follows any line speed.
    if (m_behaviour.radioBaud <= 0 || lineBaud == m_behaviour.radioBaud)
        return byte;
    if (lineBaud < m_behaviour.radioBaud)
        return std::nullopt;
    return uint8_t(0x00);
}

}  // namespace qtx::sim
