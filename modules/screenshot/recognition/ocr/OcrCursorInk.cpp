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
            || !(hollow || barShaped(bar, marks[last].pixels, lettersTop, lettersBottom)))
            continue;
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
