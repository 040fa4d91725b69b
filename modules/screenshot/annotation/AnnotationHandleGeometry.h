#pragma once

#include <QCursor>
#include <QList>
#include <QPointF>
#include <QRectF>

class DragEllipseItem;
class QGraphicsScene;

// The geometry the eight-handle items (rectangle, ellipse, mosaic region) share: where the handles
// sit, their resize cursors, the rotation ring around each handle, and the cursor on the views.
class AnnotationHandleGeometry
{
public:
    static constexpr double kRingInner = 6.0;
    static constexpr double kRingOuter = 32.0;

    // Corners and edge midpoints of r as stored (negative sizes kept), in position-code order.
    static QList<QPointF> handlePoints(const QRectF& r);
    // v points from handle `code` into the rectangle.
    static bool isInward(int code, const QPointF& v);
    // p lies in the rotation ring of the handle at handlePos: 6 < d < 32 and not inward.
    static bool inRotateRing(int code, const QPointF& handlePos, const QPointF& p);
    // Places the handles on r, colours their outline and gives them resize cursors.
    static void placeHandles(const QList<DragEllipseItem*>& handles, const QRectF& r, const QColor& stroke,
                             const char* owner);
    static double normalizeDeltaDegree(double degrees);
    static double angleDegrees(const QPointF& from, const QPointF& to);
    // Sets cursor on the viewport of every view of scene.
    static void applySceneCursor(QGraphicsScene* scene, const QCursor& cursor, const char* owner);
};
