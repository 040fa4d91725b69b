/*
 * Runs the capture pipeline from start to stop and inspects the frames that arrive at its video
 * sink. Most tests switch on the fake source through an environment variable; one removes DISPLAY
 * and follows the desktop grab down to the Qt screen grab, using a coloured window as known screen
 * content. EnvironmentOverride sets such a variable for one scope and restores it afterwards.
 * Frames are counted with a signal spy, and a stop or pause is checked by seeing that the count
 * stays the same for a while.
 */
#include "RecorderCapturePipeline.h"
#include "RecorderFrameConvert.h"
#include "RecorderScreenCapture.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>

// The capture pipeline without an X server: the fake test source, and the desktop grab falling
// back to QScreen::grabWindow because there is no display to grab over MIT-SHM.
namespace {

// Puts a patch of known colour on the screen for the grab to find. It shows itself on
// construction, but callers have to wait until it is exposed before they grab.
class ColourWindow : public QRasterWindow
{
public:
    ColourWindow(const QRect& geometry, const QColor& colour) : m_colour(colour)
    {
        // Without a frame, the whole geometry is painted area, so screen coordinates inside it are
        // sure to hit the colour.
        setFlag(Qt::FramelessWindowHint);
        setGeometry(geometry);
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(0, 0), size()), m_colour); }

private:
    QColor m_colour;
};

// The picture carried by the last recorded signal, or a null image when there was none.
QImage lastImage(const QSignalSpy& spy)
{
    return spy.isEmpty() ? QImage() : spy.last().first().value<QVideoFrame>().toImage();
}

// A null value removes the variable, while an empty one sets it to empty. The old state comes back
// when the object goes out of scope, also when a failed check returns early from the test.
class EnvironmentOverride
{
public:
    // The old state is read in the initializer list, before the body changes the variable.
    EnvironmentOverride(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~EnvironmentOverride()
    {
        // Whether it was set is kept apart from its value, because an unset and an empty variable
        // both read back as empty.
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name has to outlive the object; the string literals used
    // here do.
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

class tst_RecorderCapturePipeline : public QObject
{
    Q_OBJECT

private slots:
    void init() { qunsetenv("OPALYN_RECORDER_FAKE_CAPTURE"); }

    void fakeCaptureSwitch_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("fake");

        QTest::newRow("1") << QByteArray("1") << true;
        QTest::newRow("0") << QByteArray("0") << false;
        QTest::newRow("2") << QByteArray("2") << false;
        QTest::newRow("true") << QByteArray("true") << false;
        // Empty but not null, so the variable exists with no value; the next row removes it
        // altogether.
        QTest::newRow("empty") << QByteArray("") << false;
        QTest::newRow("unset") << QByteArray() << false;
    }

    void fakeCaptureSwitch()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, fake);
        const EnvironmentOverride env("OPALYN_RECORDER_FAKE_CAPTURE", value);
        QCOMPARE(RecorderCapturePipeline::useFakeCaptureForTesting(), fake);
    }

    void fakeCaptureDeliversWhiteFrames()
    {
        const EnvironmentOverride env("OPALYN_RECORDER_FAKE_CAPTURE", "1");
        RecorderCapturePipeline pipeline;
        QSignalSpy frames(pipeline.videoSink(), &QVideoSink::videoFrameChanged);
        pipeline.startCapture();
        QTRY_VERIFY(frames.count() >= 3);
        const QImage image = lastImage(frames);
        QCOMPARE(image.size(), QSize(320, 240));
        QCOMPARE(image.pixel(0, 0), QColor(Qt::white).rgb());
        QCOMPARE(image.pixel(319, 239), QColor(Qt::white).rgb());
        // The screen capture stays inactive, so the white frames can only have come from the fake
        // source.
        QVERIFY(!pipeline.screenCapture()->isActive());

        pipeline.stopCapture();
        const int stoppedAt = frames.count();
        QTest::qWait(150);
        QCOMPARE(frames.count(), stoppedAt);
    }

    // Resume hands over a frame before it returns, then goes on at the source's pace.
    void fakeCaptureResumesWithAFrameAtOnce()
    {
        const EnvironmentOverride env("OPALYN_RECORDER_FAKE_CAPTURE", "1");
        RecorderCapturePipeline pipeline;
        QSignalSpy frames(pipeline.videoSink(), &QVideoSink::videoFrameChanged);
        pipeline.startCapture();
        QTRY_VERIFY(!frames.isEmpty());
        pipeline.pauseCapture();
        const int pausedAt = frames.count();
        QTest::qWait(150);
        QCOMPARE(frames.count(), pausedAt);
        pipeline.resumeCapture();
        // No event loop runs between resume and this check, so the extra frame has to be sent
        // inside resumeCapture. The wait below then lets the regular frames follow.
        QCOMPARE(frames.count(), pausedAt + 1);
        QTRY_VERIFY(frames.count() >= pausedAt + 3);
        pipeline.stopCapture();
    }

    // Frames come from a pool: one whose pixels a recording still holds (painted in place and
    // waiting for the encoder) is never written over by the next pictures.
    void heldFramesAreNotReused()
    {
        const EnvironmentOverride env("OPALYN_RECORDER_FAKE_CAPTURE", "1");
        RecorderCapturePipeline pipeline;
        const QRect screen(QPoint(0, 0), QSize(320, 240));
        QImage held;
        int later = 0;
        bool laterAllWhite = true;
        QObject::connect(pipeline.videoSink(), &QVideoSink::videoFrameChanged, [&](const QVideoFrame& frame) {
            if (held.isNull()) {
                // The first frame is mapped rather than copied, and held keeps its pixels in use
                // for the rest of the test. The crop equals the whole screen, so both corners can
                // be checked.
                held = RecorderFrameConvert::mapCroppedRgb32(frame, screen, screen);
                // Red marks the held pixels. If their buffer were used again, either a later frame
                // would show red or the held picture would turn white; both are checked.
                held.fill(QColor(Qt::red));
                return;
            }
            ++later;
            const QImage copy = RecorderFrameConvert::copyCroppedRgb32(frame, screen, screen);
            laterAllWhite = laterAllWhite && copy.pixel(0, 0) == QColor(Qt::white).rgb()
                            && copy.pixel(319, 239) == QColor(Qt::white).rgb();
        });
        pipeline.startCapture();
        // Eight more frames give the pool repeated chances to hand out a buffer that is still in
        // use.
        QTRY_VERIFY(later >= 8);
        pipeline.stopCapture();
        QVERIFY(laterAllWhite);
        QCOMPARE(held.size(), screen.size());
        QCOMPARE(held.pixel(0, 0), QColor(Qt::red).rgb());
        QCOMPARE(held.pixel(319, 239), QColor(Qt::red).rgb());
    }

    void fakeSourceStaysOffOutsideTheTestMode()
    {
        RecorderCapturePipeline pipeline;
        QSignalSpy frames(pipeline.videoSink(), &QVideoSink::videoFrameChanged);
        // init has removed the variable, so this call must start nothing.
        pipeline.startFakeCaptureIfEnabled();
        QTest::qWait(100);
        QCOMPARE(frames.count(), 0);
    }

    void desktopGrabFallsBackToTheQtScreenGrab()
    {
        // Without DISPLAY the X connection fails, which forces the fallback. The variable is
        // restored when the test ends.
        const EnvironmentOverride noDisplay("DISPLAY", QByteArray());
        ColourWindow window(QRect(100, 100, 200, 100), QColor(200, 30, 160));
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        RecorderCapturePipeline pipeline;
        QScreen* screen = QGuiApplication::primaryScreen();
        pipeline.setCaptureScreen(screen);
        QCOMPARE(pipeline.screenCapture()->screen(), screen);
        QSignalSpy frames(pipeline.videoSink(), &QVideoSink::videoFrameChanged);

        QTest::ignoreMessage(QtWarningMsg,
                             "[ScreenRecorder] ffmpeg screen capture plugin missing, using desktop duplication");
        // Only the start of this message is fixed; whatever follows it is accepted.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[ScreenRecorder\\] desktop duplication X connection"));
        QTest::ignoreMessage(QtWarningMsg,
                             "[ScreenRecorder] desktop duplication unavailable, GDI grab may flicker the cursor");
        pipeline.startCapture();
        QTRY_VERIFY(!frames.isEmpty());
        const QVideoFrame frame = frames.last().first().value<QVideoFrame>();
        // The frame is in device pixels while the screen geometry is in logical ones, hence the
        // factor.
        QCOMPARE(frame.size(), screen->geometry().size() * screen->devicePixelRatio());

        // The crop is given in screen coordinates and covers x 120 to 169 and y 110 to 149, well
        // inside the window at x 100 to 299 and y 100 to 199. Both of its corners must therefore
        // have the window's colour.
        const QImage crop = RecorderFrameConvert::copyCroppedRgb32(frame, QRect(120, 110, 50, 40), screen->geometry());
        QCOMPARE(crop.size(), QSize(50, 40));
        QCOMPARE(crop.pixel(0, 0), QColor(200, 30, 160).rgb());
        QCOMPARE(crop.pixel(49, 39), QColor(200, 30, 160).rgb());

        // A stop clears the fallback: the next start tries the grabber again.
        pipeline.stopCapture();
        // An ignored message is used up by one match, so these have to be registered again. They
        // also prove the retry: if the second start went straight to the fallback, the warnings
        // would be missing and the test would fail.
        QTest::ignoreMessage(QtWarningMsg,
                             "[ScreenRecorder] ffmpeg screen capture plugin missing, using desktop duplication");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[ScreenRecorder\\] desktop duplication X connection"));
        QTest::ignoreMessage(QtWarningMsg,
                             "[ScreenRecorder] desktop duplication unavailable, GDI grab may flicker the cursor");
        pipeline.startCapture();
        // Read after the start, so only a frame that comes later counts.
        const int before = frames.count();
        QTRY_VERIFY(frames.count() > before);
        pipeline.stopCapture();
    }

    void screenCaptureReportsNoSupport()
    {
        RecorderCapturePipeline pipeline;
        QSignalSpy errors(pipeline.screenCapture(), &RecorderScreenCapture::errorOccurred);
        // The error has to be emitted inside setActive, since nothing here waits for it, and the
        // capture stays inactive afterwards.
        pipeline.screenCapture()->setActive(true);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().first().value<RecorderScreenCapture::Error>(), RecorderScreenCapture::CapturingNotSupported);
        QVERIFY(!pipeline.screenCapture()->isActive());
    }
};

// The window and the screen grab need a GUI application, which this macro creates.
QTEST_MAIN(tst_RecorderCapturePipeline)
#include "tst_RecorderCapturePipeline.moc"
