#include "UserFileReader.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::optional<QByteArray> UserFileReader::read(const QString& path, qint64 maxBytes)
{
    if (path.isEmpty())
        return std::nullopt;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<QByteArray> bytes;
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= maxBytes) {
        QByteArray data;
        // The size may change while we read; the limit holds all the same.
        QByteArray block(64 * 1024, Qt::Uninitialized);
        bool whole = true;
        for (;;) {
            const ssize_t got = ::read(fd, block.data(), size_t(block.size()));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 || data.size() + got > maxBytes) {
                whole = false;
                break;
            }
            if (got == 0)
                break;
            data.append(block.constData(), got);
        }
        if (whole)
            bytes = std::move(data);
    }
    ::close(fd);
    return bytes;
}

bool UserFileReader::isRegularFile(const QString& path)
{
    struct stat info;
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}
