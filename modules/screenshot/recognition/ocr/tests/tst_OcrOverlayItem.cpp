// The overlay of line boxes in a real scene: where the boxes land, what they paint in each state,
// and which item a hover or click reaches.

#include "OcrOverlayItem.h"

#include <QApplication>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

namespace {

using Boxes = QList<QRectF>;

// Keeps the order of the boxes, so a box's position in the list is the line index that hitTest and
// the click signals are expected to give.
QList<OcrLine> linesOf(const Boxes& boxes)
{
    QList<OcrLine> lines;
    for (const QRectF& box : boxes)
        lines.append(OcrLine{box, QStringLiteral("text"), 1.0f});
    return lines;
}

// Catches what the overlay lets through.
class ItemBelow : public QGraphicsRectItem
{
public:
    explicit ItemBelow(const QRectF& rect)
        : QGraphicsRectItem(rect)
    {
        // A press with any button that the overlay refuses can land here and be counted.
        setAcceptedMouseButtons(Qt::AllButtons);
        // With no pen and the default empty brush the item paints nothing, so rendered pixels show
        // only the overlay over white.
        setPen(Qt::NoPen);
        // The overlay sits at -0.5. At the default 0 this item would lie above it and take the
        // presses first.
        setZValue(-1);
    }
    int presses = 0;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override
    {
        ++presses;
        event->accept();
    }
};

// A scene with the overlay stacked over an ItemBelow. The scene owns both items once they are
// added, so the raw pointers are not deleted here and stay valid as long as the scene does.
struct OverlayScene {
    QGraphicsScene scene{QRectF(0, 0, 100, 60)};
    ItemBelow* below = new ItemBelow(QRectF(0, 0, 100, 60));
    OcrOverlayItem* overlay = new OcrOverlayItem;

    explicit OverlayScene(const Boxes& boxes)
    {
        scene.setBackgroundBrush(Qt::white);
        scene.addItem(below);
        scene.addItem(overlay);
        // Image pixels are scene pixels here.
        overlay->setLines(linesOf(boxes), QSizeF(100, 60), QRectF(0, 0, 100, 60));
    }

    // Source and target rectangles are equal, so pixel (x, y) of the result shows scene point (x,
    // y) without scaling.
    QImage render()
    {
        QImage image(100, 60, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        scene.render(&painter, QRectF(0, 0, 100, 60), QRectF(0, 0, 100, 60));
        return image;
    }

    // Delivers an event to the scene itself, without a view. The scene picks the receiving item by
    // position, and sendEvent returns only after handling, so the effects can be checked at once.
    void send(QEvent::Type type, const QPointF& pos, Qt::MouseButton button = Qt::NoButton)
    {
        QGraphicsSceneMouseEvent event(type);
        event.setScenePos(pos);
        event.setScreenPos(pos.toPoint());
        event.setButton(button);
        // A move must carry no pressed button: the scene then treats it as hovering and sends
        // hover events to the items.
        event.setButtons(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : Qt::MouseButtons(button));
        event.setButtonDownScenePos(button, pos);
        event.setButtonDownScreenPos(button, pos.toPoint());
        QApplication::sendEvent(&scene, &event);
    }
};

// The box fill over white.
QColor fillOverWhite(int alpha)
{
    // Each channel moves from white towards the fill colour by alpha / 255. With alpha 46, red 61
    // gives 255 - 194 * 46 / 255 = 220; with alpha 70 it gives 202. Blue stays at 255.
    const auto blend = [alpha](int c) { return qRound(255 + (c - 255) * alpha / 255.0); };
    return QColor(blend(61), blend(142), blend(255));
}

// Two steps per channel absorb blending and rounding differences. The plain and hovered fills are
// 18 apart in red, so the tolerance cannot mix them up.
bool near(QRgb got, const QColor& want)
{
    return qAbs(qRed(got) - want.red()) <= 2 && qAbs(qGreen(got) - want.green()) <= 2
           && qAbs(qBlue(got) - want.blue()) <= 2;
}

// Formats the actual colour for QVERIFY2, so a failure shows what was painted.
QByteArray describe(QRgb c)
{
    return QStringLiteral("rgb(%1, %2, %3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c)).toUtf8();
}

} // namespace

class tst_OcrOverlayItem : public QObject
{
    Q_OBJECT
private slots:
    void mapsBoxesOntoTarget_data()
    {
        QTest::addColumn<QSizeF>("imageSize");
        QTest::addColumn<QRectF>("target");
        QTest::addColumn<Boxes>("boxes");
        QTest::addColumn<Boxes>("mapped");
        QTest::addColumn<QRectF>("bounds");

        const Boxes two{QRectF(20, 10, 40, 20), QRectF(100, 100, 60, 30)};
        // Both axes shrink by half and then shift by (10, 5): box (100, 100, 60, 30) becomes (50,
        // 50, 30, 15) and lands at (60, 55).
        QTest::newRow("image shown at half size, offset")
            << QSizeF(200, 160) << QRectF(10, 5, 100, 80) << two
            << Boxes{QRectF(20, 10, 20, 10), QRectF(60, 55, 30, 15)} << QRectF(10, 5, 100, 80);
        // (110, 5, -100, 80) covers the same area as the target above once normalized, so the
        // expected boxes are the same and must not be mirrored.
        QTest::newRow("target with negative width")
            << QSizeF(200, 160) << QRectF(110, 5, -100, 80) << two
            << Boxes{QRectF(20, 10, 20, 10), QRectF(60, 55, 30, 15)} << QRectF(10, 5, 100, 80);
        // The axes scale on their own, here by 3 across and 0.5 down.
        QTest::newRow("stretched unevenly")
            << QSizeF(100, 100) << QRectF(0, 0, 300, 50) << Boxes{QRectF(10, 20, 10, 40)}
            << Boxes{QRectF(30, 10, 30, 20)} << QRectF(0, 0, 300, 50);
        // Outlines straddle the box edge: the bounds take half the hovered pen past the image.
        QTest::newRow("box past the image edge")
            << QSizeF(100, 50) << QRectF(0, 0, 100, 50) << Boxes{QRectF(-4, 10, 30, 10), QRectF(80, 40, 20, 10)}
            << Boxes{QRectF(-4, 10, 30, 10), QRectF(80, 40, 20, 10)} << QRectF(-5, 0, 106, 51);
        // An image side below one pixel gives no usable scale, so no box is kept, yet the bounds
        // are still the target.
        QTest::newRow("image below one pixel wide")
            << QSizeF(0.5, 100) << QRectF(0, 0, 100, 100) << two << Boxes{} << QRectF(0, 0, 100, 100);
        QTest::newRow("image below one pixel high")
            << QSizeF(100, 0) << QRectF(0, 0, 100, 100) << two << Boxes{} << QRectF(0, 0, 100, 100);
        QTest::newRow("empty target")
            << QSizeF(200, 160) << QRectF(30, 40, 0, 80) << two << Boxes{} << QRectF(30, 40, 0, 80);
    }

    void mapsBoxesOntoTarget()
    {
        QFETCH(QSizeF, imageSize);
        QFETCH(QRectF, target);
        QFETCH(Boxes, boxes);
        QFETCH(Boxes, mapped);
        QFETCH(QRectF, bounds);

        OcrOverlayItem item;
        item.setLines(linesOf(boxes), imageSize, target);
        // The bounds join the target with the outlines. In the row past the edge, the left box
        // gives -4 - 1 = -5 and the right one 100 + 1 = 101, hence a width of 106. Nothing is
        // hovered here, but the wider pen counts already.
        QCOMPARE(item.boundingRect(), bounds);
        for (int i = 0; i < mapped.size(); ++i) {
            const QRectF& box = mapped.at(i);
            QCOMPARE(item.hitTest(box.center()), i);
            QCOMPARE(item.hitTest(box.topLeft() + QPointF(0.1, 0.1)), i);
            // A point 0.1 outside lies under the outline but does not hit: only the box itself
            // reacts. The rows keep their boxes apart, so no neighbour can answer instead.
            QCOMPARE(item.hitTest(box.topLeft() - QPointF(0.1, 0.1)), -1);
            QCOMPARE(item.hitTest(box.bottomRight() + QPointF(0.1, 0.1)), -1);
        }
        if (mapped.isEmpty()) {
            // With no mapped boxes to probe, the original centres are used and must find nothing.
            for (const QRectF& box : boxes)
                QCOMPARE(item.hitTest(box.center()), -1);
        }

        // Clearing drops the boxes but keeps the target, so bounds that had grown past the image
        // shrink back to it.
        item.clearLines();
        QCOMPARE(item.boundingRect(), target.normalized());
        for (const QRectF& box : mapped)
            QCOMPARE(item.hitTest(box.center()), -1);
    }

    void overlappingBoxesGoToTheEarlier()
    {
        OcrOverlayItem item;
        item.setLines(linesOf({QRectF(10, 10, 40, 20), QRectF(30, 15, 40, 20)}), QSizeF(100, 60),
                      QRectF(0, 0, 100, 60));
        // (40, 20) is inside both boxes and goes to index 0; (60, 20) is only in the second.
        QCOMPARE(item.hitTest(QPointF(40, 20)), 0);
        QCOMPARE(item.hitTest(QPointF(60, 20)), 1);
    }

    void paintsEachState_data()
    {
        QTest::addColumn<int>("hovered");
        QTest::addColumn<int>("firstFill");
        QTest::addColumn<int>("secondFill");
        // The numbers are fill alphas: 46 for a box at rest, 70 for the hovered one. Index -1
        // means no box is hovered.
        QTest::newRow("none hovered") << -1 << 46 << 46;
        QTest::newRow("first hovered") << 0 << 70 << 46;
        QTest::newRow("second hovered") << 1 << 46 << 70;
    }

    void paintsEachState()
    {
        QFETCH(int, hovered);
        QFETCH(int, firstFill);
        QFETCH(int, secondFill);
        OverlayScene s({QRectF(10, 10, 30, 20), QRectF(60, 10, 30, 20)});
        s.overlay->setHoveredIndex(hovered);
        const QImage image = s.render();

        // The samples are the box centres, well away from the outlines, so only the fill counts.
        // The two white checks below look at the gap between the boxes and at a pixel just beyond
        // the widest outline.
        QVERIFY2(near(image.pixel(25, 20), fillOverWhite(firstFill)), describe(image.pixel(25, 20)));
        QVERIFY2(near(image.pixel(75, 20), fillOverWhite(secondFill)), describe(image.pixel(75, 20)));
        QVERIFY(near(image.pixel(50, 20), Qt::white));
        QVERIFY(near(image.pixel(8, 20), Qt::white));

        // The left edge at x = 10: a 2-unit pen covers pixels 9 and 10 in full, a 1-unit pen half of each.
        const QColor pen(61, 142, 255);
        for (int box = 0; box < 2; ++box) {
            // Gives x = 9 and x = 59, the pixels just left of the box edges at 10 and 60.
            const QRgb outside = image.pixel(box * 50 + 9, 20);
            // With hovered at -1 neither box matches, so both must show the thin outline: a blend
            // that is neither the full pen colour nor white.
            if (box == hovered)
                QVERIFY2(near(outside, pen), describe(outside));
            else
                QVERIFY2(!near(outside, pen) && !near(outside, Qt::white), describe(outside));
        }
    }

    void paintsOnlyInsideItsBounds()
    {
        // Boxes reaching past the image on every side, the first one hovered (the widest pen).
        const Boxes boxes{QRectF(-5, -5, 30, 20), QRectF(60, 30, 50, 40)};
        OcrOverlayItem* item = new OcrOverlayItem;
        // The target starts at (20, 20), so a box at -5 is drawn at 15, inside the rendered image,
        // where any stray pixel can be seen.
        item->setLines(linesOf(boxes), QSizeF(100, 60), QRectF(20, 20, 100, 60));
        item->setHoveredIndex(0);
        QGraphicsScene scene(QRectF(0, 0, 160, 120));
        scene.addItem(item);

        QImage image(160, 120, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        scene.render(&painter, QRectF(0, 0, 160, 120), QRectF(0, 0, 160, 120));
        // Drawing is finished before the pixels are read.
        painter.end();

        // Mapped, the boxes run from (15, 15) to (130, 90). One unit of outline on each side gives
        // 14 to 131 across and 14 to 91 down, so 117 x 77.
        const QRect bounds = item->boundingRect().toAlignedRect();
        int painted = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) == QColor(Qt::white).rgb())
                    continue;
                ++painted;
                QVERIFY2(bounds.contains(x, y), qPrintable(QStringLiteral("painted at %1,%2").arg(x).arg(y)));
            }
        }
        // Without this, an overlay that painted nothing would pass the loop above.
        QVERIFY(painted > 100);
        // Tight: the bounds end where the outermost outline does.
        QCOMPARE(bounds, QRect(14, 14, 117, 77));
    }

    void hoverFollowsThePointer()
    {
        OverlayScene s({QRectF(10, 10, 30, 20), QRectF(30, 15, 30, 20)});
        s.send(QEvent::GraphicsSceneMouseMove, QPointF(35, 20)); // in both: the first wins
        QImage image = s.render();
        // (20, 20) lies only in the first box and (55, 30) only in the second. In the overlap the
        // two fills would blend and match neither expected colour.
        QVERIFY2(near(image.pixel(20, 20), fillOverWhite(70)), describe(image.pixel(20, 20)));
        QVERIFY2(near(image.pixel(55, 30), fillOverWhite(46)), describe(image.pixel(55, 30)));

        s.send(QEvent::GraphicsSceneMouseMove, QPointF(55, 30));
        image = s.render();
        QVERIFY(near(image.pixel(20, 20), fillOverWhite(46)));
        QVERIFY(near(image.pixel(55, 30), fillOverWhite(70)));

        // Leaving the item ends the highlight.
        s.send(QEvent::GraphicsSceneMouseMove, QPointF(250, 250));
        image = s.render();
        QVERIFY(near(image.pixel(55, 30), fillOverWhite(46)));
    }

    void clicksReportTheLine_data()
    {
        QTest::addColumn<QPointF>("pos");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("line");
        QTest::newRow("first box") << QPointF(15, 15) << int(Qt::LeftButton) << 0;
        QTest::newRow("overlap goes to the earlier box") << QPointF(35, 20) << int(Qt::LeftButton) << 0;
        QTest::newRow("second box") << QPointF(55, 30) << int(Qt::LeftButton) << 1;
        // (80, 50) is within the overlay's bounds but in no box, so the overlay has to let the
        // press go on to the next item.
        QTest::newRow("between boxes reaches the item below") << QPointF(80, 50) << int(Qt::LeftButton) << -1;
        QTest::newRow("right button reaches the item below") << QPointF(15, 15) << int(Qt::RightButton) << -1;
    }

    void clicksReportTheLine()
    {
        QFETCH(QPointF, pos);
        QFETCH(int, button);
        QFETCH(int, line);
        OverlayScene s({QRectF(10, 10, 30, 20), QRectF(30, 15, 30, 20)});
        QSignalSpy clicked(s.overlay, &OcrOverlayItem::lineClicked);
        QSignalSpy doubleClicked(s.overlay, &OcrOverlayItem::lineDoubleClicked);
        const auto mouseButton = Qt::MouseButton(button);

        // The order Qt uses for a double click: press, release, double click, release. Exactly one
        // signal of each kind is expected, so the second press must not count as another plain
        // click.
        s.send(QEvent::GraphicsSceneMousePress, pos, mouseButton);
        s.send(QEvent::GraphicsSceneMouseRelease, pos, mouseButton);
        s.send(QEvent::GraphicsSceneMouseDoubleClick, pos, mouseButton);
        s.send(QEvent::GraphicsSceneMouseRelease, pos, mouseButton);

        if (line < 0) {
            QCOMPARE(clicked.count(), 0);
            QCOMPARE(doubleClicked.count(), 0);
            // At least one, not exactly one: QGraphicsItem's default double-click handler calls
            // mousePressEvent, so the counter may rise twice.
            QVERIFY(s.below->presses >= 1);
        } else {
            QCOMPARE(clicked.count(), 1);
            QCOMPARE(clicked.at(0).at(0).toInt(), line);
            QCOMPARE(doubleClicked.count(), 1);
            QCOMPARE(doubleClicked.at(0).at(0).toInt(), line);
            QCOMPARE(s.below->presses, 0);
        }
    }

    void createdByType()
    {
        // Creation through the meta-object works only if the constructor is invokable and matches
        // this argument. There is no scene or parent to own the item, so the scoped pointer
        // deletes it.
        QScopedPointer<QObject> object(OcrOverlayItem::staticMetaObject.newInstance(
            Q_ARG(QGraphicsItem*, nullptr)));
        auto* item = qobject_cast<OcrOverlayItem*>(object.data());
        // newInstance returns null if no constructor matches; stopping here keeps the checks below
        // from using a null pointer.
        QVERIFY(item);
        // These defaults carry the other tests: the stacking above ItemBelow, right clicks passing
        // through, and hover events arriving at all.
        QCOMPARE(item->zValue(), -0.5);
        QCOMPARE(item->acceptedMouseButtons(), Qt::MouseButtons(Qt::LeftButton));
        QVERIFY(item->acceptHoverEvents());
        // Before setLines there is no target, so the item takes up no area.
        QVERIFY(item->boundingRect().isEmpty());
    }
};

QTEST_MAIN(tst_OcrOverlayItem)
#include "tst_OcrOverlayItem.moc"
