/*
 * Walks an accessibility tree depth first from a starting element and keeps the smallest usable
 * rectangle that contains the point. Each window or point function starts a fresh visit count and
 * an empty best rectangle, then passes both by pointer to its recursive collector, so all branches
 * of a walk share one budget and one result. Hit tests use native pixels; considerRect converts to
 * scene coordinates before it compares sizes.
 */
#include "ScreenDetectAccessibility.h"

#include "ScreenDetectHoverLogic.h"

#include <QDebug>

namespace ScreenDetectAccessibility {

namespace {

constexpr int kMaxVisits = 64;
constexpr int kMaxChildren = 64;
constexpr int kMaxExpandDepth = 2; // children of depths 0..2, so elements down to depth 3

// An empty best loses to any usable rectangle, so the first hit needs no special case. Between
// equal areas the earlier find stays, because the comparison is strict.
void considerRect(const QRect& nativeRect, const ScreenDetectRequest& request, QRectF* best)
{
    const QRectF scene =
        ScreenDetectHoverLogic::nativeRectToSceneRect(nativeRect.normalized(), request.sceneBounds, request.screens);
    if (ScreenDetectHoverLogic::isUsableHoverSceneRect(scene, request.sceneBounds)
        && ScreenDetectHoverLogic::isBetterSmallRect(scene, *best))
        *best = scene.normalized();
}

} // namespace

void collectSmallestUiaRectAtPoint(AccessibilityTree* automation, AccessibilityTree::ElementId element,
                                   const QPoint& point, const ScreenDetectRequest& request, int depth,
                                   int* visitedCount, QRectF* bestSceneRect)
{
    if (!automation || element == 0 || !visitedCount || !bestSceneRect) {
        qWarning() << "[ScreenDetect] collectSmallestUiaRectAtPoint aborted: automation, element, visitedCount, or "
                      "bestSceneRect is null";
        return;
    }
    // The check comes before the increment: at a count of 63 the 64th visit still runs, and the
    // call after it returns with the count left at 64.
    if (*visitedCount > kMaxVisits - 1)
        return;
    ++*visitedCount;
    // Missing or empty bounds do not end the branch: nothing is offered, but the children are
    // still searched. Known bounds that miss the point cut off the whole subtree.
    if (const std::optional<QRect> bounds = automation->elementBounds(element); bounds && !bounds->isEmpty()) {
        if (!bounds->contains(point))
            return;
        considerRect(*bounds, request, bestSceneRect);
    }
    // The start has depth 0, so an element at depth 3 is still measured above but its children are
    // not asked for.
    if (depth > kMaxExpandDepth)
        return;
    const std::optional<QList<AccessibilityTree::ElementId>> children = automation->elementChildren(element);
    if (!children || children->isEmpty())
        return;
    const qsizetype count = std::min<qsizetype>(children->size(), kMaxChildren);
    for (qsizetype i = 0; i < count && *visitedCount <= kMaxVisits - 1; ++i) {
        const AccessibilityTree::ElementId child = children->at(i);
        // Testing the child here saves budget, since a child that misses the point costs no visit.
        // It is stricter than the test above: a child without bounds is skipped together with its
        // subtree. The recursion reads the bounds again.
        if (const std::optional<QRect> bounds = automation->elementBounds(child);
            bounds && !bounds->isEmpty() && bounds->contains(point))
            collectSmallestUiaRectAtPoint(automation, child, point, request, depth + 1, visitedCount, bestSceneRect);
    }
}

QRectF uiaSceneRectInWindowAtPoint(AccessibilityTree* automation, quint64 window, const QPoint& point,
                                   const ScreenDetectRequest& request)
{
    if (!automation || window == 0) {
        qWarning() << "[ScreenDetect] uiaSceneRectInWindowAtPoint: automation or hwnd is null";
        return {};
    }
    QRectF best;
    // When the window yields no element, best stays empty, and that is how callers learn that
    // nothing was found.
    if (const AccessibilityTree::ElementId element = automation->elementFromWindow(window)) {
        int visited = 0;
        collectSmallestUiaRectAtPoint(automation, element, point, request, 0, &visited, &best);
    }
    return best.normalized();
}

QRectF uiaSceneRectAtPointFallback(AccessibilityTree* automation, const QPoint& point,
                                   const ScreenDetectRequest& request)
{
    if (!automation) {
        qWarning() << "[ScreenDetect] uiaSceneRectAtPointFallback: automation is null";
        return {};
    }
    QRectF best;
    if (const AccessibilityTree::ElementId element = automation->elementFromPoint(point)) {
        int visited = 0;
        collectSmallestUiaRectAtPoint(automation, element, point, request, 0, &visited, &best);
    }
    return best.normalized();
}

// The legacy twin of the walk above. A position in the tree is the pair of object and childId,
// because simple children have no object of their own; the location is asked for the pair.
void collectSmallestMsaaRectAtPoint(AccessibilityTree* tree, AccessibilityTree::ElementId object, int childId,
                                    const QPoint& point, const ScreenDetectRequest& request, int depth,
                                    int* visitedCount, QRectF* bestSceneRect)
{
    if (!tree || object == 0 || !visitedCount || !bestSceneRect) {
        qWarning() << "[ScreenDetect] collectSmallestMsaaRectAtPoint aborted: accessible, visitedCount, or "
                      "bestSceneRect is null";
        return;
    }
    if (*visitedCount > kMaxVisits - 1)
        return;
    ++*visitedCount;
    // As in the other walk, an unknown or empty location offers nothing but lets the search go on,
    // while a known one that misses the point ends the branch.
    if (const std::optional<QRect> location = tree->accessibleLocation(object, childId);
        location && !location->isEmpty()) {
        if (!location->contains(point))
            return;
        considerRect(*location, request, bestSceneRect);
    }
    if (depth > kMaxExpandDepth)
        return;
    const std::optional<int> count = tree->accessibleChildCount(object);
    if (!count || *count < 1)
        return;
    // The cap limits the request itself: an object that reports 500 children is asked for 64.
    const std::optional<QList<AccessibilityTree::AccessibleChild>> children =
        tree->accessibleChildren(object, std::min(*count, kMaxChildren));
    if (!children) {
        qWarning() << "[ScreenDetect] collectSmallestMsaaRectAtPoint aborted: AccessibleChildren failed";
        return;
    }
    // Children are not tested against the point here; the recursion does it, as one visit each.
    for (const AccessibilityTree::AccessibleChild& child : *children) {
        if (*visitedCount > kMaxVisits - 1)
            break;
        // A simple child keeps its parent's object and brings its own id; a full object becomes
        // the new object with id 0, meaning itself. Other kinds, and objects with id 0, are passed
        // over without using a visit.
        if (child.kind == AccessibilityTree::AccessibleChild::SimpleChild)
            collectSmallestMsaaRectAtPoint(tree, object, child.childId, point, request, depth + 1, visitedCount,
                                           bestSceneRect);
        else if (child.kind == AccessibilityTree::AccessibleChild::Object && child.object != 0)
            collectSmallestMsaaRectAtPoint(tree, child.object, 0, point, request, depth + 1, visitedCount,
                                           bestSceneRect);
    }
}

QRectF msaaSceneRectInWindowAtPoint(AccessibilityTree* tree, quint64 window, const QPoint& point,
                                    const ScreenDetectRequest& request)
{
    if (window == 0) {
        qWarning() << "[ScreenDetect] msaaSceneRectInWindowAtPoint: hwnd is null";
        return {};
    }
    QRectF best;
    if (tree) {
        if (const AccessibilityTree::ElementId object = tree->accessibleObjectFromWindow(window)) {
            int visited = 0;
            collectSmallestMsaaRectAtPoint(tree, object, 0, point, request, 0, &visited, &best);
        }
    }
    return best.normalized();
}

QRectF msaaSceneRectAtPointFallback(AccessibilityTree* tree, const QPoint& point, const ScreenDetectRequest& request)
{
    QRectF best;
    if (!tree)
        return best;
    const AccessibilityTree::AccessibleRef ref = tree->accessibleObjectFromPoint(point);
    if (ref.object != 0) {
        int visited = 0;
        // When the hit names no simple child, the walk starts at the object itself, id 0.
        collectSmallestMsaaRectAtPoint(tree, ref.object, ref.childId.value_or(0), point, request, 0, &visited, &best);
    }
    return best.normalized();
}

} // namespace ScreenDetectAccessibility
