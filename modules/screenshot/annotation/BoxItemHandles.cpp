/*
 * Gives a graphics item a set of handles around its box and runs the pointer logic for them.
 * edgeCheck is the entry point: a press switches editing on or off and may start a rotation, moves
 * either continue that rotation or update the hover cursor, and a release ends it. The rotation
 * fields link these steps and mean something only while rotating is true. The handles are children
 * of the item, so their positions and the tested points are in its coordinates.
 */
#include "BoxItemHandles.h"

#include "AnnotationHandleGeometry.h"
#include "ScreenshotStyle.h"

#include <QColor>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QLineF>
#include <QUuid>

#include <limits>

BoxItemHandles::BoxItemHandles(QGraphicsItem* item, const char* owner,
                               std::function<void()> boundsChanging)
    : item(item), owner(owner), boundsChanging(std::move(boundsChanging))
{
    const QString uuid = QUuid::createUuid().toString();
    item->setData(kItemUuidKey, uuid);
    const double d = handleDiameter;
    // The loop index becomes the handle's position code, which resized and the cursor choice later
    // depend on, so the creation order matters.
    for (int i = 0; i < handleCount; ++i) {
        auto* handle = new DragEllipseItem(i, -d / 2, -d / 2, d, d, item);
        handle->setData(kItemUuidKey, uuid);
        handle->hide();
        dragItems.append(handle);
    }
}

// The first handle stands for the whole set, because setEditing shows and hides them together.
bool BoxItemHandles::shown() const
{
    return !dragItems.isEmpty() && dragItems.first() && dragItems.first()->isVisible();
}

void BoxItemHandles::place(const QRectF& rect, const QColor& stroke)
{
    AnnotationHandleGeometry::placeHandles(dragItems, rect, stroke, owner);
}

// Skips the work while the rectangle is unchanged. A new stroke colour alone therefore does not
// get through here; place applies it regardless.
void BoxItemHandles::followRect(const QRectF& rect, const QColor& stroke)
{
    if (rect == lastHandleRect)
        return;
    place(rect, stroke);
    lastHandleRect = rect;
}

// Works on a copy: corners move two edges, and sides use only one part of delta. The result is not
// normalized, so moving the left edge of a 100 wide box by 120 gives width -20.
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

// A null handle is reported and skipped, so the others still become draggable.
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

// Counts a handle's rotate ring as well as its pick radius. Without handles the distance stays at
// the maximum and the answer is false.
bool BoxItemHandles::hitsHandle(const QPointF& p) const
{
    if (ringHandleAt(p))
        return true;
    double nearest = std::numeric_limits<double>::max();
    nearestHandle(p, &nearest);
    return nearest <= pickRadius;
}

// Returns null and the maximum distance when there is no handle; on a tie the earlier one wins.
// The distance pointer may be null.
DragEllipseItem* BoxItemHandles::nearestHandle(const QPointF& p, double* distance) const
{
    DragEllipseItem* nearest = nullptr;
    double nearestDistance = std::numeric_limits<double>::max();
    for (DragEllipseItem* handle : dragItems) {
        if (!handle)
            continue;
        const double d = QLineF(handle->pos(), p).length();
        if (d < nearestDistance) {
            nearestDistance = d;
            nearest = handle;
        }
    }
    if (distance)
        *distance = nearestDistance;
    return nearest;
}

DragEllipseItem* BoxItemHandles::ringHandleAt(const QPointF& p) const
{
    for (DragEllipseItem* handle : dragItems) {
        if (handle && AnnotationHandleGeometry::inRotateRing(handle->position(), handle->pos(), p))
            return handle;
    }
    return nullptr;
}

// Stores the centre, the pointer's angle and the item's rotation at the press. rotateTo measures
// each move against these, so rounding errors do not add up over a long drag.
void BoxItemHandles::beginRotation(DragEllipseItem* handle, const QPointF& scenePos)
{
    rotating = true;
    rotateHandle = handle->position();
    const QPointF c = item->boundingRect().center();
    rotationCenter = item->mapToScene(c);
    rotationStartAngle = AnnotationHandleGeometry::angleDegrees(rotationCenter, scenePos);
    rotationStartValue = item->rotation();
    item->setTransformOriginPoint(c);
    const QCursor cursor = screenshotRotateCursor(rotateHandle, item->rotation());
    handle->setCursor(cursor);
    AnnotationHandleGeometry::applySceneCursor(item->scene(), cursor, owner);
}

void BoxItemHandles::rotateTo(const QPointF& scenePos)
{
    const double angle = AnnotationHandleGeometry::normalizeDeltaDegree(
        AnnotationHandleGeometry::angleDegrees(rotationCenter, scenePos) - rotationStartAngle);
    // Adds the turn since the press to the starting rotation: a start of 10 and a turn of 45 give
    // 55.
    item->setRotation(rotationStartValue + angle);
    AnnotationHandleGeometry::applySceneCursor(item->scene(), screenshotRotateCursor(rotateHandle, item->rotation()),
                                               owner);
}

void BoxItemHandles::endRotation()
{
    // Copied first, because cancelRotation resets rotateHandle to -1 and the cursor still needs
    // the code.
    const int code = rotateHandle;
    cancelRotation();
    AnnotationHandleGeometry::applySceneCursor(item->scene(), screenshotRotateCursor(code, item->rotation()), owner);
}

// Only clears the state; the item keeps the rotation it has reached.
void BoxItemHandles::cancelRotation()
{
    rotating = false;
    rotateHandle = -1;
}

// region is a callback because only a press needs its answer, so moves do not pay for that test.
// While rotating, moves bypass hover, and a release without a rotation just repaints.
void BoxItemHandles::edgeCheck(MouseEventType type, const QPointF& scenePos, bool band,
                               const std::function<bool()>& region)
{
    const QPointF p = item->mapFromScene(scenePos);
    if (type == MouseEventType::Press) {
        press(scenePos, p, region());
    } else if (type == MouseEventType::Move && rotating) {
        rotateTo(scenePos);
    } else if (type == MouseEventType::Move) {
        hover(p, band);
    } else if (type == MouseEventType::Release && rotating) {
        endRotation();
    }
    item->update();
}

void BoxItemHandles::press(const QPointF& scenePos, const QPointF& p, bool region)
{
    // The handles are read before the press shows or hides them.
    DragEllipseItem* ringHandle = shown() ? ringHandleAt(p) : nullptr;
    // Runs before the editing state changes, giving the owner its chance to act while the old
    // state still holds.
    if (boundsChanging)
        boundsChanging();
    setEditing(region);
    if (ringHandle)
        beginRotation(ringHandle, scenePos);
}

// Keeps hover mark, movability, selection and handle visibility in step. Changing one of them
// elsewhere would break shown() or the drag check in hover.
void BoxItemHandles::setEditing(bool on)
{
    item->setData(kItemHoverKey, on ? 1 : 2);
    item->setFlag(QGraphicsItem::ItemIsMovable, on);
    item->setSelected(on);
    for (DragEllipseItem* handle : dragItems) {
        if (handle)
            handle->setVisible(on);
    }
}

// Picks the cursor by priority: rotate ring, then a handle within pickRadius, then the band.
// Hidden handles are left out, and if nothing matches the cursor is not touched.
void BoxItemHandles::hover(const QPointF& p, bool band)
{
    QGraphicsScene* scene = item->scene();
    item->setData(kItemHoverKey, band ? 1 : 2);
    if (!shown()) {
        if (band)
            AnnotationHandleGeometry::applySceneCursor(scene, Qt::SizeAllCursor, owner);
    } else if (DragEllipseItem* ringHandle = ringHandleAt(p)) {
        const QCursor cursor = screenshotRotateCursor(ringHandle->position(), item->rotation());
        ringHandle->setCursor(cursor);
        AnnotationHandleGeometry::applySceneCursor(scene, cursor, owner);
    } else {
        double nearestDistance = 0;
        DragEllipseItem* nearest = nearestHandle(p, &nearestDistance);
        if (nearest && nearestDistance <= pickRadius)
            AnnotationHandleGeometry::applySceneCursor(scene, QCursor(nearest->cursor().shape()), owner);
        else if (band)
            AnnotationHandleGeometry::applySceneCursor(scene, Qt::SizeAllCursor, owner);
    }
    // Comes last so that a running left-button move of the item overrides whatever cursor was
    // chosen above.
    if ((QGuiApplication::mouseButtons() & Qt::LeftButton) && (item->flags() & QGraphicsItem::ItemIsMovable)) {
        if (!scene)
            qWarning().noquote() << QStringLiteral("[Screenshot] %1: applySceneCursor aborted (scene null)").arg(owner);
        else
            AnnotationHandleGeometry::applySceneCursor(scene, Qt::SizeAllCursor, owner);
    }
}
