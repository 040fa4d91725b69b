/*
 * Compares snapshots taken before a press with the items after the release, and keeps the old
 * placements of those that changed as one undo step. Item stamps and step numbers come from one
 * rising counter, m_sequence, which makes them comparable: undoStepNewerThan restores the newest
 * step unless the given item carries a higher number. The stored pointers own nothing, so isLive
 * checks them against the caller's list before they are used again.
 */
#include "AnnotationMoveHistory.h"

#include "ArrowItem.h"
#include "EllipseItem.h"
#include "MosaicRectItem.h"
#include "RectItem.h"
#include "StateMachine.h"

#include <QGraphicsItem>

#include <algorithm>
#include <utility>

bool AnnotationMoveHistory::Placement::sameAs(const Placement& other) const
{
    // qFuzzyCompare is relative and does not work against 0, so both rotations are shifted by 1.
    return pos == other.pos && origin == other.origin && qFuzzyCompare(rotation + 1, other.rotation + 1)
        && rect == other.rect && line == other.line;
}

void AnnotationMoveHistory::stampUnseen(const QList<QGraphicsItem*>& items)
{
    for (QGraphicsItem* item : items) {
        if (item && !item->data(kItemHistoryKey).isValid())
            item->setData(kItemHistoryKey, ++m_sequence);
    }
}

AnnotationMoveHistory::Placement AnnotationMoveHistory::placementOf(QGraphicsItem* item)
{
    Placement p;
    p.item = item;
    p.stamp = item->data(kItemHistoryKey).toULongLong();
    p.pos = item->pos();
    p.origin = item->transformOriginPoint();
    p.rotation = item->rotation();
    switch (item->type()) {
    case RectItem::Type: p.rect = static_cast<RectItem*>(item)->rect(); break;
    case EllipseItem::Type: p.rect = static_cast<EllipseItem*>(item)->rect(); break;
    case MosaicRectItem::Type: p.rect = static_cast<MosaicRectItem*>(item)->rect(); break;
    case ArrowItem::Type: p.line = static_cast<ArrowItem*>(item)->arrowLineValue(); break;
    default: break;
    }
    return p;
}

void AnnotationMoveHistory::restore(const Placement& p)
{
    QGraphicsItem* item = p.item;
    item->setTransformOriginPoint(p.origin);
    item->setRotation(p.rotation);
    item->setPos(p.pos);
    switch (item->type()) {
    case RectItem::Type:
        static_cast<RectItem*>(item)->setRect(p.rect);
        static_cast<RectItem*>(item)->updateDragItem();
        break;
    case EllipseItem::Type:
        static_cast<EllipseItem*>(item)->setRect(p.rect);
        static_cast<EllipseItem*>(item)->updateDragItem();
        break;
    case MosaicRectItem::Type:
        static_cast<MosaicRectItem*>(item)->setRect(p.rect);
        static_cast<MosaicRectItem*>(item)->updateDragItem();
        break;
    case ArrowItem::Type:
        static_cast<ArrowItem*>(item)->setArrowLine(p.line);
        break;
    default:
        break;
    }
    item->update();
}

// The list test must come first: it compares addresses without touching the item, while data()
// reads through a pointer that may be stale.
bool AnnotationMoveHistory::isLive(const Placement& p, const QList<QGraphicsItem*>& items)
{
    // The list tells whether the item still exists; its stamp, whether it is the same one.
    return items.contains(p.item) && p.item->data(kItemHistoryKey).toULongLong() == p.stamp;
}

void AnnotationMoveHistory::beginGesture(const QList<QGraphicsItem*>& items)
{
    stampUnseen(items);
    m_before.clear();
    for (QGraphicsItem* item : items) {
        if (item)
            m_before.append(placementOf(item));
    }
}

// Taking m_before empties it, so a second release without a new press records nothing.
bool AnnotationMoveHistory::endGesture(const QList<QGraphicsItem*>& items)
{
    // Items made by this gesture are stamped later, so they count as newer than its step.
    const QList<Placement> before = std::exchange(m_before, {});
    Step step;
    for (const Placement& was : before) {
        if (isLive(was, items) && !placementOf(was.item).sameAs(was))
            step.placements.append(was);
    }
    if (step.placements.isEmpty())
        return false;
    // Example: items stamped 1 and 2 are dragged and the step gets 3. An item drawn next gets 4,
    // so undo removes that item first; then the step is the newest.
    step.sequence = ++m_sequence;
    m_steps.append(step);
    return true;
}

bool AnnotationMoveHistory::undoStepNewerThan(const QList<QGraphicsItem*>& items, QGraphicsItem* newestItem)
{
    // Items added since the last step need their higher number before the comparison below.
    stampUnseen(items);
    while (!m_steps.isEmpty()) {
        Step& step = m_steps.last();
        step.placements.erase(std::remove_if(step.placements.begin(), step.placements.end(),
                                             [&items](const Placement& p) { return !isLive(p, items); }),
                              step.placements.end());
        if (!step.placements.isEmpty())
            break;
        m_steps.removeLast(); // every item it moved is gone
    }
    if (m_steps.isEmpty())
        return false;
    if (newestItem && newestItem->data(kItemHistoryKey).toULongLong() > m_steps.last().sequence)
        return false;
    // The loop binds to a member of the Step that takeLast returns, which keeps that Step alive
    // until the loop ends.
    for (const Placement& p : m_steps.takeLast().placements)
        restore(p);
    return true;
}

// m_sequence is not reset, since items still on the scene may carry earlier stamps.
void AnnotationMoveHistory::clear()
{
    m_before.clear();
    m_steps.clear();
}
