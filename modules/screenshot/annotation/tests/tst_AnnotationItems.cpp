/*
 * Runs the annotation items through real mouse and key events and reads the outcome from the
 * scene's m_itemList, from item geometry and from exported pixels. Tools are chosen by number: 103
 * to 110 draw, 100 means no tool. Each test builds its own AnnotationScene, which captures the
 * desktop in its constructor, so a test that wants another desktop image must set it on m_grabber
 * first. A text edit is ended by sending FocusOut to its editor, since most tests have no window
 * that could lose focus. The template and static helpers at the top are shared by several tests.
 */
#include "AnnotationSceneFixture.h"
#include "GraphicsView.h"

#include "AnnotationHandleGeometry.h"
#include "ArrowItem.h"
#include "EllipseItem.h"
#include "MosaicRectItem.h"
#include "PathItem.h"
#include "RectItem.h"
#include "SerialNumberItem.h"
#include "TextItem.h"

#include <QGraphicsProxyWidget>
#include <QInputMethodEvent>
#include <QPainter>
#include <QSet>
#include <QSignalSpy>
#include <QTextEdit>
#include <QTest>

// Drawing, picking, editing, undo and export of the annotation items on an offscreen capture.
class tst_AnnotationItems : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeScreenGrabber> m_grabber;
    // Tool choices are written to the settings file; each test run keeps its own.
    QTemporaryDir m_appRoot;
    // A middle grey fails the colour checks used further down: red over 170 for text, all channels
    // over 200 for light parts. What passes them was drawn by the scene and is not desktop.
    const QRgb kDesktop = qRgb(0x80, 0x80, 0x80);

    // Has an effect only on scenes built afterwards, because a scene takes its desktop when it is
    // constructed.
    void useGreyDesktop()
    {
        QImage grey(1920, 1080, QImage::Format_RGB32);
        grey.fill(kDesktop);
        m_grabber->setImage(grey);
    }

    // Calls moveDragEvent directly on an item in a bare scene, without tool, selection or mouse
    // events, so only the resize arithmetic is under test. QFETCH reads the current row of the
    // test function that called the helper, which must therefore supply the position, delta and
    // resized columns.
    template <class Item>
    void dragBoxHandle()
    {
        QFETCH(int, position);
        QFETCH(QPointF, delta);
        QFETCH(QRectF, resized);
        QGraphicsScene scene;
        auto* item = new Item(QRectF(100, 100, 100, 100));
        scene.addItem(item);
        item->moveDragEvent(delta, DragEllipseItem::Position(position));
        QCOMPARE(item->rect(), resized);
    }

    // Sends edgeCheckEvent to the item itself and follows one item through a fixed series of
    // states: unpicked, picked on the outline, rotated, dropped. Each step starts from the state
    // the step before it left, so the order matters.
    template <class Item>
    void pressBoxHandles()
    {
        QGraphicsScene scene;
        auto* item = new Item(QRectF(100, 100, 100, 100));
        scene.addItem(item);
        item->setFlag(QGraphicsItem::ItemIsSelectable); // as the draw controller leaves a finished item
        item->completeCreateEvent();
        const QList<DragEllipseItem*>& handles = item->dragHandles();
        // The list order is part of what is checked: index 0 is the top-left corner and index 4
        // the bottom-right one.
        QCOMPARE(handles.size(), 8);
        QVERIFY(!item->data(kItemUuidKey).toString().isEmpty());
        for (DragEllipseItem* handle : handles) {
            QCOMPARE(handle->dragStatus(), StateMachine::DragAllowed);
            QCOMPARE(handle->data(kItemUuidKey), item->data(kItemUuidKey));
        }

        // Inside, away from the outline, with hidden handles: not picked.
        item->edgeCheckEvent(MouseEventType::Press, QPointF(150, 150));
        QVERIFY(!item->isSelected());
        // The hover value is 1 while the pointer is on something that grabs the item, and 2 when
        // it is not. Other tests set 2 by hand to get rid of the hover drawing.
        QCOMPARE(item->data(kItemHoverKey).toInt(), 2);

        // On the outline: picked, movable, handles at the corners and edge midpoints.
        item->edgeCheckEvent(MouseEventType::Press, QPointF(150, 100));
        QVERIFY(item->isSelected());
        QVERIFY(item->flags() & QGraphicsItem::ItemIsMovable);
        QCOMPARE(item->data(kItemHoverKey).toInt(), 1);
        QVERIFY(!item->isRotating());
        QCOMPARE(handles.first()->pos(), QPointF(100, 100));
        QCOMPARE(handles.at(4)->pos(), QPointF(200, 200));
        for (DragEllipseItem* handle : handles)
            QVERIFY(handle->isVisible());
        item->edgeCheckEvent(MouseEventType::Release, QPointF(150, 100));

        // The ring outside the top-left handle turns it a quarter round the centre.
        const QPointF centre(150, 150), start(86, 86);
        // A quarter turn about the centre swaps the offset's parts and negates one: (-64, -64)
        // becomes (64, -64), so the pointer goes from (86, 86) to (214, 86). With y pointing down
        // that is clockwise, which Qt counts as +90 degrees.
        const QPointF turned = centre + QPointF(-(start - centre).y(), (start - centre).x());
        item->edgeCheckEvent(MouseEventType::Press, start);
        QVERIFY(item->isRotating());
        QVERIFY(item->isSelected());
        item->edgeCheckEvent(MouseEventType::Move, turned);
        // The angle comes out of floating point, so half a degree of difference is allowed.
        QVERIFY2(std::abs(item->rotation() - 90) < 0.5, qPrintable(QString::number(item->rotation())));
        item->edgeCheckEvent(MouseEventType::Release, turned);
        QVERIFY(!item->isRotating());

        // Far away: deselected, not movable, handles hidden.
        item->edgeCheckEvent(MouseEventType::Press, QPointF(-1e12, -1e12));
        QVERIFY(!item->isSelected());
        QVERIFY(!(item->flags() & QGraphicsItem::ItemIsMovable));
        QCOMPARE(item->data(kItemHoverKey).toInt(), 2);
        for (DragEllipseItem* handle : handles)
            QVERIFY(!handle->isVisible());
    }


    // One finished item of a kind, and a scene point that grabs it (a press there picks it).
    static QGraphicsItem* drawKind(AnnotationScene& a, const QString& kind, QPointF* grab)
    {
        // The grab point has to suit the kind. A mosaic is taken by its inside, a rectangle and an
        // ellipse only by their outline: (220, 150) lies on the box's top edge and (150, 200) on
        // the ellipse's leftmost point. The pen is taken at the start of its stroke and the arrow
        // on its line. A name that matches no branch draws nothing.
        if (kind == QLatin1String("mosaic")) {
            a.chooseTool(110);
            a.drag(QPointF(150, 150), QPointF(300, 250));
            *grab = QPointF(220, 200);
        } else if (kind == QLatin1String("rectangle")) {
            a.chooseTool(103);
            a.drag(QPointF(150, 150), QPointF(300, 250));
            *grab = QPointF(220, 150);
        } else if (kind == QLatin1String("ellipse")) {
            a.chooseTool(104);
            a.drag(QPointF(150, 150), QPointF(300, 250));
            *grab = QPointF(150, 200);
        } else if (kind == QLatin1String("pen")) {
            a.chooseTool(106);
            a.drag(QPointF(150, 150), QPointF(300, 250), 8);
            *grab = QPointF(150, 150);
        } else if (kind == QLatin1String("arrow")) {
            a.chooseTool(105);
            a.drag(QPointF(150, 200), QPointF(300, 200));
            *grab = QPointF(220, 200);
        } else if (kind == QLatin1String("text")) {
            a.chooseTool(107);
            a.press(QPointF(200, 200));
            a.release(QPointF(200, 200));
            auto* text = static_cast<TextItem*>(a.scene.m_itemList.last());
            text->editor()->setPlainText(QStringLiteral("secret text"));
            // Ends the edit, which copies the editor's text into the item. Until then
            // sceneBoundingRect below would describe an item still being edited.
            QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
            QApplication::sendEvent(text->editor(), &out);
            *grab = text->sceneBoundingRect().center();
        } else if (kind == QLatin1String("serial number")) {
            a.chooseTool(108);
            a.press(QPointF(200, 200));
            a.release(QPointF(200, 200));
            *grab = QPointF(200, 200); // the disc; beside it lies the marker's text
        }
        // Some kinds stay picked after they are drawn, the mosaic region and the marker among
        // them. Dropping the tool and the selection gives callers the same starting state for each
        // kind.
        a.chooseTool(100);
        for (QGraphicsItem* entry : a.scene.m_itemList)
            entry->setSelected(false);
        // A null result means that nothing was drawn; callers check for it before they use the
        // item.
        return a.scene.m_itemList.isEmpty() ? nullptr : a.scene.m_itemList.last();
    }

    // Where an item shows on the scene: its rectangle or line, else a fixed square of its own
    // coordinates (what it draws there changes with hover and editing, its place does not).
    static QPolygonF placeOf(const QGraphicsItem* item)
    {
        // For a text or a marker this square stands in for the shape. Mapped to the scene it still
        // shows each move and rotation, but not a change of size. The result is a polygon and not
        // a rectangle, so a turned item compares as different from an unturned one.
        QRectF own(0, 0, 10, 10);
        if (auto* box = dynamic_cast<const QGraphicsRectItem*>(item))
            own = box->rect();
        else if (auto* line = dynamic_cast<const QGraphicsLineItem*>(item))
            own = QRectF(line->line().p1(), line->line().p2());
        return item->mapToScene(own);
    }

private slots:
    // Runs once, before the first test. The environment variable and the test mode are set before
    // any scene exists, so that no scene starts out with the user's own settings. QTemporaryDir
    // removes its folder when the test object is destroyed.
    void initTestCase()
    {
        qputenv("OPALYN_CI_TEST_APP_ROOT", m_appRoot.path().toUtf8());
        QStandardPaths::setTestModeEnabled(true);
        m_grabber = installFakeScreenGrabber();
    }
    // Qt Test calls this before each test function and again before each data row, so a pattern
    // desktop set by one test does not carry over to the next.
    void init() { useGreyDesktop(); }

    void drawEachKind_data()
    {
        // The kind is the number stored under kItemKindKey, the item type is the class. Both are
        // needed: mosaic and eraser are the same class, MosaicRectItem, and differ only in their
        // kind, 8 against 9.
        QTest::addColumn<int>("tool");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("itemType");
        QTest::newRow("rectangle") << 103 << 2 << int(RectItem::Type);
        QTest::newRow("ellipse") << 104 << 3 << int(EllipseItem::Type);
        QTest::newRow("arrow") << 105 << 4 << int(ArrowItem::Type);
        QTest::newRow("pen") << 106 << 5 << int(PathItem::Type);
        QTest::newRow("mosaic") << 110 << 8 << int(MosaicRectItem::Type);
        QTest::newRow("eraser") << 109 << 9 << int(MosaicRectItem::Type);
    }
    void drawEachKind()
    {
        QFETCH(int, tool);
        QFETCH(int, kind);
        QFETCH(int, itemType);
        AnnotationScene a;
        // The signal is expected only when the answer changes: once with true for the first item,
        // and once with false when undo empties the list.
        QSignalSpy undo(&a.scene, &GraphicsScene::undoAvailabilityChanged);
        a.chooseTool(tool);
        a.drag(QPointF(150, 150), QPointF(250, 220));
        QCOMPARE(a.scene.m_itemList.size(), 1);
        QGraphicsItem* item = a.scene.m_itemList.first();
        QCOMPARE(item->data(kItemKindKey).toInt(), kind);
        QCOMPARE(item->type(), itemType);
        QCOMPARE(undo.size(), 1);
        QCOMPARE(undo.first().first().toBool(), true);
        QVERIFY(a.scene.undoLastDrawItem());
        QVERIFY(a.scene.m_itemList.isEmpty());
        QCOMPARE(undo.size(), 2);
        QCOMPARE(undo.last().first().toBool(), false);
        // With nothing left to take back, undo reports false.
        QVERIFY(!a.scene.undoLastDrawItem());
    }

    void tooSmallOrOutsideCreatesNothing_data()
    {
        // Three ways to draw nothing: a box of 1 by 1, a pen stroke that ends 2 px from where it
        // began, and a box that lies wholly above and left of the selection, which starts at (100,
        // 100).
        QTest::addColumn<int>("tool");
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        QTest::newRow("rectangle click") << 103 << QPointF(150, 150) << QPointF(151, 151);
        QTest::newRow("pen back to its start") << 106 << QPointF(150, 150) << QPointF(152, 150);
        QTest::newRow("rectangle outside the selection") << 103 << QPointF(20, 20) << QPointF(80, 80);
    }
    void tooSmallOrOutsideCreatesNothing()
    {
        QFETCH(int, tool);
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        AnnotationScene a;
        QSignalSpy undo(&a.scene, &GraphicsScene::undoAvailabilityChanged);
        a.chooseTool(tool);
        a.drag(from, to);
        QVERIFY(a.scene.m_itemList.isEmpty());
        QCOMPARE(undo.size(), 0);
        // An abandoned item could be missing from m_itemList and still sit on the scene, so the
        // scene itself is searched as well. The search goes by a range of type numbers and so
        // depends on the annotation types lying between RectItem and MosaicRectItem.
        int annotations = 0;
        for (QGraphicsItem* item : a.scene.items())
            annotations += item->type() >= RectItem::Type && item->type() <= MosaicRectItem::Type;
        QCOMPARE(annotations, 0);
    }

    void rectangleIsCutAtTheSelectionArrowIsNot()
    {
        AnnotationScene a;
        a.chooseTool(103);
        a.drag(QPointF(450, 350), QPointF(600, 500));
        auto* rect = static_cast<RectItem*>(a.scene.m_itemList.first());
        // The selection ends at (500, 400), so a box begun at (450, 350) keeps 50 by 50 of the 150
        // by 150 that was dragged. The arrow below keeps its end at x 600, which is 100 px past
        // the frame.
        QCOMPARE(rect->rect(), QRectF(450, 350, 50, 50));
        a.chooseTool(105);
        a.drag(QPointF(450, 150), QPointF(600, 150));
        auto* arrow = static_cast<ArrowItem*>(a.scene.m_itemList.last());
        QCOMPARE(arrow->arrowLineValue().p2(), QPointF(600, 150));
    }

    void pickMoveResizeRotateRectangle()
    {
        AnnotationScene a;
        a.chooseTool(103);
        a.drag(QPointF(200, 200), QPointF(300, 300));
        auto* rect = static_cast<RectItem*>(a.scene.m_itemList.first());
        // A freshly drawn rectangle shows no handles. They appear only once it is picked, which is
        // why a press on the outline has to come first.
        QVERIFY(!rect->dragHandles().first()->isVisible());

        // A press on the outline picks it (handles, selection, no tool any more) and drags it.
        a.press(QPointF(230, 200));
        QVERIFY(rect->isSelected());
        QVERIFY(rect->dragHandles().first()->isVisible());
        QCOMPARE(int(a.scene.drawType), 100);
        // Once the item holds the mouse, Qt passes the following moves to it even when the pointer
        // leaves its shape.
        QCOMPARE(a.scene.mouseGrabberItem(), static_cast<QGraphicsItem*>(rect));
        a.move(QPointF(235, 205));
        a.move(QPointF(240, 210));
        a.release(QPointF(240, 210));
        // The drag of (10, 10) goes into pos() while rect() keeps its own coordinates. Code that
        // needs the place on the scene has to map through the item, as the steps below do.
        QCOMPARE(rect->pos(), QPointF(10, 10));
        QCOMPARE(rect->rect(), QRectF(200, 200, 100, 100));

        // The bottom-right handle resizes.
        a.press(QPointF(310, 310));
        a.move(QPointF(330, 340));
        a.release(QPointF(330, 340));
        // The corner is at (310, 310) and not (300, 300) because of the earlier move. Dragging it
        // 20 right and 30 down makes 120 by 130, and the top-left corner stays where it was.
        QCOMPARE(rect->rect(), QRectF(200, 200, 120, 130));

        // The ring outside the top-left handle rotates around the centre.
        const QPointF corner = rect->mapToScene(rect->rect().topLeft());
        // 14 px left and 14 px up is about 19.8 px from the corner, well inside the rotate ring
        // that handleRingGeometry pins down between 6 and 32 px.
        a.press(corner + QPointF(-14, -14));
        const QPointF centre = rect->mapToScene(rect->boundingRect().center());
        const QPointF start = corner + QPointF(-14, -14) - centre;
        // The same swap of offset parts as in pressBoxHandles, here driven through the scene's
        // mouse events instead of direct calls.
        const QPointF turned(-start.y(), start.x()); // a quarter turn
        a.move(centre + turned);
        a.release(centre + turned);
        QVERIFY2(std::abs(rect->rotation() - 90) < 0.5, qPrintable(QString::number(rect->rotation())));
    }

    void ellipseAndArrowHandles()
    {
        AnnotationScene a;
        a.chooseTool(104);
        a.drag(QPointF(150, 150), QPointF(350, 250));
        auto* ellipse = static_cast<EllipseItem*>(a.scene.m_itemList.first());
        QVERIFY(ellipse->hitTestEditRegion(QPointF(350, 200)));     // on the curve
        QVERIFY(!ellipse->hitTestEditRegion(QPointF(150, 150)));    // far corner, handles hidden
        a.press(QPointF(350, 200));
        a.release(QPointF(350, 200));
        // This click only picks the ellipse and brings up its handles. The next press is at the
        // very same point but now finds the right handle there, so it resizes where it would
        // otherwise have moved the ellipse.
        QVERIFY(ellipse->isSelected());
        a.press(QPointF(350, 200)); // right handle
        a.move(QPointF(380, 200));
        a.release(QPointF(380, 200));
        // Only the right edge follows the pointer: 30 px more width, with the left edge, top and
        // height unchanged.
        QCOMPARE(ellipse->rect(), QRectF(150, 150, 230, 100));

        a.chooseTool(105);
        a.drag(QPointF(150, 350), QPointF(300, 350));
        auto* arrow = static_cast<ArrowItem*>(a.scene.m_itemList.last());
        a.press(QPointF(200, 350));
        a.release(QPointF(200, 350));
        // The arrow's end handle has to be visible before it can be dragged, hence the click on
        // the line first.
        QVERIFY(arrow->endHandle()->isVisible());
        a.press(QPointF(300, 350));
        a.move(QPointF(310, 360));
        a.release(QPointF(310, 360));
        // The start point stays at (150, 350); only the end goes to the place where the pointer
        // let go.
        QCOMPARE(arrow->arrowLineValue(), QLineF(150, 350, 310, 360));
    }

    // Rectangle and ellipse share their handles: each handle resizes, picks and rotates both alike.
    void boxHandleDragEachKind_data()
    {
        QTest::addColumn<int>("itemType");
        QTest::addColumn<int>("position");
        QTest::addColumn<QPointF>("delta");
        QTest::addColumn<QRectF>("resized");
        const QPointF d(10, 20);
        // The list follows the position codes 0 to 7, clockwise from the top-left corner. A corner
        // uses both parts of the delta (10, 20), an edge midpoint only one. Code 0 moves the
        // top-left corner to (110, 120) and leaves 90 by 80, while code 1, the top edge, takes
        // just the 20 and gives 100 by 80.
        const QList<QRectF> expected = {QRectF(110, 120, 90, 80), QRectF(100, 120, 100, 80), QRectF(100, 120, 110, 80),
                                        QRectF(100, 100, 110, 100), QRectF(100, 100, 110, 120), QRectF(100, 100, 100, 120),
                                        QRectF(110, 100, 90, 120), QRectF(110, 100, 90, 100)};
        for (int type : {int(RectItem::Type), int(EllipseItem::Type)}) {
            const char* kind = type == RectItem::Type ? "rectangle" : "ellipse";
            for (int code = 0; code < 8; ++code)
                QTest::addRow("%s handle %d", kind, code) << type << code << d << expected[code];
            // LineStart is an arrow's handle and not one of the eight on a box, so the rectangle
            // has to stay as it is.
            QTest::addRow("%s no handle", kind) << type << int(DragEllipseItem::LineStart) << d << QRectF(100, 100, 100, 100);
        }
        // Code 2 is the top-right handle. Pulled 150 left on a box 100 wide it passes the left
        // edge, and the width becomes 100 - 150 = -50. The rectangle is expected to stay like that
        // during a drag and not to be normalized.
        QTest::addRow("rectangle crossed") << int(RectItem::Type) << 2 << QPointF(-150, 0) << QRectF(100, 100, -50, 100);
        QTest::addRow("ellipse crossed") << int(EllipseItem::Type) << 2 << QPointF(-150, 0) << QRectF(100, 100, -50, 100);
    }
    void boxHandleDragEachKind()
    {
        QFETCH(int, itemType);
        // The row's item type is only known at run time, so it chooses here between the two
        // compiled versions of the helper.
        itemType == RectItem::Type ? dragBoxHandle<RectItem>() : dragBoxHandle<EllipseItem>();
    }

    void boxHandlePressEachKind_data()
    {
        QTest::addColumn<int>("itemType");
        for (int type : {int(RectItem::Type), int(EllipseItem::Type)})
            QTest::addRow("%s", type == RectItem::Type ? "rectangle" : "ellipse") << type;
    }
    void boxHandlePressEachKind()
    {
        QFETCH(int, itemType);
        itemType == RectItem::Type ? pressBoxHandles<RectItem>() : pressBoxHandles<EllipseItem>();
    }

    void mosaicRegionResizesAndRotatesThroughItsHandles()
    {
        AnnotationScene a;
        a.chooseTool(110);
        a.drag(QPointF(150, 150), QPointF(250, 250));
        auto* region = static_cast<MosaicRectItem*>(a.scene.m_itemList.first());
        // Unlike a rectangle, a mosaic region is picked as soon as it is drawn: its handles show
        // and the tool is put back to 100, so the handle drag can follow without a click in
        // between.
        QVERIFY(region->isSelected());
        QVERIFY(region->hasVisibleEditHandles());
        QCOMPARE(int(a.scene.drawType), 100);
        // 8 units outside the drawn circle still grabs the handle.
        a.press(QPointF(256, 256));
        a.move(QPointF(266, 276));
        a.release(QPointF(266, 276));
        // The size follows the pointer's travel and not its position. A travel of (10, 20) turns
        // 100 by 100 into 110 by 120; had the corner jumped to the pointer it would have been 116
        // by 126.
        QCOMPARE(region->rect(), QRectF(150, 150, 110, 120));
        // The ring beyond the top-left handle turns it.
        const QPointF centre = region->mapToScene(region->rect().center());
        // 14 px up and left of the region's corner at (150, 150). The resize kept that corner in
        // place, so the ring is still there.
        const QPointF start(136, 136);
        a.press(start);
        const QPointF v = start - centre;
        a.move(centre + QPointF(-v.y(), v.x()));
        a.release(centre + QPointF(-v.y(), v.x()));
        QVERIFY2(std::abs(region->rotation() - 90) < 0.5, qPrintable(QString::number(region->rotation())));
    }

    // The selection's handles are annotation handles on a scene item: the drag goes through the scene.
    void selectionResizesThroughItsHandle()
    {
        AnnotationScene a;
        a.drag(QPointF(500, 400), QPointF(540, 430));
        // No tool is chosen, so the drag is free to take the selection's bottom-right handle at
        // (500, 400). Moving it by (40, 30) makes 400 by 300 into 440 by 330.
        QCOMPARE(a.scene.selectAreaRectItem->sceneSelectionRect(), QRectF(100, 100, 440, 330));
    }

    // An item of each kind is picked beside the selection's right handle, within reach of its own
    // handles, rotate ring or drag region; a drag that starts on the selection's handle resizes
    // the selection and nothing else, and leaves no step for undo to take back.
    void selectionHandleDragMovesOnlyTheSelection_data()
    {
        // The names are matched by the chain of branches in the test, where the marker falls into
        // the final else. A new name without a branch of its own would be drawn as a marker.
        QTest::addColumn<QString>("kind");
        for (const char* kind : {"rectangle", "ellipse", "arrow", "pen", "text", "marker", "mosaic"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    void selectionHandleDragMovesOnlyTheSelection()
    {
        QFETCH(QString, kind);
        AnnotationScene a; // selection (100, 100, 400, 300): its right handle sits at (500, 250)
        const QPointF handle(500, 250);
        QPointF grab;
        if (kind == QLatin1String("rectangle") || kind == QLatin1String("ellipse") || kind == QLatin1String("mosaic")) {
            // The box's bottom-right corner lies 20 px left of the handle.
            a.chooseTool(kind == QLatin1String("rectangle") ? 103 : kind == QLatin1String("ellipse") ? 104 : 110);
            a.drag(QPointF(400, 200), QPointF(480, 250));
            grab = kind == QLatin1String("mosaic") ? QPointF(440, 225) : QPointF(440, 200);
        } else if (kind == QLatin1String("arrow")) {
            // The arrow's end lies 14 px from the selection's handle, the pen stroke's end 12 px
            // and the marker's centre 28 px. Each is close enough for the item and the selection
            // to compete for the press.
            a.chooseTool(105);
            a.drag(QPointF(380, 250), QPointF(486, 250));
            grab = QPointF(430, 250);
        } else if (kind == QLatin1String("pen")) {
            a.chooseTool(106);
            a.drag(QPointF(380, 230), QPointF(488, 250), 8);
            grab = QPointF(380, 230);
        } else if (kind == QLatin1String("text")) {
            a.chooseTool(107);
            a.press(QPointF(440, 240));
            a.release(QPointF(440, 240));
            auto* text = static_cast<TextItem*>(a.scene.m_itemList.last());
            text->editor()->setPlainText(QStringLiteral("Edge"));
            QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
            QApplication::sendEvent(text->editor(), &out);
            grab = text->sceneBoundingRect().center();
        } else {
            a.chooseTool(108);
            a.press(QPointF(472, 250));
            a.release(QPointF(472, 250));
            // The label editor may open only after events have been processed, so they are
            // processed first and the editor is closed afterwards. In the other order it could
            // still appear and take part in the drag.
            QCoreApplication::processEvents();
            a.scene.closeEmptyMarkerLabelEditor();
            grab = QPointF(472, 250);
        }
        a.chooseTool(100);
        QCOMPARE(a.scene.m_itemList.size(), 1);
        QGraphicsItem* item = a.scene.m_itemList.first();
        // Confirms that the grab point really hits the item. Without this a missed click would
        // leave the item unpicked, and the test would pass without any competition for the handle.
        QVERIFY(a.scene.pickTopmostDeletableItemAt(grab) == item);
        a.press(grab);
        a.release(grab);

        // Position, rotation, bounds and picked state are compared together: a resize would show
        // only in the bounds, a rotation by the ring in the angle, and a lost pick only in the
        // last field.
        struct Place
        {
            QPointF pos;
            qreal rotation;
            QRectF bounds;
            bool selected;
            bool operator==(const Place& o) const
            {
                return pos == o.pos && rotation == o.rotation && bounds == o.bounds && selected == o.selected;
            }
        };
        const auto placeNow = [item] {
            return Place{item->pos(), item->rotation(), item->sceneBoundingRect(), item->isSelected()};
        };
        // Taken after the pick, so the selected state and any change of bounds that comes with it
        // are already part of the reference.
        const Place before = placeNow();
        a.drag(handle, handle + QPointF(40, 10));
        // The right handle moves one edge only. Of the drag (40, 10) the 40 widens the selection
        // to 440 and the 10 is ignored.
        QCOMPARE(a.scene.selectAreaRectItem->sceneSelectionRect(), QRectF(100, 100, 440, 300));
        const Place after = placeNow();
        QVERIFY2(after == before,
                 qPrintable(QStringLiteral("moved from %1,%2 turned %3 to %4,%5 turned %6")
                                .arg(before.pos.x()).arg(before.pos.y()).arg(before.rotation)
                                .arg(after.pos.x()).arg(after.pos.y()).arg(after.rotation)));
        // The drag was no annotation step: undo takes back the item itself, the selection stays.
        QVERIFY(a.scene.undoLastDrawItem());
        QVERIFY(a.scene.m_itemList.isEmpty());
        QCOMPARE(a.scene.selectAreaRectItem->sceneSelectionRect(), QRectF(100, 100, 440, 300));
    }

    // A handle dragged onto the screen's last column or row takes it in, as a fresh drag does.
    // Negative coordinates count from the screen's far edges (its last pixel is (-1, -1)), and so
    // do sizes of zero and below (0: up to the edge).
    void handleReachesTheLastColumnAndRow_data()
    {
        // Only the columns to and resized use coordinates counted from the far edge. The test
        // turns them into real ones once the size of the screen is known, which keeps the rows
        // independent of it.
        QTest::addColumn<QRectF>("selection");
        QTest::addColumn<QPointF>("handle");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<QRectF>("resized");
        QTest::newRow("bottom-right handle to the last pixel")
            << QRectF(100, 100, 200, 150) << QPointF(300, 250) << QPointF(-1, -1) << QRectF(100, 100, 0, 0);
        QTest::newRow("right handle to the last column")
            << QRectF(100, 100, 200, 150) << QPointF(300, 175) << QPointF(-1, 175) << QRectF(100, 100, 0, 150);
        QTest::newRow("bottom handle to the last row")
            << QRectF(100, 100, 200, 150) << QPointF(200, 250) << QPointF(200, -1) << QRectF(100, 100, 200, 0);
        QTest::newRow("top-right handle to the last column")
            << QRectF(100, 100, 200, 150) << QPointF(300, 100) << QPointF(-1, 80) << QRectF(100, 80, 0, 170);
        QTest::newRow("bottom-left handle to the last row")
            << QRectF(100, 100, 200, 150) << QPointF(100, 250) << QPointF(90, -1) << QRectF(90, 100, 210, 0);
        QTest::newRow("short of the last column")
            << QRectF(100, 100, 200, 150) << QPointF(300, 175) << QPointF(-2, 175) << QRectF(100, 100, -2, 150);
    }
    void handleReachesTheLastColumnAndRow()
    {
        QFETCH(QRectF, selection);
        QFETCH(QPointF, handle);
        QFETCH(QPointF, to);
        QFETCH(QRectF, resized);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // On a screen 1000 wide that starts at 0, x = -1 becomes 999, the last column. Values of
        // zero and above pass through, so a point may mix both kinds.
        const auto fromEnd = [&screen](QPointF p) {
            if (p.x() < 0)
                p.setX(screen.x() + screen.width() + p.x());
            if (p.y() < 0)
                p.setY(screen.y() + screen.height() + p.y());
            return p;
        };
        // On that same screen a width of 0 puts the right edge at 1000, one past the last column:
        // a pointer at 999 takes that column in. The row with -2 ends at 998, so one pixel further
        // in the edge stays exactly at the pointer.
        if (resized.width() <= 0)
            resized.setRight(screen.x() + screen.width() + resized.width());
        if (resized.height() <= 0)
            resized.setBottom(screen.y() + screen.height() + resized.height());
        AnnotationScene a(selection);
        a.drag(handle, fromEnd(to));
        QCOMPARE(a.scene.selectAreaRectItem->sceneSelectionRect(), resized);
        // The whole-pixel rectangle that export uses has to agree with the one on the scene.
        QCOMPARE(a.scene.selectAreaRectItem->selectedGlobalRect(), resized.toRect());
    }

    void topmostItemIsPicked()
    {
        AnnotationScene a;
        a.chooseTool(103);
        a.drag(QPointF(150, 150), QPointF(300, 300));
        a.drag(QPointF(170, 170), QPointF(300, 250)); // shares the first one's right edge
        QCOMPARE(a.scene.m_itemList.size(), 2);
        // Both outlines pass through (300, 200): the first box has its right edge there from y 150
        // to 300, the second from 170 to 250. The item drawn later lies on top and has to win.
        QCOMPARE(a.scene.pickTopmostDeletableItemAt(QPointF(300, 200)), a.scene.m_itemList.last());
        QCOMPARE(a.scene.pickTopmostDeletableItemAt(QPointF(150, 200)), a.scene.m_itemList.first());
        QCOMPARE(a.scene.pickTopmostDeletableItemAt(QPointF(230, 280)), nullptr); // inside, far from edges
        QVERIFY(a.scene.undoLastDrawItem());
        // The same point finds the first box once the second is gone, so the one below was hidden
        // by the order alone.
        QCOMPARE(a.scene.pickTopmostDeletableItemAt(QPointF(300, 200)), a.scene.m_itemList.first());
    }

    void undoFreesTheItem()
    {
        AnnotationScene a;
        a.chooseTool(107);
        a.press(QPointF(200, 200));
        a.release(QPointF(200, 200));
        // QPointer turns null when the object is destroyed. It shows that undo really deletes the
        // text, even one whose editor is still open, and does not merely take it off the scene.
        QPointer<TextItem> text = static_cast<TextItem*>(a.scene.m_itemList.first());
        QVERIFY(a.scene.undoLastDrawItem());
        QVERIFY(!text);
        QVERIFY(!a.scene.isAnnotationTextEditing());
    }

    void styleAppliesToNewAndPickedItems()
    {
        AnnotationScene a;
        SelectAreaRectItem* selection = a.scene.selectAreaRectItem;
        selection->toolStyle.rectStrokeWidth = 6;
        selection->toolStyle.rectStrokeColor = QColor(Qt::blue);
        a.chooseTool(103);
        a.drag(QPointF(150, 150), QPointF(250, 250));
        auto* rect = static_cast<RectItem*>(a.scene.m_itemList.first());
        QCOMPARE(rect->pen().width(), 6);
        QCOMPARE(rect->pen().color(), QColor(Qt::blue));
        // Picking copies the item's style into the tool's current style.
        selection->toolStyle.rectStrokeWidth = 2;
        // The tool's width was changed to 2 just before, so the 6 read after this click can only
        // have come from the picked rectangle.
        a.press(QPointF(200, 150));
        a.release(QPointF(200, 150));
        // The picked item also becomes the target of later style changes, which is what
        // applyRectStrokeTo then acts on.
        QCOMPARE(selection->toolStyle.rectTarget, rect);
        QCOMPARE(selection->toolStyle.rectStrokeWidth, 6);
        selection->toolStyle.rectStrokeColor = QColor(Qt::green);
        selection->applyRectStrokeTo(rect);
        QCOMPARE(rect->pen().color(), QColor(Qt::green));
        // Handles take on the colour of the stroke they belong to.
        QCOMPARE(rect->dragHandles().first()->pen().color(), QColor(Qt::green));
    }

    void textBoldMeansBold()
    {
        // Built without a scene, since the weight needs neither editor nor selection. Both the
        // item's own font and the character format made for the editor are checked, because the
        // two could drift apart.
        TextItem text(QPointF(0, 0), QStringLiteral("x"));
        text.applyTextStyle(true, false, QString(), 0, QColor());
        QCOMPARE(text.font().weight(), QFont::Bold);
        QCOMPARE(text.makeTextCharFormat().fontWeight(), 700);
        text.applyTextStyle(false, false, QString(), 0, QColor());
        QCOMPARE(text.font().weight(), QFont::Normal);
        // Rich text may leave out a normal weight altogether, so a missing 700 is accepted as well
        // as an explicit 400.
        QVERIFY(text.toHtml().contains(QStringLiteral("font-weight:400")) || !text.toHtml().contains(QStringLiteral("font-weight:700")));
        QCOMPARE(SelectAreaRectItem(QRectF(0, 0, 10, 10)).toolStyle.textBold, false);
    }

    void textThroughInputMethod()
    {
        AnnotationScene a;
        a.chooseTool(107);
        a.press(QPointF(200, 200));
        a.release(QPointF(200, 200));
        QCOMPARE(a.scene.m_itemList.size(), 1);
        auto* text = static_cast<TextItem*>(a.scene.m_itemList.first());
        QVERIFY(text->isEditing());
        QVERIFY(a.scene.isAnnotationTextEditing());
        // The size of the box with nothing typed, kept as the baseline for the growth checked
        // below.
        const QSizeF empty = text->boxSize();

        // An input method first sends preedit text, which is shown but is not yet part of the
        // editor's document. The box therefore can't be sized from the document's text alone while
        // composing.
        QInputMethodEvent composing(QStringLiteral("你好"), {});
        QApplication::sendEvent(text->editor(), &composing);
        QVERIFY(text->isImeComposing());
        QVERIFY(text->boxSize().width() > empty.width()); // grows before the commit
        QInputMethodEvent commit;
        // The commit ends the composition and puts the final string into the document in place of
        // the preedit text.
        commit.setCommitString(QStringLiteral("Hi 你好"));
        QApplication::sendEvent(text->editor(), &commit);
        QVERIFY(!text->isImeComposing());
        QCOMPARE(text->editor()->toPlainText(), QStringLiteral("Hi 你好"));

        // While a text is edited, Backspace belongs to the editor and takes one character. It must
        // not delete the annotation.
        QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QApplication::sendEvent(text->editor(), &backspace);
        QCOMPARE(text->editor()->toPlainText(), QStringLiteral("Hi 你"));

        QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
        QApplication::sendEvent(text->editor(), &out);
        QVERIFY(!text->isEditing());
        QCOMPARE(text->toPlainText(), QStringLiteral("Hi 你"));
        // Among the other annotations again, in the order they were drawn.
        QCOMPARE(text->zValue(), 0.0);
        QVERIFY(!a.scene.isAnnotationTextEditing());
    }

    // A text typed near an edge of the selection keeps inside it: what the overlay shows of it
    // is what is copied and saved, nothing cut at the frame.
    void textNearAnEdgeShowsWhatIsSaved_data()
    {
        // Each row presses within 10 px or so of an edge or corner of the selection, which spans
        // (100, 100) to (500, 400), or types more than fits. The text then has to move or wrap to
        // stay inside.
        QTest::addColumn<QPointF>("press");
        QTest::addColumn<QString>("typed");
        const QString edge = QStringLiteral("Edge text that runs on");
        QTest::newRow("right edge") << QPointF(470, 220) << edge;
        QTest::newRow("bottom edge") << QPointF(200, 392) << edge;
        QTest::newRow("bottom-right corner") << QPointF(490, 395) << edge;
        QTest::newRow("left edge") << QPointF(102, 220) << edge;
        QTest::newRow("top edge") << QPointF(200, 101) << edge;
        QTest::newRow("several lines at the bottom") << QPointF(200, 380) << QStringLiteral("one\ntwo\nthree");
        QTest::newRow("wider than the selection")
            << QPointF(150, 200) << QStringLiteral("A long line of words typed on and on past both edges of it all");
    }
    void textNearAnEdgeShowsWhatIsSaved()
    {
        QFETCH(QPointF, press);
        QFETCH(QString, typed);
        AnnotationScene a;
        // Read before anything is typed, so it is the frame the text must respect and not one that
        // has changed since.
        const QRect selection = a.scene.selectAreaRectItem->selectedGlobalRect();
        a.chooseTool(107);
        a.press(press);
        a.release(press);
        auto* text = static_cast<TextItem*>(a.scene.m_itemList.last());
        text->editor()->setPlainText(typed);
        // While typed, the editor stays inside too.
        QVERIFY2(QRectF(selection).contains(text->mapRectToScene(QRectF(QPointF(0, 0), text->boxSize()))),
                 qPrintable(QStringLiteral("%1,%2").arg(text->pos().x()).arg(text->pos().y())));
        // The edit ends here, and from now on the item paints its own text in place of the editor.
        // The first containment check covered the editor, the pixel checks below cover the item.
        QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
        QApplication::sendEvent(text->editor(), &out);
        a.chooseTool(100);
        // The pointer gone: no editing outline, only the text.
        text->setSelected(false);
        text->setData(kItemHoverKey, 2);
        // Wrapping or moving the text must not alter it: line breaks made for the layout may not
        // end up in the string.
        QCOMPARE(text->toPlainText(), typed);

        // On screen: the scene around the selection, without the tool bars.
        for (QGraphicsItem* item : a.scene.items())
            if (item->type() == QGraphicsProxyWidget::Type)
                item->hide();
        // A margin of 200 px around the selection, clipped to the desktop, so that text spilling
        // over the frame would be caught in the picture.
        const QRect around = selection.adjusted(-200, -200, 200, 200) & a.scene.desktopRect;
        QImage screen(around.size(), QImage::Format_RGB32);
        {
            // The inner block destroys the painter before the image is read pixel by pixel.
            QPainter painter(&screen);
            a.scene.render(&painter, QRectF(screen.rect()), QRectF(around));
        }
        // The item's default colour (239, 68, 68) passes, the grey desktop (128, 128, 128) fails
        // on red. Faint antialiased edges fail too, in both pictures alike.
        const auto isText = [](QRgb p) { return qRed(p) > 170 && qGreen(p) < 120 && qBlue(p) < 120; };
        int shown = 0;
        for (int y = 0; y < screen.height(); ++y) {
            for (int x = 0; x < screen.width(); ++x) {
                if (!isText(screen.pixel(x, y)))
                    continue;
                ++shown;
                QVERIFY2(selection.contains(around.topLeft() + QPoint(x, y)),
                         qPrintable(QStringLiteral("text shows outside the selection at %1,%2")
                                        .arg(around.left() + x).arg(around.top() + y)));
            }
        }
        // The export is drawn separately from the overlay picture, so comparing the two counts
        // tests both paths against each other.
        const QImage saved = a.exported();
        int kept = 0;
        for (int y = 0; y < saved.height(); ++y)
            for (int x = 0; x < saved.width(); ++x)
                kept += isText(saved.pixel(x, y));
        // Guards against an empty success: with no text drawn at all, both counts would be 0 and
        // equal.
        QVERIFY2(shown > 50, qPrintable(QString::number(shown)));
        QCOMPARE(kept, shown);
    }

    // Whatever lies outside the selection, or was left there, shows under the shade like the
    // desktop; what shows bright on the overlay is exactly what is copied and saved.
    void whatShowsBrightIsWhatIsSaved_data()
    {
        // from equal to to means a click and not a drag. The last two columns are optional steps:
        // a null point skips the move of the item or of the selection's handle.
        QTest::addColumn<QRectF>("selection");
        QTest::addColumn<int>("tool");
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QPointF>("itemMovedBy");
        QTest::addColumn<QPointF>("rightHandleTo");
        const QRectF usual(100, 100, 400, 300);
        const QPointF none;
        QTest::newRow("finished text dragged out of the frame")
            << usual << 107 << QPointF(380, 200) << QPointF(380, 200) << QStringLiteral("Moved out") << QPointF(90, 0) << none;
        QTest::newRow("text taller than the selection")
            << QRectF(100, 100, 300, 60) << 107 << QPointF(150, 110) << QPointF(150, 110)
            << QStringLiteral("one\ntwo\nthree\nfour") << none << none;
        QTest::newRow("marker label typed near the right edge")
            << usual << 108 << QPointF(470, 200) << QPointF(470, 200) << QStringLiteral("Label text") << none << none;
        // The rectangle spans x 300 to 460. Pulling the selection's right edge from 500 to 360
        // cuts through it, and pulling it to 260 in the next row leaves it wholly outside.
        QTest::newRow("rectangle left outside after the selection shrinks")
            << usual << 103 << QPointF(300, 150) << QPointF(460, 300) << QString() << none << QPointF(360, 250);
        QTest::newRow("rectangle wholly outside after the selection shrinks")
            << usual << 103 << QPointF(300, 150) << QPointF(460, 300) << QString() << none << QPointF(260, 250);
        QTest::newRow("arrow drawn past the frame")
            << usual << 105 << QPointF(300, 200) << QPointF(620, 260) << QString() << none << none;
        QTest::newRow("text in a selection under 25 px")
            << QRectF(100, 100, 20, 20) << 107 << QPointF(104, 104) << QPointF(104, 104) << QStringLiteral("Hi")
            << none << none;
        QTest::newRow("marker label in a selection under 25 px")
            << QRectF(100, 100, 20, 20) << 108 << QPointF(110, 110) << QPointF(110, 110) << QStringLiteral("Step")
            << none << none;
    }
    void whatShowsBrightIsWhatIsSaved()
    {
        QFETCH(QRectF, selection);
        QFETCH(int, tool);
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        QFETCH(QString, typed);
        QFETCH(QPointF, itemMovedBy);
        QFETCH(QPointF, rightHandleTo);
        AnnotationScene a(selection);
        a.chooseTool(tool);
        // Text and markers are placed by a click, the other kinds by a drag.
        if (from == to) {
            a.press(from);
            a.release(from);
        } else {
            a.drag(from, to);
        }
        QCOMPARE(a.scene.m_itemList.size(), 1);
        QGraphicsItem* item = a.scene.m_itemList.first();
        if (auto* text = dynamic_cast<TextItem*>(item)) {
            text->editor()->setPlainText(typed);
            QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
            QApplication::sendEvent(text->editor(), &out);
        } else if (auto* marker = dynamic_cast<SerialNumberItem*>(item)) {
            // The marker's label editor opens only after the event loop has run, so the test waits
            // for it before it fills in the label and closes the editor again.
            QTRY_VERIFY(marker->isTextEditorVisible());
            marker->suffixItem()->setPlainText(typed);
            marker->hideTextEditor();
        }
        a.chooseTool(100);
        // The press at the centre of the item's bounds picks it, and the same drag then moves it.
        if (!itemMovedBy.isNull()) {
            const QPointF grab = item->sceneBoundingRect().center();
            a.drag(grab, grab + itemMovedBy);
        }
        if (!rightHandleTo.isNull())
            a.drag(QPointF(selection.right(), selection.center().y()), rightHandleTo);
        // The pointer gone: no editing outlines, handles or tool bars, only the annotation.
        for (QGraphicsItem* entry : a.scene.items()) {
            // Works through all items on the scene and not just m_itemList, because handles and
            // tool bars are scene items of their own. The hover value is set only on items whose
            // kind is 2 or more; an item without a kind reads as 0 and is left alone.
            entry->setSelected(false);
            if (entry->type() == QGraphicsProxyWidget::Type || entry->type() == DragEllipseItem::Type)
                entry->hide();
            if (entry->data(kItemKindKey).toInt() >= 2)
                entry->setData(kItemHoverKey, 2);
        }
        const QRect saved = a.scene.selectAreaRectItem->selectedGlobalRect();
        // Each row is about something that sticks out of the selection. If the item were wholly
        // inside, the checks for the outside would prove nothing.
        QVERIFY2(!QRectF(saved).contains(item->sceneBoundingRect()), "the case leaves nothing outside");

        // On screen, as the overlay view paints the scene around the selection.
        const QRect around = saved.adjusted(-200, -200, 200, 200) & a.scene.desktopRect;
        QImage screen(around.size(), QImage::Format_RGB32);
        {
            QPainter painter(&screen);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            a.scene.render(&painter, QRectF(screen.rect()), QRectF(around));
        }
        // The annotation colour, and the marker's light number and label, at full strength.
        const auto bright = [](QRgb p) {
            return (qRed(p) > 170 && qGreen(p) < 120 && qBlue(p) < 120)
                || (qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200);
        };
        const QImage image = a.exported();
        QCOMPARE(image.size(), saved.size());
        // The two paint the same strokes; antialiased edges may fall a pixel apart.
        const auto litNear = [&bright](const QImage& picture, const QPoint& p) {
            // Looks at the pixel and its eight neighbours and skips those outside the picture, so
            // it can be asked about border pixels too.
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (picture.rect().contains(p + QPoint(dx, dy)) && bright(picture.pixel(p + QPoint(dx, dy))))
                        return true;
            return false;
        };
        int shown = 0, differing = 0, outside = 0;
        for (int y = 0; y < screen.height(); ++y) {
            for (int x = 0; x < screen.width(); ++x) {
                const QPoint at = around.topLeft() + QPoint(x, y);
                const bool lit = bright(screen.pixel(x, y));
                // Outside the selection a single lit pixel is already an error, since nothing
                // there is exported. Such pixels have no counterpart in the saved picture, so the
                // comparison below is skipped for them.
                if (!saved.contains(at)) {
                    outside += lit;
                    continue;
                }
                shown += lit;
                const QPoint inSaved = at - saved.topLeft();
                // Compared in both directions: a lit overlay pixel missing from the file, and a
                // lit pixel in the file that the overlay did not show. Either way alone would miss
                // half of the mistakes.
                if (lit && !litNear(image, inSaved))
                    ++differing;
                if (bright(image.pixel(inSaved)) && !litNear(screen, QPoint(x, y)))
                    ++differing;
            }
        }
        // An aid for looking at the pictures by eye, used only when the variable names a folder,
        // which has to exist already. Row names become file names with dashes, as in
        // overlay-text-taller-than-the-selection.png.
        if (const QString shots = qEnvironmentVariable("LM_TEXTFIT_SHOTS"); !shots.isEmpty()) {
            const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
            screen.save(QStringLiteral("%1/overlay-%2.png").arg(shots, name));
            image.save(QStringLiteral("%1/saved-%2.png").arg(shots, name));
        }
        // The row whose rectangle ends up wholly outside has nothing to show, so light inside is
        // asked for only where the item meets the selection.
        if (QRectF(saved).intersects(item->sceneBoundingRect()))
            QVERIFY2(shown > 0, "nothing of it shows inside");
        QCOMPARE(outside, 0);
        QCOMPARE(differing, 0);
    }

    void emptyTextIsRemovedOnce()
    {
        AnnotationScene a;
        a.chooseTool(107);
        a.press(QPointF(200, 200));
        a.release(QPointF(200, 200));
        QPointer<TextItem> text = static_cast<TextItem*>(a.scene.m_itemList.first());
        // Text made up of spaces alone counts as empty.
        text->editor()->setPlainText(QStringLiteral("   "));
        QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
        QApplication::sendEvent(text->editor(), &out);
        // QTRY_VERIFY keeps the event loop running until the item is gone, so the deletion may
        // come after the FocusOut handler has returned. The later checks make sure that no entry
        // stays behind in the list or the undo history.
        QTRY_VERIFY(!text);
        QVERIFY(a.scene.m_itemList.isEmpty());
        QVERIFY(!a.scene.hasUndoableItems());
    }

    // Ctrl+Z right after a marker is placed, its label editor open and empty, the marker tool
    // still chosen: the marker goes and the editor closes. With a label typed, Ctrl+Z is the
    // label's own and the marker stays.
    void undoWithTheMarkerLabelOpen_data()
    {
        // Two markers are placed in each row. One left means that Ctrl+Z took the newest marker,
        // two left means that the key went to its label.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("markersLeft");
        QTest::newRow("nothing typed") << QString() << 1;
        QTest::newRow("only spaces typed") << QStringLiteral("  ") << 1;
        QTest::newRow("a label typed") << QStringLiteral("Step") << 2;
    }
    void undoWithTheMarkerLabelOpen()
    {
        QFETCH(QString, typed);
        QFETCH(int, markersLeft);
        AnnotationScene a;
        // This test needs a real view: the keys are sent to it and find their way to the label
        // editor or to undo by focus, just as typed ones do. Hence also the wait for an active
        // window.
        GraphicsView view(&a.scene);
        view.setViewRect(a.scene.desktopRect);
        QVERIFY(QTest::qWaitForWindowActive(&view));
        a.chooseTool(108);
        for (const QPointF& at : {QPointF(150, 150), QPointF(300, 250)}) {
            a.press(at);
            a.release(at);
            // A marker is picked after its press, so the tool has to be chosen again for the next
            // one, and once more at the end because the tool must still be chosen when Ctrl+Z
            // arrives.
            a.chooseTool(108);
        }
        auto* newest = static_cast<SerialNumberItem*>(a.scene.m_itemList.last());
        QTRY_VERIFY(newest->isTextEditorVisible());
        if (!typed.isEmpty())
            QTest::keyClicks(&view, typed);
        QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(a.scene.m_itemList.size(), markersLeft);
        // The counter holds the number the next marker will get: 2 after the undo and 3 when both
        // markers remain.
        QCOMPARE(a.scene.nextSerialNumber, markersLeft + 1);
        if (markersLeft == 1) {
            QVERIFY(!a.scene.isAnnotationTextEditing());
            // The next press of the still chosen tool places number 2 again.
            a.press(QPointF(400, 300));
            a.release(QPointF(400, 300));
            QCOMPARE(static_cast<SerialNumberItem*>(a.scene.m_itemList.last())->numberValue(), 2);
        }
    }

    void markerNumbering()
    {
        AnnotationScene a;
        a.chooseTool(108);
        // The markers stand 70 px apart, at y 150, 220 and 290, so that a press places a new one
        // and does not pick the one before.
        for (int i = 0; i < 3; ++i) {
            a.press(QPointF(150, 150 + 70 * i));
            a.release(QPointF(150, 150 + 70 * i));
            a.chooseTool(108); // each marker is picked after its press
        }
        QCOMPARE(a.scene.m_itemList.size(), 3);
        QCOMPARE(static_cast<SerialNumberItem*>(a.scene.m_itemList.at(2))->numberValue(), 3);
        QVERIFY(a.scene.undoLastDrawItem());
        // Three markers had brought the counter to 4. Undo takes marker 3 away and gives its
        // number back.
        QCOMPARE(a.scene.nextSerialNumber, 3);
        // Delete does not give the number back.
        for (QGraphicsItem* item : a.scene.items())
            item->setSelected(false);
        // The selection was cleared first because a marker is picked when placed; otherwise Delete
        // could take more than marker 1.
        a.scene.m_itemList.first()->setSelected(true);
        QVERIFY(a.scene.deleteSelectedItems());
        QCOMPARE(a.scene.m_itemList.size(), 1);
        QCOMPARE(a.scene.nextSerialNumber, 3);
        a.press(QPointF(400, 300));
        a.release(QPointF(400, 300));
        // The deletion left marker 2 and a counter of 3, so the new marker is number 3 even though
        // only one other exists.
        QCOMPARE(static_cast<SerialNumberItem*>(a.scene.m_itemList.last())->numberValue(), 3);
        QVERIFY(a.scene.undoLastDrawItem());
        QVERIFY(a.scene.undoLastDrawItem());
        // Undoing marker 3 brings the counter from 4 to 3, and undoing marker 2 brings it to 2.
        // Marker 1 was deleted and not undone, so its number stays used and the counter never gets
        // back to 1 here.
        QCOMPARE(a.scene.nextSerialNumber, 2); // the deleted number is not given back
        QVERIFY(!a.scene.undoLastDrawItem());
        QCOMPARE(a.scene.nextSerialNumber, 2);
        // Never below 1.
        a.chooseTool(108);
        a.press(QPointF(300, 300));
        a.release(QPointF(300, 300));
        // Forces the counter to its lowest value while a marker still exists. Undo would otherwise
        // count down to 0.
        a.scene.nextSerialNumber = 1;
        QVERIFY(a.scene.undoLastDrawItem());
        QCOMPARE(a.scene.nextSerialNumber, 1);
    }

    // A brush stroke (mosaic, blur or eraser) is one entry: one undo, Delete with the pointer on
    // it, or clear-all takes the whole stroke and gives the pixels back.
    void brushStrokeIsOneEntry_data()
    {
        // The removal column names the way the stroke is taken away. The eraser has no row for
        // delete, only for undo and clear-all.
        QTest::addColumn<int>("tool");
        QTest::addColumn<int>("effect");
        QTest::addColumn<QString>("removal");
        const int mosaic = MosaicRectItem::Pixelate, blur = MosaicRectItem::Blur;
        for (const QString removal : {"undo", "delete", "clear-all"}) {
            QTest::addRow("mosaic brush, %s", qPrintable(removal)) << 110 << mosaic << removal;
            QTest::addRow("blur brush, %s", qPrintable(removal)) << 110 << blur << removal;
        }
        QTest::newRow("eraser brush, undo") << 109 << mosaic << "undo";
        QTest::newRow("eraser brush, clear-all") << 109 << mosaic << "clear-all";
    }

    void brushStrokeIsOneEntry()
    {
        QFETCH(int, tool);
        QFETCH(int, effect);
        QFETCH(QString, removal);
        m_grabber->setImage(QImage()); // the fake's pattern: a blur changes it
        AnnotationScene a;
        GraphicsView view(&a.scene);
        view.setViewRect(a.scene.desktopRect);
        SelectAreaRectItem* selection = a.scene.selectAreaRectItem;
        // Shape mode 1 draws with a brush and 0 draws a box. For the mosaic, effect mode 1 blurs
        // and 0 pixelates.
        selection->toolStyle.eraserShapeMode = 1;
        selection->toolStyle.mosaicShapeMode = 1;
        selection->toolStyle.mosaicEffectMode = effect == MosaicRectItem::Blur ? 1 : 0;
        const QImage before = a.exported();
        a.chooseTool(tool);
        a.drag(QPointF(150, 150), QPointF(300, 150), 10);
        QCOMPARE(a.scene.m_itemList.size(), 1);
        // A brush lays down many small stamps along its way. They are gathered as children of one
        // entry, so the list grows by 1 and removing that entry removes them all.
        QVERIFY(a.scene.m_itemList.first()->childItems().size() > 10);
        QVERIFY(a.scene.mosaicPenStampItems.isEmpty());
        QVERIFY(a.scene.hasUndoableItems());
        // An eraser over the bare desktop paints the desktop again, so its stroke can't change the
        // picture. Only the mosaic tool is asked for a visible difference.
        if (tool == 110)
            QVERIFY(a.exported() != before);

        if (removal == "undo") {
            QVERIFY(a.scene.undoLastDrawItem());
        } else if (removal == "delete") {
            a.chooseTool(100);
            // The stroke runs along y 150 from x 150 to 300, so this point lies in the middle of
            // it. Delete goes by the real pointer position here, which is why the cursor is moved
            // and a view is needed to translate the place.
            QCursor::setPos(view.mapToGlobal(view.mapFromScene(QPointF(220, 150))));
            QVERIFY(a.scene.deleteSelectedItems());
        } else {
            QVERIFY(a.scene.clearDrawItems());
        }
        QVERIFY(a.scene.m_itemList.isEmpty());
        QVERIFY(!a.scene.hasUndoableItems());
        // Stamps are MosaicRectItems as well, so this finds any that were left on the scene after
        // their entry went.
        for (QGraphicsItem* item : a.scene.items())
            QVERIFY(item->type() != MosaicRectItem::Type);
        QCOMPARE(a.exported(), before);
    }

    void brushSpacing()
    {
        AnnotationScene a;
        a.scene.selectAreaRectItem->toolStyle.mosaicShapeMode = 1;
        a.scene.selectAreaRectItem->toolStyle.mosaicBrushSize = 10;
        a.chooseTool(110);
        a.press(QPointF(150, 150));
        QCOMPARE(a.scene.mosaicPenStampItems.size(), 1);
        // With a brush of 10 the stamps lie 3.5 px apart. Starting at 150, a move to 160 has room
        // for two more, at 153.5 and 157; the next would be at 160.5.
        a.move(QPointF(160, 150));
        QCOMPARE(a.scene.mosaicPenStampItems.size(), 3); // 3.5 and 7.0
        QCOMPARE(a.scene.lastMosaicPenStampPoint, QPointF(157, 150));
        // 160.4 is 3.4 px from the last stamp at 157 and adds nothing. The distance counts from
        // the last stamp and not from the last pointer position, so the slow 0.1 px move that
        // follows completes the 3.5.
        a.move(QPointF(160.4, 150));
        QCOMPARE(a.scene.mosaicPenStampItems.size(), 3);
        a.move(QPointF(160.5, 150));
        QCOMPARE(a.scene.mosaicPenStampItems.size(), 4);
        a.release(QPointF(160.5, 150));
        const QRectF first = a.scene.mosaicPenStampItems.first()->sceneBoundingRect();
        QCOMPARE(first, QRectF(145, 145, 10, 10));
    }

    void exportHoldsStrokesWithoutChrome_data()
    {
        QTest::addColumn<int>("tool");
        QTest::newRow("rectangle") << 103;
        QTest::newRow("ellipse") << 104;
    }
    void exportHoldsStrokesWithoutChrome()
    {
        QFETCH(int, tool);
        AnnotationScene a;
        SelectAreaRectItem* selection = a.scene.selectAreaRectItem;
        // Both widths and both colours are set, so the same test serves the rectangle row and the
        // ellipse row.
        selection->toolStyle.rectStrokeWidth = selection->toolStyle.ellipseStrokeWidth = 4;
        selection->toolStyle.rectStrokeColor = selection->toolStyle.ellipseStrokeColor = QColor(0, 0, 255);
        a.chooseTool(tool);
        a.drag(QPointF(200, 200), QPointF(300, 260));
        // Picked: handles and the outer border show on screen.
        QGraphicsItem* item = a.scene.m_itemList.first();
        // The right edge at mid-height is the one kind of point that lies on the outline of the
        // rectangle and of the ellipse alike, so the click picks either.
        a.press(QPointF(300, 230));
        a.release(QPointF(300, 230));
        QVERIFY(item->isSelected());
        const QImage image = a.exported();
        // The picture has exactly the size of the selection, and its pixel (0, 0) is the scene's
        // (100, 100). That is how (300, 230) on the stroke becomes (200, 130) below.
        QCOMPARE(image.size(), QSize(400, 300));
        // The stroke's colour where drawn (right edge mid-height, selection-relative).
        QCOMPARE(image.pixel(200, 130), qRgb(0, 0, 255));
        // No handle, selection frame or border anywhere: only desktop grey and the stroke's blues.
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                const bool desktop = p == kDesktop;
                // Antialiased edges mix the stroke with the desktop. Half blue (0, 0, 255) and
                // half grey (128, 128, 128) gives about (64, 64, 191): red and green stay equal
                // and blue is never below them.
                const bool stroke = qRed(p) == qGreen(p) && qBlue(p) >= qRed(p);
                QVERIFY2(desktop || stroke, qPrintable(QStringLiteral("%1,%2 %3").arg(x).arg(y).arg(p, 8, 16)));
            }
        }
        QVERIFY(item->isSelected()); // export leaves the editing state alone
        QVERIFY(static_cast<QGraphicsItem*>(selection)->isVisible());
    }

    void eraserShowsTheFrozenDesktopAfterMovingAndResizing()
    {
        m_grabber->setImage(QImage()); // the pattern: every pixel differs
        AnnotationScene a;
        a.chooseTool(103);
        // A stroke 20 wide reaches 10 px to both sides of the outline, so the left edge covers x
        // 140 to 160 and the sampled point (150, 160) lies on it.
        a.scene.selectAreaRectItem->toolStyle.rectStrokeWidth = 20;
        a.drag(QPointF(150, 150), QPointF(350, 350));
        a.chooseTool(109);
        a.drag(QPointF(140, 140), QPointF(200, 200));
        auto* eraser = static_cast<MosaicRectItem*>(a.scene.m_itemList.last());
        QCOMPARE(eraser->data(kItemKindKey).toInt(), 9);
        // Exported pixels count from the selection's corner while desktopImage counts from the
        // desktop's. Taking this origin away lets both be read at the same place.
        const QPoint origin = a.scene.selectAreaRectItem->selectedGlobalRect().topLeft();
        QImage image = a.exported();
        // Under the eraser the rectangle's stroke is gone: the desktop as frozen.
        QCOMPARE(image.pixel(QPoint(150, 160) - origin), a.scene.desktopImage.pixel(150, 160));
        eraser->setPos(100, 0);
        eraser->moveDragEvent(QPointF(20, 20), DragEllipseItem::BottomRight);
        image = a.exported();
        // Moved by (100, 0), the eraser now begins at (240, 140). With the pattern as desktop,
        // pixels carried along from its old place would not match here; it has to show the desktop
        // at the place where it now lies.
        QCOMPARE(image.pixel(QPoint(255, 165) - origin), a.scene.desktopImage.pixel(255, 165));
        // This point is covered only since the resize: the moved eraser reached to (300, 200), and
        // 20 px more each way takes it to (320, 220).
        QCOMPARE(image.pixel(QPoint(315, 215) - origin), a.scene.desktopImage.pixel(315, 215));
        // Outside it the rectangle is back.
        QVERIFY(image.pixel(QPoint(150, 160) - origin) != a.scene.desktopImage.pixel(150, 160));
    }

    // An eraser drawn over an annotation of any kind hides all of it: the saved picture shows
    // the desktop as frozen wherever the item was.
    void eraserHidesEachKind_data()
    {
        // The names are those drawKind understands. Each is tried twice, since box and brush
        // erasers are built differently: one item against many stamps.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("eraserShape");
        for (const char* kind : {"rectangle", "ellipse", "arrow", "pen", "text", "serial number", "mosaic"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, eraser box").arg(QLatin1String(kind))))
                << QString::fromLatin1(kind) << 0;
            QTest::newRow(qPrintable(QStringLiteral("%1, eraser brush").arg(QLatin1String(kind))))
                << QString::fromLatin1(kind) << 1;
        }
    }
    void eraserHidesEachKind()
    {
        QFETCH(QString, kind);
        QFETCH(int, eraserShape);
        m_grabber->setImage(QImage()); // the pattern: every pixel differs from its neighbours
        AnnotationScene a;
        SelectAreaRectItem* selection = a.scene.selectAreaRectItem;
        selection->toolStyle.rectStrokeWidth = selection->toolStyle.ellipseStrokeWidth = 6;
        QPointF grab;
        QGraphicsItem* item = drawKind(a, kind, &grab);
        QVERIFY(item);
        // Rounded outwards to whole pixels, so that a partly covered edge pixel is checked as
        // well.
        const QRect covered = item->sceneBoundingRect().toAlignedRect();
        const QRect origin(selection->selectedGlobalRect());
        // The item shows before it is erased.
        QImage image = a.exported();
        // Counts the pixels that differ from the frozen desktop. If the item never showed, the
        // check after erasing would succeed without proving anything.
        int shown = 0;
        for (int y = covered.top(); y <= covered.bottom(); ++y)
            for (int x = covered.left(); x <= covered.right(); ++x)
                shown += image.pixel(QPoint(x, y) - origin.topLeft()) != a.scene.desktopImage.pixel(x, y);
        QVERIFY2(shown > 20, qPrintable(QString::number(shown)));

        selection->toolStyle.eraserShapeMode = eraserShape;
        if (eraserShape == 1)
            selection->toolStyle.eraserBrushSize = 40;
        a.chooseTool(109);
        // The eraser goes 6 px past the item on every side, so its own edge never lies on a pixel
        // that is checked.
        const QRectF rubbed = QRectF(covered).adjusted(-6, -6, 6, 6);
        if (eraserShape == 0) {
            a.drag(rubbed.topLeft(), rubbed.bottomRight());
        } else {
            // Back and forth, 15 apart: a 40-wide brush leaves no gap.
            a.press(rubbed.topLeft());
            bool rightwards = true;
            // Each round first goes to the side where the last sweep ended and then crosses the
            // row, so the path is one unbroken zigzag. It runs up to 15 px past the bottom so that
            // the last row is covered by a full sweep.
            for (qreal y = rubbed.top(); y <= rubbed.bottom() + 15; y += 15) {
                a.move(QPointF(rightwards ? rubbed.left() : rubbed.right(), y));
                a.move(QPointF(rightwards ? rubbed.right() : rubbed.left(), y));
                rightwards = !rightwards;
            }
            a.release(QPointF(rubbed.left(), rubbed.bottom() + 15));
        }
        QCOMPARE(a.scene.m_itemList.last()->data(kItemKindKey).toInt(), int(AnnotationKind::Eraser));
        image = a.exported();
        // Each pixel of the item's bounds has to equal the desktop exactly. A faint antialiased
        // trace would already fail here.
        for (int y = covered.top(); y <= covered.bottom(); ++y) {
            for (int x = covered.left(); x <= covered.right(); ++x) {
                QVERIFY2(image.pixel(QPoint(x, y) - origin.topLeft()) == a.scene.desktopImage.pixel(x, y),
                         qPrintable(QStringLiteral("%1 shows at %2,%3").arg(kind).arg(x).arg(y)));
            }
        }
    }

    void mosaicPixelatesTheDesktopNotTheAnnotations()
    {
        m_grabber->setImage(QImage());
        AnnotationScene a;
        a.scene.selectAreaRectItem->toolStyle.mosaicEffectMode = 0;
        a.scene.selectAreaRectItem->toolStyle.mosaicBrushSize = 10;
        a.chooseTool(103);
        a.scene.selectAreaRectItem->toolStyle.rectStrokeWidth = 20;
        a.drag(QPointF(150, 150), QPointF(350, 350));
        a.chooseTool(110);
        // Dragged from bottom right to top left. The region still covers (130, 130) to (170, 170)
        // and with it the whole tile sampled below.
        a.drag(QPointF(170, 170), QPointF(130, 130)); // over the stroke
        auto* mosaic = static_cast<MosaicRectItem*>(a.scene.m_itemList.last());
        // The tile size comes from the brush size of 10 set above, also for a region drawn as a
        // box.
        QCOMPARE(mosaic->tileSizeValue(), 10);
        const QImage processed = mosaic->processedImageValue();
        // Tile (150..159, 150..159) in desktop coordinates is the average of the frozen desktop.
        qint64 r = 0, g = 0, b = 0;
        for (int y = 150; y < 160; ++y)
            for (int x = 150; x < 160; ++x) {
                // Read from the frozen desktop and not from the picture with the rectangle in it.
                // The thick stroke covers this tile, so its colour would shift the average if
                // annotations were mixed in.
                const QRgb p = a.scene.desktopImage.pixel(x, y);
                r += qRed(p), g += qGreen(p), b += qBlue(p);
            }
        // A tile has 10 by 10 pixels, hence the division by 100. It is an integer division and
        // drops the remainder, and the item's own average has to round the same way.
        const QRgb average = qRgb(int(r / 100), int(g / 100), int(b / 100));
        const QPoint origin = a.scene.selectAreaRectItem->selectedGlobalRect().topLeft();
        QCOMPARE(QRgb(a.exported().pixel(QPoint(155, 155) - origin)), average);
        // The processed image is read at desktop coordinates. Its alpha is filled in before the
        // comparison, so only the colours count.
        QCOMPARE(QRgb(processed.pixel(155, 155) | 0xff000000u), average);
    }

    void clearAndSessionEndLeaveNothing()
    {
        AnnotationScene a;
        for (int tool : {103, 104, 105, 106}) {
            // The tools 103 to 106 give x 120, 210, 300 and 390. Each shape is 60 wide, which
            // leaves 30 px between neighbours, so no press picks the shape before it.
            const double x = 120 + 90 * (tool - 103);
            a.chooseTool(tool);
            a.drag(QPointF(x, 120), QPointF(x + 60, 160));
        }
        a.chooseTool(108);
        a.press(QPointF(150, 300));
        a.release(QPointF(150, 300));
        a.chooseTool(107);
        a.press(QPointF(400, 300));
        a.release(QPointF(400, 300));
        QPointer<TextItem> text = static_cast<TextItem*>(a.scene.m_itemList.last());
        // Four shapes, a marker and a text. The text's editor is still open, so clearing has to
        // cope with an edit in progress.
        QCOMPARE(a.scene.m_itemList.size(), 6);
        QSignalSpy undo(&a.scene, &GraphicsScene::undoAvailabilityChanged);
        QVERIFY(a.scene.clearDrawItems());
        QVERIFY(!text);
        // Clearing six items reports the change once and not per item. It also starts the
        // numbering again at 1, which Delete does not do.
        QCOMPARE(undo.size(), 1);
        QCOMPARE(a.scene.nextSerialNumber, 1);
        // Counts on the scene itself, since an empty m_itemList does not show that the items have
        // left the scene.
        const auto annotations = [&a]() {
            int n = 0;
            for (QGraphicsItem* item : a.scene.items())
                n += item->type() >= RectItem::Type && item->type() <= MosaicRectItem::Type;
            return n;
        };
        QCOMPARE(annotations(), 0);
        a.chooseTool(103);
        a.drag(QPointF(150, 150), QPointF(250, 230));
        a.scene.clearCaptureSessionItems(true, nullptr);
        QCOMPARE(annotations(), 0);
        QVERIFY(a.scene.m_itemList.isEmpty());
    }

    // Hundreds of pen strokes, then undo one by one down to none while the view paints: the
    // scene's index must never hold a stroke that undo has deleted.
    void undoOfManyPenStrokesWhilePainting()
    {
        AnnotationScene a(QRectF(20, 20, 760, 700)); // the tool bar fits below it
        GraphicsView view(&a.scene);
        view.setViewRect(a.scene.desktopRect);
        view.show();
        // repaint paints only a window that is on screen, so without this wait the test would
        // never exercise painting.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        a.chooseTool(106);
        // 13 columns and 20 rows make 260 strokes. Steps of 56 and 34 px against strokes about 24
        // wide and 9 high leave gaps of 32 and 25 px.
        for (int i = 0; i < 260; ++i) {
            // Apart from each other, so no press picks an earlier stroke.
            const QPointF start(30 + (i % 13) * 56, 30 + (i / 13) * 34);
            a.press(start);
            for (int step = 1; step <= 4; ++step)
                a.move(start + QPointF(step * 6, (step % 2) * 9));
            a.release(start + QPointF(24, 0));
            // Picked as a click on it does, which leaves the one picked before: a stroke's
            // bounds grow and shrink with its selection.
            if (!a.scene.m_itemList.isEmpty())
                a.scene.applyExclusiveAnnotationSelection(a.scene.m_itemList.last());
            // repaint paints at once, where update would wait for the event loop. Doing it between
            // strokes makes the scene use its index while items are still being added.
            if (i % 16 == 0)
                view.viewport()->repaint();
        }
        // A few presses land on the overlay's own chrome (size badge, magnifier) instead.
        const int drawn = a.scene.m_itemList.size();
        // Up to ten lost presses are accepted. The loop below goes by the number really drawn.
        QVERIFY(drawn >= 250);
        for (int i = 0; i < drawn; ++i) {
            // Picking the newest stroke selects it, as a click on it does before Ctrl+Z; every
            // other undo goes without the click.
            QGraphicsItem* newest = a.scene.m_itemList.last();
            if (i % 2 == 0)
                newest->setSelected(true);
            // Painting right before the undo brings the index up to date with the stroke that is
            // about to be deleted.
            view.viewport()->repaint();
            QVERIFY(a.scene.undoLastDrawItem());
            // What the view asks the index for (by area) holds only live items: a stale entry is
            // what paints a deleted stroke.
            const QList<QGraphicsItem*> all = a.scene.items();
            // Stale entries are found by comparing addresses only. An item that is not in this set
            // may already be freed and must not be touched, not even for a message.
            const QSet<QGraphicsItem*> live(all.begin(), all.end());
            // Tiles of 25 px cover the area from 0 to 800 both ways, which holds the whole
            // selection with its strokes.
            for (int y = 0; y < 800; y += 25) {
                for (int x = 0; x < 800; x += 25) {
                    for (QGraphicsItem* item : a.scene.items(QRectF(x, y, 25, 25)))
                        QVERIFY2(live.contains(item), "the scene's index still holds a deleted stroke");
                }
            }
            view.viewport()->repaint();
        }
        QVERIFY(a.scene.m_itemList.isEmpty());
        QVERIFY(!a.scene.undoLastDrawItem());
        view.viewport()->repaint();
    }

    void deleteFreesOnceAndKeepsMosaic()
    {
        AnnotationScene a;
        a.chooseTool(107);
        a.press(QPointF(200, 200));
        a.release(QPointF(200, 200));
        QPointer<TextItem> text = static_cast<TextItem*>(a.scene.m_itemList.first());
        text->editor()->setPlainText(QStringLiteral("note"));
        QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
        QApplication::sendEvent(text->editor(), &out);
        // Ending the edit is not relied on to leave the text picked, so it is selected by hand
        // before Delete.
        text->setSelected(true);
        QVERIFY(a.scene.deleteSelectedItems());
        QVERIFY(!text);
        // The second call finds nothing selected and returns false, so the text was taken out of
        // the books along with its memory.
        QVERIFY(!a.scene.deleteSelectedItems());
        // A selected mosaic region is not deleted; undo removes it.
        a.chooseTool(110);
        a.drag(QPointF(150, 150), QPointF(250, 250));
        QVERIFY(a.scene.m_itemList.first()->isSelected());
        QVERIFY(!a.scene.deleteSelectedItems());
        QVERIFY(a.scene.undoLastDrawItem());
        QVERIFY(a.scene.m_itemList.isEmpty());
    }

    static void itemKinds()
    {
        // The rows for the eraser drag test. The names have to be ones drawKind knows, and the
        // shape is 0 for a box and 1 for a brush.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("eraserShape");
        for (const char* kind : {"mosaic", "rectangle", "arrow", "text", "serial number"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, eraser box").arg(QLatin1String(kind)))) << QString::fromLatin1(kind) << 0;
            QTest::newRow(qPrintable(QStringLiteral("%1, eraser brush").arg(QLatin1String(kind)))) << QString::fromLatin1(kind) << 1;
        }
    }

    // The eraser only erases: a drag starting on any item draws the eraser and leaves the item
    // where it was, unselected, so nothing a mosaic hides comes out from under it.
    void eraserDragLeavesItemsInPlace_data() { itemKinds(); }
    void eraserDragLeavesItemsInPlace()
    {
        QFETCH(QString, kind);
        QFETCH(int, eraserShape);
        AnnotationScene a;
        QPointF grab;
        QGraphicsItem* item = drawKind(a, kind, &grab);
        QVERIFY(item);
        // placeOf is used and not the bounding rectangle, because bounds may change with hover
        // while the item itself stays put.
        const QPolygonF before = placeOf(item);
        const int entries = a.scene.m_itemList.size();
        a.scene.selectAreaRectItem->toolStyle.eraserShapeMode = eraserShape;
        a.chooseTool(109);
        a.move(grab, false); // the pointer arrives first: items show they can be grabbed
        a.drag(grab, grab + QPointF(60, 40), 6);
        QCOMPARE(placeOf(item), before);
        QVERIFY(!item->isSelected());
        // Exactly one entry more: a brush stroke counts once too, and the drag must not have
        // recorded a move of the item underneath.
        QCOMPARE(a.scene.m_itemList.size(), entries + 1);
        QCOMPARE(a.scene.m_itemList.last()->data(kItemKindKey).toInt(), int(AnnotationKind::Eraser));
        // Undo takes the eraser and nothing else.
        QVERIFY(a.scene.undoLastDrawItem());
        QCOMPARE(a.scene.m_itemList.size(), entries);
        QCOMPARE(placeOf(item), before);
    }

    // A move is one step of the history: undo puts the item back, the next undo removes it.
    void undoPutsAMovedItemBack_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char* kind : {"mosaic", "rectangle", "arrow", "text", "serial number"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    void undoPutsAMovedItemBack()
    {
        QFETCH(QString, kind);
        AnnotationScene a;
        QPointF grab;
        QGraphicsItem* item = drawKind(a, kind, &grab);
        QVERIFY(item);
        const QPolygonF before = placeOf(item);
        a.move(grab, false);
        a.drag(grab, grab + QPointF(30, 20), 6);
        // Guards the rest of the test: had the drag missed the item, the undo checks would compare
        // a place with itself.
        QVERIFY2(placeOf(item) != before, "the drag did not move the item");
        const QPolygonF moved = placeOf(item);
        a.move(grab + QPointF(30, 20), false);
        // The item went along with the first drag, so its grab point has moved by (30, 20) too.
        // The second drag starts there and adds (20, 40).
        a.drag(grab + QPointF(30, 20), grab + QPointF(50, 60), 6);
        QVERIFY(placeOf(item) != moved);
        // Takes back the second move only. Two drags in a row have to stay two steps and not melt
        // into one.
        QVERIFY(a.scene.undoLastDrawItem());
        QCOMPARE(placeOf(item), moved);
        QVERIFY(a.scene.undoLastDrawItem());
        QCOMPARE(placeOf(item), before);
        QVERIFY(a.scene.m_itemList.contains(item));
        QVERIFY(a.scene.undoLastDrawItem());
        // The item has been deleted by now. contains compares the pointer and does not follow it,
        // so the old address may still be used for this.
        QVERIFY(!a.scene.m_itemList.contains(item));
        QVERIFY(!a.scene.undoLastDrawItem());
    }

    // Resizing and turning by the handles are steps of the history too.
    void undoPutsAResizedAndTurnedRectangleBack()
    {
        AnnotationScene a;
        a.chooseTool(103);
        a.drag(QPointF(200, 200), QPointF(300, 300));
        auto* rect = static_cast<RectItem*>(a.scene.m_itemList.first());
        // Picks the rectangle to bring up its handles. A click without movement is no step of the
        // history: two undos further down are enough to get back to the state after it.
        a.press(QPointF(230, 200));
        a.release(QPointF(230, 200));
        const QPolygonF before = placeOf(rect);
        a.drag(QPointF(300, 300), QPointF(330, 340));
        // The bottom-right handle travels (30, 40), so 100 by 100 becomes 130 by 140.
        QCOMPARE(rect->rect(), QRectF(200, 200, 130, 140));
        const QPolygonF resized = placeOf(rect);
        // 14 px out from the top-left corner lies in the rotate ring. The centre is taken after
        // the resize, since the rectangle now turns about a different point than before.
        const QPointF corner = rect->mapToScene(rect->rect().topLeft()) + QPointF(-14, -14);
        const QPointF centre = rect->mapToScene(rect->rect().center());
        const QPointF start = corner - centre;
        a.drag(corner, centre + QPointF(-start.y(), start.x()));
        QVERIFY(std::abs(rect->rotation()) > 45);
        QVERIFY(a.scene.undoLastDrawItem());
        // Undo goes backwards: the rotation first, with the new size kept, and the size in the
        // second step.
        QCOMPARE(rect->rotation(), 0.0);
        QCOMPARE(placeOf(rect), resized);
        QVERIFY(a.scene.undoLastDrawItem());
        QCOMPARE(placeOf(rect), before);
        QCOMPARE(a.scene.m_itemList.size(), 1);
    }

    void handleRingGeometry_data()
    {
        // Offsets are measured from a top-left handle, position 0. 14.14 both ways is a distance
        // of 20. The ring lies strictly between 6 and 32, so neither limit belongs to it, and only
        // on the side that faces away from the box: the same distance down and to the right is
        // refused.
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<bool>("ring");
        QTest::newRow("20 up-left, outside") << QPointF(-14.14, -14.14) << true;
        QTest::newRow("20 down-right, inward") << QPointF(14.14, 14.14) << false;
        QTest::newRow("exactly 6") << QPointF(-6, 0) << false;
        QTest::newRow("exactly 32") << QPointF(-32, 0) << false;
        QTest::newRow("31 to the left") << QPointF(-31, 0) << true;
    }
    void handleRingGeometry()
    {
        QFETCH(QPointF, offset);
        QFETCH(bool, ring);
        QCOMPARE(AnnotationHandleGeometry::inRotateRing(0, QPointF(0, 0), offset), ring);
    }
};

// Supplies a main function with an application object, which the widgets and views need. The moc
// file is included below because a class with Q_OBJECT that is defined in a source file needs its
// generated code in the same file.
QTEST_MAIN(tst_AnnotationItems)
#include "tst_AnnotationItems.moc"
