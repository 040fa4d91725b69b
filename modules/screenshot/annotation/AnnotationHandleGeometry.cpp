/*
 * Turns a rectangle into eight handle positions numbered 0 to 7 and answers questions about them:
 * which resize cursor fits, whether a point lies in the rotation ring, how far an angle has
 * turned. It keeps no state. The code a caller passes must be the index into the list from
 * handlePoints.
 */
#include "AnnotationHandleGeometry.h"

#include "DragEllipseItem.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPen>
#include <QtMath>

// Runs clockwise from the origin corner: for (10, 20, 100, 40), code 0 is (10, 20), code 1 (60,
// 20), code 4 (110, 60) and code 7 (10, 40).
QList<QPointF> AnnotationHandleGeometry::handlePoints(const QRectF& r)
{
    const qreal x = r.x(), y = r.y(), w = r.width(), h = r.height();
    const qreal mx = (x + (x + w)) * 0.5, my = (y + (y + h)) * 0.5;
    return {{x, y}, {mx, y}, {x + w, y}, {x + w, my}, {x + w, y + h}, {mx, y + h}, {x, y + h}, {x, my}};
}

bool AnnotationHandleGeometry::isInward(int code, const QPointF& v)
{
    switch (code) {
    case 0: return v.x() > 0 && v.y() > 0;
    case 1: return v.y() > 0;
    case 2: return v.x() < 0 && v.y() > 0;
    case 3: return v.x() < 0;
    case 4: return v.x() < 0 && v.y() < 0;
    case 5: return v.y() < 0;
    case 6: return v.x() > 0 && v.y() < 0;
    case 7: return v.x() > 0;
    default: return false;
    }
}

// Both bounds are strict. For code 0, v = (-10, 0) has d = 10 and passes; v = (10, 10) has d of
// about 14 but points inward, so it fails.
bool AnnotationHandleGeometry::inRotateRing(int code, const QPointF& handlePos, const QPointF& p)
{
    const QPointF v = p - handlePos;
    const double d = std::hypot(v.x(), v.y());
    return d > kRingInner && d < kRingOuter && !isInward(code, v);
}

void AnnotationHandleGeometry::placeHandles(const QList<DragEllipseItem*>& handles, const QRectF& r,
                                            const QColor& stroke, const char* owner)
{
    if (handles.size() < 8)
        return;
    const QList<QPointF> points = handlePoints(r);
    // A rectangle turned inside out along one axis swaps the two diagonals.
    const bool mirrored = (r.width() < 0) != (r.height() < 0);
    const Qt::CursorShape a = mirrored ? Qt::SizeBDiagCursor : Qt::SizeFDiagCursor;
    const Qt::CursorShape b = mirrored ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    for (int i = 0; i < 8; ++i) {
        DragEllipseItem* handle = handles.at(i);
        if (!handle) {
            qWarning() << "[Screenshot][" << owner << "] null drag handle at index" << i;
            continue;
        }
        handle->setPos(points.at(i));
        handle->setStrokeColor(stroke);
        // The cursor follows the position, not i: at zero width points 0, 1 and 2 coincide, and
        // the diagonal test decides because it comes first.
        const QPointF at = handle->pos();
        if ((at == points[0]) || (at == points[4]))
            handle->setCursor(a);
        else if ((at == points[2]) || (at == points[6]))
            handle->setCursor(b);
        else if ((at == points[1]) || (at == points[5]))
            handle->setCursor(Qt::SizeVerCursor);
        else if ((at == points[3]) || (at == points[7]))
            handle->setCursor(Qt::SizeHorCursor);
    }
}

// The result stays within -180 to 180, both ends included: 350 becomes -10, -190 becomes 170.
double AnnotationHandleGeometry::normalizeDeltaDegree(double degrees)
{
    while (degrees > 180)
        degrees -= 360;
    while (degrees < -180)
        degrees += 360;
    return degrees;
}

// Y grows downwards, so angles grow clockwise, as QGraphicsItem rotation does. Turning from 170 to
// -170 gives a raw difference of -340, which normalizeDeltaDegree makes 20.
double AnnotationHandleGeometry::angleDegrees(const QPointF& from, const QPointF& to)
{
    return std::atan2(to.y() - from.y(), to.x() - from.x()) * 180.0 / M_PI;
}

void AnnotationHandleGeometry::applySceneCursor(QGraphicsScene* scene, const QCursor& cursor, const char* owner)
{
    if (!scene) {
        qWarning() << "[Screenshot][" << owner << "] applySceneCursor aborted: scene is null";
        return;
    }
    for (QGraphicsView* view : scene->views()) {
        if (!view || !view->viewport()) {
            qWarning() << "[Screenshot][" << owner << "] applySceneCursor skipped: view is null";
            continue;
        }
        view->viewport()->setCursor(cursor);
    }
}
