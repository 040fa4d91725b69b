/*
 * Finds where the ink of a line lies against its ground, and tells bitmap text from smoothed text
 * by counting colours. ocrInkProfile works out the ground's grey level; ocrInkMask and
 * ocrBackgroundColour start from such a level to mark the ink or average the ground's colour.
 * Profile and mask use the same kOcrInkContrast and so agree on what ink is.
 */
#include "OcrInkProfile.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>

namespace {

// Most colours a line of bitmap text shows: ground, ink, a few colours of a terminal's palette and
// a window's border. Anti-aliased text shows dozens of greys between ground and ink.
constexpr int kBitmapColours = 8;

} // namespace

// True for 2 to 8 exact colours. A ninth ends the scan at once, and a crop of a single colour
// holds no text.
bool ocrIsBitmapText(const cv::Mat& bgr)
{
    if (bgr.empty() || bgr.type() != CV_8UC3)
        return false;
    uint32_t seen[kBitmapColours + 1];
    int count = 0;
    for (int y = 0; y < bgr.rows; ++y) {
        const cv::Vec3b* row = bgr.ptr<cv::Vec3b>(y);
        for (int x = 0; x < bgr.cols; ++x) {
            const uint32_t colour = uint32_t(row[x][0]) | uint32_t(row[x][1]) << 8 | uint32_t(row[x][2]) << 16;
            if (std::find(seen, seen + count, colour) != seen + count)
                continue;
            if (count == kBitmapColours)
                return false;
            seen[count++] = colour;
        }
    }
    return count >= 2;
}

OcrInkProfile ocrInkProfile(const cv::Mat& crop)
{
    OcrInkProfile profile;
    if (crop.empty())
        return profile;
    cv::Mat grey;
    if (crop.channels() == 3)
        cv::cvtColor(crop, grey, cv::COLOR_BGR2GRAY);
    else
        grey = crop;
    // The background is what most pixels show; text is the minority.
    int histogram[256] = {};
    for (int y = 0; y < grey.rows; ++y) {
        const uchar* row = grey.ptr<uchar>(y);
        for (int x = 0; x < grey.cols; ++x)
            ++histogram[row[x]];
    }
    int background = 0;
    // Takes the median grey: with 30 pixels at 20 and 70 at 240, the sum passes half of 100 at
    // 240.
    for (int seen = 0, half = int(grey.total() / 2); background < 255; ++background) {
        seen += histogram[background];
        if (seen > half)
            break;
    }
    profile.background = background;
    profile.inkColumns.assign(size_t(grey.cols), false);
    profile.inkRows.assign(size_t(grey.rows), 0);
    int top = grey.rows;
    int bottom = -1;
    for (int y = 0; y < grey.rows; ++y) {
        const uchar* row = grey.ptr<uchar>(y);
        bool rowInk = false;
        for (int x = 0; x < grey.cols; ++x) {
            // The distance counts both ways, so light text on a dark ground is ink too.
            if (std::abs(int(row[x]) - background) >= kOcrInkContrast) {
                profile.inkColumns[size_t(x)] = true;
                ++profile.inkRows[size_t(y)];
                rowInk = true;
            }
        }
        if (rowInk) {
            top = std::min(top, y);
            bottom = y;
        }
    }
    // Spans the first to the last row with ink, gaps included; without ink bottom is still -1 and
    // the height 0.
    profile.inkHeight = bottom >= top ? bottom - top + 1 : 0;
    return profile;
}

cv::Mat ocrInkMask(const cv::Mat& bgr, int background)
{
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    cv::Mat difference;
    cv::absdiff(grey, cv::Scalar(background), difference);
    return difference >= kOcrInkContrast;
}

cv::Scalar ocrBackgroundColour(const cv::Mat& crop, const OcrInkProfile& ink)
{
    cv::Mat grey;
    cv::cvtColor(crop, grey, cv::COLOR_BGR2GRAY);
    cv::Mat mask;
    // Averages just the pixels within 8 grey levels of the ground, so ink does not tint the
    // result.
    cv::inRange(grey, cv::Scalar(ink.background - 8), cv::Scalar(ink.background + 8), mask);
    return cv::mean(crop, mask);
}
