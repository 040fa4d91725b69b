/*
 * Checks where the camera source gets its frames and how it reports them. In test mode, switched
 * on by environment variables, start makes the source generate pictures itself; other tests push
 * frames straight into its video sink or through injectTestFrame. Either way the result is read
 * from latestFrame, the unavailable flag and the number of frameReady signals. Frames that come
 * later need the event loop, so the tests wait for those with QTRY macros.
 */
#include "RecorderCameraCapture.h"

#include <QMediaDevices>
#include <QSignalSpy>
#include <QTest>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <cstring>

// The camera source in its test mode, and the frame handling behind the camera's video sink, fed
// with frames made here: this machine has no camera.
namespace {

const QColor kGenerated(37, 99, 235);

// Returns an invalid frame when the memory can't be mapped. On a little-endian machine, RGB32
// pixels have the same byte order as BGRX8888, so the rows can be copied unchanged.
QVideoFrame solidFrame(const QColor& colour)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    QVideoFrame frame(QVideoFrameFormat(image.size(), QVideoFrameFormat::Format_BGRX8888));
    if (!frame.map(QVideoFrame::WriteOnly))
        return QVideoFrame();
    // Copies row by row because a video frame's lines may be longer than the 64 * 4 = 256 bytes of
    // pixels.
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(frame.bits(0) + y * frame.bytesPerLine(0), image.constScanLine(y), size_t(image.width()) * 4);
    frame.unmap();
    return frame;
}

// Finds the sink as a QObject child of the camera, so it has to stay in that object tree;
// otherwise this returns null.
QVideoSink* sinkOf(RecorderCameraCapture& camera)
{
    return camera.findChild<QVideoSink*>();
}

} // namespace

class tst_RecorderCameraCapture : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test and each data row, so a variable set by one can't switch on test mode
    // in the next.
    void init()
    {
        qunsetenv("OPALYN_RECORDER_FAKE_CAMERA");
        qunsetenv("OPALYN_RECORDER_FAKE_CAPTURE");
    }

    // A null value leaves the variable unset. Either variable turns test mode on, but only with
    // the value 1: "yes" and "0" together leave it off.
    void testModeSwitch_data()
    {
        QTest::addColumn<QByteArray>("camera");
        QTest::addColumn<QByteArray>("capture");
        QTest::addColumn<bool>("fake");

        QTest::newRow("neither") << QByteArray() << QByteArray() << false;
        QTest::newRow("fake camera") << QByteArray("1") << QByteArray() << true;
        QTest::newRow("fake screen capture") << QByteArray() << QByteArray("1") << true;
        QTest::newRow("fake camera 0") << QByteArray("0") << QByteArray() << false;
        QTest::newRow("fake camera yes") << QByteArray("yes") << QByteArray("0") << false;
    }

    void testModeSwitch()
    {
        QFETCH(QByteArray, camera);
        QFETCH(QByteArray, capture);
        QFETCH(bool, fake);
        if (!camera.isNull())
            qputenv("OPALYN_RECORDER_FAKE_CAMERA", camera);
        if (!capture.isNull())
            qputenv("OPALYN_RECORDER_FAKE_CAPTURE", capture);
        QCOMPARE(RecorderCameraCapture::useFakeCaptureForTesting(), fake);
    }

    void generatedFramesInTestMode()
    {
        qputenv("OPALYN_RECORDER_FAKE_CAMERA", "1");
        RecorderCameraCapture camera;
        QVERIFY(camera.latestFrame().isNull());
        QSignalSpy ready(&camera, &RecorderCameraCapture::frameReady);

        QVERIFY(camera.start("no such camera"));
        // No event loop has run since start, so the first frame has to be delivered inside that
        // call. An unknown device name doesn't matter in test mode.
        QCOMPARE(ready.count(), 1);
        const QImage frame = camera.latestFrame();
        QCOMPARE(frame.size(), QSize(320, 240));
        QCOMPARE(frame.format(), QImage::Format_RGB32);
        QCOMPARE(frame.pixel(0, 0), kGenerated.rgb());
        QCOMPARE(frame.pixel(319, 239), kGenerated.rgb());
        QVERIFY(!camera.unavailable);
        QTRY_VERIFY(ready.count() >= 3);

        // A second start replaces the first; one stop ends everything.
        QVERIFY(camera.start(QByteArray()));
        camera.stop();
        // Read after stop, so a frame that arrived earlier isn't mistaken for one from a source
        // still running.
        const int stoppedAt = ready.count();
        QTest::qWait(200);
        QCOMPARE(ready.count(), stoppedAt);
    }

    void pausedSourceKeepsItsFrame()
    {
        RecorderCameraCapture camera;
        QSignalSpy ready(&camera, &RecorderCameraCapture::frameReady);
        QVideoSink* sink = sinkOf(camera);
        QVERIFY(sink);

        sink->setVideoFrame(solidFrame(Qt::red));
        QTRY_COMPARE(ready.count(), 1);
        QCOMPARE(camera.latestFrame().pixel(0, 0), QColor(Qt::red).rgb());

        camera.setPaused(true);
        sink->setVideoFrame(solidFrame(Qt::green));
        // Gives a queued delivery the chance to arrive; without it the unchanged count would prove
        // little.
        QCoreApplication::processEvents();
        QCOMPARE(ready.count(), 1);
        QCOMPARE(camera.latestFrame().pixel(0, 0), QColor(Qt::red).rgb());

        camera.setPaused(false);
        sink->setVideoFrame(solidFrame(Qt::blue));
        // A count of exactly 2 shows that the green frame was dropped during the pause, not kept
        // and delivered on resume.
        QTRY_COMPARE(ready.count(), 2);
        QCOMPARE(camera.latestFrame().pixel(0, 0), QColor(Qt::blue).rgb());
        QCOMPARE(camera.latestFrame().format(), QImage::Format_RGB32);
    }

    void pausedTestModeKeepsItsFrame()
    {
        qputenv("OPALYN_RECORDER_FAKE_CAMERA", "1");
        RecorderCameraCapture camera;
        QVERIFY(camera.start(QByteArray()));
        // The empty picture clears the frame from start, so any frame generated during the pause
        // would show up in latestFrame.
        camera.injectTestFrame(QImage());
        camera.setPaused(true);
        QTest::qWait(200);
        QVERIFY(camera.latestFrame().isNull());
        camera.setPaused(false);
        QTRY_VERIFY(!camera.latestFrame().isNull());
        QVERIFY(!camera.unavailable);
    }

    void injectedFramesAndTheUnavailableFlag()
    {
        RecorderCameraCapture camera;
        QSignalSpy ready(&camera, &RecorderCameraCapture::frameReady);

        // ARGB32 on purpose: the camera has to convert an injected picture to RGB32 and keep its
        // colour.
        QImage argb(8, 8, QImage::Format_ARGB32);
        argb.fill(QColor(10, 20, 30));
        camera.injectTestFrame(argb);
        QCOMPARE(ready.count(), 1);
        QVERIFY(!camera.unavailable);
        QCOMPARE(camera.latestFrame().format(), QImage::Format_RGB32);
        QCOMPARE(camera.latestFrame().pixel(3, 3), QColor(10, 20, 30).rgb());

        // An empty picture stands for a lost camera. It still emits frameReady, so listeners learn
        // of the change.
        camera.injectTestFrame(QImage());
        QCOMPARE(ready.count(), 2);
        QVERIFY(camera.unavailable);
        QVERIFY(camera.latestFrame().isNull());

        // The next delivered frame clears the flag.
        sinkOf(camera)->setVideoFrame(solidFrame(Qt::yellow));
        QTRY_COMPARE(ready.count(), 3);
        QVERIFY(!camera.unavailable);
    }

    void startWithoutAnyCamera_data()
    {
        QTest::addColumn<QByteArray>("deviceId");
        QTest::newRow("default camera") << QByteArray();
        QTest::newRow("device that no longer exists") << QByteArray("/dev/video9");
    }

    void startWithoutAnyCamera()
    {
        QFETCH(QByteArray, deviceId);
        // These rows expect start to fail, which holds only on a machine without a video input.
        if (!QMediaDevices::videoInputs().isEmpty())
            QSKIP("this machine has a camera");
        RecorderCameraCapture camera;
        QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] camera start failed: no video input");
        QVERIFY(!camera.start(deviceId));
        // A failed start returns false and also sets the flag, so code that looks only at the flag
        // sees the failure too.
        QVERIFY(camera.unavailable);
        QVERIFY(camera.latestFrame().isNull());
        camera.stop();
    }
};

// Video frames convert to images through a GUI application.
QTEST_MAIN(tst_RecorderCameraCapture)
#include "tst_RecorderCameraCapture.moc"
