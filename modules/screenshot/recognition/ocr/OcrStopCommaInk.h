#pragma once

#include "OcrLineInk.h"

#include <QChar>

#include <vector>

// Stops, commas, colons and semicolons from their ink. A comma's ink runs below the baseline and
// its tail hooks left; a stop sits on the baseline, or hangs below it as evenly as it stands
// above (7x13 draws a small cross). A colon is two small dots one above the other, parted by
// blank rows (in 6x13 two small crosses, read as a t or a plus: "httpst//"); a semicolon's lower
// one is a comma.

// Two marks one above the other, parted by blank rows: the upper a dot at most a quarter of the
// ink height (3 px at least) high, standing above the lower part of the letters, the lower a
// stop's (the colon) or a comma's (the semicolon); the glyph at most a third of the ink height
// (4 px at least) wide. An equals sign's lower bar stands above the baseline. Null where the run
// is neither.
QChar ocrTwoDots(const OcrLineInk& ink, const OcrInkRun& run);

// Whether a run is a low mark: within a third of the ink height of the baseline, reaching it, and
// narrower than half the ink height.
bool ocrIsLowMark(const OcrLineInk& ink, const OcrInkRun& run);

// The stop or comma that the low mark nearest column x shows, within half a glyph either side.
// read where there is none, or its shape is neither.
QChar ocrLowMarkNear(const OcrLineInk& ink, int x, QChar read);

// A name's stops in bitmap text ("a.py", "../lib", "util.o"): a small square on the baseline
// between two glyphs a cell apart, narrower than any letter. The model, reading a letter at a
// time, leaves one out ("apy"), takes it for a p ("apppy"), reads it twice ("0,.4") or a cell
// off, onto the glyph beside it, which then holds two characters. Each stop drawn between two
// glyphs within half the ink height either side takes the character read over it alone when that
// is a p and the glyphs beside it have their own (any other letter there is its neighbour's, read
// a cell off); else the mark a glyph beside it holds beside its own character; else a stop is put
// in between two letters or digits, never beside a stop already read. A second stop or comma read
// next to it, over no glyph or over one that holds its own character too, is dropped.
void ocrSettleNameStopsFromInk(std::vector<OcrCtcCharacter>& characters, const OcrLineInk& ink, int cols, int steps,
                               int inputWidth, int lineInputWidth);

// Smoothed text at 11 to 14 px draws a stop and a comma a pixel apart, and the model takes one for
// the other between a number's groups ("9.698,455" for "9,698,455"). A comma's tail hangs below the
// baseline: the ink of the two rows under it comes to at least kOcrCommaTail of the ink of the
// two rows down to it, where a stop's smoothing leaves far less (or, in a serif face, spreads it
// as evenly under its middle row as over it). The stops and commas read in such
// a line, paired in order with the low marks it draws (a pair less than the ink height apart),
// take the mark each shows; a mark left unpaired stays as read. Where the ink breaks a number's grouping (see
// ocrGroupedAlike) and the reading does not, the number stays as read; where both break it, it
// takes the grouping nearest the ink, overruling the ink where it is least sure; and where both
// group it alike, the reading stays if the model scored each of its marks at least kOcrSureMark. A mark outside a
// number of two marks or more ("19,99", "kg,") stays as read.
// line is the crop as read; steps is the reading's length over the input width inputWidth, of
// which the line, scaled, fills lineInputWidth columns.
constexpr double kOcrCommaTail = 0.11;
constexpr float kOcrSureMark = 0.8f;
void ocrSettleStopsAndCommasFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps,
                                    int inputWidth, int lineInputWidth);

// Whether the marks between a number's digit groups (groups: the digits after each mark) are put
// as groups of thousands are: the same mark before every group of three, and another before a last
// group of other than three digits ("1,653,173", "107.495,77"). Numbers of fewer than two marks,
// or whose inner groups are not of three, hold to nothing.
bool ocrGroupedAlike(const QString& marks, const std::vector<int>& groups);
