/*
 * Draws a rectangle outline that can be grabbed only near its edges and keeps its resize handles
 * in step with it. Geometry and pen live in the base item; every change of either has to reach the
 * handles member, through updateDragItem or the followRect call in paint. Pointer events arrive in
 * scene coordinates and are mapped to the item before the edge and handle tests.
 */
#include "RectItem.h"

#include "OutsideSelectionShade.h"
#include "ScreenshotStyle.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <QPen>
#include <QStyleOptionGraphicsItem>

RectItem::RectItem(const QRectF& rect, QGraphicsItem* parent)
    : QGraphicsRectItem(rect, parent)
    , handles(this, "RectItem")
{
    setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    QGraphicsRectItem::setPen(QPen(QBrush(Qt::red), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    setAcceptedMouseButtons(Qt::AllButtons);
    setAcceptHoverEvents(true);
    setData(kItemKindKey, int(AnnotationKind::Rect));
    OutsideSelectionShade::install(this);
    updateDragItem();
}

RectItem::~RectItem() = default;

QRectF RectItem::boundingRect() const
{
    // The rectangle may have negative width or height, so it is normalized before half the pen
    // width is added outside each edge.
    QRectF r = rect().normalized();
    const QPen p = pen();
    if (p.style() != Qt::NoPen && p.widthF() > 0) {
        const qreal m = p.widthF() / 2;
        r.adjust(-m, -m, m, m);
    }
    return r;
}

QPainterPath RectItem::shape() const
{
    QPainterPath outline;
    outline.addRect(rect().normalized());
    QPainterPathStroker stroker;
    // Twice the tolerance as stroke width reaches one tolerance to each side of the edge. The
    // interior stays out of the shape, so clicks there pass to whatever lies below.
    stroker.setWidth(2 * BoxItemHandles::hitTolerance);
    stroker.setCapStyle(Qt::SquareCap);
    stroker.setJoinStyle(Qt::MiterJoin);
    return stroker.createStroke(outline);
}

bool RectItem::contains(const QPointF& point) const
{
    return shape().contains(point);
}

void RectItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    QStyleOptionGraphicsItem plain(*option);
    plain.state &= ~QStyle::State_Selected;
    QGraphicsRectItem::paint(painter, &plain, widget);
    handles.followRect(rect(), pen().color());
}

void RectItem::setPen(const QPen& pen)
{
    // The base setPen is not virtual, so only calls made through RectItem get here and recolour
    // the handles.
    if (pen == this->pen())
        return;
    prepareGeometryChange();
    QGraphicsRectItem::setPen(pen);
    updateDragItem();
    update();
}

void RectItem::updateDragItem()
{
    handles.place(rect(), pen().color());
}

void RectItem::moveDragEvent(const QPointF& delta, DragEllipseItem::Position position)
{
    setRect(BoxItemHandles::resized(rect(), delta, position));
}

void RectItem::completeCreateEvent()
{
    handles.allowDrag();
}

bool RectItem::onBand(const QPointF& p) const
{
    const QRectF br = boundingRect();
    const double l = br.left(), t = br.top(), r = br.left() + br.width(), b = br.top() + br.height();
    const double tol = BoxItemHandles::hitTolerance;
    // Distances count from the outer bounds, pen included. The first half accepts the top and
    // bottom edges, the second the left and right ones, each lengthened by tol so the corners
    // match too.
    return (p.x() >= l - tol && p.x() <= r + tol && (std::abs(p.y() - t) <= tol || std::abs(p.y() - b) <= tol))
        || (p.y() >= t - tol && p.y() <= b + tol && (std::abs(p.x() - l) <= tol || std::abs(p.x() - r) <= tol));
}

bool RectItem::hitTestEditRegion(const QPointF& scenePos)
{
    const QPointF p = mapFromScene(scenePos);
    if (onBand(p))
        return true;
    if (!handles.shown())
        return false;
    // The rectangle may have changed since the handles were last placed; hitting old positions
    // would pick the wrong handle.
    updateDragItem();
    return handles.hitsHandle(p);
}

void RectItem::edgeCheckEvent(MouseEventType type, const QPointF& scenePos)
{
    updateDragItem();
    handles.edgeCheck(type, scenePos, onBand(mapFromScene(scenePos)), [&] { return hitTestEditRegion(scenePos); });
}
