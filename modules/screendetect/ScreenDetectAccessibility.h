#pragma once

#include "AccessibilityTree.h"
#include "ScreenDetectTypes.h"

// Bounded walks of the accessibility trees for the smallest usable element rectangle that
// contains a native point, in scene coordinates (normalized; empty when none). Each walk
// visits at most 64 elements, three levels of children below its start and 64 children per
// element; a failing call ends only its own branch.
namespace ScreenDetectAccessibility {

void collectSmallestUiaRectAtPoint(AccessibilityTree* automation, AccessibilityTree::ElementId element,
                                   const QPoint& point, const ScreenDetectRequest& request, int depth,
                                   int* visitedCount, QRectF* bestSceneRect);
QRectF uiaSceneRectInWindowAtPoint(AccessibilityTree* automation, quint64 window, const QPoint& point,
                                   const ScreenDetectRequest& request);
QRectF uiaSceneRectAtPointFallback(AccessibilityTree* automation, const QPoint& point,
                                   const ScreenDetectRequest& request);

void collectSmallestMsaaRectAtPoint(AccessibilityTree* tree, AccessibilityTree::ElementId object, int childId,
                                    const QPoint& point, const ScreenDetectRequest& request, int depth,
                                    int* visitedCount, QRectF* bestSceneRect);
QRectF msaaSceneRectInWindowAtPoint(AccessibilityTree* tree, quint64 window, const QPoint& point,
                                    const ScreenDetectRequest& request);
QRectF msaaSceneRectAtPointFallback(AccessibilityTree* tree, const QPoint& point, const ScreenDetectRequest& request);

} // namespace ScreenDetectAccessibility
