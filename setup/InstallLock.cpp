#include "InstallLock.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

namespace lmScreenSetup {

namespace {

constexpr int kDefaultWaitMs = 3000;

} // namespace

InstallLock::InstallLock() = default;

InstallLock::~InstallLock() = default;

bool InstallLock::acquire(int waitMs)
{
    if (isHeld())
        return true;
    const QString path = lockFilePath();
    if (path.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    m_lock = std::make_unique<QLockFile>(path);
    // Only a holder that has died makes the lock stale, however long a copy takes.
    m_lock->setStaleLockTime(0);
    return m_lock->tryLock(waitMs);
}

bool InstallLock::isHeld() const
{
    return m_lock && m_lock->isLocked();
}

QString InstallLock::lockFilePath()
{
    // Per user and private (0700), as the main program's single-instance lock; the user's cache
    // folder when Qt finds no usable runtime folder.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        if (cache.isEmpty())
            return QString();
        folder = QDir(cache).filePath(QStringLiteral("LMScreen"));
    }
    return QDir(folder).filePath(QStringLiteral("lmscreen-setup.lock"));
}

int InstallLock::defaultWaitMs()
{
    return kDefaultWaitMs;
}

} // namespace lmScreenSetup
