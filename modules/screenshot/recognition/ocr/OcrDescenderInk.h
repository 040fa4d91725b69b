#pragma once

#include "OcrCtcDecoding.h"

#include <opencv2/core.hpp>

#include <vector>

// A size's unit after its digits ("12.8g") the model reads as a 9, the digit it sees beside
// digits: but a monospaced font's 9 stands on the baseline, and a g hangs below it. Each 9 read
// with no digit after it (a unit ends its number) over ink reaching more than a tenth of the
// line's ink height (a pixel at least) below the baseline takes the g.
// line is the crop as read; steps is the reading's length over the input width inputWidth, of
// which the line, scaled, fills lineInputWidth columns.
void ocrSettleDescendersFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps,
                                int inputWidth, int lineInputWidth);
