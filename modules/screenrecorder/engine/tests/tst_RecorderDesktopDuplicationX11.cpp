// The desktop grab against a real X server (Xvfb with openbox): coloured windows, a window that
// changes, and pointers of known shapes painted into the grabbed image.

#include "RecorderDesktopDuplication.h"

#include <support/X11TestMain.h>

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <memory>
#include <vector>

namespace {

// Grabs a live X desktop with one long-lived grabber and compares pixels with two coloured windows
// at fixed places. Most checks go through a polling helper that keeps the latest frame, because
// window repaints and cursor changes reach the screen some time after they are requested. The test
// functions share the windows, the grabber and that frame, and run in the order they are declared.
// A test that recolours the red window or stops the grabber therefore has to restore it for the
// tests after it.
const QSize kDesktop(1280, 800);

// A frameless window in one flat colour. Without a title bar or border, the requested geometry is
// the area that the pixel checks can rely on.
class ColourWindow : public QWidget
{
public:
    ColourWindow(const QRect& geometry, const QColor& colour) : m_colour(colour)
    {
        // Set before show(), so that the window manager does not decorate the window when it is
        // first mapped.
        setWindowFlag(Qt::FramelessWindowHint);
        setGeometry(geometry);
        show();
    }
    void setColour(const QColor& colour)
    {
        m_colour = colour;
        // This only schedules a repaint. The new colour shows after events have been processed, so
        // callers must wait for it rather than grab at once.
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_colour); }

private:
    QColor m_colour;
};

// A 16x16 square makes the painted area easy to predict: offsets 0 to 15 from its top-left corner.
// An alpha below 255 in the colour carries over to the cursor.
QCursor solidCursor(const QColor& colour, const QPoint& hotSpot)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(colour);
    return QCursor(pixmap, hotSpot.x(), hotSpot.y());
}

// Compares red, green and blue separately and ignores alpha. The tolerance absorbs rounding when a
// translucent pointer is blended.
bool closeTo(QRgb a, QRgb b, int tolerance)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance &&
           qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace

class tst_RecorderDesktopDuplicationX11 : public QObject
{
    Q_OBJECT

    std::unique_ptr<ColourWindow> m_red;
    std::unique_ptr<ColourWindow> m_white;
    RecorderDesktopDuplication m_grabber;
    QImage m_frame;

    // The next poll that delivers a frame in which pixel p has the wanted colour.
    bool grabUntil(const QPoint& p, const QColor& colour, int tolerance = 0)
    {
        // Events are processed between polls, which lets the windows repaint while waiting. A poll
        // without a frame is simply tried again, for up to five seconds.
        return QTest::qWaitFor(
            [&] {
                QImage frame;
                if (!m_grabber.grabFrame(&frame))
                    return false;
                // Kept even when the colour is wrong, so that describe() can report the last frame
                // seen after a timeout.
                m_frame = frame;
                return closeTo(frame.pixel(p), colour.rgb(), tolerance);
            },
            5000);
    }

    QString describe(const QPoint& p) const
    {
        return QStringLiteral("pixel at %1,%2 is %3").arg(p.x()).arg(p.y()).arg(m_frame.pixel(p), 8, 16);
    }

private slots:
    void initTestCase()
    {
        // The grab paints the pointer into the image, so it is parked away from both windows
        // before any pixel is compared.
        QCursor::setPos(5, 5);
        m_red = std::make_unique<ColourWindow>(QRect(100, 100, 300, 200), QColor(230, 20, 30));
        m_white = std::make_unique<ColourWindow>(QRect(600, 300, 300, 200), Qt::white);
        QVERIFY(QTest::qWaitForWindowExposed(m_red.get()));
        QVERIFY(QTest::qWaitForWindowExposed(m_white.get()));
        // Started once here and left running for the following tests.
        QVERIFY(m_grabber.start(QGuiApplication::primaryScreen()));
        QVERIFY(m_grabber.isActive());
    }

    void grabsTheWholeMonitorWithItsWindows()
    {
        QVERIFY2(grabUntil(QPoint(250, 200), QColor(230, 20, 30)), qPrintable(describe(QPoint(250, 200))));
        QCOMPARE(m_frame.size(), kDesktop);
        QCOMPARE(m_frame.format(), QImage::Format_RGB32);
        // The window covers x 100 to 399 and y 100 to 299. These two pixels lie just inside
        // opposite corners, while x 99 and y 300 below are the first ones outside.
        QCOMPARE(m_frame.pixel(101, 101), QColor(230, 20, 30).rgb());
        QCOMPARE(m_frame.pixel(399, 299), QColor(230, 20, 30).rgb());
        QCOMPARE(m_frame.pixel(750, 400), QColor(Qt::white).rgb());
        QVERIFY(m_frame.pixel(99, 200) != QColor(230, 20, 30).rgb());
        QVERIFY(m_frame.pixel(250, 300) != QColor(230, 20, 30).rgb());
    }

    // The capture pipeline's frames: the grab writes straight into memory its caller keeps.
    void grabsIntoMemoryItsCallerKeeps()
    {
        QVERIFY(grabUntil(QPoint(250, 200), QColor(230, 20, 30)));
        const QSize size = m_grabber.frameSize();
        QCOMPARE(size, kDesktop);
        std::vector<quint32> memory(size_t(size.width()) * size_t(size.height()), 0u);
        // The image wraps the vector without owning it, so the vector must outlive it. Rows are
        // width * 4 bytes with no padding, which lets the checks index the vector directly.
        QImage target(reinterpret_cast<uchar*>(memory.data()), size.width(), size.height(), size.width() * 4,
                      QImage::Format_RGB32);
        QVERIFY(m_grabber.grabFrameInto(&target));
        // An unchanged address shows that the grab wrote in place instead of giving the image a
        // new buffer.
        QCOMPARE(target.constBits(), reinterpret_cast<const uchar*>(memory.data()));
        // Row 200, column 250 is element 200 * 1280 + 250 = 256250.
        QCOMPARE(memory[size_t(200 * size.width() + 250)], QColor(230, 20, 30).rgb());
        QCOMPARE(memory[size_t(400 * size.width() + 750)], QColor(Qt::white).rgb());

        QImage wrongSize(size / 2, QImage::Format_RGB32);
        // Must be registered before the call that logs it; the test also fails if the warning does
        // not come.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^\\[ScreenRecorder\\] desktop duplication grab aborted: frame size"));
        QVERIFY(!m_grabber.grabFrameInto(&wrongSize));
        // A target of the wrong size fails that one grab but leaves the grabber running.
        QVERIFY(m_grabber.isActive());
    }

    void idleDesktopGivesTheSameImageAgain()
    {
        QVERIFY(grabUntil(QPoint(250, 200), QColor(230, 20, 30)));
        const QImage first = m_frame;
        for (int i = 0; i < 5; ++i) {
            QImage again;
            // A desktop without changes must still deliver a frame on each call, not report that
            // there is nothing new.
            QVERIFY(m_grabber.grabFrame(&again));
            QCOMPARE(again, first);
        }
    }

    void repeatedGrabsFollowTheDesktop()
    {
        // The last colour is the window's original red, which later tests wait for again.
        const QList<QColor> colours = {QColor(240, 220, 20), QColor(20, 160, 60), QColor(230, 20, 30)};
        for (const QColor& colour : colours) {
            m_red->setColour(colour);
            QVERIFY2(grabUntil(QPoint(250, 200), colour), qPrintable(describe(QPoint(250, 200))));
            QCOMPARE(m_frame.pixel(750, 400), QColor(Qt::white).rgb());
        }
    }

    void pointerIsPaintedIn_data()
    {
        QTest::addColumn<QColor>("cursorColour");
        QTest::addColumn<QPoint>("hotSpot");
        QTest::addColumn<QColor>("expected");

        QTest::newRow("opaque") << QColor(255, 0, 255) << QPoint(0, 0) << QColor(255, 0, 255);
        QTest::newRow("opaque, hot spot in the middle") << QColor(0, 200, 200) << QPoint(8, 8) << QColor(0, 200, 200);
        // Premultiplied blue 128 over white: each channel is source + 255 * 127 / 255.
        QTest::newRow("alpha 128 over white") << QColor(0, 0, 255, 128) << QPoint(0, 0) << QColor(127, 127, 255);
    }

    void pointerIsPaintedIn()
    {
        QFETCH(QColor, cursorColour);
        QFETCH(QPoint, hotSpot);
        QFETCH(QColor, expected);

        m_white->setCursor(solidCursor(cursorColour, hotSpot));
        // Well inside the white window, so the pixels around the pointer have a known background.
        const QPoint pointer(700, 400);
        QCursor::setPos(pointer);
        // The shape's top-left corner sits at the pointer minus the hot spot.
        const QPoint inside = pointer - hotSpot + QPoint(4, 4);
        QVERIFY2(grabUntil(inside, expected, 2), qPrintable(describe(inside)));
        // Offset 15 is the last pixel of the shape. With hot spot (8, 8) the shape starts at (692,
        // 392) and ends at (707, 407); the checks at 17 and -1 fall outside it and must be plain
        // white.
        QVERIFY(closeTo(m_frame.pixel(pointer - hotSpot + QPoint(15, 15)), expected.rgb(), 2));
        QCOMPARE(m_frame.pixel(pointer - hotSpot + QPoint(17, 17)), QColor(Qt::white).rgb());
        QCOMPARE(m_frame.pixel(pointer - hotSpot - QPoint(1, 1)), QColor(Qt::white).rgb());
    }

    void blankPointerPaintsNothing()
    {
        m_white->setCursor(solidCursor(QColor(255, 0, 255), QPoint(0, 0)));
        QCursor::setPos(700, 400);
        // The coloured pointer has to be seen first, otherwise the white pixel below would prove
        // nothing.
        QVERIFY(grabUntil(QPoint(704, 404), QColor(255, 0, 255)));
        m_white->setCursor(Qt::BlankCursor);
        QVERIFY2(grabUntil(QPoint(704, 404), Qt::white), qPrintable(describe(QPoint(704, 404))));
    }

    void pointerFollowsTheMouseOverAnUnchangedDesktop()
    {
        m_white->setCursor(solidCursor(QColor(255, 0, 255), QPoint(0, 0)));
        QCursor::setPos(650, 350);
        QVERIFY(grabUntil(QPoint(654, 354), QColor(255, 0, 255)));
        QCursor::setPos(800, 450);
        QVERIFY(grabUntil(QPoint(804, 454), QColor(255, 0, 255)));
        // The old position must be white again: a moved pointer leaves no trail in the next frame.
        QCOMPARE(m_frame.pixel(654, 354), QColor(Qt::white).rgb());
    }

    void stopEndsTheGrab()
    {
        QImage frame;
        m_grabber.stop();
        QVERIFY(!m_grabber.isActive());
        QVERIFY(!m_grabber.grabFrame(&frame));
        QVERIFY(frame.isNull());

        // Restarts the same object, which shows that a stop is not final and leaves the grabber
        // running for the next test.
        QVERIFY(m_grabber.start(QGuiApplication::primaryScreen()));
        QVERIFY(grabUntil(QPoint(250, 200), QColor(230, 20, 30)));
    }

    void refusedStarts()
    {
        QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] desktop duplication start aborted: screen is null");
        // The grabber is still running from the previous test, so a refused start also has to end
        // the earlier grab.
        QVERIFY(!m_grabber.start(nullptr));
        QVERIFY(!m_grabber.isActive());

        QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] desktop duplication grab aborted: out frame is null");
        QVERIFY(!m_grabber.grabFrame(nullptr));

        const QByteArray display = qgetenv("DISPLAY");
        // The grabber opens its own X connection from this variable, while Qt keeps the one it
        // already has.
        qputenv("DISPLAY", ":4095");
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^\\[ScreenRecorder\\] desktop duplication X connection failed"));
        const bool started = m_grabber.start(QGuiApplication::primaryScreen());
        // Restored before the result is checked, because a failing QVERIFY returns from the
        // function at once.
        qputenv("DISPLAY", display);
        QVERIFY(!started);
        QVERIFY(!m_grabber.isActive());
    }
};

int main(int argc, char** argv)
{
    return X11TestMain::run<tst_RecorderDesktopDuplicationX11>(argc, argv, kDesktop.width(), kDesktop.height());
}

#include "tst_RecorderDesktopDuplicationX11.moc"
