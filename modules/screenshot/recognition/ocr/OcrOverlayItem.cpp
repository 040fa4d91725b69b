/*
 * Draws recognised lines as translucent boxes over a picture and reports clicks on them. Line
 * boxes arrive in image pixels, are scaled once into item coordinates and kept; painting, hovering
 * and clicking then all work from that stored list. A box's index is its line's position in the
 * list given, and this is what the signals carry.
 */
#include "OcrOverlayItem.h"

#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPen>

namespace {

const QColor kBoxColour(61, 142, 255);
constexpr qreal kPenWidth = 1.0;
constexpr qreal kHoveredPenWidth = 2.0;
constexpr qreal kCornerRadius = 2.0;

} // namespace

OcrOverlayItem::OcrOverlayItem(QGraphicsItem* parent)
    : QGraphicsObject(parent)
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptHoverEvents(true);
    // Qt stacks siblings by z value, so this item lies beneath those left at 0.
    setZValue(-0.5);
}

void OcrOverlayItem::setLines(const QList<OcrLine>& lines, const QSizeF& imageSize, const QRectF& targetRect)
{
    const QRectF target = targetRect.normalized();
    QList<QRectF> boxes;
    // A degenerate image or target leaves the list empty, which also keeps the divisions below
    // from a zero size.
    if (imageSize.width() >= 1.0 && imageSize.height() >= 1.0 && target.width() > 0.0 && target.height() > 0.0) {
        // A 1920 pixel wide image shown 960 wide gives 0.5, so a box at x 100 lands 50 right of
        // the target's left edge.
        const qreal sx = target.width() / imageSize.width();
        const qreal sy = target.height() / imageSize.height();
        boxes.reserve(lines.size());
        for (const OcrLine& line : lines) {
            const QRectF& box = line.box;
            boxes.append(QRectF(target.left() + box.x() * sx, target.top() + box.y() * sy, box.width() * sx,
                                box.height() * sy));
        }
    }
    // The old index would point at an unrelated box in the new list.
    m_hoveredIndex = -1;
    setGeometry(boxes, target);
}

void OcrOverlayItem::setHoveredIndex(int index)
{
    if (index == m_hoveredIndex)
        return;
    m_hoveredIndex = index;
    update();
}

void OcrOverlayItem::clearLines()
{
    m_hoveredIndex = -1;
    // The target stays, so the item keeps its place and only the boxes vanish.
    setGeometry({}, m_targetRect);
}

void OcrOverlayItem::setGeometry(const QList<QRectF>& boxes, const QRectF& targetRect)
{
    // Outlines are centred on the box edges and boxes may reach past the image, so the bounds
    // cover every box plus half the widest pen; anything less leaves stale edges on screen.
    QRectF bounds = targetRect;
    const qreal margin = kHoveredPenWidth / 2.0;
    for (const QRectF& box : boxes)
        bounds |= box.normalized().adjusted(-margin, -margin, margin, margin);

    // Qt needs this call while boundingRect() still returns the old bounds, so it must come before
    // m_paintBounds is assigned.
    if (bounds != m_paintBounds)
        prepareGeometryChange();
    m_boxes = boxes;
    m_targetRect = targetRect;
    m_paintBounds = bounds;
    update();
}

QRectF OcrOverlayItem::boundingRect() const
{
    return m_paintBounds;
}

void OcrOverlayItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    for (int i = 0; i < m_boxes.size(); ++i) {
        // An index outside the list, such as -1, simply highlights nothing.
        const bool hovered = i == m_hoveredIndex;
        painter->setPen(QPen(kBoxColour, hovered ? kHoveredPenWidth : kPenWidth, Qt::SolidLine, Qt::SquareCap,
                             Qt::BevelJoin));
        QColor fill = kBoxColour;
        fill.setAlpha(hovered ? 70 : 46);
        painter->setBrush(fill);
        painter->drawRoundedRect(m_boxes.at(i), kCornerRadius, kCornerRadius);
    }
}

int OcrOverlayItem::hitTest(const QPointF& point) const
{
    // Where boxes overlap, the lowest index wins.
    for (int i = 0; i < m_boxes.size(); ++i) {
        if (m_boxes.at(i).contains(point))
            return i;
    }
    return -1;
}

void OcrOverlayItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    setHoveredIndex(hitTest(event->pos()));
    QGraphicsObject::hoverMoveEvent(event);
}

void OcrOverlayItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    setHoveredIndex(-1);
    QGraphicsObject::hoverLeaveEvent(event);
}

void OcrOverlayItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    const int index = hitTest(event->pos());
    if (index < 0) {
        // An ignored press goes on to whatever lies beneath, so the gaps between boxes do not
        // block the mouse.
        event->ignore();
        return;
    }
    event->accept();
    emit lineClicked(index);
}

void OcrOverlayItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    const int index = hitTest(event->pos());
    if (index < 0) {
        event->ignore();
        return;
    }
    event->accept();
    // Qt delivers an ordinary press before the double click, so a listener gets lineClicked first
    // and this signal second.
    emit lineDoubleClicked(index);
}
