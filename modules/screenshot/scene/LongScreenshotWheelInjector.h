#pragma once

#include <QPoint>
#include <QString>

#include <memory>

// Synthetic wheel notches for automatic scrolling: the pointer moves to a point and one notch is
// sent there, so it reaches whatever window lies under the point (the overlay is click-through).
class LongScreenshotWheelInjector
{
public:
    virtual ~LongScreenshotWheelInjector() = default;
    // One notch of delta (-120: the content moves up) at globalPos (logical desktop coordinates).
    // False when nothing could be injected.
    virtual bool sendWheel(const QPoint& globalPos, int delta) = 0;
    // Gives back what the injection holds (a server connection); the next notch opens it again.
    virtual void release() = 0;

    // The X11 injector, or the one a test installed.
    static std::shared_ptr<LongScreenshotWheelInjector> instance();
    // Replaces the choice (null returns to the X11 injector on the next instance()).
    static void install(std::shared_ptr<LongScreenshotWheelInjector> injector);
};
