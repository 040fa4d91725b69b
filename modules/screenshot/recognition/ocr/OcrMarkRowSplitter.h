#pragma once

#include "OcrTextDetection.h"

#include <opencv2/core.hpp>

// A row of marks under a line of code (the carets of a traceback, the tildes and dashes a compiler
// draws under a word) stands closer to the code than two lines of text do, and the detector
// takes both into one region: the model then reads the code garbled and the marks not at all. A
// level region that reaches over a band of ink rows under its line, parted from it by a blank
// row and ending in one (the next line's letters run on), no
// higher than kOcrMarkRowHeight of that band and holds no run of ink longer than kOcrMarkRowRun of
// its height (an underscore or an underline under the text is one long stroke) ends halfway
// between the two: the marks are left to the reading of mark rows from their ink
// (OcrRuleRowReader).
class OcrMarkRowSplitter
{
public:
    static constexpr double kOcrMarkRowHeight = 0.45;
    static constexpr double kOcrMarkRowRun = 0.4;

    // The region without a row of marks under its line; other regions come back as they are.
    static OcrTextRegion withoutMarkRow(const cv::Mat& bgr, const OcrTextRegion& region);
};
