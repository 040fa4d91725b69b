#pragma once

#include "OcrCtcDecoding.h"
#include "OcrLineInk.h"

#include <QChar>

#include <opencv2/core.hpp>

#include <vector>

// The digit zero or the letter O, which bitmap fonts draw alike: the zero is an upright oval whose
// top and bottom two rows are narrow, the O stands on straight sides with wide ones. One glyph on
// the baseline (or hanging at most below rows under it), at least half the ink height high and
// narrower than high; null otherwise.
QChar ocrZeroOrO(const OcrLineInk& ink, const OcrInkRun& run, int below = 0);

// Whether the character at i ends a name after a small letter: before a space, a comma, colon,
// semicolon or closing parenthesis, or the line's end ("node0", not "photo_").
bool ocrEndsName(const std::vector<OcrCtcCharacter>& characters, size_t i);

// A digit zero and a small o differ in height in every font: the zero stands as tall as the
// line's digits and capitals, the o as its small letters. A 0 read after a letter or a stop, and
// not before a digit, over an oval on the baseline no taller than kOcrSmallLetterHeight of the
// tallest glyph is the letter ("Scrt1.0" for "Scrt1.o"); a number's zeros stay. In smoothed
// text, where the shapes of bitmap text do not settle it (ocrSettleMarksFromInk), an o ending a
// name over an oval as tall as that glyph is the zero ("nodeo" for "node0").
constexpr double kOcrSmallLetterHeight = 0.85;
void ocrSettleZeroHeightsFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps,
                                 int inputWidth, int lineInputWidth, bool bitmap);
