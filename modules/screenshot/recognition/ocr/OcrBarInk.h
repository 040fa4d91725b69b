#pragma once

#include "OcrCtcDecoding.h"

#include <opencv2/core.hpp>

#include <vector>

// The vertical bar of a listing's rules ("||/ Name") the model reads as a 1, I or l. Its ink is
// one straight stroke, at most three columns wide, from the top of the letters to
// below the baseline (to the baseline, one column wide, in a bitmap font); those letters stand on
// the baseline, with a flag, serifs or a foot. Each 1, I or l read over such ink takes the bar, in
// any font, and so does a CJK stroke or a divides sign read there; then a bar left out beside
// its twin is put in (ocrPutInLeftOutMarks).
void ocrSettleBarsFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps, int inputWidth,
                          int lineInputWidth);
