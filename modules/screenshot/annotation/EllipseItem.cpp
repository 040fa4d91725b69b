/*
 * Draws an ellipse annotation, works out its bounds and hit areas, and leaves picking, handles and
 * rotation to its BoxItemHandles. Pointer events enter through edgeCheckEvent(), which brings the
 * handles up to date, tests the outline and passes the result on. Handle drags come back through
 * moveDragEvent(), which replaces the rectangle. The extra border and the wider bounds hang on the
 * same condition, selected or handles shown, so a change to one must be matched in the other.
 */
#include "EllipseItem.h"

#include "OutsideSelectionShade.h"
#include "AnnotationSceneHost.h"
#include "ScreenshotStyle.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <QPen>
#include <QStyleOptionGraphicsItem>

EllipseItem::EllipseItem(const QRectF& rect, QGraphicsItem* parent)
    : QGraphicsEllipseItem(rect, parent)
    , handles(this, "EllipseItem", [this] { prepareGeometryChange(); })
{
    QGraphicsEllipseItem::setPen(QPen(QBrush(Qt::red), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    setAcceptedMouseButtons(Qt::AllButtons);
    setAcceptHoverEvents(true);
    setData(kItemKindKey, int(AnnotationKind::Ellipse));
    OutsideSelectionShade::install(this);
}

EllipseItem::~EllipseItem() = default;

// Half the pen lies outside the rectangle, and the selection border needs one unit more. With a
// pen of 2 a 100 by 50 rectangle gets bounds of 102 by 52, and 104 by 54 while the border shows.
QRectF EllipseItem::boundingRect() const
{
    const QPen p = pen();
    double m = (p.style() != Qt::NoPen && p.widthF() > 0) ? p.widthF() / 2 : 0;
    if (showSelectionOuterBorder())
        m += 1;
    const QRectF r = rect().normalized();
    return m > 0 ? r.adjusted(-m, -m, m, m) : r;
}

bool EllipseItem::showSelectionOuterBorder() const
{
    return isSelected() || handles.shown();
}

QVariant EllipseItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    // The bounds depend on the selection: the scene's index must hear of the change while the
    // old bounds still hold, or it keeps the item under rectangles it no longer covers and
    // paints a deleted item later.
    if (change == QGraphicsItem::ItemSelectedChange && value.toBool() != isSelected())
        prepareGeometryChange();
    if (change == QGraphicsItem::ItemSelectedHasChanged)
        update();
    return QGraphicsEllipseItem::itemChange(change, value);
}

// The hit area is a ring reaching 5 units to each side of the outline, so a point well inside the
// ellipse does not hit the item.
QPainterPath EllipseItem::shape() const
{
    QPainterPath outline;
    outline.addEllipse(rect().normalized());
    QPainterPathStroker stroker;
    stroker.setWidth(2 * BoxItemHandles::hitTolerance);
    stroker.setCapStyle(Qt::SquareCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(outline);
}

bool EllipseItem::contains(const QPointF& point) const
{
    return shape().contains(point);
}

void EllipseItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    QStyleOptionGraphicsItem plain(*option);
    plain.state &= ~QStyle::State_Selected;
    QGraphicsEllipseItem::paint(painter, &plain, widget);
    // The handles catch up here with a rectangle changed since the last paint, for example by the
    // setRect() in moveDragEvent().
    handles.followRect(rect(), pen().color());
    if (!painter || AnnotationSceneHost::isExportRendering(scene()))
        return;
    const QPen itemPen = pen();
    if (showSelectionOuterBorder() && itemPen.style() != Qt::NoPen && itemPen.color().isValid()) {
        const QRectF n = rect().normalized();
        const double l = n.left(), t = n.top(), r = n.right(), b = n.bottom();
        const double cx = n.center().x(), cy = n.center().y();
        // Half the gap left around the handle in the middle of each side: 3 + 1 = 4. On a side
        // from 0 to 100 the border runs from 0 to 46 and from 54 to 100.
        const double g = BoxItemHandles::handleDiameter * 0.5 + 1;
        painter->save();
        QPen border(itemPen.color(), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        // A cosmetic pen stays one pixel wide whatever the painter's scale.
        border.setCosmetic(true);
        painter->setPen(border);
        painter->setBrush(Qt::NoBrush);
        const QLineF lines[8] = {{l, t, cx - g, t}, {cx + g, t, r, t}, {l, b, cx - g, b}, {cx + g, b, r, b},
                                 {l, t, l, cy - g}, {l, cy + g, l, b}, {r, t, r, cy - g}, {r, cy + g, r, b}};
        painter->drawLines(lines, 8);
        painter->restore();
    } else if (data(kItemHoverKey).toInt() == 1) {
        painter->save();
        painter->setPen(QPen(QColor(QStringLiteral("#EDF2F4")), 2, Qt::DashLine));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(rect());
        painter->restore();
    }
}

// The pen width counts in boundingRect(), so the scene is told of the change while the old pen
// still applies.
void EllipseItem::setPen(const QPen& pen)
{
    if (pen == this->pen())
        return;
    prepareGeometryChange();
    QGraphicsEllipseItem::setPen(pen);
    update();
}

void EllipseItem::updateDragItem()
{
    handles.place(rect(), pen().color());
}

// delta is in the item's own axes. The result is stored as it comes, since boundingRect(), shape()
// and onBand() normalise the rectangle themselves.
void EllipseItem::moveDragEvent(const QPointF& delta, DragEllipseItem::Position position)
{
    const QRectF r = BoxItemHandles::resized(rect(), delta, position);
    qDebug() << "----------------------------" << r;
    setRect(r);
}

void EllipseItem::completeCreateEvent()
{
    handles.allowDrag();
}

// Scales p so that the outline becomes the unit circle, then checks how far u² + v² is from 1. For
// half axes 100 and 50 the tolerance is 5 / 100 = 0.05: a point 102 from the centre along the long
// axis gives 1.0404 and is on the band, one at 103 gives 1.0609 and is not. An empty rectangle is
// turned away before the division.
bool EllipseItem::onBand(const QPointF& p) const
{
    const QRectF n = rect().normalized();
    const double a = n.width() / 2, b = n.height() / 2;
    if (a <= 0 || b <= 0)
        return false;
    const double u = (p.x() - (n.x() + a)) / a, v = (p.y() - (n.y() + b)) / b;
    return std::abs(u * u + v * v - 1) <= BoxItemHandles::hitTolerance / std::max(a, b);
}

bool EllipseItem::hitTestEditRegion(const QPointF& scenePos)
{
    if (handles.handles().isEmpty())
        return false;
    // The handles must sit on the current rectangle before hitsHandle() measures against them.
    updateDragItem();
    const QPointF p = mapFromScene(scenePos);
    const QRectF n = rect().normalized();
    if (n.width() <= 0 || n.height() <= 0)
        return false;
    // While the handles are hidden only the outline counts; once they show, their own grab areas
    // count as well.
    if (!handles.shown() || onBand(p))
        return onBand(p);
    return handles.hitsHandle(p);
}

void EllipseItem::edgeCheckEvent(MouseEventType type, const QPointF& scenePos)
{
    updateDragItem();
    // The lambda refers to this call's arguments, so it may run only until edgeCheck() returns.
    handles.edgeCheck(type, scenePos, onBand(mapFromScene(scenePos)), [&] { return hitTestEditRegion(scenePos); });
}
