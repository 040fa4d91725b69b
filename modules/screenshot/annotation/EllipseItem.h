#pragma once

#include "BoxItemHandles.h"

#include <QGraphicsEllipseItem>

// The ellipse annotation: an outline inscribed in its rectangle. Picked, it shows eight handles that
// resize it, and a ring just outside each handle rotates it.
class EllipseItem : public QGraphicsEllipseItem
{
public:
    enum { Type = QGraphicsItem::UserType + 3 };

    explicit EllipseItem(const QRectF& rect, QGraphicsItem* parent = nullptr);
    ~EllipseItem() override;

    int type() const override { return Type; }
    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    bool contains(const QPointF& point) const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

public:

    void setPen(const QPen& pen);
    bool selected() const { return handles.shown(); }
    void updateDragItem();
    void moveDragEvent(const QPointF& delta, DragEllipseItem::Position position);
    void completeCreateEvent();
    bool hitTestEditRegion(const QPointF& scenePos);
    void edgeCheckEvent(MouseEventType type, const QPointF& scenePos);

    const QList<DragEllipseItem*>& dragHandles() const { return handles.handles(); }
    bool isRotating() const { return handles.isRotating(); }

private:
    bool onBand(const QPointF& p) const;
    bool showSelectionOuterBorder() const;

    BoxItemHandles handles;
};
