#include "UserFileWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Result = UserFileWriter::Result;
using Failure = UserFileWriter::Failure;

const QByteArray kPartInfix = QByteArrayLiteral(".lmscreen-part-");
constexpr int kPartRandomLength = 7;

Result failed(int systemError)
{
    return {UserFileWriter::failureFor(systemError), systemError};
}

Result unreadable(int systemError)
{
    return {Failure::SourceUnreadable, systemError};
}

// The file a chain of links ends at, which need not exist yet; the path itself when it is no link.
QByteArray finalTarget(const QByteArray& path)
{
    QByteArray current = path;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info;
        if (::lstat(current.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        QByteArray target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(current.constData(), target.data(), size_t(target.size()));
        if (length <= 0 || length >= target.size())
            return current;
        target.truncate(int(length));
        if (!target.startsWith('/')) {
            const int slash = current.lastIndexOf('/');
            target.prepend(slash >= 0 ? current.left(slash + 1) : QByteArray());
        }
        current = target;
    }
    return current;
}

int writeAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += written;
        size -= written;
    }
    return 0;
}

// Owner and group follow the old file where we may set them (root, or a group we are in);
// elsewhere the file stays ours, as every file we create.
void keepOwner(int fd, const struct stat& existing)
{
    if (::fchown(fd, existing.st_uid, existing.st_gid) == 0)
        return;
    if (::fchown(fd, uid_t(-1), existing.st_gid) == 0)
        return;
}

using Fill = UserFileWriter::Fill;

Result fillFromBytes(int fd, const QByteArray& bytes)
{
    const int error = writeAll(fd, bytes.constData(), bytes.size());
    return error ? failed(error) : Result{};
}

Result fillFromOpenFile(int fd, int in)
{
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::read(in, block.data(), size_t(block.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return unreadable(errno);
        if (got == 0)
            return {};
        if (const int error = writeAll(fd, block.constData(), got))
            return failed(error);
    }
}

// `.<name>.lmscreen-part-<random>` beside the target. A long name is cut (never inside a
// character) so that the part-file's name stays within NAME_MAX.
QByteArray partFileName(const QByteArray& name)
{
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    const int room = NAME_MAX - 1 - int(kPartInfix.size()) - kPartRandomLength;
    int length = int(name.size());
    if (length > room) {
        length = room;
        while (length > 0 && (uchar(name.at(length)) & 0xC0) == 0x80)
            --length;
    }
    QByteArray random(kPartRandomLength, Qt::Uninitialized);
    for (char& c : random)
        c = digits[QRandomGenerator::global()->bounded(36)];
    return '.' + name.left(length) + kPartInfix + random;
}

// Part-files that a killed save left in `folder`: only ours (our name, our user, a plain file
// reached without a link), unlocked (no save is writing it) and untouched for a while (none is
// about to rename it).
void removeLeftoverParts(const QByteArray& folder)
{
    const int dirFd = ::open(folder.isEmpty() ? "." : folder.constData(),
                             O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (dirFd < 0)
        return;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    std::vector<QByteArray> names;
    while (const dirent* entry = ::readdir(dir)) {
        if (UserFileWriter::isPartFileName(QByteArray(entry->d_name)))
            names.emplace_back(entry->d_name);
    }
    const uid_t user = ::geteuid();
    const time_t now = ::time(nullptr);
    for (const QByteArray& name : names) {
        struct stat seen;
        if (::fstatat(dirFd, name.constData(), &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode)
            || seen.st_uid != user || now - seen.st_mtime < UserFileWriter::kLeftoverPartAgeSeconds)
            continue;
        const int fd = ::openat(dirFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        // Still the file looked at, unlocked, and still at its name when it goes.
        struct stat held;
        struct stat still;
        if (::fstat(fd, &held) == 0 && held.st_dev == seen.st_dev && held.st_ino == seen.st_ino
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && ::fstatat(dirFd, name.constData(), &still, AT_SYMLINK_NOFOLLOW) == 0 && still.st_dev == held.st_dev
            && still.st_ino == held.st_ino)
            ::unlinkat(dirFd, name.constData(), 0);
        ::close(fd);
    }
    ::closedir(dir);
}

// The rename is on disk only once its folder is; a failure here loses nothing already written.
void syncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.isEmpty() ? "." : folder.constData(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Moves the finished file into place. Without leave to replace, an existing target stays:
// renameat2 refuses atomically; where the file system does not offer it, link(2) does the same.
int putInPlace(const QByteArray& partial, const QByteArray& target, UserFileWriter::Existing existing)
{
    if (existing == UserFileWriter::Existing::Replace)
        return std::rename(partial.constData(), target.constData()) == 0 ? 0 : errno;
    if (::renameat2(AT_FDCWD, partial.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (::link(partial.constData(), target.constData()) != 0)
        return errno;
    ::unlink(partial.constData());
    return 0;
}

Result commit(const QString& path, UserFileWriter::Existing existing, const Fill& fill)
{
    if (path.isEmpty())
        return failed(ENOENT);
    const bool keep = existing == UserFileWriter::Existing::Keep;
    const QByteArray absolute = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    // A name that is taken stays taken, whatever holds it: a link that leads nowhere would
    // otherwise take the file to wherever it points.
    struct stat own;
    if (keep && ::lstat(absolute.constData(), &own) == 0)
        return failed(EEXIST);
    const QByteArray target = keep ? absolute : finalTarget(absolute);
    // stat() looks without opening: what sits at the name is known before anything could wait on it.
    struct stat old;
    const bool exists = ::stat(target.constData(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode))
        return failed(EISDIR);
    if (exists && keep)
        return failed(EEXIST);
    if (exists && !S_ISREG(old.st_mode))
        return {Failure::NotRegularFile, 0};
    // The old file must stay writable by us: the rename below would otherwise replace a file that
    // the user protected against writing.
    if (exists && ::access(target.constData(), W_OK) != 0)
        return failed(errno);

    const int slash = target.lastIndexOf('/');
    const QByteArray folder = target.left(slash + 1);
    const QByteArray name = target.mid(slash + 1);
    removeLeftoverParts(folder);
    QByteArray partial;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        partial = folder + partFileName(name);
        // A new file is created as open(2) creates any: 0666 less the umask. A replaced one is
        // created private and gets the old file's mode before it takes the old file's place.
        fd = ::open(partial.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, exists ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            return failed(errno);
    }
    if (fd < 0)
        return failed(EEXIST);
    // Held until the close: another save's clean-up leaves a locked part-file alone.
    ::flock(fd, LOCK_EX | LOCK_NB);

    Result result;
    if (exists) {
        keepOwner(fd, old);
        if (::fchmod(fd, old.st_mode & 07777) != 0)
            result = failed(errno);
    }
    if (result.ok())
        result = fill(fd);
    // Many file systems report a full disk only here, when the data is really placed.
    if (result.ok() && ::fsync(fd) != 0 && errno != EINVAL)
        result = failed(errno);
    if (::close(fd) != 0 && result.ok())
        result = failed(errno);
    if (result.ok()) {
        if (const int error = putInPlace(partial, target, existing))
            result = failed(error);
    }
    if (!result.ok()) {
        ::unlink(partial.constData());
        return result;
    }
    syncFolder(folder);
    return result;
}

} // namespace

UserFileWriter::Result UserFileWriter::write(const QString& path, const QByteArray& bytes, Existing existing)
{
    return commit(path, existing, [&bytes](int fd) { return fillFromBytes(fd, bytes); });
}

UserFileWriter::Result UserFileWriter::stream(const QString& path, const Fill& fill, Existing existing)
{
    return commit(path, existing, fill);
}

UserFileWriter::Result UserFileWriter::copy(const QString& source, const QString& path)
{
    // Without waiting: a pipe put where the source was would have nobody at its other end.
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (in < 0)
        return unreadable(errno);
    struct stat own;
    Result result;
    if (::fstat(in, &own) != 0)
        result = unreadable(errno);
    else if (!S_ISREG(own.st_mode))
        result = unreadable(S_ISDIR(own.st_mode) ? EISDIR : EINVAL);
    else
        result = commit(path, Existing::Replace, [in](int fd) { return fillFromOpenFile(fd, in); });
    ::close(in);
    return result;
}

UserFileWriter::Result UserFileWriter::move(const QString& source, const QString& path)
{
    const QByteArray from = QFile::encodeName(QFileInfo(source).absoluteFilePath());
    struct stat own;
    if (::lstat(from.constData(), &own) != 0)
        return unreadable(errno);
    if (!S_ISREG(own.st_mode))
        return unreadable(EINVAL);
    const QByteArray target = finalTarget(QFile::encodeName(QFileInfo(path).absoluteFilePath()));
    struct stat old;
    const bool exists = ::stat(target.constData(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode))
        return failed(EISDIR);
    if (exists && (own.st_dev != old.st_dev || !S_ISREG(old.st_mode) || ::access(target.constData(), W_OK) != 0)) {
        const Result copied = copy(source, path);
        if (copied.ok())
            ::unlink(from.constData());
        return copied;
    }
    // The finished file takes the replaced file's mode before it takes its place.
    if (exists && ::chmod(from.constData(), old.st_mode & 07777) != 0)
        return failed(errno);
    if (std::rename(from.constData(), target.constData()) == 0) {
        syncFolder(target.left(target.lastIndexOf('/') + 1));
        return {};
    }
    if (errno != EXDEV)
        return failed(errno);
    const Result copied = copy(source, path);
    if (copied.ok())
        ::unlink(from.constData());
    return copied;
}

UserFileWriter::Failure UserFileWriter::failureFor(int systemError)
{
    switch (systemError) {
    case 0:
        return Failure::None;
    case ENOENT:
    case ENOTDIR:
        return Failure::FolderMissing;
    case EACCES:
    case EPERM:
        return Failure::PermissionDenied;
    case EROFS:
        return Failure::ReadOnly;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return Failure::DiskFull;
    case EISDIR:
        return Failure::IsFolder;
    case EEXIST:
        return Failure::TargetExists;
    default:
        return Failure::Other;
    }
}

const char* UserFileWriter::causeKey(Failure failure)
{
    switch (failure) {
    case Failure::None:
        return "";
    case Failure::DiskFull:
        return "export.diskFull";
    case Failure::PermissionDenied:
        return "export.permissionDenied";
    case Failure::ReadOnly:
        return "export.readOnly";
    case Failure::FolderMissing:
        return "export.folderMissing";
    case Failure::IsFolder:
        return "export.isFolder";
    case Failure::NotRegularFile:
        return "export.notRegularFile";
    case Failure::TargetExists:
        return "export.targetExists";
    case Failure::SourceUnreadable:
        return "export.sourceUnreadable";
    case Failure::Other:
        break;
    }
    return "export.writeFailed";
}

bool UserFileWriter::isPartFileName(const QByteArray& fileName)
{
    const qsizetype infix = fileName.size() - kPartRandomLength - kPartInfix.size();
    if (infix < 2 || !fileName.startsWith('.') || fileName.mid(infix, kPartInfix.size()) != kPartInfix)
        return false;
    for (qsizetype i = infix + kPartInfix.size(); i < fileName.size(); ++i) {
        const char c = fileName.at(i);
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}
