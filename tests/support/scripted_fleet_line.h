// A scripted radio as a fleet's line, for the fleet tests and the fleet window's.
#pragma once

#include "support/scripted_radio.h"

#include <functional>

namespace qtx::test {

// The run's side of a scripted radio: closed until the radio's session opens
// it, as a serial port is. The test keeps the radio, to look at it afterwards;
// the run gets this and destroys it on the radio's own thread.
class ScriptedFleetLine : public RadioLine
{
public:
    ScriptedFleetLine(ScriptedRadio &radio, std::function<void(long now)> afterWait, std::function<void()> gone)
        : m_radio(radio)
        , m_afterWait(std::move(afterWait))
        , m_gone(std::move(gone))
    {
    }
    ~ScriptedFleetLine() override
    {
        if (m_gone)
            m_gone();
    }

    bool open(const QString &portSetting, int baud) override { return m_opened = m_radio.open(portSetting, baud); }
    void close() override
    {
        m_opened = false;
        m_radio.close();
    }
    bool isOpen() const override { return m_opened && m_radio.isOpen(); }
    QString portSetting() const override { return m_radio.portSetting(); }
    int baudRate() const override { return m_radio.baudRate(); }
    const OpenFailure &openFailure() const override { return m_radio.openFailure(); }
    QString device() const override { return m_opened ? m_radio.device() : QString(); }
    double clockMs() const override { return m_radio.clockMs(); }

    Result<> send(uint8_t byte) override { return m_radio.send(byte); }
    std::optional<uint8_t> take() override { return m_radio.take(); }
    int waiting() override { return m_radio.waiting(); }
    Result<> health() const override { return m_radio.health(); }
    void wait(int ms) override
    {
        m_radio.wait(ms);
        if (m_afterWait)
            m_afterWait(m_radio.now());
    }

private:
    ScriptedRadio &m_radio;
    std::function<void(long)> m_afterWait;
    std::function<void()> m_gone;
    bool m_opened = false;
};

}  // namespace qtx::test
