#include "OcrCursorInk.h"

#include "OcrInkProfile.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

struct Mark {
    cv::Rect box;
    int pixels = 0;
    int label = 0;
};

// Share of a row or column of the box that is ink.
double inked(const cv::Mat& mask, const cv::Rect& edge)
{
    return double(cv::countNonZero(mask(edge))) / double(edge.area());
}

// A box's frame: its top and bottom rows whole; a letter inside may touch its sides here and
// there. A box drawn at a fraction of a pixel in a smoothed face's cell has a pale outer row
// partly inked: its frame is then the whole row next inside.
bool framed(const cv::Mat& mask, cv::Rect b)
{
    const auto share = [&mask, &b](int y) { return inked(mask, cv::Rect(b.x, y, b.width, 1)); };
    const auto whole = [&share](int y) { return share(y) == 1.0; };
    // Partly: all but a pixel or so at a corner.
    const auto rim = [&share](int y) { return share(y) >= 0.75; };
    if (b.height > 4 && !whole(b.y) && rim(b.y) && whole(b.y + 1)) {
        ++b.y;
        --b.height;
    }
    if (b.height > 4 && !whole(b.y + b.height - 1) && rim(b.y + b.height - 1) && whole(b.y + b.height - 2))
        --b.height;
    return whole(b.y) && whole(b.y + b.height - 1) && inked(mask, cv::Rect(b.x, b.y, 1, b.height)) >= 0.6
        && inked(mask, cv::Rect(b.x + b.width - 1, b.y, 1, b.height)) >= 0.6;
}

// A cell's shape: narrower than high, as a monospaced font's cells are.
bool cellShaped(const cv::Rect& b)
{
    return b.height >= 8 && 10 * b.width >= 3 * b.height && 4 * b.width <= 3 * b.height;
}

// A bar at a cell's left, as high as the cell: crisp, solid, thin, from above the letters' tops
// to past their baseline, where a sans-serif l, as plain a stroke, stops on it. Letters' top and
// bottom: the span their middle half share.
bool barShaped(const cv::Rect& b, int pixels, int lettersTop, int lettersBottom)
{
    return b.height >= 8 && 10 * pixels >= 9 * b.area() && b.width <= std::max(2, b.height / 6) && b.y <= lettersTop
        && b.y + b.height > lettersBottom;
}

// The span the middle half of the marks share, but for one of them (skip).
std::pair<int, int> lettersSpan(const std::vector<Mark>& marks, size_t skip)
{
    std::vector<int> tops, bottoms;
    for (size_t j = 0; j < marks.size(); ++j) {
        if (j == skip)
            continue;
        tops.push_back(marks[j].box.y);
        bottoms.push_back(marks[j].box.y + marks[j].box.height);
    }
    if (tops.empty())
        return {0, 0};
    std::sort(tops.begin(), tops.end());
    std::sort(bottoms.begin(), bottoms.end());
    return {tops[tops.size() / 4], bottoms[bottoms.size() * 3 / 4]};
}

// Whether a bar stands at its cell's left edge, where a terminal draws its cursor, and not in the
// cell's middle, where a text "|" stands. The grid of cells is fitted to the left edges of the
// glyphs before the bar (marks overlapping along the row are one glyph) that fill half a cell or
// more and no more than a cell, as a monospaced face starts them a pixel or so into their cells;
// its pitch is at least as wide as most glyphs and at most the bar's height. Too few glyphs, or
// glyphs that keep to no grid: no. The grid's pitch goes to pitch.
bool atCellStart(const std::vector<Mark>& marks, size_t bar, int height, double* pitchOut)
{
    std::vector<std::pair<int, int>> glyphs; // left, right
    for (size_t i = 0; i < marks.size(); ++i) {
        const cv::Rect& b = marks[i].box;
        if (i == bar || b.x + b.width > marks[bar].box.x)
            continue;
        if (!glyphs.empty() && b.x < glyphs.back().second)
            glyphs.back().second = std::max(glyphs.back().second, b.x + b.width);
        else
            glyphs.emplace_back(b.x, b.x + b.width);
    }
    if (glyphs.size() < 4)
        return false;
    std::vector<int> widths;
    for (const auto& [left, right] : glyphs)
        widths.push_back(right - left);
    std::sort(widths.begin(), widths.end());
    const double narrowest = std::max(3.0, double(widths[widths.size() * 3 / 4]));
    // The pitch whose cells the left edges keep to best: their mean direction around the cell.
    double pitch = 0.0, phase = 0.0, best = 0.0;
    for (double p = narrowest; p <= double(height); p += 0.05) {
        double x = 0.0, y = 0.0;
        int counted = 0;
        for (const auto& [left, right] : glyphs) {
            if (2 * (right - left) < p || double(right - left) > 1.25 * p)
                continue;
            const double angle = 2.0 * CV_PI * double(left) / p;
            x += std::cos(angle);
            y += std::sin(angle);
            ++counted;
        }
        if (counted < 4)
            continue;
        const double held = std::hypot(x, y) / double(counted);
        if (held > best) {
            best = held;
            pitch = p;
            phase = std::atan2(y, x) / (2.0 * CV_PI) * p;
        }
    }
    if (best < kOcrCellGridHeld)
        return false;
    // The bar's left from where the glyphs start their cells, in cells: a cursor starts its cell
    // a bearing before them, a text "|" stands half a cell in.
    double off = (double(marks[bar].box.x) - phase) / pitch;
    off -= std::floor(off + 0.5);
    *pitchOut = pitch;
    return off > -kOcrCellBearing && off < kOcrCellStartSlack;
}

// The marks of strong ink (at least half as strong as the strongest) in a crop, left to right,
// their labels in labels.
std::vector<Mark> strongMarks(const cv::Mat& crop, int background, cv::Mat* mask, cv::Mat* labels)
{
    cv::Mat grey;
    cv::cvtColor(crop, grey, cv::COLOR_BGR2GRAY);
    cv::absdiff(grey, cv::Scalar(background), *mask);
    double strongest = 0.0;
    cv::minMaxLoc(*mask, nullptr, &strongest);
    *mask = *mask >= std::max(double(kOcrInkContrast), strongest / 2.0);
    cv::Mat stats, centroids;
    const int count = cv::connectedComponentsWithStats(*mask, *labels, stats, centroids, 8);
    std::vector<Mark> marks;
    for (int c = 1; c < count; ++c) {
        marks.push_back({cv::Rect(stats.at<int>(c, cv::CC_STAT_LEFT), stats.at<int>(c, cv::CC_STAT_TOP),
                                  stats.at<int>(c, cv::CC_STAT_WIDTH), stats.at<int>(c, cv::CC_STAT_HEIGHT)),
                         stats.at<int>(c, cv::CC_STAT_AREA), c});
    }
    std::sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) { return a.box.x < b.box.x; });
    return marks;
}

// The cursor a blank cell or more after the last glyph of its line (a prompt's space), at its
// cell's left: a bar as high as the letters at least, or an underline under their baseline
// (underlines too); none: marks.end(). The line is the marks beside a bar's rows, or ending just
// above an underline or beside it: a neighbouring line's edge left in the crop stands beyond them.
std::vector<Mark>::const_iterator cursorAfterASpace(const std::vector<Mark>& marks, bool underlines)
{
    for (size_t i = marks.size(); i-- > 0;) {
        const cv::Rect& b = marks[i].box;
        if (10 * marks[i].pixels < 9 * b.area())
            continue;
        const bool bar = b.height >= 8 && b.width <= std::max(2, b.height / 6);
        const bool underline = underlines && b.height <= 3 && b.width >= 3 && b.width >= 2 * b.height;
        if (!bar && !underline)
            continue;
        std::vector<Mark> line;
        size_t at = 0;
        for (size_t j = 0; j < marks.size(); ++j) {
            const cv::Rect& o = marks[j].box;
            // An underline stands under its line: the marks ending a cell's width above it at most,
            // not wholly below it, are the line's.
            const bool beside = bar ? o.y < b.y + b.height && o.y + o.height > b.y
                                    : o.y < b.y + b.height && o.y + o.height >= b.y - b.width;
            if (j == i || beside) {
                if (j == i)
                    at = line.size();
                line.push_back(marks[j]);
            }
        }
        int before = -1;
        bool last = true;
        std::vector<int> bottoms;
        for (size_t j = 0; j < line.size(); ++j) {
            if (j == at)
                continue;
            last = last && line[j].box.x + line[j].box.width <= b.x;
            before = std::max(before, line[j].box.x + line[j].box.width);
            bottoms.push_back(line[j].box.y + line[j].box.height);
        }
        if (!last)
            continue;
        if (before < 0 || b.x - before <= 2)
            return marks.end();
        const auto [lettersTop, lettersBottom] = lettersSpan(line, at);
        std::nth_element(bottoms.begin(), bottoms.begin() + long(bottoms.size() / 2), bottoms.end());
        // As high as the letters at least: a face whose glyphs fill their cells (8x16's #) reaches
        // the cell's bottom row with them. An underline a cell wide stands under most letters.
        const bool shaped = bar ? b.y <= lettersTop && b.y + b.height >= lettersBottom
                                : b.y >= bottoms[bottoms.size() / 2];
        const int widest = bar ? b.height : b.width + 2;
        // A bar a whole blank cell after the text: a proportional face's letter (a title's last l)
        // stands nearer.
        double pitch = 0.0;
        return shaped && atCellStart(line, at, widest, &pitch) && (!bar || double(b.x - before) >= pitch - 1.0)
            ? marks.begin() + long(i)
            : marks.end();
    }
    return marks.end();
}

} // namespace

QList<OcrTextRegion> ocrEndLinesBeforeBarCursors(const cv::Mat& bgr, QList<OcrTextRegion> regions)
{
    for (OcrTextRegion& region : regions) {
        QRectF& b = region.bounds;
        if (!ocrIsLevel(region))
            continue;
        const int top = std::clamp(int(std::floor(b.top())), 0, bgr.rows);
        const int bottom = std::clamp(int(std::ceil(b.bottom())), 0, bgr.rows);
        const int left = std::clamp(int(std::floor(b.left())), 0, bgr.cols);
        const int height = bottom - top;
        // Far enough right to hold the whole bar the box ends in.
        const int right = std::clamp(int(std::ceil(b.right())) + height / 2, 0, bgr.cols);
        if (height < 8 || right - left < 2 * height)
            continue;
        const cv::Mat area = bgr(cv::Rect(left, top, right - left, height));
        cv::Mat mask, labels;
        const std::vector<Mark> marks = strongMarks(area, ocrInkProfile(area).background, &mask, &labels);
        if (marks.size() < 2)
            continue;
        // The rightmost mark, a pixel or two right of the one before it, inside the box.
        size_t last = 0;
        for (size_t i = 1; i < marks.size(); ++i) {
            if (marks[i].box.x + marks[i].box.width > marks[last].box.x + marks[last].box.width)
                last = i;
        }
        const cv::Rect& bar = marks[last].box;
        int before = -1;
        for (size_t i = 0; i < marks.size(); ++i) {
            if (i != last)
                before = std::max(before, marks[i].box.x + marks[i].box.width);
        }
        const auto [lettersTop, lettersBottom] = lettersSpan(marks, last);
        // Or a hollow box, blank inside (a cursor without the focus after the text), as high as
        // the cell: past the baseline, where a small 0 drawn as a ring stops.
        const bool hollow = cellShaped(bar) && marks[last].pixels == 2 * (bar.width + bar.height) - 4
            && bar.y <= lettersTop && bar.y + bar.height > lettersBottom + 1;
        if (before > bar.x || bar.x - before > (hollow ? std::max(2, bar.height / 6) : 2) || double(left + bar.x) >= b.right()
            || !(hollow || barShaped(bar, marks[last].pixels, lettersTop, lettersBottom))) {
            // A bar a blank cell or more after the text: a prompt's cursor. An underline there
            // leaves the box as it is, and the crop's ink goes.
            const auto cursor = cursorAfterASpace(marks, false);
            if (cursor != marks.end() && double(left + cursor->box.x) < b.right()) {
                b.setRight(double(left + cursor->box.x));
                ocrSetLevelBounds(region, b);
            }
            continue;
        }
        b.setRight(double(left + bar.x));
        ocrSetLevelBounds(region, b);
    }
    return regions;
}

QList<OcrTextRegion> ocrReachPastBlockCursors(const cv::Mat& bgr, QList<OcrTextRegion> regions)
{
    for (qsizetype r = 0; r < regions.size(); ++r) {
        QRectF& b = regions[r].bounds;
        if (!ocrIsLevel(regions[r]))
            continue;
        const int top = std::clamp(int(std::floor(b.top())), 0, bgr.rows);
        const int bottom = std::clamp(int(std::ceil(b.bottom())), 0, bgr.rows);
        const int height = bottom - top;
        const int end = std::clamp(int(std::ceil(b.right())), 0, bgr.cols);
        // Up to the next region along the row.
        int limit = std::min(bgr.cols, end + 8 * height);
        for (qsizetype o = 0; o < regions.size(); ++o) {
            const QRectF& other = regions[o].bounds;
            if (o != r && other.left() >= b.right() && other.center().y() >= top && other.center().y() < bottom)
                limit = std::min(limit, int(std::floor(other.left())));
        }
        const int from = std::clamp(std::max(int(std::floor(b.left())), end - height), 0, bgr.cols);
        if (height < 8 || limit - from < height)
            continue;
        const cv::Mat area = bgr(cv::Rect(from, top, limit - from, height));
        cv::Mat mask, labels;
        const std::vector<Mark> marks = strongMarks(area, ocrInkProfile(area).background, &mask, &labels);
        // The first solid box in the region's last cell or a cell at most after it.
        auto block = std::find_if(marks.begin(), marks.end(), [&](const Mark& m) {
            return m.box.x <= end - from + height && cellShaped(m.box) && framed(mask, m.box)
                && 2 * m.pixels >= m.box.area() && 2 * m.box.height >= height;
        });
        if (block == marks.end())
            continue;
        // The letters after it, up to a blank a cell wide.
        int reach = block->box.x + block->box.width;
        bool letters = false;
        for (auto m = block + 1; m != marks.end(); ++m) {
            if (m->box.x - reach > block->box.width)
                break;
            reach = std::max(reach, m->box.x + m->box.width);
            letters = true;
        }
        // The box may stand inside the region, which the detector ended in the letters after it.
        if (!letters || from + reach <= end)
            continue;
        // With the smoothed rim the strong ink leaves out.
        b.setRight(double(std::min(limit, from + reach + std::max(2, height / 4))));
        ocrSetLevelBounds(regions[r], b);
    }
    return regions;
}

void ocrLeaveOutCursorInk(cv::Mat& crop)
{
    if (crop.empty() || crop.rows < 8 || crop.cols < 3)
        return;
    const OcrInkProfile profile = ocrInkProfile(crop);
    const cv::Scalar ground = ocrBackgroundColour(crop, profile);
    // A cursor is drawn crisp in the text's full colour: only ink at least half as strong as the
    // strongest counts, so a smoothed letter's faint edge joins no cursor beside it.
    cv::Mat mask, labels;
    const std::vector<Mark> marks = strongMarks(crop, profile.background, &mask, &labels);
    if (marks.empty())
        return;
    // The ground goes over the mark and the faint rim that smoothing leaves around it, never over
    // another mark's ink.
    auto paint = [&](const Mark& mark) {
        const cv::Rect rim = (mark.box + cv::Size(4, 4) - cv::Point(2, 2)) & cv::Rect(0, 0, crop.cols, crop.rows);
        for (int y = rim.y; y < rim.y + rim.height; ++y) {
            for (int x = rim.x; x < rim.x + rim.width; ++x) {
                const int label = labels.at<int>(y, x);
                if (label == 0 || label == mark.label)
                    crop.at<cv::Vec3b>(y, x) = cv::Vec3b(cv::saturate_cast<uchar>(ground[0]), cv::saturate_cast<uchar>(ground[1]),
                                                         cv::saturate_cast<uchar>(ground[2]));
            }
        }
    };
    // A bar or an underline a blank cell or more after the letters: a prompt's cursor.
    const auto cursor = cursorAfterASpace(marks, true);
    if (cursor != marks.end())
        paint(*cursor);
    for (size_t i = 0; i < marks.size(); ++i) {
        const Mark& mark = marks[i];
        const cv::Rect& b = mark.box;
        // Filled but for a pixel or so that smoothing took below the cut.
        const bool solid = 10 * mark.pixels >= 9 * b.area();
        // Right of every other mark, and how far from the nearest one on its left; the span the
        // letters' middle half share (a neighbouring line's edge left in the crop aside).
        bool last = true;
        int gap = crop.cols;
        for (size_t j = 0; j < marks.size(); ++j) {
            if (j == i)
                continue;
            const cv::Rect& o = marks[j].box;
            if (o.x + o.width > b.x)
                last = false;
            else
                gap = std::min(gap, b.x - (o.x + o.width));
        }
        const auto [lettersTop, lettersBottom] = lettersSpan(marks, i);
        const bool spansLetters = b.y <= lettersTop && b.y + b.height >= lettersBottom;
        const bool alone = marks.size() == 1;
        if (cellShaped(b) && framed(mask, b) && (alone || spansLetters)) {
            if (mark.pixels == 2 * (b.width + b.height) - 4) {
                // A hollow box: its frame goes, whatever it holds stays.
                paint(mark);
                continue;
            }
            if (2 * mark.pixels >= b.area()) {
                // A solid box, over a letter or none: inverted back, the cursor's colour becomes
                // the ground and the ground inside it the letter's.
                const cv::Scalar ink = cv::mean(crop(b), mask(b));
                cv::Mat cell = crop(b).clone();
                for (int y = 0; y < cell.rows; ++y) {
                    for (int x = 0; x < cell.cols; ++x) {
                        cv::Vec3b& p = cell.at<cv::Vec3b>(y, x);
                        for (int k = 0; k < 3; ++k)
                            p[k] = cv::saturate_cast<uchar>(ground[k] + ink[k] - double(p[k]));
                    }
                }
                // Its smoothed rim goes with it, and its edges, which come out of the inversion
                // as thin lines where smoothing left them partly covered.
                paint(mark);
                cell.copyTo(crop(b));
                cv::rectangle(crop, b, ground);
                continue;
            }
        }
        if (!solid || alone || !last || gap > 2)
            continue;
        // A bar at the cell's left, or a box the line's crop cut short at its right end.
        const bool bar = barShaped(b, mark.pixels, lettersTop, lettersBottom)
            || (b.height >= 8 && spansLetters && b.y + b.height > lettersBottom && b.x + b.width == crop.cols
                && b.width < b.height);
        // An underline, under the baseline of the letters before it: where most of them end, as
        // a bold face's letters touch into a few marks, one with a tail (Q) among them.
        std::vector<int> bottoms;
        for (size_t j = 0; j < marks.size(); ++j) {
            if (j != i)
                bottoms.push_back(marks[j].box.y + marks[j].box.height);
        }
        std::nth_element(bottoms.begin(), bottoms.begin() + long(bottoms.size() / 2), bottoms.end());
        const int baseline = bottoms[bottoms.size() / 2];
        const bool underline = b.height <= 3 && b.width >= 3 && b.width >= 2 * b.height && b.y >= std::min(lettersBottom, baseline);
        if (bar || underline)
            paint(mark);
    }
}
