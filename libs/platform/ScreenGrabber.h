#pragma once

#include <QImage>
#include <QRect>
#include <QString>

// Reads pixels of the whole X screen (all monitors: the root window). Coordinates are native
// (physical) pixels of the root window.
//
// Implementations serve several threads at once: the capture scene grabs from the GUI thread,
// the recorder from its own.
class ScreenGrabber
{
public:
    // The largest full-screen buffer a capture keeps ready for the next grab while it runs:
    // one 4K screen (33 MB), or two 1440p or three 1080p screens. Fresh memory costs a page fault
    // per 4 KB, which on virtual machines is more than the grab; a larger desktop (5K, 8K,
    // several 4K screens) gives its 60-130 MB back at once instead.
    static constexpr qsizetype kKeptBufferBytes = qsizetype(3840) * 2160 * 4;
    // The most a shared-memory segment for grabs holds: larger rectangles are read through it in
    // bands of whole rows, so that what stays between captures is small.
    static constexpr qsizetype kGrabSegmentBytes = qsizetype(2) << 20;

    virtual ~ScreenGrabber() = default;

    // "xcb-shm", "xcb" (plain GetImage), "fake", "unavailable".
    virtual QString backendName() const = 0;
    virtual QString unavailableReason() const = 0; // empty when usable
    // Size of the root window in native pixels; empty when unavailable.
    virtual QSize rootSize() const = 0;
    // The pixels of nativeRect (clipped to the root) as QImage::Format_RGB32, exactly nativeRect's
    // size after clipping; a null image on failure. Never scales.
    virtual QImage grab(const QRect& nativeRect) = 0;
    // Makes the memory of a frame of this size ready now, so that the next grab spends no time
    // on it; a caller that starts other memory work beside the grab calls it first.
    virtual void prepareFrame(const QSize& size) { Q_UNUSED(size) }
    // Gives back the memory of finished frames kept for the next grab, at the end of a capture:
    // the idle program keeps no full-screen buffer. The next grab makes it again.
    virtual void releaseBuffers() {}
};
