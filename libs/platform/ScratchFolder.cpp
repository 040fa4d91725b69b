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

QString ScratchFolder::privateFolder(const QString& parent, const QString& name, Refusal* why)
{
    if (why)
        *why = Refusal::CannotMake;
    if (parent.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".")
        || name == QLatin1String(".."))
        return {};
    // The walk starts at the user's cache folder when the folder lies below it.
    const QString cache = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation));
    const QString from = QDir::cleanPath(parent);
    if (!cache.isEmpty() && (from == cache || from.startsWith(cache + QLatin1Char('/')))) {
        const QString below = from.mid(cache.size() + 1);
        return privateFolderBelow(cache, below.isEmpty() ? name : below + QLatin1Char('/') + name, why);
    }
    return privateFolderBelow(from, name, why);
}

QString ScratchFolder::privateFolderBelow(const QString& root, const QString& relative, Refusal* why)
{
    const auto refuse = [why, &root, &relative](Refusal reason, const QString& element) {
        if (why)
            *why = reason;
        qWarning() << "[Platform] private folder refused:" << root << relative << "at" << element
                   << "reason=" << int(reason);
        return QString();
    };
    const QStringList elements = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (root.isEmpty() || elements.isEmpty()
        || elements.contains(QLatin1String(".")) || elements.contains(QLatin1String("..")))
        return refuse(Refusal::CannotMake, relative);
    QDir().mkpath(root);
    // The root may be a link of the user's own (a cache folder on another disk); what it names
    // must be this user's and closed to others.
    int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        if (fd >= 0)
            ::close(fd);
        return refuse(Refusal::CannotMake, root);
    }
    if (info.st_uid != ::geteuid()) {
        ::close(fd);
        return refuse(Refusal::NotOurs, root);
    }
    if (info.st_mode & (S_IWGRP | S_IWOTH)) {
        ::close(fd);
        return refuse(Refusal::OpenToOthers, root);
    }
    // Each folder below is made, opened and checked through its parent's descriptor without
    // following a link, so nothing swapped in between two steps is ever entered or changed.
    QString path = root;
    for (qsizetype i = 0; i < elements.size(); ++i) {
        const QByteArray name = QFile::encodeName(elements.at(i));
        path = QDir(path).filePath(elements.at(i));
        const bool last = i == elements.size() - 1;
        if (::mkdirat(fd, name.constData(), 0700) != 0 && errno != EEXIST) {
            ::close(fd);
            return refuse(Refusal::CannotMake, path);
        }
        const int child = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int openError = errno;
        ::close(fd);
        fd = child;
        if (fd < 0)
            return refuse(openError == ELOOP || openError == ENOTDIR ? Refusal::Link : Refusal::CannotMake, path);
        if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode)) {
            ::close(fd);
            return refuse(Refusal::CannotMake, path);
        }
        if (info.st_uid != ::geteuid()) {
            ::close(fd);
            return refuse(Refusal::NotOurs, path);
        }
        // Ours: the last folder is this user's alone, those on the way keep others out.
        const mode_t wanted = last ? mode_t(0700) : mode_t(info.st_mode & 07777 & ~(S_IWGRP | S_IWOTH));
        if ((info.st_mode & 07777) != wanted && ::fchmod(fd, wanted) != 0) {
            ::close(fd);
            return refuse(Refusal::CannotMake, path);
        }
    }
    ::close(fd);
    if (why)
        *why = Refusal::None;
    return path;
}

QString ScratchFolder::refusalText(Refusal why)
{
    switch (why) {
    case Refusal::None:
        return {};
    case Refusal::Link:
        return QStringLiteral("路径中有一个文件夹是链接");
    case Refusal::NotOurs:
        return QStringLiteral("路径中有一个文件夹属于其他用户");
    case Refusal::OpenToOthers:
        return QStringLiteral("缓存文件夹允许其他用户写入");
    case Refusal::CannotMake:
        break;
    }
    return QStringLiteral("无法创建文件夹");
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
