/*
 * Turns the newest hover request into a sorted list of rectangles around the cursor. A request
 * passes through two mailboxes on the worker's event loop to detectFine, which gathers window,
 * accessibility and image-edge candidates, sorts and caches them, and emits detectionFinished.
 * beginCaptureSession fills the session fields that detection reads, so image-edge detection finds
 * nothing to work on before it has run. The atomic generation is compared between stages, so an
 * outdated request skips the slow stages still ahead and emits nothing.
 */
#include "ScreenDetectWorker.h"

#include "AccessibilityTree.h"
#include "ScreenDetectAccessibility.h"
#include "ScreenDetectHoverLogic.h"
#include "ScreenDetectNativeWindows.h"
#include "ScreenDetectVisual.h"

#include <platform/NativeWindowSystem.h>
#include <platform/NativeWindowSystemFactory.h>

#include <QDebug>
#include <QTimer>

namespace {

// Counted from the moment updateFineCache starts the timer, at the end of a detection: 900 ms is
// still a hit, 901 ms is not.
constexpr qint64 kFineCacheLifetimeMs = 900;
// Compared only before a slow stage begins: one that starts at 39 ms runs to its end, at 40 ms it
// is skipped.
constexpr qint64 kSlowStageBudgetMs = 39;

// A top-level window is measured by its visible frame, a child window by its rectangle.
std::optional<QRect> hitWindowRect(const NativeWindowSystem& system, quint64 window, bool topLevel)
{
    if (topLevel)
        return ScreenDetectNativeWindows::windowFrameRect(system, window);
    const std::optional<QRect> rect = system.windowRect(window);
    return rect && !rect->isEmpty() ? rect : std::nullopt;
}

bool hasArea(const QRectF& r)
{
    return r.width() > 0 && r.height() > 0;
}

// Stricter than hasArea: a 1x1 rectangle has area and so ends the search for a fallback, but it
// does not become a candidate.
bool atLeastTwoByTwo(const QRectF& r)
{
    return r.width() >= 2 && r.height() >= 2;
}

} // namespace

// Both callbacks only schedule the draining slot. The queued call reaches the worker's thread from
// whichever thread posted; it finds processLatestRequest by name, so that method has to remain a
// slot or otherwise invokable.
ScreenDetectWorker::ScreenDetectWorker(QObject* parent)
    : QObject(parent),
      m_mailbox([this] { QMetaObject::invokeMethod(this, "processLatestRequest", Qt::QueuedConnection); }),
      m_fineMailbox([this] { QTimer::singleShot(0, this, &ScreenDetectWorker::processLatestFineRequest); })
{
}

ScreenDetectWorker::~ScreenDetectWorker()
{
    // Runs on the worker thread once its event loop has ended: the provider and the apartment
    // go on the thread that made them.
    m_automation.reset();
    if (m_comInitialized)
        ComApartment::uninitializeForThread();
}

void ScreenDetectWorker::submitHoverDetection(const ScreenDetectRequest& request)
{
    // Stored before the post, so that a detection already running sees at its next isCurrent check
    // that it is outdated.
    m_latestGeneration.store(request.generation);
    m_mailbox.post(request);
}

void ScreenDetectWorker::processLatestRequest()
{
    m_mailbox.drain([this](const ScreenDetectRequest& request) {
        // Other modes stop here, but their generation was stored on submission, so they still
        // outdate a running fine detection.
        if (request.mode == 1)
            scheduleFineDetection(request);
    });
}

void ScreenDetectWorker::scheduleFineDetection(const ScreenDetectRequest& request)
{
    m_fineMailbox.post(request);
}

void ScreenDetectWorker::processLatestFineRequest()
{
    m_fineMailbox.drain([this](const ScreenDetectRequest& request) { detectFine(request); });
}

void ScreenDetectWorker::beginCaptureSession(quint64 sessionId, const QRect& desktopRect,
                                             const QList<ScreenDetectScreenInfo>& screens, const QImage& snapshot)
{
    QElapsedTimer timer;
    timer.start();
    m_sessionId = sessionId;
    m_desktopRect = desktopRect;
    m_screens = screens;
    const bool alreadyRgb32 = snapshot.format() == QImage::Format_RGB32;
    // A null image is kept as it is, and detectFine then skips the image stage. An image already
    // in the right format is shared instead of converted.
    if (snapshot.isNull() || alreadyRgb32)
        m_snapshot = snapshot;
    else
        m_snapshot = snapshot.convertToFormat(QImage::Format_RGB32);
    qDebug() << "[ScreenDetect] capture session cached"
             << "session=" << sessionId << "desktopRect=" << desktopRect << "imageSize=" << m_snapshot.size()
             << "bytes=" << qint64(m_snapshot.bytesPerLine()) * m_snapshot.height()
             << "alreadyRgb32=" << (alreadyRgb32 ? "true" : "false") << "prepareMs=" << timer.elapsed();
}

void ScreenDetectWorker::endCaptureSession(quint64 sessionId)
{
    // Session 0 ends whichever session is active. Another id has to match, so a late call for an
    // earlier session cannot clear its successor.
    if (sessionId != 0 && sessionId != m_sessionId)
        return;
    m_mailbox.clear();
    m_fineMailbox.clear();
    // With 0 stored, a request with a nonzero generation fails isCurrent until the next
    // submission.
    m_latestGeneration.store(0);
    m_sessionId = 0;
    m_desktopRect = QRect();
    m_screens.clear();
    m_snapshot = QImage();
    m_cachedCandidates.clear();
    m_cachedFirstRect = QRectF();
    m_cacheTimer.invalidate();
    qDebug() << "[ScreenDetect] capture session cleared";
}

bool ScreenDetectWorker::ensureComApartment()
{
    if (!m_comInitAttempted) {
        m_comInitAttempted = true;
        m_comResult = ComApartment::initializeForThread();
        // Only Initialized obliges the destructor to uninitialize. Another result that is not
        // Failed still lets automation() go on.
        m_comInitialized = m_comResult == ComApartment::Result::Initialized;
    }
    return m_comResult != ComApartment::Result::Failed;
}

AccessibilityTree* ScreenDetectWorker::automation()
{
    if (m_automation)
        return m_automation.get();
    if (!ensureComApartment()) {
        qWarning() << "[ScreenDetect] automation aborted: CoInitializeEx failed";
        return nullptr;
    }
    // A provider that could not be created is tried again on the next call, whereas the apartment
    // result is final for this worker.
    m_automation = AccessibilityTree::create();
    if (!m_automation)
        qWarning() << "[ScreenDetect] automation aborted: CoCreateInstance failed";
    return m_automation.get();
}

void ScreenDetectWorker::sortCandidates(QList<ScreenDetectCandidate>* candidates) const
{
    if (!candidates) {
        qWarning() << "[ScreenDetect] sortCandidates aborted: candidates is null";
        return;
    }
    ScreenDetectHoverLogic::sortHoverCandidates(candidates);
}

void ScreenDetectWorker::updateFineCache(const QList<ScreenDetectCandidate>& candidates)
{
    m_cachedCandidates = candidates;
    // Relies on the list being sorted already: the first rectangle is the one later cursor
    // positions are tested against.
    m_cachedFirstRect = candidates.isEmpty() ? QRectF() : candidates.first().sceneRect.normalized();
    m_cacheTimer.start();
}

void ScreenDetectWorker::detectFine(const ScreenDetectRequest& request)
{
    using namespace ScreenDetectHoverLogic;
    if (!isCurrent(request.generation))
        return;
    QElapsedTimer total;
    total.start();
    const ScreenDetectRequest work =
        ScreenDetectNativeWindows::withSession(request, m_sessionId, m_desktopRect, m_screens);
    const QRect& bounds = work.sceneBounds;
    ScreenDetectResult result;
    result.sessionId = request.sessionId;
    result.generation = request.generation;
    result.scenePos = request.scenePos;
    result.stage = ScreenDetectResultStage::Fine;

    // The whole list is reused while the cursor stays within 2 units of the best rectangle. A hit
    // does not restart the timer, so the first request after 900 ms runs the pipeline again.
    if (m_cacheTimer.isValid() && m_cacheTimer.elapsed() <= kFineCacheLifetimeMs && !m_cachedCandidates.isEmpty()
        && containsPointWithTolerance(m_cachedFirstRect, request.scenePos, 2.0)) {
        result.candidates = m_cachedCandidates;
        if (isCurrent(request.generation))
            emit detectionFinished(result);
        return;
    }

    QList<ScreenDetectCandidate> candidates;
    const std::shared_ptr<NativeWindowSystem> system = NativeWindowSystemFactory::instance();
    const quint64 window =
        ScreenDetectNativeWindows::nativeWindowAtPointExcludingOverlay(*system, work.globalPos, work.excludedNativeWindows);
    quint64 root = 0;
    QRectF topLevelRect;
    if (window != 0) {
        root = system->rootWindow(window);
        // A root of 0 counts as the window being its own top level. It is then measured by its
        // frame and adds only the TopLevel candidate, no Hwnd one.
        const bool ownRoot = root == 0 || root == window;
        const auto toScene = [&](const std::optional<QRect>& native) {
            return native ? nativeRectToSceneRect(*native, bounds, work.screens) : QRectF();
        };
        const QRectF windowRect = toScene(hitWindowRect(*system, window, ownRoot));
        if (!ownRoot)
            appendUniqueCandidate(&candidates, windowRect, bounds, Hwnd, 60, false, window);
        topLevelRect = ownRoot ? windowRect : toScene(hitWindowRect(*system, root, true));
    }
    if (hasArea(topLevelRect))
        appendUniqueCandidate(&candidates, topLevelRect, bounds, TopLevel, 10, true, root != 0 ? root : window);

    QRectF broad;
    if (isCurrent(request.generation) && ensureComApartment()) {
        AccessibilityTree* tree = automation();
        const bool otherRoot = root != 0 && root != window;
        // The root is asked only if the window under the cursor is a different one and gave
        // nothing; the lookup by point serves the case where no window was found.
        QRectF uia = ScreenDetectAccessibility::uiaSceneRectInWindowAtPoint(tree, window, work.globalPos, work);
        if (!hasArea(uia) && otherRoot)
            uia = ScreenDetectAccessibility::uiaSceneRectInWindowAtPoint(tree, root, work.globalPos, work);
        if (window == 0 && !hasArea(uia))
            uia = ScreenDetectAccessibility::uiaSceneRectAtPointFallback(tree, work.globalPos, work);
        if (atLeastTwoByTwo(uia)) {
            // A broad rectangle waits until the other stages have had their turn and joins last,
            // with the low base score 20. On a 1920x1080 desktop 1000x800 is broad, 1000x700 is
            // not.
            if (isBroadHoverSceneRect(uia, bounds))
                broad = uia;
            else
                appendUniqueCandidate(&candidates, uia, bounds, Uia, 80, false, window);
        }
        if (isCurrent(request.generation) && !hasSmallSemanticCandidate(candidates)
            && total.elapsed() <= kSlowStageBudgetMs) {
            QRectF msaa = ScreenDetectAccessibility::msaaSceneRectInWindowAtPoint(tree, window, work.globalPos, work);
            if (!hasArea(msaa) && otherRoot)
                msaa = ScreenDetectAccessibility::msaaSceneRectInWindowAtPoint(tree, root, work.globalPos, work);
            if (window == 0 && !hasArea(msaa))
                msaa = ScreenDetectAccessibility::msaaSceneRectAtPointFallback(tree, work.globalPos, work);
            if (atLeastTwoByTwo(msaa))
                appendUniqueCandidate(&candidates, msaa, bounds, Msaa, 70, false, window);
        }
    }

    // The session ids have to match because m_snapshot shows the desktop of m_sessionId only.
    if (!hasSmallSemanticCandidate(candidates) && isCurrent(request.generation) && request.sessionId == m_sessionId
        && !m_snapshot.isNull() && total.elapsed() <= kSlowStageBudgetMs) {
        const QList<QRectF> visual = ScreenDetectVisual::detectVisualRects(work, m_snapshot);
        // The input is best first, so base scores fall by 4 each time: 55, 51, 47, 43, 39, 35 for
        // six rectangles. No window belongs to them, hence the handle 0.
        for (qsizetype i = 0; i < visual.size(); ++i)
            appendUniqueCandidate(&candidates, visual.at(i), bounds, OpenCv, std::max(55.0 - 4.0 * double(i), 10.0),
                                  false, 0);
    }
    if (hasArea(broad))
        appendUniqueCandidate(&candidates, broad, bounds, UiaBroad, 20, false, window);

    // Sorting has to precede the caching. An outdated detection still fills the cache for the next
    // request nearby, although it emits nothing.
    sortCandidates(&candidates);
    updateFineCache(candidates);
    if (isCurrent(request.generation)) {
        result.candidates = candidates;
        emit detectionFinished(result);
    }
}
