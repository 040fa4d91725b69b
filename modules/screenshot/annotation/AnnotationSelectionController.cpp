/*
 * Works on annotations already in the scene's m_itemList: finds the one under a point, deletes or
 * undoes items, and points the option bubbles at one. Membership of that list decides what counts
 * as an annotation, and the kind and hover values stored as item data steer the rest. Both removal
 * paths first prune stale pointers, then take the item off the list, free it, clear the bubble
 * target of its kind and announce the changed undo state. The selection item may be absent, so its
 * uses are guarded.
 */
#include "AnnotationSelectionController.h"

#include "ArrowItem.h"
#include "EllipseItem.h"
#include "GraphicsScene.h"
#include "MosaicRectItem.h"
#include "PathItem.h"
#include "RectItem.h"
#include "SelectAreaRectItem.h"
#include "SerialNumberItem.h"
#include "TextItem.h"

#include <QCursor>
#include <QGraphicsItemGroup>
#include <QGraphicsView>
#include <QSet>

#include <algorithm>

namespace {

// A null item gives -1. An item without the key gives 0, the int value of an invalid QVariant.
int kindOf(const QGraphicsItem* item)
{
    return item ? item->data(kItemKindKey).toInt() : -1;
}

// Relies on the enumerators from Rect to Eraser being contiguous; a kind added outside that range
// would be ignored by picking, deletion and the toolbar lookups.
bool isDrawKind(int kind)
{
    return kind >= int(AnnotationKind::Rect) && kind <= int(AnnotationKind::Eraser);
}

// What Delete removes: every annotation but a mosaic region, which leaves only through undo or
// clear-all; a brush stroke (a group of stamps) is deleted like any other item.
bool isDeletable(const QGraphicsItem* item)
{
    const int kind = kindOf(item);
    return isDrawKind(kind) && !(kind == int(AnnotationKind::Mosaic) && item->type() == MosaicRectItem::Type);
}

void warnNullEntryOnce()
{
    // The flag is static, so the warning appears once per process rather than on each undo.
    static bool logged = false;
    if (!logged) {
        logged = true;
        qWarning() << "[Screenshot] GraphicsScene: item is null";
    }
}

} // namespace

AnnotationSelectionController::AnnotationSelectionController(GraphicsScene* scene)
    : m_s(scene)
{
}

// Climbs from a hit child to the entry that is in the list, for example from a brush stamp to its
// group. Returns null when neither the item nor an ancestor is listed.
QGraphicsItem* AnnotationSelectionController::listedOwner(QGraphicsItem* item) const
{
    for (QGraphicsItem* at = item; at; at = at->parentItem()) {
        if (m_s->m_itemList.contains(at))
            return at;
    }
    return nullptr;
}

QGraphicsItem* AnnotationSelectionController::pickTopmostDeletableItemAt(const QPointF& p) const
{
    // A coarse pass: for p = (100, 100) the square spans 92 to 108 both ways and collects whatever
    // bounding rectangles touch it, topmost first. The kind's own test below then decides, and a
    // miss lets the search go on to items underneath.
    const QRectF square(p.x() - 8, p.y() - 8, 16, 16);
    for (QGraphicsItem* item : m_s->items(square, Qt::IntersectsItemBoundingRect, Qt::DescendingOrder)) {
        QGraphicsItem* candidate = listedOwner(item);
        if (!candidate)
            continue;
        const int kind = kindOf(candidate);
        if (!isDrawKind(kind))
            continue;
        bool hit = false;
        const QPointF local = candidate->mapFromScene(p);
        switch (kind) {
        case int(AnnotationKind::Rect):
            // The type is checked before the cast because the kind is plain item data and does not
            // prove the class.
            hit = candidate->type() == RectItem::Type && static_cast<RectItem*>(candidate)->hitTestEditRegion(p);
            break;
        case int(AnnotationKind::Ellipse):
            hit = candidate->type() == EllipseItem::Type && static_cast<EllipseItem*>(candidate)->hitTestEditRegion(p);
            break;
        case int(AnnotationKind::Serial):
            hit = candidate->type() == SerialNumberItem::Type && static_cast<SerialNumberItem*>(candidate)->hitTestRegion(p);
            break;
        case int(AnnotationKind::Arrow):
            hit = candidate->type() == ArrowItem::Type && static_cast<ArrowItem*>(candidate)->hitTestEditRegion(p);
            break;
        case int(AnnotationKind::Pen):
            hit = candidate->contains(local) || candidate->shape().contains(local);
            break;
        case int(AnnotationKind::Text):
            // Text also accepts points up to 4 units outside its bounding rectangle, measured in
            // the item's own coordinates, so a rotated text keeps an even margin.
            hit = candidate->contains(local) || candidate->shape().contains(local)
                || candidate->boundingRect().adjusted(-4, -4, 4, 4).contains(local);
            break;
        default: // mosaic and eraser regions, and brush strokes (a group of stamps)
            if (candidate->type() == MosaicRectItem::Type) {
                hit = static_cast<MosaicRectItem*>(candidate)->hitTestEditRegion(p);
            } else if (candidate->type() == QGraphicsItemGroup::Type) {
                // A group's bounding rectangle spans the whole stroke, including empty space
                // between its ends, so the stamps are tested one by one.
                const QList<QGraphicsItem*> stamps = candidate->childItems();
                hit = std::any_of(stamps.begin(), stamps.end(),
                                  [&p](const QGraphicsItem* stamp) { return stamp->sceneBoundingRect().contains(p); });
            }
            break;
        }
        if (hit)
            return candidate;
    }
    return nullptr;
}

// Makes the bubble of this kind forget its item, which would otherwise be a dangling pointer once
// that item is freed. Mosaic and eraser share one target; includeEraser says whether removing an
// eraser item clears it too.
void AnnotationSelectionController::clearTargetOfKind(int kind, bool includeEraser)
{
    SelectAreaRectItem* selection = m_s->selectAreaRectItem;
    if (!selection)
        return;
    switch (kind) {
    case int(AnnotationKind::Rect): selection->setRectToolBarTarget(nullptr); break;
    case int(AnnotationKind::Ellipse): selection->setEllipseToolBarTarget(nullptr); break;
    case int(AnnotationKind::Arrow): selection->setArrowToolBarTarget(nullptr); break;
    case int(AnnotationKind::Pen): selection->setPenToolBarTarget(nullptr); break;
    case int(AnnotationKind::Text): selection->setTextToolBarTarget(nullptr); break;
    case int(AnnotationKind::Serial): selection->setSerialToolBarTarget(nullptr); break;
    case int(AnnotationKind::Mosaic): selection->setMosaicToolBarTarget(nullptr); break;
    case int(AnnotationKind::Eraser):
        if (includeEraser)
            selection->setMosaicToolBarTarget(nullptr);
        break;
    default: break;
    }
}

// Looks for something to delete in a fixed order: selected items, the focus item, a hovered entry,
// the sole movable one, and last the item under the mouse. A later source is tried when the
// earlier ones gave no candidate. Returns true if at least one item was removed.
bool AnnotationSelectionController::deleteSelectedItems()
{
    m_s->pruneStaleItemPointers();
    QList<QGraphicsItem*> candidates;
    const auto addResolved = [this, &candidates](QGraphicsItem* item) {
        // Several selected children can share one listed owner; the duplicate check keeps that
        // owner from being handled twice.
        if (QGraphicsItem* owner = listedOwner(item); owner && !candidates.contains(owner))
            candidates.append(owner);
    };
    for (QGraphicsItem* item : m_s->selectedItems())
        addResolved(item);
    if (candidates.isEmpty() && m_s->focusItem())
        addResolved(m_s->focusItem());
    if (candidates.isEmpty()) {
        // Searches from the end of the list, so the latest hovered entry wins, and stops after
        // one.
        for (int i = m_s->m_itemList.size() - 1; i >= 0; --i) {
            QGraphicsItem* entry = m_s->m_itemList.at(i);
            if (entry && isDeletable(entry) && entry->data(kItemHoverKey).toInt() == 1) {
                candidates.append(entry);
                break;
            }
        }
    }
    if (candidates.isEmpty()) {
        QList<QGraphicsItem*> movable;
        for (QGraphicsItem* entry : m_s->m_itemList) {
            if (entry && isDeletable(entry) && (entry->flags() & QGraphicsItem::ItemIsMovable))
                movable.append(entry);
        }
        // With two or more movable entries there is no telling which is meant, so none is taken.
        if (movable.size() == 1)
            candidates.append(movable.first());
    }
    if (candidates.isEmpty()) {
        for (QGraphicsView* view : m_s->views()) {
            if (!view) {
                static bool logged = false;
                if (!logged) {
                    logged = true;
                    qWarning() << "[Screenshot] GraphicsScene: view is null";
                }
                continue;
            }
            // The mouse position is global; it has to pass through the viewport's coordinates
            // before the view can map it to the scene.
            const QPointF scenePos = view->mapToScene(view->viewport()->mapFromGlobal(QCursor::pos()));
            if (QGraphicsItem* item = pickTopmostDeletableItemAt(scenePos)) {
                candidates.append(item);
                break;
            }
        }
    }
    QList<int> deletedKinds;
    for (QGraphicsItem* candidate : candidates) {
        // The kind is read now because the candidate no longer exists when the bubble targets are
        // cleared below.
        const int kind = kindOf(candidate);
        // Selected or focused entries were added without a deletability check, so a mosaic region
        // is dropped here. If it was the sole candidate, the call returns false without trying the
        // later sources.
        if (!m_s->m_itemList.contains(candidate) || !isDeletable(candidate))
            continue;
        m_s->m_itemList.removeAll(candidate);
        // One owner frees it: removing it first would make the guarded delete refuse, and leak it.
        destroyGraphicsItem(candidate, m_s);
        deletedKinds.append(kind);
    }
    if (deletedKinds.isEmpty())
        return false;
    for (int kind : deletedKinds)
        clearTargetOfKind(kind, true);
    m_s->notifyUndoAvailabilityChanged();
    m_s->update();
    return true;
}

// Takes back whichever came last, a move step or an item. The search starts at the end of the list
// and skips entries that isUndoableItem rejects.
bool AnnotationSelectionController::undoLastDrawItem()
{
    m_s->pruneStaleItemPointers();
    QGraphicsItem* last = nullptr;
    for (int i = m_s->m_itemList.size() - 1; i >= 0; --i) {
        QGraphicsItem* entry = m_s->m_itemList.at(i);
        if (!entry) {
            warnNullEntryOnce();
            continue;
        }
        if (m_s->isUndoableItem(entry)) {
            last = entry;
            break;
        }
    }
    // last may be null here: the history can still hold a step to take back when there is no
    // undoable item.
    if (m_s->moveHistory.undoStepNewerThan(m_s->m_itemList, last)) {
        m_s->update();
        return true;
    }
    if (!last)
        return false;
    const int kind = kindOf(last);
    if (kind == int(AnnotationKind::Serial))
        m_s->nextSerialNumber = std::max(2, m_s->nextSerialNumber) - 1;
    m_s->m_itemList.removeOne(last);
    destroyGraphicsItem(last, m_s);
    clearTargetOfKind(kind, false);
    m_s->notifyUndoAvailabilityChanged();
    m_s->update();
    return true;
}

// Two passes, so that a selected entry early in the list beats a hovered one at its end. Within a
// pass the later entry wins.
QGraphicsItem* AnnotationSelectionController::currentToolBarTargetItem() const
{
    for (int i = m_s->m_itemList.size() - 1; i >= 0; --i) {
        QGraphicsItem* entry = m_s->m_itemList.at(i);
        if (entry && isDrawKind(kindOf(entry)) && entry->isSelected())
            return entry;
    }
    for (int i = m_s->m_itemList.size() - 1; i >= 0; --i) {
        QGraphicsItem* entry = m_s->m_itemList.at(i);
        if (entry && isDrawKind(kindOf(entry)) && entry->data(kItemHoverKey).toInt() == 1)
            return entry;
    }
    return nullptr;
}

// Leaves item as the one selected annotation. The others are deselected, get hover value 2 and can
// no longer be dragged; mosaic regions also lose their handles. A null item deselects them all.
// Entries that are not annotations stay as they are.
void AnnotationSelectionController::applyExclusiveAnnotationSelection(QGraphicsItem* item)
{
    for (QGraphicsItem* entry : m_s->m_itemList) {
        if (!entry) {
            qWarning() << "[Screenshot] click cleanup skipped: item in m_s->m_itemList is null";
            continue;
        }
        if (!isDrawKind(kindOf(entry)))
            continue;
        const bool isMosaic = entry->type() == MosaicRectItem::Type;
        if (entry == item) {
            entry->setSelected(true);
            if (isMosaic) {
                entry->setData(kItemHoverKey, 1);
                static_cast<MosaicRectItem*>(entry)->showResizeRotateHandles();
            }
        } else {
            entry->setSelected(false);
            entry->setData(kItemHoverKey, 2);
            entry->setFlag(QGraphicsItem::ItemIsMovable, false);
            if (isMosaic)
                static_cast<MosaicRectItem*>(entry)->hideResizeRotateHandles();
        }
        entry->update();
    }
}

void AnnotationSelectionController::updateToolBarsForTargetItem(QGraphicsItem* item, bool switchToolMode)
{
    SelectAreaRectItem* selection = m_s->selectAreaRectItem;
    // items().contains compares pointers, so the selection's own method is called after the scene
    // is known to hold it.
    if (!selection || !m_s->items().contains(selection) || selection->toolBarsDestroyed()) {
        qWarning() << "[Screenshot] updateToolBarsForTargetItem aborted: selectAreaRectItem is null";
        return;
    }
    if (item && switchToolMode) {
        m_s->setIsAllowDraw(StateMachine::Idle);
        m_s->setDrawType(StateMachine::Idle);
    }
    // Everything is cleared and hidden first, so at most the bubble of the item's kind is set up
    // by the switch. A null item therefore ends with the bubbles hidden, and its drawing mode is
    // left alone.
    selection->clearToolBarTargets();
    selection->setRectToolBarVisibleForRectTool(false);
    selection->setEllipseToolBarVisibleForEllipseTool(false);
    selection->setArrowToolBarVisibleForArrowTool(false);
    selection->setTextToolBarVisibleForTextTool(false);
    selection->setSerialToolBarVisibleForSerialTool(false);
    selection->setMosaicToolBarVisibleForMosaicTool(false);
    selection->setEraserToolBarVisibleForEraserTool(false);
    selection->setPenToolBarVisibleForPenTool(false);
    if (!item) {
        qWarning() << "[Screenshot] updateToolBarsForTargetItem aborted: target is null";
        return;
    }
    const auto pick = [item]() {
        // The flag must come first: setSelected has no effect on an item that is not selectable.
        item->setFlag(QGraphicsItem::ItemIsSelectable, true);
        item->setSelected(true);
        item->setData(kItemHoverKey, 1);
        item->update();
    };
    switch (kindOf(item)) {
    case int(AnnotationKind::Rect):
        selection->setRectToolBarTarget(item->type() == RectItem::Type ? static_cast<RectItem*>(item) : nullptr);
        break;
    case int(AnnotationKind::Ellipse):
        selection->setEllipseToolBarTarget(item->type() == EllipseItem::Type ? static_cast<EllipseItem*>(item) : nullptr);
        break;
    case int(AnnotationKind::Arrow):
        selection->setArrowToolBarTarget(item->type() == ArrowItem::Type ? static_cast<ArrowItem*>(item) : nullptr);
        break;
    case int(AnnotationKind::Pen):
        selection->setPenToolBarTarget(item->type() == PathItem::Type ? static_cast<PathItem*>(item) : nullptr);
        break;
    case int(AnnotationKind::Text):
        selection->setTextToolBarTarget(item->type() == TextItem::Type ? static_cast<TextItem*>(item) : nullptr);
        if (item->type() == TextItem::Type)
            pick();
        break;
    case int(AnnotationKind::Serial):
        selection->setSerialToolBarTarget(item->type() == SerialNumberItem::Type ? static_cast<SerialNumberItem*>(item)
                                                                                 : nullptr);
        if (item->type() == SerialNumberItem::Type)
            pick();
        break;
    case int(AnnotationKind::Mosaic):
        // A brush stroke has the mosaic kind but is a group, so it gives a null target rather than
        // a bad cast.
        selection->setMosaicToolBarTarget(item->type() == MosaicRectItem::Type ? static_cast<MosaicRectItem*>(item)
                                                                               : nullptr);
        break;
    case int(AnnotationKind::Eraser):
        selection->setEraserToolBarVisibleForEraserTool(true);
        break;
    default:
        break;
    }
}
