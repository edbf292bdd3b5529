#include "shell/single_instance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace qtx {

namespace {

const QString kSocketName = QStringLiteral("qtx750.socket");

// A request is one path, percent-encoded, and a line end; anything longer is not from us.
constexpr qint64 kLongestRequest = 64 * 1024;
// A later copy that connects and then says nothing is let go after this.
constexpr int kRequestTimeoutMs = 5000;
// Out of file handles, the running copy asks again this much later: the later
// copy waits in the socket's queue meanwhile.
constexpr int kAcceptRetryMs = 100;

QString SocketPath(const QString &folder)
{
    return QDir(folder).filePath(kSocketName);
}

}  // namespace

QString RuntimeFolderFor(const QString &home, const QString &given)
{
    if (!given.isEmpty())
        return QFileInfo(given).absoluteFilePath();
    return QDir(home).filePath(QStringLiteral(".cache/qtx750-runtime"));
}

bool MakePrivateFolder(const QString &path, QString *problem)
{
    const auto refuse = [&](const QString &why) {
        if (problem)
            *problem = QStringLiteral("%1 %2").arg(QDir::toNativeSeparators(path), why);
        return false;
    };
    const QByteArray name = QFile::encodeName(path);
    const QFileInfo info(path);
    if (!QDir().mkpath(info.path()))
        return refuse(QStringLiteral("cannot be made: its parent folder cannot be made"));
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return refuse(QStringLiteral("cannot be made: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    // Not followed: a link here could lead anywhere, a shared folder included.
    struct stat status = {};
    if (::lstat(name.constData(), &status) != 0)
        return refuse(QStringLiteral("cannot be read: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    if (!S_ISDIR(status.st_mode))
        return refuse(QStringLiteral("is not a folder"));
    if (status.st_uid != ::geteuid())
        return refuse(QStringLiteral("belongs to another user"));
    if ((status.st_mode & 077) != 0)
        return refuse(
            QStringLiteral("is open to other users (mode %1)").arg(status.st_mode & 0777, 3, 8, QLatin1Char('0')));
    return true;
}

QString RuntimeFolder(QString *problem)
{
    const QString folder = RuntimeFolderFor(QDir::homePath(), qEnvironmentVariable("QTX750_RUNTIME_DIR"));
    return MakePrivateFolder(folder, problem) ? folder : QString();
}

SingleInstanceLock::SingleInstanceLock(const QString &folder)
    : m_path(QDir(folder).filePath(QStringLiteral("qtx750.lock")))
    , m_lock(std::make_unique<QLockFile>(m_path))
{
    // A lock is stale only when its process is gone, never merely old: the
    // first copy may run for days.
    m_lock->setStaleLockTime(0);
}

SingleInstanceLock::~SingleInstanceLock() = default;

bool SingleInstanceLock::tryLock()
{
    return m_lock->isLocked() || m_lock->tryLock(0);
}

qint64 SingleInstanceLock::holder() const
{
    qint64 pid = 0;
    QString host;
    QString application;
    return m_lock->getLockInfo(&pid, &host, &application) ? pid : 0;
}

InstanceServer::InstanceServer(const QString &folder, QObject *parent) : QObject(parent), m_path(SocketPath(folder)) {}

InstanceServer::~InstanceServer()
{
    if (m_listener < 0)
        return;
    ::close(m_listener);
    // Nobody will answer on it any more.
    ::unlink(QFile::encodeName(m_path).constData());
}

bool InstanceServer::listen()
{
    const QByteArray name = QFile::encodeName(m_path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (m_listener >= 0 || name.size() >= qsizetype(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    // The lock is ours, so whatever socket file is there belongs to a copy that
    // is gone: nobody answers on it any more.
    ::unlink(name.constData());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0)
        return false;
    // Only this user's copies may knock: the folder is private, and so is the socket.
    if (::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || ::chmod(name.constData(), 0600) != 0 || ::listen(listener, SOMAXCONN) != 0) {
        ::close(listener);
        return false;
    }
    m_listener = listener;
    m_notifier = new QSocketNotifier(qintptr(m_listener), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &InstanceServer::takeConnection);
    return true;
}

void InstanceServer::takeConnection()
{
    for (;;) {
        const int descriptor = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (descriptor < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            // No handle for it now (EMFILE, ENFILE, ENOMEM): the knock stays in
            // the queue, and the socket stays open for it. Asking again at once
            // would only spin.
            m_notifier->setEnabled(false);
            QTimer::singleShot(kAcceptRetryMs, this, [this] { m_notifier->setEnabled(true); });
            return;
        }
        auto *socket = new QLocalSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            ::close(descriptor);
            delete socket;
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        QTimer::singleShot(kRequestTimeoutMs, socket, [socket] { socket->abort(); });
        if (socket->bytesAvailable() > 0)
            readRequest(socket);
    }
}

void InstanceServer::readRequest(QLocalSocket *socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kLongestRequest)
            socket->abort();
        return;
    }
    const QString path =
        QString::fromUtf8(QByteArray::fromPercentEncoding(socket->readLine(kLongestRequest).trimmed()));
    // Answer first: the later copy may end as soon as it hears back, whatever
    // opening the file asks of the user here.
    socket->write("ok\n");
    socket->flush();
    socket->disconnectFromServer();
    emit requested(path);
}

bool TellRunningCopy(const QString &path, const QString &folder, int timeoutMs)
{
    const QString socketPath = SocketPath(folder);
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0))))
            break;
        if (deadline.hasExpired())
            return false;
        // The first copy takes the lock a moment before it listens.
        QThread::msleep(50);
    }
    // Percent-encoded, so a path holding a line end is still one line.
    socket.write(path.toUtf8().toPercentEncoding("/") + '\n');
    if (!socket.waitForBytesWritten(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0))))
        return false;
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return false;
    }
    return socket.readLine().startsWith("ok");
}

}  // namespace qtx
