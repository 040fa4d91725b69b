#pragma once

#include "RecorderDesktopDuplication.h"

#include <QObject>
#include <QPointer>
#include <QVideoFrame>

#include <vector>

class QScreen;
class QTimer;
class QVideoSink;
class RecorderScreenCapture;

// The single source of screen frames for a recording. Every source hands its frames to the one
// video sink (videoFrameChanged): a white test picture in the fake-capture test mode, else the
// desktop grab of the chosen screen, polled every 16 ms on the GUI thread, which falls back to
// QScreen::grabWindow when the grabber cannot start or gives up.
// Frames come from a small pool and are written in place: the desktop grab copies the screen
// straight into a pooled frame, so a frame costs one copy and no allocation. A pooled frame is
// reused once nobody holds it mapped; whoever keeps a frame's pixels beyond the signal (the
// recording's in-place crop, RecorderFrameConvert::mapCroppedRgb32) keeps it mapped. There is no Qt media capture
// session: with no Qt screen capture to wire to the sink it would only build an idle media
// pipeline for every recording.
class RecorderCapturePipeline : public QObject
{
    Q_OBJECT
public:
    explicit RecorderCapturePipeline(QObject* parent = nullptr);
    ~RecorderCapturePipeline() override;

    // "OPALYN_RECORDER_FAKE_CAPTURE" reads as the integer 1.
    static bool useFakeCaptureForTesting();

    RecorderScreenCapture* screenCapture() const;
    QVideoSink* videoSink() const;

    void setCaptureScreen(QScreen* screen);
    // The desktop is grabbed as often as the recording takes frames (at most every 16 ms):
    // grabs that no frame uses only cost the GUI thread time.
    void setTargetFrameRate(int fps);
    int desktopGrabIntervalMs() const;
    // Opens the desktop grab and writes a first picture into each frame it will use, before the
    // recording's clock starts: the first writes into a new shared-memory segment and into new
    // frames fault their pages in, which costs more than a frame interval on a busy machine and
    // would otherwise cost the recording its first frames. startCapture() takes it as it is.
    void prepareCapture();
    // The first grab comes half an interval after the start, inside the recording's first frame
    // slot and after the event loop has had its turn (a repaint the start asked for is on screen).
    void startCapture();
    void startFakeCaptureIfEnabled();
    void startDesktopGrab();
    void grabDesktopTick();
    void stopCapture();
    // A pause keeps the grab open and only stops taking frames: opening it again costs more than
    // a frame interval, which the first frame after Resume would come late by. Resume takes a
    // frame at once, before it returns, and goes on at the grab's pace.
    void pauseCapture();
    void resumeCapture();
    void stopFakeCaptureIfEnabled();
    void stopDesktopGrab();

private:
    void fakeCaptureTick();
    void emitImage(const QImage& image);
    // A pooled Format_BGRX8888 frame of size, mapped for writing; invalid when none can be had.
    QVideoFrame acquireFrame(const QSize& size);
    QScreen* desktopGrabScreen() const;
    void openDesktopGrab();

    RecorderScreenCapture* m_screenCapture = nullptr;
    QPointer<QVideoSink> m_videoSink;
    QPointer<QTimer> m_fakeFrameTimer;
    QPointer<QTimer> m_desktopGrabTimer;
    QPointer<QTimer> m_firstGrabTimer;
    // Declared after the children's pointers and released in the destructor, before QObject
    // deletes the children.
    RecorderDesktopDuplication m_desktopDuplication;
    bool m_gdiFallback = false;
    std::vector<QVideoFrame> m_framePool;
};
