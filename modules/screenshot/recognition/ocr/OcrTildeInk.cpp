#include "OcrTildeInk.h"

#include "OcrGlyphLending.h"
#include "OcrLineInk.h"

#include <cmath>

void ocrSettleTildesFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps, int inputWidth,
                            int lineInputWidth)
{
    const QString read = QStringLiteral("*^\"\u201c\u201dvw");
    if (steps <= 0 || inputWidth <= 0 || lineInputWidth <= 0)
        return;
    const OcrLineInk ink = ocrLineInk(line);
    if (ink.baseline < 0)
        return;
    // At the small letters' middle or above; where none is read, in the upper half of the ink.
    const int smallTop = ocrSmallLetterTop(characters, ink, line.cols, steps, inputWidth, lineInputWidth);
    auto raised = [&](const OcrInkRun& run) {
        return smallTop >= 0 && smallTop < ink.baseline ? 2 * run.bottom <= smallTop + ink.baseline
                                              : 2 * (ink.baseline - run.bottom) >= ink.height;
    };
    auto isTilde = [&](const OcrInkRun& run) {
        if (run.bottom - run.top + 1 > kOcrTildeRows || run.right - run.left + 1 < 4 || !raised(run))
            return false;
        // The middle row of each column's ink, top down: a wave's crests are where it is highest.
        std::vector<double> middles;
        for (int x = run.left; x <= run.right; ++x) {
            int top = -1;
            int bottom = -1;
            for (int y = run.top; y <= run.bottom; ++y) {
                if (ink.mask.at<uchar>(y, x)) {
                    top = top < 0 ? y : top;
                    bottom = y;
                }
            }
            if (top < 0)
                return false;
            middles.push_back((top + bottom) / 2.0);
        }
        // Up, down, up again from left to right.
        int turns = 0;
        bool rising = true;
        double extreme = middles.front();
        for (const double m : middles) {
            if (rising ? m < extreme : m > extreme) {
                extreme = m;
            } else if (std::abs(m - extreme) >= 1.0) {
                ++turns;
                rising = !rising;
                extreme = m;
            }
        }
        return turns >= 2 && rising;
    };
    ocrSettleOverRuns(characters, ink, line.cols, steps, inputWidth, lineInputWidth, read, QStringLiteral("~"), isTilde);
    // One left out stands clear of the crop's top and reaches down to the small letters' top at
    // least: a wave above it is the line above's descenders, cut by the crop.
    if (smallTop >= 0 && smallTop < ink.baseline)
        ocrPutInOverUnreadRuns(characters, ink, line.cols, steps, inputWidth, lineInputWidth, QStringLiteral("~"),
                               kOcrSureGlyph,
                               [&](const OcrInkRun& run) { return run.top > 0 && run.bottom >= smallTop && isTilde(run); });
}
