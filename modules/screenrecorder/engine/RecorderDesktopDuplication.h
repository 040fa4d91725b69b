#pragma once

#include <QSize>

class QImage;
class QScreen;

// Grabs the desktop image of one monitor and paints the mouse pointer into it, because grabbed
// desktop images never contain the pointer. Polled from the GUI thread by the capture pipeline,
// never waits: a poll that finds nothing new copies the last desktop image (kept in the
// shared-memory segment) again with the pointer at its latest position. On X11 it works on a connection of its own: reads the monitor
// through the platform's shared-memory reader (XcbShmImageReader), learns of changes through
// DAMAGE and takes the pointer from XFixes.
class RecorderDesktopDuplication
{
public:
    RecorderDesktopDuplication();
    ~RecorderDesktopDuplication();
    RecorderDesktopDuplication(const RecorderDesktopDuplication&) = delete;
    RecorderDesktopDuplication& operator=(const RecorderDesktopDuplication&) = delete;

    bool isActive() const;
    // (Re)opens the grab of the monitor showing screen; true when active afterwards.
    bool start(QScreen* screen);
    void stop();
    // The size of the images a grab gives; empty while inactive.
    QSize frameSize() const;
    // False with isActive() still true: no frame this time. isActive() false: unusable until the
    // next start(). Reuses out's pixels when out is its own Format_RGB32 image of frameSize().
    bool grabFrame(QImage* out);
    // The same straight into target's pixels, the one copy a frame takes: target is a
    // Format_RGB32 image of frameSize(), possibly over memory its caller keeps. Any other target,
    // or a monitor that changed size since frameSize() was asked, gives false.
    bool grabFrameInto(QImage* target);

    struct Private;

private:
    Private* d;
};
