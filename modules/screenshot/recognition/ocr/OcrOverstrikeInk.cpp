#include "OcrOverstrikeInk.h"

#include "OcrLineInk.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Fewest runs of ink a line shows before its strokes are taken to be drawn twice: a lone dash or
// a bar is two pixels long in any face.
constexpr int kFewestRuns = 24;

// At most one run in this many is a single pixel (the tip of a v or a y) in a face drawn so.
constexpr int kRunsPerSinglePixel = 8;

// Most pixels joined across the columns where cells start, as a share of the joins across a
// column on average: glyphs touch across a cell's edge far less often than within it.
constexpr double kMostJoinShare = 0.75;

// Fewest pixels of ink joined across the edges of a line's cells where its glyphs touch.
constexpr int kFewestJoins = 3;

// Calls run(left, right) for each horizontal run of ink in the mask.
template<typename Run>
void forEachRun(const cv::Mat& mask, Run run)
{
    for (int y = 0; y < mask.rows; ++y) {
        const uchar* row = mask.ptr<uchar>(y);
        for (int x = 0; x < mask.cols;) {
            if (!row[x]) {
                ++x;
                continue;
            }
            const int left = x;
            while (x < mask.cols && row[x])
                ++x;
            run(left, x - 1);
        }
    }
}

} // namespace

bool OcrOverstrikeInk::drawnByOverstrike(const cv::Mat& crop, const OcrInkProfile& ink)
{
    if (crop.empty() || ink.inkHeight <= 0 || !ocrIsBitmapText(crop))
        return false;
    const cv::Mat mask = ocrInkMask(crop, ink.background);
    int runs = 0;
    int single = 0;
    forEachRun(mask, [&](int left, int right) {
        if (left == 0 || right == mask.cols - 1)
            return;
        ++runs;
        single += left == right;
    });
    return runs >= kFewestRuns && single * kRunsPerSinglePixel <= runs;
}

cv::Mat OcrOverstrikeInk::cellsApart(const cv::Mat& crop, const OcrInkProfile& ink)
{
    if (crop.empty() || ink.inkHeight <= 0)
        return cv::Mat();
    const cv::Mat mask = ocrInkMask(crop, ink.background);
    int pitch = 0;
    int start = 0;
    int leastJoins = 0;
    double fewest = kMostJoinShare;
    const int narrowest = std::max(4, int(std::ceil(kOcrPitchNarrowest * ink.inkHeight)));
    const int widest = std::min(kOcrBitmapPitchWidest, int(kOcrPitchWidest * ink.inkHeight));
    for (int whole = narrowest; whole <= widest; ++whole) {
        std::vector<int> joins(size_t(whole), 0);
        int all = 0;
        for (int y = 0; y < mask.rows; ++y) {
            const uchar* row = mask.ptr<uchar>(y);
            for (int x = 1; x < mask.cols; ++x) {
                const bool join = row[x - 1] && row[x];
                joins[size_t(x % whole)] += join;
                all += join;
            }
        }
        if (all == 0)
            continue;
        const auto least = std::min_element(joins.begin(), joins.end());
        const double share = double(*least) * whole / all;
        if (share < fewest) {
            fewest = share;
            pitch = whole;
            start = int(least - joins.begin());
            leastJoins = *least;
        }
    }
    // Glyphs that never touch across their cells' edges are apart already.
    if (pitch == 0 || leastJoins < kFewestJoins)
        return cv::Mat();
    std::vector<cv::Mat> parts;
    const cv::Mat gap(crop.rows, 1, crop.type(), ocrBackgroundColour(crop, ink));
    int from = 0;
    for (int x = start > 0 ? start : pitch; x < crop.cols; x += pitch) {
        parts.push_back(crop.colRange(from, x));
        parts.push_back(gap);
        from = x;
    }
    parts.push_back(crop.colRange(from, crop.cols));
    cv::Mat apart;
    cv::hconcat(parts, apart);
    return apart;
}
