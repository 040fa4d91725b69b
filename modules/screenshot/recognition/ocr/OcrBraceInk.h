#pragma once

#include "OcrCtcDecoding.h"
#include "OcrLineInk.h"

#include <QChar>

// A brace: one stroke, as high as two thirds of the ink height at least and reaching the
// baseline, the same above its middle as below it (to a column), with a point in the middle
// third standing out one or two rows further than the rest: left for the opening brace, right
// for the closing one. An f and a 3 are not alike top and bottom, a parenthesis bulges over many
// rows. Null where the run is no brace.
QChar ocrBrace(const OcrLineInk& ink, const OcrInkRun& run);

// A brace alone on its line (a block's end, "}") the model takes for a digit ("3", "7", "2"),
// reads unsure or not at all: a line of one glyph, read as one character or none, whose ink is a
// brace (its own bottom the baseline) takes the brace, read surely. So does a line of a brace and
// a colon or semicolon after it (a declaration's end, "};", read "3;", "33" or nothing), read as
// two characters or fewer: the mark is a semicolon where its lower part is a comma, else the colon
// or semicolon the model read; with no such mark read or shown, the line stays as read. steps is
// the reading's length.
void ocrSettleLoneBrace(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps);

// A brace a word's gap apart from its neighbours (a block's head: "if (a || b) {") is read as
// nothing now and then in bitmap fonts, most at a line's end, and the copied code loses its
// block. A run of ink that no character stands over (ocrRunUnder of each character's column),
// blank for half the ink height at least on either side, whose ink is a brace, takes the brace,
// read surely (bitmap fonts only). In any font, an empty block's braces side by side ("{}"), the
// pair a word's gap apart, which the model reads as one glyph: what was read over the pair gives
// way to its two braces, read surely. line is the crop as read; steps is the reading's length over the input
// width inputWidth, of which the line, scaled, fills lineInputWidth columns.
void ocrSettleLeftOutBraces(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps, int inputWidth,
                            int lineInputWidth, bool bitmap);
