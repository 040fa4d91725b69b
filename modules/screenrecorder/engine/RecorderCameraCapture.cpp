/*
 * Keeps the newest camera picture for readers on other threads. Frames come from a QCamera through
 * the video sink or, in test mode, from a timer; both end in storeFrame(), which converts them,
 * swaps them in under the mutex and emits frameReady. start() first ends whatever ran before, so
 * only one producer is active. Errors set unavailable, and the next stored frame clears it.
 */
#include "RecorderCameraCapture.h"

#include "RecorderCapturePipeline.h"

#include <QCameraDevice>
#include <QDebug>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMutexLocker>
#include <QPointer>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

// About 15 pictures a second.
constexpr int kFakeFrameIntervalMs = 66;

QImage generatedFrame()
{
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(QColor(37, 99, 235));
    return image;
}

} // namespace

RecorderCameraCapture::RecorderCameraCapture(QObject* parent)
    : QObject(parent),
      m_captureSession(new QMediaCaptureSession(this)),
      m_videoSink(new QVideoSink(this)),
      m_fakeFrameTimer(new QTimer(this))
{
    m_fakeFrameTimer->setInterval(kFakeFrameIntervalMs);
    // The sink is attached and connected once; start() and releaseCamera() only exchange the
    // camera in the session.
    m_captureSession->setVideoSink(m_videoSink);
    connectSink();
}

RecorderCameraCapture::~RecorderCameraCapture()
{
    m_fakeFrameTimer->stop();
    releaseCamera();
}

bool RecorderCameraCapture::useFakeCaptureForTesting()
{
    return qEnvironmentVariableIntValue("OPALYN_RECORDER_FAKE_CAMERA") == 1 ||
           RecorderCapturePipeline::useFakeCaptureForTesting();
}

void RecorderCameraCapture::connectSink()
{
    // Qt Multimedia may deliver from its own thread; the handler then runs queued on ours.
    const QPointer<RecorderCameraCapture> self(this);
    connect(m_videoSink, &QVideoSink::videoFrameChanged, this, [self](const QVideoFrame& frame) {
        if (self)
            self->handleVideoFrame(frame);
    });
}

void RecorderCameraCapture::releaseCamera()
{
    if (!m_camera)
        return;
    // Detached from the session before it is deleted, so the session holds no pointer to a dead
    // camera.
    m_captureSession->setCamera(nullptr);
    m_camera->setActive(false);
    delete m_camera;
    m_camera = nullptr;
}

bool RecorderCameraCapture::start(const QByteArray& deviceId)
{
    m_fakeFrameTimer->stop();
    releaseCamera();
    m_active = false;
    unavailable = false;

    if (useFakeCaptureForTesting()) {
        startFakeCapture();
        m_active = true;
        return true;
    }

    QCameraDevice device;
    if (!deviceId.isEmpty()) {
        const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
        for (const QCameraDevice& input : inputs) {
            if (input.id() == deviceId) {
                device = input;
                break;
            }
        }
    }
    // Reached with a null device for an empty id as well as for one not found in the list.
    if (device.isNull())
        device = QMediaDevices::defaultVideoInput();
    if (device.isNull()) {
        qWarning() << "[ScreenRecorder] camera start failed: no video input";
        unavailable = true;
        return false;
    }

    m_camera = new QCamera(device);
    const QPointer<RecorderCameraCapture> self(this);
    connect(m_camera, &QCamera::errorOccurred, this, [self](QCamera::Error error, const QString& errorString) {
        if (self)
            self->handleCameraError(error, errorString);
    });
    m_captureSession->setCamera(m_camera);
    m_camera->setActive(true);
    // Catches a failure already reported while activating; later ones arrive through
    // handleCameraError(). The error text is logged before the camera is released, as it is
    // deleted with it.
    if (m_camera->error() != QCamera::NoError) {
        qWarning() << "[ScreenRecorder] camera start error:" << m_camera->errorString();
        unavailable = true;
        releaseCamera();
        return false;
    }
    m_active = true;
    return true;
}

void RecorderCameraCapture::stop()
{
    m_fakeFrameTimer->stop();
    releaseCamera();
    m_active = false;
}

void RecorderCameraCapture::setPaused(bool paused)
{
    // The camera or timer keeps running and its frames are dropped on arrival, so latestFrame()
    // goes on returning the last picture from before the pause. start() and stop() leave this flag
    // alone.
    m_paused = paused;
}

QImage RecorderCameraCapture::latestFrame() const
{
    QMutexLocker lock(&m_mutex);
    return m_latestFrame;
}

void RecorderCameraCapture::injectTestFrame(const QImage& image)
{
    storeFrame(image);
    // A null image stands for a camera without a picture: it empties the latest frame and marks
    // the camera unavailable.
    unavailable = image.isNull();
}

void RecorderCameraCapture::storeFrame(const QImage& image)
{
    // Converted before the lock is taken, so readers wait only for the assignment.
    const QImage rgb = image.format() == QImage::Format_RGB32 || image.isNull()
                           ? image
                           : image.convertToFormat(QImage::Format_RGB32);
    {
        QMutexLocker lock(&m_mutex);
        m_latestFrame = rgb;
    }
    // Emitted with the mutex released: a directly connected slot may call latestFrame(), which
    // locks it again.
    emit frameReady();
}

void RecorderCameraCapture::startFakeCapture()
{
    // Without this, each further start would add another connection and every timeout would tick
    // several times.
    m_fakeFrameTimer->disconnect(this);
    const QPointer<RecorderCameraCapture> self(this);
    connect(m_fakeFrameTimer, &QTimer::timeout, this, [self] {
        if (self)
            self->fakeCaptureTick();
    });
    m_fakeFrameTimer->start();
    // The first picture is there at once instead of after the first 66 ms.
    storeFrame(generatedFrame());
}

void RecorderCameraCapture::stopFakeCapture()
{
    m_fakeFrameTimer->stop();
}

void RecorderCameraCapture::fakeCaptureTick()
{
    if (m_paused)
        return;
    storeFrame(generatedFrame());
    unavailable = false;
}

void RecorderCameraCapture::handleVideoFrame(const QVideoFrame& frame)
{
    if (m_paused || !frame.isValid())
        return;
    const QImage image = frame.toImage();
    if (image.isNull())
        return;
    // Stored before the flag is cleared, so a reader that sees the camera available finds this
    // frame or a newer one. An invalid or unconvertible frame returned earlier and leaves the flag
    // as it was.
    storeFrame(image);
    unavailable = false;
}

void RecorderCameraCapture::handleCameraError(QCamera::Error, const QString& errorString)
{
    qWarning() << "[ScreenRecorder] camera error:" << errorString;
    // The camera is not released here: if it delivers again, the next frame clears the flag.
    unavailable = true;
}
