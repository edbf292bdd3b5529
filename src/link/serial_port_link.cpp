#include "link/serial_port_link.h"

#include "transfer/radio_protocol.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <thread>

namespace qtx {

namespace {

constexpr int kNumberedPorts = 8;

bool NamesDevice(const QString &text)
{
#ifdef Q_OS_WIN
    return text.startsWith(QLatin1String("COM"), Qt::CaseInsensitive) || text.startsWith(QLatin1String("\\\\.\\"));
#else
    // Any absolute path: /dev/ttyUSB0, a pseudo-terminal, or a link to a device
    // such as /dev/serial/by-id/... or one a simulator keeps.
    return text.startsWith(QLatin1Char('/'));
#endif
}

}  // namespace

void Delay(int ms)
{
    // Only the application's own thread has windows to keep working. A worker
    // thread (one radio of a fleet) runs no event loop and its link reads and
    // writes directly, so it just sleeps: turning an event loop for each wait
    // woke it for every byte that came in, up to a tenth of a core for a fleet
    // of sixteen.
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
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

SerialPortLink::SerialPortLink(QObject *parent) : QObject(parent), m_port(std::make_unique<QSerialPort>())
{
    connect(m_port.get(), &QSerialPort::errorOccurred, this, &SerialPortLink::lineFailed);
    m_clock.start();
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

bool SerialPortLink::open(const QString &portSetting, int baud)
{
    // Also forgets a line lost before; a port that fails to open records none.
    close();
    m_portSetting = portSetting;
    m_baud = baud;
    m_failure = OpenFailure();
    const QString device = deviceForPort(portSetting);
    if (device.isEmpty()) {
        m_failure = DiagnoseOpenFailure(portSetting, device, QSerialPort::DeviceNotFoundError, QString());
        return false;
    }
    // Any other speed leaves a real line at a rate the radio cannot follow (and
    // a pseudo-terminal at speed 0).
    if (!IsStandardBaudRate(baud)) {
        m_failure = BadSpeedFailure(baud);
        return false;
    }
    m_port->setPortName(device);
    // Only the speed and 8N1 are set; handshaking and the modem lines keep the
    // system's defaults, which also lets a pseudo-terminal stand in for the cable.
    if (!m_port->setBaudRate(baud) || !m_port->setDataBits(QSerialPort::Data8)
        || !m_port->setParity(QSerialPort::NoParity) || !m_port->setStopBits(QSerialPort::OneStop)
        || !m_port->setFlowControl(QSerialPort::NoFlowControl) || !m_port->open(QIODevice::ReadWrite)) {
        const QSerialPort::SerialPortError error = m_port->error();
        const QString systemText = m_port->errorString();
        m_port->close();
        m_port->clearError();
        m_failure = DiagnoseOpenFailure(portSetting, device, error, systemText);
        return false;
    }
    m_device = device;
    return true;
}

void SerialPortLink::close()
{
    if (m_port->isOpen())
        m_port->close();
    m_lost.clear();
}

bool SerialPortLink::isOpen() const
{
    return m_port->isOpen() && m_lost.isEmpty();
}

QString SerialPortLink::device() const
{
    return isOpen() ? m_device : QString();
}

void SerialPortLink::lineFailed(QSerialPort::SerialPortError error)
{
    // A hang-up (the far side closed, a USB cable pulled out) shows as a read or
    // write that fails, or as the device vanishing. The system reports it again
    // every time the port is polled, so it is closed at once: an idle program
    // would otherwise spend a whole core hearing it. The close waits for the
    // event loop because the port is in the middle of reporting.
    if (!m_port->isOpen() || !m_lost.isEmpty())
        return;
    if (error != QSerialPort::ReadError && error != QSerialPort::WriteError && error != QSerialPort::ResourceError
        && error != QSerialPort::DeviceNotFoundError)
        return;
    // A clause, like every other detail of a failure: callers put it in their sentences.
    m_lost = QStringLiteral("%1 went away (%2)").arg(m_device, m_port->errorString());
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_lost.isEmpty() && m_port->isOpen()) {
                m_port->close();
                m_port->clearError();
            }
        },
        Qt::QueuedConnection);
}

Result<> SerialPortLink::health() const
{
    if (!m_lost.isEmpty())
        return Fail(m_lost.toStdString());
    if (!m_port->isOpen())
        return Fail("the serial port is not open");
    return {};
}

Result<> SerialPortLink::send(uint8_t byte)
{
    if (const Result<> line = health(); !line)
        return line;
    if (!m_port->putChar(char(byte)))
        return Fail(m_port->errorString().toStdString());
    // Hand the byte to the system now without waiting for it to leave: the
    // write's half-block pacing depends on send returning at once.
    m_port->flush();
    // A device that went away refuses the byte while it is handed over.
    if (const Result<> line = health(); !line)
        return line;
    if (m_trace)
        m_trace('>', byte);
    return {};
}

std::optional<uint8_t> SerialPortLink::take()
{
    if (!health())
        return std::nullopt;
    if (m_port->bytesAvailable() == 0) {
        m_port->waitForReadyRead(0);
        // Bytes that came before a hang-up are lost with the line.
        if (!health())
            return std::nullopt;
    }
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
    if (!health())
        return 0;
    if (m_port->bytesAvailable() == 0) {
        m_port->waitForReadyRead(0);
        if (!health())
            return 0;
    }
    return int(m_port->bytesAvailable());
}

void SerialPortLink::wait(int ms)
{
    Delay(ms);
}

}  // namespace qtx
