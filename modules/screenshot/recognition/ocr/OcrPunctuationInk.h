#pragma once

#include "OcrCtcDecoding.h"

#include <QChar>

#include <opencv2/core.hpp>

#include <vector>

// Bitmap fonts draw some marks a pixel or two apart, and the model, reading a letter at a time,
// takes one for the other: the stop and the comma ("$928.294.32" for "$928,294.32"), the colon
// and the semicolon, the digit zero and the letter O, a brace and an f or a 3. The picture tells
// them apart: a comma's ink runs below the baseline and its tail hooks left; a stop sits on the
// baseline, or hangs below it as evenly as it stands above (7x13 draws a small cross). A colon is
// two small dots one above the other, parted by blank rows (in 6x13 two small crosses, read as a
// t or a plus: "httpst//"); a semicolon's lower one is a comma. A zero is an oval, narrow at top
// and bottom, where the O stands on straight sides; a brace is alike above and below its middle,
// where it points to one side.
// Each such mark read in bitmap text takes the mark the ink under its steps shows; where the ink
// shows none of them, the reading stays. An O among letters is left alone: a word's, whichever
// font; and a zero stays one (a smoothed font's zero, drawn without anti-aliasing, is as wide at
// the top as an O).
// line is the crop as read, without the rows added above and below it; steps is the reading's
// length over the input width inputWidth, of which the line, scaled, fills lineInputWidth columns.
void ocrSettleMarksFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps, int inputWidth,
                           int lineInputWidth);

// The line's column under the middle of a character's steps, for a line cols columns wide read
// as above.
int ocrCharacterColumn(const OcrCtcCharacter& c, int cols, int steps, int inputWidth, int lineInputWidth);

// The vertical bar of a listing's rules ("||/ Name") the model reads as a 1, I or l. Its ink is
// one straight stroke, at most three columns wide, from the top of the letters to
// below the baseline (to the baseline, one column wide, in a bitmap font); those letters stand on
// the baseline, with a flag, serifs or a foot. Each 1, I or l read over such ink takes the bar, in
// any font.
void ocrSettleBarsFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps, int inputWidth,
                          int lineInputWidth);

// A bitmap font's tilde ("1.14.10-1~deb12u1") is a small wave, two or three rows high at the
// letters' top, which the model takes for an asterisk, a caret or a double quote. Each of these
// read over a glyph no higher than kOcrTildeRows, at least four columns wide, whose ink rises
// twice across it with a dip between (a caret rises once, a quote is two stems, an asterisk is
// taller) takes the tilde.
constexpr int kOcrTildeRows = 3;
void ocrSettleTildesFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps, int inputWidth,
                            int lineInputWidth);

// One line's reading with what it was read from: the crop as read (without the rows added above
// and below), and the reading's length steps over the input width inputWidth, of which the line,
// scaled, fills lineInputWidth columns.
struct OcrLineReading {
    std::vector<OcrCtcCharacter> characters;
    cv::Mat line;
    int steps = 0;
    int inputWidth = 0;
    int lineInputWidth = 0;
};

// A terminal draws each character of a font the same wherever it stands; the model reads a glyph
// alone in a column (a size's "0", a pid) far worse than the same glyph in a word, and leaves it
// out or takes it for an O. A letter or digit read at least kOcrSureGlyph whose glyph has its run
// of inked columns to itself lends its reading to the glyphs drawn like it (their ink alike to a
// quarter of its inked pixels, as the crops resample it, and clearly nearer than any other
// letter's): one read below kOcrUnsureGlyph as a character outside ASCII ("θ", "Ｏ") takes it,
// and so does a letter outside a word (a word's gap apart, or beside no letter) whose runner-up
// is that digit ("O" read for "0"); one the model left out, a word's gap apart in a Latin line, is put in (a line
// read empty whose only glyph it is reads it). Ink that readings give two letters for lends
// nothing.
constexpr float kOcrSureGlyph = 0.95f;
constexpr float kOcrUnsureGlyph = 0.9f;
void ocrSettleGlyphsFromInk(std::vector<OcrLineReading>& readings);

// Whether a line is an icon rather than text (a window's title-bar icon the detector took for a
// letter): ink no wider than one glyph, a cell at most kOcrIconWidth times as wide as high, of
// which at least kOcrIconColourShare lies off the blend between the ground and the ink's
// strongest colour. A glyph of text is one colour, smoothed towards the ground; an icon has
// several. Window buttons side by side, each a square framed all round, are no text either.
constexpr double kOcrIconWidth = 1.5;
constexpr double kOcrIconColourShare = 0.4;
bool ocrIsIconInk(const cv::Mat& line);

// The mark the ink at column x of the line shows for a character read there (see above): a stop,
// comma, colon or semicolon for any of these, a t or a plus; a zero or an O for an O; a brace
// for a brace, an f or a 3. The reading where the ink shows none of them.
QChar ocrMarkFromInk(const cv::Mat& line, int x, QChar read);
