/*
 * Declares a line item that holds two lines: the full one from tail to tip in arrowLine, and the
 * shorter shaft in the base class's line(). Callers that need the real end points read
 * arrowLineValue(), and geometry changes go through setArrowLine or moveDragEvent so the head and
 * handles follow.
 */
#pragma once

#include "DragEllipseItem.h"
#include "StateMachine.h"

#include <QGraphicsLineItem>

class QGraphicsPolygonItem;

// The arrow annotation: a shaft from the tail to a filled head whose tip is the end point. Two
// handles move the tail and the tip.
class ArrowItem : public QGraphicsLineItem
{
public:
    // A distinct value at or above UserType lets qgraphicsitem_cast tell arrows from other items.
    enum { Type = QGraphicsItem::UserType + 4 };

    explicit ArrowItem(const QLineF& line, QGraphicsItem* parent = nullptr);
    ~ArrowItem() override;

    int type() const override { return Type; }
    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    bool contains(const QPointF& point) const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    void setArrowLine(const QLineF& line);
    void updatePolygonItem(const QLineF& line);
    void applyStrokeStyle(int width, const QColor& color);
    QPolygonF getArrowHeadPolygon() const;
    double editHitThreshold() const;
    void moveDragEvent(const QPointF& delta, DragEllipseItem::Position position);
    void completeCreateEvent();
    bool hitTestEditRegion(const QPointF& scenePos) const;
    void edgeCheckEvent(MouseEventType type, const QPointF& scenePos);

    QLineF arrowLineValue() const { return arrowLine; }
    DragEllipseItem* startHandle() const { return startDragItem; }
    DragEllipseItem* endHandle() const { return endDragItem; }

private:
    // A child of this item, as are both handles, so Qt deletes it along with the arrow.
    QGraphicsPolygonItem* polygonItem = nullptr;
    double handleDiameter = 6.0;
    DragEllipseItem* startDragItem = nullptr;
    DragEllipseItem* endDragItem = nullptr;
    // The source for every rebuild; line() is derived from it and must not be copied back.
    QLineF arrowLine;
    double hitTolerance = 5.0;
};
