#pragma once

#include "OcrCtcDecoding.h"

#include <opencv2/core.hpp>

#include <vector>

// A bitmap font draws the stop and the comma a few pixels apart, and the model, reading a
// letter at a time, takes one for the other ("$928.294.32" for "$928,294.32"). The picture
// tells them apart: a comma's ink runs below the baseline and its tail hooks left; a stop sits
// on the baseline, or hangs below it as evenly as it stands above (7x13 draws a small cross).
// Each stop or comma read in bitmap text takes the mark the ink under its steps shows; where
// the ink shows no lone mark on the baseline, the reading stays. A colon, drawn in 6x13 as two
// small crosses, reads as a t or a plus ("httpst//"): a stop, comma, t or plus whose ink is two
// small dots one above the other, parted by blank rows, is the colon.
// line is the crop as read, without the rows added above and below it; steps is the reading's
// length over the input width inputWidth, of which the line, scaled, fills lineInputWidth columns.
void ocrSettleStopsAndCommas(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps,
                             int inputWidth, int lineInputWidth);

// What the ink of one low mark in a line shows.
enum class OcrLowMark { Unknown, Stop, Comma, Colon };

// The mark whose ink lies nearest to column x of the line (see above): a colon where the
// glyph nearest to x is one, else the nearest stop or comma.
OcrLowMark ocrLowMarkAt(const cv::Mat& line, int x);
