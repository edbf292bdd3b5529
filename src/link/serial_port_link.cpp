#include "link/serial_port_link.h"

#include "transfer/radio_protocol.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#endif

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

#ifdef Q_OS_UNIX

QString SystemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A descriptor of our own on the device, closed when this goes.
class Descriptor
{
public:
    explicit Descriptor(const QString &device)
        : m_fd(::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC))
        , m_error(m_fd < 0 ? errno : 0)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int fd() const { return m_fd; }
    // Why it would not open; 0 when it did.
    int error() const { return m_error; }

private:
    int m_fd;
    int m_error;
};

// Whether a program holds a flock on the device `probe` is open on. The lock
// taken to find out is let go at once.
bool FlockTaken(const Descriptor &probe)
{
    if (probe.fd() < 0)
        return false;
    if (::flock(probe.fd(), LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK;
    ::flock(probe.fd(), LOCK_UN);
    return false;
}

// Whether the line on `fd` is really gone, after the port reported a read or
// write that failed, and the system's words for why; nothing while it is there.
// The port reports a read that found nothing (another program took the bytes
// between the system saying they were there and the read) as it reports a
// hang-up, with whatever error some earlier call left behind; so the line is
// asked again here. A byte found meanwhile is handed back to the port.
std::optional<QString> LineGone(int fd, QSerialPort &port)
{
    pollfd line{fd, POLLIN, 0};
    if (::poll(&line, 1, 0) < 0)
        return errno == EINTR ? std::nullopt : std::optional<QString>(SystemText(errno));
    if (line.revents & POLLNVAL)
        return SystemText(EBADF);
    if (!(line.revents & (POLLIN | POLLHUP | POLLERR)))
        return std::nullopt;
    char byte = 0;
    const ssize_t n = ::read(fd, &byte, 1);
    if (n == 1) {
        port.ungetChar(byte);
        return std::nullopt;
    }
    if (n < 0)
        return errno == EAGAIN || errno == EINTR ? std::nullopt : std::optional<QString>(SystemText(errno));
    if (!(line.revents & (POLLHUP | POLLERR)))
        return std::nullopt;
    // The end of the file: the system hung the line up. A read says so without
    // an error; asking the line how much waits fails with the system's reason.
    int queued = 0;
    if (::ioctl(fd, FIONREAD, &queued) != 0)
        return SystemText(errno);
    return QStringLiteral("the line hung up");
}

#endif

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
#ifdef Q_OS_UNIX
    // Another program on the line would take the radio's bytes: it is found
    // before the port is touched. Its lock files stay; QSerialPort would
    // remove some of a live process (one with only the number in it) and
    // refuse others of a process long ended (the number in binary), so those
    // of ended processes are removed here first.
    if (const QString holder = OtherHolder(device); !holder.isEmpty()) {
        m_failure = InUseFailure(device, holder);
        return false;
    }
    // Kept open until the port is, so the device is never closed in between
    // (a real port would drop its modem lines).
    const Descriptor probe(device);
    if (FlockTaken(probe)) {
        m_failure = InUseFailure(device, FlockHolder(device));
        return false;
    }
    // Another program opened it for itself alone.
    if (probe.error() == EBUSY) {
        m_failure = InUseFailure(device, PortHolder(device));
        return false;
    }
    RemoveStaleLockFiles(device);
#endif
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
#ifdef Q_OS_UNIX
    // Ours alone while open: a flock refuses programs that ask for one (and a
    // second copy of this one, even run by root), the exclusive mode refuses any
    // other open by an ordinary user (QSerialPort asks for that mode as well;
    // this does not rely on it). QSerialPort's close lets go of both.
    const int fd = int(m_port->handle());
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        m_port->close();
        m_failure = InUseFailure(device, FlockHolder(device));
        return false;
    }
    ::ioctl(fd, TIOCEXCL);
#endif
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
#ifdef Q_OS_UNIX
    const std::optional<QString> gone = LineGone(int(m_port->handle()), *m_port);
    if (!gone) {
        m_port->clearError();
        return;
    }
    const QString why = *gone;
#else
    const QString why = m_port->errorString();
#endif
    // A clause, like every other detail of a failure: callers put it in their sentences.
    m_lost = QStringLiteral("%1 went away (%2)").arg(m_device, why);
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
