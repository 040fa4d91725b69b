#pragma once

#include <opencv2/core.hpp>

// Whether a line is an icon rather than text (a window's title-bar icon the detector took for a
// letter): ink no wider than one glyph, a cell at most kOcrIconWidth times as wide as high, of
// which at least kOcrIconColourShare lies off the blend between the ground and the ink's
// strongest colour. A glyph of text is one colour, smoothed towards the ground; an icon has
// several. Window buttons side by side, squares of one size each edged by a straight line at its
// top or bottom, are no text either.
constexpr double kOcrIconWidth = 1.5;
constexpr double kOcrIconColourShare = 0.4;
bool ocrIsIconInk(const cv::Mat& line);
