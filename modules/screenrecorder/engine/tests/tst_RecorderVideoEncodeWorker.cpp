/*
 * Drives a video encode worker with painted frames at chosen clock times and checks what it counts
 * and what a reader finds in the finished file. A submitted frame waits in the worker until the
 * drain it posted to itself is delivered, which these tests do by hand through runPosted; the
 * encoder then writes the frame. Session ties worker, encoder and clock together, and its finish
 * must stop the worker and close the file before reading it back. Some tests use a bare worker
 * with no encoder or an unopened one, and the last two move picture conversion to a second thread
 * and poll for results.
 */
#include "RecordedFile.h"
#include "RecorderFfmpegApi.h"
#include "RecorderFfmpegEncoder.h"
#include "RecorderFormatProfile.h"
#include "RecorderVideoEncodeWorker.h"

#include <QMediaFormat>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cmath>

// The worker on the test thread with a hand-moved clock: which frames reach the file, and at
// which presentation times, read back from real WebM files.
namespace {

const QSize kSize(64, 48);
constexpr qint64 kStart = 1'700'000'000'000; // any wall-clock time

// The left edge of the white square cycles through columns 4 to 43 with the index, so consecutive
// frames differ and the 12-pixel square stays inside the 64-pixel width. It covers rows 8 to 19
// only, which leaves pixel (50, 40), the one the tests probe, in the background colour.
QImage frame(const QColor& color, int index = 0)
{
    QImage image(kSize, QImage::Format_RGB32);
    image.fill(color);
    QPainter painter(&image);
    painter.fillRect(QRect(4 + index % 40, 8, 12, 12), Qt::white);
    return image;
}

// Colours do not survive video coding exactly, so each channel may be off by up to 24; the test
// colours lie much further apart than that.
bool near(const QColor& actual, const QColor& expected)
{
    return std::abs(actual.red() - expected.red()) <= 24 && std::abs(actual.green() - expected.green()) <= 24
        && std::abs(actual.blue() - expected.blue()) <= 24;
}

// A worker driven by hand on this thread, writing into a real file.
struct Session
{
    QString path;
    RecorderFfmpegEncoder encoder;
    // Declared after the encoder so that it is destroyed first: it holds a pointer to that
    // encoder.
    RecorderVideoEncodeWorker worker;
    qint64 clock = kStart;

    Session(const QString& filePath, int fps)
        : path(filePath)
    {
        // The encoder gets a rate of at least 1, while the worker below receives fps unchanged and
        // does its own clamping.
        encoder.open(RecorderFormatProfile::forToolbarVideoFormat(QMediaFormat::WebM), path, std::max(fps, 1),
                     kSize.width(), kSize.height(), false, RecorderFfmpegEncoder::High);
        worker.configure(&encoder, fps);
        worker.resetPipelineState();
        // The lambda reads clock through this, so a session has to stay at the address where it
        // was built.
        worker.setClock([this] { return clock; });
    }
    // The drains the worker posted to itself.
    void runPosted() { QCoreApplication::sendPostedEvents(&worker, QEvent::MetaCall); }
    // The clock moves before the frame goes in, because the frame's timestamp comes from the clock
    // at submission. In a paused session the frame just stays waiting after runPosted.
    void submitAt(qint64 elapsedMs, const QImage& image)
    {
        clock = kStart + elapsedMs;
        worker.submitCaptureFrame(image);
        runPosted();
    }
    RecordedFile finish()
    {
        // Stopping comes first because it can still encode a waiting frame, which needs an open
        // encoder.
        worker.stopEncoding();
        encoder.closeAndFinalize();
        // Expects the warning from a second close, which comes when the session is destroyed,
        // after this function has returned. QtTest fails a test whose expected message never
        // arrives.
        QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] closeAndFinalize: encoder not open");
        return RecordedFile::read(path);
    }
};

} // namespace

class tst_RecorderVideoEncodeWorker : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // One file per test function and data row, so rows do not overwrite each other: "steady 30
    // fps" gives timestampsFollowTheWallClock_steady_30_fps.webm. A test without rows has an empty
    // tag and its name ends in an underscore. The temporary directory removes the files with the
    // test object.
    QString filePath() const
    {
        return m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction()) + '_'
                              + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_') + ".webm");
    }

private slots:
    void initTestCase()
    {
        qunsetenv("OPALYN_FFMPEG_RUNTIME_DIR");
        QVERIFY(RecorderFfmpegApi::instance()->ensureReady());
        QVERIFY(m_dir.isValid());
    }

    void timestampsFollowTheWallClock_data()
    {
        QTest::addColumn<QList<qint64>>("arrivalMs");
        QTest::addColumn<QList<qint64>>("ptsMs"); // at 30 fps, frame n at n * 1000 / 30, rounded to ms
        QTest::newRow("half a second later: frame 15") << QList<qint64>{0, 500} << QList<qint64>{0, 500};
        // 10 ms is 10 * 30 / 1000, rounded down to frame 0. That number is taken, so the frame
        // moves on to number 1, at 33 ms.
        QTest::newRow("10 ms later: the next frame") << QList<qint64>{0, 10} << QList<qint64>{0, 33};
        // Rounding down puts 66 ms (1.98) on frame 1, already used by the arrival at 33 ms, so it
        // becomes frame 2, written as 67 ms.
        QTest::newRow("steady 30 fps") << QList<qint64>{0, 33, 66, 100, 133} << QList<qint64>{0, 33, 67, 100, 133};
        QTest::newRow("a pause in the flow stays a gap") << QList<qint64>{0, 33, 2000, 2010}
                                                         << QList<qint64>{0, 33, 2000, 2033};
        // A source at 100 frames a second runs at most one frame ahead of the clock.
        QTest::newRow("faster than the frame rate") << QList<qint64>{0, 10, 20, 30, 40, 50, 60, 70}
                                                    << QList<qint64>{0, 33, 67, 100};
    }

    void timestampsFollowTheWallClock()
    {
        QFETCH(QList<qint64>, arrivalMs);
        QFETCH(QList<qint64>, ptsMs);
        Session session(filePath(), 30);
        session.worker.startEncoding();
        for (int i = 0; i < arrivalMs.size(); ++i)
            session.submitAt(arrivalMs[i], frame(Qt::darkBlue, i));
        const RecordedFile file = session.finish();
        QCOMPARE(file.videoPtsMs, ptsMs);
        // Dropped arrivals must not be counted: the last row submits eight frames and expects
        // four.
        QCOMPARE(session.worker.outputFrameCount(), int(ptsMs.size()));
    }

    // Frames that come while the encoder is busy replace each other: the newest is encoded.
    void newestWaitingFrameWins()
    {
        Session session(filePath(), 30);
        session.worker.startEncoding();
        session.clock = kStart;
        // Submitted directly, not through submitAt, so that no drain runs before the green frame
        // arrives.
        session.worker.submitCaptureFrame(frame(Qt::red));
        session.clock += 5;
        session.worker.submitCaptureFrame(frame(Qt::green));
        session.runPosted();
        const RecordedFile file = session.finish();
        QCOMPARE(file.decodedVideoFrames, 1);
        QVERIFY(near(file.firstFrame.pixelColor(50, 40), Qt::green));
        QCOMPARE(session.worker.outputFrameCount(), 1);
    }

    void resumeContinuesTheTimelineWithAKeyframe()
    {
        Session session(filePath(), 30);
        session.worker.startEncoding();
        // Integer steps of 33, 33 and 34 ms: the last frame, i = 99, arrives at 3300 ms and takes
        // number 99.
        for (int i = 0; i < 100; ++i)
            session.submitAt(i * 100 / 3, frame(Qt::darkBlue, i));
        QCOMPARE(session.worker.outputFrameCount(), 100);
        session.worker.pauseEncoding();
        session.submitAt(4000, frame(Qt::red)); // stays in the mailbox, emptied by the resume
        // The clock has to move before startEncoding, which takes the resume time from it. The
        // frame that arrives at that same instant must get number 100, at 3333 ms, so the five
        // seconds away leave no gap in the file.
        session.clock = kStart + 3300 + 5000;
        session.worker.startEncoding();
        session.submitAt(3300 + 5000, frame(Qt::green));
        const RecordedFile file = session.finish();
        // The hundred frames before the pause plus the green one; the red frame would have made it
        // 102.
        QCOMPARE(file.decodedVideoFrames, 101);
        QCOMPARE(file.videoPtsMs.last(), qint64(100 * 1000 / 30));
        QVERIFY(file.videoKeyPackets.last());
    }

    // With no frame written there is no timeline to continue, so the second start takes a new
    // start time. Measured from the first start, the two frames would land at 5000 and 5500 ms.
    void resumeBeforeAnyFrameStartsAnew()
    {
        Session session(filePath(), 30);
        session.worker.startEncoding();
        session.worker.pauseEncoding();
        session.clock = kStart + 5000;
        session.worker.startEncoding();
        session.submitAt(5000, frame(Qt::darkBlue, 0));
        session.submitAt(5500, frame(Qt::darkBlue, 1));
        QCOMPARE(session.finish().videoPtsMs, (QList<qint64>{0, 500}));
    }

    void wallClockPtsCountsFrameIntervals_data()
    {
        QTest::addColumn<int>("fps");
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<qint64>("pts");
        QTest::newRow("30 fps, 500 ms") << 30 << qint64(500) << qint64(15);
        QTest::newRow("30 fps, 1 ms") << 30 << qint64(1) << qint64(0);
        // The rate is raised to 1, so 2500 * 1 / 1000 rounds down to 2.
        QTest::newRow("0 fps counts as 1: whole seconds") << 0 << qint64(2500) << qint64(2);
        QTest::newRow("-5 fps counts as 1") << -5 << qint64(999) << qint64(0);
        // Without the lower bound, -200 * 60 / 1000 would give -12.
        QTest::newRow("60 fps, before the start") << 60 << qint64(-200) << qint64(0);
    }

    void wallClockPtsCountsFrameIntervals()
    {
        QFETCH(int, fps);
        QFETCH(qint64, elapsedMs);
        QFETCH(qint64, pts);
        // The calculation needs only a rate and a start time, so no encoder is attached. The clock
        // stands still at kStart, which makes that the start time.
        RecorderVideoEncodeWorker worker;
        worker.configure(nullptr, fps);
        worker.setClock([] { return kStart; });
        QCOMPARE(worker.wallClockPts(kStart + 10000), qint64(0)); // no start time yet
        worker.startEncoding();
        QCOMPARE(worker.wallClockPts(kStart + elapsedMs), pts);
    }

    void stopEncodesTheWaitingFrame()
    {
        Session session(filePath(), 30);
        session.worker.startEncoding();
        session.submitAt(0, frame(Qt::darkBlue));
        session.worker.pauseEncoding();
        // 100 ms would be frame 3, but the pause keeps it waiting, so the count stays at 1 until
        // the stop encodes it.
        session.submitAt(100, frame(Qt::green)); // not drained while paused
        QCOMPARE(session.worker.outputFrameCount(), 1);
        session.worker.stopEncoding();
        QCOMPARE(session.worker.outputFrameCount(), 2);
        session.worker.stopEncoding(); // nothing left: just logs
        // After the stop nothing reaches the encoder, which the caller now closes.
        session.worker.submitCaptureFrame(frame(Qt::red));
        session.worker.drainPendingEncode();
        QCOMPARE(session.worker.outputFrameCount(), 2);
        QCOMPARE(session.finish().decodedVideoFrames, 2);
    }

    // An encoder that refuses frames: each refusal is reported and costs its timestamp.
    void refusedFramesAreReportedAndNotCounted()
    {
        // Never opened, which is why it refuses every frame.
        RecorderFfmpegEncoder closed;
        RecorderVideoEncodeWorker worker;
        qint64 clock = kStart;
        worker.configure(&closed, 30);
        worker.setClock([&clock] { return clock; });
        worker.startEncoding();
        QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] capture-driven encode failed at pts 0");
        worker.submitCaptureFrame(frame(Qt::red));
        QCoreApplication::sendPostedEvents(&worker, QEvent::MetaCall);
        // 10 ms still falls in frame 0, whose number the refused frame used up, so the next
        // warning names pts 1.
        clock += 10;
        QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] capture-driven encode failed at pts 1");
        worker.submitCaptureFrame(frame(Qt::red));
        QCoreApplication::sendPostedEvents(&worker, QEvent::MetaCall);
        QCOMPARE(worker.outputFrameCount(), 0);
        QCOMPARE(worker.holdFrameCount(), 0);
        // Raised when the unopened encoder is destroyed at the end of this scope, so it has to be
        // announced as the last step.
        QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] closeAndFinalize: encoder not open");
    }

    void withoutEncoderFramesWait()
    {
        RecorderVideoEncodeWorker worker;
        worker.configure(nullptr, 30);
        worker.startEncoding();
        worker.submitCaptureFrame(frame(Qt::red));
        worker.submitCaptureFrame(QImage()); // ignored
        QCoreApplication::sendPostedEvents(&worker, QEvent::MetaCall);
        // With no encoder attached the call reports false even though a frame is waiting, and the
        // stop below must cope with that frame as well.
        QVERIFY(!worker.encodePendingFrame());
        worker.stopEncoding();
        QCOMPARE(worker.outputFrameCount(), 0);
    }

    void conversionThreadKeepsCaptureTimesAndOrder_data()
    {
        QTest::addColumn<bool>("preparedPictures");
        QTest::newRow("pictures made by the conversions") << false;
        QTest::newRow("pictures prepared before the start") << true;
    }

    // With the conversion thread, a frame keeps the time it was captured at, however late its
    // encode comes, and frames reach the file in the order they came, each with its own pixels.
    void conversionThreadKeepsCaptureTimesAndOrder()
    {
        QFETCH(bool, preparedPictures);
        Session session(filePath(), 30);
        // Replaces the session's own clock, so submitAt, which moves session.clock, has no effect
        // on time here. It is atomic so that a read from the conversion thread would be well
        // defined.
        std::atomic<qint64> clock{kStart};
        session.worker.setClock([&clock] { return clock.load(); });
        if (preparedPictures)
            session.worker.preparePictures();
        session.worker.startConversionThread();
        session.worker.startEncoding();
        const QList<qint64> capturedMs{0, 100, 500, 533};
        for (int i = 0; i < capturedMs.size(); ++i) {
            clock = kStart + capturedMs[i];
            session.worker.submitCaptureFrame(frame(i % 2 ? Qt::darkGreen : Qt::darkBlue, i));
            // A timestamp taken at encode time would put the first frame at 2000 ms instead of 0.
            clock = kStart + capturedMs[i] + 2000; // the encode comes much later
            // The comma expression is evaluated again on every try, so each poll delivers posted
            // drains before reading the count. Waiting for each frame keeps the next one from
            // replacing it.
            QTRY_COMPARE_WITH_TIMEOUT((session.runPosted(), session.worker.outputFrameCount()), i + 1, 10000);
        }
        const RecordedFile file = session.finish();
        // 533 ms is 15.99 frames, rounded down to 15. The frame at 500 ms has that number, so this
        // one gets 16, which is 533 ms again.
        QCOMPARE(file.videoPtsMs, (QList<qint64>{0, 100, 500, 533}));
        QVERIFY(near(file.firstFrame.pixelColor(50, 40), Qt::darkBlue));
    }

    // A stop encodes every frame already taken in, wherever it is: waiting, being converted
    // or converted; nothing reaches the encoder afterwards.
    void stopWithConversionThreadEncodesWhatCameIn()
    {
        Session session(filePath(), 30);
        session.worker.startConversionThread();
        session.worker.startEncoding();
        for (int i = 0; i < 3; ++i) {
            session.clock = kStart + i * 100;
            session.worker.submitCaptureFrame(frame(Qt::darkBlue, i));
            QTRY_COMPARE_WITH_TIMEOUT((session.runPosted(), session.worker.outputFrameCount()), i + 1, 10000);
        }
        session.clock = kStart + 300;
        session.worker.submitCaptureFrame(frame(Qt::green, 3));
        // Called with no drain delivered since the submission, so the fourth frame may be at any
        // stage. The count is checked right after, without polling: the stop must have finished
        // the work before it returns.
        session.worker.stopEncoding();
        QCOMPARE(session.worker.outputFrameCount(), 4);
        session.worker.submitCaptureFrame(frame(Qt::red));
        session.runPosted();
        QCOMPARE(session.worker.outputFrameCount(), 4);
        const RecordedFile file = session.finish();
        QCOMPARE(file.decodedVideoFrames, 4);
        QCOMPARE(file.videoPtsMs.last(), qint64(300));
    }
};

// Painting plain rectangles into a QImage needs no GUI application, but the posted events need the
// core application this macro creates.
QTEST_GUILESS_MAIN(tst_RecorderVideoEncodeWorker)
#include "tst_RecorderVideoEncodeWorker.moc"
