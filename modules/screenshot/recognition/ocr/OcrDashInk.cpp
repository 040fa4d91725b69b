#include "OcrDashInk.h"

#include "OcrLineInk.h"

#include <optional>

void ocrSettleDashesFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps, int inputWidth,
                            int lineInputWidth)
{
    const QString read = QStringLiteral(".\u00b7");
    const std::optional<OcrLineInk> found = ocrInkToSettle(characters, line, steps, inputWidth, lineInputWidth, read);
    if (!found)
        return;
    const OcrLineInk& ink = *found;
    auto isDash = [&](const OcrInkRun& run) {
        const int width = run.right - run.left + 1;
        const int height = run.bottom - run.top + 1;
        return width >= 2 * height && double(ink.baseline - run.bottom) >= kOcrDashRaise * double(ink.height)
            && 2 * (ink.baseline - run.top) < ink.height;
    };
    ocrSettleOverRuns(characters, ink, line.cols, steps, inputWidth, lineInputWidth, read, QStringLiteral("-"), isDash);
}
