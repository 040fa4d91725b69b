#pragma once

#include <QRect>
#include <QSize>

// Where the recorder's windows go, in global logical desktop pixels: the selection kept on the
// desktop, the overlay over the screens (short of a task bar beside the selection), and the
// tool bar next to the selection on the screen that shows it.
class RecorderWindowGeometry
{
public:
    RecorderWindowGeometry() = delete;

    // The union of all screens; empty without a screen.
    static QRect desktopUnionRect();
    // A selection too small to record becomes a centred third of the desktop; the result is
    // cut to the desktop.
    static QRect normalizeCaptureRegion(const QRect& requested);
    static QRect overlayGeometryForRegion(const QRect& region);
    // The available area of the screen under the selection's centre.
    static QRect toolbarPlacementBounds(const QRect& selection);
    // Right-aligned under the selection, else above the screen's bottom, else above the
    // selection; always inside `bounds`.
    static QPoint toolbarPosition(const QRect& selection, const QSize& toolbar, const QRect& bounds);
};
