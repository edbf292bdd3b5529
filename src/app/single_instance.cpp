#include "app/single_instance.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

namespace qtx {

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

}  // namespace qtx
