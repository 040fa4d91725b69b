#pragma once

#include "OcrCtcDecoding.h"

#include <opencv2/core.hpp>

#include <vector>

// The model drops a space beside a mark now and then in smoothed monospaced text ("-rw-r--r--1
// root" for "-rw-r--r-- 1 root"): a dash stands a cell's width from the next glyph's ink after
// it, like a word's gap. In a monospaced Latin line (its glyphs start whole cells apart: the
// cell pitch), two characters read one after the other over neighbouring runs of ink at least
// kOcrCellSpace pitches of blank apart hold a blank cell between them: a space. Side bearings
// leave less than a pitch blank between neighbouring cells' glyphs. line is the crop as read;
// steps is the reading's length over the input width inputWidth, of which the line, scaled, fills
// lineInputWidth columns.
constexpr double kOcrCellSpace = 1.2;
void ocrSettleCellSpacesFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps,
                                int inputWidth, int lineInputWidth);
