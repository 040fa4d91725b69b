/*
 * Runs the recorder's encode pipeline end to end and checks the files, statistics and signals that
 * come out. The video tests open an encoder, start the pipeline's worker on it, submit generated
 * frames, stop the worker and only then finalize the encoder and read the file back. The animation
 * tests put numbered JPEG frames into a folder, through the frame writer or directly, and have the
 * export turn them into a GIF or WebP. Semaphores queued on a worker's thread fix the order of
 * events where the scheduler would otherwise decide. The tests share one temporary directory, in
 * which output names come from the test and its data row.
 */
#include "RecordedFile.h"
#include "RecorderAnimFrameWriter.h"
#include "RecorderEncodePipeline.h"
#include "RecorderFfmpegApi.h"
#include "RecorderFfmpegEncoder.h"
#include "RecorderFormatProfile.h"
#include "RecorderPcmMixer.h"
#include "RecorderVideoEncodeWorker.h"
#include "WebpAnimation.h"

#include <QAudioFormat>
#include <QDateTime>
#include <QDir>
#include <QMediaFormat>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <platform/HeldFolder.h>
#include <support/PlantedFiles.h>
#include <support/TinyFileSystem.h>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <thread>

#include <sys/stat.h>

// Recordings through the pipeline's threads into real files: WebM and MKV with mixed audio,
// GIF and WebP through the frame writer and the export thread.
namespace {

const QColor kBackground(30, 90, 200);
constexpr int kFps = 15;

// Stands in for the recorder controller: the pipeline's parent and receiver of export progress.
class FakeController : public QObject
{
    Q_OBJECT
signals:
    void recordingExportProgress(const QString& outputPath, int percent);
};

// Successive indexes give different pictures, so each frame has something new to encode. At
// 320x240 the red block is 53x60 at x = 10 + 4 * index, y = 60, and the green one is 40x20 at x =
// 260, y = 210 - 2 * index. The area below the blocks stays background, which the color check on
// the recorded file relies on.
QImage movingRectangles(const QSize& size, int index)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(kBackground);
    QPainter painter(&image);
    painter.fillRect(QRect(10 + index * 4, size.height() / 4, size.width() / 6, size.height() / 4),
                     QColor(230, 60, 40));
    painter.fillRect(QRect(size.width() - 60, size.height() - 30 - index * 2, 40, 20), QColor(60, 200, 80));
    return image;
}

// The 160x120 size matches the encoders opened in the tests that submit these frames. One flat
// color per frame lets a test tell from a single decoded pixel which submission it is looking at.
QImage plain(const QColor& color)
{
    QImage image(160, 120, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

QAudioFormat audioFormat(int rate, int channels, QAudioFormat::SampleFormat sampleFormat)
{
    QAudioFormat format;
    format.setSampleRate(rate);
    format.setChannelCount(channels);
    format.setSampleFormat(sampleFormat);
    return format;
}

// Makes interleaved PCM with the same tone in every channel. The phase comes from the absolute
// frame number, so consecutive blocks join without a jump: a block starting at frame 882 goes on
// where the block of frames 0 to 881 ended. Any format other than Int16 is written as float, so
// callers must pass Int16 or Float. The 0.3 amplitude keeps the sum of two such tones at or below
// 0.6 of full scale.
QByteArray sine(const QAudioFormat& format, qint64 firstFrame, int frames, double hz)
{
    QByteArray bytes(frames * format.bytesPerFrame(), Qt::Uninitialized);
    for (int i = 0; i < frames; ++i) {
        const double v = 0.3 * std::sin(2.0 * M_PI * hz * double(firstFrame + i) / format.sampleRate());
        for (int c = 0; c < format.channelCount(); ++c) {
            // Byte offset of one channel's sample: for stereo float a frame has 8 bytes and a
            // sample 4, so frame 2, channel 1 lies at 2 * 8 + 1 * 4 = 20.
            char* sample = bytes.data() + i * format.bytesPerFrame() + c * format.bytesPerSample();
            if (format.sampleFormat() == QAudioFormat::Int16)
                *reinterpret_cast<qint16*>(sample) = qint16(v * 32767);
            else
                *reinterpret_cast<float*>(sample) = float(v);
        }
    }
    return bytes;
}

// Compares channel by channel with some slack, because lossy video coding and the conversion to
// and from YUV shift colors a little. A difference of 24 still passes, 25 does not.
bool near(const QColor& actual, const QColor& expected, int tolerance = 24)
{
    return std::abs(actual.red() - expected.red()) <= tolerance
        && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// What an export's completion reported, plus whether it was called at all. A test that expects
// silence checks that called is still false.
struct ExportResult
{
    bool called = false;
    bool ok = false;
    QString path;
    int failure = -1;
    bool onGuiThread = false;
};

// The returned callback keeps a reference to result, so result must live until the export has
// reported or can no longer do so.
RecorderEncodePipeline::ExportCompletion recordInto(ExportResult& result)
{
    return [&result](const RecorderEncodePipeline::ExportOutcome& outcome) {
        // The thread is compared inside the callback, since only there is it known where the
        // completion runs. The reference is the thread that owns the application object, which is
        // the one running the tests.
        result = {true, outcome.ok, outcome.outputPath, outcome.failure,
                  QThread::currentThread() == QCoreApplication::instance()->thread()};
    };
}

// Holds a worker's thread in one call until released, so frames pile up behind it.
void blockThreadOf(QObject* worker, QSemaphore& gate)
{
    // Queued, so this returns at once, perhaps before the worker has reached the gate; whatever is
    // queued to the worker afterwards still waits behind it. The gate is captured by reference and
    // must outlive the call, and it has to be released before anything waits for that thread to
    // finish.
    QMetaObject::invokeMethod(worker, [&gate] { gate.acquire(); }, Qt::QueuedConnection);
}

} // namespace

// Qt Test calls initTestCase first and then the other private slots in the order of their
// declaration. A slot whose name ends in _data only supplies the rows for the test of the same
// name, which runs once per row.
class tst_RecorderEncodePipeline : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Builds a file name from the running test and its row, so rows do not overwrite each other's
    // output: "webm, video only" becomes videoRecording_webm_video_only.webm. Without a data row
    // the tag is empty and the name just ends in an underscore before the extension.
    QString outputPath(const QString& extension) const
    {
        return m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction()) + '_'
                              + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_').replace(',', "")
                              + '.' + extension);
    }

    // A frames folder as a recording makes it, handed to the pipeline with its ownership.
    HeldFolder* newFramesFolder() const { return HeldFolder::create(m_dir.path(), "frames-").release(); }

private slots:
    // A failed check here makes Qt Test skip all the tests, which is right, since none of the
    // encodings can run without FFmpeg or a place to write.
    void initTestCase()
    {
        // Cleared before the first use of the FFmpeg API, so a value inherited from the caller's
        // environment cannot influence which libraries the tests run against.
        qunsetenv("OPALYN_FFMPEG_RUNTIME_DIR");
        QVERIFY(RecorderFfmpegApi::instance()->ensureReady());
        QVERIFY(m_dir.isValid());
    }

    // The format travels as an int because that is the type the profile lookup and QFETCH use
    // here.
    void videoRecording_data()
    {
        QTest::addColumn<int>("fileFormat");
        QTest::addColumn<bool>("withAudio");
        QTest::newRow("webm, video only") << int(QMediaFormat::WebM) << false;
        QTest::newRow("webm, microphone and system audio") << int(QMediaFormat::WebM) << true;
        QTest::newRow("mkv, microphone and system audio") << int(QMediaFormat::Matroska) << true;
    }

    // Frames from a capture thread, audio mixed on this one, encoded on the pipeline's thread.
    void videoRecording()
    {
        QFETCH(int, fileFormat);
        QFETCH(bool, withAudio);
        const QSize size(320, 240);
        const RecorderFormatProfile profile = RecorderFormatProfile::forCapture(RecorderEncodePipeline::Video,
                                                                                fileFormat);
        const QString path = outputPath(profile.fileExtension);
        FakeController controller;
        // The controller is the parent and deletes the pipeline, so the test has no delete of its
        // own.
        auto* pipeline = new RecorderEncodePipeline(&controller);
        RecorderFfmpegEncoder encoder;
        QVERIFY(encoder.open(profile, path, kFps, size.width(), size.height(), withAudio,
                             RecorderFfmpegEncoder::High));
        // Declared after the encoder its output callback refers to, so the mixer is destroyed
        // first and cannot call into an encoder that is gone.
        RecorderPcmMixer mixer;
        mixer.setOutput([&encoder](const QByteArray& chunk, const QAudioFormat& format) {
            encoder.writeAudioPcm(chunk, format);
        });

        // Starts at a value the pipeline must overwrite: the check for 0 below shows that starting
        // a worker resets the caller's counter.
        int submitted = -1;
        qint64 startMs = 0;
        pipeline->startVideoEncodeWorker(&encoder, kFps, submitted, startMs);
        const qint64 started = nowMs();
        RecorderVideoEncodeWorker* worker = pipeline->videoEncodeWorker();
        // A QPointer turns null when the thread object is deleted, which is how the test sees
        // later that the stop did not merely forget the thread.
        const QPointer<QThread> thread = pipeline->videoEncodeThread();
        QVERIFY(worker && thread && thread->isRunning());
        QCOMPARE(submitted, 0);
        QVERIFY(startMs > 0 && startMs <= started);

        constexpr int kFrames = 40;
        // Atomic because the capture thread writes it while this thread is still running. The
        // checks read it after the join, when it holds the time of the final submission.
        std::atomic<qint64> lastSubmit{0};
        // Submits 40 frames 25 ms apart, about one second at some 40 frames per second. That is
        // faster than the 15 the encoder was opened for, so fewer frames may come out than went
        // in; the checks allow anything from 1 to 40.
        std::thread capture([&] {
            for (int i = 0; i < kFrames; ++i) {
                worker->submitCaptureFrame(movingRectangles(size, i));
                lastSubmit = nowMs();
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            }
        });
        const QAudioFormat mic = audioFormat(44100, 1, QAudioFormat::Int16);
        const QAudioFormat system = audioFormat(48000, 2, QAudioFormat::Float);
        constexpr int kAudioBlocks = 50; // one second in 20 ms blocks
        // Each round pushes 20 ms from both sources: 882 frames at 44100 Hz and 960 at 48000 Hz.
        // Differing rates, channel counts and sample types make the mixer convert before it can
        // add. The sleep paces the audio like a live source. Without audio the loop body never
        // runs.
        for (int i = 0; withAudio && i < kAudioBlocks; ++i) {
            mixer.push(RecorderPcmMixer::Microphone, sine(mic, qint64(i) * 882, 882, 440.0), mic);
            mixer.push(RecorderPcmMixer::SystemAudio, sine(system, qint64(i) * 960, 960, 660.0), system);
            QThread::msleep(20);
        }
        capture.join();
        // The pipeline does not count submissions into this variable, so the test sets it by hand
        // before the stop copies it into the statistics.
        submitted = kFrames;

        RecorderVideoOutputStats stats;
        // The worker has to be stopped before the encoder is finalized, because its thread uses
        // the encoder until then.
        pipeline->stopVideoEncodeWorker(kFps, submitted, startMs, stats);
        const qint64 stopped = nowMs();
        QVERIFY(!pipeline->videoEncodeWorker());
        QVERIFY(!pipeline->videoEncodeThread());
        QVERIFY(thread.isNull()); // joined and deleted
        QCOMPARE(stats.uniqueCapture, kFrames);
        QVERIFY2(stats.outputFrames >= 1 && stats.outputFrames <= kFrames, qPrintable(QString::number(stats.outputFrames)));
        QCOMPARE(stats.holdFrames, 0);
        QCOMPARE(stats.targetFps, kFps);
        // The recorded duration must end between the last submission and the return of the stop,
        // both measured from startMs.
        QVERIFY(stats.wallClockMs >= lastSubmit - startMs && stats.wallClockMs <= stopped - startMs);
        mixer.reset();
        QVERIFY(encoder.closeAndFinalize());
        // Registered after the real finalize, for the second one that happens when the encoder
        // goes out of scope. Qt Test fails a test whose expected message never arrives, so this
        // also checks that the warning is given.
        QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] closeAndFinalize: encoder not open");

        const RecordedFile file = RecordedFile::read(path);
        QVERIFY(file.opened);
        QCOMPARE(file.docType, fileFormat == QMediaFormat::Matroska ? QByteArray("matroska") : QByteArray("webm"));
        QCOMPARE(file.videoCodecId, int(AV_CODEC_ID_VP8));
        QCOMPARE(QSize(file.width, file.height), size);
        QCOMPARE(file.decodedVideoFrames, stats.outputFrames);
        // Timestamps must rise strictly; two frames sharing one would already fail.
        for (int i = 1; i < file.videoPtsMs.size(); ++i)
            QVERIFY(file.videoPtsMs[i] > file.videoPtsMs[i - 1]);
        // The timeline follows the wall clock: the last frame was encoded after its submission
        // and runs at most one interval ahead of the stop.
        const qint64 interval = 1000 / kFps + 1;
        QVERIFY2(file.videoPtsMs.last() >= (lastSubmit - started) - interval
                     && file.videoPtsMs.last() <= (stopped - startMs) + interval,
                 qPrintable(QStringLiteral("last pts %1 ms, last submit %2 ms, stop %3 ms")
                                .arg(file.videoPtsMs.last())
                                .arg(lastSubmit - startMs)
                                .arg(stopped - startMs)));
        // Pixel (160, 230) lies under neither moving block in any of the 40 frames, so it is
        // background whichever submission became the first encoded frame.
        QVERIFY(near(file.firstFrame.pixelColor(size.width() / 2, size.height() - 10), kBackground));
        QCOMPARE(file.audioCodecId, withAudio ? int(AV_CODEC_ID_OPUS) : 0);
        if (withAudio) // the mixer and the encoder each hold back less than one chunk
            QVERIFY2(file.audioSeconds > 0.9 && file.audioSeconds < 1.05, qPrintable(QString::number(file.audioSeconds)));
    }

    // While the encode thread is busy, the conversion thread fills a short queue and newer
    // frames replace the one waiting in the mailbox, so the newest is never the one lost; the
    // statistics show what was submitted and what was encoded.
    void busyWorkerKeepsTheNewestFrame()
    {
        const QString path = outputPath("webm");
        RecorderEncodePipeline pipeline;
        RecorderFfmpegEncoder encoder;
        QVERIFY(encoder.open(RecorderFormatProfile::forToolbarVideoFormat(QMediaFormat::WebM), path, kFps, 160, 120,
                             false, RecorderFfmpegEncoder::High));
        int submitted = 0;
        qint64 startMs = 0;
        pipeline.startVideoEncodeWorker(&encoder, kFps, submitted, startMs);
        QSemaphore gate;
        blockThreadOf(pipeline.videoEncodeWorker(), gate);
        // submitCaptureFrame is called directly on this thread, not through the worker's event
        // queue, so it returns although the worker is held at the gate.
        for (const QColor& color : {QColor(Qt::red), QColor(Qt::yellow), QColor(Qt::green)}) {
            pipeline.videoEncodeWorker()->submitCaptureFrame(plain(color));
            ++submitted;
        }
        gate.release();
        RecorderVideoOutputStats stats;
        pipeline.stopVideoEncodeWorker(kFps, submitted, startMs, stats);
        QCOMPARE(stats.uniqueCapture, 3);
        // How many the conversion thread took before the next came depends on the scheduler.
        QVERIFY2(stats.outputFrames >= 1 && stats.outputFrames <= 3, qPrintable(QString::number(stats.outputFrames)));
        encoder.closeAndFinalize();
        QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] closeAndFinalize: encoder not open");
        const RecordedFile file = RecordedFile::read(path);
        QCOMPARE(file.decodedVideoFrames, stats.outputFrames);
        // A single output means red and yellow were both replaced in the mailbox and green alone
        // was left. With two or three outputs an earlier color was taken before green arrived, so
        // the first decoded frame is red or yellow, never green.
        if (stats.outputFrames == 1)
            QVERIFY(near(file.firstFrame.pixelColor(80, 60), Qt::green));
        else
            QVERIFY(near(file.firstFrame.pixelColor(80, 60), Qt::red)
                    || near(file.firstFrame.pixelColor(80, 60), Qt::yellow));
    }

    // A worker stuck past the stop's wait is reported, and the encoder it uses stays usable
    // until that worker has ended; only then does the caller's clean-up run.
    void aWorkerThatOutlivesItsStopIsReported()
    {
        RecorderEncodePipeline pipeline;
        // Shortens the stop's wait to 50 ms, so the timeout is reached quickly while the worker is
        // held far longer.
        pipeline.setStopWaitForTesting(50);
        // Shared, because the late clean-up callback holds a copy: the encoder then lives until
        // that callback is done, whichever owner lets go first.
        auto encoder = std::make_shared<RecorderFfmpegEncoder>();
        QVERIFY(encoder->open(RecorderFormatProfile::forToolbarVideoFormat(QMediaFormat::WebM), outputPath("webm"),
                              kFps, 160, 120, false, RecorderFfmpegEncoder::High));
        int submitted = 0;
        qint64 startMs = 0;
        pipeline.startVideoEncodeWorker(encoder.get(), kFps, submitted, startMs);
        // The worker waits at a gate; the stop's blocking call queues behind it. Another thread
        // then queues a task behind the stop and opens the gate: the worker finishes the stop and
        // goes straight on to that task, which holds it until the test has seen the stop's answer
        // (a time would not do: on a loaded machine the caller can sleep through any of it).
        // Both must be queued while the worker stands at the gate: a thread takes its queue in
        // batches and may quit between two, so a stop queued in the gate's own batch could end
        // the thread before the holding task, queued later, ever ran.
        QSemaphore gate;
        // entered tells that the worker stands at the gate, stopping that the caller is about to
        // stop, and hold keeps the worker busy after the stop has been carried out on its thread.
        QSemaphore entered;
        QSemaphore stopping;
        QSemaphore hold;
        QPointer<RecorderVideoEncodeWorker> worker = pipeline.videoEncodeWorker();
        QMetaObject::invokeMethod(
            worker.data(),
            [&gate, &entered] {
                entered.release();
                gate.acquire();
            },
            Qt::QueuedConnection);
        // Waits until the worker is really inside the gate's call. Only then do the stop and the
        // holding task land in a later batch of its queue than the gate itself.
        QVERIFY(entered.tryAcquire(1, 10000));
        std::thread opener([&gate, &hold, &stopping, worker] {
            stopping.acquire();
            // The stop call blocks the test's thread, which therefore cannot signal that its
            // request is queued. The 300 ms give it time to get there before the holding task is
            // queued behind it.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            // Bounded: should the caller stall before queueing its stop, the test fails, not hangs.
            QMetaObject::invokeMethod(worker.data(), [&hold] { hold.tryAcquire(1, 10000); }, Qt::QueuedConnection);
            gate.release();
        });
        bool lateEnd = false;
        RecorderVideoOutputStats stats;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("video encode thread still running after 50 ms"));
        stopping.release();
        // Returns false when the wait runs out. The callback is then kept for the moment the
        // worker has ended, since closing the encoder earlier would pull it away from a thread
        // still using it.
        const bool ended = pipeline.stopVideoEncodeWorker(kFps, submitted, startMs, stats, [&lateEnd, encoder] {
            lateEnd = true;
            encoder->closeAndFinalize();
        });
        opener.join();
        // Copied before hold is released, so it shows whether the clean-up ran while the worker
        // was still stuck. Reading lateEnd after the release would race with the worker's normal
        // end.
        const bool endedLate = lateEnd;
        // Released ahead of the checks, because a failing QVERIFY returns from the test at once
        // and would leave the worker waiting in the holding task.
        hold.release();
        QVERIFY(!ended);
        QVERIFY(!endedLate);
        QTRY_VERIFY_WITH_TIMEOUT(lateEnd, 5000);
        QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] closeAndFinalize: encoder not open");
    }

    // Starting again while a worker exists must first stop the old one, including the frame it has
    // not encoded yet, and then begin with a fresh counter and start time.
    void restartStopsThePreviousWorker()
    {
        RecorderEncodePipeline pipeline;
        RecorderFfmpegEncoder encoder;
        QVERIFY(encoder.open(RecorderFormatProfile::forToolbarVideoFormat(QMediaFormat::WebM),
                             outputPath("webm"), kFps, 160, 120, false, RecorderFfmpegEncoder::High));
        int submitted = 0;
        qint64 startMs = 0;
        pipeline.startVideoEncodeWorker(&encoder, kFps, submitted, startMs);
        RecorderVideoEncodeWorker* first = pipeline.videoEncodeWorker();
        // Blocking, so encoding is already paused when the next line submits; a plain queued call
        // could let the red frame be encoded before the restart. It would deadlock if the worker
        // lived on the calling thread.
        QMetaObject::invokeMethod(first, &RecorderVideoEncodeWorker::pauseEncoding, Qt::BlockingQueuedConnection);
        first->submitCaptureFrame(plain(Qt::red)); // waits in the mailbox while paused
        submitted = 7;
        const qint64 firstStart = startMs;
        // Start times are whole milliseconds, so without a pause the second could equal the first
        // and the check for a later one would fail.
        QTest::qWait(5);
        pipeline.startVideoEncodeWorker(&encoder, kFps, submitted, startMs);
        QCOMPARE(encoder.videoFramesWritten(), qint64(1)); // the old worker's waiting frame
        QVERIFY(pipeline.videoEncodeWorker() && pipeline.videoEncodeThread()->isRunning());
        QCOMPARE(submitted, 0);
        QVERIFY(startMs > firstStart);
        RecorderVideoOutputStats stats;
        pipeline.stopVideoEncodeWorker(kFps, submitted, startMs, stats);
        encoder.closeAndFinalize();
        QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] closeAndFinalize: encoder not open");
    }

    void statisticsWithoutWorkerOrStartTime()
    {
        RecorderEncodePipeline pipeline;
        // Distinct values make an untouched field recognizable: outputFrames holds 11 and
        // wallClockMs 15. With no worker to stop, both must come back unchanged.
        RecorderVideoOutputStats stats{11, 12, 13, 14, 15};
        pipeline.stopVideoEncodeWorker(30, 99, nowMs(), stats);
        QCOMPARE(stats.outputFrames, 11);
        QCOMPARE(stats.wallClockMs, qint64(15));

        QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] startVideoEncodeWorker: encoder is null");
        int submitted = 5;
        qint64 startMs = 0;
        pipeline.startVideoEncodeWorker(nullptr, 30, submitted, startMs);
        QVERIFY(!pipeline.videoEncodeWorker() && !pipeline.videoEncodeThread());

        // Being closed does not keep a worker from starting; only a null encoder does. The stop
        // then reports the 4 submissions it was told about and 0 encoded frames.
        RecorderFfmpegEncoder closed;
        pipeline.startVideoEncodeWorker(&closed, 30, submitted, startMs);
        pipeline.stopVideoEncodeWorker(30, 4, 0, stats);
        QCOMPARE(stats.uniqueCapture, 4);
        QCOMPARE(stats.outputFrames, 0);
        QCOMPARE(stats.wallClockMs, qint64(15)); // no start time: left as it was
        QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] closeAndFinalize: encoder not open");
    }

    // The longer side is limited to 1280 and the other follows in proportion, rounded down:
    // 1000x3000 gives 1000 * 1280 / 3000 = 426.67, so 426x1280. Pictures already within the limit
    // keep their size, 1280 itself included.
    void downscaleForAnimatedFrame_data()
    {
        QTest::addColumn<QSize>("input");
        QTest::addColumn<QSize>("output");
        QTest::newRow("2560x1440 halves") << QSize(2560, 1440) << QSize(1280, 720);
        QTest::newRow("1280x1024 stays") << QSize(1280, 1024) << QSize(1280, 1024);
        QTest::newRow("tall 1000x3000") << QSize(1000, 3000) << QSize(426, 1280);
        QTest::newRow("small 321x241 stays") << QSize(321, 241) << QSize(321, 241);
        QTest::newRow("null stays null") << QSize() << QSize(0, 0);
    }

    void downscaleForAnimatedFrame()
    {
        QFETCH(QSize, input);
        QFETCH(QSize, output);
        // A default QSize is -1x-1 and not valid, so that row passes a null image, whose size
        // reads as 0x0.
        const QImage image = input.isValid() ? plain(Qt::red).scaled(input) : QImage();
        QCOMPARE(RecorderEncodePipeline::downscaleForAnimatedFrame(image).size(), output);
    }

    // The writer holds at most 3 frames; the fourth is refused and counted while none is written.
    void writerQueueHoldsThreeFrames()
    {
        QTemporaryDir frames;
        RecorderEncodePipeline pipeline;
        pipeline.startAnimFrameWriter(frames.path());
        RecorderAnimFrameWriter* writer = pipeline.animFrameWriter();
        QSemaphore gate;
        // The gate is queued before any frame, so the writer's thread cannot save one until the
        // release and the counts below are exact.
        blockThreadOf(writer, gate);
        QList<bool> accepted;
        for (int i = 0; i < 4; ++i)
            accepted << writer->submitFrame(movingRectangles(QSize(160, 120), i));
        QCOMPARE(accepted, (QList<bool>{true, true, true, false}));
        QCOMPARE(writer->queuedCount(), 3);
        QCOMPARE(writer->droppedCount(), 1);
        QCOMPARE(writer->writtenCount(), 0);
        gate.release();
        QTRY_COMPARE_WITH_TIMEOUT(writer->writtenCount(), 3, 20000);
        // The refused frame used up no number, so this one becomes frame_00003 and the files on
        // disk run without a gap.
        QVERIFY(writer->submitFrame(movingRectangles(QSize(160, 120), 4))); // room again: frame 3
        const QPointer<QThread> thread = writer->thread();
        // Saves what is still queued before the thread ends; the fourth file in the listing below
        // is there because of that, however early the stop comes.
        pipeline.stopAnimFrameWriter();
        QVERIFY(!pipeline.animFrameWriter());
        QVERIFY(thread.isNull());
        QCOMPARE(QDir(frames.path()).entryList(QDir::Files),
                 (QStringList{"frame_00000.jpg", "frame_00001.jpg", "frame_00002.jpg", "frame_00003.jpg"}));
        QCOMPARE(QImage(frames.filePath("frame_00000.jpg")).size(), QSize(160, 120));
    }

    // The writer has no thread of its own here, and flushAndStop saves the queued frame on the
    // calling thread. Only a full queue counts as a drop: a missing folder, a null image or a
    // stopped writer refuse the frame and leave droppedCount at 0.
    void writerRefusesWithoutCounting()
    {
        QTemporaryDir frames;
        RecorderAnimFrameWriter writer;
        QVERIFY(!writer.submitFrame(plain(Qt::red))); // no folder yet
        writer.configure(frames.path());
        QVERIFY(!writer.submitFrame(QImage()));
        QVERIFY(writer.submitFrame(plain(Qt::red)));
        writer.flushAndStop();
        QCOMPARE(writer.writtenCount(), 1);
        QVERIFY(!writer.submitFrame(plain(Qt::red))); // stopped
        QCOMPARE(writer.droppedCount(), 0);
        QVERIFY(QFile::exists(frames.filePath("frame_00000.jpg")));
        // After a reset the writer refuses frames as it did before configure, and its written
        // count is back at 0.
        writer.reset();
        QVERIFY(!writer.submitFrame(plain(Qt::red)));
        QCOMPARE(writer.writtenCount(), 0);
    }

    void writerReportsUnwritableFolder()
    {
        QTemporaryDir frames;
        const QString missing = frames.filePath("gone");
        RecorderAnimFrameWriter writer;
        writer.configure(missing);
        // Accepting a frame only queues it, so the missing folder is not noticed here but when
        // flushAndStop tries to save.
        QVERIFY(writer.submitFrame(plain(Qt::red)));
        // The system's reason follows the path.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(
                                               "[ScreenRecorder] animated frame flush save failed: \""
                                               + QDir(missing).filePath("frame_00000.jpg") + "\"")));
        writer.flushAndStop();
        QCOMPARE(writer.writtenCount(), 0);
    }

    // A frame is written as a new file: whatever was planted at its name stays as it was, the
    // user's files behind a link included, and the frame counts as not written.
    void writerLeavesWhatIsPlantedAtAFrameName_data()
    {
        QTest::addColumn<int>("kind");
        for (const PlantedFiles::Kind kind : PlantedFiles::kinds())
            QTest::newRow(qPrintable(PlantedFiles::name(kind))) << int(kind);
    }

    void writerLeavesWhatIsPlantedAtAFrameName()
    {
        QFETCH(int, kind);
        // Nothing takes this folder over from the test, so the unique_ptr keeps the ownership that
        // the pipeline would otherwise receive.
        const std::unique_ptr<HeldFolder> frames(newFramesFolder());
        QVERIFY(frames);
        PlantedFiles planted;
        // The obstacle sits at the name of frame 0 only. Frame 1 can still be saved, which shows
        // that one failed frame does not stop those after it.
        if (!planted.plant(PlantedFiles::Kind(kind), QDir(frames->path()).filePath(RecorderAnimFrameWriter::frameFileName(0))))
            QSKIP("planting a file of another user needs root");
        RecorderAnimFrameWriter writer;
        writer.configure(frames->path());
        QVERIFY(writer.submitFrame(plain(Qt::red), 0));
        QVERIFY(writer.submitFrame(plain(Qt::blue), 1));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("animated frame flush save failed"));
        writer.flushAndStop();
        QCOMPARE(writer.writtenCount(), 1);
        QVERIFY(QFileInfo::exists(QDir(frames->path()).filePath(RecorderAnimFrameWriter::frameFileName(1))));
        // changes() describes what differs from the planted state, so an empty text means nothing
        // was touched, and the text itself serves as the failure message.
        QVERIFY2(planted.changes().isEmpty(), qPrintable(planted.changes()));
    }

    // The animation is first made beside the frames: something planted at that name is never
    // written through, and no file reaches the target.
    void exportLeavesWhatIsPlantedBesideTheFrames_data() { writerLeavesWhatIsPlantedAtAFrameName_data(); }

    void exportLeavesWhatIsPlantedBesideTheFrames()
    {
        QFETCH(int, kind);
        const std::unique_ptr<HeldFolder> frames(newFramesFolder());
        QVERIFY(frames);
        for (int i = 0; i < 3; ++i)
            QVERIFY(movingRectangles(QSize(160, 120), i)
                        .save(QDir(frames->path()).filePath(RecorderAnimFrameWriter::frameFileName(i)), "JPG", 80));
        PlantedFiles planted;
        if (!planted.plant(PlantedFiles::Kind(kind), QDir(frames->path()).filePath("export.gif")))
            QSKIP("planting a file of another user needs root");
        // The animation is made beside its target, never beside the frames.
        const QString target = outputPath("gif");
        // Runs the export directly on this thread, without a pipeline object or completion. It
        // must succeed despite the planted export.gif, leave that entry alone and put a readable
        // picture at the target.
        const RecorderEncodePipeline::ExportOutcome outcome = RecorderEncodePipeline::exportAnimatedSequence(
            RecorderEncodePipeline::Gif, 0, 10, frames->path(), target, [](int) {});
        QVERIFY(outcome.ok);
        QVERIFY(!QImage(target).isNull());
        QVERIFY2(planted.changes().isEmpty(), qPrintable(planted.changes()));
    }

    // An animation is saved with the user's normal permissions, as every saved file is.
    void anExportedAnimationFollowsTheUmask_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("gif") << int(RecorderEncodePipeline::Gif);
        QTest::newRow("webp") << int(RecorderEncodePipeline::WebP);
    }
    void anExportedAnimationFollowsTheUmask()
    {
        QFETCH(int, mode);
        const std::unique_ptr<HeldFolder> frames(newFramesFolder());
        QVERIFY(frames);
        for (int i = 0; i < 3; ++i)
            QVERIFY(movingRectangles(QSize(160, 120), i)
                        .save(QDir(frames->path()).filePath(RecorderAnimFrameWriter::frameFileName(i)), "JPG", 80));
        const QString target = outputPath(mode == RecorderEncodePipeline::WebP ? "webp" : "gif");
        // A new file normally gets 0666 with the umask's bits removed, so 022 gives 0644. The
        // umask belongs to the whole process; it is put back before the first check, as a failing
        // check would return and leave it changed for later tests.
        const mode_t old = ::umask(022);
        const RecorderEncodePipeline::ExportOutcome outcome =
            RecorderEncodePipeline::exportAnimatedSequence(mode, 0, 10, frames->path(), target, [](int) {});
        ::umask(old);
        QVERIFY(outcome.ok);
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &info), 0);
        // The mask 0777 strips the file type bits, leaving only the permissions to compare.
        QCOMPARE(info.st_mode & 0777, mode_t(0644));
    }

    // A frame that cannot be saved (a full scratch disk) is told at once with its cause and its
    // folder, and once: every frame after it would be lost the same way.
    void anUnsavedFrameIsTold()
    {
        TinyFileSystem disk(64);
        if (!disk.isMounted())
            QSKIP("mounting a small file system needs root");
        // The folder is created before the disk is filled, so that only saving the frame runs out
        // of space.
        QVERIFY(QDir().mkpath(disk.filePath("frames")));
        QVERIFY(disk.fill());
        QObject owner;
        auto* pipeline = new RecorderEncodePipeline(&owner);
        QSignalSpy failed(pipeline, &RecorderEncodePipeline::animFrameSaveFailed);
        pipeline->startAnimFrameWriter(disk.filePath("frames"));
        // The word "flush" is optional because the frame may be saved in the writer's normal run
        // or during the stop, depending on timing.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("animated frame (flush )?save failed"));
        QVERIFY(pipeline->animFrameWriter()->submitFrame(movingRectangles(QSize(160, 120), 0), 0));
        QTRY_COMPARE(failed.count(), 1);
        QCOMPARE(failed.first().at(0).toInt(), ENOSPC);
        QCOMPARE(failed.first().at(1).toString(), disk.filePath("frames"));
        // The second frame fails and logs its own warning, but the signal must not be sent again.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("animated frame (flush )?save failed"));
        pipeline->animFrameWriter()->submitFrame(movingRectangles(QSize(160, 120), 1), 1);
        pipeline->stopAnimFrameWriter();
        // A signal from the writer's thread reaches this one through the event queue. Processing
        // it first makes sure a second report would be counted.
        QCoreApplication::processEvents();
        QCOMPARE(failed.count(), 1);
    }

    void animatedRecording_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("gif") << int(RecorderEncodePipeline::Gif);
        QTest::newRow("webp") << int(RecorderEncodePipeline::WebP);
    }

    // Frames through the writer, then the export thread makes the animation and reports back.
    void animatedRecording()
    {
        QFETCH(int, mode);
        const QSize size(320, 240);
        constexpr int kAnimFrames = 12;
        const QString path = outputPath(mode == RecorderEncodePipeline::WebP ? "webp" : "gif");
        FakeController controller;
        auto* pipeline = new RecorderEncodePipeline(&controller);
        QSignalSpy progress(&controller, &FakeController::recordingExportProgress);
        auto* frames = newFramesFolder();
        // Copied now, because the folder object passes to the pipeline below and may be deleted
        // while the test still needs the path.
        const QString framesPath = frames->path();
        pipeline->startAnimFrameWriter(framesPath);
        for (int i = 0; i < kAnimFrames; ++i) {
            RecorderAnimFrameWriter* writer = pipeline->animFrameWriter();
            // Waits for room in the queue, so none of the 12 frames is refused and the counts
            // checked later are exact.
            QTRY_VERIFY_WITH_TIMEOUT(writer->queuedCount() < RecorderAnimFrameWriter::kMaxQueued, 20000);
            pipeline->setLastAnimFrameMs(nowMs());
            // The input is five times 320x240, that is 1600x1200. Its longer side shrinks to 1280
            // and the height to 1200 * 1280 / 1600 = 960, the size expected in the finished file.
            const QImage image = RecorderEncodePipeline::downscaleForAnimatedFrame(movingRectangles(size * 5, i));
            if (writer->submitFrame(image))
                pipeline->setAnimFrameIndex(pipeline->animFrameIndex() + 1);
        }
        QCOMPARE(pipeline->animFrameIndex(), kAnimFrames);

        ExportResult result;
        QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] closeAndFinalize: encoder not open");
        pipeline->beginAnimatedStopAndExportAsync(mode, 10, 0, path, pipeline->animFrameIndex(), frames,
                                                  recordInto(result));
        // These four hold as soon as the call returns, before the export has finished: the running
        // flag is set, the writer is gone, and the index and last frame time are back at 0 for the
        // next recording.
        QVERIFY(pipeline->animatedExportRunning());
        QVERIFY(!pipeline->animFrameWriter());
        QCOMPARE(pipeline->animFrameIndex(), 0);
        QCOMPARE(pipeline->lastAnimFrameMs(), qint64(0));
        QTRY_VERIFY_WITH_TIMEOUT(result.called, 120000);
        QVERIFY(result.onGuiThread);
        QVERIFY2(result.ok, qPrintable(QString::number(result.failure)));
        QCOMPARE(result.path, path);
        QCOMPARE(result.failure, int(RecorderEncodePipeline::NoFailure));
        QVERIFY(pipeline->animatedExportRunning()); // the caller clears it
        // The folder may disappear a little after the completion has run, so its removal is waited
        // for separately.
        QTRY_VERIFY_WITH_TIMEOUT(!QDir(framesPath).exists(), 20000);

        // Progress arrives on its own path, so the final 100 is waited for too. The reports must
        // start at 0, never fall and each name the output file.
        QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() && progress.last().at(1).toInt() == 100, 20000);
        QCOMPARE(progress.first().at(1).toInt(), 0);
        for (int i = 0; i < progress.size(); ++i) {
            QCOMPARE(progress.at(i).at(0).toString(), path);
            if (i > 0)
                QVERIFY(progress.at(i).at(1).toInt() >= progress.at(i - 1).at(1).toInt());
        }

        const QSize downscaled(1280, 960);
        if (mode == RecorderEncodePipeline::WebP) {
            const WebpAnimation webp = WebpAnimation::read(path);
            QCOMPARE(webp.canvas, downscaled);
            QCOMPARE(webp.frames, kAnimFrames);
            // In a WebP file a loop count of 0 means the animation repeats forever.
            QCOMPARE(webp.loopCount, 0);
        } else {
            const RecordedFile file = RecordedFile::read(path);
            QCOMPARE(file.videoCodecId, int(AV_CODEC_ID_GIF));
            QCOMPARE(QSize(file.width, file.height), downscaled);
            QCOMPARE(file.decodedVideoFrames, kAnimFrames);
            // The 12 frames at 10 per second last 1.2 seconds; the 0.05 allows for rounding in the
            // stored delays.
            QVERIFY2(std::abs(file.durationSeconds - 1.2) < 0.05, qPrintable(QString::number(file.durationSeconds)));
        }
    }

    void animatedStopFailures_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("frameCount");
        QTest::addColumn<bool>("unreadableFrame");
        QTest::addColumn<int>("failure");
        QTest::newRow("gif without frames") << int(RecorderEncodePipeline::Gif) << 0 << false
                                            << int(RecorderEncodePipeline::NoFrames);
        QTest::newRow("webp without frames") << int(RecorderEncodePipeline::WebP) << 0 << false
                                             << int(RecorderEncodePipeline::NoFrames);
        // Frames counted whose files all failed to save: nothing to make, nothing to keep.
        QTest::newRow("gif frames counted, none saved") << int(RecorderEncodePipeline::Gif) << 3 << false
                                                        << int(RecorderEncodePipeline::NoFrames);
        QTest::newRow("webp frames counted, none saved") << int(RecorderEncodePipeline::WebP) << 3 << false
                                                         << int(RecorderEncodePipeline::NoFrames);
        // Here the file of the first frame exists but holds no picture. The export therefore has
        // something to start on and fails in reading it, which is reported as EncoderFailed rather
        // than NoFrames.
        QTest::newRow("gif export fails") << int(RecorderEncodePipeline::Gif) << 3 << true
                                          << int(RecorderEncodePipeline::EncoderFailed);
        QTest::newRow("webp export fails") << int(RecorderEncodePipeline::WebP) << 3 << true
                                           << int(RecorderEncodePipeline::EncoderFailed);
    }

    void animatedStopFailures()
    {
        QFETCH(int, mode);
        QFETCH(int, frameCount);
        QFETCH(bool, unreadableFrame);
        QFETCH(int, failure);
        FakeController controller;
        auto* pipeline = new RecorderEncodePipeline(&controller);
        auto* frames = newFramesFolder();
        const QString framesPath = frames->path();
        if (unreadableFrame) {
            QFile frame(QDir(framesPath).filePath(RecorderAnimFrameWriter::frameFileName(0)));
            QVERIFY(frame.open(QIODevice::WriteOnly) && frame.write("not a picture") > 0);
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("failed to read first animated frame"));
        }
        pipeline->startAnimFrameWriter(framesPath);
        ExportResult result;
        // Takes over the folder even when the export fails, so the folder must disappear in each
        // of these rows as well.
        pipeline->beginAnimatedStopAndExportAsync(mode, 10, 0, outputPath("out"), frameCount, frames,
                                                  recordInto(result));
        QTRY_VERIFY_WITH_TIMEOUT(result.called, 20000);
        QVERIFY(!result.ok);
        QCOMPARE(result.failure, failure);
        QTRY_VERIFY_WITH_TIMEOUT(!QDir(framesPath).exists(), 20000);
    }

    void secondExportIsRefused()
    {
        RecorderEncodePipeline pipeline;
        // Sets the flag by hand to stand for a running export, so the refusal can be tested
        // without the timing of a real one.
        pipeline.setAnimatedExportRunning(true);
        auto* frames = newFramesFolder();
        const QString framesPath = frames->path();
        ExportResult result;
        QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] animated export already running, ignore stop");
        pipeline.beginAnimatedStopAndExportAsync(RecorderEncodePipeline::Gif, 10, 0, outputPath("gif"), 1, frames,
                                                 recordInto(result));
        QVERIFY(!QDir(framesPath).exists()); // handed over, so removed rather than left behind
        // Gives a completion posted by mistake time to arrive before the test concludes that none
        // was sent. The flag must stay set, as it belongs to the export already running.
        QTest::qWait(50);
        QVERIFY(!result.called);
        QVERIFY(pipeline.animatedExportRunning());
    }

    // The export outlives its controller: it still writes the file and removes the frames, but
    // reports nothing to a controller that is gone.
    void reportsToAControllerThatIsGoneAreDropped()
    {
        auto* controller = new FakeController;
        auto* pipeline = new RecorderEncodePipeline(controller);
        auto* frames = newFramesFolder();
        const QString framesPath = frames->path();
        // The frames are saved directly under the names the writer would use, so no writer thread
        // is needed and the count of 5 can be passed as it is.
        for (int i = 0; i < 5; ++i)
            QVERIFY(movingRectangles(QSize(160, 120), i).save(QDir(framesPath).filePath(RecorderAnimFrameWriter::frameFileName(i)),
                                                              "JPG", 80));
        const QString path = outputPath("gif");
        ExportResult result;
        QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] closeAndFinalize: encoder not open");
        pipeline->beginAnimatedStopAndExportAsync(RecorderEncodePipeline::Gif, 10, 0, path, 5, frames,
                                                  recordInto(result));
        // Deletes the pipeline too, as the controller's child, while the export may still be
        // running on its own thread.
        delete controller;
        // With no completion to wait for, the removal of the frames folder is the sign that the
        // export is finished and its file can be read.
        QTRY_VERIFY_WITH_TIMEOUT(!QDir(framesPath).exists(), 60000);
        QTest::qWait(100); // let anything posted arrive
        QVERIFY(!result.called);
        QCOMPARE(RecordedFile::read(path).decodedVideoFrames, 5);
    }
};

// Creates a QCoreApplication, so the tests need no display while queued calls and timers still
// work; drawing on a QImage needs no window system. The .moc file is included below because
// classes with Q_OBJECT are declared in this source file.
QTEST_GUILESS_MAIN(tst_RecorderEncodePipeline)
#include "tst_RecorderEncodePipeline.moc"
