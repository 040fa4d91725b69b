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
