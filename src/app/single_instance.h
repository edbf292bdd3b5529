#pragma once

#include <QString>

#include <memory>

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

}  // namespace qtx
