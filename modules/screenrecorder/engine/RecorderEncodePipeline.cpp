/*
 * Runs the threads that turn a recording into a file. Video goes through prepareVideoEncodeWorker,
 * beginVideoEncoding and stopVideoEncodeWorker, in that order; animated frames go to a writer
 * thread, and once that is stopped an export thread makes the folder of frames into one GIF or
 * WebP. An export is a job returning an ExportOutcome, which runExportAsync runs on a thread of
 * its own before posting the result to the GUI thread. A stop takes the worker's pointers out of
 * the members first and leaves the deletion to releaseThread, which may happen later.
 */
#include "RecorderEncodePipeline.h"

#include "RecorderAnimFrameWriter.h"
#include "RecorderFfmpegEncoder.h"
#include "RecorderFfmpegProbe.h"
#include "RecorderFormatProfile.h"
#include "RecorderVideoEncodeWorker.h"

#include <platform/DescriptorReserve.h>
#include <platform/PrivateFiles.h>
#include <platform/UserFileWriter.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <platform/HeldFolder.h>
#include <QThread>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

constexpr int kStopWaitMs = 10000;
constexpr int kAnimatedMaxSide = 1280;
// An export's files at once: the frame it reads, the file it writes, the move into place and its
// folder.
constexpr int kExportDescriptors = 6;

// Asks the thread to quit and waits for it; false when it is still running after the wait.
bool quitAndWait(QThread* thread, int waitMs = kStopWaitMs)
{
    // quit() ends the event loop only once the slot now running has returned, so a worker stuck
    // inside a call makes the wait run out.
    thread->quit();
    return thread->wait(QDeadlineTimer(waitMs, Qt::CoarseTimer));
}

// A QThread must not be destroyed while its thread runs: one that outlived the wait is
// released, with its worker, once it has finished.
// afterLateEnd runs on the GUI thread after a late thread has ended.
void releaseThread(QThread* thread, QObject* worker, std::function<void()> afterLateEnd = {})
{
    if (!thread || !thread->isRunning()) {
        if (thread)
            thread->wait();
        delete worker;
        delete thread;
        return;
    }
    QObject* app = QCoreApplication::instance();
    if (!app)
        return; // nowhere to hear of its end: leaving it is the safe choice
    // release can be reached twice: if the thread ends between the connect and the isFinished()
    // check, both the queued signal and the direct call run it. The copies of the lambda share
    // this flag, and the first to set it does the deleting.
    auto claimed = std::make_shared<std::atomic<bool>>(false);
    auto release = [thread, worker, claimed, afterLateEnd] {
        if (claimed->exchange(true))
            return;
        // finished() is emitted while the thread is still winding down, so its real end is awaited
        // before the deletes.
        thread->wait();
        delete worker;
        delete thread;
        if (afterLateEnd)
            afterLateEnd();
    };
    // With the application object as context, the lambda runs on the GUI thread and not on the
    // thread it is about to delete.
    QObject::connect(thread, &QThread::finished, app, release, Qt::QueuedConnection);
    if (thread->isFinished()) // it ended before the connection was made
        release();
}

// Posts to the GUI thread; the application object lives as long as any recording.
template <typename Function>
void postToGuiThread(Function function)
{
    // Queued even when the caller is on the GUI thread already, so the function runs after the
    // caller has returned to the event loop. Without an application object it is dropped.
    if (QObject* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(function), Qt::QueuedConnection);
}

QString modeName(int captureMode)
{
    return captureMode == RecorderEncodePipeline::WebP ? QStringLiteral("WebP") : QStringLiteral("GIF");
}

// A still screen is encoded again and the file flushed this often.
constexpr int kKeepAliveMs = 1000;

} // namespace

RecorderEncodePipeline::RecorderEncodePipeline(QObject* parent)
    : QObject(parent)
{
}

RecorderEncodePipeline::~RecorderEncodePipeline()
{
    stopAnimFrameWriter();
}

void RecorderEncodePipeline::startVideoEncodeWorker(RecorderFfmpegEncoder* encoder, int fps, int& submittedFrames,
                                                    qint64& startMs)
{
    prepareVideoEncodeWorker(encoder, fps, submittedFrames, startMs);
    beginVideoEncoding(startMs);
}

void RecorderEncodePipeline::prepareVideoEncodeWorker(RecorderFfmpegEncoder* encoder, int fps, int& submittedFrames,
                                                      qint64& startMs, std::function<qint64()> clock)
{
    RecorderVideoOutputStats scratch;
    // An earlier worker is ended before its members are overwritten, and its statistics are
    // dropped with scratch. This comes ahead of the null check, so a call without an encoder
    // leaves no worker behind.
    stopVideoEncodeWorker(fps, submittedFrames, startMs, scratch);
    if (!encoder) {
        qWarning() << "[ScreenRecorder] startVideoEncodeWorker: encoder is null";
        return;
    }
    m_videoEncodeThread = new QThread;
    m_videoEncodeWorker = new RecorderVideoEncodeWorker;
    m_videoEncodeWorker->moveToThread(m_videoEncodeThread);
    // The thread has not started yet, so the worker can be set up by direct calls from here.
    m_videoEncodeWorker->configure(encoder, fps);
    m_videoEncodeWorker->resetPipelineState();
    if (clock)
        m_videoEncodeWorker->setClock(std::move(clock));
    m_videoEncodeWorker->preparePictures();
    m_videoEncodeWorker->startConversionThread();
    submittedFrames = 0;
    // Zero marks a recording that has not begun: stopVideoEncodeWorker works out wallClockMs only
    // for a startMs above 0.
    startMs = 0;
    connect(m_videoEncodeWorker, &RecorderVideoEncodeWorker::writeFailed, this,
            &RecorderEncodePipeline::videoWriteFailed, Qt::QueuedConnection);
    m_videoEncodeThread->start(QThread::InheritPriority);
}

void RecorderEncodePipeline::beginVideoEncoding(qint64& startMs)
{
    if (!m_videoEncodeWorker || !m_videoEncodeThread)
        return;
    startMs = QDateTime::currentMSecsSinceEpoch();
    // Returns only after startEncoding has run on the encode thread. Called from the encode thread
    // itself, this would deadlock.
    QMetaObject::invokeMethod(m_videoEncodeWorker, &RecorderVideoEncodeWorker::startEncoding,
                              Qt::BlockingQueuedConnection);
    // Posted once startEncoding has returned, so the keep-alive cannot start ahead of the
    // encoding. It is found by name: startKeepAlive has to stay invokable with one int.
    QMetaObject::invokeMethod(m_videoEncodeWorker, "startKeepAlive", Qt::QueuedConnection,
                              Q_ARG(int, kKeepAliveMs));
}

bool RecorderEncodePipeline::stopVideoEncodeWorker(int fps, int submittedFrames, qint64 startMs,
                                                   RecorderVideoOutputStats& stats,
                                                   std::function<void()> afterLateEnd, qint64 endMs)
{
    bool ended = true;
    // Both members are cleared first: videoEncodeWorker() gives null from here on, and a second
    // stop finds nothing, leaves stats as they are and returns true.
    QThread* thread = std::exchange(m_videoEncodeThread, nullptr);
    RecorderVideoEncodeWorker* worker = std::exchange(m_videoEncodeWorker, nullptr);
    if (worker && thread) {
        // A blocking call needs a running event loop at the other end; posted to a thread that has
        // ended, it would never return.
        if (thread->isRunning()) {
            // Encodes the frame still waiting in the mailbox.
            QMetaObject::invokeMethod(
                worker, [worker, endMs] { worker->stopEncodingAt(endMs); }, Qt::BlockingQueuedConnection);
            if (!quitAndWait(thread, m_stopWaitMs)) {
                ended = false;
                qWarning() << "[ScreenRecorder] video encode thread still running after" << m_stopWaitMs
                           << "ms; released when it ends";
            }
        }
        stats.outputFrames = worker->outputFrameCount();
        stats.holdFrames = worker->holdFrameCount();
        stats.uniqueCapture = submittedFrames;
        stats.targetFps = fps;
        stats.videoEndMs = worker->videoEndMs();
        // The clock is read after the stop, so the time spent stopping counts too: begun at 1000
        // and stopped by 6000 gives 5000.
        if (startMs > 0)
            stats.wallClockMs = QDateTime::currentMSecsSinceEpoch() - startMs;
        qDebug() << "[ScreenRecorder] video output stats: outputFrames=" << stats.outputFrames
                 << "uniqueCapture=" << stats.uniqueCapture << "holdFrames=" << stats.holdFrames
                 << "targetFps=" << stats.targetFps << "wallClockMs=" << stats.wallClockMs;
    }
    // afterLateEnd is handed on only when the wait ran out. After a normal end the return value
    // tells the caller that the thread no longer uses the encoder.
    releaseThread(thread, worker, ended ? std::function<void()>() : std::move(afterLateEnd));
    return ended;
}

void RecorderEncodePipeline::setStopWaitForTesting(int ms)
{
    m_stopWaitMs = ms;
}

RecorderVideoEncodeWorker* RecorderEncodePipeline::videoEncodeWorker() const
{
    return m_videoEncodeWorker;
}

QThread* RecorderEncodePipeline::videoEncodeThread() const
{
    return m_videoEncodeThread;
}

QImage RecorderEncodePipeline::downscaleForAnimatedFrame(const QImage& image)
{
    // Only shrinks: 2560x1440 becomes 1280x720 and 1080x1920 becomes 720x1280, while 1280x800
    // comes back as it is.
    if (image.isNull() || std::max(image.width(), image.height()) <= kAnimatedMaxSide)
        return image;
    return image.scaled(kAnimatedMaxSide, kAnimatedMaxSide, Qt::KeepAspectRatio, Qt::FastTransformation);
}

void RecorderEncodePipeline::startAnimFrameWriter(const QString& frameDirectory)
{
    stopAnimFrameWriter();
    m_animFrameThread = new QThread;
    m_animFrameWriter = new RecorderAnimFrameWriter;
    m_animFrameWriter->moveToThread(m_animFrameThread);
    connect(m_animFrameWriter, &RecorderAnimFrameWriter::saveFailed, this,
            &RecorderEncodePipeline::animFrameSaveFailed, Qt::QueuedConnection);
    m_animFrameWriter->configure(frameDirectory);
    m_animFrameThread->start(QThread::InheritPriority);
}

void RecorderEncodePipeline::stopAnimFrameWriter()
{
    QThread* thread = std::exchange(m_animFrameThread, nullptr);
    RecorderAnimFrameWriter* writer = std::exchange(m_animFrameWriter, nullptr);
    if (writer && thread && thread->isRunning()) {
        // Blocks until the writer has run flushAndStop, behind the calls already posted to it.
        // Must not be reached from the writer thread, which would wait for itself.
        QMetaObject::invokeMethod(writer, &RecorderAnimFrameWriter::flushAndStop, Qt::BlockingQueuedConnection);
        if (!quitAndWait(thread))
            qWarning() << "[ScreenRecorder] animated frame thread still running after" << kStopWaitMs
                       << "ms; released when it ends";
    }
    // Its thread has ended (or is released later), so nothing else touches the writer.
    releaseThread(thread, writer);
}

RecorderAnimFrameWriter* RecorderEncodePipeline::animFrameWriter() const
{
    return m_animFrameWriter;
}

int RecorderEncodePipeline::animFrameIndex() const
{
    return m_animFrameIndex;
}

void RecorderEncodePipeline::setAnimFrameIndex(int index)
{
    m_animFrameIndex = index;
}

qint64 RecorderEncodePipeline::lastAnimFrameMs() const
{
    return m_lastAnimFrameMs;
}

void RecorderEncodePipeline::setLastAnimFrameMs(qint64 ms)
{
    m_lastAnimFrameMs = ms;
}

void RecorderEncodePipeline::resetAnimFrameCounters()
{
    m_animFrameIndex = 0;
    m_lastAnimFrameMs = 0;
}

// Sets the frame index back to 0 as well, not just the time.
void RecorderEncodePipeline::resetAnimFrameTiming()
{
    resetAnimFrameCounters();
}

bool RecorderEncodePipeline::animatedExportRunning() const
{
    return m_animatedExportRunning;
}

// runExportAsync raises this flag for a stop's export, but nothing in this class lowers it: the
// owner does that here. Until then beginAnimatedStopAndExportAsync turns further stops away.
void RecorderEncodePipeline::setAnimatedExportRunning(bool running)
{
    m_animatedExportRunning = running;
}

RecorderEncodePipeline::ExportOutcome RecorderEncodePipeline::exportAnimatedSequence(
    int captureMode, int videoFileFormat, int fps, const QString& frameDirectory, const QString& outputPath,
    const std::function<void(int)>& progress)
{
    ExportOutcome outcome;
    outcome.outputPath = outputPath;
    outcome.failure = EncoderFailed;
    if (outputPath.isEmpty() || frameDirectory.isEmpty())
        return outcome;
    if (!RecorderFfmpegProbe::isBundleReady()) {
        qWarning() << "[ScreenRecorder] bundled FFmpeg not available for animated export";
        return outcome;
    }
    // Frames that were never saved (a full scratch disk from the first one on) make no file.
    if (!RecorderAnimFrameWriter::holdsFrames(frameDirectory)) {
        outcome.failure = NoFrames;
        return outcome;
    }
    const RecorderFormatProfile profile = RecorderFormatProfile::forCapture(captureMode, videoFileFormat);
    // Made where it will live, in a part-file beside the target: the room its end needs is kept
    // on that disk, and the target meets only a whole file.
    bool encoderStarted = true;
    // encoderStarted begins as true so that a stream() failing before it calls the lambda counts
    // as a write failure.
    const UserFileWriter::Result written = UserFileWriter::stream(outputPath, [&](int descriptor) {
        int writeError = 0;
        // The pattern has to match the names the frames were saved under: number 7 is
        // frame_00007.jpg. A rate of 0 or less is raised to 1.
        if (RecorderFfmpegEncoder::exportImageSequence(profile, frameDirectory, QStringLiteral("frame_%05d.jpg"),
                                                       std::max(fps, 1), outputPath, progress, &writeError,
                                                       descriptor))
            return UserFileWriter::Result{};
        // From here the flag says whether writing was what failed. A full disk (ENOSPC) keeps it
        // true and ends as WriteFailed; an encoder failing with writeError 0 makes it false and
        // ends as EncoderFailed, with EIO passed on only so that stream() gets a failure.
        encoderStarted = writeError != 0;
        return UserFileWriter::Result{UserFileWriter::failureFor(writeError ? writeError : EIO), writeError};
    });
    if (!written.ok()) {
        if (encoderStarted) {
            qWarning() << "[ScreenRecorder]" << modeName(captureMode) << "could not be written to" << outputPath
                       << "errno" << written.systemError;
            outcome.failure = WriteFailed;
            outcome.writerFailure = int(written.failure);
        }
        return outcome;
    }
    outcome.ok = true;
    outcome.failure = NoFailure;
    return outcome;
}

namespace {

// Makes the frames into the animation; on failure the frames go back with the outcome.
std::function<RecorderEncodePipeline::ExportOutcome(const std::function<void(int)>&)>
framesExportJob(int captureMode, int fps, int videoFileFormat, const QString& outputPath,
                std::shared_ptr<HeldFolder> frames)
{
    return [captureMode, fps, videoFileFormat, outputPath, frames](const std::function<void(int)>& progress) {
        RecorderEncodePipeline::ExportOutcome outcome;
        outcome.outputPath = outputPath;
        // A folder whose frames all failed to save is nothing to make or keep.
        if (!frames || !frames->isValid() || !RecorderAnimFrameWriter::holdsFrames(frames->path())) {
            outcome.failure = RecorderEncodePipeline::NoFrames;
            return outcome;
        }
        outcome = RecorderEncodePipeline::exportAnimatedSequence(captureMode, videoFileFormat, fps, frames->path(),
                                                                 outputPath, progress);
        if (!outcome.ok) {
            qWarning() << "[ScreenRecorder]" << modeName(captureMode) << "export failed, frames kept; reason:"
                       << outcome.failure;
            // A successful outcome carries no frames, so the folder is let go with its last
            // holder; after a failure this reference keeps it for another try.
            outcome.frames = frames;
        }
        return outcome;
    };
}

} // namespace

void RecorderEncodePipeline::beginAnimatedStopAndExportAsync(int captureMode, int fps, int videoFileFormat,
                                                             const QString& outputPath, int frameCount,
                                                             HeldFolder* frameDirectory,
                                                             const ExportCompletion& completion)
{
    // Ownership is taken ahead of the early return, so the folder is released there too. A stop
    // ignored below does not call completion.
    std::shared_ptr<HeldFolder> frames(frameDirectory);
    if (m_animatedExportRunning) {
        qWarning() << "[ScreenRecorder] animated export already running, ignore stop";
        return;
    }
    // Has to come before holdsFrames is asked: until the flush is done, the last frames may not be
    // in the folder yet.
    stopAnimFrameWriter();
    resetAnimFrameCounters();
    // A null folder makes the job report NoFrames, and a refused start does the same instead of
    // offering an empty folder for a retry.
    if (frameCount <= 0 || (frames && !RecorderAnimFrameWriter::holdsFrames(frames->path())))
        frames.reset(); // nothing to keep
    runExportAsync(outputPath, framesExportJob(captureMode, fps, videoFileFormat, outputPath, frames), completion, true,
                   frames);
}

void RecorderEncodePipeline::beginKeptFramesExportAsync(int captureMode, int fps, int videoFileFormat,
                                                        const QString& outputPath,
                                                        std::shared_ptr<HeldFolder> frames,
                                                        const ExportCompletion& completion)
{
    // Passing false leaves animatedExportRunning() alone, so a retry does not block the stop of a
    // new recording. If it fails again, the outcome carries the frames once more.
    runExportAsync(outputPath, framesExportJob(captureMode, fps, videoFileFormat, outputPath, frames), completion,
                   false, frames);
}

void RecorderEncodePipeline::beginKeptFileMoveAsync(const QString& keptFile, const QString& outputPath,
                                                    const ExportCompletion& completion)
{
    runExportAsync(outputPath,
                   [keptFile, outputPath](const std::function<void(int)>&) {
                       ExportOutcome outcome;
                       outcome.outputPath = outputPath;
                       const UserFileWriter::Result moved = UserFileWriter::move(keptFile, outputPath);
                       outcome.ok = moved.ok();
                       if (!outcome.ok) {
                           qWarning() << "[ScreenRecorder] kept recording could not be moved to" << outputPath
                                      << "errno" << moved.systemError;
                           outcome.failure = WriteFailed;
                           outcome.writerFailure = int(moved.failure);
                       }
                       return outcome;
                   },
                   completion, false);
}

void RecorderEncodePipeline::runExportAsync(const QString& outputPath,
                                            std::function<ExportOutcome(const std::function<void(int)>&)> job,
                                            const ExportCompletion& completion, bool stopExport,
                                            std::shared_ptr<HeldFolder> frames)
{
    // Set before the descriptor check, so a refused start raises the flag too and the owner has to
    // lower it in both cases.
    if (stopExport)
        m_animatedExportRunning = true;
    // A new thread's event loop takes a descriptor, and without one GLib ends the program: short
    // of them, the recording is handed back and the user told why.
    if (!DescriptorReserve::enoughFor(kExportDescriptors, 1)) {
        qWarning() << "[ScreenRecorder] export not started: too many open files" << outputPath;
        ExportOutcome refused;
        refused.outputPath = outputPath;
        // A stop with frames, or any retry, still has something to save and gets TooManyFiles.
        // Only a stop whose folder is null gets NoFrames.
        refused.failure = frames || !stopExport ? TooManyFiles : NoFrames;
        refused.frames = std::move(frames);
        const QPointer<QObject> controller(parent());
        // A QPointer is null both when there was no parent and when the parent has been deleted;
        // ownerSet tells the two apart. Without a parent the completion runs, with a deleted one
        // it is dropped.
        const bool ownerSet = parent() != nullptr;
        if (completion)
            postToGuiThread([completion, controller, ownerSet, refused] {
                if (!ownerSet || controller)
                    completion(refused);
            });
        return;
    }
    // Progress and completion reach the controller on the GUI thread, and only while it exists.
    QObject* owner = parent();
    const QPointer<QObject> controller(owner);
    const bool hasProgressSignal =
        owner && owner->metaObject()->indexOfSignal("recordingExportProgress(QString,int)") >= 0;
    const std::function<void(int)> progress = [controller, hasProgressSignal, outputPath](int percent) {
        if (!hasProgressSignal)
            return;
        postToGuiThread([controller, outputPath, percent] {
            if (controller)
                QMetaObject::invokeMethod(controller.data(), "recordingExportProgress", Qt::DirectConnection,
                                          Q_ARG(QString, outputPath), Q_ARG(int, percent));
        });
    };

    auto* thread = new QThread;
    const bool ownerSet = owner != nullptr;
    // The thread object belongs to the thread that created it, so the direct connection is what
    // runs the job inside the new thread; a queued one would run the whole export in the creator's
    // event loop.
    connect(
        thread, &QThread::started, thread,
        [thread, job = std::move(job), completion, controller, ownerSet, progress, outputPath] {
            ExportOutcome outcome = job(progress);
            qDebug() << "[ScreenRecorder] background export done ok=" << outcome.ok << "path=" << outputPath;
            if (completion) {
                // The kept frames travel in the outcome: when nobody takes them, they go with it.
                postToGuiThread([completion, controller, ownerSet, outcome = std::move(outcome)] {
                    if (ownerSet && !controller)
                        return; // the controller that asked is gone
                    completion(outcome);
                });
            }
            // Without this the thread would stay in its event loop after the job, and
            // waitForAnimatedExport would never see it finish.
            thread->quit();
        },
        Qt::DirectConnection);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // Ended threads delete themselves, which turns their QPointer null; those entries are dropped
    // here so that the list does not grow with each export.
    m_exportThreads.removeAll(nullptr);
    m_exportThreads.append(thread);
    thread->start(QThread::InheritPriority);
}

bool RecorderEncodePipeline::waitForAnimatedExport(int msecs)
{
    // One deadline for the whole list: with 5000 ms and a first export that takes 3000, the second
    // has 2000 left.
    const QDeadlineTimer deadline(msecs);
    bool finished = true;
    for (const QPointer<QThread>& thread : std::as_const(m_exportThreads)) {
        if (!thread || thread->isFinished())
            continue;
        qInfo() << "[ScreenRecorder] waiting for the animated export to finish its file";
        // wait() stands to the left of && so that the remaining threads are still waited for after
        // one has timed out.
        finished = thread->wait(deadline) && finished;
    }
    return finished;
}
