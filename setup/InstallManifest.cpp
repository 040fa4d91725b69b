/*
 * Keeps the record of what an install put on the disk as a text of tab-separated lines, and
 * removes exactly that again. Entries come from inspecting installed files or from reading an
 * earlier record, and each file carries its size and SHA-256 digest, so that a file changed since
 * is told apart and left. Work inside the installation folder starts from an open descriptor of it
 * and goes down step by step without following links, so a folder swapped for a link cannot lead a
 * removal elsewhere. Removal takes files first, then the record itself, then emptied folders, and
 * last lists what stayed.
 */
#include "InstallManifest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <algorithm>
#include <functional>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace lmScreenSetup {

namespace {

// Compared whole when reading, number included: a file with any other first line is refused.
const QByteArray kHeader = QByteArrayLiteral("LMScreen install manifest 1");
const QByteArray kFileKind = QByteArrayLiteral("file");
const QByteArray kFolderKind = QByteArrayLiteral("folder");
const QByteArray kShortcutKind = QByteArrayLiteral("shortcut");
const QByteArray kShortcutFolderKind = QByteArrayLiteral("shortcut-folder");
// Stands for the installation folder itself in a folder line. The relative path check refuses ".",
// so reading and removing treat it apart.
const QString kRootFolder = QStringLiteral(".");
// Bounds only the reading of the manifest, which is held in memory; installed files are hashed
// piece by piece without a limit.
constexpr qint64 kMaxManifestBytes = 16 * 1024 * 1024;
// SHA-256 gives 32 bytes, written as two hex digits each.
constexpr int kDigestHexLength = 64;

// Closes its descriptor when it goes.
class Descriptor
{
public:
    // Takes over `fd`, also a failed open's -1, which valid() then reports. It can be moved but
    // not copied, so one object closes each descriptor.
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    Descriptor(Descriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    int m_fd;
};

// O_NOFOLLOW looks at the last step of a path only. That is why folders below the root are opened
// one name at a time, and why the root's own path has to be canonical.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// O_NONBLOCK: a pipe put where a file was must not hang the installer.
constexpr int kReadFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

Descriptor openFolder(const QString& canonicalDir)
{
    return Descriptor(::open(QFile::encodeName(canonicalDir).constData(), kFolderFlags));
}

// The folder holding `relativePath`, entered one step at a time and never through a link.
Descriptor openParentOf(int root, const QString& relativePath, QByteArray* name)
{
    const QStringList parts = relativePath.split(QLatin1Char('/'));
    *name = QFile::encodeName(parts.last());
    // A duplicate of the caller's descriptor, since `current` closes what it holds at each step.
    // Without it the first step would close the root under the caller.
    Descriptor current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    for (int i = 0; current.valid() && i + 1 < parts.size(); ++i)
        current = Descriptor(::openat(current.get(), QFile::encodeName(parts.at(i)).constData(), kFolderFlags));
    // For "a/b/c.txt" this is the folder "a/b" and `name` is "c.txt"; for "c.txt" it is the root's
    // duplicate. It is invalid when a step is missing, a link or no folder.
    return current;
}

// Hands the content to `sink` in pieces of up to 64 KiB; a negative `limit` means none. False can
// come after some pieces were delivered, so the caller has to drop what it gathered.
bool readAll(int fd, qint64 limit, const std::function<void(const char*, qint64)>& sink)
{
    char buffer[64 * 1024];
    qint64 total = 0;
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof(buffer));
        if (count < 0) {
            // A signal interrupted the read before any data came; this is no error of the file.
            if (errno == EINTR)
                continue;
            return false;
        }
        if (count == 0)
            return true;
        total += count;
        // Tested before the piece is handed on, so `sink` does not get more than `limit` bytes; a
        // file of exactly `limit` bytes still passes.
        if (limit >= 0 && total > limit)
            return false;
        sink(buffer, count);
    }
}

// A plain file as it is now, opened without following a link and checked to be the same file
// that was looked at.
std::optional<InstallManifest::FileEntry> inspectAt(int parent, const QByteArray& name, const QString& path)
{
    struct stat seen {};
    if (::fstatat(parent, name.constData(), &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode))
        return std::nullopt;
    const Descriptor file(::openat(parent, name.constData(), kReadFlags));
    struct stat opened {};
    // Device and inode together identify a file. If the name was given to another file between the
    // look and the open, they differ and no entry results.
    if (!file.valid() || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode)
        || opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino)
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 size = 0;
    const bool read = readAll(file.get(), -1, [&](const char* data, qint64 count) {
        hash.addData(QByteArrayView(data, count));
        // Counted from the bytes read rather than taken from the file's status, so size and digest
        // describe the same content.
        size += count;
    });
    if (!read)
        return std::nullopt;
    return InstallManifest::FileEntry{path, size, hash.result().toHex()};
}

// Removed and Absent both leave nothing to do. Kept means the thing there is not what was
// installed, or could not be examined; Failed means it should have gone but the unlink did not
// work. Only Failed is noted by removeInstalled; kept files turn up in its final walk.
enum class Outcome { Removed, Absent, Kept, Failed };

// Deleting a name needs write permission on the folder that holds it, not on the file, so the
// retry changes the mode of `parent`. `flags` is 0 for a file and AT_REMOVEDIR for a folder.
bool unlinkInside(int parent, const QByteArray& name, int flags)
{
    if (::unlinkat(parent, name.constData(), flags) == 0)
        return true;
    if (errno != EACCES && errno != EPERM)
        return false;
    // A folder the user made read-only: opened for writing again, as the old tree reset did.
    struct stat folder {};
    // The mask drops the file type bits and keeps the permission bits; the owner's three are
    // added, so 0555 becomes 0755. The chmod fails for a folder of another user, and the removal
    // with it.
    if (::fstat(parent, &folder) != 0 || ::fchmod(parent, (folder.st_mode & 07777) | S_IRWXU) != 0)
        return false;
    return ::unlinkat(parent, name.constData(), flags) == 0;
}

// Removes a plain file; with `expected`, only when its size and digest still match.
Outcome removePlainFile(int root, const QString& path, const InstallManifest::FileEntry* expected)
{
    QByteArray name;
    const Descriptor parent = openParentOf(root, path, &name);
    // A folder missing on the way means the file is gone too. Any other error, such as a link
    // standing where a folder was, leaves the path alone.
    if (!parent.valid())
        return errno == ENOENT ? Outcome::Absent : Outcome::Kept;
    struct stat seen {};
    if (::fstatat(parent.get(), name.constData(), &seen, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Outcome::Absent : Outcome::Kept;
    if (!S_ISREG(seen.st_mode))
        return Outcome::Kept;
    // Without `expected` any plain file of that name goes, which suits files whose content changes
    // after the install.
    if (expected) {
        const auto now = inspectAt(parent.get(), name, path);
        if (!now || now->size != expected->size || now->sha256 != expected->sha256)
            return Outcome::Kept;
    }
    return unlinkInside(parent.get(), name, 0) ? Outcome::Removed : Outcome::Failed;
}

void removeEmptyFolder(int root, const QString& path)
{
    // The outcome is not passed on: what stays is found by the walk at the end of removeInstalled.
    QByteArray name;
    const Descriptor parent = openParentOf(root, path, &name);
    // A link is no folder to unlinkat(AT_REMOVEDIR); a folder that still holds anything stays.
    if (parent.valid())
        unlinkInside(parent.get(), name, AT_REMOVEDIR);
}

// Counts the slashes: "bin" is 0, "bin/plugins" is 1. Used to put inner folders before outer ones.
int depth(const QString& path)
{
    return int(path.count(QLatin1Char('/')));
}

bool isLowerHex(const QByteArray& text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Space and '/' stay readable, and a tab becomes "%09" and '%' becomes "%25". A tab in a file name
// therefore cannot add a field, nor a line end a line.
QByteArray encodePath(const QString& path)
{
    // Tabs, line ends and '%' never stand in a line as they are.
    return path.toUtf8().toPercentEncoding(QByteArrayLiteral(" /"));
}

QString decodePath(const QByteArray& field)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(field));
}

} // namespace

QString InstallManifest::fileName()
{
    return QStringLiteral("install-manifest.txt");
}

// Every step has to be a real name, so "a//b", "a/", "./a" and "a/../b" are refused, while "..a"
// passes. A zero character is refused because the system calls would end the name there.
bool InstallManifest::isSafeRelativePath(const QString& path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)))
        return false;
    const QStringList parts = path.split(QLatin1Char('/'));
    return std::none_of(parts.begin(), parts.end(), [](const QString& part) {
        return part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..");
    });
}

bool InstallManifest::isSafeAbsolutePath(const QString& path)
{
    return path.startsWith(QLatin1Char('/')) && path.size() > 1 && !path.contains(QChar(0))
           && isSafeRelativePath(path.mid(1));
}

// Returns a manifest only when every line of a known kind is well formed; one bad line refuses the
// whole file, so no removal works from half a record. `problem` may be null and is set only on
// refusal.
std::optional<InstallManifest> InstallManifest::read(const QString& installDir, QString* problem)
{
    auto refuse = [problem](const QString& why) -> std::optional<InstallManifest> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    const Descriptor root = openFolder(installDir);
    if (!root.valid())
        return refuse(QStringLiteral("the folder cannot be opened"));
    const QByteArray name = QFile::encodeName(fileName());
    struct stat seen {};
    // Looked at before opening, so that a link or a pipe under this name is refused by its type.
    if (::fstatat(root.get(), name.constData(), &seen, AT_SYMLINK_NOFOLLOW) != 0)
        return refuse(QStringLiteral("no manifest"));
    if (!S_ISREG(seen.st_mode))
        return refuse(QStringLiteral("the manifest is no plain file"));
    const Descriptor file(::openat(root.get(), name.constData(), kReadFlags));
    QByteArray content;
    if (!file.valid()
        || !readAll(file.get(), kMaxManifestBytes, [&](const char* data, qint64 count) { content.append(data, count); }))
        return refuse(QStringLiteral("the manifest cannot be read"));

    const QList<QByteArray> lines = content.split('\n');
    // split() gives at least one element even for an empty file, which then fails the comparison
    // with the header.
    if (lines.isEmpty() || lines.first() != kHeader)
        return refuse(QStringLiteral("the manifest is not ours"));
    InstallManifest manifest;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        // The line end after the last entry leaves an empty element here.
        if (line.isEmpty())
            continue;
        const QList<QByteArray> fields = line.split('\t');
        if (fields.first() == kFileKind) {
            bool number = false;
            // With a wrong number of fields `number` stays false, and the test below stops there
            // before it reaches fields.at(1), which may not exist.
            const qint64 size = fields.size() == 4 ? fields.at(2).toLongLong(&number) : -1;
            const QString path = fields.size() == 4 ? decodePath(fields.at(3)) : QString();
            if (!number || size < 0 || fields.at(1).size() != kDigestHexLength || !isLowerHex(fields.at(1))
                || !isSafeRelativePath(path))
                return refuse(QStringLiteral("line %1 is malformed").arg(i + 1));
            manifest.m_files.append({path, size, fields.at(1)});
        } else if (fields.first() == kFolderKind) {
            const QString path = fields.size() == 2 ? decodePath(fields.at(1)) : QString();
            // The wrong number of fields leaves `path` empty, which the path check refuses along
            // with absolute paths and ".." steps.
            if (path != kRootFolder && !isSafeRelativePath(path))
                return refuse(QStringLiteral("line %1 is malformed").arg(i + 1));
            manifest.addCreatedFolder(path);
        } else if (fields.first() == kShortcutKind || fields.first() == kShortcutFolderKind) {
            const QString path = fields.size() == 2 ? decodePath(fields.at(1)) : QString();
            if (!isSafeAbsolutePath(path))
                return refuse(QStringLiteral("line %1 is malformed").arg(i + 1));
            if (fields.first() == kShortcutKind)
                manifest.addShortcut(path);
            else
                manifest.addShortcutFolder(path);
        }
        // Other kinds belong to a later installer; what they name is left alone.
    }
    return manifest;
}

// Writes a temporary file beside the manifest and renames it over the old one, so a failure before
// the rename leaves the earlier record as it was. `error` may be null.
bool InstallManifest::write(const QString& installDir, QString* error) const
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    QByteArray content = kHeader + '\n';
    for (const QString& folder : m_createdFolders)
        content += kFolderKind + '\t' + encodePath(folder) + '\n';
    for (const FileEntry& entry : m_files)
        content += kFileKind + '\t' + entry.sha256 + '\t' + QByteArray::number(entry.size) + '\t'
                   + encodePath(entry.path) + '\n';
    for (const QString& folder : m_shortcutFolders)
        content += kShortcutFolderKind + '\t' + encodePath(folder) + '\n';
    for (const QString& shortcut : m_shortcuts)
        content += kShortcutKind + '\t' + encodePath(shortcut) + '\n';

    const Descriptor root = openFolder(installDir);
    if (!root.valid())
        return fail(QStringLiteral("cannot open %1").arg(installDir));
    const QByteArray name = QFile::encodeName(fileName());
    // A file left by an earlier attempt is unlinked first, since O_EXCL below refuses a name that
    // exists.
    const QByteArray temporary = name + ".new";
    ::unlinkat(root.get(), temporary.constData(), 0);
    {
        const Descriptor file(
            ::openat(root.get(), temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!file.valid())
            return fail(QStringLiteral("cannot create %1").arg(QString::fromLocal8Bit(temporary)));
        qint64 written = 0;
        while (written < content.size()) {
            // write() may take less than it was given; the loop goes on from the first byte not
            // yet written.
            const ssize_t count = ::write(file.get(), content.constData() + written, size_t(content.size() - written));
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                return fail(QStringLiteral("cannot write %1").arg(QString::fromLocal8Bit(temporary)));
            written += count;
        }
        // The data has to reach the disk before the rename; otherwise a crash could leave the
        // final name on an incomplete file.
        if (::fsync(file.get()) != 0)
            return fail(QStringLiteral("cannot write %1").arg(QString::fromLocal8Bit(temporary)));
    }
    // rename() replaces whatever has the name, a link included, and never writes through it.
    if (::renameat(root.get(), temporary.constData(), root.get(), name.constData()) != 0) {
        ::unlinkat(root.get(), temporary.constData(), 0);
        return fail(QStringLiteral("cannot replace %1").arg(fileName()));
    }
    return true;
}

// Gives size and digest of an installed file as it is now, in the form addFile takes. Nothing
// comes back for a path with unusual steps, a link on the way, or anything but a plain file.
std::optional<InstallManifest::FileEntry> InstallManifest::inspect(const QString& installDir,
                                                                   const QString& relativePath)
{
    if (!isSafeRelativePath(relativePath))
        return std::nullopt;
    const Descriptor root = openFolder(installDir);
    if (!root.valid())
        return std::nullopt;
    QByteArray name;
    const Descriptor parent = openParentOf(root.get(), relativePath, &name);
    if (!parent.valid())
        return std::nullopt;
    return inspectAt(parent.get(), name, relativePath);
}

void InstallManifest::addFile(const FileEntry& entry)
{
    for (FileEntry& existing : m_files) {
        if (existing.path == entry.path) {
            // One entry per path, the latest winning: with the old digest still listed, an
            // uninstall would take the newly installed file for a changed one and keep it.
            existing = entry;
            return;
        }
    }
    m_files.append(entry);
}

void InstallManifest::addCreatedFolder(const QString& relativePath)
{
    if (!m_createdFolders.contains(relativePath))
        m_createdFolders.append(relativePath);
}

void InstallManifest::addShortcut(const QString& absolutePath)
{
    // An unfit path is dropped without a message. Once written, it would make read() refuse the
    // whole manifest.
    if (isSafeAbsolutePath(absolutePath) && !m_shortcuts.contains(absolutePath))
        m_shortcuts.append(absolutePath);
}

void InstallManifest::addShortcutFolder(const QString& absolutePath)
{
    if (isSafeAbsolutePath(absolutePath) && !m_shortcutFolders.contains(absolutePath))
        m_shortcutFolders.append(absolutePath);
}

// The pointer leads into the list of this manifest, so it holds only until a file is added or the
// manifest goes; null when the path is not listed.
const InstallManifest::FileEntry* InstallManifest::file(const QString& relativePath) const
{
    for (const FileEntry& entry : m_files) {
        if (entry.path == relativePath)
            return &entry;
    }
    return nullptr;
}

// `ownFiles` and `ownFolders` are relative paths the caller adds to the recorded ones. The files
// among them go whatever they contain, the folders only when empty.
InstallManifest::Removal InstallManifest::removeInstalled(const QString& installDir, const QStringList& ownFiles,
                                                          const QStringList& ownFolders) const
{
    Removal removal;
    const Descriptor root = openFolder(installDir);
    if (!root.valid())
        return removal;

    auto remove = [&](const QString& path, const FileEntry* expected) {
        // Checked here for both sources, as the caller's paths and those given to addFile have not
        // been through read().
        if (!isSafeRelativePath(path))
            return;
        if (removePlainFile(root.get(), path, expected) == Outcome::Failed)
            removal.failed << path;
    };
    for (const FileEntry& entry : m_files)
        remove(entry.path, &entry);
    for (const QString& path : ownFiles)
        remove(path, nullptr);
    // Kept after a failure, so that a second attempt still finds the folder to be ours.
    if (removal.failed.isEmpty())
        remove(fileName(), nullptr);

    // The folders that hold listed files were made for them, also when an earlier copy of the
    // package had made them before this install: empty, they go too.
    QStringList candidates = m_createdFolders + ownFolders;
    for (const FileEntry& entry : m_files) {
        // Collects each folder above the file: "a/b/c.txt" gives "a/b" and then "a". A file
        // directly in the installation folder has no slash and gives none.
        for (int slash = entry.path.lastIndexOf(QLatin1Char('/')); slash > 0;
             slash = entry.path.lastIndexOf(QLatin1Char('/'), slash - 1))
            candidates << entry.path.left(slash);
    }
    QStringList folders;
    for (const QString& folder : std::as_const(candidates)) {
        if (folder != kRootFolder && isSafeRelativePath(folder) && !folders.contains(folder))
            folders << folder;
    }
    // Deepest first: "a" can only be removed once "a/b" has gone from it.
    std::stable_sort(folders.begin(), folders.end(),
                     [](const QString& a, const QString& b) { return depth(a) > depth(b); });
    for (const QString& folder : std::as_const(folders))
        removeEmptyFolder(root.get(), folder);

    // What is left, as the user will find it; links are listed, never entered.
    const QDir base(installDir);
    // Hidden and system entries are included, as one overlooked would make the folder seem empty.
    // Without the FollowSymlinks flag the iterator does not go into linked folders.
    QDirIterator it(installDir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = base.relativeFilePath(path);
        // Failed files are reported in their own list, and the manifest, still there after a
        // failure, is not the user's.
        if (removal.failed.contains(relative) || relative == fileName())
            continue;
        // A folder that still holds something is not listed itself, since its content is; only an
        // empty one gets a line, with '/' at its end.
        if (info.isSymLink() || !info.isDir())
            removal.kept << relative;
        else if (QDir(path).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            removal.kept << relative + QLatin1Char('/');
    }
    removal.kept.sort();

    // The installation folder goes only when the install had made it and nothing stayed. rmdir()
    // refuses a folder that is not empty, so a file added since the walk keeps it in place.
    if (m_createdFolders.contains(kRootFolder) && removal.kept.isEmpty() && removal.failed.isEmpty())
        ::rmdir(QFile::encodeName(installDir).constData());
    return removal;
}

} // namespace lmScreenSetup
