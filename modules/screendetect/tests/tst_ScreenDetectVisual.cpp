/*
 * Draws known shapes on an in-memory 800 x 600 desktop and checks which rectangles the visual
 * detector offers around a point. Each test is driven by a table of rows, and the shared helpers
 * build the picture and the request, so no window or screen is involved. The picture keeps its own
 * pixel coordinates, while the request places it in the scene through its bounds.
 */
#include "ScreenDetectVisual.h"

#include <QPainter>
#include <QTest>

namespace {

QImage blankDesktop()
{
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(QColor(240, 240, 240));
    return image;
}

// The default bounds match the size of blankDesktop(), so scene and pixel coordinates coincide
// unless a test passes other bounds.
ScreenDetectRequest requestAt(const QPointF& scenePos, const QRect& bounds = QRect(0, 0, 800, 600))
{
    ScreenDetectRequest r;
    r.scenePos = scenePos;
    r.sceneBounds = bounds;
    return r;
}

// Compares the four edges one by one, so a rectangle of the right size in the wrong place fails
// just as a wrong size does.
bool near(const QRectF& a, const QRectF& b, double tolerance)
{
    return qAbs(a.left() - b.left()) <= tolerance && qAbs(a.top() - b.top()) <= tolerance
        && qAbs(a.right() - b.right()) <= tolerance && qAbs(a.bottom() - b.bottom()) <= tolerance;
}

} // namespace

class tst_ScreenDetectVisual : public QObject
{
    Q_OBJECT
private slots:
    void findsAnOutlinedButton_data()
    {
        QTest::addColumn<QPoint>("origin"); // where the desktop starts in scene coordinates
        QTest::newRow("desktop at origin") << QPoint(0, 0);
        QTest::newRow("desktop left of primary") << QPoint(-800, 100);
    }
    void findsAnOutlinedButton()
    {
        QFETCH(QPoint, origin);
        QImage image = blankDesktop();
        {
            QPainter p(&image);
            p.setPen(QColor(60, 60, 60));
            p.setBrush(QColor(225, 225, 225));
            // A one-pixel pen makes the outline one pixel larger than the given size: 99 x 39
            // covers columns 200 to 299 and rows 200 to 239.
            p.drawRect(200, 200, 99, 39); // a 100 x 40 button
        }
        // Point and bounds move together while the picture stays as it is. With origin (-800, 100)
        // the point is (-550, 320) and the button is expected at (-600, 300).
        const QList<QRectF> rects =
            ScreenDetectVisual::detectVisualRects(requestAt(QPointF(250, 220) + origin, QRect(origin, image.size())), image);
        QVERIFY(!rects.isEmpty());
        QVERIFY(rects.size() <= 6);
        const QRectF button = QRectF(200, 200, 100, 40).translated(origin);
        QVERIFY2(near(rects.first(), button, 4),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(rects.first().x()).arg(rects.first().y())
                                .arg(rects.first().width()).arg(rects.first().height())));
    }

    void skipsShapesThatAreNoTargets_data()
    {
        QTest::addColumn<QRect>("shape");
        QTest::addColumn<bool>("dense");
        QTest::newRow("dense block 80x80") << QRect(300, 250, 80, 80) << true;
        QTest::newRow("strip 400x20") << QRect(200, 300, 400, 20) << false;
        QTest::newRow("strip 600x20, wider than 520") << QRect(100, 300, 600, 20) << false;
    }
    void skipsShapesThatAreNoTargets()
    {
        QFETCH(QRect, shape);
        QImage image = blankDesktop();
        {
            QPainter p(&image);
            QFETCH(bool, dense);
            if (dense) {
                // A checkerboard of 4 x 4 pixel cells, which fills the shape with edges instead of
                // giving it one outline.
                for (int y = shape.top(); y <= shape.bottom(); ++y)
                    for (int x = shape.left(); x <= shape.right(); ++x)
                        image.setPixel(x, y, ((x / 4 + y / 4) % 2) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
            } else {
                p.setPen(QColor(40, 40, 40));
                // The size is cut by one because the pen adds a pixel, so the outline ends exactly
                // on the shape's last row and column.
                p.drawRect(shape.adjusted(0, 0, -1, -1));
            }
        }
        const QList<QRectF> rects = ScreenDetectVisual::detectVisualRects(requestAt(shape.center()), image);
        // Other rectangles may be offered, and an empty list passes too. Only one within 6 pixels
        // of the shape on all four edges fails.
        for (const QRectF& r : rects)
            QVERIFY2(!near(r, shape, 6), "the shape itself must not be offered");
    }

    void refusesUnsuitableInput_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<QPointF>("scenePos");
        QTest::addColumn<QRect>("bounds");
        // An outline surrounds the point (250, 220), so the rows using this picture do not come
        // back empty merely because it is blank.
        QImage outlined = blankDesktop();
        {
            QPainter p(&outlined);
            p.setPen(Qt::black);
            p.drawRect(200, 200, 99, 39);
        }
        QTest::newRow("null image") << QImage() << QPointF(250, 220) << QRect(0, 0, 800, 600);
        QTest::newRow("premultiplied ARGB") << outlined.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                            << QPointF(250, 220) << QRect(0, 0, 800, 600);
        QTest::newRow("invalid bounds") << outlined << QPointF(250, 220) << QRect();
        QTest::newRow("point off the snapshot") << outlined << QPointF(900, 220) << QRect(0, 0, 800, 600);
        // The bounds fit this picture and the point lies inside it, which leaves the width of 6 as
        // the reason for refusal.
        QImage tiny(6, 40, QImage::Format_RGB32);
        tiny.fill(Qt::white);
        QTest::newRow("narrower than 8") << tiny << QPointF(3, 20) << QRect(0, 0, 6, 40);
    }
    void refusesUnsuitableInput()
    {
        QFETCH(QPointF, scenePos);
        QFETCH(QRect, bounds);
        QFETCH(QImage, image);
        QVERIFY(ScreenDetectVisual::detectVisualRects(requestAt(scenePos, bounds),
                                                      image)
                    .isEmpty());
    }
};

QTEST_APPLESS_MAIN(tst_ScreenDetectVisual)
#include "tst_ScreenDetectVisual.moc"
