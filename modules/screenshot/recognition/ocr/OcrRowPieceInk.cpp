#include "OcrRowPieceInk.h"

#include "OcrInkProfile.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace {

struct PieceLevel {
    int top;
    int baseline;
};

// The first row of a piece's ink and its baseline, in rows bandTop to bandBottom, columns x0 to x1.
std::optional<PieceLevel> levelOf(const cv::Mat& mask, int x0, int x1, int bandTop, int bandBottom)
{
    std::vector<int> counts;
    int fullest = 0;
    for (int y = bandTop; y < bandBottom; ++y) {
        counts.push_back(cv::countNonZero(mask(cv::Rect(x0, y, x1 - x0, 1))));
        fullest = std::max(fullest, counts.back());
    }
    if (fullest == 0)
        return std::nullopt;
    PieceLevel level{-1, -1};
    for (int i = 0; i < int(counts.size()); ++i) {
        if (counts[size_t(i)] > 0 && level.top < 0)
            level.top = bandTop + i;
        if (double(counts[size_t(i)]) >= kOcrRowPieceBaseShare * double(fullest))
            level.baseline = bandTop + i;
    }
    return level;
}

} // namespace

bool ocrRowPiecesOneSpaceApart(const cv::Mat& bgr, const QRectF& left, const QRectF& right)
{
    const double shorter = std::min(left.height(), right.height());
    const double overlap = std::min(left.bottom(), right.bottom()) - std::max(left.top(), right.top());
    if (overlap < 0.6 * shorter || right.right() <= left.right()
        || right.left() - left.right() > kOcrRowPieceSpace * shorter)
        return false;
    const cv::Rect span = cv::Rect(cv::Point(int(std::floor(left.left())), int(std::floor(std::min(left.top(), right.top())))),
                                   cv::Point(int(std::ceil(std::max(left.right(), right.right()))),
                                             int(std::ceil(std::max(left.bottom(), right.bottom())))))
        & cv::Rect(0, 0, bgr.cols, bgr.rows);
    if (span.width < 3 || span.height < 3)
        return false;
    const cv::Mat picture = bgr(span);
    if (ocrIsBitmapText(picture))
        return false;
    const OcrInkProfile ink = ocrInkProfile(picture);
    cv::Mat mask = ocrInkMask(picture, ink.background);
    // A column inked in every row is a window's border a box reaches over, not text.
    for (int x = 0; x < mask.cols; ++x) {
        if (cv::countNonZero(mask.col(x)) == mask.rows)
            mask.col(x).setTo(0);
    }
    std::vector<int> inkRows(size_t(mask.rows), 0);
    for (int y = 0; y < mask.rows; ++y)
        inkRows[size_t(y)] = cv::countNonZero(mask.row(y));

    // The row's own rows: the run of inked rows through the middle of the rows both boxes cover.
    // A neighbour row reaching into the boxes lies beyond a blank row and stays out.
    const int shared = (int(std::max(left.top(), right.top()) + std::min(left.bottom(), right.bottom())) / 2) - span.y;
    if (shared < 0 || shared >= span.height || inkRows[size_t(shared)] == 0)
        return false;
    int bandTop = shared;
    while (bandTop > 0 && inkRows[size_t(bandTop - 1)] > 0)
        --bandTop;
    int bandBottom = shared + 1;
    while (bandBottom < span.height && inkRows[size_t(bandBottom)] > 0)
        ++bandBottom;
    // Ink taller than either box: the rows above or below touch this one.
    if (double(bandBottom - bandTop) > std::min(left.height(), right.height()))
        return false;

    // The blank between the pieces: the run of columns without ink in those rows around where
    // one box ends and the other begins.
    std::vector<bool> inked(size_t(span.width), false);
    for (int x = 0; x < span.width; ++x)
        inked[size_t(x)] = cv::countNonZero(mask(cv::Rect(x, bandTop, 1, bandBottom - bandTop))) > 0;
    // The boxes may reach over each other's first letters: the widest blank that meets the
    // columns from where one box ends to where the other begins.
    const int from = std::clamp(int(std::floor(std::min(left.right(), right.left()))) - span.x, 0, span.width - 1);
    const int to = std::clamp(int(std::ceil(std::max(left.right(), right.left()))) - span.x, 0, span.width - 1);
    int blankStart = -1;
    int blankEnd = -1;
    for (int x = 0; x < span.width;) {
        if (inked[size_t(x)]) {
            ++x;
            continue;
        }
        int end = x;
        while (end < span.width && !inked[size_t(end)])
            ++end;
        if (x <= to && end > from && x > 0 && end < span.width && end - x > blankEnd - blankStart) {
            blankStart = x;
            blankEnd = end;
        }
        x = end;
    }
    if (blankStart < 0)
        return false;

    const std::optional<PieceLevel> a = levelOf(mask, 0, blankStart, bandTop, bandBottom);
    const std::optional<PieceLevel> b = levelOf(mask, blankEnd, span.width, bandTop, bandBottom);
    if (!a || !b || std::abs(a->top - b->top) > kOcrRowPieceLevel
        || std::abs(a->baseline - b->baseline) > kOcrRowPieceLevel)
        return false;
    const double height = (a->baseline - a->top + b->baseline - b->top) / 2.0 + 1.0;
    const int blank = blankEnd - blankStart;
    if (double(blank) > kOcrRowPieceSpace * height)
        return false;
    // The widest blank inside either piece: its own word space, the measure of this face.
    int widest = 0;
    for (int x = 0, run = -1; x < span.width; ++x) {
        if (x >= blankStart && x < blankEnd) {
            run = -1;
        } else if (inked[size_t(x)]) {
            widest = std::max(widest, run);
            run = 0;
        } else if (run >= 0) {
            ++run;
        }
    }
    return double(blank) <= double(widest) + kOcrRowPieceWordSlack * height;
}
