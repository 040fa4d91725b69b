#pragma once

#include "OcrCtcDecoding.h"

#include <opencv2/core.hpp>

#include <vector>

// Letters whose small and capital forms differ in height alone (c, o, s, u, v, w, x, z): the model
// reads the small one in names of capitals and digits ("Os2" for "OS2", "cP1252"). A terminal
// draws them on one baseline, so the ink settles it: one read small over a glyph of its own (or
// its cell of two touching glyphs) reaching the top of the line's tallest glyphs, or nearer it
// than the small letters' top, in a line whose small letters stand clearly lower (no taller than
// kOcrSmallLetterHeight of them), is the capital.
void ocrSettleLetterCaseFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps,
                                int inputWidth, int lineInputWidth);
