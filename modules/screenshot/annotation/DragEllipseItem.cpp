/*
 * Draws one round handle and turns a left-button drag on it into resize steps for its parent item.
 * The press stores the scene position, each move hands the parent the step since the previous one,
 * and the release ends the gesture. The mouse handlers act only while the drag status is
 * DragAllowed; a new handle starts out inhibited. The press puts the scene host into Idle and the
 * release into AllowDraw. Which resize call a move makes depends on the kind stored in the
 * parent's item data.
 */
#include "DragEllipseItem.h"

#include "AnnotationSceneHost.h"
#include "ArrowItem.h"
#include "EllipseItem.h"
#include "MosaicRectItem.h"
#include "RectItem.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPen>
#include <QStyleOptionGraphicsItem>

// position is cast without a check, so callers must pass a value of the Position enum.
DragEllipseItem::DragEllipseItem(int position, qreal x, qreal y, qreal w, qreal h, QGraphicsItem* parent)
    : QGraphicsEllipseItem(x, y, w, h, parent)
    , m_position(static_cast<Position>(position))
{
    setData(kItemKindKey, static_cast<int>(AnnotationKind::Handle));
    setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    setPen(QPen(QColor(0x33, 0x88, 0xff), 2));
    setBrush(Qt::white);
}

bool DragEllipseItem::ownerIsRegion() const
{
    const QGraphicsItem* owner = parentItem();
    if (!owner)
        return false;
    const int kind = owner->data(kItemKindKey).toInt();
    return kind == int(AnnotationKind::Mosaic) || kind == int(AnnotationKind::Eraser);
}

QRectF DragEllipseItem::boundingRect() const
{
    // The margin makes room for the enlarged grab area that shape() returns for region handles, as
    // Qt expects an item's shape to stay inside its bounds. A 6-unit circle with its 2-unit pen
    // covers about 8 units, so the bounds come to about 28.
    return QGraphicsEllipseItem::boundingRect().adjusted(-10, -10, 10, 10);
}

QPainterPath DragEllipseItem::shape() const
{
    // Region handles are small on a busy picture: they grab 10 units beyond their circle.
    if (ownerIsRegion() && isVisible()) {
        QPainterPath path;
        path.addEllipse(boundingRect());
        return path;
    }
    return QGraphicsEllipseItem::shape();
}

void DragEllipseItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    if (AnnotationSceneHost::isExportRendering(scene()))
        return;
    QStyleOptionGraphicsItem plain(*option);
    // Without the selected state the base class leaves out its dashed selection rectangle.
    plain.state &= ~QStyle::State_Selected;
    QGraphicsEllipseItem::paint(painter, &plain, widget);
}

void DragEllipseItem::setStrokeColor(const QColor& color)
{
    if (!color.isValid())
        return;
    QPen p = pen();
    p.setColor(color);
    setPen(p);
}

void DragEllipseItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_dragStatus != StateMachine::DragAllowed) {
        if (event->button() == Qt::LeftButton && ownerIsRegion())
            qWarning() << "[Screenshot] mosaic handle press ignored: AllowDrag inhibited pos=" << int(m_position);
        // An ignored press is offered to the next item under the pointer, and this handle gets no
        // moves or release for it.
        event->ignore();
        return;
    }
    m_lastScenePos = event->scenePos();
    if (QGraphicsItem* owner = parentItem(); owner && owner->type() == MosaicRectItem::Type) {
        static_cast<MosaicRectItem*>(owner)->beginHandleResize(m_position, event->scenePos());
        qDebug() << "[Screenshot] mosaic handle resize press pos=" << int(m_position);
    }
    if (AnnotationSceneHost* host = AnnotationSceneHost::of(scene()))
        host->setIsAllowDraw(StateMachine::Idle);
    event->accept();
}

void DragEllipseItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    // A move event reports no single button, so the held ones are read from buttons().
    if (m_dragStatus != StateMachine::DragAllowed || !(event->buttons() & Qt::LeftButton))
        return;
    QGraphicsItem* owner = parentItem();
    if (!owner || !scene() || owner->scene() != scene()) {
        qWarning() << "[Screenshot] mouseMoveEvent aborted: parent is null";
        return;
    }
    // Both points through the owner: the delta runs along the owner's own (maybe rotated) axes.
    const QPointF delta = owner->mapFromScene(event->scenePos()) - owner->mapFromScene(m_lastScenePos);
    // The kind is just a number in the item's data, so the cases that cast check type() first; a
    // mismatch does nothing.
    switch (owner->data(kItemKindKey).toInt()) {
    case int(AnnotationKind::SelectArea):
        // The selection belongs to the scene: it resizes itself there.
        if (AnnotationSceneHost* host = AnnotationSceneHost::of(scene()))
            host->moveSelectionHandle(owner, delta, m_position);
        break;
    case int(AnnotationKind::Rect):
        if (owner->type() == RectItem::Type)
            static_cast<RectItem*>(owner)->moveDragEvent(delta, m_position);
        break;
    case int(AnnotationKind::Ellipse):
        if (owner->type() == EllipseItem::Type)
            static_cast<EllipseItem*>(owner)->moveDragEvent(delta, m_position);
        break;
    case int(AnnotationKind::Arrow):
        if (owner->type() == ArrowItem::Type)
            static_cast<ArrowItem*>(owner)->moveDragEvent(delta, m_position);
        break;
    case int(AnnotationKind::Mosaic):
    case int(AnnotationKind::Eraser):
        if (owner->type() == MosaicRectItem::Type)
            static_cast<MosaicRectItem*>(owner)->moveDragEvent(delta, m_position);
        break;
    default:
        break;
    }
    // Advancing the reference point keeps each delta a single step: a pointer going from 0 to 3 to
    // 5 gives 3 and then 2. Left at the press position it would give 3 and then 5, and the parent
    // would grow too far.
    m_lastScenePos = event->scenePos();
}

void DragEllipseItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (m_dragStatus != StateMachine::DragAllowed)
        return;
    m_lastScenePos = event->scenePos();
    if (AnnotationSceneHost* host = AnnotationSceneHost::of(scene()))
        host->setIsAllowDraw(StateMachine::AllowDraw);
    event->accept();
}
