#pragma once

#include "OcrCtcDecoding.h"

#include <opencv2/core.hpp>

#include <vector>

// The model drops a space beside a mark now and then in monospaced text ("-rw-r--r--1
// root" for "-rw-r--r-- 1 root", "(k<64)", "i =0", "@@-2,6"). In a monospaced Latin line (its
// glyphs start whole cells apart: the cell pitch), two characters read one after the other over
// neighbouring runs of ink with a blank cell between them have a space between them: the runs
// stand at least kOcrCellSpace pitches of blank apart, or, glyphs of a cell each about a pitch of
// blank apart, their middles stand at least kOcrCellMiddles pitches apart. Side bearings leave
// less than a pitch blank between neighbouring cells' glyphs. A mark whose step falls in the
// blank beside its glyph stands over the glyph its order among the characters gives. line is the
// crop as read; steps is the reading's length over the input width inputWidth, of which the
// line, scaled, fills lineInputWidth columns.
constexpr double kOcrCellSpace = 1.2;
// Two glyphs of a cell each whose middles stand kOcrCellMiddles pitches apart or more.
constexpr double kOcrCellMiddles = 1.5;
// In a bitmap face (bitmap) the pitch is ocrBitmapPitch; a line with none (a proportional face
// drawn sharp) keeps its spaces as read.
void ocrSettleCellSpacesFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps,
                                int inputWidth, int lineInputWidth, bool bitmap);
