#pragma once

#include "OcrCtcDecoding.h"

#include <opencv2/core.hpp>

#include <vector>

// The small bitmap faces draw a w as a u with a middle stroke rising from its foot, and the model,
// reading a letter at a time, takes one for the other ("Rous" for "Rows", "draun"). The ink tells
// them apart: a u's rows cross two strokes all the way down, where a w's lower half crosses three.
// Each u read over one glyph on the baseline whose top row is two strokes at its edges and a row
// of whose lower half crosses three takes the w.
// line is the crop as read; steps is the reading's length over the input width inputWidth, of
// which the line, scaled, fills lineInputWidth columns.
void ocrSettleMiddleStrokesFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps,
                                   int inputWidth, int lineInputWidth);
