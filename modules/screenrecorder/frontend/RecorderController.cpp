/*
 * Runs one screen recording from preparation to a finished or kept file, as a state machine around
 * Idle, Preparing, Recording, Paused and Stopping. Preparation opens the output, sound and
 * grabber; beginPrepared then starts the clock and lets frames in. Each frame reaches handleFrame
 * by a direct connection, is cropped and painted with camera and hints, and goes to the video road
 * or, for GIF and WebP, to a writer of single frames. A video is closed within stopRecording,
 * while an animation is exported asynchronously and comes back through finishExport. What could
 * not be completed is handed to m_kept.
 */
#include "RecorderController.h"

#include "KeptRecordings.h"

#include "RecorderCameraOverlayGeometry.h"
#include "RecorderCameraPipPainter.h"
#include "RecorderCapabilities.h"
#include "RecorderEndNotice.h"
#include "RecorderInputHintPainter.h"
#include "RecorderPathResolver.h"
#include "RecorderSoundRoute.h"
#include "RecorderVideoRoad.h"

#include <CaptureFolderCheck.h>
#include <RecorderAnimFrameWriter.h>
#include <RecorderCameraCapture.h>
#include <RecorderCapturePipeline.h>
#include <RecorderEncodePipeline.h>
#include <RecorderFfmpegProbe.h>
#include <RecorderFileCheck.h>
#include <RecorderFrameConvert.h>
#include <RecorderInputHintEngine.h>
#include <RecorderScreenCapture.h>
#include <RecorderVideoEncodeWorker.h>
#include <SystemAudioBufferFeeder.h>
#include <platform/DescriptorReserve.h>
#include <platform/HeldFolder.h>
#include <platform/UserFileWriter.h>
#include <velkit/UiLanguage.h>

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

// Counted in frames, so the time it allows depends on the rate: 960 / 8 = 120 seconds at the
// default animated rate, 60 seconds at 16.
constexpr int kAnimatedFrameCap = 960;
constexpr int kAnimatedMaxSeconds = 60;
// What a recording opens beside the program's own files: its file or frames, the sound and
// capture devices, the finishing of an animation; and its threads (encoding or frame writing,
// picture conversion, capture, sound), each with its event loop's wake-up.
constexpr int kRecordingDescriptors = 12;
constexpr int kRecordingThreads = 4;
// A GIF of the full minute takes seconds to export; shutdown waits that long for it.
constexpr int kShutdownExportWaitMs = 60000;
} // namespace

RecorderController::RecorderController(QObject* parent)
    : QObject(parent)
    , m_inputHintEngine(std::make_unique<RecorderInputHintEngine>())
{
    // Registered by name so that both types can be carried by queued connections.
    qRegisterMetaType<RecorderController::StartOptions>("RecorderController::StartOptions");
    qRegisterMetaType<RecorderController::State>("RecorderController::State");
    m_capturePipeline = new RecorderCapturePipeline(this);
    m_encodePipeline = new RecorderEncodePipeline(this);
    m_sound = std::make_unique<RecorderSoundRoute>();
    m_video = std::make_unique<RecorderVideoRoad>(m_encodePipeline, m_capturePipeline, m_sound.get(), &m_clock);
    m_kept = std::make_unique<KeptRecordings>(m_encodePipeline);
    setupCropPipeline();
    // The lambdas hold a guarded pointer, which turns null once this object is gone, so a late
    // signal does nothing.
    QPointer<RecorderController> guard(this);
    connect(m_capturePipeline->screenCapture(), &RecorderScreenCapture::errorOccurred, this,
            [guard](RecorderScreenCapture::Error, const QString& errorString) {
                if (!guard) {
                    qWarning() << "[ScreenRecorder] screenCapture error aborted: guard is null";
                    return;
                }
                guard->handleCaptureError(errorString);
            });
    // A file that can no longer be written (a full disk) ends the recording; what is on disk stays.
    connect(m_encodePipeline, &RecorderEncodePipeline::videoWriteFailed, this, [guard](int error) {
        // A failure that arrives once stopping has begun is ignored here; stopRecording judges the
        // file by its own checks.
        if (!guard || (guard->m_state != Recording && guard->m_state != Paused))
            return;
        qWarning() << "[ScreenRecorder] recording file write failed, stopping; error:" << error;
        // Set before the stop is asked for, because stopRecording takes it to treat the file as
        // incomplete and to choose the message.
        guard->m_writeFailure = error;
        guard->requestAutoStop(QStringLiteral("write_failed"));
    });
    // A frame that could not be saved takes the ones after it too: the recording ends now.
    connect(m_encodePipeline, &RecorderEncodePipeline::animFrameSaveFailed, this,
            [guard](int error, const QString& folder) {
                if (!guard || (guard->m_state != Recording && guard->m_state != Paused))
                    return;
                qWarning() << "[ScreenRecorder] animated frame not saved, stopping; errno:" << error;
                // Held as text until finishExport, which then reports it in place of a plain
                // success, even if the frames before it were made into a file.
                guard->m_frameSaveFailure = UiLanguage::tr(UserFileWriter::causeKey(UserFileWriter::failureFor(error)));
                guard->m_frameSaveFolder = QFileInfo(folder).absolutePath(); // the scratch folder of every recording's frames
                guard->requestAutoStop(QStringLiteral("frame_not_saved"));
            });
    // Export progress reaches us as our own recordingExportProgress signal, emitted by the
    // encode pipeline on this thread.
}

RecorderController::~RecorderController()
{
    // An unstarted preparation goes first, while the pipelines and the sound it opened are still
    // there to be closed.
    releasePreparedRecording();
    // If the wait runs out, the export's note is left alone, so its frames can still be offered at
    // the next start.
    if (!m_encodePipeline->waitForAnimatedExport(kShutdownExportWaitMs))
        qWarning() << "[ScreenRecorder] animated export still running at shutdown:" << m_outputPath;
    // Its result no longer reaches this object: once the file is made its note goes; frames of an
    // export that failed keep theirs, to be offered at the next start.
    else if (!m_exportNote.isEmpty() && QFileInfo(m_outputPath).isFile())
        KeptRecordings::dropNote(m_exportNote);
    stopFfmpegPipeline();
    // Closed whole: nothing is left to offer at the next start.
    KeptRecordings::dropNote(std::exchange(m_pendingNote, QString()));
    // The road was given raw pointers to the sound route and the clock, so it must go before the
    // sound route does.
    m_video.reset();
    m_sound.reset();
    // The writer is stopped before the folder it writes into is let go.
    m_encodePipeline->stopAnimFrameWriter();
    abortAnimatedWorkspace();
    m_animWorkDir.reset();
    if (m_inputHintEngine)
        m_inputHintEngine->stop();
    m_inputHintEngine.reset();
}

bool RecorderController::isAnimatedCaptureMode(int mode)
{
    return mode == Gif || mode == WebP;
}

bool RecorderController::capturesMouseHints(int mode)
{
    return mode == Mouse || mode == Both;
}

bool RecorderController::capturesKeyboardHints(int mode)
{
    return mode == Keyboard || mode == Both;
}

bool RecorderController::skipSavePrompt()
{
    return RecorderPathResolver::skipSavePrompt();
}

bool RecorderController::isMicrophoneCaptureAvailable()
{
    return RecorderCapabilities::isMicrophoneCaptureAvailable();
}

bool RecorderController::isSystemAudioCaptureAvailable()
{
    return RecorderCapabilities::isSystemAudioCaptureAvailable();
}

void RecorderController::setCameraCapture(RecorderCameraCapture* capture)
{
    m_cameraCapture = capture;
}

bool RecorderController::isCameraCaptureAvailable()
{
    return RecorderCapabilities::isCameraCaptureAvailable();
}

void RecorderController::setCameraPipLayout(bool enabled, const QRect& rect, RecorderCameraShape shape, bool mirror)
{
    // Read afresh by handleFrame, so a new layout shows from the next frame on. startRecording
    // overwrites all four from its options, so a layout set before the start does not last.
    m_cameraPipEnabled = enabled;
    m_cameraPipRect = rect;
    m_cameraShape = shape;
    m_cameraMirror = mirror;
}

// Changes of state pass through here, so that sound, hints and camera follow together. The new
// state is stored first and the signal goes out last, when all three already match it. Setting the
// same state again does nothing and emits nothing.
void RecorderController::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    m_sound->setTaking(state == Recording);
    // Hints run while recording or paused; the camera pauses with the recording.
    if (m_inputHintEngine) {
        // The engine is started or stopped only when its activity has to change. Going from
        // Recording to Paused and back therefore keeps it running and merely pauses it.
        const bool hints = m_inputHintMode != None && (state == Recording || state == Paused);
        if (hints && !m_inputHintEngine->isActive())
            m_inputHintEngine->start();
        else if (!hints && m_inputHintEngine->isActive())
            m_inputHintEngine->stop();
        m_inputHintEngine->setPaused(state == Paused);
    }
    if (m_cameraCapture)
        m_cameraCapture->setPaused(state == Paused);
    emit stateChanged(state);
}

bool RecorderController::fail(const char* key)
{
    return failWithText(UiLanguage::tr(key));
}

// Returns false so that a failing start can end in one return statement. The state is Idle before
// the error goes out, so a receiver that starts again at once is not rejected by the state check.
bool RecorderController::failWithText(const QString& text)
{
    // A start that fails after the grabber was prepared leaves nothing open.
    m_capturePipeline->stopCapture();
    setState(Idle);
    m_recordAsAnimated = false;
    emit errorOccurred(text);
    return false;
}

void RecorderController::setClock(Clock clock)
{
    m_clock.setSource(std::move(clock));
}

qint64 RecorderController::now() const
{
    return m_clock.now();
}

qint64 RecorderController::recordedMs(qint64 nowMs) const
{
    return m_clock.recordedMs(nowMs);
}

QSize RecorderController::encodedSize() const
{
    return m_video->encodedSize();
}

// Opens what a recording needs ahead of its start, without leaving Idle. A false result is not
// final: no error signal is sent, and startRecording prepares again by itself.
bool RecorderController::prepareRecording(const StartOptions& options)
{
    if (m_state != Idle) {
        qWarning() << "bool RecorderController::prepareRecording(const StartOptions &)"
                   << "prepare rejected, state:" << m_state;
        return false;
    }
    // At most one preparation is held, so an earlier one, with the file it made, goes before the
    // new one opens.
    releasePreparedRecording();
    // A file the user named is not replaced before the recording really starts.
    if (!options.outputPath.trimmed().isEmpty() && QFileInfo::exists(options.outputPath))
        return false;
    QElapsedTimer took;
    took.start();
    const QString failure = prepare(options);
    if (!failure.isEmpty()) {
        qDebug() << "[ScreenRecorder] preparation failed, the start will try again:" << failure;
        return false;
    }
    m_prepared = true;
    // Remembered so that preparedFor can tell at the start whether this preparation still fits.
    m_preparedOptions = options;
    qDebug() << "[ScreenRecorder] recording prepared in" << took.elapsed() << "ms, output:" << m_outputPath;
    return true;
}

// Undoes a preparation that never became a recording. Without one, or outside Idle, it does
// nothing, so callers need not check first.
void RecorderController::releasePreparedRecording()
{
    if (!m_prepared || m_state != Idle)
        return;
    m_prepared = false;
    m_sound->closeSources();
    // Never started: the last recording's figures stay.
    const VideoOutputStats stats = m_lastVideoOutputStats;
    stopFfmpegPipeline();
    m_lastVideoOutputStats = stats;
    m_capturePipeline->stopCapture();
    if (m_recordAsAnimated)
        abortAnimatedWorkspace();
    // Only a file that the preparation itself made is removed. The flag is cleared in the same
    // step, so it cannot apply to a later path.
    if (std::exchange(m_outputMadeByPreparation, false))
        QFile::remove(m_outputPath);
    qDebug() << "[ScreenRecorder] prepared recording released";
}

// What a preparation depends on; the camera and the input hints are read at the start.
bool RecorderController::preparedFor(const StartOptions& options) const
{
    // Each field must be equal: a region moved by one pixel or another sound choice makes
    // startRecording release this preparation and open a new one.
    const StartOptions& p = m_preparedOptions;
    return m_prepared && p.region == options.region && p.outputPath == options.outputPath
        && p.captureMicrophone == options.captureMicrophone && p.captureSystemAudio == options.captureSystemAudio
        && p.videoFileFormat == options.videoFileFormat && p.frameRate == options.frameRate
        && p.videoQuality == options.videoQuality && p.captureMode == options.captureMode;
}

// Returns the text to show, or an empty string when the folder can be used. A path of nothing but
// spaces counts as no path and means the standard recording folder; otherwise the folder of the
// named file is checked.
QString RecorderController::outputFolderProblem(const StartOptions& options)
{
    const QString folder = options.outputPath.trimmed().isEmpty() ? RecorderPathResolver::recordingFolder()
                                                                  : QFileInfo(options.outputPath).absolutePath();
    const CaptureFolderCheck check = CaptureFolderCheck::make(folder);
    if (check.usable())
        return {};
    qWarning() << "[ScreenRecorder] recording folder unusable:" << folder << "cause:" << int(check.cause);
    const QString shown = QDir::toNativeSeparators(check.folder);
    // A folder that is there but takes no files is said to be so, not that it could not be made.
    if (check.cause == CaptureFolderCheck::Cause::PermissionDenied && check.where == check.folder)
        return UiLanguage::tr("ui.recordFolderNotWritable").arg(shown);
    return UiLanguage::tr("ui.recordFolderFailed").arg(shown);
}

bool RecorderController::startRecording(const StartOptions& options)
{
    if (m_state != Idle) {
        qWarning() << "bool RecorderController::startRecording(const StartOptions &)"
                   << "start rejected, state:" << m_state;
        return false;
    }
    // Released while the state is still Idle, because releasePreparedRecording does nothing in
    // another state.
    if (!preparedFor(options))
        releasePreparedRecording();
    // Clearing the flag hands what was opened over to the recording: from here
    // releasePreparedRecording leaves it alone.
    const bool prepared = m_prepared;
    m_prepared = false;
    // Camera and hints are not compared by preparedFor, so they are taken from the options at each
    // start, prepared or not. They are in place before Recording is set, since setState starts the
    // hint engine by m_inputHintMode.
    m_inputHintMode = options.inputHintMode;
    m_cameraPipEnabled = options.cameraEnabled;
    m_cameraPipRect = options.cameraPipRect;
    m_cameraShape = options.cameraShape == 0 ? RecorderCameraShape::Rectangle : RecorderCameraShape::Circle;
    m_cameraMirror = options.cameraMirror;
    setState(Preparing);
    if (!prepared) {
        // Without a countdown the same preparation comes first, before the clock starts.
        const QString failure = prepare(options);
        if (!failure.isEmpty())
            return failWithText(failure);
    }
    return beginPrepared();
}

// Returns an empty string on success, otherwise the text for the user. The order matters: folder
// and descriptors are checked before the sound, the encoder or the frame writer is touched, so
// those two refusals open none of them.
QString RecorderController::prepare(const StartOptions& options)
{
    m_region = options.region;
    m_captureMode = options.captureMode;
    m_videoFileFormat = options.videoFileFormat;
    m_videoQuality = options.videoQuality;
    m_firstPreviewFrame.clear();
    m_recordAsAnimated = isAnimatedCaptureMode(m_captureMode);
    m_sessionCaptureMode = m_captureMode;
    // A rate of zero or less counts as not given: animations then get 8 frames a second, videos
    // 30.
    m_frameRate = options.frameRate > 0 ? options.frameRate : (m_recordAsAnimated ? 8 : 30);
    m_outputMadeByPreparation = false;

    // A folder that cannot be made or written is an error now, not an encoder failure later.
    if (const QString problem = outputFolderProblem(options); !problem.isEmpty())
        return problem;
    // Short of descriptors, a thread would end the program and every frame fail to save.
    if (!DescriptorReserve::enoughFor(kRecordingDescriptors, kRecordingThreads)) {
        qWarning() << "[ScreenRecorder] recording not started: too many open files";
        return UiLanguage::tr("ui.recordTooManyFiles");
    }
    m_outputPath = options.outputPath.trimmed().isEmpty()
                       ? RecorderPathResolver::resolveStagingPath(m_captureMode, m_videoFileFormat)
                       : options.outputPath;
    m_autoStopRequested = false;
    m_writeFailure = 0;
    m_frameSaveFailure.clear();

    // The screen under the middle of the region is the one grabbed, with the primary screen as the
    // fallback. A region at x 100 that is 200 wide has right() 299, so its middle is (100 + 299) /
    // 2 = 199.
    const QPoint centre((m_region.left() + m_region.right()) / 2, (m_region.top() + m_region.bottom()) / 2);
    QScreen* screen = QGuiApplication::screenAt(centre);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return UiLanguage::tr("ui.noScreen");
    m_screenGeometry = screen->geometry();
    m_capturePipeline->setCaptureScreen(screen);

    // GIF and WebP leave here: they take no sound and need none of the video encoder checks below.
    if (m_recordAsAnimated)
        return prepareAnimated();

    m_sound->closeSources();
    const RecorderSoundRoute::Sources sources =
        m_sound->find(options.captureMicrophone, options.captureSystemAudio, m_systemAudioFromCaller);
    // One usable source is enough, and the recording goes on without the other. It is refused only
    // when sound was wanted and neither source works; the microphone's text is used whenever the
    // microphone was asked for.
    if ((options.captureMicrophone || options.captureSystemAudio) && !sources.microphoneUsable()
        && !sources.systemUsable())
        return UiLanguage::tr(options.captureMicrophone ? "ui.noMicDevice" : "ui.noSystemAudioDevice");
    if (!RecorderCapabilities::isBundledFfmpegAvailable())
        return UiLanguage::tr("ui.ffmpegMissing");
    if (!RecorderFfmpegProbe::isVideoFileFormatRuntimeEncodable(m_videoFileFormat))
        return UiLanguage::tr("ui.encodeUnsupported");
    return prepareFfmpegVideo(sources);
}

QString RecorderController::prepareAnimated()
{
    if (m_captureMode == Gif && !RecorderFfmpegProbe::isAnimatedGifAvailable())
        return UiLanguage::tr("ui.gifUnavailable");
    if (m_captureMode == WebP && !RecorderFfmpegProbe::isAnimatedWebpAvailable())
        return UiLanguage::tr("ui.webpUnavailable");
    // The old writer has to stop before the folder it writes into is released or replaced below.
    m_encodePipeline->stopAnimFrameWriter();
    if (!m_encodePipeline->animatedExportRunning())
        m_animWorkDir.reset();
    m_encodePipeline->resetAnimFrameCounters();
    QString refusal;
    m_animWorkDir = KeptRecordings::createFrameFolder(m_captureMode, m_frameRate, &refusal);
    if (!m_animWorkDir)
        return UiLanguage::tr("ui.noAnimCacheWhy").arg(refusal);
    // The counters must be at zero before the writer takes frames: the frame cap and the export's
    // frame count both go by animFrameIndex.
    m_encodePipeline->resetAnimFrameCounters();
    m_encodePipeline->startAnimFrameWriter(m_animWorkDir->path());
    // Grabbed at the full rate: the frame handler paces animated frames itself.
    m_capturePipeline->setTargetFrameRate(0);
    m_capturePipeline->prepareCapture();
    return QString();
}

QString RecorderController::prepareFfmpegVideo(const RecorderSoundRoute::Sources& sources)
{
    // Whatever the road still has open is closed before it is given a new plan.
    stopFfmpegPipeline();
    RecorderVideoRoad::Plan plan;
    plan.path = m_outputPath;
    plan.videoFileFormat = m_videoFileFormat;
    plan.frameRate = m_frameRate;
    plan.quality = m_videoQuality;
    plan.size = m_region.size();
    plan.sources = sources;
    // One working source is enough for a sound track; with none the file is planned without sound.
    plan.withSound = sources.microphoneUsable() || sources.systemUsable();
    const QString failure = m_video->open(plan);
    m_outputMadeByPreparation = m_video->madeFile();
    return failure;
}

// The clock starts, and with it the first grab, the encoder's timeline and the sound.
bool RecorderController::beginPrepared()
{
    // From here the file belongs to a recording and must no longer be removed as the leftover of a
    // preparation.
    m_outputMadeByPreparation = false;
    if (m_recordAsAnimated) {
        m_capturePipeline->startCapture();
        // Starting the grabber can fail at once, and handleCaptureError then sets Idle and clears
        // m_recordAsAnimated. Both are tested again here, so a failed grab is not announced as a
        // running recording.
        if (m_recordAsAnimated && m_animWorkDir && m_animWorkDir->isValid() && m_state != Idle) {
            m_clock.start();
            // With -1 the first slot, 0, still passes the "already taken" test in handleFrame.
            m_lastAnimSlot = -1;
            setState(Recording);
            emit recordingStarted(m_outputPath);
            qDebug() << "[ScreenRecorder] animated capture started, mode:" << m_captureMode
                     << "frames dir:" << m_animWorkDir->path() << "safetyFrames:" << kAnimatedFrameCap
                     << "animatedMaxSec:" << kAnimatedMaxSeconds;
            return true;
        }
        qWarning() << "bool RecorderController::startRecording(const StartOptions &)"
                   << "animated start precondition invalid, recordAsAnimated=" << m_recordAsAnimated
                   << "state=" << m_state;
        m_encodePipeline->stopAnimFrameWriter();
        return false;
    }
    m_clock.start();
    // What the sound streams captured before this moment is not part of the recording; what
    // they hear from now on is.
    m_sound->restart();
    // Opened by hand because setState(Recording), which also does it, comes only after the encoder
    // and the grabber have started; sound heard in between would be left out.
    m_sound->setTaking(true);
    m_video->begin();
    m_capturePipeline->startCapture();
    setState(Recording);
    KeptRecordings::Recording recording;
    recording.captureMode = Video;
    recording.frameRate = m_frameRate;
    recording.videoFileFormat = m_videoFileFormat;
    recording.file = m_outputPath;
    // The note of the file now being written is stored first, and the one it replaces comes back
    // from the exchange to be dropped. It lasts until the recording ends, so a video cut off by a
    // crash can be found again.
    KeptRecordings::dropNote(std::exchange(m_pendingNote, KeptRecordings::notePending(m_outputPath, recording)));
    emit recordingStarted(m_outputPath);
    qDebug() << "[ScreenRecorder] FFmpeg video capture started, frameRate:" << m_frameRate
             << "videoQuality:" << m_videoQuality;
    return true;
}

void RecorderController::acceptAudio(int source, const QByteArray& pcm, const QAudioFormat& format,
                                     qint64 capturedAgoMs)
{
    m_sound->accept(source, pcm, format, capturedAgoMs);
}

// Does nothing unless Recording, which is why pauseRecording and stopRecording call it before they
// change the state; called later, the last stretch of sound would be left out.
void RecorderController::collectPendingAudio()
{
    if (m_state != Recording)
        return;
    m_sound->collectPending();
}

void RecorderController::setSystemAudioSourceForTesting(std::function<QByteArray()> read, const QAudioFormat& format)
{
    m_sound->setTestSource(std::move(read), format);
}

// Closes the video and returns whether it was completed. The figures are copied only if there was
// a worker to give them, so a call with nothing open leaves those of the last recording in place.
bool RecorderController::stopFfmpegPipeline(qint64 endMs)
{
    RecorderVideoOutputStats engineStats;
    engineStats.wallClockMs = m_lastVideoOutputStats.wallClockMs;
    bool hadWorker = false;
    const bool complete = m_video->close(endMs, engineStats, &hadWorker);
    if (hadWorker) {
        VideoOutputStats& stats = m_lastVideoOutputStats;
        stats.outputFrames = engineStats.outputFrames;
        stats.uniqueCapture = engineStats.uniqueCapture;
        stats.holdFrames = engineStats.holdFrames;
        stats.targetFps = engineStats.targetFps;
        stats.wallClockMs = engineStats.wallClockMs;
        stats.videoEndMs = engineStats.videoEndMs;
    }
    return complete;
}

void RecorderController::setupCropPipeline()
{
    QPointer<RecorderController> guard(this);
    // A direct connection runs the handler in the thread that delivers the frame, before the sink
    // goes on. handleFrame depends on this, as it paints into that frame's own pixels.
    connect(
        m_capturePipeline->videoSink(), &QVideoSink::videoFrameChanged, this,
        [guard](const QVideoFrame& frame) {
            if (guard)
                guard->handleFrame(frame);
        },
        Qt::DirectConnection);
}

void RecorderController::handleFrame(const QVideoFrame& frame)
{
    // Preparing is let through, because beginPrepared starts the grabber just before it sets
    // Recording, and a video frame delivered in between still counts. Animated frames need
    // Recording itself, tested below.
    if (m_state == Idle || m_state == Paused || !frame.isValid() || !m_screenGeometry.isValid() || !m_region.isValid()
        || frame.width() < 2 || frame.height() < 2)
        return;
    // One reading of the time serves the whole frame, so the slot tested here and the slot
    // submitted further down are reckoned from the same instant.
    const qint64 nowMs = now();
    if (m_recordAsAnimated) {
        if (m_state != Recording || !m_animWorkDir || !m_animWorkDir->isValid())
            return;
        // One frame per slot of recorded time; a slot the grabber missed lengthens the frame
        // before it in the file, so the animation lasts as long as the recording.
        if (int(recordedMs(nowMs) * std::max(1, m_frameRate) / 1000) <= m_lastAnimSlot)
            return;
    }
    // Painted in place in the capture pipeline's frame and handed to the encoder as it is: the
    // encoder's colour conversion is the next thing that reads these pixels.
    QImage image = RecorderFrameConvert::mapCroppedRgb32(frame, m_region, m_screenGeometry);
    if (image.isNull())
        return;
    if (m_cameraPipEnabled) {
        const QRect target = RecorderCameraOverlayGeometry::pipRectInCroppedFrame(image.size(), m_cameraPipRect, m_region);
        QImage picture;
        // Stays true when no camera is attached, when it is flagged unavailable, or when it has no
        // picture yet. The painter is called all the same and told so through the options.
        bool unavailable = true;
        if (RecorderCameraCapture* camera = m_cameraCapture.data()) {
            picture = camera->latestFrame();
            unavailable = camera->unavailable.load() || picture.isNull();
        }
        RecorderCameraPipPaintOptions options;
        options.shape = m_cameraShape;
        options.mirror = m_cameraMirror;
        options.border = true;
        options.unavailable = unavailable;
        if (!target.isNull())
            RecorderCameraPipPainter::paint(&image, target, picture, options);
    }
    if (m_inputHintMode != None && m_inputHintEngine && !m_inputHintEngine->isPaused()) {
        // Hints go by the system's time, not by now(), whose source can be replaced. The snapshot
        // and the painter get the same instant, so both reckon from one moment.
        const qint64 hintNow = QDateTime::currentMSecsSinceEpoch();
        RecorderInputHintPaintOptions options;
        options.drawCursor = options.drawClicks = capturesMouseHints(m_inputHintMode);
        options.drawKeys = capturesKeyboardHints(m_inputHintMode);
        RecorderInputHintPainter::paint(&image, m_region, m_inputHintEngine->snapshot(hintNow), hintNow, options);
    }
    if (m_recordAsAnimated) {
        // Tested before submitting: the last frame taken moves the index from 959 to 960, and the
        // next one asks for the stop instead of being saved.
        if (m_encodePipeline->animFrameIndex() >= kAnimatedFrameCap) {
            // Frames keep coming until the stop is carried out, so the warning is tied to the
            // first request.
            if (!m_autoStopRequested)
                qWarning() << "[ScreenRecorder] animated frame safety cap reached, auto-stop frames="
                           << kAnimatedFrameCap << "mode=" << m_captureMode;
            requestAutoStop(QStringLiteral("animated_frame_safety_cap"));
            return;
        }
        RecorderAnimFrameWriter* writer = m_encodePipeline->animFrameWriter();
        if (!writer) {
            qWarning() << "[ScreenRecorder] setupCropPipeline aborted: animFrameWriter is null";
            return;
        }
        const int slot = int(recordedMs(nowMs) * std::max(1, m_frameRate) / 1000);
        m_encodePipeline->setLastAnimFrameMs(nowMs);
        // Slot and count advance only when the writer accepts the frame. After a refusal the slot
        // stays open, and a later frame that falls into it can still fill it.
        if (writer->submitFrame(RecorderEncodePipeline::downscaleForAnimatedFrame(image), slot)) {
            m_lastAnimSlot = slot;
            m_encodePipeline->setAnimFrameIndex(m_encodePipeline->animFrameIndex() + 1);
        }
        // The preview is offered the full image with its overlays, not the copy scaled down for
        // the animation.
        keepFirstPreviewFrame(image);
        return;
    }
    m_video->submit(image);
    keepFirstPreviewFrame(image);
}

void RecorderController::keepFirstPreviewFrame(const QImage& image)
{
    if (m_state == Recording)
        m_firstPreviewFrame.offer(image);
}

void RecorderController::handleCaptureError(const QString& description)
{
    // In Idle there is no recording to end, so an error from a grabber that was only prepared is
    // not passed on from here.
    if (m_state == Idle)
        return;
    if (m_recordAsAnimated)
        abortAnimatedWorkspace();
    KeptRecordings::dropNote(std::exchange(m_pendingNote, QString()));
    const QString message = description.isEmpty() ? UiLanguage::tr("ui.recordInitFailed") : description;
    setState(Idle);
    emit errorOccurred(message);
}

int RecorderController::removeStaleAnimFrameFolders()
{
    return KeptRecordings::removeStaleFrameFolders();
}

// Only asks for a stop; carrying it out is left to the receiver of the signal. The flag stays set
// until the next prepare, so several failures in a row give one signal, with the first reason.
void RecorderController::requestAutoStop(const QString& reason)
{
    if (m_autoStopRequested)
        return;
    m_autoStopRequested = true;
    emit autoStopRequested(reason);
}

QString RecorderController::animatedExportFailureText(int captureMode, int failure, const QString& outputPath)
{
    return KeptRecordings::exportFailureText(captureMode, failure, outputPath);
}

QString RecorderController::recordedLengthText(qint64 ms)
{
    return RecorderEndNotice::lengthText(ms);
}

void RecorderController::stopRecording()
{
    if (m_state == Idle || m_state == Stopping)
        return;
    // An animation has no file yet at this point. Its result comes later through finishExport, so
    // this call returns with the state at Stopping.
    if (m_recordAsAnimated) {
        beginAnimatedStopAndExportAsync();
        return;
    }
    collectPendingAudio();
    // The end is read before anything is closed, so the time that closing takes is not counted. If
    // the recording is stopped while paused, the clock still stands at the pause, and that is the
    // end.
    const qint64 endMs = recordedMs();
    setState(Stopping);
    // The grabber stops before the encoder is closed, because handleFrame itself does not turn
    // video frames away while Stopping.
    m_capturePipeline->stopCapture();
    // Cleared because closing without a worker brings no new figures, and the length worked out
    // below would then be that of an earlier recording.
    m_lastVideoOutputStats.videoEndMs = 0;
    // Finished only when the file says so: its container's end is on disk.
    const bool complete = stopFfmpegPipeline(endMs) && RecorderFileCheck::isFinished(m_outputPath);
    // The file's picture may run a frame grid's step past the stop: its length is where it ends.
    const qint64 writtenMs = std::max(endMs, m_lastVideoOutputStats.videoEndMs);
    // Idle comes before the closing signals, so that their receiver finds the controller ready for
    // another recording.
    setState(Idle);
    const int writeFailure = std::exchange(m_writeFailure, 0);
    if (!complete || writeFailure != 0) {
        // The staged or written file stays where it is, until the user saves it elsewhere or
        // discards it; the user is told, never shown a success.
        qWarning() << "[ScreenRecorder] recording not completed, file kept:" << m_outputPath;
        const bool diskFull = writeFailure == -ENOSPC; // FFmpeg's AVERROR(ENOSPC)
        const QFileInfo written(m_outputPath);
        // Only a file of its own: a device or a link named as the output is nothing to move or remove.
        QString keptPath;
        bool noted = true;
        if (written.isFile() && !written.isSymLink() && written.size() > 0) {
            KeptRecordings::Recording kept;
            kept.captureMode = Video;
            kept.frameRate = m_frameRate;
            kept.videoFileFormat = m_videoFileFormat;
            kept.file = m_outputPath;
            // The note moves into the kept entry, which leaves m_pendingNote empty. The drop after
            // this block then has nothing to remove, and the kept file keeps its note.
            kept.note = std::exchange(m_pendingNote, QString());
            noted = m_kept->keep(m_outputPath, std::move(kept));
            keptPath = m_outputPath;
        }
        KeptRecordings::dropNote(std::exchange(m_pendingNote, QString()));
        // keptPath is still empty here unless a regular file with content was handed to m_kept
        // above.
        emit errorOccurred(RecorderEndNotice::videoKept(diskFull, complete, m_outputPath, writtenMs, noted), keptPath);
        return;
    }
    KeptRecordings::dropNote(std::exchange(m_pendingNote, QString()));
    emit recordingStopped(m_outputPath);
}

void RecorderController::beginAnimatedStopAndExportAsync()
{
    if (m_encodePipeline->animatedExportRunning()) {
        qWarning() << "[ScreenRecorder] animated export already running, ignore stop";
        return;
    }
    setState(Stopping);
    m_capturePipeline->stopCapture();
    emit recordingProcessingStarted(m_outputPath);
    const int mode = m_sessionCaptureMode;
    // Has to be read before resetAnimFrameCounters below, or the export would be told there are no
    // frames.
    const int frameCount = m_encodePipeline->animFrameIndex();
    // Ownership goes to the export with the raw pointer. m_animWorkDir is empty afterwards, so
    // preparing the next animation cannot take away the folder of frames still being exported.
    HeldFolder* dir = m_animWorkDir.release();
    m_recordAsAnimated = false;
    m_encodePipeline->resetAnimFrameCounters();
    KeptRecordings::Recording session;
    session.captureMode = mode;
    session.frameRate = m_frameRate;
    session.videoFileFormat = m_videoFileFormat;
    // A program killed during the export leaves its frames with this note, to be offered again;
    // frames that all failed to save are nothing to offer.
    if (dir && frameCount > 0 && RecorderAnimFrameWriter::holdsFrames(dir->path())) {
        // Set before the callback copies `session`, so that finishExport gets the note along with
        // mode and rate. The second copy in m_exportNote is for the destructor, which has to
        // settle the note without that callback.
        session.note = KeptRecordings::notePending(m_outputPath, session, dir->path());
        m_exportNote = session.note;
    }
    QPointer<RecorderController> guard(this);
    m_encodePipeline->beginAnimatedStopAndExportAsync(
        mode, m_frameRate, m_videoFileFormat, m_outputPath, frameCount, dir,
        [guard, session](const RecorderEncodePipeline::ExportOutcome& outcome) {
            if (guard)
                guard->finishExport(outcome, true, session);
        });
}

// Two kinds of export end here: that of a recording just stopped, and that of a kept one tried
// again. Only the first may change the state; a retry leaves it as it is, whatever recording is
// under way. One closing signal is then sent, either an error or the stop.
void RecorderController::finishExport(const RecorderEncodePipeline::ExportOutcome& outcome, bool stopping,
                                      KeptRecordings::Recording retried)
{
    if (stopping) {
        m_encodePipeline->setAnimatedExportRunning(false);
        m_exportNote.clear();
        setState(Idle);
    } else {
        m_kept->exportEnded();
    }
    // Read now because `retried` is moved into settle on the next line.
    const bool video = retried.captureMode == Video;
    const KeptRecordings::Settled settled = m_kept->settle(outcome, std::move(retried));
    // Taken only for a recording that was just stopped; a retry must not use up a reason that
    // belongs to the current one.
    const QString framesLost = stopping ? std::exchange(m_frameSaveFailure, QString()) : QString();
    if (!framesLost.isEmpty()) {
        // The recording ended early: saved or kept, the user learns why.
        emit errorOccurred(
            RecorderEndNotice::framesLost(m_frameSaveFolder, framesLost, settled.saved, settled.path, settled.message),
            settled.saved ? QString() : settled.keptPath);
        return;
    }
    // A kept video saved elsewhere is what it was: an unfinished one is never called complete.
    if (settled.saved && video && !RecorderFileCheck::isFinished(settled.path))
        emit errorOccurred(UiLanguage::tr("ui.recordSavedUnfinished").arg(QDir::toNativeSeparators(settled.path)));
    else if (settled.saved)
        emit recordingStopped(settled.path);
    else
        emit errorOccurred(settled.message, settled.keptPath);
}

bool RecorderController::hasKeptRecording(const QString& keptPath) const
{
    return m_kept->contains(keptPath);
}

QStringList RecorderController::keptRecordings() const
{
    return m_kept->paths();
}

QString RecorderController::keptRecordingSuffix(const QString& keptPath) const
{
    return m_kept->suffix(keptPath);
}

// The outcome does not come back as the return value: it arrives through finishExport and is told
// by the same signals as that of a stopped recording.
bool RecorderController::exportKeptRecording(const QString& keptPath, const QString& targetPath)
{
    QPointer<RecorderController> guard(this);
    return m_kept->exportTo(keptPath, targetPath,
                            [guard](const RecorderEncodePipeline::ExportOutcome& outcome, KeptRecordings::Recording retried) {
                                if (guard)
                                    guard->finishExport(outcome, false, std::move(retried));
                            });
}

bool RecorderController::discardKeptRecording(const QString& keptPath)
{
    return m_kept->discard(keptPath);
}

QStringList RecorderController::restoreKeptRecordings()
{
    return m_kept->restore();
}

bool RecorderController::keptRecordingLastsOnlyWhileRunning(const QString& keptPath) const
{
    return m_kept->lastsOnlyWhileRunning(keptPath);
}

QString RecorderController::keptRecordingFailureText(int captureMode, int writerFailure, const QString& outputPath)
{
    return KeptRecordings::failureText(captureMode, writerFailure, outputPath);
}

// Gives up the frames of an animation that will not be exported. While an export runs, only the
// mode flag is cleared and the writer, folder and counters are left alone. Otherwise the writer
// stops before its folder goes.
void RecorderController::abortAnimatedWorkspace()
{
    m_recordAsAnimated = false;
    if (m_encodePipeline->animatedExportRunning()) {
        qWarning() << "[ScreenRecorder] abort animated workspace while export running, ignore";
        return;
    }
    m_encodePipeline->stopAnimFrameWriter();
    if (!m_encodePipeline->animatedExportRunning())
        m_animWorkDir.reset();
    m_encodePipeline->resetAnimFrameCounters();
}

bool RecorderController::pauseRecording()
{
    if (m_recordAsAnimated) {
        if (m_state != Recording) {
            qWarning() << "bool RecorderController::pauseRecording()"
                       << "animated pause rejected, not in recording state" << m_state;
            return false;
        }
        // The clock and the state are all that has to change, since slots count recorded time. At
        // 8 frames a second, a pause at 2000 ms goes on at slot 16 (2000 * 8 / 1000), however long
        // it lasted.
        m_clock.pause();
        setState(Paused);
        qDebug() << "[ScreenRecorder] animated capture pause";
        return true;
    }
    if (m_state != Recording) {
        qWarning() << "bool RecorderController::pauseRecording()"
                   << "FFmpeg pause rejected, not in recording state" << m_state;
        return false;
    }
    // Sound already captured is collected while the state is still Recording, and belongs to the
    // time before the pause.
    collectPendingAudio();
    m_clock.pause();
    setState(Paused);
    // Asked for after the clock has stopped, so the road gets the exact moment of the pause:
    // started at 1000 and paused at 3000, it is told 2000 however late this line runs.
    m_video->pause(recordedMs());
    qDebug() << "[ScreenRecorder] FFmpeg capture pause (video+audio gated)";
    return true;
}

bool RecorderController::resumeRecording()
{
    if (m_recordAsAnimated) {
        if (m_state != Paused) {
            qWarning() << "bool RecorderController::resumeRecording()"
                       << "animated resume rejected, state not Paused:" << m_state;
            return false;
        }
        m_clock.resume();
        setState(Recording);
        qDebug() << "[ScreenRecorder] animated capture resume";
        return true;
    }
    if (m_state != Paused) {
        qWarning() << "bool RecorderController::resumeRecording()"
                   << "FFmpeg resume rejected, state not Paused:" << m_state;
        return false;
    }
    m_sound->resume();
    // The clock must run again before Recording lets frames in. In the other order the first
    // frames would still be stamped with the moment of the pause.
    m_clock.resume();
    setState(Recording);
    m_video->resume();
    qDebug() << "[ScreenRecorder] FFmpeg capture resume";
    return true;
}
