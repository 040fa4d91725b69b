/*
 * The capture selection in the scene: a movable, resizable rectangle that hands out the pixels
 * under it and keeps its tool bars beside it. Handle drags and ratio changes rewrite rect(), have
 * the bars laid out and tell the scene; a move passes through itemChange(), which corrects the
 * position before Qt applies it. Pixels come from the stitched image if there is one, else from
 * the frozen desktop, or from the live screen during a long screenshot. Long-screenshot calls go
 * to a controller that works on this item's public fields, and teardown has to end that mode's
 * wheel hook and injector.
 */
#include "SelectAreaRectItem.h"

#include "AnnotationToolBarHost.h"
#include "GraphicsScene.h"
#include "LongScreenshotSessionController.h"
#include "LongScreenshotToolBarWidget.h"
#include "LongScreenshotWheelHook.h"
#include "LongScreenshotWheelInjector.h"
#include "MainToolBar.h"
#include "OcrSessionController.h"
#include "SelectAreaLongStitchConfig.h"
#include "ScreenshotToolSettings.h"

#include <platform/ScreenGrabber.h>
#include <platform/ScreenGrabberFactory.h>

#include <QClipboard>
#include <QCursor>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QGraphicsProxyWidget>
#include <QPainter>
#include <QPen>
#include <QScreen>
#include <QTimer>
#include <QUuid>

#include <cmath>

// The helpers receive this while the item is still being built. Members are initialised in the
// order the header declares them, so the public fields such as stitchService and sceneHooks
// already exist then, but the tokens do not.
SelectAreaRectItem::SelectAreaRectItem(const QRectF& rect, QGraphicsItem* parent)
    : QGraphicsRectItem(rect, parent)
    , m_longScreenshotController(std::make_unique<LongScreenshotSessionController>(this))
    , m_styleState(std::make_unique<AnnotationToolStyleState>(this))
    , m_toolBarHost(std::make_unique<AnnotationToolBarHost>(this))
    , m_lifetimeToken(QSharedPointer<int>::create(0))
    , m_layoutAliveToken(QSharedPointer<int>::create(0))
    , m_ocrController(std::make_unique<OcrSessionController>(this))
{
    m_longScreenshotController->logOpenCvVersionOnce();
    // The stored settings seed the styles here only; prepareForReuse() does not read them again,
    // so a reused selection goes on from what toolStyle holds.
    const ScreenshotToolSettings& stored = screenshotToolSettings();
    toolStyle.rectStrokeWidth = stored.rectStrokeWidth;
    toolStyle.rectStrokeColor = stored.rectStrokeColor;
    toolStyle.ellipseStrokeWidth = stored.ellipseStrokeWidth;
    toolStyle.ellipseStrokeColor = stored.ellipseStrokeColor;
    toolStyle.arrowStrokeWidth = stored.arrowStrokeWidth;
    toolStyle.arrowStrokeColor = stored.arrowStrokeColor;
    toolStyle.penStrokeWidth = stored.penStrokeWidth;
    toolStyle.penStrokeColor = stored.penStrokeColor;
    toolStyle.textBold = stored.textBold;
    toolStyle.textHighlight = stored.textHighlight;
    toolStyle.textFontFamily = stored.textFontFamily;
    toolStyle.textFontSize = stored.textFontSize;
    toolStyle.textColor = stored.textColor;
    toolStyle.serialFontSize = stored.serialFontSize;
    toolStyle.serialFillColor = stored.serialFillColor;
    toolStyle.mosaicShapeMode = stored.mosaicShapeMode;
    toolStyle.mosaicBrushSize = stored.mosaicBrushSize;
    toolStyle.mosaicEffectMode = stored.mosaicEffectMode;
    toolStyle.mosaicBlurStrength = stored.mosaicBlurStrength;
    toolStyle.eraserShapeMode = stored.eraserShapeMode;
    toolStyle.eraserBrushSize = stored.eraserBrushSize;
    setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    setFlag(QGraphicsItem::ItemIsMovable, true);
    setFlag(QGraphicsItem::ItemIsSelectable, false);
    // Without this flag Qt does not report position changes to itemChange(), and neither the
    // clamping to the scene nor the following of the tool bars would run.
    setFlag(QGraphicsItem::ItemSendsGeometryChanges, true);
    setPen(QPen(QColor(0x33, 0x88, 0xff), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    setBrush(Qt::transparent);
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    const QString uuid = QUuid::createUuid().toString(QUuid::WithBraces);
    setData(kItemKindKey, static_cast<int>(AnnotationKind::SelectArea));
    // The handles get the same uuid below, so a handle can be matched to its selection by item
    // data alone.
    setData(kItemUuidKey, uuid);
    const qreal d = m_handleDiameter;
    for (int i = 0; i < 8; ++i) {
        // The ellipse is centred on the handle's own origin (-4 to 4 for a diameter of 8), so
        // placeHandles() can set its position straight to the corner or edge point. The index runs
        // clockwise from the top-left corner, as in the tables there.
        auto* handle = new DragEllipseItem(i, -d / 2, -d / 2, d, d, this);
        handle->setData(kItemUuidKey, uuid);
        m_dragHandles.append(handle);
    }
    updateDragItem();
}

SelectAreaRectItem::~SelectAreaRectItem()
{
    // The hook has one target for the whole program: it is removed only while it points at this
    // item, or another selection would lose its wheel events.
    if (longScreenshotWheelHookTarget() == this)
        removeLongScreenshotWheelHook();
    // destroyToolBarsNow() clears this flag after its own release, so a selection torn down before
    // is not released a second time here.
    if (longScreenshotActive)
        LongScreenshotWheelInjector::instance()->release();
    // Sent whether or not the mode was on. The members are still alive at this point, since they
    // are destroyed after the destructor's body.
    if (sceneHooks.longScreenshotActiveChanged)
        sceneHooks.longScreenshotActiveChanged(false, this);
    m_toolBarHost->destroyToolBarsNow(nullptr);
    m_layoutAliveToken.reset();
    m_longScreenshotController->destroyLongUiWidgets();
}

GraphicsScene* SelectAreaRectItem::graphicsScene() const
{
    // Null when the item is in no scene or in one of another class, so callers test the result.
    return dynamic_cast<GraphicsScene*>(scene());
}

QRectF SelectAreaRectItem::boundingRect() const
{
    // rect() may have a negative width or height, which Qt's bounding rectangle must not: (100,
    // 50, -40, 20) becomes (60, 50, 40, 20).
    return rect().normalized();
}

void SelectAreaRectItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    if (m_toolBarsDestroyed)
        return;
    // setRect() is not virtual, so a caller can change the rectangle without the handles
    // following. This comparison catches that at the next paint; moveDragEvent() and
    // prepareForReuse() record the rectangle themselves and spare the repeat.
    if (rect() != m_lastLaidOutRect) {
        updateDragItem();
        m_lastLaidOutRect = rect();
    }
    if (m_imageEditPresentation)
        return; // the canvas shows the picture alone
    QGraphicsRectItem::paint(painter, option, widget);
}

bool SelectAreaRectItem::hasSelection() const
{
    // Measured in item units after normalising, so an inverted rectangle counts, while one 0.5
    // wide or a hidden item does not.
    const QRectF r = rect().normalized();
    return isVisible() && r.width() >= 1 && r.height() >= 1;
}

QRectF SelectAreaRectItem::sceneSelectionRect() const
{
    return mapRectToScene(rect()).normalized();
}

QRect SelectAreaRectItem::selectedGlobalRect() const
{
    // Rounding the corners separately would make the rectangle one pixel too large whenever
    // both edges round outwards.
    const QRectF r = sceneSelectionRect();
    // With x = 10.4 and a width of 10.2 this gives left 10 and width 10; rounding the edges 10.4
    // and 20.6 to 10 and 21 would give 11.
    return QRect(QPoint(qRound(r.x()), qRound(r.y())), QSize(qRound(r.width()), qRound(r.height())));
}

QPixmap SelectAreaRectItem::effectiveCapturePixmap() const
{
    // Both conditions are needed: without parts or with a null stitched image, the region is
    // captured as it stands.
    const QPixmap pixmap = !stitchService.parts.isEmpty() && !stitchService.stitchedImage.isNull()
        ? QPixmap::fromImage(stitchService.stitchedImage)
        : captureSelectedPixmap();
    // What leaves the image-editing window has the rotation shown on its canvas.
    const GraphicsScene* s = graphicsScene();
    // Returning early for a rotation of 0 also spares the pixels a smooth resampling. A rotation
    // of 90 turns 300 x 200 into 200 x 300.
    if (pixmap.isNull() || !s || !s->imageEditPresentationActive || s->imageEditCanvasRotation == 0)
        return pixmap;
    return pixmap.transformed(QTransform().rotate(s->imageEditCanvasRotation), Qt::SmoothTransformation);
}

QPixmap SelectAreaRectItem::captureSelectedPixmap() const
{
    // Two paths with different sources: the scene renders the frozen desktop, while a long
    // screenshot hides our own windows over the region, grabs the screen and shows them again. A
    // null pixmap means that nothing could be captured.
    GraphicsScene* s = graphicsScene();
    if (!s)
        return {};
    // The frozen desktop with the annotations on it.
    if (!longScreenshotActive)
        return QPixmap::fromImage(s->composeSelectionImage(selectedGlobalRect()));

    // Live: the window under the selection as it looks now.
    QGraphicsView* view = s->views().isEmpty() ? nullptr : s->views().first();
    const QRectF sceneRect = sceneSelectionRect();
    if (!view || !view->viewport() || sceneRect.width() <= 0 || sceneRect.height() <= 0)
        return {};
    // The screen under the selection's centre decides; a selection that spans two screens is cut
    // to this one below, because a single pixel ratio and origin are used for the conversion.
    QScreen* screen = QGuiApplication::screenAt(view->viewport()->mapToGlobal(view->mapFromScene(sceneRect.center())));
    if (!screen)
        return {};
    const double dpr = std::max(1.0, screen->devicePixelRatio());
    QRect g = selectedGlobalRect().normalized();
    // The selection frame is drawn on the edge; two pixels in, the grab shows only the window.
    if (g.width() >= 7 && g.height() >= 7)
        g.adjust(2, 2, -2, -2);
    if (g.width() < 2 || g.height() < 2)
        return {};
    const QRect geometry = screen->geometry();
    const QRect area = g.intersected(geometry);
    if (area.isEmpty())
        return {};

    // Event processing below can run other code of the program, which can tell from this counter
    // that a grab is under way. It is a counter so that a nested grab does not end the outer one,
    // and no return may come between here and the decrement.
    ++liveGrabDepth;
    QList<QPair<QWidget*, bool>> hidden;
    for (QWidget* widget : {m_longPreviewPanel, static_cast<QWidget*>(longScreenshotToolBar), longEndTip}) {
        if (!widget) {
            // A window that has not been created is only skipped; the grab goes on without it.
            qWarning() << "[Screenshot] hideOverlayIfShown aborted: widget is null";
            continue;
        }
        // Only a window over the grabbed area goes: each hide and show is a round trip through
        // the window manager (a new frame each time), and on a busy machine the window can be
        // missing from the screen for seconds.
        const bool over = widget->isVisible() && widget->frameGeometry().intersects(area);
        // The flag records which windows were hidden here, so that one already hidden by other
        // code is not shown afterwards.
        hidden.append({widget, over});
        if (over)
            widget->hide();
    }
    // Lets the hides and the repaints take effect; user input is held back so that no click or
    // wheel turn acts on the selection in the middle of a grab.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The grab reads the screen over another connection: the unmaps must have reached the
    // server first.
    QGuiApplication::sync();
    const QRect native = DesktopSnapshot::nativeRectOf(geometry, dpr);
    // The offset within the screen is scaled, then added to the screen's native origin. With a
    // ratio of 1.5, a screen starting at 1920 and an area at 2020, the grab starts 150 native
    // pixels into the screen. The sizes are rounded on their own and kept at 1 or more.
    const QRect grabRect(native.x() + int(std::lround((area.left() - geometry.left()) * dpr)),
                         native.y() + int(std::lround((area.top() - geometry.top()) * dpr)),
                         std::max(1, int(std::lround(area.width() * dpr))), std::max(1, int(std::lround(area.height() * dpr))));
    QImage image;
    // Without a grabber the image stays null; that is tested only after the windows are back, so a
    // failed grab does not leave them hidden.
    if (const std::shared_ptr<ScreenGrabber> grabber = ScreenGrabberFactory::instance())
        image = grabber->grab(grabRect);
    --liveGrabDepth;
    for (const auto& entry : std::as_const(hidden)) {
        if (entry.second) {
            entry.first->show();
            entry.first->raise();
        }
    }
    if (image.isNull())
        return {};
    // The result counts in native pixels: with a ratio of 1 its logical size equals its pixel
    // size.
    image.setDevicePixelRatio(1.0);
    return QPixmap::fromImage(image);
}

void SelectAreaRectItem::handleMainToolBarLongScreenshot(bool checked)
{
    m_longScreenshotController->setLongScreenshotMode(checked);
}

void SelectAreaRectItem::setLongScreenshotMode(bool on)
{
    m_longScreenshotController->setLongScreenshotMode(on);
}

void SelectAreaRectItem::setLongAutoScrollActive(bool active)
{
    m_longScreenshotController->setLongAutoScrollActive(active);
}

void SelectAreaRectItem::processLongScreenshotDelta(int delta)
{
    m_longScreenshotController->processLongScreenshotDelta(delta);
}

bool SelectAreaRectItem::handleWheelForLongScreenshot(QWheelEvent* event)
{
    return m_longScreenshotController->handleWheelForLongScreenshot(event);
}

int SelectAreaRectItem::appendLongScreenshotSnapshotAuto()
{
    return m_longScreenshotController->appendLongScreenshotSnapshotAuto();
}

void SelectAreaRectItem::updateLongScreenshotToolBarPosition()
{
    m_longScreenshotController->updateLongScreenshotToolBarPosition();
}

void SelectAreaRectItem::updateLongPreviewPosition()
{
    m_longScreenshotController->updateLongPreviewPosition();
}

void SelectAreaRectItem::destroyLongUiWidgets()
{
    m_longScreenshotController->destroyLongUiWidgets();
}

void SelectAreaRectItem::setLongScreenshotSceneHooks(LongScreenshotSceneHooks hooks)
{
    // Replaces the whole set at once. An empty longScreenshotActiveChanged is allowed, as the
    // destructor tests it before the call.
    sceneHooks = std::move(hooks);
}

// Brings a used selection back to its starting state with the rectangle r, in item coordinates,
// keeping the item, its handles and its tool styles instead of building new ones.
void SelectAreaRectItem::prepareForReuse(const QRectF& r)
{
    // The mode has to end first: syncSelectionHandlesVisibility() further down keeps the handles
    // hidden for as long as longScreenshotActive is set.
    if (longScreenshotActive)
        setLongScreenshotMode(false);
    // Saved and put back so that the candidate survives clearToolBarTargets(), whatever that call
    // does to it.
    SerialNumberItem* candidate = toolStyle.serialStyleCandidate;
    m_styleState->clearToolBarTargets();
    toolStyle.serialStyleCandidate = candidate;
    for (bool* active : {&toolStyle.rectToolActive, &toolStyle.ellipseToolActive, &toolStyle.arrowToolActive,
                         &toolStyle.textToolActive, &toolStyle.serialToolActive, &toolStyle.mosaicToolActive,
                         &toolStyle.eraserToolActive, &toolStyle.penToolActive})
        *active = false;
    // Only the lock is lifted; the ratio last used stays in m_aspectRatio and has no effect on
    // drags until the next lock.
    setAspectRatioLocked(false, 0);
    hideToolBarsForReuse();
    setFlag(QGraphicsItem::ItemIsMovable, true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setSelected(false);
    setVisible(true);
    setRect(r);
    updateDragItem();
    m_lastLaidOutRect = rect();
    syncSelectionHandlesVisibility();
    // The rectangle is not final yet; the handles stay inhibited until the selection is completed.
    for (DragEllipseItem* handle : m_dragHandles)
        handle->setIsAllowDrag(StateMachine::DragInhibited);
}

// The caller passes the scene because the tool-bar host takes it for its cleanup; the destructor
// passes null instead.
void SelectAreaRectItem::teardownBeforeSceneRemoval(GraphicsScene* scene)
{
    m_ocrController->teardown();
    destroyToolBarsNow(scene);
}

void SelectAreaRectItem::destroyToolBarsNow(GraphicsScene* scene)
{
    // Every way out of a long screenshot passes here or through the destructor: the wheel
    // listener and the XTest connection go with the windows of the mode.
    if (longAutoScrollActive)
        m_longScreenshotController->setLongAutoScrollActive(false);
    // Kept before the flag is cleared, as the release below depends on it. The flag itself must go
    // down so that the destructor does not release the injector again.
    const bool wasActive = longScreenshotActive;
    longScreenshotActive = false;
    // Work that noted the earlier number can see that it belongs to a session that is over.
    ++longCaptureGeneration;
    longLastScrollDelta = 0;
    longLastManualSnapshotMs = 0;
    if (longScreenshotWheelHookTarget() == this)
        removeLongScreenshotWheelHook();
    if (wasActive)
        LongScreenshotWheelInjector::instance()->release();
    // Released before the widgets are destroyed, so that deferred work checking the token finds it
    // gone by the time its windows are.
    m_layoutAliveToken.reset();
    m_longScreenshotController->destroyLongUiWidgets();
    m_toolBarHost->destroyToolBarsNow(scene);
}

void SelectAreaRectItem::placeHandles()
{
    // The raw rectangle is used on purpose of the index order: handle 0 sits at (x, y) even when
    // the size is negative and that point is no longer the visible top left.
    const QRectF r = rect();
    const qreal x = r.x(), y = r.y(), w = r.width(), h = r.height();
    const qreal cx = x + w / 2, cy = y + h / 2;
    const QPointF points[8] = {{x, y}, {cx, y}, {x + w, y}, {x + w, cy}, {x + w, y + h}, {cx, y + h}, {x, y + h}, {x, cy}};
    // Inverted rectangles flip the diagonal cursors.
    const bool flipped = (w < 0) != (h < 0);
    // One negative side mirrors the corners, two cancel out. For (100, 50, -40, 20), handle 0 is
    // at the visible top right and needs the other diagonal; with both sides negative it is at the
    // bottom right, where the usual one fits again.
    const Qt::CursorShape mainDiagonal = flipped ? Qt::SizeBDiagCursor : Qt::SizeFDiagCursor;
    const Qt::CursorShape otherDiagonal = flipped ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    const Qt::CursorShape cursors[8] = {mainDiagonal, Qt::SizeVerCursor, otherDiagonal, Qt::SizeHorCursor,
                                        mainDiagonal, Qt::SizeVerCursor, otherDiagonal, Qt::SizeHorCursor};
    for (int i = 0; i < m_dragHandles.size() && i < 8; ++i) {
        m_dragHandles[i]->setPos(points[i]);
        m_dragHandles[i]->setCursor(cursors[i]);
    }
}

void SelectAreaRectItem::updateDragItem()
{
    if (m_dragHandles.size() < 8)
        return;
    placeHandles();
}

// Works the state out afresh from two flags, so code that changes longScreenshotActive or
// m_imageEditPresentation has to call this for the handles to follow.
void SelectAreaRectItem::syncSelectionHandlesVisibility()
{
    // A long screenshot grabs the live screen under the selection: no handles in the way.
    const bool shown = !longScreenshotActive && !m_imageEditPresentation;
    for (DragEllipseItem* handle : m_dragHandles) {
        handle->setVisible(shown);
        handle->setAcceptedMouseButtons(shown ? Qt::LeftButton : Qt::NoButton);
        handle->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    }
}

// The delta is added to the current rectangle, so it must be the movement since the last call, not
// since the press. Unlocked, a handle moves its own edges: (100, 100, 200, 150) dragged at the top
// left by (10, -5) becomes (110, 95, 190, 155).
void SelectAreaRectItem::moveDragEvent(const QPointF& delta, DragEllipseItem::Position position)
{
    QRectF r = rect().normalized();
    const qreal dx = delta.x(), dy = delta.y();
    if (!m_aspectLocked) {
        switch (position) {
        case DragEllipseItem::TopLeft: r.setLeft(r.left() + dx); r.setTop(r.top() + dy); break;
        case DragEllipseItem::Top: r.setTop(r.top() + dy); break;
        case DragEllipseItem::TopRight: r.setTop(r.top() + dy); r.setRight(r.right() + dx); break;
        case DragEllipseItem::Right: r.setRight(r.right() + dx); break;
        case DragEllipseItem::BottomRight: r.setRight(r.right() + dx); r.setBottom(r.bottom() + dy); break;
        case DragEllipseItem::Bottom: r.setBottom(r.bottom() + dy); break;
        case DragEllipseItem::BottomLeft: r.setLeft(r.left() + dx); r.setBottom(r.bottom() + dy); break;
        case DragEllipseItem::Left: r.setLeft(r.left() + dx); break;
        default: break;
        }
        // Left out when the ratio is locked: stretching a single edge to the screen's end would
        // break the ratio.
        r = reachScreenEndsByHandle(r, position);
    } else {
        const double a = m_aspectRatio;
        const double m = m_aspectMinSide;
        const qreal left = r.left(), top = r.top(), right = r.right(), bottom = r.bottom();
        const qreal cx = r.center().x(), cy = r.center().y();
        using SelectAreaLongStitchConfig::rectFromAnchorAndOpposite;
        // A corner handle keeps the opposite corner as the anchor. An edge handle keeps the
        // opposite edge, and movement along the edge shifts the rectangle's centre.
        switch (position) {
        case DragEllipseItem::TopLeft:
            r = rectFromAnchorAndOpposite(r.bottomRight(), r.topLeft() + delta, a, m);
            break;
        case DragEllipseItem::TopRight:
            r = rectFromAnchorAndOpposite(r.bottomLeft(), r.topRight() + delta, a, m);
            break;
        case DragEllipseItem::BottomRight:
            r = rectFromAnchorAndOpposite(r.topLeft(), r.bottomRight() + delta, a, m);
            break;
        case DragEllipseItem::BottomLeft:
            r = rectFromAnchorAndOpposite(r.topRight(), r.bottomLeft() + delta, a, m);
            break;
        case DragEllipseItem::Top:
        case DragEllipseItem::Bottom: {
            const double h0 = position == DragEllipseItem::Top ? bottom - (top + dy) : bottom + dy - top;
            // The height drives the width, and both sides stay at 20 or more. With a ratio of 2, a
            // height of 120 gives 240 x 120; with 0.5, a height of 5 is raised to 20, its width of
            // 10 to 20, and the height becomes 40. Dragging past the fixed edge makes h0 negative
            // and ends at the minimum instead of flipping.
            const double w = std::max(m, std::max(m, h0) * a);
            const double h = w / a;
            r = position == DragEllipseItem::Top ? QRectF(cx + dx - w / 2, bottom - h, w, h)
                                                 : QRectF(cx + dx - w / 2, top, w, h);
            r = r.normalized();
            break;
        }
        case DragEllipseItem::Right:
        case DragEllipseItem::Left: {
            const double w0 = position == DragEllipseItem::Right ? right + dx - left : right - (left + dx);
            // The same rule with the width leading: at a ratio of 2, a width of 10 is raised to
            // 20, its height of 10 to 20, and the width becomes 40.
            const double h = std::max(m, std::max(m, w0) / a);
            const double w = a * h;
            r = position == DragEllipseItem::Right ? QRectF(left, cy + dy - h / 2, w, h)
                                                   : QRectF(right - w, cy + dy - h / 2, w, h);
            r = r.normalized();
            break;
        }
        default:
            break;
        }
    }
    setRect(r);
    updateDragItem();
    m_lastLaidOutRect = rect();
    // Drags arrive in quick succession, so the layout is only scheduled here;
    // applySelectionAspectRatio(), a single step, flushes it instead.
    scheduleToolBarLayout();
    if (GraphicsScene* s = graphicsScene())
        s->selectAreaChangeEvent();
}

QRectF SelectAreaRectItem::reachScreenEndsByHandle(const QRectF& r, DragEllipseItem::Position position) const
{
    GraphicsScene* s = graphicsScene();
    // A rectangle dragged past its opposite edge has a negative side and is returned unchanged.
    if (!s || r.width() <= 0 || r.height() <= 0)
        return r;
    // The handle's own point stands for the pointer: the rule of a fresh drag, in scene terms.
    const QRectF area = mapRectToScene(r);
    QPointF end = area.center();
    // Only right and bottom edges need this. On a screen with columns 0 to 1919, a pointer on the
    // last one puts the right edge at 1919, which leaves that column out, while a left edge at 0
    // already includes its column.
    Qt::Edges edges;
    if (position == DragEllipseItem::TopRight || position == DragEllipseItem::Right || position == DragEllipseItem::BottomRight) {
        edges |= Qt::RightEdge;
        end.setX(area.right());
    }
    if (position == DragEllipseItem::BottomLeft || position == DragEllipseItem::Bottom || position == DragEllipseItem::BottomRight) {
        edges |= Qt::BottomEdge;
        end.setY(area.bottom());
    }
    // A corner that moves just one of these edges still gives the pointer's true place on the
    // other axis; for the plain edge handles that axis stays at the centre.
    if (position == DragEllipseItem::TopRight)
        end.setY(area.top());
    if (position == DragEllipseItem::BottomLeft)
        end.setX(area.left());
    if (!edges)
        return r;
    return mapRectFromScene(s->desktopSnapshot().reachScreenEnds(area, end, edges).intersected(s->sceneRect()));
}

void SelectAreaRectItem::setAspectRatioLocked(bool locked, double ratio)
{
    m_aspectLocked = locked;
    if (!locked)
        return;
    // A ratio of 0 or less means the present shape: 300 x 200 gives 1.5. A height near zero, or a
    // single negative side, yields no usable ratio and falls back to 1. The rectangle itself is
    // not touched; the lock shows in the next drag.
    if (ratio <= 0 && rect().height() > 1e-9)
        ratio = rect().width() / rect().height();
    m_aspectRatio = ratio > 0 ? ratio : 1.0;
}

void SelectAreaRectItem::applySelectionAspectRatio(bool lock, double ratio)
{
    // Unlike setAspectRatioLocked(), this reshapes the rectangle at once and refuses a ratio of 0
    // or less. A refused call leaves the earlier lock as it was.
    if (lock) {
        const QRectF r = rect().normalized();
        if (!isVisible() || r.width() < 1 || r.height() < 1)
            return;
        if (ratio <= 0) {
            qWarning() << "[Screenshot] applySelectionAspectRatio aborted: invalid ratio" << ratio;
            return;
        }
        const double m = m_aspectMinSide;
        // The width is kept and the height follows: 300 x 200 at a ratio of 2 becomes 300 x 150.
        // If the height falls below 20 it leads instead: a width of 30 at a ratio of 3 would give
        // 10, so the result is 60 x 20.
        const double w0 = std::max(m, r.width());
        const double h0 = w0 / ratio;
        const double w = h0 < m ? m * ratio : w0;
        const double h = h0 < m ? m : h0;
        QRectF next(r.left(), r.top(), w, h);
        if (scene()) {
            const QRectF s = scene()->sceneRect();
            // The rectangle is shifted, not cut, which keeps the ratio. The left and top tests
            // come last and so win when it is larger than s.
            if (next.right() > s.right())
                next.moveLeft(s.right() - w);
            if (next.bottom() > s.bottom())
                next.moveTop(s.bottom() - h);
            if (next.left() < s.left())
                next.moveLeft(s.left());
            if (next.top() < s.top())
                next.moveTop(s.top());
        }
        prepareGeometryChange();
        setRect(next.normalized());
        m_aspectLocked = true;
        m_aspectRatio = ratio;
    } else {
        m_aspectLocked = false;
    }
    // The tool bars follow the new shape at once.
    flushOverlayLayout();
    if (GraphicsScene* s = graphicsScene())
        s->selectAreaChangeEvent();
}

QVariant SelectAreaRectItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    // Qt asks before the move: value is the proposed position and the returned one is used in its
    // place. pos() is still the old position here, so the selection's future place is its present
    // one shifted by the difference.
    if (change == ItemPositionChange && scene()) {
        if (GraphicsScene* s = graphicsScene())
            s->selectAreaChangeEvent();
        QPointF p = value.toPointF();
        const QRectF moved = mapRectToScene(rect().normalized()).translated(p - pos());
        const QRectF bounds = scene()->sceneRect();
        if (!bounds.contains(moved)) {
            // The overshoot is taken off the position: a right edge that would land at 1950 in a
            // scene ending at 1920 moves p back by 30. The axes are corrected separately, so a
            // drag along a border still slides.
            if (moved.right() > bounds.right())
                p.rx() += bounds.right() - moved.right();
            else if (moved.left() < bounds.left())
                p.rx() += bounds.left() - moved.left();
            if (moved.bottom() > bounds.bottom())
                p.ry() += bounds.bottom() - moved.bottom();
            else if (moved.top() < bounds.top())
                p.ry() += bounds.top() - moved.top();
        }
        return p;
    }
    // Now the move has happened, and the scene is told again because its first notice came while
    // the item was still at the old position.
    if ((change == ItemPositionHasChanged || change == ItemScenePositionHasChanged || change == ItemTransformHasChanged)
        && scene()) {
        if (GraphicsScene* s = graphicsScene())
            s->selectAreaChangeEvent();
        // The bars move with the item as its children; they must be placed again so that a
        // selection dragged to an edge keeps them on the screen.
        updateToolBar();
    }
    return QGraphicsRectItem::itemChange(change, value);
}
