#pragma once

#include <QImage>
#include <QObject>
#include <QList>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class HeldFolder;
class QThread;
class RecorderAnimFrameWriter;
class RecorderFfmpegEncoder;
class RecorderVideoEncodeWorker;

// End-of-recording video statistics; the front end's RecorderController::VideoOutputStats.
struct RecorderVideoOutputStats
{
    int outputFrames = 0;  // frames the encoder accepted
    int uniqueCapture = 0; // frames the front end submitted
    int holdFrames = 0;    // last pictures encoded again: a still screen, the recording's end
    int targetFps = 0;
    qint64 wallClockMs = 0;
    qint64 videoEndMs = 0; // where the video ends on the worker's clock: the last frame's end
};

// The worker threads of one recording: the video-encode thread for WebM/MKV, or the
// animated-frame writer thread and, after the stop, the export thread for GIF/WebP.
// The parent is the recorder controller; export progress reaches it as its
// recordingExportProgress(QString, int) signal.
class RecorderEncodePipeline : public QObject
{
    Q_OBJECT

public:
    // RecorderController::CaptureMode values.
    enum CaptureMode { Video = 0, Gif = 1, WebP = 2 };
    // Why an export made no file; the controller words it for the user.
    enum ExportFailure { NoFailure = 0, NoFrames = 1, EncoderFailed = 2, WriteFailed = 3, TooManyFiles = 4 };
    // How an export ended. One that failed hands its recording back (the frames, or the encoded
    // file that stays where it is), so that the user can save it elsewhere.
    struct ExportOutcome
    {
        bool ok = false;
        QString outputPath;
        int failure = NoFailure;
        int writerFailure = 0; // a UserFileWriter::Failure when the file could not be written
        std::shared_ptr<HeldFolder> frames;
    };
    using ExportCompletion = std::function<void(const ExportOutcome& outcome)>;

    explicit RecorderEncodePipeline(QObject* parent = nullptr);
    ~RecorderEncodePipeline() override;

    void startVideoEncodeWorker(RecorderFfmpegEncoder* encoder, int fps, int& submittedFrames, qint64& startMs);
    // startVideoEncodeWorker in two steps: the thread and its pictures made ready (before a
    // recording's clock starts), then encoding begun. clock stamps the frames (see
    // RecorderVideoEncodeWorker::setClock); empty for the wall clock.
    void prepareVideoEncodeWorker(RecorderFfmpegEncoder* encoder, int fps, int& submittedFrames, qint64& startMs,
                                  std::function<qint64()> clock = {});
    void beginVideoEncoding(qint64& startMs);
    // False when the encode thread is still running after the wait; it is then released when
    // it ends, and afterLateEnd runs on the GUI thread after that (the caller's encoder must
    // stay open until then). With endMs (on the worker's clock) the last picture is held until
    // then, so the video lasts until the recording's end.
    bool stopVideoEncodeWorker(int fps, int submittedFrames, qint64 startMs, RecorderVideoOutputStats& stats,
                               std::function<void()> afterLateEnd = {}, qint64 endMs = -1);
    // Tests shorten the wait for a stuck encode thread.
    void setStopWaitForTesting(int ms);
    RecorderVideoEncodeWorker* videoEncodeWorker() const;
    QThread* videoEncodeThread() const;

    static QImage downscaleForAnimatedFrame(const QImage& image);
    void startAnimFrameWriter(const QString& frameDirectory);
    void stopAnimFrameWriter();
    RecorderAnimFrameWriter* animFrameWriter() const;

    int animFrameIndex() const;
    void setAnimFrameIndex(int index);
    qint64 lastAnimFrameMs() const;
    void setLastAnimFrameMs(qint64 ms);
    void resetAnimFrameCounters();
    void resetAnimFrameTiming();
    bool animatedExportRunning() const;
    void setAnimatedExportRunning(bool running);

    // The animation is made in the frames' private folder and moved to outputPath whole
    // (UserFileWriter): a failure leaves nothing at outputPath, and names its cause.
    static ExportOutcome exportAnimatedSequence(int captureMode, int videoFileFormat, int fps,
                                                const QString& frameDirectory, const QString& outputPath,
                                                const std::function<void(int)>& progress);
    // Takes ownership of frameDirectory. On failure the frames come back in the outcome.
    void beginAnimatedStopAndExportAsync(int captureMode, int fps, int videoFileFormat, const QString& outputPath,
                                         int frameCount, HeldFolder* frameDirectory,
                                         const ExportCompletion& completion);
    // A failed export tried again, to another path: the kept frames made into an animation, or
    // the kept video file moved there. Runs on the export thread like the first export.
    void beginKeptFramesExportAsync(int captureMode, int fps, int videoFileFormat, const QString& outputPath,
                                    std::shared_ptr<HeldFolder> frames, const ExportCompletion& completion);
    void beginKeptFileMoveAsync(const QString& keptFile, const QString& outputPath, const ExportCompletion& completion);
    // At shutdown (a logout's SIGTERM among it): lets a running export finish its file, as a
    // video recording's stop does, instead of leaving a half GIF. False when it outlasted msecs.
    bool waitForAnimatedExport(int msecs);

signals:
    // GUI thread: the video file could not be written (see RecorderVideoEncodeWorker).
    void videoWriteFailed(int error);
    // GUI thread: a frame of an animated recording could not be saved in its folder (errno).
    void animFrameSaveFailed(int systemError, const QString& frameDirectory);

private:
    // stopExport: the export of a recording being stopped, which animatedExportRunning() reports.
    // frames: what a refused start hands back.
    void runExportAsync(const QString& outputPath, std::function<ExportOutcome(const std::function<void(int)>&)> job,
                        const ExportCompletion& completion, bool stopExport,
                        std::shared_ptr<HeldFolder> frames = nullptr);

    QThread* m_animFrameThread = nullptr;
    RecorderAnimFrameWriter* m_animFrameWriter = nullptr;
    // Read and written by the frame handler on the frame-delivery thread.
    std::atomic<int> m_animFrameIndex{0};
    std::atomic<qint64> m_lastAnimFrameMs{0};
    bool m_animatedExportRunning = false;
    int m_stopWaitMs = 10000;
    QThread* m_videoEncodeThread = nullptr;
    RecorderVideoEncodeWorker* m_videoEncodeWorker = nullptr;
    QList<QPointer<QThread>> m_exportThreads;
};
