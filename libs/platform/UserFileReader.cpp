/*
 * Opens, checks and reads a file through one descriptor, so the type and size checks apply to the
 * very file that is read. read() and readOrDefaults() both go through readFile() and turn a
 * refusal into nullopt; the second also passes it to logRefusal(). Reading keeps no state between
 * calls. The log does: a mutex guards the refusals already reported and the current listener, and
 * a listener installed late is told of the earlier ones.
 */
#include "UserFileReader.h"

#include <QDebug>
#include <QFile>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QPair>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

UserFileReader::Result UserFileReader::readFile(const QString& path, qint64 maxBytes)
{
    // Starts as Missing, which is what an empty path returns.
    Result result;
    if (path.isEmpty())
        return result;
    // O_NONBLOCK: opening a pipe for reading would wait for a writer, for ever. A socket fails
    // the open with ENXIO; a terminal never becomes our controlling one.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            result.refusal = Refusal::Missing;
        else if (errno == ENXIO)
            result.refusal = Refusal::NotRegular;
        else if (errno == EMFILE || errno == ENFILE)
            result.refusal = Refusal::NoDescriptors;
        else
            result.refusal = Refusal::Unreadable;
        return result;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0)
        result.refusal = Refusal::Unreadable;
    else if (S_ISDIR(info.st_mode))
        result.refusal = Refusal::Folder;
    else if (!S_ISREG(info.st_mode))
        result.refusal = Refusal::NotRegular;
    else if (info.st_size > maxBytes)
        result.refusal = Refusal::TooLarge;
    else {
        // Stands unless the loop below meets an error or passes the limit.
        result.refusal = Refusal::None;
        // The size may change while we read; the limit holds all the same.
        QByteArray block(64 * 1024, Qt::Uninitialized);
        for (;;) {
            const ssize_t got = ::read(fd, block.data(), size_t(block.size()));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                result.refusal = Refusal::Unreadable;
                break;
            }
            // Checked before the append, so the result never exceeds the limit. With maxBytes
            // 100000, blocks of 65536 and 34464 bytes are accepted, and one more byte makes it
            // TooLarge.
            if (result.bytes.size() + got > maxBytes) {
                result.refusal = Refusal::TooLarge;
                break;
            }
            if (got == 0)
                break;
            result.bytes.append(block.constData(), got);
        }
        // A read that broke off part way gives no bytes, so a caller can't take a fragment for the
        // whole file.
        if (!result.ok())
            result.bytes.clear();
    }
    ::close(fd);
    return result;
}

std::optional<QByteArray> UserFileReader::read(const QString& path, qint64 maxBytes)
{
    Result result = readFile(path, maxBytes);
    if (!result.ok())
        return std::nullopt;
    // A member isn't moved out by a plain return, so without std::move the bytes object would be
    // copied.
    return std::move(result.bytes);
}

std::optional<QByteArray> UserFileReader::readOrDefaults(const QString& path, qint64 maxBytes)
{
    Result result = readFile(path, maxBytes);
    logRefusal(path, result.refusal);
    if (!result.ok())
        return std::nullopt;
    return std::move(result.bytes);
}

namespace {

QMutex g_refusalMutex;
QList<QPair<QString, UserFileReader::Refusal>> g_refusals;
UserFileReader::RefusalListener g_refusalListener;

} // namespace

void UserFileReader::logRefusal(const QString& path, Refusal refusal)
{
    if (refusal == Refusal::None || refusal == Refusal::Missing)
        return;
    if (refusal == Refusal::NoDescriptors) {
        // Telling the user would open a window, which itself takes descriptors; the caller
        // that needed the file reports its own failure.
        qWarning() << "[Platform] file not read now:" << path << describe(refusal);
        return;
    }
    RefusalListener listener;
    {
        const QMutexLocker lock(&g_refusalMutex);
        // The same path with a different reason counts as new.
        if (g_refusals.contains(qMakePair(path, refusal)))
            return;
        g_refusals.append(qMakePair(path, refusal));
        // Copied so that it runs after the lock is released: a listener that reads a refused file
        // comes back here and would deadlock on this non-recursive mutex.
        listener = g_refusalListener;
    }
    qWarning() << "[Platform] file not read, defaults used:" << path << describe(refusal);
    if (listener)
        listener(path, refusal);
}

void UserFileReader::setRefusalListener(RefusalListener listener)
{
    QList<QPair<QString, Refusal>> earlier;
    {
        // Swap and snapshot share one lock, so a refusal recorded at the same moment reaches the
        // new listener either from the list or directly, not twice and not never.
        const QMutexLocker lock(&g_refusalMutex);
        g_refusalListener = listener;
        earlier = g_refusals;
    }
    if (listener)
        for (const auto& [path, refusal] : std::as_const(earlier))
            listener(path, refusal);
}

const char* UserFileReader::describe(Refusal refusal)
{
    switch (refusal) {
    case Refusal::None:
        return "read";
    case Refusal::Missing:
        return "missing";
    case Refusal::Folder:
        return "a folder";
    case Refusal::NotRegular:
        return "not a regular file (a pipe, socket or device)";
    case Refusal::TooLarge:
        return "too large";
    case Refusal::Unreadable:
        return "unreadable";
    case Refusal::NoDescriptors:
        return "too many open files";
    }
    // Reached only by a value outside the enum.
    return "unreadable";
}
