#pragma once

#include "OcrCtcDecoding.h"
#include "OcrLineInk.h"

#include <QChar>

#include <vector>

// A chevron, ">" or "<": two straight strokes meeting at a point at mid-height, the same above
// its middle as below it, nothing under it (a "≥" has its bar). Row by row the stroke moves
// steadily towards the point: a brace's or a parenthesis's stem stands still for many rows, a
// "3" jumps from its bar to its stroke, an x narrows from both sides. One narrower than half its
// height (8x16 draws it over its whole cell, as tall as its parentheses) holds each column of its
// strokes for as many rows, where a parenthesis stands longest at its middle: in bitmap text
// only, as smoothing straightens a narrow parenthesis too. Null where the run is none.
QChar ocrChevron(const OcrLineInk& ink, const OcrInkRun& run, bool bitmap = false);

// A shell's continuation prompt ("> ") the model reads as "≥", "〉", ")", "}" or "~", or alone on
// its line beside a cursor not at all: a character read as one of those (or their mirror
// images) over a chevron's ink (no wider than the line's glyphs are high, none of its height
// below their baseline unless it reaches as high as the tallest letters, as a bracket does) takes
// the chevron, and a line whose ink is one chevron reads as it alone. steps is the reading's length over inputWidth, of
// which the line fills lineInputWidth.
void ocrSettleChevronsFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps, int inputWidth,
                              int lineInputWidth);
