#pragma once

#include "OcrCtcDecoding.h"

#include <opencv2/core.hpp>

#include <vector>

// A capital I with serifs (a ps state column's "I", a word's "ID") the model reads as the digit
// 1, which the same fonts draw with a flag to the left at its top alone. The ink tells them
// apart: an I's top and bottom bars reach past its stem on both sides, about as far each way,
// where a 1's flag reaches left of its stem alone (a smoothed face blurs its top into a bar, a
// row below shows the flag). Each 1 read over one stroke on the baseline, as tall as the line's
// tallest glyph, whose top and bottom quarter show such bars and no flag takes the I; one in a
// word with digits stays a number's, unless it opens a name before a small letter no number
// holds ("1s08859"). A T the model reads as an I (or an l, or a bar) in
// the small bitmap faces ("Iraceback"): its bar reaches past its stem at the top alone, evenly
// both ways; each such glyph read so in bitmap text takes the T (a smoothed face's l, its flag
// and foot blurred at a screen's scale, can show as much: "last" read "Tast").
void ocrSettleSerifedIFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps,
                              int inputWidth, int lineInputWidth, bool bitmap);
