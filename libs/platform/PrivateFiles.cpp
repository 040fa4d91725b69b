/*
 * Makes, checks, locks and removes files and folders of the current user, mostly through POSIX
 * calls relative to an open folder descriptor. folder() turns a Place into a path by way of
 * privateFolderBelow, which walks down one name at a time; other functions then work on a plain
 * name inside a given folder. createFile and createHeldFolder leave the new entry locked with
 * flock, and removeUnheld deletes only what it can lock itself, so the lock tells the entries of a
 * live process from leftovers. The cause of a failure goes out through an optional Refusal
 * pointer.
 */
#include "PrivateFiles.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// A descriptor closed when it goes out of scope.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Closes the old descriptor before keeping the new one, so a walk down a path can hand in
    // child after child. Handing in the descriptor already held would close it and keep a dead
    // number.
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // Gives the descriptor up without closing it: m_fd becomes -1, so the destructor leaves alone
    // what the caller or a QFile now owns.
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// A single name inside a folder: no path, nothing that leads out of it.
bool isPlainName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".")
           && name != QLatin1String("..");
}

int openFolder(const QString& path)
{
    // Links in `path` are followed here, unlike the names later opened below it. A failure is -1,
    // which callers find through valid().
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Whether `gid` is the user's own private group: the user's primary group, named like the user,
// with no other member. Under umask 002 the user's folders are group-writable for it alone.
bool isUsersPrivateGroup(gid_t gid)
{
    std::vector<char> buffer(16384);
    struct passwd user;
    struct passwd* foundUser = nullptr;
    // The lookups return 0 also when there is no such entry, so the found pointer has to be
    // checked as well. A failed lookup answers false, which makes a group-writable folder count as
    // open to others.
    if (::getpwuid_r(::geteuid(), &user, buffer.data(), buffer.size(), &foundUser) != 0 || !foundUser
        || user.pw_gid != gid)
        return false;
    const QByteArray userName(user.pw_name);
    std::vector<char> groupBuffer(65536);
    struct group group;
    struct group* foundGroup = nullptr;
    if (::getgrgid_r(gid, &group, groupBuffer.data(), groupBuffer.size(), &foundGroup) != 0 || !foundGroup)
        return false;
    if (userName != group.gr_name)
        return false;
    for (char** member = group.gr_mem; member && *member; ++member)
        if (userName != *member)
            return false;
    return true;
}

// Whether a user other than this one may write in the folder.
bool othersMayWrite(const struct stat& info)
{
    // Mode 0757 is true at once. 0775 goes on to the group test and is true unless the group is
    // the user's private one. 0755 is false without a group lookup.
    if (info.st_mode & S_IWOTH)
        return true;
    return (info.st_mode & S_IWGRP) && !isUsersPrivateGroup(info.st_gid);
}

// Makes the missing folders of `path` (as mkdir -p), each new one 0700 whatever the umask.
bool makeMissingFolders(const QByteArray& path)
{
    // mkdir's mode is cut by the umask (0200 would leave 0500), so fchmod sets it again on the
    // opened folder.
    if (::mkdir(path.constData(), 0700) == 0) {
        Descriptor made(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        return made.valid() && ::fchmod(made.get(), 0700) == 0;
    }
    // EEXIST says only that the name is taken, perhaps by a file; the O_DIRECTORY open in
    // privateFolderBelow settles what it is.
    if (errno == EEXIST)
        return true;
    if (errno != ENOENT)
        return false;
    const int slash = path.lastIndexOf('/');
    if (slash <= 0)
        return false;
    // Parent first, then the same path again: with only /a present, /a/b/c fails with ENOENT, /a/b
    // is made, and the second call makes /a/b/c.
    return makeMissingFolders(path.left(slash)) && makeMissingFolders(path);
}

// Empties the folder open at `fd` and closes it. Every entry is looked at through the folder's
// descriptor without following links, so a link swapped in during the walk is removed, never
// entered.
bool emptyFolder(int fd)
{
    // On success the stream owns `fd`: it stays usable for unlinkat during the walk, and closedir
    // closes it. Only a failed fdopendir leaves it to be closed by hand.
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
        // An entry is first tried as something other than a folder. For a folder Linux answers
        // EISDIR and POSIX EPERM; only then is it opened, emptied by recursion and removed with
        // AT_REMOVEDIR. A failure makes the result false, but the remaining entries are still
        // tried.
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

bool ownedEntryAt(int folder, const QByteArray& name, PrivateFiles::Kind kind)
{
    // The entry itself is looked at, not what it points to, so a link is neither a Folder nor a
    // File here; a FIFO or a socket is not a File either.
    struct stat info;
    if (::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 || info.st_uid != ::geteuid())
        return false;
    return kind == PrivateFiles::Kind::Folder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode);
}

QString randomLetters()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString text;
    // sizeof counts the closing NUL, hence the - 1: bounded(62) gives 0 to 61, so the NUL is never
    // picked. Six characters allow 62^6, about 56.8 billion names, so the callers' 100 attempts
    // rarely meet a taken one.
    for (int i = 0; i < 6; ++i)
        text += QLatin1Char(letters[QRandomGenerator::system()->bounded(int(sizeof(letters) - 1))]);
    return text;
}

void setWhy(PrivateFiles::Refusal* why, PrivateFiles::Refusal reason)
{
    if (why)
        *why = reason;
}

// Writes `bytes` into the file just made and closes it: every write and the flush to disk
// checked, so a full disk is a failure.
bool writeWhole(QFile& file, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    bool complete = true;
    while (left > 0 && complete) {
        // write may take less than asked: of 10 bytes with 4 written, `data` moves on by 4 and
        // `left` becomes 6. An interrupted call is repeated; 0 or another error ends the loop as a
        // failure, and max() keeps a -1 from moving the pointer back. Empty `bytes` skip the loop
        // and get only the fsync.
        const ssize_t written = ::write(file.handle(), data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        complete = written > 0;
        data += std::max<ssize_t>(written, 0);
        left -= std::max<ssize_t>(written, 0);
    }
    complete = complete && ::fsync(file.handle()) == 0;
    file.close();
    return complete;
}

// A held folder is made under this name, locked and only then renamed to its own: a clean-up
// never sees it unheld.
const QLatin1String kHeldFolderDraft(".lmscreen-new-");

// Why the folder `name` of the open folder `parent` would not open as a folder: a link put in
// its place, or a file (both answer "not a folder" when links are not followed).
PrivateFiles::Refusal folderOpenRefusal(int parent, const QByteArray& name, int openError)
{
    if (openError == ELOOP)
        return PrivateFiles::Refusal::Link;
    if (openError != ENOTDIR)
        return PrivateFiles::Refusal::CannotMake;
    // ENOTDIR alone does not tell the two cases apart, so the entry is looked at again: one that
    // is there and is no link is NotAFolder, while a link, or an entry gone by now, is reported as
    // Link.
    struct stat info;
    if (::fstatat(parent, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(info.st_mode))
        return PrivateFiles::Refusal::NotAFolder;
    return PrivateFiles::Refusal::Link;
}

} // namespace

QString PrivateFiles::folder(Place place, Refusal* why)
{
    // Downloads and unpacked packages lie where the program, its installer and its uninstaller
    // all find them, whatever each one's own name.
    const bool shared = place == Place::Downloads || place == Place::Unpack;
    // CacheLocation has the application's name in it; GenericCacheLocation is the same for all
    // programs of the user.
    const QString cache = QStandardPaths::writableLocation(shared ? QStandardPaths::GenericCacheLocation
                                                                  : QStandardPaths::CacheLocation);
    if (cache.isEmpty()) {
        setWhy(why, Refusal::CannotMake);
        return {};
    }
    switch (place) {
    case Place::Scratch:
        return privateFolder(cache, QStringLiteral("scratch"), why);
    case Place::Previews:
        return privateFolder(cache, QStringLiteral("recording-previews"), why);
    case Place::Downloads:
        return privateFolderBelow(cache, QStringLiteral("LMScreen/opalyn-updates"), why);
    case Place::Unpack:
        return privateFolderBelow(cache, QStringLiteral("LMScreen/setup-payload"), why);
    }
    return {};
}

QString PrivateFiles::privateFolder(const QString& parent, const QString& name, Refusal* why)
{
    // Set first, so the early return needs no reason of its own; privateFolderBelow later
    // overwrites it with None or its own refusal.
    setWhy(why, Refusal::CannotMake);
    if (parent.isEmpty() || !isPlainName(name))
        return {};
    // The walk starts at the user's cache folder when the folder lies below it.
    const QString cache = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation));
    const QString from = QDir::cleanPath(parent);
    if (!cache.isEmpty() && (from == cache || from.startsWith(cache + QLatin1Char('/')))) {
        // With the cache at /home/u/.cache and the parent /home/u/.cache/app, `below` is "app" and
        // the walk covers "app/scratch", so "app" is checked as a step of its own instead of being
        // part of the root. When the parent is the cache folder itself, `below` is empty and the
        // name stands alone.
        const QString below = from.mid(cache.size() + 1);
        return privateFolderBelow(cache, below.isEmpty() ? name : below + QLatin1Char('/') + name, why);
    }
    return privateFolderBelow(from, name, why);
}

QString PrivateFiles::privateFolderBelow(const QString& root, const QString& relative, Refusal* why)
{
    const auto refuse = [why, &root, &relative](Refusal reason, const QString& element) {
        setWhy(why, reason);
        qWarning() << "[Platform] private folder refused:" << root << relative << "at" << element
                   << "reason=" << int(reason);
        return QString();
    };
    // Empty parts are dropped, so "a//b" reads as a, b. A ".." is refused because it would lead
    // the walk back up out of what was checked.
    const QStringList elements = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (root.isEmpty() || elements.isEmpty()
        || elements.contains(QLatin1String(".")) || elements.contains(QLatin1String("..")))
        return refuse(Refusal::CannotMake, relative);
    const QByteArray rootName = QFile::encodeName(QDir::cleanPath(root));
    if (!makeMissingFolders(rootName))
        return refuse(Refusal::CannotMake, root);
    // The root may be a link of the user's own (a cache folder on another disk); what it names
    // must be this user's, and no other user may write in it.
    Descriptor fd(::open(rootName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat info;
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0)
        return refuse(Refusal::CannotMake, root);
    if (info.st_uid != ::geteuid())
        return refuse(Refusal::NotOurs, root);
    if (othersMayWrite(info))
        return refuse(Refusal::OpenToOthers, root);
    // Each folder below is made, opened and checked through its parent's descriptor without
    // following a link, so nothing swapped in between two steps is ever entered or changed.
    QString path = root;
    // For "LMScreen/setup-payload", LMScreen is made or opened below the root first; if it was
    // there with 0755 it stays 0755. setup-payload is the last element, so it is brought to 0700
    // whether it is new or not.
    for (qsizetype i = 0; i < elements.size(); ++i) {
        const QByteArray name = QFile::encodeName(elements.at(i));
        path = QDir(path).filePath(elements.at(i));
        const bool last = i == elements.size() - 1;
        const bool made = ::mkdirat(fd.get(), name.constData(), 0700) == 0;
        if (!made && errno != EEXIST)
            return refuse(Refusal::CannotMake, path);
        const int child = ::openat(fd.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0)
            return refuse(folderOpenRefusal(fd.get(), name, errno), path);
        // Closes the parent; from here `fd` is the folder just opened, and the next pass makes its
        // name below it.
        fd.reset(child);
        if (::fstat(fd.get(), &info) != 0 || !S_ISDIR(info.st_mode))
            return refuse(Refusal::CannotMake, path);
        if (info.st_uid != ::geteuid())
            return refuse(Refusal::NotOurs, path);
        // The program's own folder is this user's alone; one on the way is taken as it is when
        // no other user may write in it.
        if (made || last) {
            // The mask takes in the setuid, setgid and sticky bits, so a folder that inherited
            // setgid from its parent (02700) is set to 0700 too.
            if ((info.st_mode & 07777) != 0700 && ::fchmod(fd.get(), 0700) != 0)
                return refuse(Refusal::CannotMake, path);
        } else if (othersMayWrite(info)) {
            return refuse(Refusal::OpenToOthers, path);
        }
    }
    setWhy(why, Refusal::None);
    return path;
}

QString PrivateFiles::refusalText(Refusal why)
{
    switch (why) {
    case Refusal::None:
        return {};
    case Refusal::Link:
        return QStringLiteral("路径中有一个文件夹是链接");
    case Refusal::NotAFolder:
        return QStringLiteral("路径中有一个文件占用了文件夹的位置");
    case Refusal::NotOurs:
        return QStringLiteral("路径中有一个文件夹属于其他用户");
    case Refusal::OpenToOthers:
        return QStringLiteral("路径中有一个文件夹允许其他用户写入");
    case Refusal::InTheWay:
        return QStringLiteral("同名的文件已存在，且不是本程序创建的");
    case Refusal::CannotMake:
        // Leaves the switch for the general text below, which also serves a value outside the
        // enum.
        break;
    }
    return QStringLiteral("无法创建文件夹");
}

bool PrivateFiles::createFile(QFile& file, const QString& folder, const QString& name, Refusal* why)
{
    setWhy(why, Refusal::CannotMake);
    if (!isPlainName(name))
        return false;
    const Descriptor dir(openFolder(folder));
    if (!dir.valid())
        return false;
    const QByteArray entry = QFile::encodeName(name);
    // With O_EXCL the open fails when the name exists in any form, a link included, so nothing
    // already there is opened or cut short.
    Descriptor fd(::openat(dir.get(), entry.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) {
        if (errno == EEXIST || errno == ELOOP)
            setWhy(why, Refusal::InTheWay);
        return false;
    }
    // The umask may have taken the owner's own rights. Held while open: a clean-up of part-files
    // left by killed runs passes it by.
    if (::fchmod(fd.get(), 0600) != 0 || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        ::unlinkat(dir.get(), entry.constData(), 0);
        return false;
    }
    // QFile refuses to open while it is open, so whatever the caller had in `file` is closed
    // first.
    file.close();
    if (!file.open(fd.get(), QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::unlinkat(dir.get(), entry.constData(), 0);
        return false;
    }
    // `file` owns the descriptor through AutoCloseHandle. Without the release, `fd` would close it
    // on return, leaving the caller a dead handle and ending the lock, which is meant to last
    // until `file` is closed.
    fd.release();
    setWhy(why, Refusal::None);
    return true;
}

QString PrivateFiles::createUniqueFile(QFile& file, const QString& folder, const QString& prefix,
                                       const QString& suffix, Refusal* why)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = prefix + randomLetters() + suffix;
        Refusal reason = Refusal::CannotMake;
        if (createFile(file, folder, name, &reason)) {
            setWhy(why, Refusal::None);
            return QDir(folder).filePath(name);
        }
        // Only a taken name is cured by another one; a folder that will not open would refuse each
        // further attempt as well.
        if (reason != Refusal::InTheWay) {
            setWhy(why, reason);
            return {};
        }
    }
    setWhy(why, Refusal::CannotMake);
    return {};
}

bool PrivateFiles::writeNewFile(const QString& folder, const QString& name, const QByteArray& bytes, Refusal* why)
{
    QFile file;
    if (!createFile(file, folder, name, why))
        return false;
    // writeWhole closes the file either way, which also ends its lock. After a failure the partial
    // file is removed by name, and the reason is set again because createFile left it at None.
    if (writeWhole(file, bytes))
        return true;
    removeOwnedFile(folder, name);
    setWhy(why, Refusal::CannotMake);
    return false;
}

QString PrivateFiles::writeUniqueFile(const QString& folder, const QString& prefix, const QString& suffix,
                                      const QByteArray& bytes, Refusal* why)
{
    QFile file;
    const QString path = createUniqueFile(file, folder, prefix, suffix, why);
    if (path.isEmpty())
        return {};
    if (writeWhole(file, bytes))
        return path;
    removeOwnedFile(folder, QFileInfo(path).fileName());
    setWhy(why, Refusal::CannotMake);
    return {};
}

QString PrivateFiles::createUniqueFolder(const QString& folder, const QString& prefix, Refusal* why)
{
    setWhy(why, Refusal::CannotMake);
    const Descriptor dir(openFolder(folder));
    if (!dir.valid() || prefix.contains(QLatin1Char('/')))
        return {};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = prefix + randomLetters();
        const QByteArray entry = QFile::encodeName(name);
        if (::mkdirat(dir.get(), entry.constData(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            return {};
        }
        // Opened again to correct the mode through the descriptor, as the umask may have cut it.
        // If that fails, the folder is taken away again; AT_REMOVEDIR succeeds only on an empty
        // one.
        const Descriptor made(::openat(dir.get(), entry.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!made.valid() || ::fchmod(made.get(), 0700) != 0) {
            ::unlinkat(dir.get(), entry.constData(), AT_REMOVEDIR);
            return {};
        }
        setWhy(why, Refusal::None);
        return QDir(folder).filePath(name);
    }
    return {};
}

QString PrivateFiles::createHeldFolder(const QString& folder, const QString& prefix, int* hold, Refusal* why)
{
    *hold = -1;
    // `hold` must not be null: it is written without a check. On success it receives the locked
    // descriptor, which the caller has to close; on failure it stays -1.
    Refusal reason = Refusal::CannotMake;
    const QString draft = createUniqueFolder(folder, kHeldFolderDraft, &reason);
    setWhy(why, reason);
    if (draft.isEmpty())
        return {};
    const Descriptor dir(openFolder(folder));
    // flock belongs to the open folder and not to its name, so the lock taken on the draft still
    // holds after the rename.
    Descriptor held(PrivateFiles::hold(draft));
    const QByteArray draftName = QFile::encodeName(QFileInfo(draft).fileName());
    for (int attempt = 0; dir.valid() && held.valid() && attempt < 100; ++attempt) {
        const QString name = prefix + randomLetters();
        // A plain rename would silently replace an empty folder that has the new name;
        // RENAME_NOREPLACE answers EEXIST instead and another name is tried. Any other error ends
        // the loop, and the still empty draft is removed below.
        if (::renameat2(dir.get(), draftName.constData(), dir.get(), QFile::encodeName(name).constData(),
                        RENAME_NOREPLACE) == 0) {
            *hold = held.release();
            setWhy(why, Refusal::None);
            return QDir(folder).filePath(name);
        }
        if (errno != EEXIST)
            break;
    }
    if (dir.valid())
        ::unlinkat(dir.get(), draftName.constData(), AT_REMOVEDIR);
    setWhy(why, Refusal::CannotMake);
    return {};
}

QString PrivateFiles::takeOverFolder(const QString& folder, const QString& name, const QString& prefix, int* hold,
                                    Refusal* why)
{
    *hold = -1;
    setWhy(why, Refusal::CannotMake);
    if (!isPlainName(name) || prefix.isEmpty() || prefix.contains(QLatin1Char('/')))
        return {};
    const Descriptor dir(openFolder(folder));
    if (!dir.valid())
        return {};
    const QByteArray entry = QFile::encodeName(name);
    // Opened before any check, so that the owner, the mode and the lock all concern this one
    // folder, whatever happens to its name.
    Descriptor held(::openat(dir.get(), entry.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!held.valid()) {
        setWhy(why, folderOpenRefusal(dir.get(), entry, errno));
        return {};
    }
    struct stat info;
    if (::fstat(held.get(), &info) != 0 || !S_ISDIR(info.st_mode))
        return {};
    if (info.st_uid != ::geteuid()) {
        setWhy(why, Refusal::NotOurs);
        return {};
    }
    // Any right of the group or of others refuses the folder, reading included: 0750 & 077 leaves
    // 050, while 0700 leaves 0.
    if (info.st_mode & 077) {
        setWhy(why, Refusal::OpenToOthers);
        return {};
    }
    // A running process still uses it.
    if (::flock(held.get(), LOCK_EX | LOCK_NB) != 0) {
        setWhy(why, Refusal::InTheWay);
        return {};
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString taken = prefix + randomLetters();
        const QByteArray takenName = QFile::encodeName(taken);
        if (::renameat2(dir.get(), entry.constData(), dir.get(), takenName.constData(), RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST)
                continue;
            return {};
        }
        // The folder checked is the one that moved, not another put under its name meanwhile.
        struct stat moved;
        // renameat2 goes by name, while the checks and the lock are on `held`. Device and inode
        // together identify a folder; on a mismatch what was moved gets its old name back,
        // provided that name is still free.
        if (::fstatat(dir.get(), takenName.constData(), &moved, AT_SYMLINK_NOFOLLOW) != 0 || moved.st_dev != info.st_dev
            || moved.st_ino != info.st_ino) {
            ::renameat2(dir.get(), takenName.constData(), dir.get(), entry.constData(), RENAME_NOREPLACE);
            return {};
        }
        *hold = held.release();
        setWhy(why, Refusal::None);
        return QDir(folder).filePath(taken);
    }
    return {};
}

bool PrivateFiles::renameOwnedFile(const QString& folder, const QString& from, const QString& to, Refusal* why)
{
    setWhy(why, Refusal::CannotMake);
    if (!isPlainName(from) || !isPlainName(to))
        return false;
    const Descriptor dir(openFolder(folder));
    if (!dir.valid())
        return false;
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (!ownedEntryAt(dir.get(), source, Kind::File))
        return false;
    struct stat info;
    // A missing target is fine, and a regular file of this user is replaced by the rename in one
    // step. Anything else under that name, such as a folder, a link or another user's file, is
    // InTheWay.
    if (::fstatat(dir.get(), target.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
        && !ownedEntryAt(dir.get(), target, Kind::File)) {
        setWhy(why, Refusal::InTheWay);
        return false;
    }
    if (::renameat(dir.get(), source.constData(), dir.get(), target.constData()) != 0)
        return false;
    setWhy(why, Refusal::None);
    return true;
}

bool PrivateFiles::isOwned(const QString& folder, const QString& name, Kind kind)
{
    if (!isPlainName(name))
        return false;
    const Descriptor dir(openFolder(folder));
    return dir.valid() && ownedEntryAt(dir.get(), QFile::encodeName(name), kind);
}

QStringList PrivateFiles::ownedEntries(const QString& folder, const QStringList& patterns, Kind kind)
{
    QStringList names;
    const Descriptor dir(openFolder(folder));
    if (!dir.valid())
        return names;
    // Hidden lets in names with a leading dot, such as the drafts of held folders; System lets in
    // FIFOs and broken links, which ownedEntryAt drops again. The patterns judge names only; owner
    // and type are decided entry by entry below.
    const QStringList found = QDir(folder).entryList(
        patterns, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : found)
        if (ownedEntryAt(dir.get(), QFile::encodeName(name), kind))
            names << name;
    return names;
}

bool PrivateFiles::removeOwnedFile(const QString& folder, const QString& name)
{
    if (!isPlainName(name))
        return false;
    const Descriptor dir(openFolder(folder));
    const QByteArray entry = QFile::encodeName(name);
    return dir.valid() && ownedEntryAt(dir.get(), entry, Kind::File) && ::unlinkat(dir.get(), entry.constData(), 0) == 0;
}

bool PrivateFiles::removeOwnedFolder(const QString& parent, const QString& name)
{
    if (!isPlainName(name))
        return false;
    const Descriptor parentFd(openFolder(parent));
    if (!parentFd.valid())
        return false;
    const QByteArray entry = QFile::encodeName(name);
    // O_NOFOLLOW: a link of that name is refused here, however it was made.
    const int fd = ::openat(parentFd.get(), entry.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info;
    // emptyFolder closes `fd` itself, so the close further down is only for an entry that was
    // refused. No lock is asked for here, which is what lets a HeldFolder remove the folder it
    // still holds; callers must know that nobody else uses it.
    if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid())
        return emptyFolder(fd) && ::unlinkat(parentFd.get(), entry.constData(), AT_REMOVEDIR) == 0;
    if (fd >= 0)
        ::close(fd);
    return false;
}

int PrivateFiles::hold(const QString& path)
{
    // O_NONBLOCK keeps the open from waiting when the name is a FIFO, and LOCK_NB answers at once
    // when another descriptor has the lock. The caller must close the result; the lock ends with
    // it.
    Descriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid() || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return -1;
    return fd.release();
}

int PrivateFiles::removeUnheld(const QString& parent, const QStringList& patterns, Kind kind)
{
    const Descriptor parentFd(openFolder(parent));
    if (!parentFd.valid())
        return 0;
    const bool folders = kind == Kind::Folder;
    int removed = 0;
    // A held folder whose maker was killed before it had its name.
    const QStringList drafts{kHeldFolderDraft + QLatin1Char('*')};
    // Drafts are added for folders only, as createHeldFolder is what makes them.
    for (const QString& name : ownedEntries(parent, folders ? patterns + drafts : patterns, kind)) {
        const QByteArray entry = QFile::encodeName(name);
        Descriptor fd(::openat(parentFd.get(), entry.constData(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (folders ? O_DIRECTORY : 0)));
        struct stat info;
        // The list of names was made earlier and an entry may have been replaced since, so owner
        // and type are checked once more on what was really opened.
        if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || info.st_uid != ::geteuid()
            || (folders ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode)))
            continue;
        // A running process holds what it uses: the lock is refused, the entry stays.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        bool gone = false;
        if (folders) {
            // emptyFolder closes the descriptor it is given, so it gets a duplicate. Both share
            // one open folder and its lock, and `fd` keeps that lock until the folder's own name
            // is removed as well.
            const int walk = ::dup(fd.get());
            gone = walk >= 0 && emptyFolder(walk) && ::unlinkat(parentFd.get(), entry.constData(), AT_REMOVEDIR) == 0;
        } else {
            gone = ::unlinkat(parentFd.get(), entry.constData(), 0) == 0;
        }
        // A folder emptied only in part is not counted; what remains of it can be taken by a later
        // call.
        if (gone) {
            ++removed;
            qInfo() << "[Platform] removed what a stopped run left:" << QDir(parent).filePath(name);
        }
    }
    return removed;
}

int PrivateFiles::removeLeftovers(Place place)
{
    // folder() makes the place if it is missing and checks it; a refused place gives an empty
    // path, and nothing is removed there.
    const QString parent = folder(place);
    if (parent.isEmpty())
        return 0;
    // The pattern asks for both a leading dot and the part suffix, so files under other names
    // stay. A part-file still being written is locked by createFile and is passed by.
    int removed = removeUnheld(parent, {QStringLiteral(".*") + QLatin1String(kPartSuffix)}, Kind::File);
    if (place == Place::Unpack)
        removed += removeUnheld(parent, {QLatin1String(kUnpackRunPrefix) + QLatin1Char('*')}, Kind::Folder);
    if (place == Place::Scratch)
        removed += removeUnheld(parent, {QLatin1String(kHandOverPrefix) + QLatin1Char('*')}, Kind::File);
    return removed;
}
