#pragma once

#include <QPoint>
#include <QRect>

// Selection geometry while a handle is dragged with a locked aspect ratio. Rectangles are
// inclusive global logical pixels; the overlay applies its own minimum size and screen clamp
// afterwards.
class RecorderOverlayGeometryConfig
{
public:
    RecorderOverlayGeometryConfig() = delete;

    // The aspect-correct rectangle from a fixed corner towards a dragged corner.
    static QRect rectFromAnchorAndOpposite(const QPoint& anchor, const QPoint& opposite, double ratio,
                                           int minSide);
    // Handles: 0 top-left, 1 top, 2 top-right, 3 right, 4 bottom-right, 5 bottom, 6 bottom-left,
    // 7 left; anything else leaves the rectangle as it is. `delta` is the move since the last event.
    static QRect aspectResizeByHandle(const QRect& rect, const QPoint& delta, int handle, double ratio,
                                      int minSide);
};
