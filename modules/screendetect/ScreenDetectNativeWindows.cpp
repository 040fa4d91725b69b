/*
 * Turns window-system queries into hover candidates. Hit testing asks the system for the window at
 * the point, falls back to the taskbars and then walks the top-level stack, with the same
 * candidate filter applied at each stage. The frames found are mapped from native to scene
 * coordinates. Nothing is remembered between calls except a flag that limits one log message; the
 * session's rectangle and screens come in as arguments.
 */
#include "ScreenDetectNativeWindows.h"

#include "ScreenDetectHoverLogic.h"

#include <platform/NativeWindowSystem.h>
#include <platform/NativeWindowSystemFactory.h>

#include <QDebug>

#include <atomic>

namespace ScreenDetectNativeWindows {

namespace {

// Callers may name a window by its window-manager frame or by the application's window; the
// top-level window of each is excluded as well, so an overlay goes with its frame.
QList<quint64> withTopLevels(const NativeWindowSystem& system, const QList<quint64>& excluded)
{
    // The loop walks the original list and appends to the copy, so added roots are not looked up
    // in turn. With 5 excluded and rootWindow(5) returning 9, the result is 5 and 9; a root of 0
    // adds nothing.
    QList<quint64> all = excluded;
    for (quint64 window : excluded) {
        const quint64 root = system.rootWindow(window);
        if (root != 0 && !all.contains(root))
            all.append(root);
    }
    return all;
}

// Progman and WorkerW are the window classes of the Windows desktop itself. A window whose class
// name is unknown passes as an ordinary one.
bool isDesktopBackground(const std::optional<QString>& className)
{
    return className && (*className == QLatin1String("Progman") || *className == QLatin1String("WorkerW"));
}

bool containsPoint(const std::optional<QRect>& rect, const QPoint& point)
{
    return rect && !rect->isEmpty() && rect->contains(point);
}

bool candidateAt(const NativeWindowSystem& system, quint64 window, const QList<quint64>& excluded, const QPoint& point)
{
    // Most windows are not under the point: the cheap test first.
    return containsPoint(windowFrameRect(system, window), point) && isCandidateNativeWindow(system, window, excluded);
}

} // namespace

QList<TopLevelFrame> topLevelFrames(const NativeWindowSystem& system, const QRect& desktopRect,
                                    const QList<ScreenDetectScreenInfo>& screens, const QList<quint64>& excluded)
{
    const QList<quint64> all = withTopLevels(system, excluded);
    const QRectF desktopF(desktopRect.left(), desktopRect.top(), desktopRect.width(), desktopRect.height());
    QList<TopLevelFrame> frames;
    for (quint64 window : system.topLevelWindows()) {
        if (!isCandidateNativeWindow(system, window, all))
            continue;
        const std::optional<QRect> frame = windowFrameRect(system, window);
        if (!frame)
            continue;
        const QRectF scene = ScreenDetectHoverLogic::nativeRectToSceneRect(*frame, desktopRect, screens)
                                 .normalized()
                                 .intersected(desktopF)
                                 .normalized();
        // A frame that misses the desktop intersects to an empty rectangle, so it is dropped here
        // together with slivers, such as a window with 1.5 scene pixels left on the edge.
        if (scene.width() < 2 || scene.height() < 2)
            continue;
        frames.append({window, *frame, scene});
    }
    return frames;
}

bool isCandidateNativeWindow(const NativeWindowSystem& system, quint64 window, const QList<quint64>& excluded)
{
    if (window == 0 || excluded.contains(window))
        return false;
    // The root is looked up here as well, so a child of an excluded top-level window is refused
    // even when only the root is in the list.
    const quint64 root = system.rootWindow(window);
    if (root != 0 && root != window && excluded.contains(root))
        return false;
    if (!system.isVisible(window) || system.isMinimized(window))
        return false;
    if (isDesktopBackground(system.className(window)))
        return false;
    // Windows still reports a cloaked window, such as one on another virtual desktop, as visible,
    // so the visibility test above does not catch it. An unknown answer counts as not cloaked,
    // while an unknown rectangle below refuses the window.
    if (system.isCloaked(window).value_or(false))
        return false;
    const std::optional<QRect> rect = system.windowRect(window);
    return rect && !rect->isEmpty();
}

std::optional<QRect> windowFrameRect(const NativeWindowSystem& system, quint64 window)
{
    if (const std::optional<QRect> frame = system.frameBounds(window); frame && !frame->isEmpty())
        return frame;
    if (const std::optional<QRect> rect = system.windowRect(window); rect && !rect->isEmpty())
        return rect;
    return std::nullopt;
}

// The system's own hit test is tried first, but it tends to name the overlay, which the filter
// refuses; the later stages then look for what lies beneath. The order matters, since the first
// acceptable window is returned.
quint64 nativeWindowAtPointExcludingOverlay(const NativeWindowSystem& system, const QPoint& nativePos,
                                            const QList<quint64>& excludedWindows)
{
    const QList<quint64> excluded = withTopLevels(system, excludedWindows);

    const quint64 hit = system.windowAtPoint(nativePos);
    quint64 hitRoot = 0;
    if (hit != 0) {
        hitRoot = system.rootWindow(hit);
        if (isCandidateNativeWindow(system, hit, excluded)) {
            // The root is what gets returned, so a control inside a window answers with the whole
            // window. When no root is known, the hit window stands for itself.
            const quint64 root = hitRoot != 0 ? hitRoot : hit;
            if (isCandidateNativeWindow(system, root, excluded))
                return root;
        }
        // A child can be refused on its own account, for example for an empty rectangle, while its
        // top-level window is still a valid target.
        if (hitRoot != 0 && hitRoot != hit && isCandidateNativeWindow(system, hitRoot, excluded))
            return hitRoot;
    } else {
        // Over a bare desktop this is every mouse move: say it once.
        static std::atomic_bool reported{false};
        // exchange returns the previous value, so just one caller sees false even if several
        // threads arrive together.
        if (!reported.exchange(true))
            qWarning() << "[ScreenDetect] bestCandidateFromPointWindow hwnd 为空";
    }

    // Panels lie above everything; the overlay covers them all the same.
    const quint64 tray = system.findWindowByClass(QStringLiteral("Shell_TrayWnd"));
    if (tray != 0 && isCandidateNativeWindow(system, tray, excluded) && containsPoint(system.windowRect(tray), nativePos))
        return tray;
    const QList<quint64> stack = system.topLevelWindows();
    for (quint64 window : stack) {
        if (system.className(window) == QStringLiteral("Shell_SecondaryTrayWnd")
            && isCandidateNativeWindow(system, window, excluded) && containsPoint(system.windowRect(window), nativePos))
            return window;
    }

    // Below the window that was hit (the overlay, usually), then the whole stack.
    qsizetype start = 0;
    if (hit != 0) {
        // Starting one past the hit window keeps those stacked above it from winning. With a stack
        // of 7, 3, 9 and a hit root of 3, the index is 1 and the walk starts at 9. A root that is
        // not in the stack gives -1, and the walk starts at the top.
        const qsizetype index = stack.indexOf(hitRoot != 0 ? hitRoot : hit);
        start = index >= 0 ? index + 1 : 0;
    }
    for (qsizetype i = start; i < stack.size(); ++i) {
        if (candidateAt(system, stack.at(i), excluded, nativePos))
            return stack.at(i);
    }
    // This pass also reaches the windows above the hit one, which the walk above left out.
    for (quint64 window : stack) {
        if (candidateAt(system, window, excluded, nativePos))
            return window;
    }
    return 0;
}

ScreenDetectRequest withSession(const ScreenDetectRequest& request, quint64 sessionId, const QRect& sessionDesktopRect,
                                const QList<ScreenDetectScreenInfo>& sessionScreens)
{
    ScreenDetectRequest copy = request;
    if (copy.sessionId == sessionId) {
        // QRect edges are inclusive, so a default rectangle runs from 0 to -1 and fails this test;
        // the request's own bounds then stay. The screens below are replaced even by an empty
        // list.
        if (sessionDesktopRect.left() <= sessionDesktopRect.right() && sessionDesktopRect.top() <= sessionDesktopRect.bottom())
            copy.sceneBounds = sessionDesktopRect;
        copy.screens = sessionScreens;
    }
    return copy;
}

ScreenDetectResult detectFastHoverTargets(const ScreenDetectRequest& request, quint64 sessionId,
                                          const QRect& sessionDesktopRect,
                                          const QList<ScreenDetectScreenInfo>& sessionScreens)
{
    const ScreenDetectRequest copy = withSession(request, sessionId, sessionDesktopRect, sessionScreens);
    ScreenDetectResult result;
    // The ids are echoed from the request, so a receiver can tell an answer to an older request
    // from the current one. They are set even when no window is found and the candidate list stays
    // empty.
    result.sessionId = request.sessionId;
    result.generation = request.generation;
    result.scenePos = request.scenePos;
    result.stage = ScreenDetectResultStage::Fast;

    const std::shared_ptr<NativeWindowSystem> system = NativeWindowSystemFactory::instance();
    const quint64 hit = nativeWindowAtPointExcludingOverlay(*system, copy.globalPos, copy.excludedNativeWindows);
    if (hit != 0) {
        const quint64 rootOfHit = system->rootWindow(hit);
        const quint64 root = rootOfHit != 0 ? rootOfHit : hit;
        if (const std::optional<QRect> frame = windowFrameRect(*system, root)) {
            const QRectF scene = ScreenDetectHoverLogic::nativeRectToSceneRect(*frame, copy.sceneBounds, copy.screens);
            if (scene.width() > 0 && scene.height() > 0) {
                // The window the user sees gets 10 and the ones behind it get -1001, -1002 and so
                // on, so the scores carry the stacking order into the sort at the end.
                ScreenDetectHoverLogic::appendUniqueCandidate(&result.candidates, scene, copy.sceneBounds,
                                                              ScreenDetectHoverLogic::TopLevel, 10, true, root);
            }
        }
        // The windows below it at the same point follow in stacking order, so Tab can reach them.
        const QList<quint64> excluded = withTopLevels(*system, copy.excludedNativeWindows);
        double order = 0;
        for (quint64 window : system->topLevelWindows()) {
            // The stack also contains the window added above, which is passed over by its id.
            if (window == root || !candidateAt(*system, window, excluded, copy.globalPos))
                continue;
            // The window may have closed since it was hit-tested: no frame, no candidate.
            const std::optional<QRect> frame = windowFrameRect(*system, window);
            if (!frame)
                continue;
            const QRectF scene = ScreenDetectHoverLogic::nativeRectToSceneRect(*frame, copy.sceneBounds, copy.screens);
            if (scene.width() > 0 && scene.height() > 0) {
                order += 1;
                ScreenDetectHoverLogic::appendUniqueCandidate(&result.candidates, scene, copy.sceneBounds,
                                                              ScreenDetectHoverLogic::TopLevel, -1000 - order, false,
                                                              window);
            }
        }
    }
    ScreenDetectHoverLogic::sortHoverCandidates(&result.candidates);
    return result;
}

} // namespace ScreenDetectNativeWindows
