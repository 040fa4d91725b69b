#include "OcrSerifInk.h"

#include "OcrLineInk.h"
#include "OcrZeroInk.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

// How far the widest row of rows [from, to] reaches left and right past the stem's columns.
std::pair<int, int> reachPastStem(const OcrLineInk& ink, const OcrInkRun& run, int from, int to,
                                  std::pair<int, int> stem)
{
    std::pair<int, int> widest = stem;
    for (int y = from; y <= to; ++y) {
        const std::pair<int, int> span = ocrRowSpan(ink, run, y);
        if (span.first >= 0 && span.second - span.first > widest.second - widest.first)
            widest = span;
    }
    return {stem.first - widest.first, widest.second - stem.second};
}

} // namespace

void ocrSettleSerifedIFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps,
                              int inputWidth, int lineInputWidth)
{
    static const QString read = QStringLiteral("1");
    std::optional<OcrLineInk> ink = ocrInkToSettle(characters, line, steps, inputWidth, lineInputWidth, read);
    if (!ink && steps > 0 && inputWidth > 0 && lineInputWidth > 0
        && std::any_of(characters.begin(), characters.end(), [](const OcrCtcCharacter& c) { return c.text == read; })) {
        // The detector boxes a letter between wide gaps alone ("I" of a listing's column): its own
        // bottom is the baseline, its own top the tallest.
        ink = ocrLineInk(line);
        if (ink->runs.size() != 1)
            return;
        ink->baseline = ink->runs.front().bottom;
    }
    if (!ink)
        return;
    const int tallTop = ocrTallTop(*ink);
    auto isSerifedI = [&](const OcrInkRun& run) {
        const int height = run.bottom - run.top + 1;
        if (std::abs(run.bottom - ink->baseline) > 1 || run.top > tallTop + 1 || height < 6)
            return false;
        const std::pair<int, int> stem = ocrRowSpan(*ink, run, (run.top + run.bottom) / 2);
        // The stem: one stroke in the middle row.
        if (stem.first < 0 || 3 * (stem.second - stem.first + 1) > height)
            return false;
        const int quarter = std::max(1, height / 4);
        for (const auto& [left, right] : {reachPastStem(*ink, run, run.top, run.top + quarter - 1, stem),
                                           reachPastStem(*ink, run, run.bottom - quarter + 1, run.bottom, stem)}) {
            if (left < 1 || right < 1 || std::abs(left - right) > 1)
                return false;
        }
        return true;
    };
    // A 1 in a word with digits is a number's ("0x1F"): small faces blur its flag into a bar.
    auto inNumber = [&characters](size_t i) {
        for (const int step : {-1, 1}) {
            for (size_t k = i + step; k < characters.size() && !characters[k].text.trimmed().isEmpty(); k += step) {
                if (characters[k].text.size() == 1 && characters[k].text.at(0).isDigit())
                    return true;
            }
        }
        return false;
    };
    const std::vector<const OcrInkRun*> runs =
        ocrRunsUnder(characters, *ink, line.cols, steps, inputWidth, lineInputWidth, read);
    for (size_t i = 0; i < characters.size(); ++i) {
        OcrCtcCharacter& c = characters[i];
        if (c.text != read || !runs[i] || inNumber(i) || !isSerifedI(*runs[i]))
            continue;
        c.alternative = c.text;
        c.alternativeScore = c.score;
        c.text = QStringLiteral("I");
    }
}
