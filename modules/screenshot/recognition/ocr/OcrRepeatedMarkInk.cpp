#include "OcrRepeatedMarkInk.h"

#include "OcrGlyphLending.h"
#include "OcrLineInk.h"

#include <algorithm>
#include <optional>

void ocrSettleRepeatedMarksFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps,
                                   int inputWidth, int lineInputWidth)
{
    const std::optional<OcrLineInk> ink =
        ocrInkToSettle(characters, line, steps, inputWidth, lineInputWidth, kOcrRepeatedMarks);
    if (!ink)
        return;
    const std::vector<const OcrInkRun*> under =
        ocrRunsUnder(characters, *ink, line.cols, steps, inputWidth, lineInputWidth, kOcrRepeatedMarks);
    // Per run, the characters read over it, spaces aside.
    std::vector<std::vector<size_t>> over(ink->runs.size());
    for (size_t i = 0; i < characters.size(); ++i) {
        if (under[i] && !characters[i].text.trimmed().isEmpty())
            over[size_t(under[i] - ink->runs.data())].push_back(i);
    }
    // The mark each run is read as alone; the letter or digit, or nothing.
    auto readAs = [&](size_t k) -> QString {
        return over[k].size() == 1 ? characters[over[k].front()].text : QString();
    };
    // The row of glyphs drawn alike a cell apart that each run stands in.
    std::vector<size_t> rowOf(ink->runs.size());
    for (const auto& [first, last] : ocrSameGlyphRows(*ink)) {
        for (size_t k = first; k <= last; ++k)
            rowOf[k] = first;
    }
    // The mark each run's glyph is read as somewhere on the line, by a character standing right
    // over it: one the steps put a cell aside lends nothing.
    std::vector<QString> lent(ink->runs.size());
    for (size_t k = 0; k < ink->runs.size(); ++k) {
        const QString mark = readAs(k);
        if (mark.size() != 1 || !kOcrRepeatedMarks.contains(mark.at(0))
            || ocrRunUnder(*ink, ocrCharacterColumn(characters[over[k].front()], line.cols, steps, inputWidth,
                                                    lineInputWidth))
                != &ink->runs[k])
            continue;
        for (size_t twin = 0; twin < ink->runs.size(); ++twin) {
            if (lent[twin].isEmpty() && ocrSameGlyph(*ink, ink->runs[k], ink->runs[twin]))
                lent[twin] = mark;
        }
    }
    std::vector<bool> rowRead(ink->runs.size(), false);
    for (size_t k = 0; k < ink->runs.size(); ++k) {
        const QString read = readAs(k);
        if (lent[k].isEmpty() || read.size() != 1 || !(read == lent[k] || read.at(0).isLetter()))
            continue;
        rowRead[rowOf[k]] = true;
        if (read == lent[k])
            continue;
        OcrCtcCharacter& c = characters[over[k].front()];
        c.alternative = c.text;
        c.alternativeScore = c.score;
        c.text = lent[k];
    }
    // A row read as fewer of the mark than it has glyphs, counting those read right beside it
    // (the steps put a character a cell off now and then), gets the mark over the glyphs nothing
    // was read over.
    std::vector<OcrCtcCharacter> added;
    for (const auto& [first, last] : ocrSameGlyphRows(*ink)) {
        if (lent[first].isEmpty() || !rowRead[first])
            continue;
        size_t low = characters.size();
        size_t high = 0;
        for (size_t k = first; k <= last; ++k) {
            for (const size_t i : over[k]) {
                low = std::min(low, i);
                high = std::max(high, i);
            }
        }
        while (low > 0 && characters[low - 1].text == lent[first])
            --low;
        while (high + 1 < characters.size() && characters[high + 1].text == lent[first])
            ++high;
        size_t read = high - low + 1;
        for (size_t k = first; k <= last && read <= last - first; ++k) {
            if (over[k].empty()) {
                const int step = ocrRunStep(ink->runs[k], line.cols, steps, inputWidth, lineInputWidth);
                added.push_back({lent[k], step, step, kOcrSureGlyph});
                ++read;
            }
        }
    }
    ocrInsertInOrder(characters, added);
}

namespace {

// Whether the run's ink, shifted a pitch left, lies on itself: the glyph of its first cells drawn
// again in the next ones.
bool repeatsItself(const OcrLineInk& ink, const OcrInkRun& run, int pitch)
{
    const int width = run.right - run.left + 1 - pitch;
    if (width <= 0)
        return false;
    const cv::Rect first(run.left, run.top, width, run.bottom - run.top + 1);
    const cv::Mat inkA = ink.mask(first) != 0;
    const cv::Mat inkB = ink.mask(first + cv::Point(pitch, 0)) != 0;
    cv::Mat differ;
    cv::bitwise_xor(inkA, inkB, differ);
    return 5 * cv::countNonZero(differ) <= std::max(cv::countNonZero(inkA), cv::countNonZero(inkB));
}

} // namespace

void ocrCountTouchingMarks(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps, int inputWidth,
                           int lineInputWidth, bool bitmap)
{
    const std::optional<OcrLineInk> ink =
        ocrInkToSettle(characters, line, steps, inputWidth, lineInputWidth, kOcrTouchingMarks);
    if (!ink)
        return;
    const int pitch = bitmap ? ocrBitmapPitch(*ink) : ocrLinePitch(*ink);
    if (pitch <= 0)
        return;
    const std::vector<const OcrInkRun*> under =
        ocrRunsUnder(characters, *ink, line.cols, steps, inputWidth, lineInputWidth, kOcrTouchingMarks);
    std::vector<int> readOver(ink->runs.size(), 0);
    for (size_t i = 0; i < characters.size(); ++i) {
        if (under[i] && !characters[i].text.trimmed().isEmpty())
            ++readOver[size_t(under[i] - ink->runs.data())];
    }
    std::vector<bool> dropped(characters.size(), false);
    std::vector<OcrCtcCharacter> added;
    for (size_t i = 0; i < characters.size(); ++i) {
        const QString& text = characters[i].text;
        if (!under[i] || text.size() != 1 || !kOcrTouchingMarks.contains(text.at(0))
            || readOver[size_t(under[i] - ink->runs.data())] != 1)
            continue;
        const OcrInkRun& run = *under[i];
        const int width = run.right - run.left + 1;
        // n glyphs of the mark span n - 1 pitches and a glyph, which fills most of its cell.
        const int cells = (width + pitch / 3) / pitch;
        // A bar repeats itself at any shift ("+" drawn wide in a proportional face): the glyph
        // must do so at the pitch only.
        if (cells < 2 || width > cells * pitch + 1 || !repeatsItself(*ink, run, pitch)
            || repeatsItself(*ink, run, pitch + 2) || (pitch > 3 && repeatsItself(*ink, run, pitch - 2)))
            continue;
        dropped[i] = true;
        for (int cell = 0; cell < cells; ++cell) {
            const int middle = run.left + (2 * cell + 1) * width / (2 * cells);
            const int step = ocrRunStep(OcrInkRun{middle, middle, 0, 0}, line.cols, steps, inputWidth, lineInputWidth);
            added.push_back({text, step, step, kOcrSureGlyph});
        }
    }
    if (!added.empty())
        ocrReplaceInOrder(characters, dropped, added);
}
