#include "RecorderVideoEncodeWorker.h"

#include "RecorderFfmpegEncoder.h"

#include <QDateTime>
#include <QDebug>
#include <QMutexLocker>
#include <QTimer>

#include <algorithm>

namespace {
// Control goes back to the event loop after this many frames, so a blocking pause or stop
// from the GUI thread gets its turn in a busy stream.
constexpr int kFramesPerDrain = 8;
// Converted frames that may wait for the encoder: enough to ride out a key frame's encode.
constexpr size_t kConvertedQueueSize = 3;
// Pictures in use at once: the queue's, the one being converted and the one being encoded.
constexpr size_t kPicturesInFlight = kConvertedQueueSize + 2;
} // namespace

RecorderVideoEncodeWorker::RecorderVideoEncodeWorker(QObject* parent)
    : QObject(parent)
{
}

RecorderVideoEncodeWorker::~RecorderVideoEncodeWorker()
{
    stopConversionThread();
}

void RecorderVideoEncodeWorker::startConversionThread()
{
    if (m_convertThread.joinable())
        return;
    {
        QMutexLocker locker(&m_mutex);
        m_convertQuit = false;
        m_convertThreadRunning = true;
    }
    m_convertThread = std::thread([this] { convertLoop(); });
}

// Takes the mailbox's frame while encoding is active and the queue has room; a frame converted
// across a pause is dropped, as the pause empties the mailbox.
void RecorderVideoEncodeWorker::convertLoop()
{
    QMutexLocker locker(&m_mutex);
    for (;;) {
        while (!m_convertQuit && !(m_hasPending && m_active && m_converted.size() < kConvertedQueueSize))
            m_convertWake.wait(&m_mutex);
        if (m_convertQuit)
            return;
        QImage frame = std::move(m_pendingFrame);
        m_pendingFrame = QImage();
        m_hasPending = false;
        const qint64 capturedMs = m_pendingMs;
        const quint64 generation = m_generation;
        RecorderVideoPicture spare = takeSparePictureLocked();
        locker.unlock();
        ConvertedFrame converted{m_encoder ? m_encoder->convertVideoFrame(frame, std::move(spare))
                                           : RecorderVideoPicture(),
                                 capturedMs};
        frame = QImage(); // the capture pipeline may reuse its buffer now
        locker.relock();
        if (generation != m_generation)
            continue;
        m_converted.push_back(std::move(converted));
        if (!m_drainQueued) {
            m_drainQueued = true;
            locker.unlock();
            postDrain();
            locker.relock();
        }
    }
}

// Waits for the conversion in hand, which joins the queue; the mailbox's frame stays for the
// encode thread.
void RecorderVideoEncodeWorker::stopConversionThread()
{
    if (!m_convertThread.joinable())
        return;
    {
        QMutexLocker locker(&m_mutex);
        m_convertQuit = true;
        m_convertWake.wakeAll();
    }
    m_convertThread.join();
    QMutexLocker locker(&m_mutex);
    m_convertThreadRunning = false;
}

void RecorderVideoEncodeWorker::configure(RecorderFfmpegEncoder* encoder, int fps)
{
    m_encoder = encoder;
    m_fps = std::max(fps, 1);
    {
        QMutexLocker locker(&m_mutex);
        m_drainQueued = false;
    }
    m_active = false;
    m_stopped = false;
    m_keyframePending = false;
    m_startMs = 0;
    m_nextPts = 0;
    m_encodedFrames = 0;
    m_holdFrames = 0;
    m_lastPicture = RecorderVideoPicture();
    m_lastEncodeMs = 0;
    m_writeFailureReported = false;
}

void RecorderVideoEncodeWorker::resetPipelineState()
{
    QMutexLocker locker(&m_mutex);
    m_pendingFrame = QImage();
    m_hasPending = false;
    m_drainQueued = false;
    m_converted.clear();
    m_sparePictures.clear();
    m_active = false;
    m_stopped = false;
    m_keyframePending = false;
    m_startMs = 0;
    m_nextPts = 0;
    m_encodedFrames = 0;
    m_holdFrames = 0;
}

void RecorderVideoEncodeWorker::preparePictures()
{
    if (!m_encoder)
        return;
    std::vector<RecorderVideoPicture> pictures;
    while (pictures.size() < kPicturesInFlight) {
        RecorderVideoPicture picture = m_encoder->newVideoPicture();
        if (picture.isNull())
            break;
        pictures.push_back(std::move(picture));
    }
    QMutexLocker locker(&m_mutex);
    for (RecorderVideoPicture& picture : pictures)
        m_sparePictures.push_back(std::move(picture));
}

void RecorderVideoEncodeWorker::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

qint64 RecorderVideoEncodeWorker::now() const
{
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

void RecorderVideoEncodeWorker::postDrain()
{
    QMetaObject::invokeMethod(this, &RecorderVideoEncodeWorker::drainPendingEncode, Qt::QueuedConnection);
}

void RecorderVideoEncodeWorker::submitCaptureFrame(QImage frame)
{
    if (frame.isNull())
        return;
    const qint64 capturedMs = now();
    bool post = false;
    {
        QMutexLocker locker(&m_mutex);
        m_pendingFrame = std::move(frame);
        m_pendingMs = capturedMs;
        m_hasPending = true;
        if (m_convertThreadRunning)
            m_convertWake.wakeAll();
        else if (m_active && !m_drainQueued) {
            m_drainQueued = true;
            post = true;
        }
    }
    if (post)
        postDrain();
}

void RecorderVideoEncodeWorker::clearPendingFrame()
{
    QMutexLocker locker(&m_mutex);
    m_pendingFrame = QImage();
    m_hasPending = false;
    m_drainQueued = false;
}

int RecorderVideoEncodeWorker::outputFrameCount() const
{
    return int(m_encodedFrames.load());
}

int RecorderVideoEncodeWorker::holdFrameCount() const
{
    return m_holdFrames;
}

qint64 RecorderVideoEncodeWorker::videoEndMs() const
{
    return m_nextPts * 1000 / std::max(m_fps, 1);
}

qint64 RecorderVideoEncodeWorker::wallClockPts(qint64 nowMs) const
{
    const qint64 start = m_startMs;
    if (start <= 0 || m_fps < 1)
        return 0;
    return std::max<qint64>(nowMs - start, 0) * m_fps / 1000;
}

RecorderVideoPicture RecorderVideoEncodeWorker::takeSparePictureLocked()
{
    if (m_sparePictures.empty())
        return {};
    RecorderVideoPicture spare = std::move(m_sparePictures.back());
    m_sparePictures.pop_back();
    return spare;
}

bool RecorderVideoEncodeWorker::hasWorkLocked() const
{
    return !m_converted.empty() || (m_hasPending && !m_convertThreadRunning);
}

// The oldest converted frame; without a conversion thread the mailbox's frame, converted here.
bool RecorderVideoEncodeWorker::encodePendingFrame()
{
    if (!m_encoder || m_stopped)
        return false;
    ConvertedFrame next;
    QImage frame;
    {
        QMutexLocker locker(&m_mutex);
        if (!m_converted.empty()) {
            next = std::move(m_converted.front());
            m_converted.pop_front();
            m_convertWake.wakeAll(); // room in the queue
        } else if (m_hasPending && !m_convertThreadRunning) {
            frame = std::move(m_pendingFrame);
            m_pendingFrame = QImage();
            m_hasPending = false;
            next.capturedMs = m_pendingMs;
            if (frame.isNull())
                return false;
        } else {
            return false;
        }
    }
    if (!frame.isNull()) {
        RecorderVideoPicture spare;
        {
            QMutexLocker locker(&m_mutex);
            spare = takeSparePictureLocked();
        }
        next.picture = m_encoder->convertVideoFrame(frame, std::move(spare));
        frame = QImage();
    }
    return encodeConverted(std::move(next));
}

bool RecorderVideoEncodeWorker::encodeConverted(ConvertedFrame frame)
{
    qint64 wallPts = 0;
    if (m_startMs <= 0)
        m_startMs = frame.capturedMs;
    else
        wallPts = wallClockPts(frame.capturedMs);
    if (m_keyframePending) {
        m_encoder->requestKeyframe();
        m_keyframePending = false;
    }
    const qint64 pts = std::max(m_nextPts, wallPts);
    // A frame may run one interval ahead of the wall clock, no further: a source faster than the
    // frame rate would otherwise stretch the video into slow motion. The frame at the stop is
    // always kept, so the recording ends on the last picture.
    if (pts > wallPts + 1 && !m_flushing)
        return true;
    const bool written = m_encoder->writeVideoPicture(frame.picture, pts);
    m_nextPts = pts + 1;
    m_lastEncodeMs = now();
    std::swap(m_lastPicture, frame.picture);
    if (!frame.picture.isNull()) {
        QMutexLocker locker(&m_mutex);
        if (m_sparePictures.size() < kConvertedQueueSize)
            m_sparePictures.push_back(std::move(frame.picture));
    }
    if (written) {
        const qint64 count = ++m_encodedFrames;
        if (count % 60 == 1)
            qDebug() << "[ScreenRecorder] encoded frame#" << count << "pts:" << pts;
    } else {
        qWarning() << "[ScreenRecorder] capture-driven encode failed at pts" << pts;
        reportWriteFailure();
    }
    return true;
}

// Frames converted before a pause or a stop were captured before it: they are encoded.
void RecorderVideoEncodeWorker::encodeConvertedQueue()
{
    for (;;) {
        {
            QMutexLocker locker(&m_mutex);
            if (m_converted.empty())
                return;
        }
        if (!encodePendingFrame())
            return;
    }
}

void RecorderVideoEncodeWorker::reportWriteFailure()
{
    const int error = m_encoder ? m_encoder->writeError() : 0;
    if (error >= 0 || m_writeFailureReported)
        return;
    m_writeFailureReported = true;
    emit writeFailed(error);
}

void RecorderVideoEncodeWorker::holdLastPicture(qint64 pts)
{
    if (m_encoder->writeVideoPicture(m_lastPicture, pts)) {
        ++m_encodedFrames;
        ++m_holdFrames;
    } else {
        reportWriteFailure();
    }
    m_nextPts = pts + 1;
}

void RecorderVideoEncodeWorker::startKeepAlive(int intervalMs)
{
    m_keepAliveMs = std::max(intervalMs, 1);
    if (!m_keepAliveTimer) {
        m_keepAliveTimer = new QTimer(this);
        connect(m_keepAliveTimer, &QTimer::timeout, this, &RecorderVideoEncodeWorker::keepAlive);
    }
    m_keepAliveTimer->start(m_keepAliveMs);
}

void RecorderVideoEncodeWorker::keepAlive()
{
    if (!m_encoder || m_stopped)
        return;
    const qint64 nowMs = now();
    if (m_active && !m_lastPicture.isNull() && m_startMs > 0 && nowMs - m_lastEncodeMs >= m_keepAliveMs) {
        holdLastPicture(std::max(m_nextPts, wallClockPts(nowMs)));
        m_lastEncodeMs = nowMs;
    }
    if (!m_encoder->flushToDisk())
        reportWriteFailure();
}

void RecorderVideoEncodeWorker::startEncoding()
{
    const qint64 nowMs = now();
    const bool resuming = m_encodedFrames >= 1;
    if (!resuming) {
        m_startMs = nowMs;
        m_nextPts = 0;
    } else {
        // The timeline leaves out the pause and nothing else: frames captured before it keep
        // their times, as the sound recorded beside them does. Without a known pause begin the
        // timeline continues at the next timestamp.
        if (m_pauseBeganMs > 0)
            m_startMs += std::max<qint64>(0, nowMs - m_pauseBeganMs);
        else
            m_startMs = nowMs - m_nextPts * 1000 / std::max(m_fps, 1);
        clearPendingFrame();
        m_keyframePending = true;
        if (m_encoder)
            m_encoder->requestKeyframe();
    }
    m_stopped = false;
    m_pauseBeganMs = 0;
    {
        QMutexLocker locker(&m_mutex);
        m_active = true;
        m_convertWake.wakeAll();
    }
    qDebug() << "[ScreenRecorder] encode worker started fps:" << m_fps << "resuming:" << resuming
             << "nextPts:" << m_nextPts;
}

void RecorderVideoEncodeWorker::pauseEncoding()
{
    if (m_active)
        m_pauseBeganMs = now();
    {
        QMutexLocker locker(&m_mutex);
        m_active = false;
        ++m_generation;
    }
    encodeConvertedQueue();
    clearPendingFrame();
    qDebug() << "[ScreenRecorder] encode worker paused encodedFrames:" << m_encodedFrames.load()
             << "nextPts:" << m_nextPts;
}

void RecorderVideoEncodeWorker::stopEncoding()
{
    stopEncodingAt(-1);
}

void RecorderVideoEncodeWorker::stopEncodingAt(qint64 endMs)
{
    if (m_keepAliveTimer)
        m_keepAliveTimer->stop();
    m_active = false;
    m_flushing = true;
    stopConversionThread();
    encodeConvertedQueue();
    drainPendingEncode();
    m_flushing = false;
    if (endMs > 0 && m_encoder && !m_stopped && !m_lastPicture.isNull() && m_startMs > 0) {
        // The frame slot that holds endMs is the last one; the picture stays on screen until then.
        const qint64 endPts = wallClockPts(endMs);
        if (endPts >= m_nextPts)
            holdLastPicture(endPts);
    }
    m_stopped = true;
    qDebug() << "[ScreenRecorder] encode worker stopped encodedFrames:" << m_encodedFrames.load()
             << "nextPts:" << m_nextPts;
}

void RecorderVideoEncodeWorker::drainPendingEncode()
{
    {
        QMutexLocker locker(&m_mutex);
        m_drainQueued = false;
    }
    for (int i = 0; i < kFramesPerDrain; ++i) {
        if (!encodePendingFrame())
            break;
    }
    bool post = false;
    {
        QMutexLocker locker(&m_mutex);
        if (hasWorkLocked() && m_active && !m_drainQueued) {
            m_drainQueued = true;
            post = true;
        }
    }
    if (post)
        postDrain();
}

void RecorderVideoEncodeWorker::flushToWallClock()
{
    drainPendingEncode();
}
