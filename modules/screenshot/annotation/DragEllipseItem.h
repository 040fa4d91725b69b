/*
 * Declares the handle item that knows which corner, edge or line end of its parent it stands for
 * and whether it may be dragged at the moment.
 */
#pragma once

#include "StateMachine.h"

#include <QGraphicsEllipseItem>
#include <QPointF>

// A round resize handle; a drag resizes its parent item by the handle's position.
class DragEllipseItem : public QGraphicsEllipseItem
{
public:
    // The first eight values run clockwise from the top left corner. The constructor takes them as
    // plain integers, so a changed order changes what a caller's number means.
    enum Position { TopLeft = 0, Top, TopRight, Right, BottomRight, Bottom, BottomLeft, Left, LineStart, LineEnd };
    enum { Type = QGraphicsItem::UserType + 9 };

    DragEllipseItem(int position, qreal x, qreal y, qreal w, qreal h, QGraphicsItem* parent);

    int type() const override { return Type; }
    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    Position position() const { return m_position; }
    void setIsAllowDrag(StateMachine::DragStatus status) { m_dragStatus = status; }
    StateMachine::DragStatus dragStatus() const { return m_dragStatus; }
    void setStrokeColor(const QColor& color);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    bool ownerIsRegion() const;

    Position m_position;
    // Presses are ignored until setIsAllowDrag() passes DragAllowed.
    StateMachine::DragStatus m_dragStatus = StateMachine::DragInhibited;
    // Scene position of the last accepted press, move or release; the next move is measured from
    // it.
    QPointF m_lastScenePos;
};
