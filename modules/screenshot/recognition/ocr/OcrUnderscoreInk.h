#pragma once

#include "OcrCtcDecoding.h"
#include "OcrTextDetection.h"

#include <QList>

#include <opencv2/core.hpp>

#include <vector>

// Underscores in code: a bar under the baseline, with no ink above it. The detector marks such a
// bar weakly, and its box of "__init" starts at the i; the model, reading a run of them with no
// blank step between, gives one underscore for two or three ("_USE" for "__USE").

// A level region (or one tilted by at most a quarter of its height) reaches over a bar that
// adjoins its first or last glyph on its row: ink in at most a few thin rows in the lower part
// of the line's ink, at least kOcrUnderscoreLength of that ink's height long, nothing above it,
// and blank under the glyph it adjoins (an underline or a field's border runs on under the word:
// those stay out). A bar alone, a word's space on (kOcrLineJoinBlank of the height), goes with
// the text before it, or with the text after it where none stands before. Where the bar runs up
// to another region's glyph, the two are one word of code ("need___va_list") and become one
// region. Other regions come back as they are.
constexpr double kOcrUnderscoreLength = 0.3;
QList<OcrTextRegion> ocrReachUnderscores(const cv::Mat& bgr, QList<OcrTextRegion> regions);

// A line's crop cut off from its neighbours (ocrIsolateLine) loses the underscores that a
// smoothed font draws a few blank rows under the letters, as a neighbour's ink: they come back.
// Such a bar lies within kOcrUnderscoreDepth of the letters' height under them, is at most a
// stroke high (kOcrUnderscoreThickness of that height) and at least kOcrUnderscoreLength of it
// long, has a blank row under it and no letters over most of it (an underline runs under them).
// crop: the line's crop before, isolated: after. Bitmap text comes back as isolated.
constexpr double kOcrUnderscoreThickness = 0.2;
constexpr double kOcrUnderscoreDepth = 0.45;
cv::Mat ocrKeepUnderscores(const cv::Mat& crop, const cv::Mat& isolated);

// Underscores read in a line from their ink. A dash or a stop read over a bar under the
// baseline (by at most kOcrUnderscoreDepth of the letters' height), at least half a cell long,
// is an underscore (bitmap fonts' underscores read as
// dashes), and so is one read beside an underscore over no glyph's ink. Then, in a monospaced
// line (its glyphs start whole cells apart: the cell pitch), a run of underscores takes as many
// as its bar is cells long: the bar's bare columns over the pitch, rounded. A bar that runs on
// under a glyph (an underline) counts nothing; proportional text keeps its runs as read.
// line is the crop as read; steps is the reading's length over the input width inputWidth, of
// which the line, scaled, fills lineInputWidth columns.
void ocrSettleUnderscoresFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps,
                                 int inputWidth, int lineInputWidth);
