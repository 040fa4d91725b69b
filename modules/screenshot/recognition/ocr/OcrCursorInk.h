#pragma once

#include "OcrTextDetection.h"

#include <QList>

#include <opencv2/core.hpp>

// A terminal's cursor in a line's crop, taken out before the line is read: the model reads a box
// after the text as "[" or "I", a hollow one as "0" or "□", a bar as "l" and an underline as "_".
// Each shape is drawn crisp in the text's full colour: a box a cell high and narrower than high,
// a bar at a cell's left from the cell's top to past the baseline, an underline a cell wide under
// the baseline. A bar or an underline counts right after the last letter, where a "|" of text
// stands half a cell off the letter before it. A solid box over a letter shows the letter
// inverted: the box is inverted back, so the letter is read, not lost; a hollow box, a bar or an
// underline is painted over with the ground.
// A bar or an underline a blank cell or more after the text (a prompt's space) is the cursor where
// it starts its cell: the left edges of the line's glyphs keep to a grid of cells, held with a
// mean direction of at least kOcrCellGridHeld around the cell, and the cursor's left edge lies
// less than kOcrCellBearing of a cell before theirs (a glyph's bearing) and less than
// kOcrCellStartSlack after; a "|" of text stands in its cell's middle, a fifth of a cell or more
// after them.
constexpr double kOcrCellGridHeld = 0.8;
constexpr double kOcrCellBearing = 0.3;
constexpr double kOcrCellStartSlack = 0.1;
void ocrLeaveOutCursorInk(cv::Mat& crop);

// A bar cursor right after a line's last letter stands a pixel or two off it, and the detector's
// box ends inside the bar: the sliver left in the crop joins the letter and reads as "l", "I" or
// "|"; so does a hollow box (a cursor without the focus), read as "[". A level region reaching
// into such a bar or box, or into a bar starting its cell a blank cell or more after the text
// (see ocrLeaveOutCursorInk), ends where it starts (bgr: the picture).
QList<OcrTextRegion> ocrEndLinesBeforeBarCursors(const cv::Mat& bgr, QList<OcrTextRegion> regions);

// A solid box cursor over a letter inside a line of smoothed text hides that letter, and the
// detector's box of the line then ends before the box: the letters under and after it are lost.
// A level region (bgr: the picture) ending a cell or less before such a box, or in its last cell
// or the letters after it, with letters right after it, reaches over the box and those letters,
// up to a blank as wide as a cell; the box is inverted back when the line is read.
QList<OcrTextRegion> ocrReachPastBlockCursors(const cv::Mat& bgr, QList<OcrTextRegion> regions);
