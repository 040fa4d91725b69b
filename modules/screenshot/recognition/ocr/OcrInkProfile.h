#pragma once

#include <opencv2/core.hpp>

#include <vector>

// What a crop of the picture shows as ink against its background, and whether its text is drawn
// without anti-aliasing.

// How far a pixel's grey stands from the ground's to count as ink.
constexpr int kOcrInkContrast = 48;

// Whether a picture shows text drawn without anti-aliasing (an X core font, a bitmap font): at
// least two colours and only a few in all, where anti-aliased text shows many greys.
bool ocrIsBitmapText(const cv::Mat& bgr);

// Where a crop has ink: per column, whether any of its pixels differs clearly from the crop's
// background (its median grey), and the height of the rows that hold ink.
struct OcrInkProfile {
    std::vector<bool> inkColumns;
    // Per row, how many of its pixels are ink.
    std::vector<int> inkRows;
    int inkHeight = 0;
    int background = 0;
};

OcrInkProfile ocrInkProfile(const cv::Mat& crop);

// Where a crop has ink against a ground of grey level background: 255 where a pixel's grey
// stands kOcrInkContrast or more from it, 0 elsewhere.
cv::Mat ocrInkMask(const cv::Mat& bgr, int background);

// The background's colour: the mean of the pixels whose grey is the background grey.
cv::Scalar ocrBackgroundColour(const cv::Mat& crop, const OcrInkProfile& ink);
