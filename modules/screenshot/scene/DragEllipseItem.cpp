/*
 * A round handle that turns a left-button drag into steps for the selection rectangle it is a
 * child of. The press sets the scene to Idle, each move passes on the distance since the previous
 * one, and the release sets AllowDraw.
 */
#include "DragEllipseItem.h"

#include "GraphicsScene.h"
#include "SelectAreaRectItem.h"

#include <QGraphicsSceneMouseEvent>
#include <QPen>

DragEllipseItem::DragEllipseItem(int position, qreal x, qreal y, qreal w, qreal h, QGraphicsItem* parent)
    : QGraphicsEllipseItem(x, y, w, h, parent)
    , m_position(static_cast<Position>(position))
{
    setData(kItemKindKey, static_cast<int>(AnnotationKind::Handle));
    setPen(QPen(QColor(0x33, 0x88, 0xff), 2));
    setBrush(Qt::white);
}

void DragEllipseItem::setStrokeColor(const QColor& color)
{
    if (!color.isValid())
        return;
    // Changing a copy of the pen keeps its width.
    QPen p = pen();
    p.setColor(color);
    setPen(p);
}

void DragEllipseItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // An ignored press goes on to the items below, and this handle then gets no moves or release
    // for it.
    if (event->button() != Qt::LeftButton || m_dragStatus != StateMachine::DragAllowed) {
        event->ignore();
        return;
    }
    m_lastScenePos = event->scenePos();
    if (auto* scene = dynamic_cast<GraphicsScene*>(this->scene()))
        scene->setIsAllowDraw(StateMachine::Idle);
    event->accept();
}

void DragEllipseItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (m_dragStatus != StateMachine::DragAllowed)
        return;
    QGraphicsItem* owner = parentItem();
    if (!owner) {
        qWarning() << "[Screenshot] mouseMoveEvent aborted: parent is null";
        return;
    }
    // Mapping both points before subtracting gives the step in the parent's own coordinates,
    // whatever its position or rotation.
    const QPointF delta = owner->mapFromScene(event->scenePos()) - owner->mapFromScene(m_lastScenePos);
    m_lastScenePos = event->scenePos();
    // The cast is unchecked, so both the kind tag and the item type must match first.
    if (owner->data(kItemKindKey).toInt() == static_cast<int>(AnnotationKind::SelectArea)
        && owner->type() == SelectAreaRectItem::Type)
        static_cast<SelectAreaRectItem*>(owner)->moveDragEvent(delta, m_position);
}

void DragEllipseItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (m_dragStatus != StateMachine::DragAllowed)
        return;
    if (auto* scene = dynamic_cast<GraphicsScene*>(this->scene()))
        scene->setIsAllowDraw(StateMachine::AllowDraw);
    event->accept();
}
