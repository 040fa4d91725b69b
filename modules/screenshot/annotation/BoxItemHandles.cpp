#include "BoxItemHandles.h"

#include "AnnotationHandleGeometry.h"
#include "ScreenshotStyle.h"

#include <QColor>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QLineF>
#include <QUuid>

#include <limits>

namespace {
// A press or hover this close to a handle's centre picks the handle.
constexpr double kPickRadius = BoxItemHandles::handleDiameter * 0.5 + BoxItemHandles::hitTolerance + 2;
}

BoxItemHandles::BoxItemHandles(QGraphicsItem* item, const char* owner,
                               std::function<void()> boundsChanging)
    : item(item), owner(owner), boundsChanging(std::move(boundsChanging))
{
    const QString uuid = QUuid::createUuid().toString();
    item->setData(kItemUuidKey, uuid);
    const double d = handleDiameter;
    for (int i = 0; i < handleCount; ++i) {
        auto* handle = new DragEllipseItem(i, -d / 2, -d / 2, d, d, item);
        handle->setData(kItemUuidKey, uuid);
        handle->hide();
        dragItems.append(handle);
    }
}

bool BoxItemHandles::shown() const
{
    return !dragItems.isEmpty() && dragItems.first() && dragItems.first()->isVisible();
}

void BoxItemHandles::place(const QRectF& rect, const QColor& stroke)
{
    AnnotationHandleGeometry::placeHandles(dragItems, rect, stroke, owner);
}

void BoxItemHandles::followRect(const QRectF& rect, const QColor& stroke)
{
    if (rect == lastHandleRect)
        return;
    place(rect, stroke);
    lastHandleRect = rect;
}

QRectF BoxItemHandles::resized(QRectF r, const QPointF& delta, DragEllipseItem::Position position)
{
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
    return r;
}

void BoxItemHandles::allowDrag()
{
    for (int i = 0; i < dragItems.size(); ++i) {
        if (!dragItems[i]) {
            qWarning().noquote() << QStringLiteral("[Screenshot][%1] null drag handle at index").arg(owner) << i;
            continue;
        }
        dragItems[i]->setIsAllowDrag(StateMachine::DragAllowed);
    }
}

bool BoxItemHandles::hitsHandle(const QPointF& p) const
{
    double nearest = std::numeric_limits<double>::max();
    for (DragEllipseItem* handle : dragItems) {
        if (!handle)
            continue;
        if (AnnotationHandleGeometry::inRotateRing(handle->position(), handle->pos(), p))
            return true;
        nearest = std::min(nearest, QLineF(handle->pos(), p).length());
    }
    return nearest <= kPickRadius;
}

void BoxItemHandles::edgeCheck(MouseEventType type, const QPointF& scenePos, bool band,
                               const std::function<bool()>& region)
{
    const QPointF p = item->mapFromScene(scenePos);
    if (type == MouseEventType::Press) {
        press(scenePos, p, region());
    } else if (type == MouseEventType::Move && rotating) {
        const double angle = AnnotationHandleGeometry::normalizeDeltaDegree(
            AnnotationHandleGeometry::angleDegrees(rotationCenter, scenePos) - rotationStartAngle);
        item->setRotation(rotationStartValue + angle);
        currentRotation = item->rotation();
        AnnotationHandleGeometry::applySceneCursor(item->scene(), screenshotRotateCursor(rotateHandle, item->rotation()),
                                                   owner);
    } else if (type == MouseEventType::Move) {
        hover(p, band);
    } else if (type == MouseEventType::Release && rotating) {
        const int code = rotateHandle;
        rotating = false;
        rotateHandle = -1;
        AnnotationHandleGeometry::applySceneCursor(item->scene(), screenshotRotateCursor(code, item->rotation()), owner);
    }
    item->update();
}

void BoxItemHandles::press(const QPointF& scenePos, const QPointF& p, bool region)
{
    // The handles are read before the press shows or hides them.
    DragEllipseItem* ringHandle = nullptr;
    if (shown()) {
        for (DragEllipseItem* handle : dragItems) {
            if (handle && AnnotationHandleGeometry::inRotateRing(handle->position(), handle->pos(), p)) {
                ringHandle = handle;
                break;
            }
        }
    }
    item->setData(kItemHoverKey, region ? 1 : 2);
    item->setFlag(QGraphicsItem::ItemIsMovable, region);
    item->setSelected(region);
    for (DragEllipseItem* handle : dragItems) {
        if (handle)
            handle->setVisible(region);
    }
    if (boundsChanging)
        boundsChanging();
    if (!ringHandle)
        return;
    rotating = true;
    rotateHandle = ringHandle->position();
    const QPointF c = item->boundingRect().center();
    rotationCenter = item->mapToScene(c);
    rotationStartAngle = AnnotationHandleGeometry::angleDegrees(rotationCenter, scenePos);
    rotationStartValue = currentRotation = item->rotation();
    item->setTransformOriginPoint(c);
    const QCursor cursor = screenshotRotateCursor(rotateHandle, item->rotation());
    ringHandle->setCursor(cursor);
    AnnotationHandleGeometry::applySceneCursor(item->scene(), cursor, owner);
}

void BoxItemHandles::hover(const QPointF& p, bool band)
{
    QGraphicsScene* scene = item->scene();
    item->setData(kItemHoverKey, band ? 1 : 2);
    if (!shown()) {
        if (band)
            AnnotationHandleGeometry::applySceneCursor(scene, Qt::SizeAllCursor, owner);
    } else {
        DragEllipseItem* nearest = nullptr;
        double nearestDistance = std::numeric_limits<double>::max();
        bool ring = false;
        for (DragEllipseItem* handle : dragItems) {
            if (!handle)
                continue;
            if (AnnotationHandleGeometry::inRotateRing(handle->position(), handle->pos(), p)) {
                const QCursor cursor = screenshotRotateCursor(handle->position(), item->rotation());
                handle->setCursor(cursor);
                AnnotationHandleGeometry::applySceneCursor(scene, cursor, owner);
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
            if (nearest && nearestDistance <= kPickRadius)
                AnnotationHandleGeometry::applySceneCursor(scene, QCursor(nearest->cursor().shape()), owner);
            else if (band)
                AnnotationHandleGeometry::applySceneCursor(scene, Qt::SizeAllCursor, owner);
        }
    }
    if ((QGuiApplication::mouseButtons() & Qt::LeftButton) && (item->flags() & QGraphicsItem::ItemIsMovable)) {
        if (!scene)
            qWarning().noquote() << QStringLiteral("[Screenshot] %1: applySceneCursor aborted (scene null)").arg(owner);
        else
            AnnotationHandleGeometry::applySceneCursor(scene, Qt::SizeAllCursor, owner);
    }
}
