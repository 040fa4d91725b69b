#include "RecorderOutputRoom.h"

#include <QDebug>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

constexpr off_t kMostRoom = off_t(8) * 1024 * 1024;

bool outOfSpace(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

} // namespace

RecorderOutputRoom::~RecorderOutputRoom()
{
    release();
}

bool RecorderOutputRoom::keep(const QByteArray& nativePath)
{
    release();
    const int fd = ::open(nativePath.constData(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return true;
    struct stat info {};
    struct statvfs disk {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::fstatvfs(fd, &disk) != 0) {
        ::close(fd);
        return true;
    }
    const off_t freeBytes = off_t(disk.f_bavail) * off_t(disk.f_frsize);
    m_fd = fd;
    m_room = std::min(kMostRoom, freeBytes / 4);
    return renew();
}

bool RecorderOutputRoom::renew()
{
    if (m_fd < 0 || m_room <= 0)
        return true;
    struct stat info {};
    if (::fstat(m_fd, &info) != 0)
        return true;
    int result;
    do {
        result = ::fallocate(m_fd, FALLOC_FL_KEEP_SIZE, info.st_size, m_room);
    } while (result != 0 && errno == EINTR);
    if (result == 0)
        return true;
    const int error = errno;
    if (outOfSpace(error))
        return false;
    // No reservations here (EOPNOTSUPP and the like): writes meet a full disk as they come.
    qDebug() << "[ScreenRecorder] no room kept past the recording:" << error;
    m_room = 0;
    return true;
}

void RecorderOutputRoom::release()
{
    if (m_fd < 0)
        return;
    // Cutting at the written size frees the blocks kept past it.
    struct stat info {};
    if (m_room > 0 && ::fstat(m_fd, &info) == 0 && ::ftruncate(m_fd, info.st_size) != 0)
        qWarning() << "[ScreenRecorder] room past the recording not given back:" << errno;
    ::close(m_fd);
    m_fd = -1;
    m_room = 0;
}
