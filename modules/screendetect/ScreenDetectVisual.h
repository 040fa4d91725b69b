#pragma once

#include "ScreenDetectTypes.h"

#include <QImage>

// Rectangular shapes around the cursor in the frozen desktop (panels, buttons, cards, picture
// frames), found from their edges, for applications that name no elements. The snapshot is
// Format_RGB32 and covers the request's sceneBounds at one pixel per scene unit. At most six
// scene rectangles, best first.
namespace ScreenDetectVisual {

QList<QRectF> detectVisualRects(const ScreenDetectRequest& request, const QImage& snapshot);

} // namespace ScreenDetectVisual
