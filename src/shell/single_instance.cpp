#include "shell/single_instance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

namespace qtx {

namespace {

const QString kSocketName = QStringLiteral("qtx750.socket");

// A request is one path, percent-encoded, and a line end; anything longer is not from us.
constexpr qint64 kLongestRequest = 64 * 1024;
// A later copy that connects and then says nothing is let go after this.
constexpr int kRequestTimeoutMs = 5000;

QString SocketPath(const QString &folder)
{
    return QDir(folder.isEmpty() ? SingleInstanceLock::defaultFolder() : folder).filePath(kSocketName);
}

}  // namespace

SingleInstanceLock::SingleInstanceLock(const QString &folder)
    : m_path(QDir(folder.isEmpty() ? defaultFolder() : folder).filePath(QStringLiteral("qtx750.lock")))
    , m_lock(std::make_unique<QLockFile>(m_path))
{
    // A lock is stale only when its process is gone, never merely old: the
    // first copy may run for days.
    m_lock->setStaleLockTime(0);
}

SingleInstanceLock::~SingleInstanceLock() = default;

QString SingleInstanceLock::defaultFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        folder = QDir::tempPath();
    return folder;
}

bool SingleInstanceLock::tryLock()
{
    return m_lock->isLocked() || m_lock->tryLock(0);
}

InstanceServer::InstanceServer(const QString &folder, QObject *parent)
    : QObject(parent)
    , m_path(SocketPath(folder))
    , m_server(new QLocalServer(this))
{
    // Only this user's copies may knock: the runtime folder is the user's own,
    // but the temporary folder that stands in for it is not.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &InstanceServer::takeConnection);
}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::listen()
{
    // The lock is ours, so whatever socket file is there belongs to a copy that
    // is gone: nobody answers on it any more.
    QLocalServer::removeServer(m_path);
    return m_server->listen(m_path);
}

void InstanceServer::takeConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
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
