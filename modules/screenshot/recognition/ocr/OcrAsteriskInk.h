#pragma once

#include "OcrCtcDecoding.h"

#include <opencv2/core.hpp>

#include <vector>

// The small bitmap faces draw an asterisk as a cross of five pixels a side, as wide as an x and
// about as high, and the model reads it as one ("const char xs", "/x 25% x/"), as an infinity
// sign, or leaves it out ("const char s"). An x stands on the baseline; an asterisk hangs above
// it, its middle above the middle of the small letters read on the line. Each x, X or infinity
// sign read over a glyph at least three pixels high and wide that ends above the baseline and
// rises above the small letters' top, its middle above their middle, takes the asterisk; and such a glyph nothing was read
// over takes one where it is drawn as a cross: alike left and right, inked at its centre, and no
// plus (which stands upright, one column and one row inked through).
// line is the crop as read; steps is the reading's length over the input width inputWidth, of
// which the line, scaled, fills lineInputWidth columns.
void ocrSettleAsterisksFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps,
                               int inputWidth, int lineInputWidth);
