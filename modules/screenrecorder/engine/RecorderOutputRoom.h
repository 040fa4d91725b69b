#pragma once

#include <QByteArray>

#include <sys/types.h>

// Room kept on the disk just past the end of a recording file, its size unchanged: when the disk
// fills, the muxer still has where to write the frames in flight and the container's end (cues,
// duration, trailer), so a recording stopped by a full disk is a finished file. Holds its own
// descriptor of the file the muxer writes.
class RecorderOutputRoom
{
public:
    RecorderOutputRoom() = default;
    ~RecorderOutputRoom();
    RecorderOutputRoom(const RecorderOutputRoom&) = delete;
    RecorderOutputRoom& operator=(const RecorderOutputRoom&) = delete;

    // Opens the written file (a regular file only) and keeps room past its end: the smaller of
    // 8 MB and a quarter of the free space then. False only when the disk has no room left.
    bool keep(const QByteArray& nativePath);
    // The room again past the file's current end; false when the disk cannot give it (full).
    // A file system without reservations keeps nothing and always answers true.
    bool renew();
    // Gives back what was kept beyond the written end, and lets go of the file.
    void release();

private:
    int m_fd = -1;
    off_t m_room = 0;
};
