#pragma once

#include "BoxItemHandles.h"

#include <QGraphicsRectItem>

// The rectangle annotation: an outline in the tool's pen. Picked, it shows eight handles that
// resize it, and a ring just outside each handle rotates it.
class RectItem : public QGraphicsRectItem
{
public:
    enum { Type = QGraphicsItem::UserType + 2 };

    explicit RectItem(const QRectF& rect, QGraphicsItem* parent = nullptr);
    ~RectItem() override;

    int type() const override { return Type; }
    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    bool contains(const QPointF& point) const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    void setPen(const QPen& pen);
    void updateDragItem();
    void moveDragEvent(const QPointF& delta, DragEllipseItem::Position position);
    void completeCreateEvent();
    bool hitTestEditRegion(const QPointF& scenePos);
    void edgeCheckEvent(MouseEventType type, const QPointF& scenePos);

    const QList<DragEllipseItem*>& dragHandles() const { return handles.handles(); }
    bool isRotating() const { return handles.isRotating(); }

private:
    bool onBand(const QPointF& p) const;

    BoxItemHandles handles;
};
