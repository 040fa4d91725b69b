// The fake screen that offscreen tests of the capture path grab from: its pattern, clipping,
// a picture set by the test, and the unavailable case.

#include "platform/fake/FakeScreenGrabber.h"

#include <QTest>

class tst_FakeScreenGrabber : public QObject
{
    Q_OBJECT

private slots:
    void patternTellsPixelsApart()
    {
        QCOMPARE(FakeScreenGrabber::patternPixel(0, 0), qRgb(0, 0, 0));
        // Red and green are the low bytes of x and y, blue holds their next four bits: 0x123 and
        // 0x456 give 0x23, 0x56 and 0x14. Without the blue part, pixels 256 apart would look
        // alike.
        QCOMPARE(FakeScreenGrabber::patternPixel(0x123, 0x456), qRgb(0x23, 0x56, 0x14));
        QCOMPARE(FakeScreenGrabber::patternPixel(1919, 1079), qRgb(0x7f, 0x37, 0x74));
    }

    void grabsThePattern_data()
    {
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<QRect>("expected"); // null: no image

        QTest::newRow("whole root") << QRect(0, 0, 1920, 1080) << QRect(0, 0, 1920, 1080);
        QTest::newRow("one pixel") << QRect(300, 260, 1, 1) << QRect(300, 260, 1, 1);
        // The part off the screen is cut away, not filled: 20 wide from -5 ends at 15, and 20 high
        // from -7 ends at 13.
        QTest::newRow("partly off the top-left") << QRect(-5, -7, 20, 20) << QRect(0, 0, 15, 13);
        QTest::newRow("partly off the bottom-right") << QRect(1900, 1070, 50, 50) << QRect(1900, 1070, 20, 10);
        // Columns run from 0 to 1919, so x = 1920 is the first one outside.
        QTest::newRow("outside") << QRect(1920, 0, 10, 10) << QRect();
        QTest::newRow("empty") << QRect(10, 10, 0, 0) << QRect();
    }

    void grabsThePattern()
    {
        QFETCH(QRect, rect);
        QFETCH(QRect, expected);

        FakeScreenGrabber grabber;
        QCOMPARE(grabber.rootSize(), QSize(1920, 1080));
        const QImage image = grabber.grab(rect);
        if (expected.isNull()) {
            QVERIFY(image.isNull());
            return;
        }
        QCOMPARE(image.size(), expected.size());
        QCOMPARE(image.format(), QImage::Format_RGB32);
        // The pattern follows screen coordinates, not image coordinates: pixel (0, 0) of the
        // bottom-right row is screen pixel (1900, 1070). Both corners are checked, so a shift
        // after clipping shows up.
        for (const QPoint& p : {QPoint(0, 0), QPoint(image.width() - 1, image.height() - 1),
                                QPoint(image.width() / 2, image.height() / 3)})
            QCOMPARE(image.pixel(p), FakeScreenGrabber::patternPixel(expected.x() + p.x(), expected.y() + p.y()));
    }

    void grabsTheImageItIsGiven()
    {
        QImage picture(4, 3, QImage::Format_ARGB32);
        picture.fill(Qt::blue);
        picture.setPixel(2, 1, qRgb(10, 20, 30));
        FakeScreenGrabber grabber;
        grabber.setImage(picture);
        QCOMPARE(grabber.rootSize(), QSize(4, 3));
        // From x = 1 a picture 4 wide has 3 columns left, and all 3 rows fit. The marked pixel (2,
        // 1) therefore arrives at (1, 1), converted to RGB32.
        const QImage image = grabber.grab(QRect(1, 0, 10, 10));
        QCOMPARE(image.size(), QSize(3, 3));
        QCOMPARE(image.format(), QImage::Format_RGB32);
        QCOMPARE(image.pixel(1, 1), qRgb(10, 20, 30));
        QCOMPARE(image.pixel(0, 0), QColor(Qt::blue).rgb());

        // Setting a size drops the picture and brings the pattern back. The pixel read is the
        // marked one, so a picture still in use would give (10, 20, 30) instead of (2, 1, 0).
        grabber.setRootSize(QSize(800, 600));
        QCOMPARE(grabber.grab(QRect(2, 1, 1, 1)).pixel(0, 0), FakeScreenGrabber::patternPixel(2, 1));
    }

    void hookRunsBeforeTheGrabReadsTheScreen()
    {
        FakeScreenGrabber grabber;
        QImage red(8, 8, QImage::Format_RGB32);
        red.fill(Qt::red);
        grabber.setGrabHook([&] { grabber.setImage(red); });
        // The hook swaps in an 8 x 8 picture during this very grab. Had the size been read before
        // the hook ran, the result would be 100 x 100.
        QCOMPARE(grabber.grab(QRect(0, 0, 100, 100)).size(), QSize(8, 8));
    }

    void unavailableGrabsNothing()
    {
        FakeScreenGrabber grabber;
        grabber.setUnavailableReason(QStringLiteral("no display"));
        QCOMPARE(grabber.unavailableReason(), QStringLiteral("no display"));
        // The size is the invalid QSize, -1 by -1, not 0 by 0.
        QCOMPARE(grabber.rootSize(), QSize());
        QVERIFY(grabber.grab(QRect(0, 0, 10, 10)).isNull());
    }
};

QTEST_GUILESS_MAIN(tst_FakeScreenGrabber)
#include "tst_FakeScreenGrabber.moc"
