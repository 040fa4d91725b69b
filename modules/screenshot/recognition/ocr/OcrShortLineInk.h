#pragma once

#include "OcrGlyphLending.h"
#include "OcrTextDetection.h"

#include <QList>

#include <vector>

// A line no wider than kOcrShortLineWidth times its height holds one to three glyphs ("a", "-d",
// "3 a").
constexpr double kOcrShortLineWidth = 4.0;

// A short line in a smoothed face, first or last in a window's row, gets a box from the detector
// that reaches over the window's border (a column of one colour down the whole box) and past the
// picture's edge, and the model reads the border as a "1" or "|" before the line: "17", "l a".
// A level region no wider than kOcrShortLineWidth times its height is cut after the last column
// before its ink that is inked over all its rows within the picture, and before the first such
// column after its ink; the rest of the region stays as it is. Other regions come back as they are.
QList<OcrTextRegion> ocrCutShortLinesAtBorders(const cv::Mat& bgr, QList<OcrTextRegion> regions);

// A line of one to three glyphs gives the model no context, and it reads a Latin letter or digit
// as a Chinese character, a full-width form, a Cyrillic or an accented letter ("3 a" read "З ａ",
// "e" read "é", "12" read "12 個"). Where at least kOcrLatinShare of the glyphs of the readings
// longer than kOcrShortLineGlyphs are Latin (nothing past Latin Extended-A and the general
// punctuation; a longer misread line may hold a few others), each character of a reading of at
// most kOcrShortLineGlyphs glyphs that is no ASCII takes its full-width form's ASCII, else its
// ASCII runner-up. Nothing is left out, and Han, kana and Hangul stay as read: a table's Chinese
// headings and names among Latin figures are short readings too.
constexpr qsizetype kOcrShortLineGlyphs = 3;
constexpr double kOcrLatinShare = 0.9;
void ocrSettleShortLatinLines(std::vector<OcrLineReading>& readings);
