/*
 * Builds an arrow out of a line item for the shaft, a child polygon for the head and two child
 * drag handles. Creating, dragging and restyling all end in updatePolygonItem, which derives
 * shaft, head and handle positions from one tail-to-tip line, so the parts cannot drift apart. The
 * head and arrowLine stay empty until the first setArrowLine. On a press, edgeCheckEvent asks
 * hitTestEditRegion whether the arrow becomes movable and shows its handles. Painting bounds,
 * shape and hit test share the margin from editHitThreshold.
 */
#include "ArrowItem.h"

#include "OutsideSelectionShade.h"
#include "AnnotationHandleGeometry.h"

#include <QGraphicsPolygonItem>
#include <QGuiApplication>
#include <QPainterPathStroker>
#include <QPen>
#include <QStyleOptionGraphicsItem>
#include <QUuid>

namespace {

// Projects p onto the segment and clamps the position t to 0..1, so points beyond an end measure
// to that end. With a = (0,0) and b = (10,0), p = (3,4) gives t = 0.3 and distance 4, while p =
// (13,4) gives t = 1 and distance 5.
double distanceToSegment(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const QPointF ab = b - a;
    const double len2 = ab.x() * ab.x() + ab.y() * ab.y();
    // Both ends coincide here, and the projection below would divide by zero.
    if (len2 <= 0)
        return QLineF(p, a).length();
    const double t = std::clamp(((p - a).x() * ab.x() + (p - a).y() * ab.y()) / len2, 0.0, 1.0);
    return QLineF(p, a + t * ab).length();
}

} // namespace

ArrowItem::ArrowItem(const QLineF& line, QGraphicsItem* parent)
    : QGraphicsLineItem(line, parent)
{
    polygonItem = new QGraphicsPolygonItem(QPolygonF(), this);
    polygonItem->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    // The head takes no presses itself, so they reach the arrow, whose shape includes the head.
    polygonItem->setAcceptedMouseButtons(Qt::NoButton);
    polygonItem->setFlag(QGraphicsItem::ItemIsSelectable, false);
    setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    QGraphicsLineItem::setPen(QPen(QBrush(QColor(0xef, 0x44, 0x44)), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    const QString uuid = QUuid::createUuid().toString();
    setData(kItemKindKey, int(AnnotationKind::Arrow));
    OutsideSelectionShade::install(this);
    setData(kItemUuidKey, uuid);
    const double d = handleDiameter;
    startDragItem = new DragEllipseItem(DragEllipseItem::LineStart, -d / 2, -d / 2, d, d, this);
    endDragItem = new DragEllipseItem(DragEllipseItem::LineEnd, -d / 2, -d / 2, d, d, this);
    // The handles carry the arrow's uuid, which ties them to it, and stay hidden until a press
    // lands in the edit region.
    for (DragEllipseItem* handle : {startDragItem, endDragItem}) {
        handle->setData(kItemUuidKey, uuid);
        handle->hide();
    }
}

ArrowItem::~ArrowItem() = default;

void ArrowItem::setArrowLine(const QLineF& line)
{
    updatePolygonItem(line);
}

void ArrowItem::updatePolygonItem(const QLineF& line)
{
    if (!polygonItem || !startDragItem || !endDragItem) {
        qWarning() << "[Screenshot][ArrowItem] updatePolygonItem aborted: polygon or drag handle is null";
        return;
    }
    // Has to run before the head and shaft change, because boundingRect is computed from both and
    // the scene must drop the old area first.
    prepareGeometryChange();
    arrowLine = line;
    const QPointF p1 = line.p1(), p2 = line.p2();
    double length = line.length();
    if (!(length > 0))
        length = 1.0;
    // A press without movement has no direction: everything collapses onto the press point.
    const QPointF u = line.length() > 0 ? (p2 - p1) / length : QPointF(0, 0);
    // u points along the arrow and n across it, so the head is 15 long and 15 wide at any stroke
    // width. From (0,0) to (100,0), the corners are a = (85,-7.5) and c = (85,7.5), and the base
    // is (85,0).
    const QPointF n = 7.5 * QPointF(-u.y(), u.x());
    const QPointF a = p2 - (15 * u + n);
    const QPointF c = p2 - (15 * u - n);
    const QPointF base = (a + c) * 0.5;
    // The shaft stops at the head's base, so its square cap does not stick out past the tip. From
    // here on line() is shorter than arrowLine.
    setLine(QLineF(p1, base));
    polygonItem->setPolygon(QPolygonF({p2, a, c}));
    const QColor k = pen().color().isValid() ? pen().color() : QColor(Qt::red);
    // Integer halving keeps the head's outline thinner than the shaft: width 5 gives 2, and width
    // 1 gives 0, which is raised to 1.
    polygonItem->setPen(QPen(QBrush(k), std::max(1, pen().width() / 2), Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    polygonItem->setBrush(k);
    startDragItem->setStrokeColor(k);
    endDragItem->setStrokeColor(k);
    startDragItem->setPos(p1);
    endDragItem->setPos(p2);
}

// Widths below 1 become 1, and an invalid colour keeps the current one. Rebuilding with the
// unchanged arrowLine carries the new pen over to the head and handles.
void ArrowItem::applyStrokeStyle(int width, const QColor& color)
{
    prepareGeometryChange();
    QPen p = pen();
    p.setWidth(std::max(1, width));
    if (color.isValid())
        p.setColor(color);
    QGraphicsLineItem::setPen(p);
    updatePolygonItem(arrowLine);
}

QPolygonF ArrowItem::getArrowHeadPolygon() const
{
    return polygonItem ? polygonItem->polygon() : QPolygonF();
}

// Half the stroke plus 2, but at least hitTolerance, so thin arrows stay easy to grab: width 2
// gives 5, width 10 gives 7.
double ArrowItem::editHitThreshold() const
{
    return std::max(pen().widthF() * 0.5 + 2, hitTolerance);
}

// Grows both parts by the hit margin so that shape() stays inside these bounds; the scene relies
// on that to find the item.
QRectF ArrowItem::boundingRect() const
{
    const double t = editHitThreshold();
    QRectF r = QGraphicsLineItem::boundingRect().adjusted(-t, -t, t, t);
    if (!getArrowHeadPolygon().isEmpty())
        r = r.united(mapRectFromItem(polygonItem, polygonItem->boundingRect()).adjusted(-t, -t, t, t));
    return r;
}

QPainterPath ArrowItem::shape() const
{
    QPainterPath shaft;
    shaft.moveTo(line().p1());
    shaft.lineTo(line().p2());
    QPainterPathStroker stroker;
    // The stroker takes a full width, so twice the threshold reaches one threshold to either side
    // of the shaft.
    stroker.setWidth(std::max(2 * editHitThreshold(), 1.0));
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    QPainterPath path = stroker.createStroke(shaft);
    const QPolygonF head = getArrowHeadPolygon();
    if (!head.isEmpty()) {
        QPainterPath headPath;
        headPath.addPolygon(head);
        headPath.closeSubpath();
        path = path.united(headPath);
    }
    return path;
}

bool ArrowItem::contains(const QPointF& point) const
{
    return shape().contains(point);
}

void ArrowItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    QStyleOptionGraphicsItem plain(*option);
    // Without the selected state the base class does not draw its dashed selection outline.
    plain.state &= ~QStyle::State_Selected;
    QGraphicsLineItem::paint(painter, &plain, widget);
}

// Moves one end of arrowLine rather than of line(), which ends at the head's base and would
// shorten the arrow on each drag step. Other positions leave the line as it is.
void ArrowItem::moveDragEvent(const QPointF& delta, DragEllipseItem::Position position)
{
    QLineF next = arrowLine;
    if (position == DragEllipseItem::LineStart)
        next.setP1(next.p1() + delta);
    else if (position == DragEllipseItem::LineEnd)
        next.setP2(next.p2() + delta);
    updatePolygonItem(next);
}

void ArrowItem::completeCreateEvent()
{
    if (startDragItem)
        startDragItem->setIsAllowDrag(StateMachine::DragAllowed);
    else
        qWarning() << "[Screenshot][ArrowItem] completeCreateEvent aborted: startDragItem is null";
    if (endDragItem)
        endDragItem->setIsAllowDrag(StateMachine::DragAllowed);
    else
        qWarning() << "[Screenshot][ArrowItem] completeCreateEvent aborted: endDragItem is null";
}

// Tests the head, its outline with the margin, the shaft and finally the handles. Hidden handles
// do not count; visible ones reach 6 + 5 = 11 from their centre.
bool ArrowItem::hitTestEditRegion(const QPointF& scenePos) const
{
    const QPointF p = mapFromScene(scenePos);
    const double t = editHitThreshold();
    const QPolygonF head = getArrowHeadPolygon();
    if (!head.isEmpty()) {
        if (head.containsPoint(p, Qt::OddEvenFill))
            return true;
        double nearest = std::numeric_limits<double>::max();
        // The modulo closes the outline: with three points, the last edge runs from index 2 back
        // to 0.
        for (int i = 0; i < head.size(); ++i)
            nearest = std::min(nearest, distanceToSegment(p, head[i], head[(i + 1) % head.size()]));
        if (nearest <= t)
            return true;
    }
    if (distanceToSegment(p, line().p1(), line().p2()) <= t)
        return true;
    const double reach = handleDiameter + hitTolerance;
    if (startDragItem && startDragItem->isVisible() && QLineF(startDragItem->pos(), p).length() <= reach)
        return true;
    if (endDragItem && endDragItem->isVisible())
        return QLineF(endDragItem->pos(), p).length() <= reach;
    return false;
}

void ArrowItem::edgeCheckEvent(MouseEventType type, const QPointF& scenePos)
{
    if (!startDragItem || !endDragItem) {
        qWarning() << "[Screenshot][ArrowItem] edgeCheckEvent aborted: drag handle is null";
        return;
    }
    const bool region = hitTestEditRegion(scenePos);
    if (type == MouseEventType::Move) {
        setData(kItemHoverKey, region ? 1 : 2);
        // While a movable arrow is dragged with the left button, the move cursor stays even if the
        // pointer leaves the region.
        if (region || ((QGuiApplication::mouseButtons() & Qt::LeftButton) && (flags() & QGraphicsItem::ItemIsMovable)))
            AnnotationHandleGeometry::applySceneCursor(scene(), Qt::SizeAllCursor, "ArrowItem");
    } else if (type == MouseEventType::Press) {
        // The same press logic starts and ends editing: a press outside the region locks the arrow
        // and hides its handles.
        setFlag(QGraphicsItem::ItemIsMovable, region);
        startDragItem->setVisible(region);
        endDragItem->setVisible(region);
    }
    update();
}
