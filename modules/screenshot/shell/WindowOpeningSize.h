#pragma once

#include <QRect>
#include <QSize>

// The size a feature window (image edit, recognition results) opens at: its preferred size
// where that fits, else within 90 % of the available area of the screen under the pointer, so
// that its title, tool and status bars stay reachable; never below its minimum.
class WindowOpeningSize
{
public:
    // An empty area leaves `preferred`.
    static QSize fitting(const QSize& preferred, const QSize& minimum, const QRect& available);
    // The available area of the screen under the pointer, else of the primary screen; empty
    // without a screen.
    static QRect availableAreaUnderPointer();
    static QSize underPointer(const QSize& preferred, const QSize& minimum)
    {
        return fitting(preferred, minimum, availableAreaUnderPointer());
    }
};
