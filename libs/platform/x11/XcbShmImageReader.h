#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <QtGlobal>

#include <memory>

struct xcb_connection_t;

// Reads rectangles of a root window as QImage::Format_RGB32 over an xcb connection its owner
// keeps open: through one MIT-SHM segment, kept between reads and made again only when a larger
// rectangle is asked, or through plain GetImage when the server cannot share memory with this
// process (no MIT-SHM, a display on another machine, a server that may not attach the segment).
//
// Screens of depth 24 (32-bit 0x??RRGGBB pixels) are copied as they are; other true-colour
// layouts (depth 15 and 16, depth 30) are converted through their channel masks. Palette
// screens are refused.
//
// Not thread-safe: the owner serialises its calls. The connection must outlive the reader.
class XcbShmImageReader
{
public:
    // With allowSharedMemory false it never tries MIT-SHM. Reads stay unavailable when the root
    // is not a root window of the connection or its pixels cannot be read.
    XcbShmImageReader(xcb_connection_t* connection, quint32 root, bool allowSharedMemory = true);
    ~XcbShmImageReader();
    XcbShmImageReader(const XcbShmImageReader&) = delete;
    XcbShmImageReader& operator=(const XcbShmImageReader&) = delete;

    // Empty when the screen's pixels can be read; else why not.
    QString unavailableReason() const;
    // Reads go through MIT-SHM: the server offers it, sharing is allowed and no attach has
    // failed yet (one failure turns it off for good: the server will not attach later either).
    // Answered even when the pixels cannot be read.
    bool usesSharedMemory() const;
    // The root's pixels are 0x??RRGGBB words and are copied without conversion.
    bool copiesWithoutConversion() const;

    // Makes sure the segment holds a rectangle of this size, attaching it now so that a server
    // that cannot share memory is found here rather than on a read. False (with lastError())
    // when it cannot; reads then go through GetImage.
    bool reserve(const QSize& size);
    // The pixels of rect, which must lie inside the root; a null image on failure, with
    // lastError() saying why.
    QImage read(const QRect& rect);
    // The same into target's own pixels: a Format_RGB32 image of rect's size, written in place
    // (an image over memory its caller keeps is filled without a copy of its own).
    bool readInto(const QRect& rect, QImage* target);
    // Copies the pixels of the last read again without asking the server: only while that read
    // went through the segment and target has its size. False otherwise.
    bool copyLastRead(QImage* target);
    QString lastError() const;
    // Bytes of the segment kept for reads; 0 when there is none.
    qsizetype segmentBytes() const;
    // Detaches and frees the segment; the next read makes a new one.
    void releaseSegment();

private:
    struct Private;
    std::unique_ptr<Private> d;
};
