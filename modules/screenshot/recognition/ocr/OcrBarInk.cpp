#include "OcrBarInk.h"

#include "OcrDashInk.h"
#include "OcrInkProfile.h"
#include "OcrLineInk.h"

#include <algorithm>
#include <map>
#include <optional>

namespace {

void settleBars(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps, int inputWidth,
                int lineInputWidth)
{
    // Beside the letters, the model takes a bar for a CJK stroke, a divides sign or a down arrow
    // now and then.
    const QString read = QStringLiteral("1Il\u4e28\u2223\uff5c\u2193");
    // A smoothed bar between two pixel columns inks three; a 1's flag, an I's serifs and an l's
    // foot reach further.
    constexpr int kBarWidth = 3;
    // Below the baseline by more than smoothing blurs the foot of a sans-serif l.
    constexpr int kBarDepth = 2;
    const std::optional<OcrLineInk> found = ocrInkToSettle(characters, line, steps, inputWidth, lineInputWidth, read);
    if (!found)
        return;
    OcrLineInk ink = *found;
    // Brackets and bars reach below the letters; in code they may outnumber them ("if (a || b)
    // {"), and the line's baseline is then theirs. The letters' own is where most letters and
    // digits read over tall ink end (those that may be bars, and those with descenders, left out).
    std::map<int, int> letterEnds;
    for (const OcrCtcCharacter& c : characters) {
        if (c.text.size() != 1 || c.text.at(0).unicode() >= 128 || !c.text.at(0).isLetterOrNumber()
            || QStringLiteral("1Ilgjpqy").contains(c.text.at(0)))
            continue;
        const OcrInkRun* run = ocrRunUnder(ink, ocrCharacterColumn(c, line.cols, steps, inputWidth, lineInputWidth));
        if (run && 2 * (run->bottom - run->top + 1) >= ink.height)
            ++letterEnds[run->bottom];
    }
    const auto letterBaseline = std::max_element(letterEnds.begin(), letterEnds.end(), [](const auto& a, const auto& b) {
        return a.second < b.second;
    });
    if (letterBaseline != letterEnds.end() && letterBaseline->second >= 2)
        ink.baseline = letterBaseline->first;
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
        // A bitmap font's bar, a straight stroke, may end on the baseline: a 1, I or l shows its
        // flag, serifs or foot beside the stem (a sans-serif face's l and I do not, smoothed or
        // not). A smoothed bar may start a row below the letters' top.
        bool straight = true;
        for (int y = run.top; y <= run.bottom; ++y) {
            const std::pair<int, int> span = ocrRowSpan(ink, run, y);
            if (span.first < 0)
                return false;
            straight = straight && span == std::pair<int, int>(run.left, run.right);
        }
        const int depth = straight && bitmap ? 0 : kBarDepth;
        return run.top <= top + (bitmap ? 0 : 1) && run.bottom >= ink.baseline + depth
            && run.right - run.left + 1 <= kBarWidth;
    };
    ocrSettleOverRuns(characters, ink, line.cols, steps, inputWidth, lineInputWidth, read, QStringLiteral("|"), isBar);
}

} // namespace

void ocrSettleBarsFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps, int inputWidth,
                          int lineInputWidth)
{
    settleBars(characters, line, steps, inputWidth, lineInputWidth);
    ocrPutInLeftOutMarks(characters, line, steps, inputWidth, lineInputWidth);
}
