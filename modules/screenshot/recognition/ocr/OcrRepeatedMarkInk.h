#pragma once

#include "OcrCtcDecoding.h"

#include <opencv2/core.hpp>

#include <vector>

// A bitmap face draws a mark the same, pixel for pixel, wherever it stands on a line, and the
// model, reading two or more side by side, loses count or takes one for a letter or digit drawn
// near it: a hunk header's "@@ -1,3 +1,4 @@" reads "@ -1,3 +1,4 @" or "QQ -1,3 +1,4 @". A glyph
// read as one of kOcrRepeatedMarks (its run of ink to itself, the character right over it) lends
// the mark to every glyph of the line drawn like it (ocrSameGlyph): one read as a single letter
// takes it (a digit stays: a number is never changed so), and one nothing was read over in its
// row (ocrSameGlyphRows) gets it; further
// off, the reading's steps may have put its character a cell aside. A bar is left out: a face may
// draw it as its l; so are the stop and the dash, whose rows other settlings count.
// line is the crop as read; steps is the reading's length over the input width inputWidth, of
// which the line, scaled, fills lineInputWidth columns. Called for bitmap text only.
inline const QString kOcrRepeatedMarks = QStringLiteral("@#&*=+<>%$?:/\\");
void ocrSettleRepeatedMarksFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps,
                                   int inputWidth, int lineInputWidth);

// Two or more of one mark side by side may touch ("&&" in a smoothed face, "==" in a bold one)
// and the model reads their one run of ink as one mark. A run with a single character of
// kOcrTouchingMarks over it, a whole number of cells of the line's pitch wide, whose ink repeats
// itself a cell on (each column as the one a cell to its right, within a fifth of the ink) and
// not two columns nearer or further (as a bar does), holds that mark once per cell. A line with
// no pitch (a proportional face) is left as read.
inline const QString kOcrTouchingMarks = QStringLiteral("&=+*<>#%$");
void ocrCountTouchingMarks(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps, int inputWidth,
                           int lineInputWidth, bool bitmap);
