/*
 * Finds the window under the pointer and puts a frame around it, with a hole of the same shape in
 * the shade. A pointer move enters at updateHoverWindowFrame, which keeps the current frame,
 * reuses the last candidates or asks for new ones. A request goes to the detection service in a
 * direct call, and its result must pass checks of session, generation and distance before a
 * candidate is adopted and drawn. Each sent request gets a new generation number, and raising that
 * number elsewhere makes earlier results stale.
 */
#include "HoverWindowDetectionController.h"

#include "CaptureSessionCoordinator.h"
#include "GraphicsScene.h"
#include "SelectAreaRectItem.h"

#include <ScreenDetectServiceInterface.h>

#include <QCursor>
#include "CaptureShadeItem.h"
#include <QGraphicsRectItem>
#include <QGraphicsView>
#include <QLineF>
#include <QPen>

namespace {

constexpr double kRequestStep = 6.0;
// Candidates found at one point are reused for another up to this far away, and a result is
// adopted if the pointer is still this near.
constexpr double kApplyRadius = 3.0;
constexpr double kFrameTolerance = 2.0;
constexpr double kSameRectTolerance = 1.0;
constexpr double kMinCandidateSide = 2.0;
// Marks the frame item in its item data, so that purgeStaleHoverWindowFrameFromScene can recognise
// a frame even when the scene's pointer no longer leads to it.
constexpr int kHoverFrameMarkKey = 4677;

double distance(const QPointF& a, const QPointF& b)
{
    return QLineF(a, b).length();
}

// Normalized first, because a rectangle of negative size would shrink under this adjustment. With
// edges at 100 and 200 and a tolerance of 2, x = 201.5 still counts as inside.
bool containsPointWithTolerance(const QRectF& rect, const QPointF& point, double tolerance)
{
    return rect.normalized().adjusted(-tolerance, -tolerance, tolerance, tolerance).contains(point);
}

// Compares the four edges one by one, so a rectangle of equal size counts as different once it has
// moved by more than the tolerance.
bool nearlySameRect(const QRectF& a, const QRectF& b, double tolerance)
{
    const QRectF x = a.normalized(), y = b.normalized();
    return qAbs(x.left() - y.left()) <= tolerance && qAbs(x.top() - y.top()) <= tolerance
        && qAbs(x.right() - y.right()) <= tolerance && qAbs(x.bottom() - y.bottom()) <= tolerance;
}

void purgeStaleHoverWindowFrameFromScene(GraphicsScene* scene)
{
    if (!scene) {
        qWarning() << "[Screenshot] purgeStaleHoverWindowFrameFromScene skipped: scene is null";
        return;
    }
    // items() hands back a list of its own, so taking items out of the scene does not upset the
    // loop. Unmarked items have no value under the key and read as false.
    for (QGraphicsItem* item : scene->items()) {
        if (item && item->data(kHoverFrameMarkKey).toBool())
            destroyGraphicsItem(item, scene);
    }
}

} // namespace

HoverWindowDetectionController::HoverWindowDetectionController(GraphicsScene* scene)
    : m_scene(scene)
{
}

// The gate for the whole controller. It is asked again when a request is sent and when a result is
// applied, because a selection or long-screenshot mode may have begun in between.
bool HoverWindowDetectionController::isWindowHoverDetectionEnabled() const
{
    const GraphicsScene* s = m_scene;
    return s->isAllowDraw == StateMachine::AllowDraw && s->drawType == StateMachine::SelectArea && !s->isCreate
        && !s->selectAreaRectItem && !s->longScreenshotActive;
}

// Returns the first top-level candidate, otherwise the first of the list, and -1 for an empty
// list, which callers raise to 0. For two child candidates followed by a top-level one the answer
// is 2.
int HoverWindowDetectionController::indexOfPreferredTopLevelCandidate(const QList<ScreenDetectCandidate>& candidates)
{
    if (candidates.isEmpty())
        return -1;
    for (int i = 0; i < candidates.size(); ++i) {
        if (candidates[i].topLevelFallback || candidates[i].source == QLatin1String("TopLevel"))
            return i;
    }
    return 0;
}

void HoverWindowDetectionController::updateHoverWindowFrame(const QPointF& point)
{
    GraphicsScene* s = m_scene;
    if (!isWindowHoverDetectionEnabled()) {
        hideHoverWindowFrame();
        return;
    }
    s->hoverPendingPoint = point;
    // Inside the framed window the frame stays up while a new request is made, so it does not
    // blink. The request is still needed, since another window may lie under the new point.
    if (s->hoverWindowFrameShown && containsPointWithTolerance(s->hoverWindowRect, point, kFrameTolerance)) {
        s->hoverLastAppliedPoint = point;
        if (distance(point, s->hoverLastRequestPoint) >= kRequestStep)
            requestHoverWindowDetection(point);
        return;
    }
    // This also empties the candidate list, so the reuse just below can apply only when no frame
    // was shown.
    if (s->hoverWindowFrameShown)
        hideHoverWindowFrameVisualOnly();
    if (!s->hoverCandidates.isEmpty() && distance(point, s->hoverLastAppliedPoint) <= kApplyRadius) {
        applyHoverDetectionCandidates(point, s->hoverCandidates);
        return;
    }
    requestHoverWindowDetection(point);
}

// Records the point and either sends a request now or leaves it for the end of the running one.
// Points too close to the last request are noted but send nothing.
void HoverWindowDetectionController::requestHoverWindowDetection(const QPointF& point)
{
    GraphicsScene* s = m_scene;
    if (!s->screenDetectService) {
        qWarning() << "[Screenshot] requestHoverWindowDetection aborted: screenDetectService is null";
        hideHoverWindowFrame();
        return;
    }
    if (!isWindowHoverDetectionEnabled()) {
        hideHoverWindowFrame();
        return;
    }
    // At generation 0 the distance is not tested, so a request goes out then wherever the pointer
    // is.
    if (s->hoverGeneration != 0 && distance(point, s->hoverLastRequestPoint) < kRequestStep) {
        s->hoverPendingPoint = point;
        s->hoverLatestPoint = point;
        return;
    }
    s->hoverPendingPoint = point;
    s->hoverLastAppliedPoint = point;
    s->hoverLatestPoint = point;
    s->hoverCandidateIndex = 0;
    // Just a flag is queued, not the point: several moves during one request overwrite
    // hoverLatestPoint and lead to at most one further request, for the newest point.
    if (s->hoverDetectInFlight)
        s->hoverDetectQueuedAfterInFlight = true;
    else
        sendPendingHoverDetection();
}

ScreenDetectRequest HoverWindowDetectionController::buildHoverDetectRequest(const QPointF& point) const
{
    const GraphicsScene* s = m_scene;
    ScreenDetectRequest request;
    const CaptureSessionCoordinator* coordinator = s->captureCoordinator;
    request.sessionId = coordinator ? coordinator->sessionId() : 0;
    // Generation and mode are preliminary here; sendPendingHoverDetection overwrites both before
    // it sends.
    request.generation = 0;
    request.mode = 1;
    // The service hit-tests native pixels; scene points are logical, so map through the screen.
    // The pointer's own position (a round trip to the X server) only for a point off every screen.
    bool mapped = false;
    for (const DesktopSnapshot::Screen& screen : s->desktop.screens()) {
        if (screen.geometry.contains(point.toPoint())) {
            // Takes the offset within the screen, scales it and adds the native origin. On a
            // screen at logical x 1920 and native x 3840 with ratio 2, x = 2000.25 gives 80.25,
            // then 160.5, floored to 160, so native x 4000.
            const QPointF local = point - screen.geometry.topLeft();
            request.globalPos = screen.nativeRect.topLeft()
                + QPoint(qFloor(local.x() * screen.devicePixelRatio), qFloor(local.y() * screen.devicePixelRatio));
            mapped = true;
            break;
        }
    }
    if (!mapped)
        request.globalPos = QCursor::pos();
    request.scenePos = point;
    request.sceneBounds = s->desktopRect;
    // A published session supplies its own list of windows to leave out; before that the scene is
    // asked for one.
    request.excludedNativeWindows = coordinator && coordinator->isSessionPublished()
        ? coordinator->excludedWindows()
        : s->currentScreenDetectExcludedNativeWindows();
    return request;
}

// Sends hoverLatestPoint, not a point of its own, so callers must have stored it first.
void HoverWindowDetectionController::sendPendingHoverDetection()
{
    GraphicsScene* s = m_scene;
    if (!isWindowHoverDetectionEnabled())
        return;
    if (!s->screenDetectService) {
        qWarning() << "[Screenshot] sendPendingHoverDetection aborted: screenDetectService is null";
        return;
    }
    if (s->hoverDetectInFlight) {
        s->hoverDetectQueuedAfterInFlight = true;
        return;
    }
    // Raised before the request is built, so that the request carries the new number and results
    // with an older one are refused.
    ++s->hoverGeneration;
    ScreenDetectRequest request = buildHoverDetectRequest(s->hoverLatestPoint);
    request.generation = s->hoverGeneration;
    request.mode = 0;
    s->hoverLastRequestPoint = s->hoverLatestPoint;
    // The service answers within the call. Should a move come in while it runs, the flag makes
    // that move queue instead of starting a second request inside the first.
    s->hoverDetectInFlight = true;
    // Cleared before the call, so that a flag found afterwards stands for a move made during it.
    s->hoverDetectQueuedAfterInFlight = false;
    s->hoverLatencyGeneration = s->hoverGeneration;
    s->hoverLatencyTimer.restart();
    const ScreenDetectResult result = s->screenDetectService->detectHoverFast(request);
    s->hoverDetectInFlight = false;
    deliverHoverDetectionResult(result);
}

void HoverWindowDetectionController::deliverHoverDetectionResult(const ScreenDetectResult& result)
{
    GraphicsScene* s = m_scene;
    // The flag is cleared along with the dropped result, since a flag left set would make later
    // moves queue without sending.
    if (s->viewPaintBlocked) {
        s->hoverDetectInFlight = false;
        return;
    }
    const CaptureSessionCoordinator* coordinator = s->captureCoordinator;
    if (!coordinator || !coordinator->isSessionPublished()) {
        qWarning() << "[Screenshot] deliverHoverDetectionResult aborted: screenDetectSessionPublished is null";
        return;
    }
    // A result of an earlier session describes another desktop state, so it is dropped without
    // touching the frame.
    if (result.sessionId != coordinator->sessionId()) {
        s->hoverDetectInFlight = false;
        return;
    }
    onHoverDetectionFinished(result);
}

// Adopts a result if it is the newest and the pointer is still near its point, then sends the
// request queued meanwhile. That second part also runs when the result was refused, so the newest
// point is not lost.
void HoverWindowDetectionController::onHoverDetectionFinished(const ScreenDetectResult& result)
{
    GraphicsScene* s = m_scene;
    if (s->viewPaintBlocked) {
        s->hoverDetectInFlight = false;
        return;
    }
    s->hoverDetectInFlight = false;
    if (result.generation == s->hoverLatencyGeneration && s->hoverLatencyTimer.isValid()
        && (s->hoverLatencyTimer.elapsed() > 23 || result.stage == ScreenDetectResultStage::Fine)) {
        qDebug() << "[Screenshot] hover detection latency" << "generation=" << result.generation << "mode=FastOnly"
                 << "stage=" << (result.stage == ScreenDetectResultStage::Fine ? "Fine" : "Fast")
                 << "latencyMs=" << s->hoverLatencyTimer.elapsed() << "candidates=" << result.candidates.size();
    }
    // If request 7 is followed by an invalidation, the current generation is 8 and result 7 fails
    // here.
    if (result.generation >= s->hoverAcceptedGeneration && result.generation == s->hoverGeneration) {
        s->hoverAcceptedGeneration = result.generation;
        if (isWindowHoverDetectionEnabled() && distance(result.scenePos, s->hoverPendingPoint) <= kApplyRadius) {
            // An empty answer does not take away a frame that still surrounds the point; the frame
            // goes only when the point lies outside it or none is shown.
            if (!result.candidates.isEmpty()) {
                s->hoverCandidates = result.candidates;
                s->hoverCandidateIndex = std::max(0, indexOfPreferredTopLevelCandidate(s->hoverCandidates));
                applyHoverDetectionCandidates(result.scenePos, s->hoverCandidates);
            } else if (!s->hoverWindowFrameShown
                       || !containsPointWithTolerance(s->hoverWindowRect, result.scenePos, kFrameTolerance)) {
                hideHoverWindowFrameVisualOnly();
            }
        }
    }
    if (s->hoverDetectQueuedAfterInFlight) {
        // Cleared before sending, as sendPendingHoverDetection runs through this method again for
        // its own result.
        s->hoverDetectQueuedAfterInFlight = false;
        if (isWindowHoverDetectionEnabled() && distance(s->hoverLatestPoint, result.scenePos) >= kRequestStep)
            sendPendingHoverDetection();
    }
}

void HoverWindowDetectionController::applyHoverDetectionCandidates(const QPointF& point,
                                                                   const QList<ScreenDetectCandidate>& candidates)
{
    GraphicsScene* s = m_scene;
    // For candidates that cannot be shown: the present frame stays as long as the point is within
    // it, otherwise frame and candidates are dropped.
    const auto keepOrHide = [&]() {
        if (!(s->hoverWindowFrameShown && containsPointWithTolerance(s->hoverWindowRect, point, kFrameTolerance)))
            hideHoverWindowFrameVisualOnly();
    };
    if (!isWindowHoverDetectionEnabled() || candidates.isEmpty()) {
        keepOrHide();
        return;
    }
    // Every adoption sets the preferred index, so an index in range is either that or one Tab
    // chose; taking it as it stands lets Tab reach the first candidate too.
    if (s->hoverCandidateIndex < 0 || s->hoverCandidateIndex >= candidates.size())
        s->hoverCandidateIndex = std::max(0, indexOfPreferredTopLevelCandidate(candidates));
    const QRectF chosen = candidates[s->hoverCandidateIndex].sceneRect.normalized();
    // The same window as before: the item is left alone, and just the applied point and the
    // shade's hole are refreshed.
    if (s->hoverWindowFrameShown && containsPointWithTolerance(s->hoverWindowRect, point, kFrameTolerance)
        && nearlySameRect(chosen, s->hoverWindowRect, kSameRectTolerance)) {
        s->hoverLastAppliedPoint = point;
        updateOverlayShadeForHoverWindow();
        return;
    }
    // A candidate less than 2 units wide or high would give a frame with nothing visible inside.
    if (chosen.width() < kMinCandidateSide || chosen.height() < kMinCandidateSide) {
        keepOrHide();
        return;
    }
    s->hoverLastAppliedPoint = point;
    ensureHoverWindowFrameItem();
    if (!s->hoverWindowFrameItem || !s->items().contains(s->hoverWindowFrameItem)) {
        qWarning() << "GraphicsScene: hoverWindowFrameItem null or not in scene, skip";
        return;
    }
    if (s->hoverWindowFrameShown && nearlySameRect(s->hoverWindowRect, chosen, kSameRectTolerance)
        && s->hoverWindowFrameItem->isVisible()) {
        updateOverlayShadeForHoverWindow();
        return;
    }
    // Rectangle and flag are set before the shade is updated, because
    // updateOverlayShadeForHoverWindow reads both.
    s->hoverWindowRect = chosen;
    s->hoverWindowFrameShown = true;
    s->hoverWindowFrameItem->setRect(chosen);
    s->hoverWindowFrameItem->setVisible(true);
    updateOverlayShadeForHoverWindow();
}

// Steps to the next candidate at the pointer, or asks for candidates if those at hand belong to
// another place. As a request is answered within the call, the return value can already reflect
// its result.
bool HoverWindowDetectionController::cycleHoverWindowCandidate()
{
    GraphicsScene* s = m_scene;
    if (!isWindowHoverDetectionEnabled())
        return false;
    // Stands as it is only when the scene has no view; otherwise the global position is mapped
    // through the first view into scene coordinates.
    QPointF point = QCursor::pos();
    if (!s->views().isEmpty() && s->views().first()) {
        QGraphicsView* view = s->views().first();
        point = view->mapToScene(view->mapFromGlobal(QCursor::pos()));
    }
    if (s->hoverCandidates.isEmpty() || distance(point, s->hoverLastAppliedPoint) > kApplyRadius) {
        requestHoverWindowDetection(point);
    } else {
        // Wraps around: with three candidates, index 2 is followed by 0.
        s->hoverCandidateIndex = (s->hoverCandidateIndex + 1) % s->hoverCandidates.size();
        applyHoverDetectionCandidates(point, s->hoverCandidates);
    }
    return !s->hoverCandidates.isEmpty();
}

void HoverWindowDetectionController::ensureHoverWindowFrameItem()
{
    GraphicsScene* s = m_scene;
    // The list lookup compares addresses, so a pointer to an item already removed from the scene
    // is recognised without reading the item.
    if (s->hoverWindowFrameItem && s->items().contains(s->hoverWindowFrameItem))
        return;
    s->hoverWindowFrameItem = nullptr;
    purgeStaleHoverWindowFrameFromScene(s);
    QPen pen(QColor(0x33, 0x88, 0xff), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    // A cosmetic pen stays 2 pixels wide whatever the view's zoom.
    pen.setCosmetic(true);
    auto* frame = s->addRect(QRectF(), pen, Qt::NoBrush);
    frame->setZValue(8);
    // The frame lies under the pointer most of the time; without buttons and hover events it
    // leaves them to the items below it.
    frame->setAcceptedMouseButtons(Qt::NoButton);
    frame->setAcceptHoverEvents(false);
    frame->setFlag(QGraphicsItem::ItemIsMovable, false);
    frame->setData(kHoverFrameMarkKey, true);
    // Stays hidden until applyHoverDetectionCandidates has given it a rectangle.
    frame->setVisible(false);
    s->hoverWindowFrameItem = frame;
}

// Drops the frame and its candidates but leaves the request points and the in-flight flag, so a
// request under way can still deliver.
void HoverWindowDetectionController::hideHoverWindowFrameVisualOnly()
{
    GraphicsScene* s = m_scene;
    s->hoverWindowFrameShown = false;
    s->hoverWindowRect = QRectF();
    s->hoverCandidates.clear();
    s->hoverLastAppliedPoint = QPointF();
    s->hoverCandidateIndex = 0;
    if (s->hoverWindowFrameItem && s->items().contains(s->hoverWindowFrameItem))
        s->hoverWindowFrameItem->setVisible(false);
    else
        s->hoverWindowFrameItem = nullptr;
    // With a selection present, or while painting is blocked, the hole in the shade is left as it
    // is.
    if (!s->selectAreaRectItem && !s->viewPaintBlocked)
        resetOverlayShadeToFullDesktop();
}

void HoverWindowDetectionController::hideHoverWindowFrameIfShown()
{
    GraphicsScene* s = m_scene;
    if (s->hoverWindowFrameShown || !s->hoverCandidates.isEmpty() || s->hoverDetectInFlight)
        hideHoverWindowFrame();
}

void HoverWindowDetectionController::hideHoverWindowFrame()
{
    hideHoverWindowFrameVisualOnly();
    clearHoverWindowCandidates();
}

// Forgets candidates, points and request flags but does not change the generation. To make older
// results stale as well, invalidateHoverDetectionState is needed.
void HoverWindowDetectionController::clearHoverWindowCandidates()
{
    GraphicsScene* s = m_scene;
    s->hoverCandidates.clear();
    s->hoverLastAppliedPoint = QPointF();
    s->hoverLatestPoint = QPointF();
    s->hoverLastRequestPoint = QPointF();
    s->hoverPendingPoint = QPointF();
    s->hoverCandidateIndex = 0;
    s->hoverDetectInFlight = false;
    s->hoverDetectQueuedAfterInFlight = false;
    s->hoverLatencyGeneration = 0;
}

// Raising the generation from 5 to 6 and accepting nothing below 6 makes a result of request 5
// fail both tests. The frame item's visibility and the shade are not changed here.
void HoverWindowDetectionController::invalidateHoverDetectionState()
{
    GraphicsScene* s = m_scene;
    clearHoverWindowCandidates();
    ++s->hoverGeneration;
    s->hoverAcceptedGeneration = s->hoverGeneration;
    s->hoverWindowFrameShown = false;
    s->hoverWindowRect = QRectF();
}

// Ends the request side only: candidates and a shown frame stay, while a result still to come is
// stale by its generation.
void HoverWindowDetectionController::resetInFlightOnSessionEnd()
{
    GraphicsScene* s = m_scene;
    if (!s) {
        qWarning() << "[Screenshot] resetInFlightOnSessionEnd aborted: scene is null";
        return;
    }
    s->hoverDetectInFlight = false;
    s->hoverDetectQueuedAfterInFlight = false;
    s->hoverLastRequestPoint = QPointF();
    s->hoverPendingPoint = QPointF();
    s->hoverLatencyGeneration = 0;
    ++s->hoverGeneration;
    s->hoverAcceptedGeneration = s->hoverGeneration;
}

void HoverWindowDetectionController::destroyHoverFrameArtifacts()
{
    GraphicsScene* s = m_scene;
    if (s->hoverWindowFrameItem)
        destroyGraphicsItem(s->hoverWindowFrameItem, s);
    // Also removes marked frames that the scene's pointer did not lead to.
    purgeStaleHoverWindowFrameFromScene(s);
    s->hoverWindowRect = QRectF();
    s->hoverWindowFrameShown = false;
}

// Needs hoverWindowRect and the shown flag to be up to date. A shade item that belongs to another
// scene or to none is left alone.
void HoverWindowDetectionController::updateOverlayShadeForHoverWindow()
{
    GraphicsScene* s = m_scene;
    if (!s->shadeItem || s->shadeItem->scene() != s || s->longScreenshotActive || !s->hoverWindowFrameShown)
        return;
    s->shadeItem->setHole(s->hoverWindowRect);
}

void HoverWindowDetectionController::resetOverlayShadeToFullDesktop()
{
    GraphicsScene* s = m_scene;
    if (!s->shadeItem || s->shadeItem->scene() != s || s->longScreenshotActive)
        return;
    s->shadeItem->setHole(QRectF());
}
