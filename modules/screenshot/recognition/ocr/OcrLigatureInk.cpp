#include "OcrLigatureInk.h"

#include "OcrLineInk.h"

#include <algorithm>
#include <optional>

namespace {

// The strokes of a run that reach from row top down to the baseline unbroken, left to right, as
// their first and last column.
std::vector<std::pair<int, int>> tallStrokes(const OcrLineInk& ink, const OcrInkRun& run, int top)
{
    std::vector<std::pair<int, int>> strokes;
    for (int x = run.left; x <= run.right; ++x) {
        bool whole = true;
        for (int y = top; y <= ink.baseline && whole; ++y)
            whole = ink.mask.at<uchar>(y, x) != 0;
        if (!whole)
            continue;
        if (!strokes.empty() && strokes.back().second == x - 1)
            strokes.back().second = x;
        else
            strokes.emplace_back(x, x);
    }
    return strokes;
}

// Whether the run's ink on the baseline lies within the strokes alone.
bool standsOnStrokesAlone(const OcrLineInk& ink, const OcrInkRun& run, const std::vector<std::pair<int, int>>& strokes)
{
    for (int x = run.left; x <= run.right; ++x) {
        if (!ink.mask.at<uchar>(ink.baseline, x))
            continue;
        // A smoothed stroke spreads a column either side.
        const bool inStroke = std::any_of(strokes.begin(), strokes.end(),
                                          [x](const auto& s) { return x >= s.first - 1 && x <= s.second + 1; });
        if (!inStroke)
            return false;
    }
    return true;
}

} // namespace

void ocrSettleLigaturesFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps,
                               int inputWidth, int lineInputWidth)
{
    const QString f = QStringLiteral("f");
    const std::optional<OcrSettlingInk> settling =
        ocrSettlingInk(characters, line, steps, inputWidth, lineInputWidth, f, f);
    if (!settling || settling->ink.baseline < 0)
        return;
    const OcrLineInk& ink = settling->ink;
    // The f's stem starts under its hook: a row below the tallest glyphs' top, where an i's stem
    // (its dot apart) stands lower still.
    const int top = settling->tallTop + 1;
    if (top >= ink.baseline)
        return;
    const std::vector<const OcrInkRun*>& runs = settling->runs;
    auto over = [&runs](const OcrInkRun* run) { return std::count(runs.begin(), runs.end(), run); };
    std::vector<OcrCtcCharacter> added;
    for (size_t k = 0; k + 1 < ink.runs.size(); ++k) {
        const OcrInkRun& run = ink.runs[k];
        int fs = 0;
        int last = -1;
        bool others = false;
        for (size_t i = 0; i < characters.size(); ++i) {
            if (runs[i] != &run || characters[i].text == QLatin1String(" "))
                continue;
            if (characters[i].text == f) {
                ++fs;
                last = int(i);
            } else {
                others = true;
            }
        }
        if (fs == 0 || others || size_t(last) + 1 >= characters.size())
            continue;
        // The letter read next is the next glyph's alone: the l was not read a glyph late.
        const size_t next = size_t(last) + 1;
        if (runs[next] != &ink.runs[k + 1] || over(&ink.runs[k + 1]) != 1)
            continue;
        // The fs read one after another up to the last: a step may place the first over the glyph before.
        int read = 0;
        for (int i = last; i >= 0 && characters[size_t(i)].text == f; --i)
            ++read;
        // One stroke more than the fs, the last ending the glyph.
        const std::vector<std::pair<int, int>> strokes = tallStrokes(ink, run, top);
        if (int(strokes.size()) != read + 1 || strokes.back().second < run.right - 1
            || !standsOnStrokesAlone(ink, run, strokes))
            continue;
        OcrCtcCharacter l = characters[size_t(last)];
        l.text = QStringLiteral("l");
        l.firstStep = l.lastStep = characters[size_t(last)].lastStep;
        l.alternative.clear();
        l.alternativeScore = 0.0f;
        added.push_back(l);
    }
    ocrInsertInOrder(characters, added);
}
