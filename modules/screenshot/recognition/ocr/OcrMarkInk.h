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
// where it points to one side; a per cent sign leans one way, where an X is its own mirror image.
// Each such mark read in bitmap text takes the mark the ink under its steps shows; where the ink
// shows none of them, the reading stays. An O among letters is left alone: a word's, whichever
// font; but an O or o that ends a name after a small letter ("nodeO", "sdao") takes a zero where
// the ink shows one as tall as the line's tallest glyphs; and a zero stays one (a smoothed font's
// zero, drawn without anti-aliasing, is as wide at the top as an O). A semicolon the model left out
// ("int n = 0", "i = 0 n < 100"), its ink with nothing read over it and no colon or semicolon read
// a cell off, is put in.
// line is the crop as read, without the rows added above and below it; steps is the reading's
// length over the input width inputWidth, of which the line, scaled, fills lineInputWidth columns.
void ocrSettleMarksFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps, int inputWidth,
                           int lineInputWidth);

// The mark the ink at column x of the line shows for a character read there (see above): a stop,
// comma, colon or semicolon for any of these, a t or a plus; a stop or comma for a plus, minus,
// star or middle dot read over a low mark on the baseline (a file name's "app.py"); a zero or an O for an O, a zero for
// an o as tall as a zero; a brace
// for a brace, an f or a 3; a per cent sign for an X, an x or an 8 (6x10's rings and slash). The reading where the ink shows none
// of them.
QChar ocrMarkFromInk(const cv::Mat& line, int x, QChar read);
