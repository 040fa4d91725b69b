/*
 * Cuts a region short when a low band of marks lies beneath its text. The rows are grouped into
 * bands of ink, the highest band is taken as the text, and the band after it must pass tests of
 * height, position and stroke length before the bottom edge moves up. A region that fails any step
 * is returned unchanged.
 */
#include "OcrMarkRowSplitter.h"

#include "OcrInkProfile.h"

#include <opencv2/imgproc.hpp>

#include <QRect>

#include <algorithm>
#include <vector>

OcrTextRegion OcrMarkRowSplitter::withoutMarkRow(const cv::Mat& bgr, const OcrTextRegion& region)
{
    const QRect bounds = region.bounds.toAlignedRect() & QRect(0, 0, bgr.cols, bgr.rows);
    if (!ocrIsLevel(region) || bounds.width() < 2 || bounds.height() < 6)
        return region;
    // Half as far again below: whether the ink at the region's foot ends there as marks do, or
    // runs on into the next line's letters.
    const QRect area = bounds.adjusted(0, 0, 0, bounds.height() / 2) & QRect(0, 0, bgr.cols, bgr.rows);
    const cv::Mat part = bgr(cv::Rect(area.x(), area.y(), area.width(), area.height()));
    const OcrInkProfile ink = ocrInkProfile(part);
    struct Band {
        int top;
        int bottom; // past the end
    };
    // Bands are unbroken runs of inked rows, top to bottom, so a blank row lies between
    // neighbours.
    std::vector<Band> bands;
    for (int row = 0; row < int(ink.inkRows.size()); ++row) {
        if (ink.inkRows[size_t(row)] == 0)
            continue;
        if (!bands.empty() && bands.back().bottom == row)
            bands.back().bottom = row + 1;
        else
            bands.push_back({row, row + 1});
    }
    if (bands.size() < 2)
        return region;
    auto line = bands.end();
    for (auto band = bands.begin(); band != bands.end() && band->top < bounds.height(); ++band) {
        // Strictly higher, so of two equal bands the upper one is the line.
        if (line == bands.end() || band->bottom - band->top > line->bottom - line->top)
            line = band;
    }
    if (line == bands.end())
        return region;
    const auto marks = line + 1;
    const int lineHeight = line->bottom - line->top;
    // Marks the region reaches over, ending in a blank row.
    if (marks == bands.end() || lineHeight < 6 || marks->top >= bounds.height()
        || marks->bottom - marks->top > kOcrMarkRowHeight * lineHeight || marks->bottom >= area.height())
        return region;
    cv::Mat grey;
    cv::cvtColor(part.rowRange(marks->top, marks->bottom), grey, cv::COLOR_BGR2GRAY);
    int longest = 0;
    for (int y = 0; y < grey.rows; ++y) {
        int run = 0;
        for (int x = 0; x < grey.cols; ++x) {
            run = std::abs(int(grey.at<uchar>(y, x)) - ink.background) >= kOcrInkContrast ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    // For the same 12 rows the limit is 4.8: a run of 4 pixels passes, one of 5 keeps the region
    // whole.
    if (longest > kOcrMarkRowRun * lineHeight)
        return region;
    OcrTextRegion above = region;
    // Line rows ending before 14 and marks from 16 give 15.5. With a single blank row, 14, the cut
    // is 15, exactly where the marks begin.
    const double cut = area.y() + (line->bottom + marks->top) / 2.0 + 0.5;
    above.bounds.setBottom(cut);
    // The two lower corners move with the bounds so that both describe the same box.
    above.corners[2].y = float(cut);
    above.corners[3].y = float(cut);
    return above;
}
