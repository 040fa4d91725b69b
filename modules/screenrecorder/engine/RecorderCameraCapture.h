#pragma once

#include <QByteArray>
#include <QCamera>
#include <QImage>
#include <QMutex>
#include <QObject>

#include <atomic>

class QMediaCaptureSession;
class QTimer;
class QVideoFrame;
class QVideoSink;

// The camera picture for a recording's picture-in-picture: one camera through Qt Multimedia,
// of which only the latest frame is kept (RGB32, under a mutex); readers copy it. In the camera
// test mode a solid-colour picture is generated every 66 ms instead.
class RecorderCameraCapture : public QObject
{
    Q_OBJECT
public:
    explicit RecorderCameraCapture(QObject* parent = nullptr);
    ~RecorderCameraCapture() override;

    // "OPALYN_RECORDER_FAKE_CAMERA" reads as 1, or the screen capture's test mode is on.
    static bool useFakeCaptureForTesting();

    // Empty deviceId or one that no longer exists: the default camera.
    bool start(const QByteArray& deviceId);
    void stop();
    void setPaused(bool paused);
    // Any thread.
    QImage latestFrame() const;
    void injectTestFrame(const QImage& image);
    void storeFrame(const QImage& image);
    void startFakeCapture();
    void stopFakeCapture();
    void connectSink();

    // The camera failed to start or reported an error and has delivered no frame since. Read
    // directly by the recording's frame handler, which may run on another thread.
    std::atomic<bool> unavailable{false};

signals:
    void frameReady();

private:
    void releaseCamera();
    void handleVideoFrame(const QVideoFrame& frame);
    void handleCameraError(QCamera::Error error, const QString& errorString);
    void fakeCaptureTick();

    QCamera* m_camera = nullptr;
    QMediaCaptureSession* m_captureSession = nullptr;
    QVideoSink* m_videoSink = nullptr;
    QTimer* m_fakeFrameTimer = nullptr;
    mutable QMutex m_mutex;
    QImage m_latestFrame;
    bool m_active = false;
    bool m_paused = false;
};
