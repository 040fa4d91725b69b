#pragma once

#include "DragEllipseItem.h"
#include "StateMachine.h"

#include <QList>
#include <QPointF>
#include <QRectF>

#include <functional>

class QColor;
class QGraphicsItem;

// The eight resize handles of a box-shaped annotation (rectangle, ellipse) and the rotation drag
// started from the ring just outside a handle. The owning item keeps what differs between the
// kinds: how it paints and which points lie on its outline (the band).
class BoxItemHandles
{
public:
    static constexpr int handleCount = 8;
    static constexpr double handleDiameter = 6.0;
    static constexpr double hitTolerance = 5.0; // half-width of the edit band along the outline
    // A press or hover this close to a handle's centre picks the handle.
    static constexpr double pickRadius = handleDiameter * 0.5 + hitTolerance + 2;

    // Gives item a new identity and makes the hidden handles as its children; owner names the item
    // in log lines. boundsChanging runs before a press shows or hides the handles, for an item whose
    // bounding rectangle depends on them.
    BoxItemHandles(QGraphicsItem* item, const char* owner,
                   std::function<void()> boundsChanging = {});

    const QList<DragEllipseItem*>& handles() const { return dragItems; }
    bool shown() const;
    bool isRotating() const { return rotating; }

    void place(const QRectF& rect, const QColor& stroke);
    // Re-places the handles when rect moved since the last paint.
    void followRect(const QRectF& rect, const QColor& stroke);
    static QRectF resized(QRectF rect, const QPointF& delta, DragEllipseItem::Position position);
    void allowDrag();
    // p (item coordinates) is in a handle's rotate ring or within the pick radius of a handle.
    bool hitsHandle(const QPointF& p) const;
    // The scene's forwarded mouse event; band says p is on the item's outline, region that a
    // press there edits the item (asked only on a press).
    void edgeCheck(MouseEventType type, const QPointF& scenePos, bool band, const std::function<bool()>& region);

    // Picked (on) or let go: edit-hover state, movable and selected flags, handles shown.
    void setEditing(bool on);
    // The handle nearest to p (item coordinates), the first of equals; distance receives how far.
    DragEllipseItem* nearestHandle(const QPointF& p, double* distance) const;
    // The first handle whose rotate ring holds p (item coordinates).
    DragEllipseItem* ringHandleAt(const QPointF& p) const;
    // A rotation about the item's centre, started from handle's ring with the pointer at scenePos.
    void beginRotation(DragEllipseItem* handle, const QPointF& scenePos);
    void rotateTo(const QPointF& scenePos);
    // Ends a running rotation; the rotate cursor of its handle stays on the views.
    void endRotation();
    void cancelRotation();

private:
    void press(const QPointF& scenePos, const QPointF& p, bool region);
    void hover(const QPointF& p, bool band);

    QGraphicsItem* item;
    const char* owner;
    std::function<void()> boundsChanging;
    QList<DragEllipseItem*> dragItems;
    QRectF lastHandleRect;
    bool rotating = false;
    int rotateHandle = -1;
    QPointF rotationCenter;
    double rotationStartAngle = 0;
    double rotationStartValue = 0;
};
