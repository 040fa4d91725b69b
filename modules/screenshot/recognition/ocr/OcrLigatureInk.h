#pragma once

#include "OcrCtcDecoding.h"

#include <opencv2/core.hpp>

#include <vector>

// A proportional sans face (a window manager's title, an editor's prose) joins f to the letter
// after it in one glyph, and the model reads an "fl" so drawn as the f alone ("fags" for
// "flags", "offine" for "offline"). The ink keeps the l: one more stroke from the top of the
// line's tallest glyphs down to the baseline, ending the joined glyph, than the f's read over
// it. Where the glyph's ink on the baseline lies in those strokes alone (no bowl of a b or d,
// no foot of another letter), every character read over it is an f and the letter read next
// is the next glyph's alone, the l is put in after them.
void ocrSettleLigaturesFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps,
                               int inputWidth, int lineInputWidth);
