#pragma once

#include "OcrCtcDecoding.h"

#include <opencv2/core.hpp>

#include <vector>

// Whether a line is an icon rather than text (a window's title-bar icon the detector took for a
// letter): ink no wider than one glyph, a cell at most kOcrIconWidth times as wide as high, of
// which at least kOcrIconColourShare lies off the blend between the ground and the ink's
// strongest colour. A glyph of text is one colour, smoothed towards the ground; an icon has
// several. Window buttons side by side, squares of one size each framed all round, are no text
// either; nor, where the line reads as no Chinese (read: the line's reading), are such squares
// evenly spaced apart (a quarter of their height at least) each edged by one straight line at its
// top or bottom.
constexpr double kOcrIconWidth = 1.5;
constexpr double kOcrIconColourShare = 0.4;
bool ocrIsIconInk(const cv::Mat& line, const std::vector<OcrCtcCharacter>& read);

// A title bar's buttons inside a line's crop, where the detector boxed them with the title before
// them (a long title runs up to them in a narrow window): the model reads them as "000", "x" or
// "回". They are painted over with the ground, and so are the window's frame after them and the
// icon of a window standing right beside it; the title before them and one after them stay.
void ocrLeaveOutWindowButtons(cv::Mat& crop);
