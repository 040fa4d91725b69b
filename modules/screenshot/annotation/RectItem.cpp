#include "RectItem.h"

#include "AnnotationHandleGeometry.h"
#include "ScreenshotStyle.h"

#include <QGraphicsScene>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPen>
#include <QStyleOptionGraphicsItem>
#include <QUuid>

RectItem::RectItem(const QRectF& rect, QGraphicsItem* parent)
    : QGraphicsRectItem(rect, parent)
{
    setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    QGraphicsRectItem::setPen(QPen(QBrush(Qt::red), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    setAcceptedMouseButtons(Qt::AllButtons);
    setAcceptHoverEvents(true);
    const QString uuid = QUuid::createUuid().toString();
    setData(kItemKindKey, int(AnnotationKind::Rect));
    setData(kItemUuidKey, uuid);
    const double d = handleDiameter;
    for (int i = 0; i < handleCount; ++i) {
        auto* handle = new DragEllipseItem(i, -d / 2, -d / 2, d, d, this);
        handle->setData(kItemUuidKey, uuid);
        handle->hide();
        dragItems.append(handle);
    }
    updateDragItem();
}

RectItem::~RectItem() = default;

QRectF RectItem::boundingRect() const
{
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
    stroker.setWidth(2 * hitTolerance);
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
    if (!(rect() == lastHandleRect)) {
        updateDragItem();
        lastHandleRect = rect();
    }
}

void RectItem::setPen(const QPen& pen)
{
    if (pen == this->pen())
        return;
    prepareGeometryChange();
    QGraphicsRectItem::setPen(pen);
    updateDragItem();
    update();
}

void RectItem::updateDragItem()
{
    AnnotationHandleGeometry::placeHandles(dragItems, rect(), pen().color(), "RectItem");
}

void RectItem::moveDragEvent(const QPointF& delta, DragEllipseItem::Position position)
{
    QRectF r = rect();
    switch (position) {
    case DragEllipseItem::TopLeft: r.setTopLeft(r.topLeft() + delta); break;
    case DragEllipseItem::Top: r.setTop(r.top() + delta.y()); break;
    case DragEllipseItem::TopRight: r.setTopRight(r.topRight() + delta); break;
    case DragEllipseItem::Right: r.setRight(r.right() + delta.x()); break;
    case DragEllipseItem::BottomRight: r.setBottomRight(r.bottomRight() + delta); break;
    case DragEllipseItem::Bottom: r.setBottom(r.bottom() + delta.y()); break;
    case DragEllipseItem::BottomLeft: r.setBottomLeft(r.bottomLeft() + delta); break;
    case DragEllipseItem::Left: r.setLeft(r.left() + delta.x()); break;
    default: break;
    }
    setRect(r);
}

void RectItem::completeCreateEvent()
{
    for (int i = 0; i < dragItems.size(); ++i) {
        if (!dragItems[i]) {
            qWarning() << "[Screenshot][RectItem] null drag handle at index" << i;
            continue;
        }
        dragItems[i]->setIsAllowDrag(StateMachine::DragAllowed);
    }
}

bool RectItem::handlesShown() const
{
    return !dragItems.isEmpty() && dragItems.first() && dragItems.first()->isVisible();
}

bool RectItem::onBand(const QPointF& p) const
{
    const QRectF br = boundingRect();
    const double l = br.left(), t = br.top(), r = br.left() + br.width(), b = br.top() + br.height();
    const double tol = hitTolerance;
    return (p.x() >= l - tol && p.x() <= r + tol && (std::abs(p.y() - t) <= tol || std::abs(p.y() - b) <= tol))
        || (p.y() >= t - tol && p.y() <= b + tol && (std::abs(p.x() - l) <= tol || std::abs(p.x() - r) <= tol));
}

bool RectItem::hitTestEditRegion(const QPointF& scenePos)
{
    const QPointF p = mapFromScene(scenePos);
    if (onBand(p))
        return true;
    if (!handlesShown())
        return false;
    updateDragItem();
    const double pickRadius = handleDiameter * 0.5 + hitTolerance + 2;
    double nearest = std::numeric_limits<double>::max();
    for (DragEllipseItem* handle : dragItems) {
        if (!handle)
            continue;
        if (AnnotationHandleGeometry::inRotateRing(handle->position(), handle->pos(), p))
            return true;
        nearest = std::min(nearest, QLineF(handle->pos(), p).length());
    }
    return nearest <= pickRadius;
}

void RectItem::edgeCheckEvent(MouseEventType type, const QPointF& scenePos)
{
    const QPointF p = mapFromScene(scenePos);
    updateDragItem();
    const bool shown = handlesShown();
    const bool band = onBand(p);
    if (type == MouseEventType::Press) {
        const bool region = hitTestEditRegion(scenePos);
        setData(kItemHoverKey, region ? 1 : 2);
        DragEllipseItem* ringHandle = nullptr;
        if (shown) {
            for (DragEllipseItem* handle : dragItems) {
                if (handle && AnnotationHandleGeometry::inRotateRing(handle->position(), handle->pos(), p)) {
                    ringHandle = handle;
                    break;
                }
            }
        }
        setFlag(QGraphicsItem::ItemIsMovable, region);
        setSelected(region);
        for (DragEllipseItem* handle : dragItems) {
            if (handle)
                handle->setVisible(region);
        }
        if (ringHandle) {
            rotating = true;
            rotateHandle = ringHandle->position();
            const QPointF c = boundingRect().center();
            rotationCenter = mapToScene(c);
            rotationStartAngle = AnnotationHandleGeometry::angleDegrees(rotationCenter, scenePos);
            rotationStartValue = currentRotation = rotation();
            setTransformOriginPoint(c);
            const QCursor cursor = screenshotRotateCursor(rotateHandle, rotation());
            ringHandle->setCursor(cursor);
            AnnotationHandleGeometry::applySceneCursor(scene(), cursor, "RectItem");
        }
    } else if (type == MouseEventType::Move && rotating) {
        const double angle = AnnotationHandleGeometry::normalizeDeltaDegree(
            AnnotationHandleGeometry::angleDegrees(rotationCenter, scenePos) - rotationStartAngle);
        setRotation(rotationStartValue + angle);
        currentRotation = rotation();
        AnnotationHandleGeometry::applySceneCursor(scene(), screenshotRotateCursor(rotateHandle, rotation()), "RectItem");
    } else if (type == MouseEventType::Move) {
        setData(kItemHoverKey, band ? 1 : 2);
        if (!shown) {
            if (band)
                AnnotationHandleGeometry::applySceneCursor(scene(), Qt::SizeAllCursor, "RectItem");
        } else {
            DragEllipseItem* nearest = nullptr;
            double nearestDistance = std::numeric_limits<double>::max();
            bool ring = false;
            for (DragEllipseItem* handle : dragItems) {
                if (!handle)
                    continue;
                if (AnnotationHandleGeometry::inRotateRing(handle->position(), handle->pos(), p)) {
                    const QCursor cursor = screenshotRotateCursor(handle->position(), rotation());
                    handle->setCursor(cursor);
                    AnnotationHandleGeometry::applySceneCursor(scene(), cursor, "RectItem");
                    ring = true;
                    break;
                }
                const double d = QLineF(handle->pos(), p).length();
                if (d < nearestDistance) {
                    nearestDistance = d;
                    nearest = handle;
                }
            }
            if (!ring) {
                if (nearest && nearestDistance <= handleDiameter * 0.5 + hitTolerance + 2)
                    AnnotationHandleGeometry::applySceneCursor(scene(), QCursor(nearest->cursor().shape()), "RectItem");
                else if (band)
                    AnnotationHandleGeometry::applySceneCursor(scene(), Qt::SizeAllCursor, "RectItem");
            }
        }
        if ((QGuiApplication::mouseButtons() & Qt::LeftButton) && (flags() & QGraphicsItem::ItemIsMovable)) {
            if (!scene())
                qWarning() << "[Screenshot] RectItem: applySceneCursor aborted (scene null)";
            else
                AnnotationHandleGeometry::applySceneCursor(scene(), Qt::SizeAllCursor, "RectItem");
        }
    } else if (type == MouseEventType::Release && rotating) {
        const int code = rotateHandle;
        rotating = false;
        rotateHandle = -1;
        AnnotationHandleGeometry::applySceneCursor(scene(), screenshotRotateCursor(code, rotation()), "RectItem");
    }
    update();
}
