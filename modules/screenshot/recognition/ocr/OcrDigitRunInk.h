#pragma once

#include "OcrCtcDecoding.h"

#include <opencv2/core.hpp>

#include <vector>

// A bitmap face draws a digit the same, pixel for pixel, in every cell, and the model, reading a
// run of them, loses count: "10:30:00.000000000" reads ".00000000". Runs of ink drawn alike, each
// a cell after the one before (their left edges equally far apart, less than the ink height), are
// one row of the same glyph; so is a bold face's run of touching digits whose columns repeat a
// cell further on, one glyph per cell. Where one digit is read over such a row, in one unbroken
// run of the reading, and fewer of it than the row has glyphs, each glyph no character stands
// over takes that digit. An o or O read over a row of zeros, an l or I over a row of ones, is
// that digit where the row belongs to a number (a digit or a number's mark beside it) and its
// glyph is read as the digit too ("1,oo0"). A digit read is never changed.
//
// The model drops the separator between two digits, or takes it for another sign ("103000",
// "10±30", "2.750.000 00", "33:000"): a colon's ink (two small dots, see ocrTwoDots), a stop's or
// a comma's (ocrLowMarkNear) standing between two glyphs read as digits, less than half the ink
// height from each, takes its mark where nothing, a space or a sign other than a digit is read
// over it; a stop read for a comma, or back, is left to ocrSettleMarksFromInk.
//
// The model reads a run of one digit as one where no blank step falls between two of them
// ("+0000" as "+000"): a row read as two or more of the digit, or as one digit whose steps reach
// over two of its glyphs, is such a run wherever it stands, no other digit in its word. In smoothed text (bitmap false) only such a run is counted, over a row of
// glyphs drawn alike (ocrAlikeGlyphRows), and only on a monospaced line (ocrLinePitch).
// line is the crop as read; steps is the reading's length over the input width inputWidth, of
// which the line, scaled, fills lineInputWidth columns.
void ocrSettleDigitRunsFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps,
                               int inputWidth, int lineInputWidth, bool bitmap = true);
