// The embedded canvas of the image-editing window: fit, zoom, rotation and pan of the crop.
#include "GraphicsView.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Shared by the brush, the style sheets, the background and the foreground mask, so that the area
// around the crop shows no seam between them.
const QColor kCanvasGrey(205, 205, 205);
constexpr int kFitMargin = 64; // in total per axis
// 1.25 times 0.8 is 1, so a step in followed by a step out restores the zoom, unless the clamp in
// zoomCanvasBy cut one of them short.
constexpr double kWheelZoomIn = 1.25;
constexpr double kWheelZoomOut = 0.8;
constexpr double kMinPanMargin = 20000;

int roundAway(double v)
{
    return int(std::round(v));
}

} // namespace

// Has to run before the fit, zoom, reset, rotate and pan calls, which return with a warning while
// embeddedCanvas is false.
void GraphicsView::configureAsEmbeddedCanvas()
{
    embeddedCanvas = true;
    setWindowFlags(Qt::Widget);
    setAttribute(Qt::WA_TranslucentBackground, false);
    // Qt no longer erases the viewport before a paint, so drawBackground has to fill the whole
    // exposed area itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, true);
    setBackgroundBrush(kCanvasGrey);
    const QString background = QStringLiteral("background: rgb(%1, %2, %3);")
                                   .arg(kCanvasGrey.red())
                                   .arg(kCanvasGrey.green())
                                   .arg(kCanvasGrey.blue());
    setStyleSheet(background + QStringLiteral(" border: none;"));
    viewport()->setStyleSheet(background);
    // The bars are hidden but keep their range and value; keepUnder still moves the view through
    // them.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignCenter);
    // With another anchor Qt would shift the view by itself whenever the transform changes, and
    // the correction in keepUnder would come on top of that.
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::NoAnchor);
    setDragMode(QGraphicsView::NoDrag);
}

void GraphicsView::setCanvasViewChangedCallback(std::function<void()> callback)
{
    canvasViewChangedCallback = std::move(callback);
}

// Before a crop is set the whole scene rectangle stands in for it, so the mask then hides nothing
// inside the scene.
QRectF GraphicsView::visibleCropRect() const
{
    return hasCrop() ? cropRect : sceneRect();
}

void GraphicsView::fitEmbeddedCanvas(const QRectF& crop)
{
    if (!embeddedCanvas) {
        qWarning() << "[Screenshot] fitEmbeddedCanvas aborted: not embedded canvas";
        return;
    }
    // Written as a negated test so that a NaN size is turned away too, as are zero and negative
    // sizes.
    if (!(crop.width() > 0 && crop.height() > 0)) {
        qWarning() << "[Screenshot] fitEmbeddedCanvas aborted: empty crop";
        return;
    }
    // Stored first, because the scene rectangle, the transform and the centring are worked out
    // from the member and not from the parameter.
    cropRect = crop;
    expandSceneRectForPan();
    resetTransform();
    const QSize port = viewport() ? viewport()->size() : QSize();
    if (port.width() <= 0 || port.height() <= 0) {
        qWarning() << "[Screenshot] fitEmbeddedCanvas aborted: empty viewport";
        return;
    }
    // The lower bound of 1 keeps the scale positive in a viewport smaller than the margin. For a
    // 1064 by 664 viewport and a 2000 by 900 crop, 1000 by 600 is available, the ratios are 0.5
    // and 0.67, and the zoom becomes 0.5.
    const double availW = std::max(1, port.width() - kFitMargin);
    const double availH = std::max(1, port.height() - kFitMargin);
    // A crop that fits is shown at its original size, never enlarged.
    canvasZoom = std::min({1.0, availW / crop.width(), availH / crop.height()});
    m_canvasRotation = 0;
    applyCanvasViewTransform();
    // Comes after the transform, since centerOn works out the scroll position from the transform
    // in force.
    centerCanvasOnCrop();
    qDebug() << "[Screenshot] fitEmbeddedCanvas crop" << crop << "scale" << canvasZoom << "mappedCenter"
             << mapFromScene(crop.center()) << "viewportCenter" << QPointF(port.width() / 2.0, port.height() / 2.0);
    notifyCanvasViewChanged();
}

void GraphicsView::expandSceneRectForPan()
{
    if (!hasCrop()) {
        qWarning() << "[Screenshot] expandSceneRectForPan aborted: empty crop";
        return;
    }
    // Room to pan and to rotate far beyond the crop.
    const double m = std::max(kMinPanMargin, 8 * std::max(cropRect.width(), cropRect.height()));
    // This sets the view's own scene rectangle, which bounds scrolling. A crop 1920 wide and 1080
    // high gets 20000 units on each side, as 8 times 1920 is less; one 3000 wide gets 24000.
    setSceneRect(cropRect.adjusted(-m, -m, m, m));
}

void GraphicsView::centerCanvasOnCrop()
{
    if (!hasCrop()) {
        qWarning() << "[Screenshot] centerCanvasOnCrop aborted: empty crop";
        return;
    }
    centerOn(cropRect.center());
}

// Builds the transform anew from the stored zoom and rotation, so repeated calls do not add up.
// Callers change those fields first and then correct the scroll position.
void GraphicsView::applyCanvasViewTransform()
{
    if (!hasCrop()) {
        qWarning() << "[Screenshot] applyCanvasViewTransform aborted: empty crop";
        return;
    }
    const QPointF c = cropRect.center();
    QTransform t;
    // A point passes through these calls from the last to the first: the crop's centre moves to
    // the origin, zoom and rotation act there, and it moves back. The centre therefore maps to
    // itself at each zoom and angle.
    t.translate(c.x(), c.y());
    t.rotate(m_canvasRotation);
    t.scale(canvasZoom, canvasZoom);
    t.translate(-c.x(), -c.y());
    setTransform(t, false);
}

void GraphicsView::notifyCanvasViewChanged()
{
    if (canvasViewChangedCallback)
        canvasViewChangedCallback();
}

void GraphicsView::keepUnder(const QPointF& was, const QPointF& scenePoint)
{
    // viewportTransform includes the scroll offset, and content moves against the scroll value. A
    // point wanted at x 100 but now at 130 gives a difference of -30, so the value grows by 30 and
    // the point moves back left.
    const QPointF now = viewportTransform().map(scenePoint);
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - roundAway(was.x() - now.x()));
    verticalScrollBar()->setValue(verticalScrollBar()->value() - roundAway(was.y() - now.y()));
}

void GraphicsView::zoomCanvasBy(double factor, const QPoint* anchor)
{
    if (!embeddedCanvas) {
        qWarning() << "[Screenshot] zoomCanvasBy aborted: not embedded canvas";
        return;
    }
    // Refuses zero, negative and NaN factors, which would otherwise reach the clamp.
    if (!(factor > 0)) {
        qWarning() << "[Screenshot] zoomCanvasBy aborted: invalid factor";
        return;
    }
    QPointF at;
    if (anchor)
        at = *anchor;
    else if (viewport())
        at = QPointF(viewport()->width() / 2.0, viewport()->height() / 2.0);
    // Has to be read before the zoom changes: it is the scene point now under the anchor, which
    // keepUnder brings back there.
    const QPointF scenePoint = viewportTransform().inverted().map(at);
    // At a zoom of 7, a factor of 1.25 gives 8.75 and is cut to 8.
    canvasZoom = std::clamp(canvasZoom * factor, kMinCanvasZoom, kMaxCanvasZoom);
    applyCanvasViewTransform();
    keepUnder(at, scenePoint);
    notifyCanvasViewChanged();
}

// The rotation stays as it is; only zoom and position are reset.
void GraphicsView::resetCanvasToOriginalSize()
{
    if (!embeddedCanvas) {
        qWarning() << "[Screenshot] resetCanvasToOriginalSize aborted: not embedded canvas";
        return;
    }
    canvasZoom = 1.0;
    applyCanvasViewTransform();
    centerCanvasOnCrop();
    notifyCanvasViewChanged();
}

void GraphicsView::rotateCanvas(int degrees)
{
    if (!embeddedCanvas) {
        qWarning() << "[Screenshot] rotateCanvas aborted: not embedded canvas";
        return;
    }
    const QPointF centre = cropRect.center();
    // Where the crop's centre shows now, so that a panned crop turns in place instead of jumping
    // to the middle.
    const QPointF was = viewportTransform().map(centre);
    // The remainder keeps the sign of the sum in C++: 0 turned by -90 gives -90 and is stored as
    // 270, while 270 turned by 90 gives 0.
    const int r = (m_canvasRotation + degrees) % 360;
    m_canvasRotation = r < 0 ? r + 360 : r;
    applyCanvasViewTransform();
    keepUnder(was, centre);
    notifyCanvasViewChanged();
}

void GraphicsView::setCanvasPanEnabled(bool enabled)
{
    if (!embeddedCanvas) {
        qWarning() << "[Screenshot] setCanvasPanEnabled aborted: not embedded canvas";
        return;
    }
    if (!viewport()) {
        qWarning() << "[Screenshot] setCanvasPanEnabled aborted: viewport is null";
        return;
    }
    if (enabled) {
        setDragMode(QGraphicsView::ScrollHandDrag);
        setInteractive(false); // drags pan; the annotation tools get nothing
        viewport()->setCursor(Qt::OpenHandCursor);
        qDebug() << "[Screenshot] canvas pan enabled, crop" << cropRect << "sceneRect" << sceneRect();
    } else {
        setDragMode(QGraphicsView::NoDrag);
        setInteractive(true);
        viewport()->unsetCursor();
    }
}

void GraphicsView::drawBackground(QPainter* painter, const QRectF& exposed)
{
    if (!embeddedCanvas) {
        QGraphicsView::drawBackground(painter, exposed);
        return;
    }
    if (!painter) {
        qWarning() << "[Screenshot] embedded canvas drawBackground aborted: painter is null";
        return;
    }
    painter->fillRect(exposed, kCanvasGrey);
}

// The foreground is painted after the items, which is what lets the grey cover those parts of them
// that lie outside the crop.
void GraphicsView::drawForeground(QPainter* painter, const QRectF& exposed)
{
    if (!embeddedCanvas) {
        QGraphicsView::drawForeground(painter, exposed);
        return;
    }
    if (!painter) {
        qWarning() << "[Screenshot] embedded canvas drawForeground aborted: painter is null";
        return;
    }
    QGraphicsView::drawForeground(painter, exposed);
    const QRectF crop = visibleCropRect();
    if (crop.isEmpty()) {
        painter->fillRect(exposed, kCanvasGrey);
        return;
    }
    // The rest of the frozen desktop, and anything drawn beyond the selection, stays covered;
    // in scene coordinates the mask follows zoom and rotation.
    QPainterPath outside;
    outside.addRect(exposed);
    QPainterPath inside;
    inside.addRect(crop);
    painter->save();
    // Without the clip, the path alone limits the fill: the exposed rectangle minus the crop. The
    // restore below brings the clip back.
    painter->setClipping(false);
    painter->setPen(Qt::NoPen);
    painter->setBrush(kCanvasGrey);
    painter->drawPath(outside.subtracted(inside));
    painter->restore();
}

// A false return leaves the event to the caller. The size of the delta does not count, just its
// sign: 120 and 15 both zoom in by one step, about the pointer.
bool GraphicsView::handleCanvasWheel(QWheelEvent* event)
{
    if (!embeddedCanvas || event->angleDelta().y() == 0)
        return false;
    const QPoint at = event->position().toPoint();
    zoomCanvasBy(event->angleDelta().y() > 0 ? kWheelZoomIn : kWheelZoomOut, &at);
    event->accept();
    return true;
}
