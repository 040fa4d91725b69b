#pragma once

#include "OcrCtcDecoding.h"

#include <opencv2/core.hpp>

#include <vector>

// A bitmap font's tilde ("1.14.10-1~deb12u1") is a small wave, two to four rows high at the
// letters' top or middle (7x14 draws it highest in its cell), which the model takes for an
// asterisk, a caret, a straight or curly double quote, a v or a w ("vflags" for "~flags"), or
// leaves out. Each of these read over a glyph no higher than
// kOcrTildeRows, at least four columns wide, ending at the middle of the small letters read on
// the line or above (in the upper half of the ink where none is read), whose ink rises twice
// across it with a dip between (a caret rises once, a quote is two stems, an asterisk is taller,
// a v or w stands on the baseline) takes the tilde; such a glyph nothing was read over, reaching
// down to the small letters' top, takes one.
constexpr int kOcrTildeRows = 4;
void ocrSettleTildesFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps, int inputWidth,
                            int lineInputWidth);
