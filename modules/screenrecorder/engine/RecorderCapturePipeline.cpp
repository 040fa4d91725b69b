#include "RecorderCapturePipeline.h"

#include "RecorderScreenCapture.h"

#include <QDebug>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <cstring>

namespace {

constexpr int kFakeFrameIntervalMs = 33;
constexpr int kDesktopGrabIntervalMs = 16;
const QSize kFakeFrameSize(320, 240);

// Qt Multimedia screen capture (and with it the FFmpeg plug-in that provides it) arrived in
// Qt 6.5; this Qt has none, so recordings always take the desktop grab.
bool qtScreenCapturePluginPresent()
{
    return false;
}

} // namespace

RecorderCapturePipeline::RecorderCapturePipeline(QObject* parent)
    : QObject(parent),
      m_screenCapture(new RecorderScreenCapture(this)),
      m_videoSink(new QVideoSink(this)),
      m_fakeFrameTimer(new QTimer(this)),
      m_desktopGrabTimer(new QTimer(this))
{
    m_fakeFrameTimer->setInterval(kFakeFrameIntervalMs);
    m_desktopGrabTimer->setInterval(kDesktopGrabIntervalMs);
    m_desktopGrabTimer->setTimerType(Qt::PreciseTimer);
    const QPointer<RecorderCapturePipeline> self(this);
    connect(m_fakeFrameTimer, &QTimer::timeout, this, [self] {
        if (self)
            self->fakeCaptureTick();
    });
    connect(m_desktopGrabTimer, &QTimer::timeout, this, [self] {
        if (self)
            self->grabDesktopTick();
    });
}

RecorderCapturePipeline::~RecorderCapturePipeline()
{
    m_desktopDuplication.stop();
}

bool RecorderCapturePipeline::useFakeCaptureForTesting()
{
    return qEnvironmentVariableIntValue("OPALYN_RECORDER_FAKE_CAPTURE") == 1;
}

RecorderScreenCapture* RecorderCapturePipeline::screenCapture() const
{
    return m_screenCapture;
}

QVideoSink* RecorderCapturePipeline::videoSink() const
{
    return m_videoSink;
}

void RecorderCapturePipeline::setCaptureScreen(QScreen* screen)
{
    if (m_screenCapture)
        m_screenCapture->setScreen(screen);
}

void RecorderCapturePipeline::startCapture()
{
    if (useFakeCaptureForTesting()) {
        startFakeCaptureIfEnabled();
        return;
    }
    if (qtScreenCapturePluginPresent()) {
        if (m_screenCapture)
            m_screenCapture->setActive(true);
        return;
    }
    qWarning() << "[ScreenRecorder] ffmpeg screen capture plugin missing, using desktop duplication";
    startDesktopGrab();
}

void RecorderCapturePipeline::startFakeCaptureIfEnabled()
{
    if (!useFakeCaptureForTesting())
        return;
    if (!m_videoSink) {
        qWarning() << "[ScreenRecorder] startFakeCaptureIfEnabled aborted: videoSink is null";
        return;
    }
    if (m_fakeFrameTimer)
        m_fakeFrameTimer->start();
}

QScreen* RecorderCapturePipeline::desktopGrabScreen() const
{
    QScreen* screen = m_screenCapture ? m_screenCapture->screen() : nullptr;
    return screen ? screen : QGuiApplication::primaryScreen();
}

void RecorderCapturePipeline::startDesktopGrab()
{
    if (!m_desktopGrabTimer || !m_videoSink) {
        qWarning() << "[ScreenRecorder] startDesktopGrab aborted: timer or videoSink is null";
        return;
    }
    m_gdiFallback = !m_desktopDuplication.start(desktopGrabScreen());
    if (m_gdiFallback)
        qWarning() << "[ScreenRecorder] desktop duplication unavailable, GDI grab may flicker the cursor";
    if (!m_desktopGrabTimer->isActive())
        m_desktopGrabTimer->start();
}

void RecorderCapturePipeline::grabDesktopTick()
{
    if (!m_videoSink) {
        qWarning() << "[ScreenRecorder] desktop grab skipped: videoSink is null";
        return;
    }
    if (!m_gdiFallback && m_desktopDuplication.isActive()) {
        QImage image;
        if (m_desktopDuplication.grabFrame(&image) && !image.isNull()) {
            emitImage(image);
        } else if (!m_desktopDuplication.isActive()) {
            // The fallback takes over from the next tick on.
            m_gdiFallback = true;
            qWarning() << "[ScreenRecorder] desktop duplication ended, GDI grab may flicker the cursor";
        }
        return;
    }

    QScreen* screen = desktopGrabScreen();
    if (!screen) {
        static bool noScreenLogged = false;
        if (!noScreenLogged) {
            noScreenLogged = true;
            qWarning() << "[ScreenRecorder] desktop grab skipped: screen is null";
        }
        return;
    }
    const QPixmap pixmap = screen->grabWindow(0);
    if (pixmap.isNull()) {
        static bool emptyPixmapLogged = false;
        if (!emptyPixmapLogged) {
            emptyPixmapLogged = true;
            qWarning() << "[ScreenRecorder] desktop grab returned an empty pixmap";
        }
        return;
    }
    QImage image = pixmap.toImage();
    if (image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    emitImage(image);
}

void RecorderCapturePipeline::stopCapture()
{
    if (useFakeCaptureForTesting()) {
        stopFakeCaptureIfEnabled();
        return;
    }
    stopDesktopGrab();
    if (m_screenCapture)
        m_screenCapture->setActive(false);
}

void RecorderCapturePipeline::stopFakeCaptureIfEnabled()
{
    if (m_fakeFrameTimer)
        m_fakeFrameTimer->stop();
}

void RecorderCapturePipeline::stopDesktopGrab()
{
    if (m_desktopGrabTimer)
        m_desktopGrabTimer->stop();
    m_desktopDuplication.stop();
    m_gdiFallback = false;
}

void RecorderCapturePipeline::fakeCaptureTick()
{
    if (!m_videoSink) {
        qWarning() << "[ScreenRecorder] fake capture tick aborted: videoSink is null";
        return;
    }
    QImage image(kFakeFrameSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    emitImage(image);
}

void RecorderCapturePipeline::setTargetFrameRate(int fps)
{
    const int interval = fps > 0 ? std::clamp(1000 / fps, kDesktopGrabIntervalMs, 1000) : kDesktopGrabIntervalMs;
    m_desktopGrabTimer->setInterval(interval);
}

int RecorderCapturePipeline::desktopGrabIntervalMs() const
{
    return m_desktopGrabTimer ? m_desktopGrabTimer->interval() : kDesktopGrabIntervalMs;
}

void RecorderCapturePipeline::emitImage(const QImage& image)
{
    const auto pixelFormat = QVideoFrameFormat::pixelFormatFromImageFormat(image.format());
    QVideoFrame frame(QVideoFrameFormat(image.size(), pixelFormat));
    if (!frame.map(QVideoFrame::WriteOnly))
        return;
    const size_t rowBytes = size_t(image.width()) * size_t(image.depth() / 8);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(frame.bits(0) + qsizetype(y) * frame.bytesPerLine(0), image.constScanLine(y), rowBytes);
    frame.unmap();
    m_videoSink->setVideoFrame(frame);
}
