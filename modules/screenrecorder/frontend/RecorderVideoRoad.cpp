#include "RecorderVideoRoad.h"

#include "RecorderClock.h"

#include <RecorderCapturePipeline.h>
#include <RecorderEncodePipeline.h>
#include <RecorderFfmpegEncoder.h>
#include <RecorderFormatProfile.h>
#include <RecorderVideoEncodeWorker.h>
#include <platform/UserFileWriter.h>
#include <velkit/UiLanguage.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <utility>

namespace {

int evenAtLeastTwo(int value)
{
    return std::max(2, value & ~1);
}

} // namespace

RecorderVideoRoad::RecorderVideoRoad(RecorderEncodePipeline* encodePipeline, RecorderCapturePipeline* capturePipeline,
                                     RecorderSoundRoute* sound, const RecorderClock* clock)
    : m_encodePipeline(encodePipeline), m_capturePipeline(capturePipeline), m_sound(sound), m_clock(clock)
{
}

RecorderVideoRoad::~RecorderVideoRoad()
{
    RecorderVideoOutputStats stats;
    close(-1, stats);
}

QString RecorderVideoRoad::open(const Plan& plan)
{
    m_path = plan.path;
    m_frameRate = plan.frameRate;
    m_size = QSize(evenAtLeastTwo(plan.size.width()), evenAtLeastTwo(plan.size.height()));
    const RecorderFormatProfile profile = RecorderFormatProfile::forCapture(0, plan.videoFileFormat);
    m_encoder = std::make_unique<RecorderFfmpegEncoder>();
    const auto failed = [this](const QString& text) {
        RecorderVideoOutputStats unused;
        close(-1, unused);
        // Only the file made here: whatever stood at the name was never written through.
        if (std::exchange(m_madeFile, false))
            QFile::remove(m_path);
        return text;
    };
    const bool opened = m_encoder->open(profile, m_path, m_frameRate, m_size.width(), m_size.height(), plan.withSound,
                                        plan.quality);
    m_madeFile = m_encoder->madeFile();
    if (!opened) {
        if (const int error = m_encoder->openError())
            return failed(UiLanguage::tr("ui.recordFileNotMade")
                              .arg(QDir::toNativeSeparators(m_path),
                                   UiLanguage::tr(UserFileWriter::causeKey(UserFileWriter::failureFor(error)))));
        return failed(UiLanguage::tr("ui.ffmpegInitFailed"));
    }
    // The grabber's start-up is paid before the clock and the sound start, not by the first
    // frames.
    m_capturePipeline->setTargetFrameRate(m_frameRate);
    m_capturePipeline->prepareCapture();
    // The sound streams run from now on, so that they deliver when the clock starts; what they
    // capture before that is dropped.
    const RecorderClock* clock = m_clock;
    if (const char* failure = m_sound->open(m_encoder.get(), plan.withSound, plan.sources, [clock](qint64 capturedAgoMs) {
            return clock->recordedMs(clock->now() - capturedAgoMs);
        }))
        return failed(UiLanguage::tr(failure));
    // Frames are stamped by the recording's clock, which stands still while paused. The worker
    // reads it on its own thread, and never after its stop, which this object waits for.
    m_encodePipeline->prepareVideoEncodeWorker(m_encoder.get(), m_frameRate, m_submittedFrames, m_workerStartMs,
                                               [clock]() -> qint64 { return clock->startMs() + clock->recordedMs(); });
    return QString();
}

void RecorderVideoRoad::begin()
{
    m_encodePipeline->beginVideoEncoding(m_workerStartMs);
}

void RecorderVideoRoad::pause(qint64 recordedMs)
{
    QThread* thread = m_encodePipeline->videoEncodeThread();
    if (thread && thread->isRunning())
        QMetaObject::invokeMethod(m_encodePipeline->videoEncodeWorker(), &RecorderVideoEncodeWorker::pauseEncoding,
                                  Qt::BlockingQueuedConnection);
    m_capturePipeline->pauseCapture();
    // The sources are read on through the pause; their sound is not taken (the state is Paused).
    m_sound->pauseAt(recordedMs);
}

void RecorderVideoRoad::resume()
{
    QThread* thread = m_encodePipeline->videoEncodeThread();
    if (thread && thread->isRunning())
        QMetaObject::invokeMethod(m_encodePipeline->videoEncodeWorker(), &RecorderVideoEncodeWorker::startEncoding,
                                  Qt::BlockingQueuedConnection);
    // The first frame is taken now, inside the first frame slot after the click.
    m_capturePipeline->resumeCapture();
}

void RecorderVideoRoad::submit(const QImage& image)
{
    if (RecorderVideoEncodeWorker* worker = m_encodePipeline->videoEncodeWorker()) {
        worker->submitCaptureFrame(image);
        ++m_submittedFrames;
    }
}

bool RecorderVideoRoad::close(qint64 endMs, RecorderVideoOutputStats& stats, bool* hadWorker)
{
    // No source hands in sound from here on: the mixer and the encoder close below.
    m_sound->closeSources();
    bool complete = true;
    // The encoder must outlive a worker that did not end in time: it is handed over and closed
    // only once that worker's thread has ended.
    auto lateEncoder = std::make_shared<std::unique_ptr<RecorderFfmpegEncoder>>();
    const bool withWorker = m_encodePipeline->videoEncodeWorker() != nullptr;
    if (hadWorker)
        *hadWorker = withWorker;
    const bool workerEnded = m_encodePipeline->stopVideoEncodeWorker(
        m_frameRate, m_submittedFrames, m_workerStartMs, stats,
        [lateEncoder]() {
            if (*lateEncoder)
                (*lateEncoder)->closeAndFinalize();
            lateEncoder->reset();
        },
        endMs >= 0 ? m_clock->startMs() + endMs : -1);
    // The sound is filled up to where the picture ends (the frame grid's step past the stop).
    if (endMs >= 0 && workerEnded)
        m_sound->endAt(withWorker && stats.videoEndMs > 0 ? stats.videoEndMs : endMs);
    m_submittedFrames = 0;
    m_workerStartMs = 0;
    m_capturePipeline->stopFakeCaptureIfEnabled();
    m_sound->release();
    if (m_encoder) {
        if (workerEnded) {
            complete = m_encoder->closeAndFinalize();
            m_encoder.reset();
        } else {
            qWarning() << "[ScreenRecorder] encode worker outlived its stop; the file is left unfinished:" << m_path;
            complete = false;
            // Never closed under the running worker: closed and freed when that worker ends.
            *lateEncoder = std::move(m_encoder);
        }
    }
    return complete;
}
