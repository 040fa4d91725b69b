#include "RecorderController.h"

#include "KeptRecordings.h"

#include "RecorderCameraOverlayGeometry.h"
#include "RecorderCameraPipPainter.h"
#include "RecorderCapabilities.h"
#include "RecorderInputHintPainter.h"
#include "RecorderPathResolver.h"

#include <CaptureFolderCheck.h>
#include <RecorderAnimFrameWriter.h>
#include <RecorderAudioCapture.h>
#include <RecorderCameraCapture.h>
#include <RecorderCapturePipeline.h>
#include <RecorderEncodePipeline.h>
#include <RecorderFfmpegEncoder.h>
#include <RecorderFfmpegProbe.h>
#include <RecorderFileCheck.h>
#include <RecorderFormatProfile.h>
#include <RecorderFrameConvert.h>
#include <RecorderInputHintEngine.h>
#include <RecorderPcmMixer.h>
#include <RecorderScreenCapture.h>
#include <RecorderVideoEncodeWorker.h>
#include <SystemAudioBufferFeeder.h>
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
#include <QMediaDevices>
#include <QMutexLocker>
#include <QScreen>
#include <QThread>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

constexpr int kAnimatedFrameCap = 960;
constexpr int kAnimatedMaxSeconds = 60;
// A GIF of the full minute takes seconds to export; shutdown waits that long for it.
constexpr int kShutdownExportWaitMs = 60000;
constexpr int kPreviewMinBrightness = 16;

int evenAtLeastTwo(int value)
{
    return std::max(2, value & ~1);
}

// Mean brightness of about 16 x 16 samples.
int meanBrightness(const QImage& source)
{
    const QImage image = (source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
                          || source.format() == QImage::Format_ARGB32_Premultiplied)
                             ? source
                             : source.convertToFormat(QImage::Format_RGB32);
    const int stepX = std::max(1, image.width() / 16);
    const int stepY = std::max(1, image.height() / 16);
    qint64 sum = 0;
    qint64 samples = 0;
    for (int y = 0; y < image.height(); y += stepY) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x += stepX) {
            sum += qRed(line[x]) + qGreen(line[x]) + qBlue(line[x]);
            ++samples;
        }
    }
    return samples ? int(sum / (3 * samples)) : 0;
}

} // namespace

RecorderController::RecorderController(QObject* parent)
    : QObject(parent)
    , m_inputHintEngine(std::make_unique<RecorderInputHintEngine>())
{
    qRegisterMetaType<RecorderController::StartOptions>("RecorderController::StartOptions");
    qRegisterMetaType<RecorderController::State>("RecorderController::State");
    m_capturePipeline = new RecorderCapturePipeline(this);
    m_encodePipeline = new RecorderEncodePipeline(this);
    m_audioCapture = std::make_unique<RecorderAudioCapture>();
    m_kept = std::make_unique<KeptRecordings>(m_encodePipeline);
    setupCropPipeline();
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
        if (!guard || (guard->m_state != Recording && guard->m_state != Paused))
            return;
        qWarning() << "[ScreenRecorder] recording file write failed, stopping; error:" << error;
        guard->m_writeFailure = error;
        guard->requestAutoStop(QStringLiteral("write_failed"));
    });
    // A frame that could not be saved takes the ones after it too: the recording ends now.
    connect(m_encodePipeline, &RecorderEncodePipeline::animFrameSaveFailed, this,
            [guard](int error, const QString& folder) {
                if (!guard || (guard->m_state != Recording && guard->m_state != Paused))
                    return;
                qWarning() << "[ScreenRecorder] animated frame not saved, stopping; errno:" << error;
                guard->m_frameSaveFailure = UiLanguage::tr(UserFileWriter::causeKey(UserFileWriter::failureFor(error)));
                guard->m_frameSaveFolder = QDir::toNativeSeparators(folder);
                guard->requestAutoStop(QStringLiteral("frame_not_saved"));
            });
    // Export progress reaches us as our own recordingExportProgress signal, emitted by the
    // encode pipeline on this thread.
}

RecorderController::~RecorderController()
{
    releasePreparedRecording();
    if (!m_encodePipeline->waitForAnimatedExport(kShutdownExportWaitMs))
        qWarning() << "[ScreenRecorder] animated export still running at shutdown:" << m_outputPath;
    // Its result no longer reaches this object: once the file is made its note goes; frames of an
    // export that failed keep theirs, to be offered at the next start.
    else if (!m_exportNote.isEmpty() && QFileInfo(m_outputPath).isFile())
        KeptRecordings::dropNote(m_exportNote);
    stopFfmpegPipeline();
    // Closed whole: nothing is left to offer at the next start.
    KeptRecordings::dropNote(std::exchange(m_pendingNote, QString()));
    m_audioCapture.reset();
    m_encodePipeline->stopAnimFrameWriter();
    abortAnimatedWorkspace();
    m_animWorkDir.reset();
    m_pcmMixer.reset();
    m_ffmpegEncoder.reset();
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
    m_cameraPipEnabled = enabled;
    m_cameraPipRect = rect;
    m_cameraShape = shape;
    m_cameraMirror = mirror;
}

void RecorderController::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    setTakingAudio(state == Recording);
    // Hints run while recording or paused; the camera pauses with the recording.
    if (m_inputHintEngine) {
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
    m_clock = std::move(clock);
}

qint64 RecorderController::now() const
{
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

bool RecorderController::prepareRecording(const StartOptions& options)
{
    if (m_state != Idle) {
        qWarning() << "bool RecorderController::prepareRecording(const StartOptions &)"
                   << "prepare rejected, state:" << m_state;
        return false;
    }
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
    m_preparedOptions = options;
    qDebug() << "[ScreenRecorder] recording prepared in" << took.elapsed() << "ms, output:" << m_outputPath;
    return true;
}

void RecorderController::releasePreparedRecording()
{
    if (!m_prepared || m_state != Idle)
        return;
    m_prepared = false;
    m_audioCapture->close();
    // Never started: the last recording's figures stay.
    const VideoOutputStats stats = m_lastVideoOutputStats;
    stopFfmpegPipeline();
    m_lastVideoOutputStats = stats;
    m_capturePipeline->stopCapture();
    if (m_recordAsAnimated)
        abortAnimatedWorkspace();
    if (std::exchange(m_outputMadeByPreparation, false))
        QFile::remove(m_outputPath);
    qDebug() << "[ScreenRecorder] prepared recording released";
}

// What a preparation depends on; the camera and the input hints are read at the start.
bool RecorderController::preparedFor(const StartOptions& options) const
{
    const StartOptions& p = m_preparedOptions;
    return m_prepared && p.region == options.region && p.outputPath == options.outputPath
        && p.captureMicrophone == options.captureMicrophone && p.captureSystemAudio == options.captureSystemAudio
        && p.videoFileFormat == options.videoFileFormat && p.frameRate == options.frameRate
        && p.videoQuality == options.videoQuality && p.captureMode == options.captureMode;
}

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
    if (!preparedFor(options))
        releasePreparedRecording();
    const bool prepared = m_prepared;
    m_prepared = false;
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

QString RecorderController::prepare(const StartOptions& options)
{
    m_region = options.region;
    m_captureMode = options.captureMode;
    m_videoFileFormat = options.videoFileFormat;
    m_videoQuality = options.videoQuality;
    m_firstPreviewFrame = QImage();
    m_recordAsAnimated = isAnimatedCaptureMode(m_captureMode);
    m_sessionCaptureMode = m_captureMode;
    m_frameRate = options.frameRate > 0 ? options.frameRate : (m_recordAsAnimated ? 8 : 30);
    m_outputMadeByPreparation = false;

    // A folder that cannot be made or written is an error now, not an encoder failure later.
    if (const QString problem = outputFolderProblem(options); !problem.isEmpty())
        return problem;
    m_outputPath = options.outputPath.trimmed().isEmpty()
                       ? RecorderPathResolver::resolveStagingPath(m_captureMode, m_videoFileFormat)
                       : options.outputPath;
    m_autoStopRequested = false;
    m_writeFailure = 0;
    m_frameSaveFailure.clear();

    const QPoint centre((m_region.left() + m_region.right()) / 2, (m_region.top() + m_region.bottom()) / 2);
    QScreen* screen = QGuiApplication::screenAt(centre);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return UiLanguage::tr("ui.noScreen");
    m_screenGeometry = screen->geometry();
    m_capturePipeline->setCaptureScreen(screen);

    if (m_recordAsAnimated)
        return prepareAnimated();

    m_audioCapture->close();
    const QAudioDevice microphone = options.captureMicrophone ? RecorderCapabilities::defaultMicrophone() : QAudioDevice();
    bool useWasapi = false;
    QAudioDevice loopback;
    const bool systemFromTest = m_systemAudioFromCaller || bool(m_testSystemAudioRead);
    if (options.captureSystemAudio && !systemFromTest) {
        if (SystemAudioBufferFeeder::isWasapiLoopbackAvailable())
            useWasapi = true;
        else
            loopback = RecorderCapabilities::findSystemLoopbackInputDevice();
    }
    const bool micUsable = options.captureMicrophone && !microphone.isNull();
    const bool systemUsable = options.captureSystemAudio && (useWasapi || !loopback.isNull() || systemFromTest);
    if ((options.captureMicrophone || options.captureSystemAudio) && !micUsable && !systemUsable)
        return UiLanguage::tr(options.captureMicrophone ? "ui.noMicDevice" : "ui.noSystemAudioDevice");
    if (!RecorderCapabilities::isBundledFfmpegAvailable())
        return UiLanguage::tr("ui.ffmpegMissing");
    if (!RecorderFfmpegProbe::isVideoFileFormatRuntimeEncodable(m_videoFileFormat))
        return UiLanguage::tr("ui.encodeUnsupported");
    return prepareFfmpegVideo(options.captureMicrophone, options.captureSystemAudio, useWasapi, microphone, loopback);
}

QString RecorderController::prepareAnimated()
{
    if (m_captureMode == Gif && !RecorderFfmpegProbe::isAnimatedGifAvailable())
        return UiLanguage::tr("ui.gifUnavailable");
    if (m_captureMode == WebP && !RecorderFfmpegProbe::isAnimatedWebpAvailable())
        return UiLanguage::tr("ui.webpUnavailable");
    m_encodePipeline->stopAnimFrameWriter();
    if (!m_encodePipeline->animatedExportRunning())
        m_animWorkDir.reset();
    m_encodePipeline->resetAnimFrameCounters();
    QString refusal;
    m_animWorkDir = KeptRecordings::createFrameFolder(m_captureMode, m_frameRate, &refusal);
    if (!m_animWorkDir)
        return UiLanguage::tr("ui.noAnimCacheWhy").arg(refusal);
    m_encodePipeline->resetAnimFrameCounters();
    m_encodePipeline->startAnimFrameWriter(m_animWorkDir->path());
    // Grabbed at the full rate: the frame handler paces animated frames itself.
    m_capturePipeline->setTargetFrameRate(0);
    m_capturePipeline->prepareCapture();
    return QString();
}

QString RecorderController::prepareFfmpegVideo(bool captureMicrophone, bool captureSystemAudio,
                                               bool useWasapiLoopback, const QAudioDevice& microphoneDevice,
                                               const QAudioDevice& loopbackDevice)
{
    stopFfmpegPipeline();
    m_encodedWidth = evenAtLeastTwo(m_region.width());
    m_encodedHeight = evenAtLeastTwo(m_region.height());
    const bool micUsable = captureMicrophone && !microphoneDevice.isNull();
    const bool systemUsable =
        captureSystemAudio
        && (useWasapiLoopback || !loopbackDevice.isNull() || m_systemAudioFromCaller || m_testSystemAudioRead);
    const bool hasAudio = micUsable || systemUsable;
    const RecorderFormatProfile profile = RecorderFormatProfile::forCapture(Video, m_videoFileFormat);

    // The encoder makes the file new: whatever stood at the name is never written through.
    m_outputMadeByPreparation = true;
    m_ffmpegEncoder = std::make_unique<RecorderFfmpegEncoder>();
    const auto failed = [this](const char* key) {
        stopFfmpegPipeline();
        if (std::exchange(m_outputMadeByPreparation, false))
            QFile::remove(m_outputPath);
        return UiLanguage::tr(key);
    };
    if (!m_ffmpegEncoder->open(profile, m_outputPath, m_frameRate, m_encodedWidth, m_encodedHeight, hasAudio,
                               m_videoQuality)) {
        if (const int error = m_ffmpegEncoder->openError()) {
            m_outputMadeByPreparation = false;
            stopFfmpegPipeline();
            return UiLanguage::tr("ui.recordFileNotMade")
                .arg(QDir::toNativeSeparators(m_outputPath),
                     UiLanguage::tr(UserFileWriter::causeKey(UserFileWriter::failureFor(error))));
        }
        return failed("ui.ffmpegInitFailed");
    }
    // The grabber's start-up is paid before the clock and the sound start, not by the first
    // frames.
    m_capturePipeline->setTargetFrameRate(m_frameRate);
    m_capturePipeline->prepareCapture();
    if (hasAudio) {
        // Every source goes through the mixer, which keeps it on the recording's clock: the
        // sound starts with the first frame, and a pause or the stop ends it with the picture.
        // The mixer and the encoder take the sound on the sound thread; both are closed only
        // after the sources are.
        m_pcmMixer = std::make_unique<RecorderPcmMixer>();
        m_pcmMixer->setOutput([this](const QByteArray& pcm, const QAudioFormat& format) {
            if (m_ffmpegEncoder)
                m_ffmpegEncoder->writeAudioPcm(pcm, format);
        });
        m_audioCapture->setConsumer(
            [this](int source, const QByteArray& pcm, const QAudioFormat& format, qint64 capturedAgoMs) {
                acceptAudio(source, pcm, format, capturedAgoMs);
            });
        if (micUsable && systemUsable)
            qDebug() << "[ScreenRecorder] audio mix mode: microphone + system";
    }
    // The sound streams run from now on, so that they deliver when the clock starts; what they
    // capture before that is dropped.
    if (captureSystemAudio && m_testSystemAudioRead) {
        m_audioCapture->openSource(m_testSystemAudioRead, m_testSystemAudioFormat, RecorderPcmMixer::SystemAudio);
    } else if (captureSystemAudio && useWasapiLoopback) {
        QAudioFormat format;
        if (!m_audioCapture->openSystemLoopback(&format))
            return failed("ui.wasapiFailed");
        qDebug() << "[ScreenRecorder] FFmpeg audio via WASAPI loopback, rate:" << format.sampleRate()
                 << "channels:" << format.channelCount() << "sampleFormat:" << format.sampleFormat();
    } else if (captureSystemAudio && !loopbackDevice.isNull() && !captureMicrophone) {
        if (!openAudioInput(loopbackDevice, RecorderPcmMixer::SystemAudio))
            return failed("ui.systemAudioFailed");
    }
    if (micUsable && !openAudioInput(microphoneDevice, RecorderPcmMixer::Microphone))
        return failed("ui.micStartFailed");
    // Frames are stamped by the recording's clock, which stands still while paused. The worker
    // reads it on its own thread, and never after its stop, which this object waits for.
    m_encodePipeline->prepareVideoEncodeWorker(m_ffmpegEncoder.get(), m_frameRate, m_submittedFrameCount,
                                               m_workerStartMs,
                                               [this]() -> qint64 { return m_clockStartMs + recordedMs(); });
    return QString();
}

// The clock starts, and with it the first grab, the encoder's timeline and the sound.
bool RecorderController::beginPrepared()
{
    m_outputMadeByPreparation = false;
    if (m_recordAsAnimated) {
        m_capturePipeline->startCapture();
        if (m_recordAsAnimated && m_animWorkDir && m_animWorkDir->isValid() && m_state != Idle) {
            startRecordingClock();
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
    startRecordingClock();
    // What the sound streams captured before this moment is not part of the recording; what
    // they hear from now on is.
    m_audioCapture->restartDelivery();
    if (m_pcmMixer)
        m_pcmMixer->reset();
    setTakingAudio(true);
    m_videoPipelineActive = true;
    m_encodePipeline->beginVideoEncoding(m_workerStartMs);
    m_capturePipeline->startCapture();
    setState(Recording);
    KeptRecordings::Recording recording;
    recording.captureMode = Video;
    recording.frameRate = m_frameRate;
    recording.videoFileFormat = m_videoFileFormat;
    recording.file = m_outputPath;
    KeptRecordings::dropNote(std::exchange(m_pendingNote, KeptRecordings::notePending(m_outputPath, recording)));
    emit recordingStarted(m_outputPath);
    qDebug() << "[ScreenRecorder] FFmpeg video capture started, frameRate:" << m_frameRate
             << "videoQuality:" << m_videoQuality;
    return true;
}

bool RecorderController::openAudioInput(const QAudioDevice& device, int source)
{
    const char* what = source == RecorderPcmMixer::Microphone ? "microphone" : "Qt loopback device";
    const QAudioFormat format = resolveMicrophoneCaptureFormat(device);
    if (!m_audioCapture->openDevice(device, format, source)) {
        qWarning() << "[ScreenRecorder]" << what << "QAudioSource start failed";
        return false;
    }
    qDebug() << "[ScreenRecorder] FFmpeg audio via" << what << device.description() << "rate:" << format.sampleRate()
             << "ch:" << format.channelCount() << "sampleFormat:" << format.sampleFormat();
    return true;
}

void RecorderController::acceptAudio(int source, const QByteArray& pcm, const QAudioFormat& format,
                                     qint64 capturedAgoMs)
{
    QMutexLocker locker(&m_audioMutex);
    if (!m_takingAudio || !m_ffmpegEncoder || !m_pcmMixer)
        return;
    // Placed where it was heard: a block handed over late (a grab or the GUI thread held up the
    // delivery) fills the time it was heard in, instead of leaving it silent.
    m_pcmMixer->push(RecorderPcmMixer::Source(source), pcm, format,
                     recordedMs(now() - std::max<qint64>(0, capturedAgoMs)));
}

void RecorderController::collectPendingAudio()
{
    if (m_state != Recording)
        return;
    m_audioCapture->collectPending();
}

void RecorderController::setTakingAudio(bool on)
{
    QMutexLocker locker(&m_audioMutex);
    m_takingAudio = on;
}

void RecorderController::setSystemAudioSourceForTesting(std::function<QByteArray()> read, const QAudioFormat& format)
{
    m_testSystemAudioRead = std::move(read);
    m_testSystemAudioFormat = format;
}

void RecorderController::startRecordingClock()
{
    m_pausedMs = 0;
    m_pauseBeganMs = 0;
    m_clockStartMs = now();
}

void RecorderController::pauseRecordingClock()
{
    m_pauseBeganMs = now();
}

void RecorderController::resumeRecordingClock()
{
    if (m_pauseBeganMs > 0)
        m_pausedMs += now() - m_pauseBeganMs;
    m_pauseBeganMs = 0;
}

// While paused the clock stands at the pause.
qint64 RecorderController::recordedMs(qint64 nowMs) const
{
    const qint64 pauseBegan = m_pauseBeganMs;
    const qint64 until = pauseBegan > 0 ? std::min(nowMs, pauseBegan) : nowMs;
    return std::max<qint64>(0, until - m_clockStartMs - m_pausedMs);
}

bool RecorderController::stopFfmpegPipeline(qint64 endMs)
{
    // No source hands in sound from here on: the mixer and the encoder close below.
    m_audioCapture->close();
    bool complete = true;
    VideoOutputStats stats = m_lastVideoOutputStats;
    RecorderVideoOutputStats engineStats;
    engineStats.wallClockMs = stats.wallClockMs;
    // The encoder must outlive a worker that did not end in time: it is handed over and closed
    // only once that worker's thread has ended.
    auto lateEncoder = std::make_shared<std::unique_ptr<RecorderFfmpegEncoder>>();
    const bool hadWorker = m_encodePipeline->videoEncodeWorker() != nullptr;
    const bool workerEnded = m_encodePipeline->stopVideoEncodeWorker(
        m_frameRate, m_submittedFrameCount, m_workerStartMs, engineStats, [lateEncoder]() {
            if (*lateEncoder)
                (*lateEncoder)->closeAndFinalize();
            lateEncoder->reset();
        },
        endMs >= 0 ? m_clockStartMs + endMs : -1);
    if (endMs >= 0 && workerEnded && m_pcmMixer) {
        // The sound is filled up to where the picture ends (the frame grid's step past the stop).
        const qint64 videoEndMs = hadWorker && engineStats.videoEndMs > 0 ? engineStats.videoEndMs : endMs;
        m_pcmMixer->flushTo(videoEndMs);
    }
    if (hadWorker) {
        stats.outputFrames = engineStats.outputFrames;
        stats.uniqueCapture = engineStats.uniqueCapture;
        stats.holdFrames = engineStats.holdFrames;
        stats.targetFps = engineStats.targetFps;
        stats.wallClockMs = engineStats.wallClockMs;
        stats.videoEndMs = engineStats.videoEndMs;
        m_lastVideoOutputStats = stats;
    }
    m_submittedFrameCount = 0;
    m_workerStartMs = 0;
    m_capturePipeline->stopFakeCaptureIfEnabled();
    if (m_pcmMixer) {
        m_pcmMixer->reset();
        m_pcmMixer.reset();
    }
    if (m_ffmpegEncoder) {
        if (workerEnded) {
            complete = m_ffmpegEncoder->closeAndFinalize();
            m_ffmpegEncoder.reset();
        } else {
            qWarning() << "[ScreenRecorder] encode worker outlived its stop; the file is left unfinished:"
                       << m_outputPath;
            complete = false;
            // Never closed under the running worker: closed and freed when that worker ends.
            *lateEncoder = std::move(m_ffmpegEncoder);
        }
    }
    m_videoPipelineActive = false;
    return complete;
}

void RecorderController::setupCropPipeline()
{
    QPointer<RecorderController> guard(this);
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
    if (m_state == Idle || m_state == Paused || !frame.isValid() || !m_screenGeometry.isValid() || !m_region.isValid()
        || frame.width() < 2 || frame.height() < 2)
        return;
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
        const qint64 hintNow = QDateTime::currentMSecsSinceEpoch();
        RecorderInputHintPaintOptions options;
        options.drawCursor = options.drawClicks = capturesMouseHints(m_inputHintMode);
        options.drawKeys = capturesKeyboardHints(m_inputHintMode);
        RecorderInputHintPainter::paint(&image, m_region, m_inputHintEngine->snapshot(hintNow), hintNow, options);
    }
    if (m_recordAsAnimated) {
        if (m_encodePipeline->animFrameIndex() >= kAnimatedFrameCap) {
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
        if (writer->submitFrame(RecorderEncodePipeline::downscaleForAnimatedFrame(image), slot)) {
            m_lastAnimSlot = slot;
            m_encodePipeline->setAnimFrameIndex(m_encodePipeline->animFrameIndex() + 1);
        }
        keepFirstPreviewFrame(image);
        return;
    }
    if (RecorderVideoEncodeWorker* worker = m_encodePipeline->videoEncodeWorker()) {
        worker->submitCaptureFrame(image);
        ++m_submittedFrameCount;
    }
    keepFirstPreviewFrame(image);
}

// After the frame is handed on: the frame is timed when it is handed over, and the first copy
// of a full screen into new memory takes longer than a frame interval.
void RecorderController::keepFirstPreviewFrame(const QImage& image)
{
    if (m_firstPreviewFrame.isNull() && m_state == Recording && image.width() >= 2 && image.height() >= 2
        && meanBrightness(image) >= kPreviewMinBrightness)
        // A copy of its own: the frame's memory goes back to the capture pipeline.
        m_firstPreviewFrame = image.format() == QImage::Format_RGB32 ? image.copy()
                                                                     : image.convertToFormat(QImage::Format_RGB32);
}

void RecorderController::handleCaptureError(const QString& description)
{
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
    const qint64 s = std::max<qint64>(0, ms) / 1000;
    const auto two = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    return s >= 3600 ? QStringLiteral("%1:%2:%3").arg(two(s / 3600), two(s / 60 % 60), two(s % 60))
                     : QStringLiteral("%1:%2").arg(two(s / 60), two(s % 60));
}

void RecorderController::stopRecording()
{
    if (m_state == Idle || m_state == Stopping)
        return;
    if (m_recordAsAnimated) {
        beginAnimatedStopAndExportAsync();
        return;
    }
    collectPendingAudio();
    const qint64 endMs = recordedMs();
    setState(Stopping);
    m_capturePipeline->stopCapture();
    m_lastVideoOutputStats.videoEndMs = 0;
    // Finished only when the file says so: its container's end is on disk.
    const bool complete = stopFfmpegPipeline(endMs) && RecorderFileCheck::isFinished(m_outputPath);
    // The file's picture may run a frame grid's step past the stop: its length is where it ends.
    const qint64 writtenMs = std::max(endMs, m_lastVideoOutputStats.videoEndMs);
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
            kept.note = std::exchange(m_pendingNote, QString());
            noted = m_kept->keep(m_outputPath, std::move(kept));
            keptPath = m_outputPath;
        }
        KeptRecordings::dropNote(std::exchange(m_pendingNote, QString()));
        const QString shownPath = QDir::toNativeSeparators(m_outputPath);
        const QString shownFolder = QDir::toNativeSeparators(QFileInfo(m_outputPath).absolutePath());
        // Room kept for the file's end let it close whole: the user learns how long it is.
        QString message = !diskFull ? UiLanguage::tr("ui.recordFinalizeFailed").arg(shownPath)
                          : complete
                              ? UiLanguage::tr("ui.recordDiskFullSaved").arg(recordedLengthText(writtenMs), shownPath)
                              : UiLanguage::tr("ui.recordDiskFullIn").arg(shownFolder, shownPath);
        if (!noted)
            message += QLatin1Char(' ') + UiLanguage::tr("ui.recordKeptRunOnly");
        emit errorOccurred(message, keptPath);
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
    const int frameCount = m_encodePipeline->animFrameIndex();
    HeldFolder* dir = m_animWorkDir.release();
    m_recordAsAnimated = false;
    m_encodePipeline->resetAnimFrameCounters();
    KeptRecordings::Recording session;
    session.captureMode = mode;
    session.frameRate = m_frameRate;
    session.videoFileFormat = m_videoFileFormat;
    // A program killed during the export leaves its frames with this note, to be offered again.
    if (dir) {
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
    const bool video = retried.captureMode == Video;
    const KeptRecordings::Settled settled = m_kept->settle(outcome, std::move(retried));
    const QString framesLost = stopping ? std::exchange(m_frameSaveFailure, QString()) : QString();
    if (!framesLost.isEmpty()) {
        // The recording ended early: saved or kept, the user learns why.
        emit errorOccurred(settled.saved ? UiLanguage::tr("ui.recordFramesNotSaved")
                                               .arg(m_frameSaveFolder, framesLost,
                                                    QDir::toNativeSeparators(settled.path))
                                         : UiLanguage::tr("ui.recordFramesNotSavedKept").arg(m_frameSaveFolder, framesLost)
                               + QLatin1Char(' ') + settled.message,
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

bool RecorderController::exportKeptRecording(const QString& keptPath, const QString& targetPath)
{
    QPointer<RecorderController> guard(this);
    return m_kept->exportTo(keptPath, targetPath,
                            [guard](const RecorderEncodePipeline::ExportOutcome& outcome, KeptRecordings::Recording retried) {
                                if (guard)
                                    guard->finishExport(outcome, false, std::move(retried));
                            });
}

void RecorderController::discardKeptRecording(const QString& keptPath)
{
    m_kept->discard(keptPath);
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
        pauseRecordingClock();
        setState(Paused);
        qDebug() << "[ScreenRecorder] animated capture pause";
        return true;
    }
    if (m_state != Recording) {
        qWarning() << "bool RecorderController::pauseRecording()"
                   << "FFmpeg pause rejected, not in recording state" << m_state;
        return false;
    }
    collectPendingAudio();
    pauseRecordingClock();
    setState(Paused);
    QThread* thread = m_encodePipeline->videoEncodeThread();
    if (thread && thread->isRunning())
        QMetaObject::invokeMethod(m_encodePipeline->videoEncodeWorker(), &RecorderVideoEncodeWorker::pauseEncoding,
                                  Qt::BlockingQueuedConnection);
    m_capturePipeline->pauseCapture();
    // The sources are read on through the pause; their sound is not taken (the state is Paused).
    if (m_pcmMixer) {
        // The sound up to the pause goes out now; what a source holds beyond it is dropped.
        m_pcmMixer->flushTo(recordedMs());
        m_pcmMixer->clearSourceFifo(RecorderPcmMixer::Microphone);
        m_pcmMixer->clearSourceFifo(RecorderPcmMixer::SystemAudio);
    }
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
        resumeRecordingClock();
        setState(Recording);
        qDebug() << "[ScreenRecorder] animated capture resume";
        return true;
    }
    if (m_state != Paused) {
        qWarning() << "bool RecorderController::resumeRecording()"
                   << "FFmpeg resume rejected, state not Paused:" << m_state;
        return false;
    }
    // What the sources heard during the pause goes before the sound is taken again.
    m_audioCapture->restartDelivery();
    if (m_pcmMixer) {
        m_pcmMixer->clearSourceFifo(RecorderPcmMixer::Microphone);
        m_pcmMixer->clearSourceFifo(RecorderPcmMixer::SystemAudio);
    }
    resumeRecordingClock();
    setState(Recording);
    QThread* thread = m_encodePipeline->videoEncodeThread();
    if (thread && thread->isRunning())
        QMetaObject::invokeMethod(m_encodePipeline->videoEncodeWorker(), &RecorderVideoEncodeWorker::startEncoding,
                                  Qt::BlockingQueuedConnection);
    // The first frame is taken now, inside the first frame slot after the click.
    m_capturePipeline->resumeCapture();
    qDebug() << "[ScreenRecorder] FFmpeg capture resume";
    return true;
}

QAudioFormat RecorderController::resolveMicrophoneCaptureFormat(const QAudioDevice& device)
{
    QAudioFormat preferred = device.preferredFormat();
    QAudioFormat capped = preferred;
    if (capped.channelCount() > 2) {
        capped.setChannelCount(2);
        capped.setChannelConfig(QAudioFormat::ChannelConfigUnknown);
    }
    if (capped.sampleRate() > 0 && capped.channelCount() > 0 && capped.sampleFormat() != QAudioFormat::Unknown)
        return capped;
    QAudioFormat mono16;
    mono16.setSampleRate(48000);
    mono16.setChannelCount(1);
    mono16.setSampleFormat(QAudioFormat::Int16);
    if (device.isFormatSupported(mono16))
        return mono16;
    QAudioFormat monoFloat = mono16;
    monoFloat.setSampleFormat(QAudioFormat::Float);
    if (device.isFormatSupported(monoFloat))
        return monoFloat;
    return preferred;
}
