#pragma once

#include "link/port_diagnosis.h"
#include "link/radio_line.h"
#include "transfer/radio_protocol.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QSerialPort>
#include <QString>

#include <functional>
#include <memory>

namespace qtx {

// The port window opens the port at 9600 baud; start-up at the stored BaudRate
// setting, 9600 unless a user changed it. (At 300 baud a block's sixteen bytes
// need 533 ms on the wire, longer than the write allows before it reads the
// acknowledge, so no write could ever succeed at that speed.)
constexpr int kPortWindowBaud = kProgrammerBaud;

// Waits at least `ms` milliseconds with the processor idle: on the
// application's thread in an event loop, so windows keep working; on any other
// thread asleep, so nothing posted to that thread is handled meanwhile.
void Delay(int ms);

// The serial programming cable on a QSerialPort, 8N1, no handshaking. A QObject
// only so that a window can own it; it has no signals of its own.
class SerialPortLink : public QObject, public RadioLine
{
public:
    explicit SerialPortLink(QObject *parent = nullptr);
    ~SerialPortLink() override;

    // "1".."8" name the machine's first eight serial ports (/dev/ttyS0.. on Linux,
    // COM1.. on Windows); a text naming a device by its absolute path (/dev/ttyUSB0,
    // a pseudo-terminal, a link to either) is used as it is; anything else gives
    // an empty text.
    static QString deviceForPort(const QString &portSetting);

    // Opens the port at `baud` (a standard rate), 8 data bits, no parity, 1 stop
    // bit. On failure the port stays closed and openFailure() says why. The port
    // and speed are remembered either way, so a transfer can open it again after
    // the device went away and came back.
    bool open(const QString &portSetting, int baud) override;
    void close() override;
    // False as soon as the device has hung up or gone away, even before the
    // port has been closed behind it.
    bool isOpen() const override;
    // The port and speed last tried; empty and 0 before the first open().
    QString portSetting() const override { return m_portSetting; }
    int baudRate() const override { return m_baud; }
    // Why the last open() failed.
    const OpenFailure &openFailure() const override { return m_failure; }
    QString errorDetail() const { return m_failure.detail(); }
    // Why an open port closed by itself (the device hung up or went away); empty
    // while it is open or was closed on purpose.
    QString lostReason() const { return m_lost; }
    // The device the port was opened on (empty while closed).
    QString device() const override;
    // The monotonic clock since the link was made.
    double clockMs() const override { return double(m_clock.nsecsElapsed()) / 1e6; }

    // Every byte sent ('>') and received ('<'), for diagnosing cables.
    void setTrace(std::function<void(char direction, uint8_t byte)> trace) { m_trace = std::move(trace); }

    // send() fails when the port is not open (closed, never opened, or lost to
    // a hang-up) or refuses the byte; take() then gives nothing, waiting() 0,
    // and health() says why.
    Result<> send(uint8_t byte) override;
    std::optional<uint8_t> take() override;
    int waiting() override;
    void wait(int ms) override;
    Result<> health() const override;

private:
    void lineFailed(QSerialPort::SerialPortError error);

    std::unique_ptr<QSerialPort> m_port;
    QString m_device;
    QString m_portSetting;
    int m_baud = 0;
    OpenFailure m_failure;
    QString m_lost;
    std::function<void(char, uint8_t)> m_trace;
    QElapsedTimer m_clock;
};

}  // namespace qtx
