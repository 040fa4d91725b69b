#include "ResultWindowCascade.h"

#include <algorithm>

namespace {

// Offset along one axis, held where the window's far edge meets the area's; a window larger
// than the area keeps its near edge (the title bar) on the screen.
int placeAxis(int start, int extent, int offset, int areaStart, int areaExtent)
{
    const int latest = std::max(areaStart, areaStart + areaExtent - extent);
    return std::clamp(start + offset, areaStart, latest);
}

} // namespace

QPoint ResultWindowCascade::place(const QRect& frame, int index, const QRect& available)
{
    const int offset = kStep * std::max(index, 0);
    if (available.isEmpty())
        return frame.topLeft() + QPoint(offset, offset);
    return QPoint(placeAxis(frame.x(), frame.width(), offset, available.x(), available.width()),
                  placeAxis(frame.y(), frame.height(), offset, available.y(), available.height()));
}
