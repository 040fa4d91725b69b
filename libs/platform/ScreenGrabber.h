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
    // What a capture may keep for the next one while the program is idle, per full-screen
    // buffer: one 4K screen (33 MB), or two 1440p or three 1080p screens. Fresh memory costs the
    // next capture a page fault per 4 KB, which on virtual machines is more than the grab; a
    // larger desktop (5K, 8K, several 4K screens) gives its 60-130 MB back instead.
    static constexpr qsizetype kKeptBufferBytes = qsizetype(3840) * 2160 * 4;

    virtual ~ScreenGrabber() = default;

    // "xcb-shm", "xcb" (plain GetImage), "fake", "unavailable".
    virtual QString backendName() const = 0;
    virtual QString unavailableReason() const = 0; // empty when usable
    // Size of the root window in native pixels; empty when unavailable.
    virtual QSize rootSize() const = 0;
    // The pixels of nativeRect (clipped to the root) as QImage::Format_RGB32, exactly nativeRect's
    // size after clipping; a null image on failure. Never scales.
    virtual QImage grab(const QRect& nativeRect) = 0;
    // Gives back memory kept between grabs (a shared-memory copy of the whole screen) beyond
    // what the backend keeps for the next capture; the next grab makes it again.
    virtual void releaseBuffers() {}
};
