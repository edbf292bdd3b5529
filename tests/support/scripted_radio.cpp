#include "support/scripted_radio.h"

namespace qtx::test {

QString Hex(uint8_t byte)
{
    return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0'));
}

ScriptedRadio::ScriptedRadio(const RadioScript &script, QStringList *log)
    : m_script(script)
    , m_log(log)
{
    for (uint8_t b : m_script.staleBytes)
        arrive(0, b);
}

void ScriptedRadio::arrive(long at, uint8_t byte, bool fromRadio)
{
    m_incoming.emplace(at, byte);
    if (fromRadio)
        ++m_radioBytes;
}

bool ScriptedRadio::lost() const
{
    return !m_open || (m_script.lostAtMs >= 0 && m_now >= m_script.lostAtMs && !m_pluggedBackIn);
}

bool ScriptedRadio::open(const QString &portSetting, int baud)
{
    ++m_opens;
    m_portSetting = portSetting;
    m_baud = baud;
    m_openFailure = OpenFailure();
    if (m_log)
        m_log->append(QStringLiteral("open %1 at %2").arg(portSetting).arg(baud));
    if (m_script.openFails) {
        m_open = false;
        m_openFailure = *m_script.openFails;
        return false;
    }
    if (m_script.lostAtMs >= 0 && m_now >= m_script.lostAtMs)
        m_pluggedBackIn = true;
    m_open = true;
    return true;
}

void ScriptedRadio::close()
{
    m_open = false;
    if (m_log)
        m_log->append(QStringLiteral("close"));
}

Result<> ScriptedRadio::health() const
{
    if (!m_open)
        return Fail("the serial port is not open");
    if (lost())
        return Fail("the device went away");
    return {};
}

Result<> ScriptedRadio::send(uint8_t byte)
{
    if (lost()) {
        if (m_log)
            m_log->append(QStringLiteral("send fails: line lost"));
        return Fail("the device went away");
    }
    if (int(m_sent.size()) == m_script.failAtSend) {
        if (m_log)
            m_log->append(QStringLiteral("send fails"));
        return Fail("scripted line failure");
    }
    m_sent.push_back({m_now, byte});
    if (m_log)
        m_log->append(QStringLiteral("send ") + Hex(byte));
    // The cable returns the byte before the radio can answer it.
    for (int i = 0; i < m_script.echoCount; ++i)
        arrive(m_now, byte, false);
    radioHears(byte);
    return {};
}

void ScriptedRadio::radioHears(uint8_t byte)
{
    if (m_state == State::Receiving) {
        m_collected.push_back(byte);
        if (m_collected.size() % kBlockSize != 0)
            return;
        const int block = int(m_collected.size()) / kBlockSize - 1;
        for (uint8_t stray : m_script.strayAfterBlock)
            arrive(m_now, stray);
        if (block < m_script.blocksAcknowledged)
            arrive(m_now + m_script.ackDelayMs, m_script.blockAck);
        if (int(m_collected.size()) == kImageSize) {
            MemoryImage image;
            for (int i = 0; i < kImageSize; ++i)
                image.set(i, m_collected[size_t(i)]);
            if (m_script.corruptStoredByte >= 0)
                image.set(m_script.corruptStoredByte, uint8_t(~image.at(m_script.corruptStoredByte)));
            m_stored = image;
            m_state = State::Idle;
        }
        return;
    }
    if ((byte != kReadCommand && byte != kWriteCommand) || !m_script.reply)
        return;
    const long replyAt = m_now + m_script.replyDelayMs;
    arrive(replyAt, *m_script.reply);
    if (*m_script.reply != kAcknowledge)
        return;
    if (byte == kWriteCommand) {
        m_state = State::Receiving;
        m_collected.clear();
        return;
    }
    const MemoryImage &held = m_stored ? *m_stored : m_script.image;
    long at = replyAt;
    for (int i = 0; i < m_script.imageBytesSent && i < kImageSize; ++i) {
        at += m_script.byteIntervalMs;
        arrive(at, held.at(i));
    }
    for (int i = 0; i < m_script.surplusBytes; ++i) {
        at += m_script.byteIntervalMs;
        arrive(at, uint8_t(0xA5));
    }
}

std::optional<uint8_t> ScriptedRadio::take()
{
    ++m_takes;
    // A lost line gives nothing, whatever had arrived.
    if (lost()) {
        if (m_log)
            m_log->append(QStringLiteral("take none: line lost"));
        return std::nullopt;
    }
    std::optional<uint8_t> byte;
    if (!m_incoming.empty() && m_incoming.begin()->first <= m_now) {
        byte = m_incoming.begin()->second;
        m_incoming.erase(m_incoming.begin());
    }
    if (m_log)
        m_log->append(QStringLiteral("take ") + (byte ? Hex(*byte) : QStringLiteral("none")));
    return byte;
}

int ScriptedRadio::waiting()
{
    if (lost())
        return 0;
    int count = 0;
    for (auto it = m_incoming.begin(); it != m_incoming.end() && it->first <= m_now; ++it)
        ++count;
    return count;
}

void ScriptedRadio::wait(int ms)
{
    m_waits.push_back(ms);
    m_now += ms;
    if (m_log)
        m_log->append(QStringLiteral("wait %1").arg(ms));
}

}  // namespace qtx::test
