#pragma once

#include "OcrCtcDecoding.h"

#include <opencv2/core.hpp>

#include <vector>

// A bitmap font's tilde ("1.14.10-1~deb12u1") is a small wave, two or three rows high at the
// letters' top, which the model takes for an asterisk, a caret or a double quote. Each of these
// read over a glyph no higher than kOcrTildeRows, at least four columns wide, whose ink rises
// twice across it with a dip between (a caret rises once, a quote is two stems, an asterisk is
// taller) takes the tilde.
constexpr int kOcrTildeRows = 3;
void ocrSettleTildesFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps, int inputWidth,
                            int lineInputWidth);
