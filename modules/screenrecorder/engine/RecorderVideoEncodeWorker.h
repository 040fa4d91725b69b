#pragma once

#include "RecorderVideoPicture.h"

#include <QImage>
#include <QMutex>
#include <QObject>
#include <QWaitCondition>

#include <atomic>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

class QTimer;
class RecorderFfmpegEncoder;

// Feeds captured frames to the encoder on the video-encode thread. The mailbox holds one frame:
// a newer frame replaces a waiting one, so capture never waits for the encoder and a slow
// encoder drops frames. Timestamps follow the wall clock at capture, so gaps in the frame flow
// stay gaps. With the conversion thread started, the colour conversion of the next frames runs
// there while this thread encodes, and a short queue between the two absorbs a slow frame (a key
// frame); frames keep their order and their capture times.
class RecorderVideoEncodeWorker : public QObject
{
    Q_OBJECT

public:
    // Milliseconds since the epoch; replaceable so tests can move time by hand.
    using Clock = std::function<qint64()>;

    explicit RecorderVideoEncodeWorker(QObject* parent = nullptr);
    ~RecorderVideoEncodeWorker() override;

    // Owning thread, before the encode thread starts.
    void configure(RecorderFfmpegEncoder* encoder, int fps);
    void resetPipelineState();
    void setClock(Clock clock);
    // Without it the encode thread converts each frame itself before encoding it.
    void startConversionThread();
    // After resetPipelineState(): the pictures the conversions write into, made before the
    // recording starts rather than by its first frames, when the first encode (a key frame)
    // already holds up the queue.
    void preparePictures();

    // Any thread.
    void submitCaptureFrame(QImage frame);
    void clearPendingFrame();
    int outputFrameCount() const;
    int holdFrameCount() const;
    qint64 wallClockPts(qint64 nowMs) const;
    // Where the encoded video ends on the worker's timeline, in milliseconds: the end of the
    // last frame. Read after the stop.
    qint64 videoEndMs() const;

    // Encode thread.
    bool encodePendingFrame();

signals:
    // Encode thread, once: the file could not be written (FFmpeg's error, AVERROR(ENOSPC) for a
    // full disk). What was flushed before stays a playable file.
    void writeFailed(int error);

public slots:
    // Every interval: a still screen sends no frames, so the last picture is encoded again
    // and the file flushed, and the recording reaches the disk all the same.
    void startKeepAlive(int intervalMs);
    void keepAlive();
    void startEncoding();
    void pauseEncoding();
    void stopEncoding();
    // stopEncoding, and the last picture held until endMs on the worker's clock (when it lies
    // past the last frame), so that the video lasts until the recording's end; -1 holds nothing.
    void stopEncodingAt(qint64 endMs);
    void drainPendingEncode();
    void flushToWallClock();

private:
    struct ConvertedFrame
    {
        RecorderVideoPicture picture;
        qint64 capturedMs = 0;
    };

    qint64 now() const;
    void postDrain();
    void reportWriteFailure();
    // The last picture encoded again at pts: the picture stands still until then.
    void holdLastPicture(qint64 pts);
    bool hasWorkLocked() const;
    RecorderVideoPicture takeSparePictureLocked();
    bool encodeConverted(ConvertedFrame frame);
    void encodeConvertedQueue();
    void convertLoop();
    void stopConversionThread();

    RecorderFfmpegEncoder* m_encoder = nullptr;
    int m_fps = 30;
    QMutex m_mutex;
    QImage m_pendingFrame;
    qint64 m_pendingMs = 0; // when the waiting frame was captured
    bool m_hasPending = false;
    bool m_drainQueued = false;
    // Converted frames waiting for the encode thread, oldest first; guarded by the mutex.
    std::deque<ConvertedFrame> m_converted;
    // Encoded pictures whose buffers the next conversions write over; guarded by the mutex.
    std::vector<RecorderVideoPicture> m_sparePictures;
    QWaitCondition m_convertWake; // with the mutex
    std::thread m_convertThread;
    bool m_convertThreadRunning = false; // mutex
    bool m_convertQuit = false;          // mutex
    // Raised by a pause: a frame whose conversion spans the pause is dropped, as the mailbox is.
    quint64 m_generation = 0; // mutex
    // Written on the encode thread, read by submitters.
    std::atomic<bool> m_active{false};
    // Set once stopEncoding has run: no frame reaches the encoder after that, because the front
    // end finalises and deletes the encoder as soon as the stop returns.
    std::atomic<bool> m_stopped{false};
    bool m_keyframePending = false;
    bool m_flushing = false; // stopEncoding is encoding the last frame
    std::atomic<qint64> m_startMs{0};
    qint64 m_pauseBeganMs = 0; // encode thread
    qint64 m_nextPts = 0;
    std::atomic<qint64> m_encodedFrames{0};
    int m_holdFrames = 0;
    Clock m_clock;
    RecorderVideoPicture m_lastPicture;
    qint64 m_lastEncodeMs = 0;
    int m_keepAliveMs = 0;
    QTimer* m_keepAliveTimer = nullptr;
    bool m_writeFailureReported = false;
};
