#pragma once

#include "transfer/serial_link.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

#include <functional>
#include <memory>

namespace qtx {

// Line speeds: the port opens at 300 baud at start-up, at 9600 from the port window.
constexpr int kStartupBaud = 300;
constexpr int kPortWindowBaud = 9600;

// Waits at least `ms` milliseconds in an event loop, so windows keep working and
// the processor stays idle.
void Delay(int ms);

// The serial programming cable on a QSerialPort, 8N1, no handshaking. A QObject
// only so that a window can own it; it has no signals of its own.
class SerialPortLink : public QObject, public SerialLink
{
public:
    explicit SerialPortLink(QObject *parent = nullptr);
    ~SerialPortLink() override;

    // "1".."8" name the machine's first eight serial ports (/dev/ttyS0.. on Linux,
    // COM1.. on Windows); a text naming a device (/dev/ttyUSB0, a pseudo-terminal)
    // is used as it is; anything else gives an empty text.
    static QString deviceForPort(const QString &portSetting);

    // Opens the port at `baud`, 8 data bits, no parity, 1 stop bit. On failure the
    // port stays closed and errorDetail() says why (for a permission failure, how
    // to get access).
    bool open(const QString &portSetting, int baud);
    void close();
    bool isOpen() const;
    QString errorDetail() const { return m_errorDetail; }
    // The device the port was opened on (empty while closed).
    QString device() const;

    // The explanation shown beside "Error Opening Com Port" for an open that
    // failed with `error` on `device`; `systemText` is the system's own words.
    static QString describeOpenError(QSerialPort::SerialPortError error, const QString &device,
                                     const QString &systemText);

    // Every byte sent ('>') and received ('<'), for diagnosing cables.
    void setTrace(std::function<void(char direction, uint8_t byte)> trace) { m_trace = std::move(trace); }

    // send() fails when the port is not open or refuses the byte.
    Result<> send(uint8_t byte) override;
    std::optional<uint8_t> take() override;
    int waiting() override;
    void wait(int ms) override;

private:
    std::unique_ptr<QSerialPort> m_port;
    QString m_device;
    QString m_errorDetail;
    std::function<void(char, uint8_t)> m_trace;
};

}  // namespace qtx
