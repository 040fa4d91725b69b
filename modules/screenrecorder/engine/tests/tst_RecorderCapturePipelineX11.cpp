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

class ColourWindow : public QWidget
{
public:
    ColourWindow(const QRect& geometry, const QColor& colour) : m_colour(colour)
    {
        setWindowFlag(Qt::FramelessWindowHint);
        setGeometry(geometry);
        show();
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
};

int main(int argc, char** argv)
{
    return X11TestMain::run<tst_RecorderCapturePipelineX11>(argc, argv, kDesktop.width(), kDesktop.height());
}

#include "tst_RecorderCapturePipelineX11.moc"
