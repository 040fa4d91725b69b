#pragma once

class QImage;
class QScreen;

// Grabs the desktop image of one monitor and paints the mouse pointer into it, because grabbed
// desktop images never contain the pointer. Polled from the GUI thread by the capture pipeline,
// never waits: a poll that finds nothing new returns the last desktop image again with the
// pointer at its latest position. On X11 it works on a connection of its own: reads the monitor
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
    // False with isActive() still true: no frame this time. isActive() false: unusable until the
    // next start().
    bool grabFrame(QImage* out);

    struct Private;

private:
    Private* d;
};
