#pragma once

#include "OcrCtcDecoding.h"

#include <opencv2/core.hpp>

#include <vector>

// A diff's hunk header opens and closes with "@@", which the model reads as "QQ", "00", "%%" or
// "22", reads once, or leaves out in many faces: an at sign's inner ring within its outer one is
// drawn in few pixels, and a smoothed face's two touch. Its ink tells it: a glyph as wide as its
// cell, its outer ring's stroke down its left side, open at its right below the middle, the inner
// ring's ink in the middle columns past the ground inside the outer stroke, and unlike itself
// mirrored (a Q, 0 or O has no ink in the middle or is its own mirror image).
bool ocrAtSignInk(const cv::Mat& glyph);

// The "@@" on either side of a hunk's ranges ("-1,3 +1,4" as the model reads them) are read so
// where the ink before the ranges, and the ink right after them, is two such glyphs a cell apart,
// with a space between them and the ranges where the ink leaves a cell blank. line is the crop
// as read; steps is the reading's length over the input width inputWidth, of which the line,
// scaled, fills lineInputWidth columns.
void ocrSettleAtSignsFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps,
                             int inputWidth, int lineInputWidth);
