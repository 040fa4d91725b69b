#pragma once

#include "StateMachine.h"

#include <QGraphicsPathItem>

// The free-hand pen stroke: one straight segment per mouse move. Picked, it shows a ring at each
// end; it has no handles.
class PathItem : public QGraphicsPathItem
{
public:
    enum { Type = QGraphicsItem::UserType + 5 };

    explicit PathItem(QPointF start, QGraphicsItem* parent = nullptr);

    int type() const override { return Type; }
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    void setMovePointF(QPointF point);
    double selectionHandleRadius() const;
    bool hitTestStroke(const QPointF& scenePos) const;
    void edgeCheckEvent(MouseEventType type, const QPointF& scenePos);

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    double hitTolerance = 5.0;
    QPainterPath strokePath;
    QPointF startPoint;
};
