#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <atomic>
#include <functional>

// The file a recording is written to and the room its end needs on that disk.
//
// The file is made new (never through a name or a link that was there) and the muxer reaches it
// through this descriptor only. A reserve is held on the same disk in an unnamed file, and every
// packet is admitted only while the disk keeps room for what the muxer still holds beside it: the
// disk never fills under the muxer, and when the recording must stop, the reserve is let go and
// the container's end (cues, duration, trailer) is written into it. A killed program leaves no
// reserve behind: the unnamed file goes with its descriptor.
class RecorderOutputRoom
{
public:
    RecorderOutputRoom() = default;
    ~RecorderOutputRoom();
    RecorderOutputRoom(const RecorderOutputRoom&) = delete;
    RecorderOutputRoom& operator=(const RecorderOutputRoom&) = delete;

    // Makes the file new: O_EXCL and no link followed, 0666 less the umask. 0, or the errno.
    int create(const QByteArray& nativePath);
    // Writes into a file opened by the caller (a part-file of the user-file writer), which keeps
    // its own descriptor; nativePath is where it lies.
    int adopt(int descriptor, const QByteArray& nativePath);
    // What the muxer opens: this descriptor's own entry, which leads to the file made above even
    // when its name has been replaced since.
    QByteArray muxerUrl() const;

    // Whether `bytes` more may go to the muxer. When the estimate runs short, `flush` hands what
    // the muxer holds to the disk and the disk is measured again. Once refused, always refused.
    bool admit(qint64 bytes, const std::function<void()>& flush);
    // Measures the disk again (a periodic flush has just written everything); false when the
    // recording must stop to keep the end its room.
    bool renew();
    bool full() const { return m_full.load(); }
    // Lets go of the reserve: the container's end is written next.
    void releaseReserve();
    // Lets go of the reserve and the file.
    void release();

private:
    bool measure();
    bool fits(qint64 bytes) const;

    int m_fd = -1;
    int m_reserveFd = -1;
    qint64 m_reserve = 0;  // bytes the end is given
    qint64 m_free = -1;    // free on the disk when last measured; -1: not known
    qint64 m_pending = 0;  // admitted since
    qint64 m_largest = 0;  // the largest packet: a muxer may hold one back
    std::atomic<bool> m_full{false}; // read by any writer's thread
};
