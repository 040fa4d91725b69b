/*
 * Keeps a small text log in the user's cache folder that stays within a fixed size. A call to
 * warn() prints the text through Qt and hands it to append(), which makes the folder, opens the
 * file, checks what it opened and writes one line. When the new line would pass the limit, the
 * newer half of the old text is read into memory, the file is emptied and that half is written
 * back before the line. No state is held between calls, since the file is opened and closed each
 * time.
 */
#include "SetupLogFile.h"

#include <platform/PrivateFiles.h>

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lmScreenSetup {

namespace {

constexpr qint64 kSizeLimit = 256 * 1024;

// A write may take just part of the data, so the loop goes on from what is already written. An
// interrupted call is repeated; a count of 0 ends in failure, so the loop cannot spin.
bool writeAll(int fd, const QByteArray& data)
{
    qint64 written = 0;
    while (written < data.size()) {
        const ssize_t count = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        written += count;
    }
    return true;
}

// The newer half of the file, from its first whole line on.
QByteArray newerHalf(int fd, qint64 size)
{
    // With 200000 bytes in the file, reading starts at 68928 and takes the last 131072. The cut
    // usually falls inside a line, so the text up to the first line end is dropped.
    const qint64 keep = kSizeLimit / 2;
    QByteArray tail(int(std::min(keep, size)), Qt::Uninitialized);
    const ssize_t count = ::pread(fd, tail.data(), size_t(tail.size()), off_t(size - tail.size()));
    if (count <= 0)
        return QByteArray();
    tail.truncate(int(count));
    const int lineStart = tail.indexOf('\n');
    return lineStart < 0 ? QByteArray() : tail.mid(lineStart + 1);
}

} // namespace

QString SetupLogFile::path()
{
    QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        cache = QDir::home().filePath(QStringLiteral(".cache"));
    return QDir(cache).filePath(QStringLiteral("LMScreen/lmScreen-setup.log"));
}

qint64 SetupLogFile::sizeLimit()
{
    return kSizeLimit;
}

bool SetupLogFile::append(const QString& text)
{
    const QString file = path();
    // The program's cache folder, made as its private folders are (0700, no link on the way).
    const QFileInfo folder(QFileInfo(file).absolutePath());
    if (PrivateFiles::privateFolder(folder.absolutePath(), folder.fileName()).isEmpty())
        return false;
    const int fd = ::open(QFile::encodeName(file).constData(),
                          O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0)
        return false;
    struct stat info {};
    // The checks look at the opened descriptor, not at the path, so they hold for the very file
    // that is written.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
    if (ok) {
        QByteArray line = text.toUtf8() + '\n';
        // A longer text is cut to 131071 bytes plus the line end. Together with a kept half of at
        // most 131072 bytes it still fits the limit of 262144.
        if (line.size() > kSizeLimit / 2)
            line = line.left(int(kSizeLimit / 2) - 1) + '\n';
        if (info.st_size + line.size() > kSizeLimit) {
            const QByteArray kept = newerHalf(fd, info.st_size);
            ok = ::ftruncate(fd, 0) == 0 && writeAll(fd, kept);
        }
        ok = ok && writeAll(fd, line);
    }
    ::close(fd);
    return ok;
}

void SetupLogFile::warn(const QString& text)
{
    qWarning().noquote() << "[setup]" << text;
    append(text);
}

} // namespace lmScreenSetup
