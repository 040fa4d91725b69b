#pragma once

#include <QList>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSizeF>

// Where the main tool bar of a selection goes, in scene coordinates: below or above the
// selection (right edges aligned first, then left), or inside it when neither side leaves
// room for the bar and an option bubble.
class SelectionToolBarPlacement
{
public:
    SelectionToolBarPlacement() = delete;

    enum Index { BelowRight = 0, AboveRight = 1, BelowLeft = 2, AboveLeft = 3, Inside = 4 };

    struct Result
    {
        int index = BelowRight;
        QPointF position;
        // Bubbles open above the bar (pointer at their bottom).
        bool bubblesAbove() const { return index == AboveRight || index == AboveLeft || index == Inside; }
    };

    static constexpr double kToolBarGap = 5.0;
    static constexpr double kBubbleGap = 2.88;
    static constexpr double kLeastBubbleHeight = 39.0;

    // `tallestBubble` is the largest height among the created bubbles (0 when none); `bounds` is
    // the area the bar must stay inside (the selection's screen).
    static Result placeMainToolBar(const QRectF& selection, const QSizeF& bar, double tallestBubble,
                                   const QRectF& bounds);
    // The screen that shows most of the selection (the one under its centre when it covers
    // none), so the bars never land in a part of the desktop no screen shows; `fallback` when
    // there are no screens.
    static QRectF selectionScreen(const QRectF& selection, const QList<QRect>& screens, const QRectF& fallback);
    // The scene rectangle's clamp of a span [pos, pos + size] into [low, high].
    static double clampInto(double pos, double size, double low, double high);
};
