#pragma once

#include "OcrLineInk.h"

#include <QChar>

// The per cent sign, which the model takes for an X in bitmap text ("XCpu(s)" for "%Cpu(s)"):
// one glyph as tall as the line's tallest on the baseline, at least half as wide as high (a
// brace is narrower), like an X, but its stroke leans one way
// only, with a ring on either side, so the glyph mirrored left to right differs from itself in a
// third of its ink at least; an X is its own mirror image. Null where the run is no per cent sign.
QChar ocrPerCent(const OcrLineInk& ink, const OcrInkRun& run);

// A per cent sign the model read as a digit eight (6x10 draws its rings and slash within a
// digit's cell: "12.58" for "12.5%"): as ocrPerCent, and no row inked across the glyph's width, as
// a 5's top bar or a 2's foot is (the steps of a reading place an 8 a cell off now and then, over
// its neighbour's ink). An 8 is its own mirror image.
QChar ocrPerCentReadAsEight(const OcrLineInk& ink, const OcrInkRun& run);
