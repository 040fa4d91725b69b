/*
 * Works out aspect-locked rectangles for a dragged handle. Corner handles go through
 * rectFromAnchorAndOpposite with the diagonally opposite corner as anchor; edge handles size the
 * dragged axis first, derive the other from it and keep the opposite edge in place. ratio is width
 * per height and must be above zero, since both methods divide by it.
 */
#include "RecorderOverlayGeometryConfig.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {
// QRect::normalized() shifts inverted rectangles by a pixel; inclusive corners must stay put.
QRect spanOf(const QPoint& a, const QPoint& b)
{
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}
} // namespace

QRect RecorderOverlayGeometryConfig::rectFromAnchorAndOpposite(const QPoint& anchor, const QPoint& opposite,
                                                               double ratio, int minSide)
{
    const double dx = opposite.x() - anchor.x();
    const double dy = opposite.y() - anchor.y();
    const double sx = dx >= 0 ? 1.0 : -1.0;
    const double sy = dy >= 0 ? 1.0 : -1.0;

    // The corner follows the cursor's projection onto the ratio diagonal, so neither axis wins.
    double p = 0.0;
    // For a ratio of 2 and a cursor 100 right of and 100 below the anchor, p is (100 + 50) / 1.25
    // = 120, so the corner lands 120 right and 60 below.
    if (std::abs(dx) >= 1e-6 || std::abs(dy) >= 1e-6)
        p = (std::abs(dx) + std::abs(dy) / ratio) / (1.0 + 1.0 / (ratio * ratio));

    // minSide * ratio keeps the height at minSide too: with 20 and a ratio of 2 the width stops at
    // 40 and the height at 20.
    const double w = std::max({double(minSide), minSide * ratio, p});
    const double h = w / ratio;
    const int W = qRound(sx * w);
    const int H = qRound(sy * h);
    return spanOf(anchor, QPoint(anchor.x() + W, anchor.y() + H));
}

QRect RecorderOverlayGeometryConfig::aspectResizeByHandle(const QRect& rect, const QPoint& delta, int handle,
                                                          double ratio, int minSide)
{
    const QRect r = spanOf(rect.topLeft(), rect.bottomRight());
    if (handle < 0 || handle > 7)
        return r;

    const int l = r.left();
    const int t = r.top();
    const int rt = r.right();
    const int b = r.bottom();
    const int dx = delta.x();
    const int dy = delta.y();

    switch (handle) {
    case 0:
        return rectFromAnchorAndOpposite(QPoint(rt, b), QPoint(l + dx, t + dy), ratio, minSide);
    case 2:
        return rectFromAnchorAndOpposite(QPoint(l, b), QPoint(rt + dx, t + dy), ratio, minSide);
    case 4:
        return rectFromAnchorAndOpposite(QPoint(l, t), QPoint(rt + dx, b + dy), ratio, minSide);
    case 6:
        return rectFromAnchorAndOpposite(QPoint(rt, t), QPoint(l + dx, b + dy), ratio, minSide);
    default:
        break;
    }

    const double cx = l + r.width() / 2.0;
    const double cy = t + r.height() / 2.0;
    QRect out;
    if (handle == 1 || handle == 5) {
        // e is the new height; dragging the top edge up has a negative dy and so adds to it. The
        // width spreads about the centre, which also follows dx: 200 x 100 at ratio 2 with the
        // bottom pulled straight down by 20 becomes 240 x 120, 20 wider on each side.
        const double e = handle == 1 ? r.height() - dy : r.height() + dy;
        const double w = std::max(double(minSide), ratio * std::max(double(minSide), e));
        const double h = w / ratio;
        const int height = qRound(h);
        const int left = qRound(cx + dx - w / 2.0);
        const int width = qRound(w);
        // The opposite edge stays put; an edge dragged past it only shrinks to the minimum.
        const int top = handle == 1 ? b - height + 1 : t;
        out = QRect(left, top, width, height);
    } else {
        const double e = handle == 3 ? r.width() + dx : r.width() - dx;
        const double h = std::max(double(minSide), std::max(double(minSide), e) / ratio);
        const double w = ratio * h;
        const int width = qRound(w);
        const int top = qRound(cy + dy - h / 2.0);
        const int height = qRound(h);
        // The + 1 keeps the inclusive right edge: rt 199 and width 240 give left -40, which ends
        // at 199 again.
        const int left = handle == 3 ? l : rt - width + 1;
        out = QRect(left, top, width, height);
    }
    return spanOf(out.topLeft(), out.bottomRight());
}
