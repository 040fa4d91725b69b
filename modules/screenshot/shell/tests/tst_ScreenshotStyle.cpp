/*
 * Checks the rotate cursor and the style sheet helper of the screenshot shell. The cursor tests
 * paint a picture with an off-centre red block, save it as a PNG in a temporary folder, give that
 * path to a RotateCursorCache and then examine the pixels of the QCursor that comes back. The
 * expected position is computed from geometry, so the helpers at the top have to agree on the 36 x
 * 36 canvas and its centre (18, 18). The last test leaves the painted picture aside and compares
 * the real resource picture with its own quarter turn.
 */
#include "RotateCursorCache.h"
#include "ScreenshotStyle.h"

#include <velkit/VelkitStyle.h>

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace {

// A 36 x 36 picture with one red block at the top centre: where the block ends up tells the turn.
QPixmap markedSource(const QSize& size = QSize(36, 36))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // QImage does not initialise its pixels; without the fill, leftover memory could be counted as
    // red later.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // At 36 x 36 the block covers x 15 to 20 and y 1 to 6, so its centre is (18, 4). turnedMarker
    // has that point built in, so both must change together.
    painter.fillRect(QRect(size.width() / 2 - 3, 1, 6, 6), Qt::red);
    painter.end();
    return QPixmap::fromImage(image);
}

// Averages the positions of the clearly red pixels, which still finds the middle of the block when
// smooth turning has softened its edges.
QPointF redCentre(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    double sumX = 0, sumY = 0, weight = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 128 && c.red() > 128 && c.green() < 100) {
                // The half moves from the pixel's corner to its middle: columns 15 to 20 average
                // 17.5, and the block's centre is 18.
                sumX += x + 0.5;
                sumY += y + 0.5;
                weight += 1;
            }
        }
    }
    // Without a red pixel the result is (-1, -1), too far from any point on the marker's circle to
    // pass the 1.5 pixel check.
    return weight > 0 ? QPointF(sumX / weight, sumY / weight) : QPointF(-1, -1);
}

// Where the block's centre (18, 4) lands after a clockwise turn about the canvas centre.
QPointF turnedMarker(int degrees)
{
    const double radians = degrees * M_PI / 180.0;
    // The radius is 18 - 4 = 14, and y grows downwards, hence the minus: 90 degrees gives (32,
    // 18), 180 degrees gives (18, 32).
    return QPointF(18 + 14 * std::sin(radians), 18 - 14 * std::cos(radians));
}

// Premultiplied channels inside a one-pixel frame: smooth turning blends the outermost pixels with
// the transparent canvas.
int largestChannelDifference(const QImage& first, const QImage& second)
{
    const QImage a = first.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = second.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Pictures of different size count as fully different, which also keeps the loops below from
    // reading past the smaller one.
    if (a.size() != b.size())
        return 255;
    int largest = 0;
    for (int y = 1; y < a.height() - 1; ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 1; x < a.width() - 1; ++x) {
            largest = std::max({largest, qAbs(qRed(p[x]) - qRed(q[x])), qAbs(qGreen(p[x]) - qGreen(q[x])),
                                qAbs(qBlue(p[x]) - qBlue(q[x])), qAbs(qAlpha(p[x]) - qAlpha(q[x]))});
        }
    }
    return largest;
}

} // namespace

class tst_ScreenshotStyle : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString writeSource(const QString& name, const QPixmap& pixmap)
    {
        const QString path = m_dir.filePath(name);
        if (!pixmap.save(path, "PNG"))
            return QString();
        return path;
    }

private slots:
    // Qt needs this explicit call when resources are linked in from a static library; the last
    // test reads its picture from them.
    void initTestCase() { Q_INIT_RESOURCE(screenshot_resources); }

    void styleSheetGoesOnTheWidgetOnly()
    {
        QMenu menu;
        menu.setObjectName("screenshotTrayMenu");
        applyScreenshotStyleSheet(&menu);
        QVERIFY(!menu.styleSheet().isEmpty());
        QCOMPARE(menu.styleSheet(), velkitStyleSheet());
        QVERIFY(menu.styleSheet().contains("screenshotTrayMenu"));
        // The sheet must not leak to the application, where it would restyle every other widget.
        QVERIFY(qApp->styleSheet().isEmpty());
    }

    void nullWidgetIsReported()
    {
        // Has to be registered before the call. It also makes the test fail if the warning does
        // not come.
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] applyScreenshotStyleSheet aborted: widget is null");
        applyScreenshotStyleSheet(nullptr);
        QVERIFY(qApp->styleSheet().isEmpty());
    }

    void cursorTurnsWithHandleAndRotation_data()
    {
        QTest::addColumn<int>("handle");
        QTest::addColumn<double>("angle");
        QTest::addColumn<int>("turn");

        // With no angle the rows follow 225 + 45 * handle, modulo 360: handle 1 gives 270 and
        // handle 7 gives 540 - 360 = 180. Handles outside 0 to 7 are clamped to the nearer end.
        QTest::newRow("handle 1") << 1 << 0.0 << 270;
        QTest::newRow("handle 2") << 2 << 0.0 << 315;
        QTest::newRow("handle 3, image as drawn") << 3 << 0.0 << 0;
        QTest::newRow("handle 0") << 0 << 0.0 << 225;
        QTest::newRow("handle -5 as handle 0") << -5 << 0.0 << 225;
        QTest::newRow("handle 7") << 7 << 0.0 << 180;
        QTest::newRow("handle 9 as handle 7") << 9 << 0.0 << 180;
        QTest::newRow("handle 1, angle 22.5 rounds up") << 1 << 22.5 << 315;
        // The sum is rounded to a step of 45, not the angle alone: 270 - 22.5 = 247.5 is 5.5
        // steps, which becomes 6, so 270. Rounding the angle first would give 225.
        QTest::newRow("handle 1, angle -22.5 rounds away from zero") << 1 << -22.5 << 270;
        // Here the sum is negative: 225 - 247.5 = -22.5 is -0.5 steps, which becomes -1, so -45 or
        // 315.
        QTest::newRow("handle 0, angle -247.5") << 0 << -247.5 << 315;
        QTest::newRow("handle 1, angle 400") << 1 << 400.0 << 315;
        QTest::newRow("handle 3, angle 90") << 3 << 90.0 << 90;
        QTest::newRow("handle 3, angle 3.6e14") << 3 << 3.6e14 << 0; // a whole number of turns
        QTest::newRow("handle 3, angle not a number") << 3 << double(NAN) << 0;
    }

    void cursorTurnsWithHandleAndRotation()
    {
        QFETCH(int, handle);
        QFETCH(double, angle);
        QFETCH(int, turn);

        RotateCursorCache cache(writeSource("marked.png", markedSource()));
        const QCursor cursor = cache.cursor(handle, angle);
        QCOMPARE(cursor.shape(), Qt::BitmapCursor);
        QCOMPARE(cursor.pixmap().size(), QSize(36, 36));
        QCOMPARE(cursor.hotSpot(), QPoint(18, 18));
        const QPointF centre = redCentre(cursor.pixmap());
        const QPointF expected = turnedMarker(turn);
        // Neighbouring turns put the marker about 10.7 pixels apart, so the tolerance absorbs
        // smoothing but never a wrong step.
        QVERIFY2(QLineF(centre, expected).length() < 1.5,
                 qPrintable(QString("marker at %1,%2, expected %3,%4")
                                .arg(centre.x()).arg(centre.y()).arg(expected.x()).arg(expected.y())));
    }

    void eachTurnIsRenderedOnce()
    {
        RotateCursorCache cache(writeSource("marked.png", markedSource()));
        // Copies of a pixmap share their cacheKey, while a newly rendered one gets its own; equal
        // keys therefore mean the cached picture was reused.
        const qint64 first = cache.cursor(1, 0).pixmap().cacheKey();
        QCOMPARE(cache.cursor(1, 0).pixmap().cacheKey(), first);
        QCOMPARE(cache.cursor(2, -45).pixmap().cacheKey(), first); // the same turn
        QVERIFY(cache.cursor(2, 0).pixmap().cacheKey() != first);
    }

    void sourceIsFittedTo36Pixels_data()
    {
        QTest::addColumn<QSize>("sourceSize");
        QTest::newRow("48 x 48") << QSize(48, 48);
        QTest::newRow("36 x 18, not square") << QSize(36, 18);
        QTest::newRow("18 x 36, small and tall") << QSize(18, 36);
        QTest::newRow("12 x 12, small") << QSize(12, 12);
    }

    void sourceIsFittedTo36Pixels()
    {
        QFETCH(QSize, sourceSize);
        RotateCursorCache cache(writeSource("sized.png", markedSource(sourceSize)));
        const QCursor cursor = cache.cursor(3, 0);
        QCOMPARE(cursor.pixmap().size(), QSize(36, 36));
        QCOMPARE(cursor.pixmap().devicePixelRatio(), 1.0);
        QCOMPARE(cursor.hotSpot(), QPoint(18, 18));
    }

    void missingSourceGivesTheArrowAndOneWarning()
    {
        RotateCursorCache cache(m_dir.filePath("no-such.png"));
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] screenshotRotateCursor: cursor-rotate-90 asset missing");
        // The message registered above absorbs one warning; a second one, from the repeated call
        // or from another turn, fails the test.
        QTest::failOnWarning(QRegularExpression("asset missing"));
        QCOMPARE(cache.cursor(1, 0).shape(), Qt::ArrowCursor);
        QCOMPARE(cache.cursor(1, 0).shape(), Qt::ArrowCursor);
        QCOMPARE(cache.cursor(5, 30).shape(), Qt::ArrowCursor);
    }

    void moduleCursorComesFromTheResource()
    {
        const QCursor cursor = screenshotRotateCursor(3, 0);
        QCOMPARE(cursor.shape(), Qt::BitmapCursor);
        QCOMPARE(cursor.pixmap().size(), QSize(36, 36));
        QCOMPARE(cursor.hotSpot(), QPoint(18, 18));

        // Unturned, the cursor is the resource picture itself; turned a quarter, it is that picture
        // turned a quarter.
        const QImage source = QPixmap(":/resource/icons/cursor/cursor-rotate-90.png")
                                  .toImage()
                                  .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage unturned = cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(unturned, source);
        // Handle 1 at 180 degrees is 270 + 180 = 450, a turn of 90.
        const QImage quarter =
            screenshotRotateCursor(1, 180).pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QVERIFY(largestChannelDifference(quarter, source.transformed(QTransform().rotate(90))) <= 8);
        // Proves that the picture looks different after a quarter turn; otherwise the check above
        // would also accept an unturned cursor.
        QVERIFY(largestChannelDifference(quarter, source) > 64);
    }
};

QTEST_MAIN(tst_ScreenshotStyle)
#include "tst_ScreenshotStyle.moc"
