// The capture pipeline on a real X server (Xvfb with openbox): frames of the desktop grab and of
// its QScreen::grabWindow fallback, cropped to selections the way a recording crops them.

#include "RecorderCapturePipeline.h"
#include "RecorderFrameConvert.h"

#include <support/X11TestMain.h>

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>
#include <QWidget>

#include <memory>

namespace {

const QSize kDesktop(1280, 800);
const QColor kCornerColour(40, 180, 220);
const QColor kMiddleColour(250, 140, 0);
const QColor kChangedColour(120, 30, 160);

class ColourWindow : public QWidget
{
public:
    ColourWindow(const QRect& geometry, const QColor& colour) : m_colour(colour)
    {
        setWindowFlag(Qt::FramelessWindowHint);
        setGeometry(geometry);
        show();
    }

    void setColour(const QColor& colour)
    {
        m_colour = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_colour); }

private:
    QColor m_colour;
};

} // namespace

class tst_RecorderCapturePipelineX11 : public QObject
{
    Q_OBJECT

    std::unique_ptr<ColourWindow> m_corner;
    std::unique_ptr<ColourWindow> m_middle;

    // Crops every frame that arrives until one shows the wanted colour at p of the crop.
    static QImage cropUntil(QVideoSink* sink, const QRect& selection, const QPoint& p, const QColor& colour)
    {
        QImage crop;
        const bool found = QTest::qWaitFor(
            [&] {
                const QVideoFrame frame = sink->videoFrame();
                if (!frame.isValid())
                    return false;
                crop = RecorderFrameConvert::copyCroppedRgb32(
                    frame, selection, QGuiApplication::primaryScreen()->geometry());
                return !crop.isNull() && crop.valid(p) && crop.pixel(p) == colour.rgb();
            },
            5000);
        return found ? crop : QImage();
    }

private slots:
    void initTestCase()
    {
        QCursor::setPos(5, 5);
        // Reaches the bottom-right corner of the screen.
        m_corner = std::make_unique<ColourWindow>(QRect(1100, 650, 180, 150), kCornerColour);
        m_middle = std::make_unique<ColourWindow>(QRect(400, 300, 200, 100), kMiddleColour);
        QVERIFY(QTest::qWaitForWindowExposed(m_corner.get()));
        QVERIFY(QTest::qWaitForWindowExposed(m_middle.get()));
    }

    void desktopGrabFramesCroppedToTheSelection_data()
    {
        QTest::addColumn<bool>("grabberAvailable");
        QTest::newRow("shared-memory grab") << true;
        QTest::newRow("QScreen::grabWindow fallback") << false;
    }

    void desktopGrabFramesCroppedToTheSelection()
    {
        QFETCH(bool, grabberAvailable);

        RecorderCapturePipeline pipeline;
        pipeline.setCaptureScreen(QGuiApplication::primaryScreen());
        QSignalSpy frames(pipeline.videoSink(), &QVideoSink::videoFrameChanged);
        {
            // The grabber opens its own connection at the start; Qt keeps the one it has.
            const QByteArray display = qgetenv("DISPLAY");
            if (!grabberAvailable)
                qputenv("DISPLAY", ":4095");
            pipeline.startCapture();
            qputenv("DISPLAY", display);
        }
        QTRY_VERIFY(!frames.isEmpty());
        QCOMPARE(frames.last().first().value<QVideoFrame>().size(), kDesktop);

        const QImage middle = cropUntil(pipeline.videoSink(), QRect(450, 320, 60, 40), QPoint(0, 0), kMiddleColour);
        QCOMPARE(middle.size(), QSize(60, 40));
        QCOMPARE(middle.pixel(59, 39), kMiddleColour.rgb());

        // A selection crossing the screen edge is clipped to the screen.
        const QImage corner =
            cropUntil(pipeline.videoSink(), QRect(1150, 700, 300, 300), QPoint(0, 0), kCornerColour);
        QCOMPARE(corner.size(), QSize(130, 100));
        QCOMPARE(corner.pixel(129, 99), kCornerColour.rgb());

        pipeline.stopCapture();
        const int stoppedAt = frames.count();
        QTest::qWait(100);
        QCOMPARE(frames.count(), stoppedAt);
    }

    void resumeTakesTheScreenOfItsClickAtOnce_data()
    {
        desktopGrabFramesCroppedToTheSelection_data();
    }

    // Resume hands over a frame before it returns, showing what is on screen at the click: what
    // happens after a Resume is recorded from its first frame slot on. A pause takes none.
    void resumeTakesTheScreenOfItsClickAtOnce()
    {
        QFETCH(bool, grabberAvailable);

        RecorderCapturePipeline pipeline;
        pipeline.setCaptureScreen(QGuiApplication::primaryScreen());
        const QRect selection(450, 320, 60, 40);
        int delivered = 0;
        QImage last;
        connect(pipeline.videoSink(), &QVideoSink::videoFrameChanged, this, [&](const QVideoFrame& frame) {
            ++delivered;
            last = RecorderFrameConvert::copyCroppedRgb32(frame, selection, QGuiApplication::primaryScreen()->geometry());
        });
        {
            const QByteArray display = qgetenv("DISPLAY");
            if (!grabberAvailable)
                qputenv("DISPLAY", ":4095");
            pipeline.startCapture();
            qputenv("DISPLAY", display);
        }
        QTRY_VERIFY(delivered > 0);
        pipeline.pauseCapture();
        m_middle->setColour(kChangedColour);
        QTRY_COMPARE(QGuiApplication::primaryScreen()->grabWindow(0).toImage().pixelColor(selection.topLeft()),
                     kChangedColour);
        const int pausedAt = delivered;
        QTest::qWait(100);
        QCOMPARE(delivered, pausedAt);

        pipeline.resumeCapture();
        QCOMPARE(delivered, pausedAt + 1);
        QCOMPARE(last.pixelColor(0, 0), kChangedColour);
        QTRY_VERIFY(delivered > pausedAt + 2); // and on at the grab's pace
        pipeline.stopCapture();
        m_middle->setColour(kMiddleColour);
    }

    void preparedCaptureStartsWithTheScreenOfItsStart_data()
    {
        desktopGrabFramesCroppedToTheSelection_data();
    }

    // The preparation writes pictures into the frames it will use; none of them is delivered, and
    // what changed on screen between the preparation and the start is in the first frame.
    void preparedCaptureStartsWithTheScreenOfItsStart()
    {
        QFETCH(bool, grabberAvailable);

        RecorderCapturePipeline pipeline;
        pipeline.setCaptureScreen(QGuiApplication::primaryScreen());
        const QRect selection(450, 320, 60, 40);
        int delivered = 0;
        QImage first; // copied at once: the pool writes the next grabs into the same frames
        connect(pipeline.videoSink(), &QVideoSink::videoFrameChanged, this, [&](const QVideoFrame& frame) {
            if (delivered++ == 0)
                first = RecorderFrameConvert::copyCroppedRgb32(frame, selection,
                                                               QGuiApplication::primaryScreen()->geometry());
        });
        {
            // A grabber that cannot open at the preparation leaves the start to the fallback.
            const QByteArray display = qgetenv("DISPLAY");
            if (!grabberAvailable)
                qputenv("DISPLAY", ":4095");
            pipeline.prepareCapture();
            qputenv("DISPLAY", display);
        }
        m_middle->setColour(kChangedColour);
        QTRY_COMPARE(QGuiApplication::primaryScreen()->grabWindow(0).toImage().pixelColor(selection.topLeft()),
                     kChangedColour);
        QCOMPARE(delivered, 0);

        pipeline.startCapture();
        QTRY_VERIFY(delivered > 0);
        pipeline.stopCapture();
        m_middle->setColour(kMiddleColour);
        QCOMPARE(first.size(), selection.size());
        QCOMPARE(first.pixelColor(0, 0), kChangedColour);
        QCOMPARE(first.pixelColor(59, 39), kChangedColour);
    }
};

int main(int argc, char** argv)
{
    return X11TestMain::run<tst_RecorderCapturePipelineX11>(argc, argv, kDesktop.width(), kDesktop.height());
}

#include "tst_RecorderCapturePipelineX11.moc"
