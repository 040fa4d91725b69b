#pragma once

#include "OcrInkProfile.h"

#include <opencv2/core.hpp>

// X draws a bitmap face's bold by overstrike: each glyph OR-ed with itself a pixel to the right.
// In a narrow cell the stems of m and w then fill the cell, and neighbouring glyphs touch across
// its edge: the model reads "year" as "yer", "came" as "cawe". The same line with a column of
// ground between its cells shows where each glyph ends.
class OcrOverstrikeInk
{
public:
    // Whether a crop's text is drawn so: bitmap text with enough ink, nearly every horizontal run
    // of it at least two pixels long (a regular face's stems are one), runs cut by the crop's
    // sides aside.
    static bool drawnByOverstrike(const cv::Mat& crop, const OcrInkProfile& ink);

    // The crop with a column of ground before each cell of its face: the pitch and the column
    // where cells start are those across which the fewest pixels of ink join. Empty where no
    // pitch stands out.
    static cv::Mat cellsApart(const cv::Mat& crop, const OcrInkProfile& ink);
};
