#pragma once

#include "OcrCtcDecoding.h"

#include <opencv2/core.hpp>

#include <vector>

// A cross read alone, without the letters of a word around it, the model often takes for the
// wrong one: a diff's leading plus for an x ("x level = 0xA0"), a small x for a capital ("X =
// 0x0B") or a multiplication sign. The ink tells them apart in any font: a plus stands upright,
// one column inked over its whole height and one row over its whole width; a small x ends on the
// baseline with its top two rows and a sixth of their height at least below the top of the
// capitals and digits read on the line (ascenders may stand taller than capitals).
// Each X or x read over such ink takes the plus or the small x; a t first on its line (a bitmap
// face's leading plus is read so) takes the plus where the upright ink ends above the baseline
// and its whole row and column cross near its middle.
// line is the crop as read; steps is the reading's length over the input width inputWidth, of
// which the line, scaled, fills lineInputWidth columns.
void ocrSettleCrossesFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps, int inputWidth,
                             int lineInputWidth);

// Whether a glyph's ink stands upright as a plus does: one column inked over its whole height and
// one row over its whole width, three pixels or more each way.
bool ocrUpright(const cv::Mat& glyph);
