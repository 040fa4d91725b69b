/*
 * Checks the selection rectangle item at two levels. The handle, resize, cursor and ratio-lock
 * tests build an item on its own, call it directly and compare rectangles or cursor shapes. The
 * last two tests need a GraphicsScene that has captured the desktop, because their results depend
 * on the scene's edges. The fake screen grabber is installed once, before any test runs, so
 * captures in those scenes come from it.
 */
#include "CaptureSceneFixture.h"
#include "GraphicsScene.h"
#include "SelectAreaRectItem.h"

#include <QTest>

// Handles, resizing with and without a locked ratio, and the move clamp of the selection.
class tst_SelectAreaRectItem : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        installFakeScreenGrabber();
    }

    // Handles run clockwise from the top-left corner, with corners at even indexes and edge
    // midpoints at odd ones. For the rect 10, 20, 100 x 50 the top midpoint is 10 + 100 / 2 = 60
    // and the right midpoint is 20 + 50 / 2 = 45.
    void handlesSitOnCornersAndEdges()
    {
        SelectAreaRectItem item(QRectF(10, 20, 100, 50));
        // 65537 is QGraphicsItem::UserType + 1, so a change of the item's type number fails here.
        QCOMPARE(item.type(), 65537);
        QCOMPARE(item.data(kItemKindKey).toInt(), 0);
        const QList<QPointF> expected{{10, 20}, {60, 20}, {110, 20}, {110, 45}, {110, 70}, {60, 70}, {10, 70}, {10, 45}};
        QCOMPARE(item.dragHandles().size(), 8);
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(item.dragHandles()[i]->pos(), expected[i]);
            QCOMPARE(item.dragHandles()[i]->rect(), QRectF(-4, -4, 8, 8));
            QCOMPARE(item.dragHandles()[i]->data(kItemUuidKey), item.data(kItemUuidKey));
        }
    }

    void resize_data()
    {
        QTest::addColumn<QRectF>("start");
        QTest::addColumn<double>("ratio"); // 0: unlocked
        QTest::addColumn<int>("handle");
        QTest::addColumn<QPointF>("delta");
        QTest::addColumn<QRectF>("expected");
        QTest::newRow("free, bottom-right grows") << QRectF(0, 0, 100, 50) << 0.0 << int(DragEllipseItem::BottomRight)
                                                  << QPointF(10, 20) << QRectF(0, 0, 110, 70);
        // The width becomes 100 - 150 = -50. The rect is expected to stay inverted, not
        // normalized.
        QTest::newRow("free, right handle past the left edge inverts")
            << QRectF(0, 0, 100, 50) << 0.0 << int(DragEllipseItem::Right) << QPointF(-150, 0) << QRectF(0, 0, -50, 50);
        QTest::newRow("free, top-left moves two edges") << QRectF(10, 10, 100, 50) << 0.0 << int(DragEllipseItem::TopLeft)
                                                         << QPointF(5, -5) << QRectF(15, 5, 95, 55);
        // The top edge moves down 45, leaving a height of 5, and ratio 2 would give a width of 10.
        // The result is raised to 40 x 20 with the bottom edge still at 50, and the centre follows
        // the sideways drag from x 50 to 53.
        QTest::newRow("ratio 2, top handle at height 5 gives the minimum")
            << QRectF(0, 0, 100, 50) << 2.0 << int(DragEllipseItem::Top) << QPointF(3, 45) << QRectF(33, 30, 40, 20);
        // A width of 5 would mean a height of 10, so the result is raised to 20 x 40. The left
        // edge stays at 0 and the vertical centre stays at 100.
        QTest::newRow("ratio 0.5, right handle to width 5") << QRectF(0, 0, 100, 200) << 0.5 << int(DragEllipseItem::Right)
                                                            << QPointF(-95, 0) << QRectF(0, 80, 20, 40);
    }
    void resize()
    {
        QFETCH(QRectF, start);
        QFETCH(double, ratio);
        QFETCH(int, handle);
        QFETCH(QPointF, delta);
        QFETCH(QRectF, expected);
        SelectAreaRectItem item(start);
        if (ratio > 0)
            item.setAspectRatioLocked(true, ratio);
        item.moveDragEvent(delta, DragEllipseItem::Position(handle));
        QCOMPARE(item.rect(), expected);
    }

    void invertedRectFlipsDiagonalCursors()
    {
        // Dragging the right handle 150 to the left makes the width -50, which mirrors the rect.
        // The top-left handle then sits at the visual top right, so the two diagonal cursor shapes
        // must swap.
        SelectAreaRectItem item(QRectF(0, 0, 100, 50));
        item.moveDragEvent(QPointF(-150, 0), DragEllipseItem::Right);
        QCOMPARE(item.dragHandles()[0]->cursor().shape(), Qt::SizeBDiagCursor);
        QCOMPARE(item.dragHandles()[4]->cursor().shape(), Qt::SizeBDiagCursor);
        QCOMPARE(item.dragHandles()[2]->cursor().shape(), Qt::SizeFDiagCursor);
        QCOMPARE(item.dragHandles()[6]->cursor().shape(), Qt::SizeFDiagCursor);
    }

    void lockRatio_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<double>("stored");
        // A ratio of 0 asks the item to work it out from its rect: 300 / 200 = 1.5. The last check
        // in lockRatio also requires that locking alone leaves the rect unchanged.
        QTest::newRow("ratio from the rect") << QRectF(0, 0, 300, 200) << 0.0 << 1.5;
        QTest::newRow("height 0 falls back to 1") << QRectF(0, 0, 300, 0) << 0.0 << 1.0;
        QTest::newRow("given ratio") << QRectF(0, 0, 300, 200) << 4.0 / 3 << 4.0 / 3;
    }
    void lockRatio()
    {
        QFETCH(QRectF, rect);
        QFETCH(double, ratio);
        QFETCH(double, stored);
        SelectAreaRectItem item(rect);
        item.setAspectRatioLocked(true, ratio);
        QCOMPARE(item.aspectRatio(), stored);
        QCOMPARE(item.rect(), rect);
    }

    void squarePresetStaysOnTheDesktop()
    {
        GraphicsScene scene(nullptr, nullptr);
        scene.captureDesktop();
        const QRectF desktop = scene.sceneRect();
        // The preset touches the bottom-right corner of the desktop. Making it square keeps the
        // width of 300 and raises the height from 200 to 300, which must grow upwards because
        // there is no room below.
        scene.applyPresetSelectionRect(QRectF(desktop.right() - 300, desktop.bottom() - 200, 300, 200), false);
        scene.selectAreaRectItem->applySelectionAspectRatio(true, 1.0);
        QCOMPARE(scene.selectAreaRectItem->rect(), QRectF(desktop.right() - 300, desktop.bottom() - 300, 300, 300));
    }

    void movingStopsAtTheDesktopEdge()
    {
        GraphicsScene scene(nullptr, nullptr);
        scene.captureDesktop();
        scene.applyPresetSelectionRect(QRectF(10, 10, 100, 100), false);
        SelectAreaRectItem* item = scene.selectAreaRectItem;
        // The rect starts at x 10, so this move would put its left edge at -40; the clamp holds it
        // at 0. The later move far to the right must stop with the right edge on the scene's edge.
        item->setPos(-50, 0);
        QCOMPARE(item->sceneSelectionRect().left(), 0.0);
        item->setPos(100000, 0);
        QCOMPARE(item->sceneSelectionRect().right(), scene.sceneRect().right());
    }
};

QTEST_MAIN(tst_SelectAreaRectItem)
#include "tst_SelectAreaRectItem.moc"
