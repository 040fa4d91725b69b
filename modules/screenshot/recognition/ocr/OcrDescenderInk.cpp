#include "OcrDescenderInk.h"

#include "OcrLineInk.h"

#include <algorithm>
#include <optional>

void ocrSettleDescendersFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps,
                                int inputWidth, int lineInputWidth)
{
    const QString read = QStringLiteral("9");
    const std::optional<OcrLineInk> found = ocrInkToSettle(characters, line, steps, inputWidth, lineInputWidth, read);
    if (!found)
        return;
    const OcrLineInk& ink = *found;
    const int below = std::max(1, ink.height / 10);
    ocrSettleOverRuns(characters, ink, line.cols, steps, inputWidth, lineInputWidth, read, QStringLiteral("g"),
                      [&](const OcrInkRun& run) { return run.bottom > ink.baseline + below; });
}
