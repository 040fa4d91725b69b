/*
 * Draws a rectangle showing a pixelated, blurred or plain copy of the background beneath it, which
 * the user can resize and rotate. Setters store a picture or setting and mark the result stale;
 * calculateMosaic works it out at the next paint, from a small shared cache where possible.
 * paint() looks up the processed pixels by scene position, so a moved item shows another part of
 * the same picture. Editing runs along two paths that share handleResizeActive: Qt's mouse events,
 * and edgeCheckEvent, which is given scene points.
 */
#include "MosaicRectItem.h"

#include "OutsideSelectionShade.h"
#include "AnnotationHandleGeometry.h"
#include "AnnotationSceneHost.h"
#include "ScreenshotStyle.h"

#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QList>
#include <QPair>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QtMath>

#include <algorithm>

namespace {

// A few processed backgrounds, newest last: each is a copy of the whole desktop, so the cache
// keeps only what the items of the current capture are likely to ask for again (a slider dragged
// back, a second stroke with the same setting), never one entry per setting ever tried.
constexpr int kProcessedCacheEntries = 3;

QColor outlineColor()
{
    return QColor(QStringLiteral("#3b82f6"));
}

// Shared by the items of the process. QImage shares its pixels until one side writes, so an entry
// and the items using it cost one picture.
QList<QPair<QString, QImage>>& processedMosaicCache()
{
    static QList<QPair<QString, QImage>> cache;
    return cache;
}

} // namespace

// Tile sizes below 2 become 1, so the tile loops in calculateMosaic have a step that advances.
MosaicRectItem::MosaicRectItem(int size, QGraphicsItem* parent)
    : QGraphicsRectItem(parent)
    , tileSize(size < 2 ? 1 : size)
    , handles(this, "MosaicRectItem")
{
    setData(kItemKindKey, int(AnnotationKind::Mosaic));
    initInteraction();
}

MosaicRectItem::MosaicRectItem(int size, const QRectF& rect, QGraphicsItem* parent)
    : QGraphicsRectItem(rect, parent)
    , tileSize(size < 2 ? 1 : size)
    , handles(this, "MosaicRectItem")
{
    setData(kItemKindKey, int(AnnotationKind::Mosaic));
    initInteraction();
}

void MosaicRectItem::initInteraction()
{
    OutsideSelectionShade::install(this);
    // Qt keeps the rendered item until update() is called, so setters that change the look end
    // with it. The picture also depends on where the item lies, and a cached item can move without
    // a repaint; the update() closing edgeCheckEvent asks for a new one.
    setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    setAcceptedMouseButtons(Qt::AllButtons);
    setAcceptHoverEvents(true);
    setFlag(QGraphicsItem::ItemIsSelectable, true);
    setPen(Qt::NoPen);
    // Above the picture the item paints, and repainted with it on every step of a drag.
    for (DragEllipseItem* handle : handles.handles()) {
        handle->setFlag(QGraphicsItem::ItemIsSelectable, false);
        handle->setZValue(1);
        handle->setCacheMode(QGraphicsItem::NoCache);
    }
    updateDragItem();
    completeCreateEvent();
}

int MosaicRectItem::processedCacheSize()
{
    return processedMosaicCache().size();
}

// Items keep their own processedImage, so the memory of an entry is freed once no item shares its
// pixels.
void MosaicRectItem::releaseProcessedCache()
{
    processedMosaicCache().clear();
}

// A null image is refused and the former one stays in use.
void MosaicRectItem::setImage(const QImage& image)
{
    if (image.isNull()) {
        qDebug() << "######## Image is null! Please check the image path.";
        return;
    }
    sourceImage = image;
    markProcessedStale();
}

void MosaicRectItem::setTileSize(int size)
{
    tileSize = size < 2 ? 1 : size;
    markProcessedStale();
}

void MosaicRectItem::setEffectMode(EffectMode mode)
{
    effectMode = mode;
    markProcessedStale();
}

// Held between 1 and 64: -5 gives 1, 10 stays 10, 100 gives 64.
void MosaicRectItem::setBlurStrength(int strength)
{
    blurStrength = strength > 64 ? 64 : (strength < 2 ? 1 : strength);
    markProcessedStale();
}

// Nothing is computed here, so several settings changed in a row cost one calculation.
void MosaicRectItem::markProcessedStale()
{
    processedStale = true;
    update();
}

// Computes on demand, hence the const_cast. The reference is to a member, whose picture changes
// with the next recalculation.
const QImage& MosaicRectItem::processedImageValue() const
{
    if (processedStale)
        const_cast<MosaicRectItem*>(this)->calculateMosaic();
    return processedImage;
}

void MosaicRectItem::setItemTypeValue(int kind)
{
    setData(kItemKindKey, kind);
}

// Brings processedImage up to date with the source and the settings. Without a source the former
// result is left as it is.
void MosaicRectItem::calculateMosaic()
{
    processedStale = false;
    if (sourceImage.isNull() || tileSize <= 0)
        return;
    // cacheKey() identifies the picture's contents. Tile size and blur strength are both in the
    // key whatever the mode, so a new blur strength makes a new entry even for tiles.
    const QString key = QStringLiteral("%1_%2_%3_%4_%5x%6")
                            .arg(sourceImage.cacheKey())
                            .arg(int(effectMode))
                            .arg(tileSize)
                            .arg(blurStrength)
                            .arg(sourceImage.width())
                            .arg(sourceImage.height());
    auto& cache = processedMosaicCache();
    const auto found = std::find_if(cache.begin(), cache.end(), [&key](const auto& entry) { return entry.first == key; });
    if (found != cache.end()) {
        // Taken before the rotation below, after which found refers to another entry unless it was
        // already the last.
        processedImage = found->second.format() == QImage::Format_ARGB32_Premultiplied
            ? found->second
            : found->second.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // The newest use goes last: the entries a capture keeps using are the ones kept.
        std::rotate(found, found + 1, cache.end());
        update();
        return;
    }
    const int w = sourceImage.width(), h = sourceImage.height();
    if (effectMode == Blur) {
        // Blurs by shrinking and enlarging with smoothing: strength 8 takes 1920 x 1080 down to
        // 240 x 135 and back. Strengths 1 and 2 both use a factor of 2. The max(1, ...) below
        // keeps a very small picture from shrinking to nothing.
        int s = std::min(blurStrength, 64);
        if (s < 3)
            s = 2;
        const QImage small = sourceImage.scaled(std::max(1, w / s), std::max(1, h / s), Qt::IgnoreAspectRatio,
                                                Qt::SmoothTransformation);
        processedImage = small.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    } else if (effectMode == Unprocessed) {
        processedImage = sourceImage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    } else {
        processedImage = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&processedImage);
        // A new QImage has undefined contents, so tiles must replace its pixels rather than blend
        // with them.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        const int t = tileSize;
        for (int y = 0; y < h; y += t) {
            for (int x = 0; x < w; x += t) {
                // Clipped at the right and bottom: with a width of 100 and tiles of 30, the fourth
                // starts at 90, is 10 wide and averages those columns alone.
                const QRect tile = QRect(x, y, t, t).intersected(QRect(0, 0, w, h));
                painter.fillRect(tile, calculateAverageColor(tile));
            }
        }
    }
    cache.append({key, processedImage});
    while (cache.size() > kProcessedCacheEntries)
        cache.removeFirst();
    update();
}

// Averages the channels separately with integer division, so reds of 10 and 13 give 11; the result
// is opaque. Pixels are read as 32-bit values, so another depth gives a transparent colour. An
// empty area does too, which keeps count from being zero below.
QColor MosaicRectItem::calculateAverageColor(const QRect& rect) const
{
    const QRect area = rect.intersected(sourceImage.rect());
    if (!rect.isValid() || area.isEmpty() || sourceImage.depth() != 32)
        return Qt::transparent;
    quint64 r = 0, g = 0, b = 0, count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(sourceImage.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            r += qRed(line[x]);
            g += qGreen(line[x]);
            b += qBlue(line[x]);
            ++count;
        }
    }
    return QColor(int(r / count), int(g / count), int(b / count));
}

// rect() may carry a negative width or height, which setRect accepts, so painting and hit tests
// use the normalized form.
QRectF MosaicRectItem::boundingRect() const
{
    return rect().normalized();
}

QPainterPath MosaicRectItem::shape() const
{
    QPainterPath path;
    path.addRect(rect().normalized());
    return path;
}

bool MosaicRectItem::contains(const QPointF& point) const
{
    return rect().normalized().contains(point);
}

void MosaicRectItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (processedStale)
        calculateMosaic();
    if (processedImage.isNull() || tileSize <= 0)
        return;
    const QRectF r = rect().normalized();
    if (QGraphicsScene* s = scene()) {
        // One buffer pixel per item unit, rounded up: a width of 100.2 gets 101 columns.
        const int bw = std::max(1, int(std::ceil(r.width())));
        const int bh = std::max(1, int(std::ceil(r.height())));
        QImage buffer(bw, bh, QImage::Format_ARGB32_Premultiplied);
        buffer.fill(Qt::transparent);
        // The loop below reads rows as 32-bit values, so other formats are converted first.
        if (processedImage.format() != QImage::Format_RGB32 && processedImage.format() != QImage::Format_ARGB32
            && processedImage.format() != QImage::Format_ARGB32_Premultiplied)
            processedImage = processedImage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // The processed background under each pixel of the (maybe rotated) item: pixel (0, 0) of
        // the processed image is the scene rectangle's top-left.
        const QTransform toScene = sceneTransform();
        const QPointF origin = s->sceneRect().topLeft();
        const int pw = processedImage.width(), ph = processedImage.height();
        int cachedRow = -1;
        const QRgb* row = nullptr;
        for (int j = 0; j < bh; ++j) {
            QRgb* out = reinterpret_cast<QRgb*>(buffer.scanLine(j));
            for (int i = 0; i < bw; ++i) {
                // Samples at the pixel's centre. For an unrotated item at scene x 100 with r.x()
                // 10, column 0 maps to 110.5 and, in a scene starting at 0, takes processed column
                // 110.
                const QPointF sp = toScene.map(QPointF(r.x() + i + 0.5, r.y() + j + 0.5)) - origin;
                const int px = int(std::floor(sp.x())), py = int(std::floor(sp.y()));
                // Parts of the item beyond the picture stay transparent from the fill above.
                if (px < 0 || py < 0 || px >= pw || py >= ph)
                    continue;
                if (py != cachedRow) {
                    row = reinterpret_cast<const QRgb*>(processedImage.constScanLine(py));
                    cachedRow = py;
                }
                const QRgb v = row[px];
                // The buffer holds premultiplied colours: plain ARGB is converted, and RGB32,
                // whose top byte carries no alpha, is made opaque.
                out[i] = processedImage.format() == QImage::Format_ARGB32 ? qPremultiply(v)
                    : processedImage.format() == QImage::Format_RGB32  ? (v | 0xff000000u)
                                                                       : v;
            }
        }
        painter->drawImage(r.topLeft(), buffer);
    } else {
        // Without a scene there is no position to look up, so the picture is drawn from its own
        // top-left.
        painter->drawImage(r.topLeft(), processedImage);
    }
    const bool anyHandle = hasVisibleEditHandles();
    // Hover comes from two sources: Qt's hover events set hovered, and edgeCheckEvent stores 1 in
    // the item data.
    const bool hoverState = hovered || data(kItemHoverKey).toInt() == 1;
    if (!AnnotationSceneHost::isExportRendering(scene())
        && (hoverState || anyHandle || isSelected() || handles.isRotating() || creationBorderActive)) {
        // Rotating sets the hover mark too, so it is excluded here to keep the thin line.
        const int width = hoverState && !handles.isRotating() && !creationBorderActive ? 2 : 1;
        painter->setPen(QPen(QColor(QStringLiteral("#3b82f6")), width, Qt::SolidLine));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(r);
    }
    handles.followRect(rect(), outlineColor());
}

void MosaicRectItem::updateDragItem()
{
    handles.place(rect(), outlineColor());
}

void MosaicRectItem::setDragHandleCursors()
{
    updateDragItem();
}

void MosaicRectItem::completeCreateEvent()
{
    handles.allowDrag();
}

void MosaicRectItem::showResizeRotateHandles()
{
    updateDragItem();
    handles.allowDrag();
    for (DragEllipseItem* handle : handles.handles())
        handle->setVisible(true);
    update();
}

void MosaicRectItem::hideResizeRotateHandles()
{
    for (DragEllipseItem* handle : handles.handles())
        handle->setVisible(false);
    update();
}

bool MosaicRectItem::hasVisibleEditHandles() const
{
    const QList<DragEllipseItem*>& all = handles.handles();
    return std::any_of(all.cbegin(), all.cend(), [](const DragEllipseItem* handle) { return handle->isVisible(); });
}

// Turning the border on hides the handles; turning it off does not bring them back.
void MosaicRectItem::setCreationBorderActive(bool active)
{
    creationBorderActive = active;
    if (active)
        hideResizeRotateHandles();
    update();
}

// Uses the same border flag as setCreationBorderActive, but shows the handles while active.
void MosaicRectItem::setDraggingCreationActive(bool active)
{
    creationBorderActive = active;
    if (active) {
        updateDragItem();
        for (DragEllipseItem* handle : handles.handles())
            handle->setVisible(true);
    }
    update();
}

// Ends a rotation in progress and stops Qt from moving the item, so that the drag changes its size
// alone. The hover mark keeps the outline visible.
void MosaicRectItem::preferHandleResizeOverRotation()
{
    handles.cancelRotation();
    setFlag(QGraphicsItem::ItemIsMovable, false);
    setData(kItemHoverKey, 1);
}

void MosaicRectItem::beginHandleResize(DragEllipseItem::Position position, const QPointF& scenePoint)
{
    preferHandleResizeOverRotation();
    handleResizeActive = true;
    resizeHandle = position;
    lastResizeScenePoint = scenePoint;
}

// delta is in item coordinates. The handles are placed again after setRect, or they would stay at
// the old corners.
void MosaicRectItem::moveDragEvent(const QPointF& delta, DragEllipseItem::Position position)
{
    setRect(BoxItemHandles::resized(rect(), delta, position));
    updateDragItem();
    update();
}

bool MosaicRectItem::isInteriorQuadrantForHandle(int handle, double dx, double dy)
{
    return AnnotationHandleGeometry::isInward(handle, QPointF(dx, dy));
}

double MosaicRectItem::toDegree(double radians)
{
    return radians * 180.0 / M_PI;
}

double MosaicRectItem::normalizeDeltaDegree(double degrees)
{
    return AnnotationHandleGeometry::normalizeDeltaDegree(degrees);
}

bool MosaicRectItem::ringHolds(const DragEllipseItem* handle, const QPointF& p) const
{
    return AnnotationHandleGeometry::inRotateRing(handle->position(), handle->pos(), p);
}

// True inside the rectangle, within edgeBand of an edge, or on a handle while handles are shown.
// With a band of 5 and a right edge at 100, x = 103 halfway down still counts. The tests use item
// coordinates, so they hold for a rotated item.
bool MosaicRectItem::hitTestEditRegion(const QPointF& scenePoint)
{
    const QPointF p = mapFromScene(scenePoint);
    const QRectF r = rect().normalized();
    const double b = edgeBand;
    if (r.contains(p))
        return true;
    if ((p.x() >= r.left() - b && p.x() <= r.right() + b
         && (std::abs(p.y() - r.top()) <= b || std::abs(p.y() - r.bottom()) <= b))
        || (p.y() >= r.top() - b && p.y() <= r.bottom() + b
            && (std::abs(p.x() - r.left()) <= b || std::abs(p.x() - r.right()) <= b)))
        return true;
    if (!handles.shown())
        return false;
    updateDragItem();
    return handles.hitsHandle(p);
}

void MosaicRectItem::setViewsCursor(const QCursor& cursor)
{
    AnnotationHandleGeometry::applySceneCursor(scene(), cursor, "MosaicRectItem");
}

// A press chooses between resizing and rotating, and a handle within reach takes precedence. Moves
// carry on the running action, or else set the cursor and hover mark. A release ends either
// action.
void MosaicRectItem::edgeCheckEvent(MouseEventType type, const QPointF& point)
{
    updateDragItem();
    // Read before setEditing, so a press outside the edit region can still take the rotation ring
    // of handles that were showing.
    const bool firstHandleWasVisible = handles.shown();
    const QPointF p = mapFromScene(point);
    if (type == MouseEventType::Press) {
        const bool hit = hitTestEditRegion(point);
        handles.setEditing(hit);
        if (hit || firstHandleWasVisible) {
            double nearest = 0;
            handles.nearestHandle(p, &nearest);
            if (nearest <= BoxItemHandles::pickRadius) {
                preferHandleResizeOverRotation();
            } else if (DragEllipseItem* ringHandle = handles.ringHandleAt(p)) {
                handles.beginRotation(ringHandle, point);
                setFlag(QGraphicsItem::ItemIsMovable, false);
            }
        }
    } else if (type == MouseEventType::Move) {
        if (handleResizeActive) {
            // Mapping both points and subtracting takes the rotation out: for an item turned by 90
            // degrees, 10 to the right in the scene is (0, -10) here.
            const QPointF delta = mapFromScene(point) - mapFromScene(lastResizeScenePoint);
            // A grabbed handle resizes by itself; doing it here as well would double every step.
            QGraphicsItem* grabber = scene() ? scene()->mouseGrabberItem() : nullptr;
            if (!(grabber && grabber->parentItem() == this))
                moveDragEvent(delta, resizeHandle);
            // Advanced even if the handle did the resizing, so the next delta covers one step.
            lastResizeScenePoint = point;
            setData(kItemHoverKey, 1);
            return;
        }
        if (handles.isRotating()) {
            setData(kItemHoverKey, 1);
            handles.rotateTo(point);
        } else {
            const bool hit = hitTestEditRegion(point);
            // paint() takes 1 as hover; 2 marks a miss.
            setData(kItemHoverKey, hit ? 1 : 2);
            if (hit) {
                const bool inside = rect().normalized().contains(p);
                if (isSelected() && handles.handles().size() == BoxItemHandles::handleCount) {
                    DragEllipseItem* nearest = nullptr;
                    double nearestDistance = std::numeric_limits<double>::max();
                    bool stopped = false;
                    // Stops at the first handle whose rotation ring holds the point. If a handle
                    // seen so far is within pickRadius, its resize cursor wins over the rotate
                    // cursor. With no ring hit, the nearest handle decides, then the move cursor
                    // inside the rectangle.
                    for (DragEllipseItem* handle : handles.handles()) {
                        const double d = QLineF(handle->pos(), p).length();
                        if (d < nearestDistance) {
                            nearestDistance = d;
                            nearest = handle;
                        }
                        if (d > BoxItemHandles::pickRadius && ringHolds(handle, p)) {
                            if (nearestDistance <= BoxItemHandles::pickRadius) {
                                setViewsCursor(QCursor(nearest->cursor().shape()));
                            } else {
                                const QCursor cursor = screenshotRotateCursor(handle->position(), rotation());
                                handle->setCursor(cursor);
                                setViewsCursor(cursor);
                            }
                            stopped = true;
                            break;
                        }
                    }
                    if (!stopped) {
                        if (nearest && nearestDistance <= BoxItemHandles::pickRadius)
                            setViewsCursor(QCursor(nearest->cursor().shape()));
                        else if (inside)
                            setViewsCursor(Qt::SizeAllCursor);
                    }
                } else if (inside) {
                    setViewsCursor(Qt::SizeAllCursor);
                }
            }
        }
    } else if (type == MouseEventType::Release) {
        if (handleResizeActive) {
            handleResizeActive = false;
            updateDragItem();
        }
        if (handles.isRotating())
            handles.endRotation();
    }
    update();
}

void MosaicRectItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    if (rect().normalized().contains(event->pos())) {
        hovered = true;
        setCursor(Qt::SizeAllCursor);
    }
    QGraphicsRectItem::hoverEnterEvent(event);
    update();
}

void MosaicRectItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    hovered = rect().normalized().contains(event->pos());
    if (hovered)
        setCursor(Qt::SizeAllCursor);
    QGraphicsRectItem::hoverMoveEvent(event);
    update();
}

void MosaicRectItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    hovered = false;
    unsetCursor();
    QGraphicsRectItem::hoverLeaveEvent(event);
    update();
}

// Starts a resize when a visible handle is within reach. The base class is not called then, as it
// would begin its own selection and move handling, so the item is selected by hand.
void MosaicRectItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (handles.shown() && (event->buttons() & Qt::LeftButton)) {
        updateDragItem();
        double nearestDistance = 0;
        DragEllipseItem* nearest = handles.nearestHandle(event->pos(), &nearestDistance);
        if (nearest && nearestDistance <= BoxItemHandles::pickRadius) {
            beginHandleResize(nearest->position(), event->scenePos());
            setSelected(true);
            qDebug() << "[Screenshot] mosaic parent resize press handle=" << int(resizeHandle) << "dist=" << nearestDistance;
            event->accept();
            return;
        }
    }
    QGraphicsRectItem::mousePressEvent(event);
}

// The resizing is done in edgeCheckEvent; swallowing the event here keeps the base class from
// moving the item as well.
void MosaicRectItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (handleResizeActive && (event->buttons() & Qt::LeftButton)) {
        event->accept();
        return;
    }
    QGraphicsRectItem::mouseMoveEvent(event);
}

// edgeCheckEvent clears the same flag on its release, so the resize ends whichever of the two runs
// first.
void MosaicRectItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (handleResizeActive) {
        handleResizeActive = false;
        updateDragItem();
        event->accept();
        return;
    }
    QGraphicsRectItem::mouseReleaseEvent(event);
}
