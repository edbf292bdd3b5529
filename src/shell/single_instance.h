#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace qtx {

// Keeps a second copy of the program from running: a lock file in the user's
// runtime folder (the temporary folder where there is none). The system drops
// the lock with the process, and a lock left by a crashed copy is taken over.
class SingleInstanceLock
{
public:
    // `folder` empty: the user's runtime folder.
    explicit SingleInstanceLock(const QString &folder = QString());
    ~SingleInstanceLock();

    // True when this copy now holds the lock; false when another copy does.
    bool tryLock();

    QString path() const { return m_path; }

    static QString defaultFolder();

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};

// The running copy's door for later starts: a local socket beside the lock. A
// later copy sends one line, the file it was given (empty: only come forward);
// the running copy reports it with `requested` and answers, so the later copy
// knows it was heard before it ends.
class InstanceServer : public QObject
{
    Q_OBJECT
public:
    // `folder` empty: the user's runtime folder.
    explicit InstanceServer(const QString &folder = QString(), QObject *parent = nullptr);
    ~InstanceServer() override;

    // Listens for later copies. Call only while holding the lock: a socket left
    // behind by a crashed copy is removed first, so it never blocks a new start.
    bool listen();

    QString socketPath() const { return m_path; }

signals:
    void requested(const QString &path);

private:
    void takeConnection();
    void readRequest(QLocalSocket *socket);

    QString m_path;
    QLocalServer *m_server;
};

// A later copy: hands `path` (absolute; empty to only bring the running copy
// forward) to the copy that holds the lock. False when no running copy took it
// within `timeoutMs`: the copy holding the lock may still be starting, so a
// refused connection is tried again until then.
bool TellRunningCopy(const QString &path, const QString &folder = QString(), int timeoutMs = 3000);

}  // namespace qtx
