/*
 * Grows a polyline point by point, paints it with its selection rings and answers whether the
 * pointer is on the line. setMovePointF extends strokePath and hands it to the base item; bounds,
 * painting and hit testing then read it back through path(). The selection state changes both the
 * bounds and the picture, so itemChange announces each change to the scene. edgeCheckEvent
 * receives mouse events in scene coordinates and turns the hit test into hover data, a cursor and
 * the movable flag.
 */
#include "PathItem.h"

#include "OutsideSelectionShade.h"
#include "AnnotationHandleGeometry.h"
#include "AnnotationSceneHost.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPen>
#include <QStyleOptionGraphicsItem>
#include <QUuid>

PathItem::PathItem(QPointF start, QGraphicsItem* parent)
    : QGraphicsPathItem(parent)
    , startPoint(start)
{
    strokePath = QPainterPath();
    // Without this the first lineTo would start at the origin. The base path stays empty until the
    // first setMovePointF, which is why boundingRect and paint check elementCount.
    strokePath.moveTo(startPoint);
    setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    setPen(QPen(QBrush(Qt::red), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    setAcceptedMouseButtons(Qt::AllButtons);
    setAcceptHoverEvents(true);
    setData(kItemKindKey, int(AnnotationKind::Pen));
    OutsideSelectionShade::install(this);
    setData(kItemUuidKey, QUuid::createUuid().toString());
}

void PathItem::setMovePointF(QPointF point)
{
    strokePath.lineTo(point);
    setPath(strokePath);
}

double PathItem::selectionHandleRadius() const
{
    // A pen of width 2 gives 2.5, width 4 gives 4; thinner pens stay at 2.5.
    return std::max(pen().widthF() * 0.75 + 1, 2.5);
}

QRectF PathItem::boundingRect() const
{
    QRectF r = QGraphicsPathItem::boundingRect();
    const QPainterPath p = path();
    if (isSelected() && p.elementCount() > 0) {
        // Must cover the ring plus its outline: at pen width 4 the ring reaches 4 + 1 = 5 from the
        // end point and m is 2 + 4 + 1 = 7. A smaller margin could leave traces of the rings
        // behind.
        const double m = pen().widthF() * 0.5 + selectionHandleRadius() + 1;
        const QPointF first(p.elementAt(0).x, p.elementAt(0).y);
        const QPointF last = p.pointAtPercent(1);
        r = r.united(QRectF(first - QPointF(m, m), QSizeF(2 * m, 2 * m)));
        r = r.united(QRectF(last - QPointF(m, m), QSizeF(2 * m, 2 * m)));
    }
    return r;
}

QVariant PathItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    // The bounds depend on the selection: the scene's index must hear of the change while the
    // old bounds still hold, or it keeps the item under rectangles it no longer covers and
    // paints a deleted item later.
    if (change == QGraphicsItem::ItemSelectedChange && value.toBool() != isSelected())
        prepareGeometryChange();
    if (change == QGraphicsItem::ItemSelectedHasChanged)
        update();
    return QGraphicsPathItem::itemChange(change, value);
}

void PathItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    QStyleOptionGraphicsItem plain(*option);
    // Keeps the base class from drawing its dashed selection frame.
    plain.state &= ~QStyle::State_Selected;
    QGraphicsPathItem::paint(painter, &plain, widget);
    const QPainterPath p = path();
    // The end rings are edit chrome: never part of an exported image.
    if (!isSelected() || p.elementCount() == 0 || AnnotationSceneHost::isExportRendering(scene()))
        return;
    const QColor k = pen().color().isValid() ? pen().color() : QColor(Qt::red);
    painter->save();
    painter->setPen(QPen(QBrush(k), std::max(pen().widthF() * 0.5, 1.0), Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->setBrush(Qt::white);
    const double r = selectionHandleRadius();
    painter->drawEllipse(QPointF(p.elementAt(0).x, p.elementAt(0).y), r, r);
    painter->drawEllipse(p.pointAtPercent(1), r, r);
    painter->restore();
}

bool PathItem::hitTestStroke(const QPointF& scenePos) const
{
    const QPointF p = mapFromScene(scenePos);
    const QPainterPath stroke = path();
    if (!stroke.boundingRect().contains(p))
        return false;
    // Compares the point with 101 samples spaced by one percent of the length, 3 units apart on a
    // 300-unit stroke, and stops at the first within hitTolerance.
    double nearest = std::numeric_limits<double>::max();
    for (int i = 0; i <= 100; ++i) {
        nearest = std::min(nearest, QLineF(stroke.pointAtPercent(i / 100.0), p).length());
        if (nearest <= hitTolerance)
            return true;
    }
    return false;
}

void PathItem::edgeCheckEvent(MouseEventType type, const QPointF& scenePos)
{
    const bool hit = hitTestStroke(scenePos);
    if (type == MouseEventType::Move) {
        setData(kItemHoverKey, hit ? 1 : 2);
        // During a drag the move cursor stays even when the pointer runs ahead of the stroke.
        if (hit || ((QGuiApplication::mouseButtons() & Qt::LeftButton) && (flags() & QGraphicsItem::ItemIsMovable))) {
            if (!scene())
                qWarning() << "[Screenshot] PathItem: applySceneCursor aborted (scene null)";
            else
                AnnotationHandleGeometry::applySceneCursor(scene(), Qt::SizeAllCursor, "PathItem");
        }
    } else if (type == MouseEventType::Press) {
        // The press decides for the whole drag: one that misses the stroke leaves the item fixed.
        setFlag(QGraphicsItem::ItemIsMovable, hit);
    }
    update();
}
