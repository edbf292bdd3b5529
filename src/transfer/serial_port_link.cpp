#include "transfer/serial_port_link.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <thread>

namespace qtx {

namespace {

constexpr int kNumberedPorts = 8;


bool NamesDevice(const QString &text)
{
#ifdef Q_OS_WIN
    return text.startsWith(QLatin1String("COM"), Qt::CaseInsensitive)
        || text.startsWith(QLatin1String("\\\\.\\"));
#else
    return text.startsWith(QLatin1String("/dev/"));
#endif
}

}  // namespace

void Delay(int ms)
{
    // The event loop keeps the windows working for all but the last couple of
    // milliseconds; its timers count whole milliseconds and tend to fire up to
    // one late, which over a read's 128 waits would add a tenth of a second. The
    // remainder is slept exactly. A timer that fires early is caught by the clock.
    constexpr qint64 kFineNs = 2000000;
    QElapsedTimer clock;
    clock.start();
    const qint64 wanted = qint64(ms) * 1000000;
    for (;;) {
        const qint64 left = wanted - clock.nsecsElapsed();
        if (left <= 0)
            return;
        if (left <= kFineNs) {
            std::this_thread::sleep_for(std::chrono::nanoseconds(left));
            continue;
        }
        QEventLoop loop;
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(int((left - kFineNs) / 1000000));
        loop.exec();
    }
}

SerialPortLink::SerialPortLink(QObject *parent)
    : QObject(parent)
    , m_port(std::make_unique<QSerialPort>())
{
}

SerialPortLink::~SerialPortLink() = default;

QString SerialPortLink::deviceForPort(const QString &portSetting)
{
    const QString text = portSetting.trimmed();
    if (NamesDevice(text))
        return text;
    bool isNumber = false;
    const int number = text.toInt(&isNumber);
    if (!isNumber || number < 1 || number > kNumberedPorts)
        return QString();
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(number);
#else
    return QStringLiteral("/dev/ttyS%1").arg(number - 1);
#endif
}

QString SerialPortLink::describeOpenError(QSerialPort::SerialPortError error, const QString &device,
                                          const QString &systemText)
{
    switch (error) {
    case QSerialPort::PermissionError:
#ifdef Q_OS_WIN
        return QStringLiteral("%1 is in use by another program or may not be opened (%2).")
            .arg(device, systemText);
#else
        return QStringLiteral("No permission to open %1 (%2). The user must be a member of the group "
                              "that owns the device, \"dialout\" on Debian: run "
                              "`sudo usermod -aG dialout $USER`, then log out and in again.")
            .arg(device, systemText);
#endif
    case QSerialPort::DeviceNotFoundError:
        return QStringLiteral("%1 does not exist (%2).").arg(device, systemText);
    default:
        return QStringLiteral("%1 could not be opened (%2).").arg(device, systemText);
    }
}

bool SerialPortLink::open(const QString &portSetting, int baud)
{
    close();
    m_errorDetail.clear();
    const QString device = deviceForPort(portSetting);
    if (device.isEmpty()) {
        m_errorDetail = QStringLiteral("\"%1\" names no serial port: give 1 to 8 or a device such as %2.")
                            .arg(portSetting,
#ifdef Q_OS_WIN
                                 QStringLiteral("COM3"));
#else
                                 QStringLiteral("/dev/ttyUSB0"));
#endif
        return false;
    }
    m_port->setPortName(device);
    // Only the speed and 8N1 are set; handshaking and the modem lines keep the
    // system's defaults, which also lets a pseudo-terminal stand in for the cable.
    if (!m_port->setBaudRate(baud) || !m_port->setDataBits(QSerialPort::Data8)
        || !m_port->setParity(QSerialPort::NoParity) || !m_port->setStopBits(QSerialPort::OneStop)
        || !m_port->setFlowControl(QSerialPort::NoFlowControl)
        || !m_port->open(QIODevice::ReadWrite)) {
        m_errorDetail = describeOpenError(m_port->error(), device, m_port->errorString());
        m_port->close();
        m_port->clearError();
        return false;
    }
    m_device = device;
    return true;
}

void SerialPortLink::close()
{
    if (m_port->isOpen())
        m_port->close();
}

bool SerialPortLink::isOpen() const
{
    return m_port->isOpen();
}

QString SerialPortLink::device() const
{
    return m_port->isOpen() ? m_device : QString();
}

Result<> SerialPortLink::send(uint8_t byte)
{
    if (!m_port->isOpen())
        return Fail("the serial port is not open");
    if (!m_port->putChar(char(byte)))
        return Fail(m_port->errorString().toStdString());
    // Hand the byte to the system now without waiting for it to leave: the
    // write's half-block pacing depends on send returning at once.
    m_port->flush();
    if (m_trace)
        m_trace('>', byte);
    return {};
}

std::optional<uint8_t> SerialPortLink::take()
{
    if (!m_port->isOpen())
        return std::nullopt;
    if (m_port->bytesAvailable() == 0)
        m_port->waitForReadyRead(0);
    char c = 0;
    if (!m_port->getChar(&c))
        return std::nullopt;
    const auto byte = uint8_t(c);
    if (m_trace)
        m_trace('<', byte);
    return byte;
}

int SerialPortLink::waiting()
{
    if (!m_port->isOpen())
        return 0;
    if (m_port->bytesAvailable() == 0)
        m_port->waitForReadyRead(0);
    return int(m_port->bytesAvailable());
}

void SerialPortLink::wait(int ms)
{
    Delay(ms);
}

}  // namespace qtx
