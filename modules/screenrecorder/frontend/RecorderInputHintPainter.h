#pragma once

#include "RecorderInputHintSnapshot.h"

#include <QRect>

class QImage;
class QPainter;

// Which hints to draw.
struct RecorderInputHintPaintOptions {
    bool drawCursor = false;
    bool drawClicks = false;
    bool drawKeys = false;
};

// Draws one input-hint snapshot (click ripples, the cursor, the key label) into a recorded frame
// or onto the overlay's preview. Positions map from `source` (global) to `target`; hint sizes do
// not scale with that mapping. Stateless and re-entrant.
class RecorderInputHintPainter
{
public:
    RecorderInputHintPainter() = delete;

    // Paints over the whole image, in its logical (device-independent) coordinates.
    static void paint(QImage* image, const QRect& source, const RecorderInputHintSnapshot& snapshot, qint64 nowMs,
                      const RecorderInputHintPaintOptions& options);
    // Paints with the caller's painter, clipped to `target`; the painter's state is restored.
    static void paint(QPainter* painter, const QRect& target, const QRect& source,
                      const RecorderInputHintSnapshot& snapshot, qint64 nowMs,
                      const RecorderInputHintPaintOptions& options);
};
