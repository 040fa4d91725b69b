#include "RecorderOutputRoom.h"

#include <QDebug>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// The end of a matroska file is its cues (some bytes a second) plus what is patched in place;
// a GIF's is one byte, a WebP's the frame its muxer holds back (counted apart).
constexpr qint64 kLeastReserve = 24 * 1024;
constexpr qint64 kMostReserve = 2 * 1024 * 1024;
// Beside the packets counted: the file's last block rounded up, the folder's entry.
constexpr qint64 kSlack = 8 * 1024;
// A packet's framing in the container (block header, a cue point).
constexpr qint64 kPacketFraming = 64;

bool outOfSpace(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

QByteArray folderOf(const QByteArray& nativePath)
{
    const int slash = nativePath.lastIndexOf('/');
    return slash < 0 ? QByteArrayLiteral(".") : slash == 0 ? QByteArrayLiteral("/") : nativePath.left(slash);
}

} // namespace

RecorderOutputRoom::~RecorderOutputRoom()
{
    release();
}

int RecorderOutputRoom::create(const QByteArray& nativePath)
{
    release();
    const int fd = ::open(nativePath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    const int error = adopt(fd, nativePath);
    ::close(fd);
    return error;
}

int RecorderOutputRoom::adopt(int descriptor, const QByteArray& nativePath)
{
    release();
    m_fd = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (m_fd < 0)
        return errno;
    // Unnamed and on the same disk: nobody else can take it, and it goes when we do.
    m_reserveFd = ::open(folderOf(nativePath).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    measure();
    m_reserve = std::clamp(m_free / 16, kLeastReserve, kMostReserve);
    if (m_reserveFd >= 0) {
        int result;
        do {
            result = ::fallocate(m_reserveFd, 0, 0, off_t(m_reserve));
        } while (result != 0 && errno == EINTR);
        if (result != 0) {
            const int error = errno;
            ::close(m_reserveFd);
            m_reserveFd = -1;
            if (outOfSpace(error))
                m_full = true;
            else
                qDebug() << "[ScreenRecorder] no reserve held for the recording's end, room is counted instead:"
                         << error;
        }
        measure();
    }
    if (!m_full && !fits(0))
        m_full = true;
    return 0;
}

QByteArray RecorderOutputRoom::muxerUrl() const
{
    return m_fd < 0 ? QByteArray() : QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(m_fd);
}

bool RecorderOutputRoom::measure()
{
    m_pending = 0;
    struct statvfs disk {};
    if (m_fd < 0 || ::fstatvfs(m_fd, &disk) != 0) {
        m_free = -1;
        return false;
    }
    m_free = qint64(disk.f_bavail) * qint64(disk.f_frsize);
    return true;
}

bool RecorderOutputRoom::fits(qint64 bytes) const
{
    if (m_free < 0)
        return true;
    const qint64 kept = m_reserveFd >= 0 ? 0 : m_reserve;
    return m_free - m_pending - bytes >= kept + kSlack + m_largest;
}

bool RecorderOutputRoom::admit(qint64 bytes, const std::function<void()>& flush)
{
    if (m_full)
        return false;
    if (m_fd < 0 || m_free < 0)
        return true;
    const qint64 cost = std::max<qint64>(bytes, 0) + kPacketFraming;
    if (!fits(cost)) {
        // The estimate counts every packet since the last measure as unwritten: measure again.
        if (flush)
            flush();
        measure();
        if (!fits(cost)) {
            m_full = true;
            return false;
        }
    }
    m_pending += cost;
    m_largest = std::max(m_largest, bytes);
    return true;
}

bool RecorderOutputRoom::renew()
{
    if (m_full)
        return false;
    if (m_fd < 0)
        return true;
    measure();
    if (!fits(0))
        m_full = true;
    return !m_full;
}

void RecorderOutputRoom::releaseReserve()
{
    if (m_reserveFd >= 0)
        ::close(m_reserveFd);
    m_reserveFd = -1;
}

void RecorderOutputRoom::release()
{
    releaseReserve();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_reserve = 0;
    m_free = -1;
    m_pending = 0;
    m_largest = 0;
    m_full = false;
}
