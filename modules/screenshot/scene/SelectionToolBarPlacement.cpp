/*
 * Pure geometry for keeping the tool bars in sight; nothing here touches a widget.
 * selectionScreen() yields the limits, placeMainToolBar() picks a spot for the main bar within
 * them, and clampInto() holds single coordinates inside. The rectangles passed together must share
 * one coordinate system.
 */
#include "SelectionToolBarPlacement.h"

#include <algorithm>

// Tries four spots outside the selection in order and takes the first that fits; failing that, the
// bar goes inside.
SelectionToolBarPlacement::Result SelectionToolBarPlacement::placeMainToolBar(const QRectF& sel, const QSizeF& bar,
                                                                              double tallestBubble, const QRectF& S)
{
    const double g = kToolBarGap;
    const double bw = bar.width(), bh = bar.height();
    const double room = std::max(tallestBubble, kLeastBubbleHeight) + kBubbleGap;
    // The bubble's room must fit beyond the bar too. With S ending at 1080, a bar 40 high and a
    // room of 60, y may be at most 980 below the selection.
    const auto fits = [&](const QPointF& p, bool below) {
        const QRectF placed(p, bar);
        if (!S.contains(placed))
            return false;
        return below ? p.y() + bh + room <= S.bottom() : p.y() - room >= S.top();
    };
    const struct
    {
        int index;
        QPointF p;
        bool below;
    } candidates[] = {
        {BelowRight, {sel.right() - bw, sel.bottom() + g}, true},
        {AboveRight, {sel.right() - bw, sel.top() - bh - g}, false},
        {BelowLeft, {sel.left(), sel.bottom() + g}, true},
        {AboveLeft, {sel.left(), sel.top() - bh - g}, false},
    };
    for (const auto& c : candidates) {
        if (fits(c.p, c.below))
            return {c.index, c.p};
    }
    double x = sel.width() >= 2 * g + bw ? std::max(sel.right() - bw - g, sel.left() + g)
                                         : sel.left() + (sel.width() - bw) / 2;
    // Keeps the bubble's room above the bar. For a selection at top 300 and 50 high, with a room
    // of 60 and a bar of 40, y is 300 - 25 + 60 = 335.
    double y = sel.height() >= 2 * g + room + bh ? std::max(sel.bottom() - bh - g, sel.top() + g + room)
                                                 : sel.top() + (sel.height() - room - bh) / 2 + room;
    x = std::clamp(x, S.left(), std::max(S.left(), S.right() - bw));
    y = std::clamp(y, S.top() + room, std::max(S.top() + room, S.bottom() - bh));
    return {Inside, {x, y}};
}

// The inner max keeps the range valid when size exceeds it; low then wins. Position 950 with size
// 100 in 0 to 1000 gives 900.
double SelectionToolBarPlacement::clampInto(double pos, double size, double low, double high)
{
    return std::clamp(pos, low, std::max(low, high - size));
}

QRectF SelectionToolBarPlacement::selectionScreen(const QRectF& selection, const QList<QRect>& screens,
                                                  const QRectF& fallback)
{
    const QRectF sel = selection.normalized();
    QRectF best;
    double bestArea = 0;
    for (const QRect& screen : screens) {
        const QRectF overlap = sel.intersected(QRectF(screen));
        const double area = overlap.width() * overlap.height();
        // On a tie the earlier screen stays.
        if (area > bestArea) {
            bestArea = area;
            best = QRectF(screen);
        }
    }
    if (bestArea > 0)
        return best;
    // A line-thin selection or one in a gap between screens: the nearest screen to its centre.
    double bestDistance = -1;
    for (const QRect& screen : screens) {
        const QRectF r(screen);
        // Zero while the centre is within the screen's width.
        const double dx = std::max({r.left() - sel.center().x(), 0.0, sel.center().x() - r.right()});
        const double dy = std::max({r.top() - sel.center().y(), 0.0, sel.center().y() - r.bottom()});
        const double distance = dx * dx + dy * dy;
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = r;
        }
    }
    // Still -1 only when the list is empty.
    return bestDistance < 0 ? fallback : best;
}
