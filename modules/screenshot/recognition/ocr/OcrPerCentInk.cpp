#include "OcrPerCentInk.h"

#include <opencv2/core.hpp>

#include <algorithm>

QChar ocrPerCent(const OcrLineInk& ink, const OcrInkRun& run)
{
    // One glyph, narrower than high (a bold font's letters touch, and a run of them is no sign),
    // but half as wide as high at least (a brace is narrower).
    const int width = run.right - run.left + 1;
    const int height = run.bottom - run.top + 1;
    if (run.bottom != ink.baseline || 4 * width > 3 * height || 2 * width < height)
        return QChar();
    int top = run.top;
    for (const OcrInkRun& other : ink.runs) {
        if (other.bottom == ink.baseline)
            top = std::min(top, other.top);
    }
    if (run.top > top + 1)
        return QChar();
    const cv::Mat glyph = ocrGlyphInk(ink, run);
    cv::Mat mirrored;
    cv::flip(glyph, mirrored, 1);
    const int inked = cv::countNonZero(glyph);
    return inked > 0 && 3 * cv::countNonZero(glyph != mirrored) >= inked ? QLatin1Char('%') : QChar();
}

QChar ocrPerCentReadAsEight(const OcrLineInk& ink, const OcrInkRun& run)
{
    const cv::Mat glyph = ocrGlyphInk(ink, run);
    for (int y = 0; y < glyph.rows; ++y) {
        if (cv::countNonZero(glyph.row(y)) == glyph.cols)
            return QChar();
    }
    return ocrPerCent(ink, run);
}
