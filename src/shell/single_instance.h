#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalSocket;
class QLockFile;
class QSocketNotifier;

namespace qtx {

// Where the lock and the socket of `home`'s user live. It does not depend on
// XDG_RUNTIME_DIR, which one start may have and another not: two starts of one
// user must always meet in the same place. A folder `given` on purpose (the
// demo's, from QTX750_RUNTIME_DIR) is used instead, made absolute: starts
// given another folder never meet the user's running copy, as the demo must
// start its own programmer beside the one set to the real radio.
QString RuntimeFolderFor(const QString &home, const QString &given = QString());

// Makes `path` if it is missing (mode 0700) and checks that it is private: a
// folder itself (not a link), owned by this user, no access for group or
// others. Anyone else who can reach the lock or the socket could keep this
// user's copies from starting or listen for the files they hand over. False
// with the reason in `problem` when it is not.
bool MakePrivateFolder(const QString &path, QString *problem = nullptr);

// The private runtime folder of the user of this process (from HOME, or
// QTX750_RUNTIME_DIR when it is set), held to the same rules wherever it is;
// empty, with the reason in `problem`, when it cannot be made private.
QString RuntimeFolder(QString *problem = nullptr);

// Keeps a second copy of the program from running: a lock file in the private
// runtime folder. The system drops the lock with the process, and a lock left
// by a crashed copy is taken over.
class SingleInstanceLock
{
public:
    explicit SingleInstanceLock(const QString &folder);
    ~SingleInstanceLock();

    // True when this copy now holds the lock; false when another copy does.
    bool tryLock();

    // The process that holds the lock (0 when that cannot be read).
    qint64 holder() const;

    QString path() const { return m_path; }

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};

// The running copy's door for later starts: a local socket beside the lock. A
// later copy sends one line, the file it was given (empty: only come forward);
// the running copy reports it with `requested` and answers, so the later copy
// knows it was heard before it ends. The door stays open for as long as the
// copy runs, even when a knock cannot be taken for a while (no file handles
// left): the later copy waits in the queue until one is free.
class InstanceServer : public QObject
{
    Q_OBJECT
public:
    explicit InstanceServer(const QString &folder, QObject *parent = nullptr);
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
    int m_listener = -1;
    QSocketNotifier *m_notifier = nullptr;
};

// A later copy: hands `path` (absolute; empty to only bring the running copy
// forward) to the copy that holds the lock. False when no running copy took it
// within `timeoutMs`: the copy holding the lock may still be starting, so a
// refused connection is tried again until then.
bool TellRunningCopy(const QString &path, const QString &folder, int timeoutMs = 3000);

}  // namespace qtx
