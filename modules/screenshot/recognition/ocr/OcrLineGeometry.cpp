#include "OcrLineGeometry.h"

#include "OcrRecognitionCrop.h"
#include "OcrRowPieceInk.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Level as a screen draws it: bitmap text is level whatever the detector's rectangle says, within
// a quarter of its height over its length (the detector rounds a long line a pixel or two askew).
bool isDrawnLevel(const cv::Mat& bgr, const OcrTextRegion& r)
{
    if (ocrIsLevel(r))
        return true;
    if (!ocrCornersSquare(r.corners, float(r.bounds.height()) * 0.25f))
        return false;
    const QRect bounds = r.bounds.toAlignedRect() & QRect(0, 0, bgr.cols, bgr.rows);
    return bounds.width() >= 2 && bounds.height() >= 2
        && ocrIsBitmapText(bgr(cv::Rect(bounds.x(), bounds.y(), bounds.width(), bounds.height())));
}

// A region's whole pixels in the picture, and its middle rows (kOcrLineEndBand of its height
// left out on either side): where its own line's ink is, whatever its neighbours reach into.
struct RegionPixels {
    int top;
    int bottom; // past the end
    int left;
    int right; // past the end
    int bandTop;
    int bandBottom;
};

RegionPixels pixelsOf(const cv::Mat& bgr, const QRectF& b)
{
    RegionPixels p;
    p.top = std::clamp(int(std::floor(b.top())), 0, bgr.rows);
    p.bottom = std::clamp(int(std::ceil(b.bottom())), 0, bgr.rows);
    p.left = std::clamp(int(std::floor(b.left())), 0, bgr.cols);
    p.right = std::clamp(int(std::ceil(b.right())), 0, bgr.cols);
    p.bandTop = p.top + int(std::lround(kOcrLineEndBand * double(p.bottom - p.top)));
    p.bandBottom = p.bottom - int(std::lround(kOcrLineEndBand * double(p.bottom - p.top)));
    return p;
}

// How far a region may reach along its row: to the window that holds its middle, to the other
// regions whose middles lie in the row's rows bandTop to bandBottom (but for lone marks, no
// larger than the region is high, where passMarks), and to the picture's edges; never less
// than it has.
std::pair<int, int> rowRoom(const cv::Mat& bgr, const QList<OcrTextRegion>& regions, const OcrTextRegion& region,
                            const QList<QRect>& windows, int bandTop, int bandBottom, bool passMarks = false)
{
    const QRectF& b = region.bounds;
    int minX = 0;
    int maxX = bgr.cols;
    const QPointF middle = b.center();
    for (const QRect& window : windows) {
        if (QRectF(window).contains(middle)) {
            minX = std::max(minX, window.left());
            maxX = std::min(maxX, window.right() + 1);
            break;
        }
    }
    for (const OcrTextRegion& other : regions) {
        const QRectF& o = other.bounds;
        if (&other == &region || o.center().y() < bandTop || o.center().y() > bandBottom)
            continue;
        if (passMarks && o.width() <= b.height() && o.height() <= b.height())
            continue;
        // Regions that overlap a little still bound the side they stand on.
        if (o.center().x() < b.center().x())
            minX = std::max(minX, int(std::ceil(o.right())));
        else
            maxX = std::min(maxX, int(std::floor(o.left())));
    }
    // The region keeps what it has, wherever the window's edge lies.
    const int left = std::clamp(int(std::floor(b.left())), 0, bgr.cols);
    const int right = std::clamp(int(std::ceil(b.right())), 0, bgr.cols);
    return {std::min(minX, left), std::max(maxX, right)};
}

// The mask of a region's ink against the ground around it (a cursor fills most of its own box),
// and its marks.
struct AreaMarks {
    cv::Mat mask;
    cv::Mat stats;
    int count = 0;
    int height = 0;
    // A column of ink over all the area's rows is a window's border or a rule beside the cursor.
    bool rule(int c) const { return stats.at<int>(c, cv::CC_STAT_HEIGHT) == height; }
};

AreaMarks areaMarks(const cv::Mat& bgr, const QRect& area)
{
    const int m = area.height();
    const QRect around = area.adjusted(-m, -m, m, m) & QRect(0, 0, bgr.cols, bgr.rows);
    const int background = ocrInkProfile(bgr(cv::Rect(around.x(), around.y(), around.width(), around.height()))).background;
    AreaMarks marks;
    marks.height = area.height();
    marks.mask = ocrInkMask(bgr(cv::Rect(area.x(), area.y(), area.width(), area.height())), background);
    cv::Mat labels, centroids;
    marks.count = cv::connectedComponentsWithStats(marks.mask, labels, marks.stats, centroids, 8);
    return marks;
}

// The cursor, in the picture, where the area's ink is one box, solid or hollow, and nothing else
// beside or below it.
std::optional<QRect> loneCursor(const AreaMarks& marks, const QRect& area)
{
    const cv::Mat& stats = marks.stats;
    // Of the marks that are no rule the largest is the box.
    int box = 0;
    for (int c = 1; c < marks.count; ++c) {
        if (!marks.rule(c) && (box == 0 || stats.at<int>(c, cv::CC_STAT_AREA) > stats.at<int>(box, cv::CC_STAT_AREA)))
            box = c;
    }
    if (box == 0)
        return std::nullopt;
    const int x = stats.at<int>(box, cv::CC_STAT_LEFT);
    const int y = stats.at<int>(box, cv::CC_STAT_TOP);
    const int w = stats.at<int>(box, cv::CC_STAT_WIDTH);
    const int h = stats.at<int>(box, cv::CC_STAT_HEIGHT);
    const int pixels = stats.at<int>(box, cv::CC_STAT_AREA);
    if (w < 3 || w >= h || h < kOcrCursorHeight * area.height() || (pixels != w * h && pixels != 2 * (w + h) - 4))
        return std::nullopt;
    for (int c = 1; c < marks.count; ++c) {
        if (c != box && !marks.rule(c) && stats.at<int>(c, cv::CC_STAT_TOP) + stats.at<int>(c, cv::CC_STAT_HEIGHT) > y)
            return std::nullopt;
    }
    // A hollow box's inside is blank and its edges are whole.
    for (int row = y; row < y + h; ++row) {
        for (int col = x; col < x + w; ++col) {
            const bool edge = row == y || row == y + h - 1 || col == x || col == x + w - 1;
            if (marks.mask.at<uchar>(row, col) != (edge || pixels == w * h ? 255 : 0))
                return std::nullopt;
        }
    }
    return QRect(area.x() + x, area.y() + y, w, h);
}

// The cursor's top inside a line's region (area: its pixels), counted from the area's top; -1
// for none: the lowest-starting mark, a box cut by the region's bottom edge (solid, or its top
// and sides), below the region's middle.
int cursorTopInside(const AreaMarks& marks, const QRect& area)
{
    const cv::Mat& stats = marks.stats;
    const cv::Mat& mask = marks.mask;
    const int count = marks.count;
    int cut = -1;
    for (int c = 1; c < count; ++c) {
        const int cx = stats.at<int>(c, cv::CC_STAT_LEFT), cy = stats.at<int>(c, cv::CC_STAT_TOP);
        const int cw = stats.at<int>(c, cv::CC_STAT_WIDTH), ch = stats.at<int>(c, cv::CC_STAT_HEIGHT);
        if (marks.rule(c) || cy + ch != area.height() || 2 * cy < area.height() || cw < 3 || cw > 2 * ch
            || 4 * ch < area.height())
            continue;
        bool shape = true;
        for (int row = cy; shape && row < cy + ch; ++row) {
            for (int col = cx; shape && col < cx + cw; ++col) {
                const bool edge = row == cy || col == cx || col == cx + cw - 1;
                const bool inked = mask.at<uchar>(row, col) == 255;
                shape = edge ? inked : (inked == (stats.at<int>(c, cv::CC_STAT_AREA) == cw * ch));
            }
        }
        for (int o = 1; shape && o < count; ++o)
            shape = o == c || marks.rule(o) || stats.at<int>(o, cv::CC_STAT_TOP) < cy;
        if (shape)
            cut = cy;
    }
    return cut;
}

} // namespace

QList<OcrTextRegion> ocrJoinLineRegions(const cv::Mat& bgr, QList<OcrTextRegion> regions)
{
    std::vector<char> levels;
    for (const OcrTextRegion& r : regions)
        levels.push_back(isDrawnLevel(bgr, r));
    // A mark no larger than the line beside it is a piece of that line whatever way its region
    // turns: the detector's rectangle around a lone bracket or colon is as often turned as level.
    auto within = [](const QRectF& piece, const QRectF& line) {
        return piece.width() <= line.height() && piece.height() <= line.height();
    };
    auto askew = [](const QRectF& word, const QRectF& line) {
        return word.height() <= kOcrLineJoinAskewHeight * line.height()
            && word.width() <= kOcrLineJoinAskewWidth * line.height() && word.left() < line.right()
            && line.left() < word.right();
    };
    // The widest blank between two inked columns inside a region, in rows y0 to y1.
    auto widestWordSpace = [&](const QRectF& r, int y0, int y1) {
        const int x0 = std::clamp(int(std::floor(r.left())), 0, bgr.cols);
        const int x1 = std::clamp(int(std::ceil(r.right())), 0, bgr.cols);
        if (x1 - x0 < 2 || y1 - y0 < 2)
            return -1;
        const OcrInkProfile ink = ocrInkProfile(bgr(cv::Rect(x0, y0, x1 - x0, y1 - y0)));
        int widest = -1;
        int run = -1; // -1 until the first ink
        for (const bool inked : ink.inkColumns) {
            if (inked) {
                widest = std::max(widest, run);
                run = 0;
            } else if (run >= 0) {
                ++run;
            }
        }
        return widest > 0 ? widest : -1;
    };
    auto sameLine = [&](const QRectF& a, const QRectF& b) {
        const double taller = std::max(a.height(), b.height());
        const double overlap = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
        const double shorter = std::min(a.height(), b.height());
        const double gap = b.left() - a.right();
        bool bitmapRow = false;
        bool wordSpace = false;
        if (overlap < 0.6 * shorter || gap > kOcrLineJoinBitmapGap * taller)
            return false;
        // A region inside another's span on its row is a piece the detector marked twice.
        if (b.right() <= a.right() && std::abs(a.center().y() - b.center().y()) <= kOcrLineJoinBitmapOffset * taller)
            return true;
        // A terminal's row is one line whatever its pieces: a bracket, a run of dashes, columns
        // a space or two apart, dashes the detector left out between two pieces.
        if (shorter > kOcrLineJoinShorter * taller || gap > kOcrLineJoinGap * taller) {
            // Centred on one row: a terminal's boxes reach into the rows above and below.
            if (std::abs(a.center().y() - b.center().y()) > kOcrLineJoinBitmapOffset * taller)
                return false;
            const cv::Rect row = cv::Rect(cv::Point(int(std::floor(a.left())), int(std::floor(std::min(a.top(), b.top())))),
                                          cv::Point(int(std::ceil(b.right())), int(std::ceil(std::max(a.bottom(), b.bottom())))))
                & cv::Rect(0, 0, bgr.cols, bgr.rows);
            if (row.empty())
                return false;
            // Smoothed text as high as the text beside it joins across a blank no wider than a
            // word space of its own: menu items and labels stand further apart than their words.
            wordSpace = !ocrIsBitmapText(bgr(row));
            if (wordSpace && ocrRowPiecesOneSpaceApart(bgr, a, b))
                return true;
            if (wordSpace && (shorter <= kOcrLineJoinShorter * taller || gap > kOcrLineJoinWordGap * taller))
                return false;
            bitmapRow = !wordSpace;
        }
        // The widest blank between the two texts: around the space between the boxes, or where
        // they overlap, far enough to see all of a blank too wide to join, in the rows both cover.
        const double reach = (bitmapRow ? kOcrLineJoinBitmapGap : 1.0) * taller;
        const int x0 = std::clamp(int(std::floor(std::max(a.left(), std::min(a.right(), b.left()) - reach))), 0, bgr.cols);
        const int x1 = std::clamp(int(std::ceil(std::min(b.right(), std::max(a.right(), b.left()) + reach))), 0, bgr.cols);
        const int y0 = std::clamp(int(std::floor(std::max(a.top(), b.top()))), 0, bgr.rows);
        const int y1 = std::clamp(int(std::ceil(std::min(a.bottom(), b.bottom()))), 0, bgr.rows);
        if (x1 - x0 < 1 || y1 - y0 < 2)
            return false;
        const cv::Mat between = bgr(cv::Rect(x0, y0, x1 - x0, y1 - y0));
        const OcrInkProfile ink = ocrInkProfile(between);
        int longest = 0;
        int run = 0;
        for (const bool inked : ink.inkColumns) {
            run = inked ? 0 : run + 1;
            longest = std::max(longest, run);
        }
        if (wordSpace) {
            if (ink.inkHeight == 0 || double(longest) > kOcrLineJoinWordGap * taller)
                return false;
            return longest <= widestWordSpace(a, y0, y1) + 1 || longest <= widestWordSpace(b, y0, y1) + 1;
        }
        if (!bitmapRow)
            return ink.inkHeight > 0 && double(longest) <= kOcrLineJoinBlank * taller;
        // A terminal's columns stand some spaces apart on one row ("top", "ls -l"); a border or a
        // rule between them parts them. One beyond the text on either side (the window's own
        // border, which a box at the window's edge reaches over) does not.
        cv::Mat grey;
        cv::cvtColor(between, grey, cv::COLOR_BGR2GRAY);
        bool textBefore = false;
        bool ruleAfterText = false;
        for (int x = 0; x < grey.cols; ++x) {
            int inked = 0;
            for (int y = 0; y < grey.rows; ++y)
                inked += std::abs(int(grey.at<uchar>(y, x)) - ink.background) >= kOcrInkContrast;
            if (inked == grey.rows) {
                ruleAfterText = ruleAfterText || textBefore;
            } else if (inked > 0) {
                if (ruleAfterText)
                    return false;
                textBefore = true;
            }
        }
        return ink.inkHeight > 0 && double(longest) <= kOcrLineJoinBitmapGap * taller;
    };
    for (qsizetype i = 0; i < regions.size(); ++i) {
        for (qsizetype j = 0; j < regions.size(); ++j) {
            if (i == j)
                continue;
            const QRectF a = regions[i].bounds;
            const QRectF b = regions[j].bounds;
            const bool levelA = levels[size_t(i)] || within(a, b) || (levels[size_t(j)] && askew(a, b));
            const bool levelB = levels[size_t(j)] || within(b, a) || (levels[size_t(i)] && askew(b, a));
            const QRectF& first = a.left() <= b.left() ? a : b;
            const QRectF& second = a.left() <= b.left() ? b : a;
            // A smoothed word the detector turned a little is still a piece of its row.
            if (levelA && levelB ? !sameLine(first, second) : !ocrRowPiecesOneSpaceApart(bgr, first, second))
                continue;
            ocrSetLevelBounds(regions[i], a.united(b));
            levels[size_t(i)] = 1;
            regions.removeAt(j);
            levels.erase(levels.begin() + j);
            if (j < i)
                --i;
            // The joined region reaches further: it may meet regions already passed.
            j = -1;
        }
    }
    return regions;
}

QList<OcrTextRegion> ocrSplitStackedLines(const cv::Mat& bgr, const OcrTextRegion& region)
{
    const QRect area = region.bounds.toAlignedRect() & QRect(0, 0, bgr.cols, bgr.rows);
    if (!ocrIsLevel(region) || area.width() < 2 || area.height() < 2)
        return {region};
    const cv::Mat picture = bgr(cv::Rect(area.x(), area.y(), area.width(), area.height()));
    OcrInkProfile ink = ocrInkProfile(picture);
    cv::Mat inked = ocrInkMask(picture, ink.background);
    // A band inked across at the top is a title bar the region took in with the bitmap lines under
    // it (a small face's window, all one block to the detector): it is left out, and the rest is
    // looked at again. The bar's title, where the detector saw it, is a region of its own. A region
    // grown past the window's top may start on a sliver of ground as dark as the lines' own, over
    // the bar.
    int groundRows = 0;
    while (groundRows < kOcrBarLeast && groundRows < inked.rows && cv::countNonZero(inked.row(groundRows)) == 0)
        ++groundRows;
    if (groundRows == kOcrBarLeast)
        groundRows = 0;
    int barRows = groundRows;
    while (barRows < inked.rows && cv::countNonZero(inked.row(barRows)) >= kOcrBarShare * inked.cols)
        ++barRows;
    // The bar goes on over the rows of its title and buttons, which leave less of it inked.
    const bool bar = barRows - groundRows >= kOcrBarLeast;
    if (bar) {
        while (barRows < inked.rows && 2 * cv::countNonZero(inked.row(barRows)) > inked.cols)
            ++barRows;
    }
    if (bar && area.height() - barRows >= kOcrBarLeast) {
        // Told by the upper half of what lies under the bar, between the window's frame columns.
        const int margin = picture.cols / 10;
        const cv::Mat under =
            picture(cv::Rect(margin, barRows, picture.cols - 2 * margin, std::max(1, (area.height() - barRows) / 2)));
        if (ocrIsBitmapText(under)) {
            OcrTextRegion rest;
            ocrSetLevelBounds(rest, QRectF(region.bounds.left(), area.y() + barRows, region.bounds.width(),
                                           area.height() - barRows));
            return ocrSplitStackedLines(bgr, rest);
        }
    }
    // A column inked down the whole region is a window's border the region reaches over, not
    // text: it would leave no row blank between the lines. The region may reach past the
    // window's top or bottom onto the ground beyond, so the border's ink runs unbroken from one
    // end of the region over kOcrStackedBorderShare of its rows.
    for (int x = 0; x < inked.cols; ++x) {
        int fromTop = 0;
        while (fromTop < inked.rows && inked.at<uchar>(fromTop, x))
            ++fromTop;
        int fromBottom = 0;
        while (fromBottom < inked.rows && inked.at<uchar>(inked.rows - 1 - fromBottom, x))
            ++fromBottom;
        if (std::max(fromTop, fromBottom) < kOcrStackedBorderShare * inked.rows)
            continue;
        for (int y = 0; y < inked.rows; ++y) {
            if (inked.at<uchar>(y, x))
                --ink.inkRows[size_t(y)];
        }
    }
    // Runs of rows with ink; a run less than kOcrStackedLineBand of the tallest is a dot, a
    // stroke or a neighbour's edge, not a line of its own.
    struct Run {
        int top;
        int bottom; // past the end
    };
    std::vector<Run> runs;
    for (int row = 0; row < int(ink.inkRows.size()); ++row) {
        if (ink.inkRows[size_t(row)] == 0)
            continue;
        if (!runs.empty() && runs.back().bottom == row)
            runs.back().bottom = row + 1;
        else
            runs.push_back({row, row + 1});
    }
    int tallest = 0;
    for (const Run& run : runs)
        tallest = std::max(tallest, run.bottom - run.top);
    std::vector<Run> lines;
    for (const Run& run : runs) {
        if (run.bottom - run.top >= kOcrStackedLineBand * tallest && run.top > 0 && run.bottom < area.height())
            lines.push_back(run);
    }
    if (lines.size() < 2 || tallest < 5)
        return {region};
    QList<OcrTextRegion> split;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Each line reaches halfway to its neighbours; the outer ones reach as far beyond their
        // ink as on their inner side, within the region, so that every box stays centred on its
        // row (the reading order compares the middles of boxes).
        int top = i == 0 ? 0 : (lines[i - 1].bottom + lines[i].top) / 2;
        int bottom = i + 1 == lines.size() ? area.height() : (lines[i].bottom + lines[i + 1].top + 1) / 2;
        if (i == 0)
            top = std::max(0, lines[i].top - (bottom - lines[i].bottom));
        if (i + 1 == lines.size())
            bottom = std::min(area.height(), lines[i].bottom + (lines[i].top - top));
        OcrTextRegion line;
        ocrSetLevelBounds(line, QRectF(region.bounds.left(), area.y() + top, region.bounds.width(), bottom - top));
        split.append(line);
    }
    return split;
}

QList<OcrTextRegion> ocrReachLineEnds(const cv::Mat& bgr, QList<OcrTextRegion> regions, const QList<QRect>& windows)
{
    for (OcrTextRegion& region : regions) {
        const QRectF b = region.bounds;
        if (!isDrawnLevel(bgr, region))
            continue;
        const RegionPixels pixels = pixelsOf(bgr, b);
        const int top = pixels.top, bottom = pixels.bottom, left = pixels.left, right = pixels.right;
        const int bandTop = pixels.bandTop, bandBottom = pixels.bandBottom;
        // Told by the line's own rows: a box that reaches into a title bar above takes in the
        // smoothed title and the bar's shading.
        if (bottom - top < 6 || right - left < 2
            || !ocrIsBitmapText(bgr(cv::Rect(left, bandTop, right - left, bandBottom - bandTop))))
            continue;

        auto [minX, maxX] = rowRoom(bgr, regions, region, windows, bandTop, bandBottom);

        cv::Mat grey;
        cv::cvtColor(bgr(cv::Rect(minX, top, maxX - minX, bottom - top)), grey, cv::COLOR_BGR2GRAY);
        const int background = ocrInkProfile(grey(cv::Rect(left - minX, 0, right - left, bottom - top))).background;
        // 0: blank in the middle rows, 1: ink there, 2: ink over every row.
        // x and y in the picture's pixels.
        auto inked = [&](int x, int y) {
            return std::abs(int(grey.at<uchar>(y - top, x - minX)) - background) >= kOcrInkContrast;
        };
        auto column = [&](int x) {
            int middleInk = 0;
            int allInk = 0;
            for (int y = top; y < bottom; ++y) {
                if (!inked(x, y))
                    continue;
                ++allInk;
                if (y >= bandTop && y < bandBottom)
                    ++middleInk;
            }
            return allInk == bottom - top ? 2 : middleInk > 0 ? 1 : 0;
        };
        const int maxBlank = int(std::lround(kOcrLineEndBlank * double(bottom - top)));
        // The box's own room beside its ink is kept beside the ink it reaches.
        struct Reach {
            int ink;  // the furthest column of ink reached
            int stop; // the first column the line may not take
        };
        auto reach = [&](int from, int to, int step) {
            int blank = 0;
            int reached = from - step;
            for (int x = from; x != to; x += step) {
                const int kind = column(x);
                if (kind == 2)
                    return Reach{reached, x};
                if (kind == 0) {
                    if (++blank > maxBlank)
                        break;
                    continue;
                }
                blank = 0;
                reached = x;
            }
            return Reach{reached, to};
        };
        int firstInk = left;
        while (firstInk < right && column(firstInk) != 1)
            ++firstInk;
        int lastInk = right - 1;
        while (lastInk >= firstInk && column(lastInk) != 1)
            --lastInk;
        if (firstInk > lastInk)
            continue;
        // A border the box took in beside a line that fills its row (a window's frame) is no
        // text: the line ends before it and reaches no further.
        int innerLeft = left;
        for (int x = firstInk - 1; x >= left && innerLeft == left; --x) {
            if (column(x) == 2)
                innerLeft = x + 1;
        }
        int innerRight = right;
        for (int x = lastInk + 1; x < right && innerRight == right; ++x) {
            if (column(x) == 2)
                innerRight = x;
        }
        // A terminal's cursor after the text (a box, hollow where the window has no focus) is no
        // text, and beside it the model reads the line's first marks worse.
        if (innerRight == right) {
            int y0 = bandTop;
            while (y0 < bandBottom && !inked(lastInk, y0))
                ++y0;
            int y1 = y0;
            while (y0 > top && inked(lastInk, y0 - 1))
                --y0;
            while (y1 + 1 < bottom && inked(lastInk, y1 + 1))
                ++y1;
            int x0 = lastInk;
            while (x0 > firstInk && inked(x0 - 1, y0))
                --x0;
            bool box = y0 < bandBottom && y0 > top && y1 + 1 < bottom && 2 * (y1 - y0 + 1) >= bottom - top
                && lastInk - x0 >= 2 && lastInk - x0 < y1 - y0 && x0 > firstInk;
            for (int y = y0; box && y <= y1; ++y)
                box = inked(x0, y) && !inked(x0 - 1, y);
            for (int x = x0; box && x <= lastInk; ++x)
                box = inked(x, y1);
            if (box) {
                innerRight = x0;
                lastInk = x0 - 1;
                while (lastInk >= firstInk && column(lastInk) != 1)
                    --lastInk;
                if (lastInk < firstInk)
                    continue;
            }
        }
        // A line the picture's edge cuts is left as found: the rest of it is no line to read.
        auto inkedRow = [&](int y) {
            for (int x = innerLeft; x < innerRight; ++x) {
                if (inked(x, y))
                    return true;
            }
            return false;
        };
        if ((top == 0 && inkedRow(top)) || (bottom == bgr.rows && inkedRow(bottom - 1)))
            continue;
        double newLeft = innerLeft > left ? double(innerLeft) : b.left();
        double newRight = innerRight < right ? double(innerRight) : b.right();
        const Reach before = innerLeft > left ? Reach{left, left} : reach(left - 1, minX - 1, -1);
        const Reach after = innerRight < right ? Reach{right - 1, right} : reach(right, maxX, 1);
        if (before.ink < left)
            newLeft = std::max(double(before.stop + 1), double(before.ink) - (double(firstInk) - b.left()));
        if (after.ink >= right)
            newRight = std::min(double(after.stop), double(after.ink + 1) + (b.right() - double(lastInk + 1)));
        // Whole columns of ink: a box that ends half a pixel into a bracket's stem is cut on the
        // wrong side of it, and the serifs left read as a colon.
        newLeft = std::min(newLeft, double(before.ink < left ? before.ink : firstInk));
        newRight = std::max(newRight, double(after.ink >= right ? after.ink + 1 : lastInk + 1));
        if (newLeft == b.left() && newRight == b.right())
            continue;
        ocrSetLevelBounds(region, QRectF(QPointF(newLeft, b.top()), QPointF(newRight, b.bottom())));
    }
    return regions;
}

QList<OcrTextRegion> ocrSplitAtWindowEdges(const OcrTextRegion& region, const QList<QRect>& windows)
{
    const QRectF& b = region.bounds;
    // Two rows of windows side by side joined into one box come out a pixel or so off level.
    const bool level = std::abs(region.corners[0].y - region.corners[1].y) < 2.0f
        && std::abs(region.corners[3].y - region.corners[2].y) < 2.0f;
    if (!level || windows.isEmpty())
        return {region};
    std::vector<double> edges;
    const double middle = b.center().y();
    for (const QRect& window : windows) {
        if (middle < window.top() || middle > window.bottom() + 1)
            continue;
        for (const double x : {double(window.left()), double(window.right() + 1)}) {
            if (x - b.left() >= b.height() && b.right() - x >= b.height())
                edges.push_back(x);
        }
    }
    if (edges.empty())
        return {region};
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    QList<OcrTextRegion> parts;
    double from = b.left();
    edges.push_back(b.right());
    for (const double to : edges) {
        if (to - from < b.height())
            continue;
        OcrTextRegion part;
        ocrSetLevelBounds(part, QRectF(from, b.top(), to - from, b.height()));
        parts.append(part);
        from = to;
    }
    return parts.isEmpty() ? QList<OcrTextRegion>{region} : parts;
}

QRectF ocrLineInkBox(const OcrTextRegion& region, const cv::Mat& crop, const OcrInkProfile& ink)
{
    const QRectF& b = region.bounds;
    if (!ocrIsLevel(region) || crop.empty() || int(ink.inkRows.size()) != crop.rows
        || b.height() >= kOcrUprightRatio * b.width())
        return b;
    const auto first = std::find_if(ink.inkRows.begin(), ink.inkRows.end(), [](int n) { return n > 0; });
    if (first == ink.inkRows.end())
        return b;
    const auto last = std::find_if(ink.inkRows.rbegin(), ink.inkRows.rend(), [](int n) { return n > 0; });
    const double scale = b.height() / double(crop.rows);
    const double top = std::max(b.top(), b.top() + double(first - ink.inkRows.begin()) * scale - 1.0);
    const double bottom = std::min(b.bottom(), b.top() + double(ink.inkRows.rend() - last) * scale + 1.0);
    return QRectF(b.left(), top, b.width(), bottom - top);
}

QList<OcrTextRegion> ocrLeaveOutLoneCursors(const cv::Mat& bgr, QList<OcrTextRegion> regions)
{
    QList<QRect> cursors;
    for (qsizetype i = 0; i < regions.size();) {
        const QRect bounds = regions[i].bounds.toAlignedRect() & QRect(0, 0, bgr.cols, bgr.rows);
        if (bounds.width() < 3 || bounds.height() < 6) {
            ++i;
            continue;
        }
        const AreaMarks marks = areaMarks(bgr, bounds);
        std::optional<QRect> cursor = loneCursor(marks, bounds);
        // The detector's box of a lone cell may end a pixel or two inside a hollow box's top or
        // bottom edge, or a few pixels inside any edge. Grown by half its height, the box stays
        // taller than the cursor, whose sides would pass for rules otherwise.
        if (!cursor && bounds.width() < 3 * bounds.height()) {
            const int m = std::max(2, bounds.height() / 2);
            for (const QRect& grown : {bounds.adjusted(0, -2, 0, 2), bounds.adjusted(-m, -m, m, m)}) {
                const QRect area = grown & QRect(0, 0, bgr.cols, bgr.rows);
                if (!cursor)
                    cursor = loneCursor(areaMarks(bgr, area), area);
            }
        }
        if (cursor) {
            cursors.append(*cursor);
            regions.removeAt(i);
            continue;
        }
        const int cut = cursorTopInside(marks, bounds);
        if (cut > 0 && ocrIsLevel(regions[i])) {
            QRectF& b = regions[i].bounds;
            b.setBottom(bounds.y() + cut);
            ocrSetLevelBounds(regions[i], b);
        }
        ++i;
    }
    for (const QRect& cursor : cursors) {
        for (OcrTextRegion& region : regions) {
            QRectF& b = region.bounds;
            if (!ocrIsLevel(region) || b.center().y() >= cursor.top() || b.bottom() <= cursor.top()
                || b.right() <= cursor.left() || b.left() >= cursor.right() + 1)
                continue;
            b.setBottom(cursor.top());
            ocrSetLevelBounds(region, b);
        }
    }
    return regions;
}

QList<OcrTextRegion> ocrReachLeadingMarks(const cv::Mat& bgr, QList<OcrTextRegion> regions, const QList<QRect>& windows)
{
    // The middles of the marks lines took, and the lines that took them.
    QList<QPointF> taken;
    std::vector<char> reached(size_t(regions.size()), 0);
    for (OcrTextRegion& region : regions) {
        const QRectF b = region.bounds;
        // A line the detector turned a degree or two (a header of marks beside its text) is
        // drawn level as well, and is made so where it takes a mark.
        const bool level = isDrawnLevel(bgr, region);
        if (!level && !ocrCornersSquare(region.corners, float(b.height()) * 0.25f))
            continue;
        const RegionPixels pixels = pixelsOf(bgr, b);
        const int top = pixels.top, bottom = pixels.bottom, left = pixels.left, right = pixels.right;
        const int bandTop = pixels.bandTop, bandBottom = pixels.bandBottom;
        if (bottom - top < 6 || right - left < 2)
            continue;
        // The window that holds the line's middle: its row starts at that window's left.
        const auto window = std::find_if(windows.begin(), windows.end(),
                                         [&b](const QRect& w) { return QRectF(w).contains(b.center()); });
        const int windowLeft = window == windows.end() ? -1 : window->left();
        // First in its row: no other line before it in its window (a mark the detector boxed
        // alone is the one looked for), nor one before a border between them (checked below).
        const bool lineBefore = std::any_of(regions.begin(), regions.end(), [&](const OcrTextRegion& other) {
            const QRectF& o = other.bounds;
            return &other != &region && o.center().y() >= bandTop && o.center().y() <= bandBottom
                && o.center().x() < b.center().x() && o.right() > windowLeft
                && !(o.width() <= b.height() && o.height() <= b.height());
        });
        const int roomLeft = rowRoom(bgr, regions, region, windows, bandTop, bandBottom, true).first;
        int minX = roomLeft;
        cv::Mat grey;
        cv::cvtColor(bgr(cv::Rect(roomLeft, top, right - roomLeft, bottom - top)), grey, cv::COLOR_BGR2GRAY);
        const int background = ocrInkProfile(grey(cv::Rect(left - roomLeft, 0, right - left, bottom - top))).background;
        auto inked = [&](int x, int y) {
            return std::abs(int(grey.at<uchar>(y - top, x - roomLeft)) - background) >= kOcrInkContrast;
        };
        // The line's own rows: the run of inked rows through its middle (the box reaches into
        // its neighbours' rows), over its ink.
        int firstInk = left;
        auto rowInked = [&](int y) {
            for (int x = firstInk; x < right; ++x) {
                if (inked(x, y))
                    return true;
            }
            return false;
        };
        int inkTop = bandTop;
        while (inkTop < bandBottom && !rowInked(inkTop))
            ++inkTop;
        if (inkTop == bandBottom)
            continue;
        int inkBottom = inkTop;
        while (inkTop > top && rowInked(inkTop - 1))
            --inkTop;
        while (inkBottom + 1 < bottom && rowInked(inkBottom + 1))
            ++inkBottom;
        auto inkRows = [&](int x0, int x1) {
            std::pair<int, int> rows{inkBottom + 1, inkTop - 1};
            for (int x = x0; x <= x1; ++x) {
                for (int y = inkTop; y <= inkBottom; ++y) {
                    if (inked(x, y))
                        rows = {std::min(rows.first, y), std::max(rows.second, y)};
                }
            }
            return rows;
        };
        auto anyInk = [&](int x) { return inkRows(x, x).second >= inkTop; };
        while (firstInk < right && !anyInk(firstInk))
            ++firstInk;
        if (firstInk == right)
            continue;
        // The mark: the ink nearest before the line's first, a blank or none between; it may
        // reach into the box, which the detector ends inside a mark's stroke now and then.
        const bool touching = firstInk > minX && anyInk(firstInk - 1);
        // A window's border before the mark (a column inked over all the box's rows, a capture
        // showing the frame) is where its row starts, whether the box left the mark out whole or
        // cut it.
        bool afterBorder = false;
        for (int x = firstInk - 1; x >= minX; --x) {
            int y = top;
            while (y < bottom && inked(x, y))
                ++y;
            if (y == bottom) {
                minX = x + 1;
                afterBorder = true;
                break;
            }
        }
        // Lines of a window tiled beside it stand before that window's border.
        if (lineBefore && !afterBorder)
            continue;
        int markRight = firstInk - 1;
        while (markRight >= minX && !anyInk(markRight))
            --markRight;
        if (touching) {
            // A mark the box cut: its columns inside the box belong to it.
            markRight = firstInk;
            while (markRight + 1 < right && anyInk(markRight + 1))
                ++markRight;
        }
        int markLeft = std::min(markRight, firstInk - 1);
        while (markLeft - 1 >= minX && anyInk(markLeft - 1))
            --markLeft;
        // Small, between the top and the bottom of the letters: a dash or a plus.
        const auto markSized = [&](int x0, int x1) {
            const auto [markTop, markBottom] = inkRows(x0, x1);
            return x1 - x0 < inkBottom - inkTop + 1 && markTop > inkTop && markBottom < inkBottom
                && 10 * (markBottom - markTop + 1) <= 7 * (inkBottom - inkTop + 1);
        };
        // A diff's header starts with a run of dashes ("---"): each flat (its inner columns inked
        // on the same rows, where a tilde's rise and fall; a smoothed dash's ends fade), as wide
        // and on the same rows as the nearest, a blank of at most two mark widths between, goes
        // with it.
        const auto flat = [&](int x0, int x1) {
            if (x1 - x0 < 2)
                return false;
            const std::pair<int, int> rows = inkRows(x0 + 1, x0 + 1);
            for (int x = x0 + 2; x < x1; ++x) {
                if (inkRows(x, x) != rows)
                    return false;
            }
            return true;
        };
        if (markLeft < minX || markLeft >= firstInk) {
            // No mark before the line, but a box of smoothed text that starts on a dash of its
            // own after a window's border: the model reads a mark at the very edge of its crop as
            // nothing, so the line gets the blank columns before it, up to half the letters'
            // height. A bitmap line's crop gets its room when it is padded.
            int dashRight = firstInk;
            while (dashRight + 1 < right && anyInk(dashRight + 1))
                ++dashRight;
            int blankLeft = firstInk;
            while (blankLeft - 1 >= minX && firstInk - blankLeft < (inkBottom - inkTop + 1) / 2 && !anyInk(blankLeft - 1))
                --blankLeft;
            // A pane inside the picture starts after a border the pane finder saw.
            const bool rowStart = afterBorder || (windowLeft > 0 && roomLeft == windowLeft);
            if (rowStart && level && double(firstInk) - b.left() < 1.0 && blankLeft < firstInk && markSized(firstInk, dashRight)
                && flat(firstInk, dashRight) && !ocrIsBitmapText(bgr(cv::Rect(left, top, right - left, bottom - top))))
                ocrSetLevelBounds(region, QRectF(QPointF(double(blankLeft), b.top()), b.bottomRight()));
            continue;
        }
        const auto [markTop, markBottom] = inkRows(markLeft, markRight);
        bool lone = markSized(markLeft, markRight) && firstInk - markRight - 1 <= kOcrLeadingMarkBlank * double(bottom - top);
        const int markWidth = markRight - markLeft + 1;
        const bool dash = lone && flat(markLeft, markRight);
        while (dash) {
            int nextRight = markLeft - 1;
            while (nextRight >= minX && markLeft - nextRight - 1 <= 2 * markWidth && !anyInk(nextRight))
                --nextRight;
            if (nextRight < minX || nextRight == markLeft - 1 || !anyInk(nextRight))
                break;
            int nextLeft = nextRight;
            while (nextLeft - 1 >= minX && anyInk(nextLeft - 1))
                --nextLeft;
            const auto [nextTop, nextBottom] = inkRows(nextLeft, nextRight);
            if (std::abs(nextRight - nextLeft + 1 - markWidth) > 1 || std::abs(nextTop - markTop) > 1
                || std::abs(nextBottom - markBottom) > 1 || !flat(nextLeft, nextRight))
                break;
            markLeft = nextLeft;
        }
        // Nothing before it in its row.
        for (int x = markLeft - 1; lone && x >= minX; --x)
            lone = !anyInk(x);
        if (!lone)
            continue;
        const double newLeft = std::max(double(minX), double(markLeft) - std::max(0.0, double(firstInk) - b.left()));
        taken.append(QPointF((markLeft + markRight + 1) / 2.0, (markTop + markBottom + 1) / 2.0));
        reached[size_t(&region - regions.data())] = 1;
        QRectF box(QPointF(newLeft, b.top()), b.bottomRight());
        if (!level) {
            // The turned box reaches further into the rows above and below: as high as a level
            // one, about twice its line's ink.
            const double half = double(inkBottom - inkTop + 1) / 2.0;
            box.setTop(std::max(b.top(), double(inkTop) - half));
            box.setBottom(std::min(b.bottom(), double(inkBottom + 1) + half));
        }
        ocrSetLevelBounds(region, box);
    }
    // The detector's box around such marks alone, two rows' marks stacked in one now and then
    // ("-" over "+"), goes with them: its marks are read with their lines.
    QList<OcrTextRegion> kept;
    for (qsizetype i = 0; i < regions.size(); ++i) {
        const QRectF& b = regions[i].bounds;
        const bool marksOnly = !reached[size_t(i)] && b.width() <= 2.0 * b.height()
            && std::any_of(taken.begin(), taken.end(), [&b](const QPointF& mark) { return b.contains(mark); });
        if (!marksOnly)
            kept.append(regions[i]);
    }
    return kept;
}

QList<OcrTextRegion> ocrGrowLoneGlyphs(const cv::Mat& bgr, QList<OcrTextRegion> regions)
{
    for (OcrTextRegion& region : regions) {
        const QRectF b = region.bounds;
        if (b.width() > 2.0 * b.height() || b.height() > kOcrLoneGlyphHeight)
            continue;
        // The detector turns its box around a lone mark as often as not (a square's turn is
        // anyone's guess), and a plus read turned is an x: a screen draws it level.
        if (!ocrIsLevel(region))
            ocrSetLevelBounds(region, b);
        // The rows the crop takes (its corners rounded).
        const int top = std::clamp(int(std::lround(b.top())), 0, bgr.rows);
        const int bottom = std::clamp(int(std::lround(b.bottom())), 0, bgr.rows);
        const int left = std::clamp(int(std::floor(b.left())), 0, bgr.cols);
        const int right = std::clamp(int(std::ceil(b.right())), 0, bgr.cols);
        if (bottom - top < 4 || right - left < 2)
            continue;
        const int reach = (bottom - top) / 2;
        const int from = std::max(0, top - reach);
        const int to = std::min(bgr.rows, bottom + reach);
        cv::Mat grey;
        cv::cvtColor(bgr(cv::Rect(left, from, right - left, to - from)), grey, cv::COLOR_BGR2GRAY);
        const int background = ocrInkProfile(grey(cv::Rect(0, top - from, right - left, bottom - top))).background;
        auto inked = [&](int x, int y) { return std::abs(int(grey.at<uchar>(y - from, x - left)) - background) >= kOcrInkContrast; };
        // The glyph: the one run of inked columns in the region's middle rows (the box reaches
        // into its neighbours' rows).
        const int bandTop = top + int(std::lround(kOcrLineEndBand * double(bottom - top)));
        const int bandBottom = bottom - int(std::lround(kOcrLineEndBand * double(bottom - top)));
        std::vector<int> columns;
        for (int x = left; x < right; ++x) {
            for (int y = bandTop; y < bandBottom; ++y) {
                if (inked(x, y)) {
                    columns.push_back(x);
                    break;
                }
            }
        }
        if (columns.empty() || columns.back() - columns.front() + 1 != int(columns.size()))
            continue;
        const int x0 = std::max(left, columns.front() - 1);
        const int x1 = std::min(right - 1, columns.back() + 1);
        auto rowInk = [&](int y) {
            std::vector<bool> ink(size_t(x1 - x0 + 1));
            for (int x = x0; x <= x1; ++x)
                ink[size_t(x - x0)] = inked(x, y);
            return ink;
        };
        // Ink in the next row touching ink in this one, a column apart at most: the same stroke.
        auto touches = [](const std::vector<bool>& a, const std::vector<bool>& c) {
            for (size_t x = 0; x < a.size(); ++x) {
                if (!a[x])
                    continue;
                for (size_t n = x > 0 ? x - 1 : 0; n <= std::min(a.size() - 1, x + 1); ++n) {
                    if (c[n])
                        return true;
                }
            }
            return false;
        };
        int glyphTop = bandTop;
        auto anyInk = [&](int y) {
            const std::vector<bool> ink = rowInk(y);
            return std::find(ink.begin(), ink.end(), true) != ink.end();
        };
        while (glyphTop < bandBottom && !anyInk(glyphTop))
            ++glyphTop;
        if (glyphTop == bandBottom)
            continue;
        int glyphBottom = glyphTop;
        while (glyphTop > from && touches(rowInk(glyphTop), rowInk(glyphTop - 1)))
            --glyphTop;
        while (glyphBottom + 1 < to && touches(rowInk(glyphBottom), rowInk(glyphBottom + 1)))
            ++glyphBottom;
        // The ink went on past the reach: a rule or a frame, no glyph.
        if ((glyphTop == from && from > 0) || (glyphBottom + 1 == to && to < bgr.rows)
            || (glyphTop >= top && glyphBottom < bottom))
            continue;
        // A row of room beyond the glyph.
        const double t = glyphTop < top ? double(glyphTop - 1) : b.top();
        const double d = glyphBottom >= bottom ? double(glyphBottom + 2) : b.bottom();
        ocrSetLevelBounds(region, QRectF(QPointF(b.left(), t), QPointF(b.right(), d)));
    }
    return regions;
}
