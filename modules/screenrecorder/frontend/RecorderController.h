#pragma once

#include "KeptRecordings.h"
#include "RecorderCameraLayout.h"
#include "RecorderClock.h"
#include "RecorderPreviewFrame.h"
#include "RecorderSoundRoute.h"

#include <RecorderEncodePipeline.h>

#include <QAudioDevice>
#include <QAudioFormat>
#include <QImage>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <map>
#include <memory>

class HeldFolder;
class QVideoFrame;
class RecorderVideoRoad;
class RecorderCameraCapture;
class RecorderCapturePipeline;
class RecorderFfmpegEncoder;
class RecorderInputHintEngine;

// The state machine of one recording session on the GUI thread: it turns start options into a
// running recording through the engine (screen source, VP8/Opus encode thread or the animated
// frame writer and its export) and reports the outcome through its signals.
class RecorderController : public QObject
{
    Q_OBJECT
public:
    enum State { Idle = 0, Preparing = 1, Recording = 2, Paused = 3, Stopping = 4 };
    Q_ENUM(State)
    enum CaptureMode { Video = 0, Gif = 1, WebP = 2 };
    Q_ENUM(CaptureMode)
    enum VideoQualityLevel { High = 0, Medium = 1, Low = 2 };
    Q_ENUM(VideoQualityLevel)
    enum InputHintMode { None = 0, Mouse = 1, Keyboard = 2, Both = 3 };
    Q_ENUM(InputHintMode)

    struct StartOptions {
        QRect region;
        QString outputPath;
        bool captureMicrophone = true;
        bool captureSystemAudio = true;
        int videoFileFormat = 0;
        int frameRate = 30;
        int videoQuality = High;
        int captureMode = Video;
        int inputHintMode = Both;
        bool cameraEnabled = false;
        int cameraShape = 1;
        bool cameraMirror = true;
        QRect cameraPipRect;
    };

    struct VideoOutputStats {
        int outputFrames = 0;
        int uniqueCapture = 0;
        int holdFrames = 0;
        int targetFps = 0;
        qint64 wallClockMs = 0;
        qint64 videoEndMs = 0; // where the written picture ends, on the recording's clock
    };

    explicit RecorderController(QObject* parent = nullptr);
    ~RecorderController() override;

    static bool isAnimatedCaptureMode(int mode);
    static bool capturesMouseHints(int mode);
    static bool capturesKeyboardHints(int mode);
    static bool skipSavePrompt();
    static bool isMicrophoneCaptureAvailable();
    static bool isSystemAudioCaptureAvailable();
    static bool isCameraCaptureAvailable();

    State state() const { return m_state; }
    QString outputPath() const { return m_outputPath; }
    int sessionCaptureMode() const { return m_sessionCaptureMode; }
    int sessionVideoFileFormat() const { return m_videoFileFormat; }
    int frameRate() const { return m_frameRate; }
    int inputHintMode() const { return m_inputHintMode; }
    RecorderInputHintEngine* inputHintEngine() const { return m_inputHintEngine.get(); }
    VideoOutputStats lastVideoOutputStats() const { return m_lastVideoOutputStats; }
    QSize encodedSize() const;

    QImage firstPreviewFrame() const { return m_firstPreviewFrame.image(); }
    void clearFirstPreviewFrame() { m_firstPreviewFrame.clear(); }

    void setCameraCapture(RecorderCameraCapture* capture);
    void setCameraPipLayout(bool enabled, const QRect& rect, RecorderCameraShape shape, bool mirror);
    bool cameraPipEnabled() const { return m_cameraPipEnabled; }
    QRect cameraPipRect() const { return m_cameraPipRect; }

    // Opens what a recording with these options needs (the file's encoder, the screen grabber,
    // the sound streams, the converted pictures) while the caller counts down; startRecording
    // with the same options then only starts the clock, so the first frame is taken at once.
    // The state stays Idle and nothing is announced. False when something could not be opened
    // (startRecording then opens it again and reports why) or when the output file exists
    // already (it is not touched before the recording starts).
    bool prepareRecording(const RecorderController::StartOptions& options);
    bool hasPreparedRecording() const { return m_prepared; }
    // A countdown that ends without a recording: everything prepared is closed, and the file
    // the preparation made is removed.
    void releasePreparedRecording();
    Q_INVOKABLE bool startRecording(const RecorderController::StartOptions& options);
    Q_INVOKABLE void stopRecording();
    Q_INVOKABLE bool pauseRecording();
    Q_INVOKABLE bool resumeRecording();

    // Milliseconds since the epoch; the recording's clock reads it. Tests move it by hand.
    using Clock = std::function<qint64()>;
    void setClock(Clock clock);
    // Tests: system audio counts as available and comes in through acceptAudio, not from the
    // sound server.
    void setSystemAudioFromCallerForTesting(bool on) { m_systemAudioFromCaller = on; }
    // Tests: system audio counts as available and is read from `read` every 20 ms on the sound
    // thread, as a sound server's source would be. An empty function ends this.
    void setSystemAudioSourceForTesting(std::function<QByteArray()> read, const QAudioFormat& format);
    // Every sound source's blocks (microphone 0, system 1) arrive here, from the sound thread or
    // from a test: kept while recording and placed at the recording's time, pauses left out;
    // dropped otherwise. capturedAgoMs: how long before now the block's end was heard (0: just now).
    void acceptAudio(int source, const QByteArray& pcm, const QAudioFormat& format, qint64 capturedAgoMs = 0);
    // Where the recording stands, in milliseconds of recorded time (pauses left out).
    qint64 recordedMs() const { return recordedMs(now()); }

    // Why a recording with these options could not be written where it goes (its folder cannot be
    // made, or exists and cannot be written), in the user's words; empty when it can. Makes the
    // folder when it is missing and can be made.
    static QString outputFolderProblem(const RecorderController::StartOptions& options);

    // The frames of a GIF or WebP wait in a folder named after this process, in the user's private
    // scratch folder. Of the folders a process that is gone (killed, crashed) left, the next start
    // removes the empty ones, never a link or another user's folder; frames are offered again
    // (restoreKeptRecordings).
    static int removeStaleAnimFrameFolders();
    // The user's words for an animated export that made no file (RecorderEncodePipeline's failures).
    static QString animatedExportFailureText(int captureMode, int failure, const QString& outputPath);
    // A recorded length as the duration display shows it: mm:ss, or hh:mm:ss from an hour on.
    static QString recordedLengthText(qint64 ms);
    // The same for an export whose recording was kept: the cause (a UserFileWriter::Failure) and
    // that the recording waits to be saved elsewhere.
    static QString keptRecordingFailureText(int captureMode, int writerFailure, const QString& outputPath);

    // A recording whose file could not be made where it was meant to go stays, under that path,
    // until it is saved elsewhere or discarded: the GIF's or WebP's frames, or the video file
    // as far as it was written.
    bool hasKeptRecording(const QString& keptPath) const;
    QStringList keptRecordings() const;
    // The kept recording's file type ("gif", "webp", "webm", "mkv").
    QString keptRecordingSuffix(const QString& keptPath) const;
    // Exports it to targetPath off the GUI thread: recordingStopped(targetPath) once there (the
    // kept frames or file are gone then), else errorOccurred with targetPath as the path it is
    // now kept under. False when there is no such recording or another kept one is being saved.
    bool exportKeptRecording(const QString& keptPath, const QString& targetPath);
    // False when its file could not be removed (it stays kept) or it is being finished.
    bool discardKeptRecording(const QString& keptPath);
    // Kept recordings being finished, not found at this start, looked for again.
    KeptRecordings& kept() { return *m_kept; }
    // Kept recordings that earlier runs left (Quit with "keep for later", a crash): taken over
    // and kept again here; their paths, for the user to be offered them again.
    QStringList restoreKeptRecordings();
    // No note of it could be written (the cache disk is full): it is not offered after the
    // program ends, and its frames or file are left where they are.
    bool keptRecordingLastsOnlyWhileRunning(const QString& keptPath) const;

signals:
    void stateChanged(RecorderController::State state);
    void recordingStarted(const QString& outputPath);
    void recordingProcessingStarted(const QString& outputPath);
    void recordingExportProgress(const QString& outputPath, int percent);
    void autoStopRequested(const QString& reason);
    void recordingStopped(const QString& outputPath);
    // keptPath: the recording could not be finished and is kept under this path (see
    // hasKeptRecording); empty when nothing was kept.
    void errorOccurred(const QString& message, const QString& keptPath = QString());

private:
    void setState(State state);
    bool fail(const char* key);
    bool failWithText(const QString& text);
    // Everything of a start but the clock; an error text when something could not be opened,
    // after what was opened has been closed again.
    QString prepare(const StartOptions& options);
    QString prepareAnimated();
    QString prepareFfmpegVideo(const RecorderSoundRoute::Sources& sources);
    bool beginPrepared();
    bool preparedFor(const StartOptions& options) const;
    // Hands over the sound the sources have captured up to now.
    void collectPendingAudio();
    qint64 now() const;
    // Returns false when the file could not be completed (trailer, close or a stuck worker).
    // With endMs (recorded time) the picture is held and the sound filled up to that time, so
    // that both end together.
    bool stopFfmpegPipeline(qint64 endMs = -1);
    void setupCropPipeline();
    void handleFrame(const QVideoFrame& frame);
    void keepFirstPreviewFrame(const QImage& image);
    void handleCaptureError(const QString& description);
    void beginAnimatedStopAndExportAsync();
    void abortAnimatedWorkspace();
    void requestAutoStop(const QString& reason);
    qint64 recordedMs(qint64 nowMs) const;

    State m_state = Idle;
    int m_captureMode = Video;
    int m_videoFileFormat = 0;
    int m_frameRate = 30;
    int m_videoQuality = High;
    QRect m_region;
    QRect m_screenGeometry;
    QString m_outputPath;
    RecorderPreviewFrame m_firstPreviewFrame;
    int m_inputHintMode = Both;
    std::unique_ptr<RecorderInputHintEngine> m_inputHintEngine;
    QPointer<RecorderCameraCapture> m_cameraCapture;
    bool m_cameraPipEnabled = false;
    QRect m_cameraPipRect;
    RecorderCameraShape m_cameraShape = RecorderCameraShape::Circle;
    bool m_cameraMirror = true;

    RecorderCapturePipeline* m_capturePipeline = nullptr;
    RecorderEncodePipeline* m_encodePipeline = nullptr;
    // Taken while the state is Recording.
    std::unique_ptr<RecorderSoundRoute> m_sound;

    std::unique_ptr<RecorderVideoRoad> m_video;

    bool m_recordAsAnimated = false;
    RecorderClock m_clock;
    // A preparation made during a countdown, for these options.
    bool m_prepared = false;
    StartOptions m_preparedOptions;
    bool m_outputMadeByPreparation = false;
    bool m_systemAudioFromCaller = false;
    int m_lastAnimSlot = -1;
    // One automatic stop per recording: frames keep arriving until the stop has run.
    bool m_autoStopRequested = false;
    // The encoder's error when the file could no longer be written, 0 otherwise.
    int m_writeFailure = 0;
    // Why the frames of an animated recording stopped being saved, and where.
    QString m_frameSaveFailure;
    QString m_frameSaveFolder;
    int m_sessionCaptureMode = Video;
    std::unique_ptr<HeldFolder> m_animWorkDir;
    std::unique_ptr<KeptRecordings> m_kept;
    // The note of the video being recorded, so that a killed program leaves it to be offered.
    QString m_pendingNote;
    // The note of the animated export running.
    QString m_exportNote;
    void finishExport(const RecorderEncodePipeline::ExportOutcome& outcome, bool stopping,
                      KeptRecordings::Recording retried);
    VideoOutputStats m_lastVideoOutputStats;
};

Q_DECLARE_METATYPE(RecorderController::StartOptions)
