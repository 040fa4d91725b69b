// A 16-bit X screen, whose pixels the shared-memory grab does not read: the grabber refuses to
// start, and the capture pipeline records through QScreen::grabWindow instead.

#include "RecorderCapturePipeline.h"
#include "RecorderDesktopDuplication.h"
#include "RecorderFrameConvert.h"

#include <support/X11TestMain.h>

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>
#include <QWidget>


namespace {

// Runs on a 16-bit X screen to cover the path where the shared-memory grab cannot be used. One
// test shows that the grabber refuses to start; the other starts the whole pipeline, expects its
// fallback warnings, and finds the window's colour in a cropped frame. Both depend on the screen
// size and depth that main() asks for.
const QSize kDesktop(800, 600);
// Full and empty channels survive RGB565 unchanged.
const QColor kColour(255, 0, 255);

class ColourWindow : public QWidget
{
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kColour); }
};

} // namespace

class tst_RecorderDesktopGrab16BitX11 : public QObject
{
    Q_OBJECT

private slots:
    void grabberRefusesTheScreen()
    {
        RecorderDesktopDuplication grabber;
        // The numbers are the depth, width and height of the screen, so this text has to change
        // together with the display set up in main().
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[ScreenRecorder\\] desktop duplication texture "
                                                              "format unsupported 16 800 600"));
        QVERIFY(!grabber.start(QGuiApplication::primaryScreen()));
        QVERIFY(!grabber.isActive());
    }

    void pipelineRecordsThroughTheQtGrab()
    {
        ColourWindow window;
        window.setWindowFlag(Qt::FramelessWindowHint);
        // Covers x 100 to 299 and y 100 to 249, so the 40x30 selection at (150, 150) lies wholly
        // inside it.
        window.setGeometry(100, 100, 200, 150);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        RecorderCapturePipeline pipeline;
        QSignalSpy frames(pipeline.videoSink(), &QVideoSink::videoFrameChanged);
        QTest::ignoreMessage(QtWarningMsg,
                             "[ScreenRecorder] ffmpeg screen capture plugin missing, using desktop duplication");
        // The refusal comes from the grabber inside the pipeline; the next warning reports the
        // switch to the Qt grab.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("texture format unsupported"));
        QTest::ignoreMessage(QtWarningMsg,
                             "[ScreenRecorder] desktop duplication unavailable, GDI grab may flicker the cursor");
        pipeline.startCapture();
        QTRY_VERIFY(!frames.isEmpty());
        QImage crop;
        // The macro evaluates this again on each try, so every poll crops the sink's current
        // frame. The first frame may come before the colour is visible; pixel (20, 15) is the
        // middle of the crop.
        QTRY_VERIFY((crop = RecorderFrameConvert::copyCroppedRgb32(pipeline.videoSink()->videoFrame(),
                                                                   QRect(150, 150, 40, 30),
                                                                   QGuiApplication::primaryScreen()->geometry()))
                        .pixel(20, 15) == kColour.rgb());
        QCOMPARE(crop.size(), QSize(40, 30));
        pipeline.stopCapture();
    }
};

int main(int argc, char** argv)
{
    // The 16 is the screen depth that makes the grabber refuse; at a depth it can read, neither
    // test would see its expected warnings.
    return X11TestMain::run<tst_RecorderDesktopGrab16BitX11>(
        argc, argv, X11TestMain::Display{kDesktop.width(), kDesktop.height(), 16, false});
}

#include "tst_RecorderDesktopGrab16BitX11.moc"
