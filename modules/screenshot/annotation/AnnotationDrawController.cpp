/*
 * Turns a press, a drag and a release in the screenshot scene into an annotation or into the
 * selection area. createItem() builds the item for the current tool, moveCreateItem() reshapes it,
 * and completeCreateItem() discards it if too small or else adds it to the scene's item list. The
 * item in progress is kept in the scene's currentCreateItem, with isCreate set meanwhile. Brush
 * strokes of the eraser and mosaic tools have no such item; they run on a flag per tool and a list
 * of stamps, grouped on release. Serial markers are complete on the press.
 */
#include "AnnotationDrawController.h"

#include "ArrowItem.h"
#include "EllipseItem.h"
#include "GraphicsScene.h"
#include "LongScreenshotSceneHooks.h"
#include "MosaicRectItem.h"
#include "PathItem.h"
#include "RectItem.h"
#include "SelectAreaRectItem.h"
#include "SerialNumberItem.h"
#include "TextItem.h"

#include <QLineF>

namespace {

// The kind is stored as item data. An item without it gives 0, because an invalid QVariant
// converts to 0, and a null item gives -1; neither matches a tool in createItem().
int kindOf(const QGraphicsItem* item)
{
    return item ? item->data(kItemKindKey).toInt() : -1;
}

// The shape settings belong to the selection area, so without one both tools draw boxes. Mode 1
// means a brush stroke.
bool brushMode(const GraphicsScene* s, int drawType)
{
    if (!s->selectAreaRectItem)
        return false;
    if (drawType == StateMachine::EraserTool)
        return s->selectAreaRectItem->eraserShapeMode() == 1;
    if (drawType == StateMachine::MosaicTool)
        return s->selectAreaRectItem->mosaicShapeMode() == 1;
    return false;
}

} // namespace

AnnotationDrawController::AnnotationDrawController(GraphicsScene* scene)
    : m_scene(scene)
{
}

// Decides first whether the press is meant for a selected item or lies outside the selection, and
// returns with no state changed except for the pruning. Past that point isCreate is set and the
// item is built.
void AnnotationDrawController::createItem()
{
    GraphicsScene* s = m_scene;
    const int type = s->drawType;
    // Has to come before the walk through m_itemList below, which calls methods on the entries.
    s->pruneStaleItemPointers();

    if (type != StateMachine::SelectArea) {
        for (QGraphicsItem* entry : s->m_itemList) {
            if (!entry) {
                qWarning() << "[Screenshot] createItem skipped: pruned item is null";
                continue;
            }
            if (!entry->isSelected())
                continue;
            const int kind = kindOf(entry);
            // A press edits only if the selected item is of the tool's own kind and is hit in the
            // right place. With the rectangle tool, a press on the edge of a selected rectangle
            // (kind 2) leaves it to be edited, while one on a selected ellipse (kind 3) starts a
            // new rectangle.
            bool edits = false;
            switch (type) {
            case StateMachine::RectTool: edits = kind == 2 && s->isSelectedRectEdge(entry); break;
            case StateMachine::EllipseTool: edits = kind == 3 && s->isSelectedEllipseEdge(entry); break;
            case StateMachine::ArrowTool: edits = kind == 4 && s->isSelectedArrowEdge(entry); break;
            case StateMachine::PenTool: edits = kind == 5 && s->isSelectedPath(entry); break;
            case StateMachine::TextTool: edits = kind == 6 && s->isSelectedText(entry); break;
            case StateMachine::SerialTool: edits = kind == 7 && s->isSelectedSerialRegion(entry); break;
            // The eraser edits nothing: a press on a region starts a new eraser box.
            case StateMachine::MosaicTool: edits = (kind == 8 || kind == 9) && s->isSelectedMosaicRegion(entry); break;
            default: break;
            }
            if (edits)
                return;
        }
        // Annotations are drawn only inside the selection.
        if (s->selectAreaRectItem && s->selectAreaRectItem->hasSelection() && !s->isSelectArea())
            return;
    }

    s->isCreate = true;
    s->currentCreateItem = nullptr;
    SelectAreaRectItem* selection = s->selectAreaRectItem;
    const QPointF press = s->pressPoint;
    QGraphicsItem* item = nullptr;
    switch (type) {
    case StateMachine::SelectArea: {
        s->hideHoverWindowFrame();
        // A size of -1 by -1 is Qt's invalid size: the item is anchored at the press but covers
        // nothing until the first move. The other boxes start in the same way.
        auto* area = new SelectAreaRectItem(QRectF(press, QSizeF(-1, -1)), nullptr);
        area->setZValue(9);
        s->selectAreaRectItem = area;
        item = area;
        break;
    }
    case StateMachine::RectTool: {
        auto* rect = new RectItem(QRectF(press, QSizeF(-1, -1)));
        // Style settings are held by the selection area, so an item drawn without one keeps its
        // class defaults.
        if (selection)
            selection->applyRectStrokeTo(rect);
        item = rect;
        break;
    }
    case StateMachine::EllipseTool: {
        auto* ellipse = new EllipseItem(QRectF(press, QSizeF(-1, -1)));
        if (selection)
            selection->applyEllipseStrokeTo(ellipse);
        item = ellipse;
        break;
    }
    case StateMachine::ArrowTool: {
        auto* arrow = new ArrowItem(QLineF(press, press));
        if (selection)
            selection->applyArrowStrokeTo(arrow);
        item = arrow;
        break;
    }
    case StateMachine::PenTool: {
        auto* path = new PathItem(press);
        if (selection)
            selection->applyPenStrokeTo(path);
        item = path;
        break;
    }
    case StateMachine::TextTool: {
        auto* text = new TextItem(press, QString());
        if (selection) {
            selection->applyTextStyleTo(text);
            selection->setTextToolBarTarget(text);
        }
        // A text is not sized by dragging, so drawing goes to Idle as soon as it is placed. The
        // item stays in currentCreateItem for completeCreateItem() to list.
        s->setIsAllowDraw(StateMachine::Idle);
        s->hideCaptureCursorWidget();
        item = text;
        break;
    }
    case StateMachine::SerialTool: {
        // The marker takes the current number and the counter then moves on: at 3, this marker is
        // 3 and the next one 4.
        auto* marker = new SerialNumberItem(s->nextSerialNumber, press);
        ++s->nextSerialNumber;
        if (selection) {
            selection->applySerialStyleTo(marker);
            selection->setSerialToolBarTarget(marker);
        }
        item = marker;
        break;
    }
    case StateMachine::EraserTool:
    case StateMachine::MosaicTool: {
        const bool eraser = type == StateMachine::EraserTool;
        // The press itself lays the first stamp, so a click without a move still leaves a mark.
        // The stored point is where layBrushStamps() measures from. The item stays null on this
        // path.
        if (brushMode(s, type)) {
            if (eraser) {
                s->eraserPenStrokeActive = true;
                s->lastEraserPenStampPoint = press;
                s->addEraserPenStampAt(press);
            } else {
                s->mosaicPenStrokeActive = true;
                s->lastMosaicPenStampPoint = press;
                s->addMosaicPenStampAt(press);
            }
            break;
        }
        auto* region = new MosaicRectItem(5);
        if (!eraser)
            qDebug() << "[Screenshot] create mosaic rect begin";
        // An eraser box is a mosaic region of another kind that keeps the desktop image
        // unprocessed, whereas a mosaic region takes its effect from the selection's settings.
        if (eraser) {
            region->setItemTypeValue(int(AnnotationKind::Eraser));
            region->setImage(s->desktopImage);
            region->setEffectMode(MosaicRectItem::Unprocessed);
        } else {
            region->setImage(s->desktopImage);
            if (selection)
                selection->applyMosaicConfigTo(region);
            qDebug() << "[Screenshot] create mosaic rect item ready";
        }
        item = region;
        break;
    }
    default:
        break;
    }
    s->currentCreateItem = item;

    // A brush press gets here as well, having no item. Its stroke is under way, so isCreate stays
    // true for it; for a tool that creates nothing it is taken back.
    if (!item) {
        qWarning() << "[Screenshot] unknown aborted: currentCreateItem is null";
        if (!(type == StateMachine::EraserTool && s->eraserPenStrokeActive)
            && !(type == StateMachine::MosaicTool && s->mosaicPenStrokeActive))
            s->isCreate = false;
        return;
    }
    s->addItem(item);
    if (type == StateMachine::SelectArea) {
        auto* area = static_cast<SelectAreaRectItem*>(item);
        bindSelectAreaLongScreenshotHooks(s, area);
        area->prepareForReuse(QRectF(press, QSizeF(-1, -1)));
    }
    if ((type == StateMachine::EraserTool || type == StateMachine::MosaicTool) && item->type() == MosaicRectItem::Type)
        static_cast<MosaicRectItem*>(item)->setCreationBorderActive(true);
    // An item must not be selectable while it is still being drawn. completeCreateItem() turns the
    // flag on again, or the marker branch below does.
    if (kindOf(item) != int(AnnotationKind::SelectArea))
        item->setFlag(QGraphicsItem::ItemIsSelectable, false);
    if (type == StateMachine::SerialTool) {
        // A marker is finished on its press: no move or release reaches the controller.
        if (item->type() == SerialNumberItem::Type) {
            // Qt ignores setSelected(true) on an item that is not selectable, so the flag cleared
            // above has to be restored first.
            item->setFlag(QGraphicsItem::ItemIsSelectable, true);
            // The marker joins the list only after this loop, which therefore clears the earlier
            // selection and leaves the marker as the one selected.
            for (QGraphicsItem* entry : s->m_itemList) {
                if (entry)
                    entry->setSelected(false);
            }
            item->setSelected(true);
            static_cast<SerialNumberItem*>(item)->scheduleBeginTextEdit();
        }
        s->m_itemList.append(item);
        s->notifyUndoAvailabilityChanged();
        // With the pointer and the flag cleared, the marker cannot be completed and listed a
        // second time.
        s->currentCreateItem = nullptr;
        s->isCreate = false;
    }
    s->update();
}

// Spreads stamps evenly along the way from the last stamp to the pointer, however far apart the
// move events are. With a brush of 20 the spacing is 7. A move from x = 0 to 20 lays stamps at 7
// and 14 and remembers 14; a further move to 22 covers 8 from there and lays one at 21.
void AnnotationDrawController::layBrushStamps(bool eraser)
{
    GraphicsScene* s = m_scene;
    // A reference, so the assignment at the end updates the scene's own field for the tool in use.
    QPointF& last = eraser ? s->lastEraserPenStampPoint : s->lastMosaicPenStampPoint;
    const int brush = eraser ? s->eraserPenBrushSize : s->mosaicPenBrushSize;
    const QPointF target = s->movePoint;
    const double d = QLineF(last, target).length();
    // Neighbouring stamps overlap at about a third of the brush size. The lower limit of 1 takes
    // effect for brushes below 3 and keeps the spacing above zero.
    const double spacing = std::max(0.35 * brush, 1.0);
    if (d < spacing)
        return; // short moves add up until a whole spacing is covered
    const int n = int(std::floor(d / spacing));
    const QPointF from = last;
    for (int i = 1; i <= n; ++i) {
        // The distance d is at least one spacing here, and so at least 1, which rules out a
        // division by zero.
        const QPointF at = from + (i * spacing / d) * (target - from);
        if (eraser)
            s->addEraserPenStampAt(at);
        else
            s->addMosaicPenStampAt(at);
    }
    // The remembered point is the last stamp, not the pointer. The uncovered remainder thus counts
    // towards the next move, and the gaps stay equal.
    last = from + (n * spacing / d) * (target - from);
}

void AnnotationDrawController::moveCreateItem()
{
    GraphicsScene* s = m_scene;
    const int type = s->drawType;
    // Strokes are handled before the item is looked up, because they have none and would end in
    // the warning below.
    if (type == StateMachine::MosaicTool && s->mosaicPenStrokeActive) {
        layBrushStamps(false);
        return;
    }
    if (type == StateMachine::EraserTool && s->eraserPenStrokeActive) {
        layBrushStamps(true);
        return;
    }
    QGraphicsItem* item = s->currentCreateItem;
    if (!item) {
        qWarning() << "[Screenshot] floor aborted: currentCreateItem is null";
        return;
    }
    // A drag up or to the left gives negative sizes, which normalized() turns round. If
    // selectNewRect() returns its input, a press at (100, 100) and a move to (40, 70) give a width
    // of -60 and a height of -30, then a box at (40, 70) of 60 by 30.
    const QRectF dragRect = s->selectNewRect(QRectF(s->pressPoint, QSizeF(s->movePoint.x() - s->pressPoint.x(),
                                                                          s->movePoint.y() - s->pressPoint.y())))
                                .normalized();
    const QLineF dragLine(s->pressPoint, s->movePoint);
    switch (type) {
    case StateMachine::SelectArea:
        if (item == s->selectAreaRectItem) {
            // The selection never reaches past the desktop, and a drag to a screen's edge
            // takes in its last pixels.
            const QRectF area = s->desktopSnapshot().dragSelection(s->pressPoint, s->movePoint);
            s->selectAreaRectItem->setRect(area.intersected(s->sceneRect()));
            s->selectAreaRectItem->refreshOverlayLayout();
            s->selectAreaChangeEvent();
        }
        break;
    case StateMachine::RectTool:
        // The tool tells which class to expect, but the cast is made only after type() confirms
        // it. An item that does not match is left alone; the other cases and completeCreateItem()
        // do the same.
        if (item->type() == RectItem::Type)
            static_cast<RectItem*>(item)->setRect(dragRect);
        break;
    case StateMachine::EraserTool:
    case StateMachine::MosaicTool:
        if (item->type() == MosaicRectItem::Type)
            static_cast<MosaicRectItem*>(item)->setRect(dragRect);
        break;
    case StateMachine::EllipseTool:
        if (item->type() == EllipseItem::Type)
            static_cast<EllipseItem*>(item)->setRect(dragRect);
        break;
    case StateMachine::ArrowTool:
        if (item->type() == ArrowItem::Type)
            static_cast<ArrowItem*>(item)->setArrowLine(dragLine);
        break;
    case StateMachine::PenTool:
        if (item->type() == PathItem::Type)
            static_cast<PathItem*>(item)->setMovePointF(s->movePoint);
        break;
    default:
        break;
    }
}

// Finishes what the press began. A stroke is grouped and the method returns early. Any other item
// gets its final shape, is checked for size, and is either destroyed or listed; a new mosaic
// region is then selected as well.
void AnnotationDrawController::completeCreateItem()
{
    GraphicsScene* s = m_scene;
    const int type = s->drawType;
    const bool eraserStroke = type == StateMachine::EraserTool && s->eraserPenStrokeActive;
    const bool mosaicStroke = type == StateMachine::MosaicTool && s->mosaicPenStrokeActive;
    if (eraserStroke || mosaicStroke) {
        (eraserStroke ? s->eraserPenStrokeActive : s->mosaicPenStrokeActive) = false;
        QList<QGraphicsItem*>& stamps = eraserStroke ? s->eraserPenStampItems : s->mosaicPenStampItems;
        if (!stamps.isEmpty()) {
            // One stroke is one entry: undo, Delete and clear-all take it like any other item.
            QGraphicsItemGroup* group = s->createItemGroup(stamps);
            group->setData(kItemKindKey, int(eraserStroke ? AnnotationKind::Eraser : AnnotationKind::Mosaic));
            group->setData(kItemHoverKey, 2);
            // Since the group can never be selected, createItem() passes it by when it looks for
            // an item to edit.
            group->setFlag(QGraphicsItem::ItemIsSelectable, false);
            // Presses go through the group to whatever lies beneath it.
            group->setAcceptedMouseButtons(Qt::NoButton);
            s->m_itemList.append(group);
        }
        // This empties the scene's list but deletes nothing, as the stamps now belong to the
        // group. If they stayed listed, the next stroke would pull them into its own group.
        stamps.clear();
        s->notifyUndoAvailabilityChanged();
        s->isCreate = false;
        s->currentCreateItem = nullptr;
        return;
    }
    QGraphicsItem* item = s->currentCreateItem;
    if (!item) {
        qWarning() << "[Screenshot] completeCreateItem aborted: currentCreateItem is null";
        return;
    }
    const QRectF finalRect = s->selectNewRect(QRectF(s->pressPoint, QSizeF(s->movePoint.x() - s->pressPoint.x(),
                                                                           s->movePoint.y() - s->pressPoint.y())))
                                 .normalized();
    const QLineF finalLine(s->pressPoint, s->movePoint);
    // Set for the mosaic tool alone and reset if the region proves too small, so the selecting
    // step at the end runs just for a region that was kept.
    MosaicRectItem* newRegion = nullptr;
    switch (type) {
    case StateMachine::SelectArea:
        if (item == s->selectAreaRectItem) {
            s->hideHoverWindowFrame();
            s->hideCaptureCursorWidget();
            // The rectangle comes from the item and not from finalRect: moveCreateItem() has
            // already fitted it to the screens and clipped it to the scene, and finalRect would
            // undo that.
            const QRectF rect = s->selectAreaRectItem->rect().normalized();
            s->selectAreaRectItem->setRect(rect);
            s->selectAreaRectItem->updateDragItem();
            s->selectAreaChangeEvent();
        }
        break;
    case StateMachine::RectTool:
        if (item->type() == RectItem::Type) {
            static_cast<RectItem*>(item)->setRect(finalRect);
            static_cast<RectItem*>(item)->completeCreateEvent();
        }
        break;
    case StateMachine::EllipseTool:
        if (item->type() == EllipseItem::Type) {
            static_cast<EllipseItem*>(item)->setRect(finalRect);
            static_cast<EllipseItem*>(item)->completeCreateEvent();
        }
        break;
    case StateMachine::ArrowTool:
        if (item->type() == ArrowItem::Type) {
            static_cast<ArrowItem*>(item)->setArrowLine(finalLine);
            static_cast<ArrowItem*>(item)->completeCreateEvent();
        }
        break;
    case StateMachine::PenTool:
        if (item->type() == PathItem::Type)
            static_cast<PathItem*>(item)->setMovePointF(s->movePoint);
        break;
    case StateMachine::EraserTool:
        if (item->type() == MosaicRectItem::Type) {
            auto* region = static_cast<MosaicRectItem*>(item);
            region->setRect(finalRect);
            region->completeCreateEvent();
            region->setCreationBorderActive(false);
            region->showResizeRotateHandles();
            region->setData(kItemHoverKey, 1);
        }
        break;
    case StateMachine::MosaicTool:
        if (item->type() == MosaicRectItem::Type) {
            newRegion = static_cast<MosaicRectItem*>(item);
            newRegion->setRect(finalRect);
            newRegion->completeCreateEvent();
        }
        break;
    default:
        break;
    }

    // Boxes are too small if either side is. An arrow is measured by its length, because a level
    // one has a rectangle without height: with a minimum of 5, an arrow from (0, 0) to (40, 0) is
    // kept. Selections and texts are judged by their bounding rectangle.
    bool tooSmall = false;
    const double minSide = s->minimumItemSide;
    switch (type) {
    case StateMachine::RectTool:
    case StateMachine::EllipseTool:
    case StateMachine::EraserTool:
    case StateMachine::MosaicTool:
        tooSmall = finalRect.width() < minSide || finalRect.height() < minSide;
        break;
    case StateMachine::ArrowTool:
    case StateMachine::PenTool:
        tooSmall = finalLine.length() < minSide;
        break;
    default: {
        const QRectF bounds = item->boundingRect();
        tooSmall = bounds.width() < minSide || bounds.height() < minSide;
        break;
    }
    }
    if (tooSmall) {
        if (item == s->selectAreaRectItem) {
            // Too small to be meant: back to choosing, with the hover frame.
            s->selectAreaRectItem = nullptr;
            static_cast<SelectAreaRectItem*>(item)->teardownBeforeSceneRemoval(s);
            destroyGraphicsItem(item, s);
            s->currentCreateItem = nullptr;
            s->isCreate = false;
            s->selectAreaChangeEvent();
            return;
        }
        destroyGraphicsItem(item, s);
        s->currentCreateItem = nullptr;
        // The steps below test these two pointers; left set, they would go on working with a
        // destroyed item.
        newRegion = nullptr;
        item = nullptr;
    }
    // A finished selection ends its own tool. The local copy of the type still says SelectArea
    // afterwards, so changing the scene's tool does not affect the checks that follow.
    if (item && type == StateMachine::SelectArea) {
        s->selectAreaRectItem->completeCreateEvent();
        s->setIsAllowDraw(StateMachine::Idle);
        s->setDrawType(StateMachine::Idle);
    }
    // Items are listed only here, after the size check, so undo never meets one that was dropped.
    if (item && kindOf(item) != int(AnnotationKind::SelectArea)) {
        item->setFlag(QGraphicsItem::ItemIsSelectable, true);
        s->m_itemList.append(item);
        s->notifyUndoAvailabilityChanged();
        // A finished annotation is left unselected and the toolbars let go of their targets. A
        // text is exempt and keeps the toolbar target it was given on the press.
        if (s->selectAreaRectItem && kindOf(item) != int(AnnotationKind::Text)) {
            s->selectAreaRectItem->detachToolBarTargetsKeepingVisible();
            item->setSelected(false);
            item->setData(kItemHoverKey, 2);
        }
    }
    // Reverses the deselection above for a mosaic region, so it has to come after it: the new
    // region ends up selected, with its handles shown and the toolbars pointing at it.
    if (newRegion && newRegion->scene()) {
        newRegion->setCreationBorderActive(false);
        newRegion->setDraggingCreationActive(false);
        for (QGraphicsItem* entry : s->m_itemList) {
            if (!entry) {
                // Static, so the warning appears once per run of the program and not for each null
                // entry.
                static bool logged = false;
                if (!logged) {
                    logged = true;
                    qWarning() << "[Screenshot] GraphicsScene: item is null";
                }
                continue;
            }
            const int kind = kindOf(entry);
            // Selects the new region and deselects the other annotations in one pass. This relies
            // on the region being in the list already and selectable, both done above.
            if (kind >= 2 && kind <= 9)
                entry->setSelected(entry == newRegion);
        }
        newRegion->showResizeRotateHandles();
        newRegion->setData(kItemHoverKey, 1);
        s->updateToolBarsForTargetItem(newRegion, true);
    }
    s->isCreate = false;
    // The brush flags are cleared whichever tool was used, so one left set after a change of tool
    // cannot make a later move lay stamps.
    s->mosaicPenStrokeActive = false;
    s->eraserPenStrokeActive = false;
    s->currentCreateItem = nullptr;
}
