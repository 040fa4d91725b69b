#include "OcrBarInk.h"

#include "OcrInkProfile.h"
#include "OcrLineInk.h"

#include <algorithm>
#include <map>
#include <optional>

void ocrSettleBarsFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps, int inputWidth,
                          int lineInputWidth)
{
    const QString read = QStringLiteral("1Il");
    // A smoothed bar between two pixel columns inks three; a 1's flag, an I's serifs and an l's
    // foot reach further.
    constexpr int kBarWidth = 3;
    // Below the baseline by more than smoothing blurs the foot of a sans-serif l.
    constexpr int kBarDepth = 2;
    const std::optional<OcrLineInk> found = ocrInkToSettle(characters, line, steps, inputWidth, lineInputWidth, read);
    if (!found)
        return;
    const OcrLineInk& ink = *found;
    const bool bitmap = ocrIsBitmapText(line);
    // The top of the line's letters: where most tall runs begin.
    std::map<int, int> tops;
    for (const OcrInkRun& run : ink.runs) {
        if (run.bottom == ink.baseline && 2 * (run.bottom - run.top + 1) >= ink.height)
            ++tops[run.top];
    }
    if (tops.empty())
        return;
    const int top = std::max_element(tops.begin(), tops.end(), [](const auto& a, const auto& b) {
                        return a.second < b.second;
                    })->first;
    auto isBar = [&](const OcrInkRun& run) {
        // A bitmap font's bar, one pixel wide, may end on the baseline: a 1, I or l drawn as
        // narrow shows its flag, serifs or foot beside the stem (a sans-serif face's l and I do
        // not, smoothed or not).
        const int depth = run.right == run.left && bitmap ? 0 : kBarDepth;
        if (run.top > top || run.bottom < ink.baseline + depth || run.right - run.left + 1 > kBarWidth)
            return false;
        for (int y = run.top; y <= run.bottom; ++y) {
            if (ocrRowSpan(ink, run, y).first < 0)
                return false;
        }
        return true;
    };
    ocrSettleOverRuns(characters, ink, line.cols, steps, inputWidth, lineInputWidth, read, QStringLiteral("|"), isBar);
}
