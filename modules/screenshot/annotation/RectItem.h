#pragma once

#include "DragEllipseItem.h"
#include "StateMachine.h"

#include <QGraphicsRectItem>
#include <QList>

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

    const QList<DragEllipseItem*>& dragHandles() const { return dragItems; }
    bool isRotating() const { return rotating; }

private:
    bool handlesShown() const;
    bool onBand(const QPointF& p) const;

    int handleCount = 8;
    double handleDiameter = 6.0;
    QList<DragEllipseItem*> dragItems;
    QRectF lastHandleRect;
    bool rotating = false;
    int rotateHandle = -1;
    QPointF rotationCenter;
    double rotationStartAngle = 0;
    double rotationStartValue = 0;
    double currentRotation = 0;
    double hitTolerance = 5.0;
};
