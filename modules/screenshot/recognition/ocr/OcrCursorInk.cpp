#include "OcrCursorInk.h"

#include "OcrInkProfile.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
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
// there.
bool framed(const cv::Mat& mask, const cv::Rect& b)
{
    return inked(mask, cv::Rect(b.x, b.y, b.width, 1)) == 1.0 && inked(mask, cv::Rect(b.x, b.y + b.height - 1, b.width, 1)) == 1.0
        && inked(mask, cv::Rect(b.x, b.y, 1, b.height)) >= 0.6 && inked(mask, cv::Rect(b.x + b.width - 1, b.y, 1, b.height)) >= 0.6;
}

// A cell's shape: narrower than high, as a monospaced font's cells are.
bool cellShaped(const cv::Rect& b)
{
    return b.height >= 8 && 10 * b.width >= 3 * b.height && 4 * b.width <= 3 * b.height;
}

} // namespace

void ocrLeaveOutCursorInk(cv::Mat& crop)
{
    if (crop.empty() || crop.rows < 8 || crop.cols < 3)
        return;
    const OcrInkProfile profile = ocrInkProfile(crop);
    const cv::Scalar ground = ocrBackgroundColour(crop, profile);
    cv::Mat grey;
    cv::cvtColor(crop, grey, cv::COLOR_BGR2GRAY);
    // A cursor is drawn crisp in the text's full colour: only ink at least half as strong as the
    // strongest counts, so a smoothed letter's faint edge joins no cursor beside it.
    cv::Mat mask;
    cv::absdiff(grey, cv::Scalar(profile.background), mask);
    double strongest = 0.0;
    cv::minMaxLoc(mask, nullptr, &strongest);
    mask = mask >= std::max(double(kOcrInkContrast), strongest / 2.0);
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8);
    std::vector<Mark> marks;
    for (int c = 1; c < count; ++c) {
        marks.push_back({cv::Rect(stats.at<int>(c, cv::CC_STAT_LEFT), stats.at<int>(c, cv::CC_STAT_TOP),
                                  stats.at<int>(c, cv::CC_STAT_WIDTH), stats.at<int>(c, cv::CC_STAT_HEIGHT)),
                         stats.at<int>(c, cv::CC_STAT_AREA), c});
    }
    if (marks.empty())
        return;
    std::sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) { return a.box.x < b.box.x; });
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
        std::vector<int> tops, bottoms;
        for (size_t j = 0; j < marks.size(); ++j) {
            if (j == i)
                continue;
            const cv::Rect& o = marks[j].box;
            if (o.x + o.width > b.x)
                last = false;
            else
                gap = std::min(gap, b.x - (o.x + o.width));
            tops.push_back(o.y);
            bottoms.push_back(o.y + o.height);
        }
        int lettersTop = 0, lettersBottom = 0;
        if (!tops.empty()) {
            std::sort(tops.begin(), tops.end());
            std::sort(bottoms.begin(), bottoms.end());
            lettersTop = tops[tops.size() / 4];
            lettersBottom = bottoms[bottoms.size() * 3 / 4];
        }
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
        // A bar at the cell's left, as high as the cell: past the baseline, where a sans-serif
        // l, as plain a stroke, stops on it; or a box the line's crop cut short at its right end.
        const bool bar = b.height >= 8 && spansLetters && b.y + b.height > lettersBottom
            && (b.width <= std::max(2, b.height / 6) || (b.x + b.width == crop.cols && b.width < b.height));
        // An underline, under the baseline of the letters before it.
        const bool underline = b.height <= 3 && b.width >= 3 && b.width >= 2 * b.height && b.y >= lettersBottom;
        if (bar || underline)
            paint(mark);
    }
}
