/*
 * Feeds a QVideoSink with pictures of the screen at a timer's pace. They come from desktop
 * duplication, from QScreen::grabWindow() when duplication is unavailable (m_gdiFallback), or from
 * a white test picture. prepareCapture() may open the duplication ahead of startCapture(). Each
 * tick takes a mapped frame from acquireFrame(), fills it, unmaps it and hands it to the sink.
 * Frames are reused through m_framePool, which stopping empties; pausing only stops the timers.
 */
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

#include <algorithm>
#include <cstring>

namespace {

// About 30 test frames a second.
constexpr int kFakeFrameIntervalMs = 33;
// About 62 grabs a second, the default pace and also the shortest interval setTargetFrameRate()
// sets.
constexpr int kDesktopGrabIntervalMs = 16;
// Frames in flight at once: one painted, one waiting for the encoder, one being encoded, and
// the animated writer's short queue. More than this are made and dropped again.
constexpr size_t kFramePoolSize = 6;
// Frames written once before a recording starts: one shown by the sink, one waiting for the
// encoder's conversion, one being grabbed.
constexpr size_t kPreparedFrames = 3;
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
      m_desktopGrabTimer(new QTimer(this)),
      m_firstGrabTimer(new QTimer(this))
{
    m_fakeFrameTimer->setInterval(kFakeFrameIntervalMs);
    m_desktopGrabTimer->setInterval(kDesktopGrabIntervalMs);
    m_desktopGrabTimer->setTimerType(Qt::PreciseTimer);
    // Fires once, half an interval after the start, and then hands over to the regular grab timer.
    m_firstGrabTimer->setSingleShot(true);
    m_firstGrabTimer->setTimerType(Qt::PreciseTimer);
    const QPointer<RecorderCapturePipeline> self(this);
    connect(m_fakeFrameTimer, &QTimer::timeout, this, [self] {
        if (self)
            self->fakeCaptureTick();
    });
    connect(m_desktopGrabTimer, &QTimer::timeout, this, [self] {
        if (self)
            self->grabDesktopTick();
    });
    connect(m_firstGrabTimer, &QTimer::timeout, this, [self] {
        if (!self)
            return;
        // Started first: the grabs keep their pace however long this one takes.
        self->m_desktopGrabTimer->start();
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
    // An open desktop duplication keeps the screen it was started with; the choice counts the next
    // time it is opened. The fallback asks for the screen on every tick.
    if (m_screenCapture)
        m_screenCapture->setScreen(screen);
}

void RecorderCapturePipeline::startCapture()
{
    // The test mode comes first, so that it never opens a real capture.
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
    // Null only when no screen was chosen and the application has no primary screen either.
    return screen ? screen : QGuiApplication::primaryScreen();
}

void RecorderCapturePipeline::openDesktopGrab()
{
    // The outcome is remembered: while m_gdiFallback is set, neither starting nor resuming tries
    // the duplication again. stopDesktopGrab() clears it.
    m_gdiFallback = !m_desktopDuplication.start(desktopGrabScreen());
    if (m_gdiFallback)
        qWarning() << "[ScreenRecorder] desktop duplication unavailable, GDI grab may flicker the cursor";
}

// Opens the duplication and writes the first few pool frames once, without showing any to the
// sink. It may be left out, since startDesktopGrab() opens what is not open yet.
void RecorderCapturePipeline::prepareCapture()
{
    if (useFakeCaptureForTesting() || qtScreenCapturePluginPresent() || !m_videoSink)
        return;
    if (!m_desktopDuplication.isActive())
        openDesktopGrab();
    if (m_gdiFallback)
        return;
    // Held mapped together, so that each is a frame of its own.
    const QSize size = m_desktopDuplication.frameSize();
    std::vector<QVideoFrame> frames;
    // Three frames fit in the pool of six, so after unmapping they are there for the first ticks.
    // If an allocation fails, the loop ends and the frames obtained so far are still used.
    while (frames.size() < kPreparedFrames) {
        QVideoFrame frame = acquireFrame(size);
        if (!frame.isValid())
            break;
        frames.push_back(frame);
    }
    for (QVideoFrame& frame : frames) {
        // The QImage wraps the mapped frame without copying, so the grab writes straight into it.
        // It must not be used after unmap().
        QImage target(frame.bits(0), size.width(), size.height(), frame.bytesPerLine(0), QImage::Format_RGB32);
        m_desktopDuplication.grabFrameInto(&target);
    }
    for (QVideoFrame& frame : frames)
        frame.unmap();
    // A grab above may have ended the duplication. Switching now lets the very first tick use the
    // fallback.
    if (!m_desktopDuplication.isActive()) {
        m_gdiFallback = true;
        qWarning() << "[ScreenRecorder] desktop duplication ended, GDI grab may flicker the cursor";
    }
}

void RecorderCapturePipeline::startDesktopGrab()
{
    if (!m_desktopGrabTimer || !m_videoSink) {
        qWarning() << "[ScreenRecorder] startDesktopGrab aborted: timer or videoSink is null";
        return;
    }
    // After prepareCapture() one of the two already holds, and nothing is opened twice.
    if (!m_desktopDuplication.isActive() && !m_gdiFallback)
        openDesktopGrab();
    // For 30 frames a second the interval is 33 ms and the first grab comes after 16 ms. If either
    // timer runs, the capture is already under way and its pace is not disturbed.
    if (!m_desktopGrabTimer->isActive() && !m_firstGrabTimer->isActive())
        m_firstGrabTimer->start(m_desktopGrabTimer->interval() / 2);
}

void RecorderCapturePipeline::grabDesktopTick()
{
    if (!m_videoSink) {
        qWarning() << "[ScreenRecorder] desktop grab skipped: videoSink is null";
        return;
    }
    if (!m_gdiFallback && m_desktopDuplication.isActive()) {
        bool grabbed = false;
        const QSize size = m_desktopDuplication.frameSize();
        QVideoFrame frame = acquireFrame(size);
        if (frame.isValid()) {
            {
                // In a scope of its own, so that the image pointing into the mapped memory is gone
                // before unmap().
                QImage target(frame.bits(0), size.width(), size.height(), frame.bytesPerLine(0),
                              QImage::Format_RGB32);
                grabbed = m_desktopDuplication.grabFrameInto(&target);
            }
            frame.unmap();
        }
        if (grabbed) {
            // Only a filled frame reaches the sink. Without a new picture nothing is sent, and the
            // sink keeps showing the one before.
            m_videoSink->setVideoFrame(frame);
        } else if (!m_desktopDuplication.isActive()) {
            // The fallback takes over from the next tick on.
            m_gdiFallback = true;
            qWarning() << "[ScreenRecorder] desktop duplication ended, GDI grab may flicker the cursor";
        }
        return;
    }

    QScreen* screen = desktopGrabScreen();
    if (!screen) {
        // Static, so the warning appears once per process and not on every tick.
        static bool noScreenLogged = false;
        if (!noScreenLogged) {
            noScreenLogged = true;
            qWarning() << "[ScreenRecorder] desktop grab skipped: screen is null";
        }
        return;
    }
    // Window id 0 stands for the whole screen.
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

// The duplication, the fallback choice and the pool stay as they are, so resumeCapture() can go on
// without opening anything.
void RecorderCapturePipeline::pauseCapture()
{
    if (m_fakeFrameTimer)
        m_fakeFrameTimer->stop();
    if (m_desktopGrabTimer)
        m_desktopGrabTimer->stop();
    if (m_firstGrabTimer)
        m_firstGrabTimer->stop();
}

void RecorderCapturePipeline::resumeCapture()
{
    if (!m_videoSink) {
        qWarning() << "[ScreenRecorder] resumeCapture aborted: videoSink is null";
        return;
    }
    if (useFakeCaptureForTesting()) {
        if (!m_fakeFrameTimer)
            return;
        m_fakeFrameTimer->start();
        // The picture is sent right away instead of one interval after resuming.
        fakeCaptureTick();
        return;
    }
    if (qtScreenCapturePluginPresent()) {
        startCapture();
        return;
    }
    if (!m_desktopGrabTimer)
        return;
    // Normally skipped after a pause; needed when resuming without an earlier start.
    if (!m_desktopDuplication.isActive() && !m_gdiFallback)
        openDesktopGrab();
    // Started first: the grabs keep their pace however long this one takes.
    m_desktopGrabTimer->start();
    grabDesktopTick();
}

void RecorderCapturePipeline::stopFakeCaptureIfEnabled()
{
    if (m_fakeFrameTimer)
        m_fakeFrameTimer->stop();
    // Full-screen frames are 8 MB each: none is kept between recordings. Frames still held
    // elsewhere stay alive with their holders.
    m_framePool.clear();
}

// Both timers are stopped before the duplication, so no tick follows on a closed one.
void RecorderCapturePipeline::stopDesktopGrab()
{
    if (m_desktopGrabTimer)
        m_desktopGrabTimer->stop();
    if (m_firstGrabTimer)
        m_firstGrabTimer->stop();
    m_desktopDuplication.stop();
    // Lets the next recording try the duplication again, even if this one had to fall back.
    m_gdiFallback = false;
    m_framePool.clear();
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
    // 30 gives 33 ms and 60 gives 16 ms; 120 would give 8 and is raised to 16. Zero or a negative
    // rate selects the default of 16. The division drops the fraction, so the real pace can be
    // slightly faster than asked.
    const int interval = fps > 0 ? std::clamp(1000 / fps, kDesktopGrabIntervalMs, 1000) : kDesktopGrabIntervalMs;
    m_desktopGrabTimer->setInterval(interval);
}

int RecorderCapturePipeline::desktopGrabIntervalMs() const
{
    return m_desktopGrabTimer ? m_desktopGrabTimer->interval() : kDesktopGrabIntervalMs;
}

// Returns a frame mapped for writing, which the caller must unmap before passing it on, or an
// invalid one for an empty size or a failed allocation. Copies of a QVideoFrame share one buffer,
// so what the caller writes goes into the pooled frame itself.
QVideoFrame RecorderCapturePipeline::acquireFrame(const QSize& size)
{
    if (size.width() < 1 || size.height() < 1)
        return QVideoFrame();
    // Frames of another size (the screen changed) stay alive only with those who hold them.
    m_framePool.erase(std::remove_if(m_framePool.begin(), m_framePool.end(),
                                     [&size](const QVideoFrame& f) { return f.size() != size; }),
                      m_framePool.end());
    // The sink ignores the frame it already shows, so that one is never reused for the next.
    const QVideoFrame current = m_videoSink ? m_videoSink->videoFrame() : QVideoFrame();
    // A frame that is still being read, and so mapped, is passed over and the next one is tried.
    for (QVideoFrame& pooled : m_framePool) {
        // Mapping fails while someone holds the frame mapped; it is taken only when free.
        if (pooled != current && pooled.map(QVideoFrame::WriteOnly))
            return pooled;
    }
    // In memory this has the layout of QImage::Format_RGB32 on little-endian machines, so the
    // grabs and emitImage() need no conversion of pixels.
    QVideoFrame frame(QVideoFrameFormat(size, QVideoFrameFormat::Format_BGRX8888));
    // Callers write all rows into plane 0, so any other plane layout is refused.
    if (!frame.map(QVideoFrame::WriteOnly) || frame.planeCount() != 1 || !frame.bits(0)) {
        qWarning() << "[ScreenRecorder] capture frame allocation failed:" << size;
        return QVideoFrame();
    }
    // With six already pooled, the new frame is handed out without being kept and is freed with
    // its last holder.
    if (m_framePool.size() < kFramePoolSize)
        m_framePool.push_back(frame);
    return frame;
}

void RecorderCapturePipeline::emitImage(const QImage& image)
{
    const QImage rgb = image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
    QVideoFrame frame = acquireFrame(rgb.size());
    if (!frame.isValid())
        return;
    // Copied row by row because the frame's rows may be padded: a picture 320 wide has 1280 bytes
    // of pixels per row, while bytesPerLine() can be larger.
    const size_t rowBytes = size_t(rgb.width()) * 4;
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(frame.bits(0) + qsizetype(y) * frame.bytesPerLine(0), rgb.constScanLine(y), rowBytes);
    // Unmapped before the sink gets it, so that the receivers can map it for reading.
    frame.unmap();
    m_videoSink->setVideoFrame(frame);
}
