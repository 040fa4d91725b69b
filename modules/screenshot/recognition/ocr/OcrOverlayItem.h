#pragma once

#include "OcrResult.h"

#include <QGraphicsObject>
#include <QList>
#include <QRectF>
#include <QSizeF>

// Boxes of recognised lines drawn over an image in a graphics scene: the box under the pointer is
// highlighted, and clicks on a box are reported by the line's index. Presses outside every box
// pass on to the items below.
class OcrOverlayItem : public QGraphicsObject
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit OcrOverlayItem(QGraphicsItem* parent = nullptr);

    // imageSize is the recognised image's size in pixels, targetRect where that image lies in item
    // coordinates; line boxes are mapped from the one onto the other.
    void setLines(const QList<OcrLine>& lines, const QSizeF& imageSize, const QRectF& targetRect);
    void setHoveredIndex(int index);
    void clearLines();

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // The first box in line order that contains the point, -1 when none does.
    int hitTest(const QPointF& point) const;

signals:
    void lineClicked(int index);
    void lineDoubleClicked(int index);

protected:
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;

private:
    void setGeometry(const QList<QRectF>& boxes, const QRectF& targetRect);

    QList<QRectF> m_boxes;
    int m_hoveredIndex = -1;
    QRectF m_targetRect;
    // m_targetRect grown by whatever the box outlines paint past it.
    QRectF m_paintBounds;
};
