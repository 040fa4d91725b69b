#pragma once

#include "OcrCtcDecoding.h"

#include <opencv2/core.hpp>

#include <vector>

// A smoothed face's dash is a short bar a pixel or two high, and the model takes one standing
// first in a diff's row ("-        x = 0x0B;", "--- a/flags.c") for a stop: the copied diff no
// longer says what it removed. A stop or middle dot read over a run at least twice as wide as
// high whose bottom stands at least kOcrDashRaise of the ink height above the baseline (a stop
// sits on it) and whose top is below the letters' top half (an overline, a tilde) takes the dash.
constexpr double kOcrDashRaise = 0.2;
void ocrSettleDashesFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps, int inputWidth,
                            int lineInputWidth);

// The model leaves out now and then a dash that starts a line ("-gamma two" read "gamma two"), most
// in a small smoothed face light on dark. A line whose first run nothing is read over, and no
// character before its second, and that run is a dash's bar (at least twice as wide as high, a
// third of the small letters' height at most, its middle a quarter of that height from theirs at
// most) no wider than the ink is high, starts with the dash.
void ocrPutInLeadingDash(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps, int inputWidth,
                         int lineInputWidth);

// A bold bitmap face draws its dash across the whole cell: "--" is one bar, joined to the r
// beside it ("-rw-r--r--"), and the model reads one dash, a long dash or none over it. Columns
// whose only ink is one bar at most kOcrDashBarRows high, in the rows most such columns of the
// line hold and where a dash stands (see ocrSettleDashesFromInk), side by side over at least a
// cell of the line's pitch (ocrBitmapPitch, else ocrLinePitch), hold as many dashes as whole
// cells they span; over half a cell, one. Where fewer dashes, a long dash, or a mark no bar alone
// makes (a plus, a comma, a stop) are read over them and nothing else, they read that many
// dashes. Called for bitmap text.
constexpr int kOcrDashBarRows = 2;
void ocrCountBarDashes(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps, int inputWidth,
                       int lineInputWidth);

// A diff's header ("--- a/flags.c", "+++ b/flags.c") and code's "||": their marks stand a column
// or a cell apart, drawn alike, and the model reads two where three stand, one bar for two. Runs
// side by side that hold the same mark (ocrAlikeGlyph), a blank narrower than half the ink height
// between them or, in a bitmap face, a cell of the line's pitch from one left edge to the next,
// are one group; where fewer dashes, pluses or bars are read over it than it has runs, each run
// no character stands over takes the mark. Called as dashes and as bars are settled.
void ocrPutInLeftOutMarks(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps, int inputWidth,
                          int lineInputWidth);
