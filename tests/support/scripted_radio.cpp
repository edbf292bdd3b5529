/*
 * Plays a radio and its cable on a virtual clock. Every byte due to arrive goes into `m_incoming`,
 * keyed by the time it arrives. send() adds the cable's echoes and the replies the radio model
 * schedules. take() and waiting() look only at entries due by `m_now`, which only wait() moves
 * forward. lost() gates every call.
 */
#include "support/scripted_radio.h"

namespace qtx::test {

namespace {

// The radio's part of a script; the cable's part stays with the link.
sim::RadioBehaviour RadioOf(const RadioScript &script)
{
    sim::RadioBehaviour radio;
    radio.reply = script.reply;
    radio.replyDelay = sim::Millis(script.replyDelayMs);
    radio.imageBytesSent = script.imageBytesSent;
    radio.surplusBytes = script.surplusBytes;
    radio.doubledByte = script.doubledByte;
    radio.bytePace = sim::Millis(script.byteIntervalMs);
    radio.blocksAcknowledged = script.blocksAcknowledged;
    radio.blockAck = script.blockAck;
    radio.ackDelay = sim::Millis(script.ackDelayMs);
    radio.corruptStoredByte = script.corruptStoredByte;
    radio.radioBaud = script.radioBaud;
    return radio;
}

}  // namespace

QString Hex(uint8_t byte)
{
    return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0'));
}

ScriptedRadio::ScriptedRadio(const RadioScript &script, QStringList *log)
    : m_script(script)
    , m_log(log)
    , m_radio(RadioOf(script), script.image)
{
    // Stale byte k arrives at k times the interval. With an interval of 10, three bytes come at 0,
    // 10 and 20. With 0 they are all waiting at once.
    long at = 0;
    for (uint8_t b : m_script.staleBytes) {
        arrive(at, b);
        at += m_script.staleIntervalMs;
    }
}

void ScriptedRadio::arrive(long at, uint8_t byte, bool fromRadio)
{
    m_incoming.emplace(at, std::make_pair(byte, fromRadio));
    // Echoes pass false, so radioBytesOnLine() counts only the radio's own bytes.
    if (fromRadio)
        ++m_radioBytes;
}

std::optional<uint8_t> ScriptedRadio::seen(const std::pair<uint8_t, bool> &incoming) const
{
    // A line handed straight to the protocol was never opened at a speed: it runs at the radio's.
    if (!incoming.second || m_baud <= 0)
        return incoming.first;
    return m_radio.seenAt(m_baud, incoming.first);
}

bool ScriptedRadio::lost() const
{
    // The line counts as lost while it is closed. It is also lost from `lostAtMs` on, until an
    // open() at or after that time plugs it back in for good.
    return !m_open || (m_script.lostAtMs >= 0 && m_now >= m_script.lostAtMs && !m_pluggedBackIn);
}

bool ScriptedRadio::open(const QString &portSetting, int baud)
{
    ++m_opens;
    m_portSetting = portSetting;
    m_baud = baud;
    // Each open() clears the last failure, so openFailure() describes only this attempt.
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
    // The hook runs before the lost and scripted-failure checks. Its count is the bytes already
    // accepted, since a failed send adds nothing to `m_sent`.
    if (m_onSend)
        m_onSend(int(m_sent.size()));
    if (lost()) {
        if (m_log)
            m_log->append(QStringLiteral("send fails: line lost"));
        return Fail("the device went away");
    }
    // A failed send leaves `m_sent` as it was. With failAtSend 3, the fourth send fails, and so
    // does every send after it.
    if (int(m_sent.size()) == m_script.failAtSend) {
        if (m_log)
            m_log->append(QStringLiteral("send fails"));
        return Fail("scripted line failure");
    }
    m_sent.push_back({m_now, byte});
    if (m_log)
        m_log->append(QStringLiteral("send ") + Hex(byte));
    // The cable returns the byte as the radio hears it, before the radio can answer it.
    const long heardAt = m_now + m_script.lineLagMs;
    // Echoes are queued before the radio's replies. Entries with the same time keep their order,
    // so an echo due at the same moment comes out first.
    for (int i = 0; i < m_script.echoCount; ++i)
        arrive(heardAt, byte, false);
    radioHears(byte, heardAt);
    return {};
}

void ScriptedRadio::radioHears(uint8_t byte, long at)
{
    const sim::Hearing hearing = m_radio.hear(byte, sim::Millis(at));
    // The line's strays come as the block ends, before the radio's acknowledge.
    if (hearing.blockEnded >= 0) {
        // Strays go in at the block end's own time and before the emissions. So even a reply with
        // no delay follows them.
        for (uint8_t stray : m_script.strayAfterBlock)
            arrive(at, stray);
    }
    for (const sim::Emission &emission : hearing.emissions)
        arrive(at + long(std::chrono::duration_cast<sim::Millis>(emission.after).count()), emission.byte);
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
    // Bytes that seen() drops at this speed are erased and skipped, and the loop goes on to the
    // next due byte.
    while (!byte && !m_incoming.empty() && m_incoming.begin()->first <= m_now) {
        byte = seen(m_incoming.begin()->second);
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
    // Counts what take() would deliver without removing anything, so dropped bytes are not
    // counted.
    for (auto it = m_incoming.begin(); it != m_incoming.end() && it->first <= m_now; ++it)
        count += seen(it->second) ? 1 : 0;
    return count;
}

void ScriptedRadio::wait(int ms)
{
    m_waits.push_back(ms);
    // Only moves the clock; bytes that fall due are handed out by later take() calls.
    m_now += ms;
    if (m_log)
        m_log->append(QStringLiteral("wait %1").arg(ms));
}

}  // namespace qtx::test
