#include "OcrStackedRows.h"

#include "OcrInkProfile.h"

#include <QRect>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The ink of a row's own line: the columns it spans and the height of its tallest band, the bands
// touching the row's top or bottom edge left out (they belong to the lines beyond).
struct OwnInk {
    int left = 0;
    int right = -1; // last inked column; below left when the row holds no band of its own
    int tallest = 0;
    // The first and last columns of the neighbours' ink; foreignRight below foreignLeft when none.
    int foreignLeft = 0;
    int foreignRight = -1;
};

OwnInk ownInk(const cv::Mat& bgr, const QRect& area)
{
    OwnInk own;
    if (area.width() < 2 || area.height() < 3)
        return own;
    const cv::Mat part = bgr(cv::Rect(area.x(), area.y(), area.width(), area.height()));
    cv::Mat inked = ocrInkMask(part, ocrInkProfile(part).background);
    // A column inked in every row is a window's border the row reaches over, not text.
    for (int x = 0; x < inked.cols; ++x) {
        if (cv::countNonZero(inked.col(x)) == inked.rows)
            inked.col(x).setTo(0);
    }
    own.left = inked.cols;
    own.foreignLeft = inked.cols;
    int top = -1;
    for (int y = 0; y <= inked.rows; ++y) {
        const bool ink = y < inked.rows && cv::countNonZero(inked.row(y)) > 0;
        if (ink && top < 0)
            top = y;
        if (ink || top < 0)
            continue;
        const bool mine = top > 0 && y < inked.rows;
        if (mine)
            own.tallest = std::max(own.tallest, y - top);
        int& left = mine ? own.left : own.foreignLeft;
        int& right = mine ? own.right : own.foreignRight;
        for (int x = 0; x < inked.cols; ++x) {
            if (cv::countNonZero(inked(cv::Range(top, y), cv::Range(x, x + 1))) == 0)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
        }
        top = -1;
    }
    return own;
}

QRect pictureArea(const cv::Mat& bgr, const QRectF& bounds)
{
    return bounds.toAlignedRect() & QRect(0, 0, bgr.cols, bgr.rows);
}

} // namespace

QList<OcrTextRegion> OcrStackedRows::endAtOwnInk(const cv::Mat& bgr, QList<OcrTextRegion> rows)
{
    for (OcrTextRegion& row : rows) {
        if (!ocrIsLevel(row))
            continue;
        // As far above and below as the crop the model reads reaches: the neighbours' edges it
        // would see count.
        const double reach = kOcrRowEndReach * row.bounds.height();
        const QRect area = pictureArea(bgr, row.bounds.adjusted(0, -reach, 0, reach));
        const OwnInk own = ownInk(bgr, area);
        if (own.right < own.left)
            continue;
        // Only an end that reaches over a neighbour's ink is cut: the blank beyond a line is
        // what the model reads it with.
        const int margin = int(std::ceil(kOcrRowEndMargin * own.tallest));
        const bool cutLeft = own.foreignRight >= own.foreignLeft && own.foreignLeft < own.left - margin;
        const bool cutRight = own.foreignRight >= own.foreignLeft && own.foreignRight > own.right + margin;
        const double x0 = cutLeft ? std::max(row.bounds.left(), double(area.x() + own.left - margin)) : row.bounds.left();
        const double x1 = cutRight ? std::min(row.bounds.right(), double(area.x() + own.right + 1 + margin)) : row.bounds.right();
        if (x1 - x0 < 1.0)
            continue;
        ocrSetLevelBounds(row, QRectF(x0, row.bounds.top(), x1 - x0, row.bounds.height()));
    }
    return rows;
}

QList<OcrTextRegion> OcrStackedRows::withoutRowsMarkedTwice(const cv::Mat& bgr, QList<OcrTextRegion> rows)
{
    // A row on a terminal cell's line that overlaps the cell along it is that line again: the
    // cell, cut on the face's own pitch, takes the row's width too and the row goes.
    std::vector<bool> again(size_t(rows.size()), false);
    for (OcrTextRegion& cell : rows) {
        if (cell.cellRows.empty() || !ocrIsLevel(cell))
            continue;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QRectF r = rows[i].bounds;
            const QRectF c = cell.bounds;
            const double middle = r.center().y();
            const double along = std::min(r.right(), c.right()) - std::max(r.left(), c.left());
            if (again[size_t(i)] || !rows[i].cellRows.empty() || !ocrIsLevel(rows[i]) || middle < cell.cellRows.start
                || middle >= cell.cellRows.end || along < kOcrSameRowAlong * std::min(r.width(), c.width()))
                continue;
            const double left = std::min(c.left(), r.left());
            ocrSetLevelBounds(cell, QRectF(left, c.top(), std::max(c.right(), r.right()) - left, c.height()));
            again[size_t(i)] = true;
        }
    }
    for (qsizetype i = rows.size() - 1; i >= 0; --i) {
        if (again[size_t(i)])
            rows.removeAt(i);
    }
    auto joinable = [](const OcrTextRegion& r) { return ocrIsLevel(r) && r.cellRows.empty(); };
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (!joinable(rows[i]))
            continue;
        for (qsizetype j = i + 1; j < rows.size(); ++j) {
            if (!joinable(rows[j]))
                continue;
            const QRectF a = rows[i].bounds;
            const QRectF b = rows[j].bounds;
            const double shared = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
            const double along = std::min(a.right(), b.right()) - std::max(a.left(), b.left());
            const double shorter = std::min(a.height(), b.height());
            const bool centred = std::abs(a.center().y() - b.center().y()) <= kOcrSameRowOffset * shorter;
            // A piece no wider than the line is high, within the line's rows, is a piece of it
            // however little it overlaps: a few letters the detector marked apart (and a split
            // cut in two).
            const QRectF& small = a.height() * a.width() <= b.height() * b.width() ? a : b;
            const QRectF& large = &small == &a ? b : a;
            const bool piece = along > 0.0 && small.width() <= large.height() && shared >= kOcrRowWithin * small.height();
            if (!piece
                && (along < kOcrSameRowAlong * std::min(a.width(), b.width()) || shared < kOcrSameRowShare * shorter
                    || (!centred && shared < kOcrRowWithin * shorter)))
                continue;
            // The row that holds the line whole, of the two; the tighter of two that both do.
            const int inkA = ownInk(bgr, pictureArea(bgr, a)).tallest;
            const int inkB = ownInk(bgr, pictureArea(bgr, b)).tallest;
            const QRectF& kept = inkA != inkB ? (inkA > inkB ? a : b) : (a.height() <= b.height() ? a : b);
            const QRectF joined(std::min(a.left(), b.left()), kept.top(),
                                std::max(a.right(), b.right()) - std::min(a.left(), b.left()), kept.height());
            ocrSetLevelBounds(rows[i], joined);
            // As far as the line's own ink: the wider row may have reached over other lines' ends.
            rows[i] = endAtOwnInk(bgr, {rows[i]}).constFirst();
            rows.removeAt(j);
            // The joined row reaches further: it may meet the rows after it that it missed.
            j = i;
        }
    }
    return rows;
}
