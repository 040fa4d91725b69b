#pragma once

#include "OcrCtcDecoding.h"
#include "OcrLineInk.h"

#include <opencv2/core.hpp>

#include <vector>

// Whether a glyph's ink encloses ground: a 6's bowl, a zero's or an O's inside. Ground the
// glyph's ink walls in on every side, its bounds taken as open.
bool ocrEnclosesGround(const OcrLineInk& ink, const OcrInkRun& run);

// A size's unit after its digits ("31G", "3.6T", "4.0K") is read as a digit now and then, and the
// number changes: a G as a 6, a T as a 1, an M as a 4, a K's zero as an O. The character that
// ends a number's digits (a digit before it, a space or the line's end after it), over a glyph
// standing on the baseline (its own run, or its part of a run it shares with the digit before),
// settles from the ink: a 6 that encloses no ground is a G (its inside opens to the right above
// its bar); a 1 whose top row is inked across the glyph and whose foot is a lone stem is a
// T (a 1's top is a short flag, its foot a bar or a stem under a flag); a 4 with a stem down each
// side is an M. An O read after the decimal point of a number standing as a word is its zero:
// both enclose ground, and "4.OK" is no word.
void ocrSettleUnitsFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps, int inputWidth,
                           int lineInputWidth);
