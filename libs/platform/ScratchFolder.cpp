#include "ScratchFolder.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Empties the folder open at `fd` and closes it. Every entry is looked at through the folder's
// descriptor without following links, so a link swapped in during the walk is removed, never
// entered.
bool emptyFolder(int fd)
{
    DIR* folder = ::fdopendir(fd);
    if (!folder) {
        ::close(fd);
        return false;
    }
    bool complete = true;
    while (const dirent* entry = ::readdir(folder)) {
        const char* name = entry->d_name;
        if (qstrcmp(name, ".") == 0 || qstrcmp(name, "..") == 0)
            continue;
        if (::unlinkat(fd, name, 0) == 0)
            continue;
        if (errno != EISDIR && errno != EPERM) {
            complete = false;
            continue;
        }
        const int child = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0 || !emptyFolder(child) || ::unlinkat(fd, name, AT_REMOVEDIR) != 0)
            complete = false;
    }
    ::closedir(folder);
    return complete;
}

} // namespace

QString ScratchFolder::path()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (cache.isEmpty())
        return {};
    return privateFolder(cache, QStringLiteral("scratch"));
}

QString ScratchFolder::privateFolder(const QString& parent, const QString& name)
{
    if (parent.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".")
        || name == QLatin1String(".."))
        return {};
    const QString folder = QDir(parent).filePath(name);
    const QByteArray native = QFile::encodeName(folder);
    QDir().mkpath(parent);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    // Checked and closed through one descriptor opened without following a link, so a link put
    // in its place between the checks is never what gets its mode changed.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        if (fd >= 0)
            ::close(fd);
        qWarning() << "[Platform] private folder refused (a link or not ours):" << folder;
        return {};
    }
    const bool closed = (info.st_mode & 07777) == 0700 || ::fchmod(fd, 0700) == 0;
    ::close(fd);
    return closed ? folder : QString();
}

bool ScratchFolder::removeOwnedFolder(const QString& parent, const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    const int parentFd = ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return false;
    const QByteArray entry = QFile::encodeName(name);
    bool removed = false;
    // O_NOFOLLOW: a link of that name is refused here, however it was made.
    const int fd = ::openat(parentFd, entry.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info;
    if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()) {
        removed = emptyFolder(fd) && ::unlinkat(parentFd, entry.constData(), AT_REMOVEDIR) == 0;
    } else if (fd >= 0) {
        ::close(fd);
    }
    ::close(parentFd);
    return removed;
}
