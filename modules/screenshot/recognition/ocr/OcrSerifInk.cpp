#include "OcrSerifInk.h"

#include "OcrLineInk.h"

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
                              int inputWidth, int lineInputWidth, bool bitmap)
{
    static const QString read = QStringLiteral("1Il|");
    std::optional<OcrSettlingInk> settling =
        ocrSettlingInk(characters, line, steps, inputWidth, lineInputWidth, read, read);
    if (!settling && steps > 0 && inputWidth > 0 && lineInputWidth > 0
        && std::any_of(characters.begin(), characters.end(), [](const OcrCtcCharacter& c) {
               return c.text.size() == 1 && read.contains(c.text.at(0));
           })) {
        // The detector boxes a letter between wide gaps alone ("I" of a listing's column): its own
        // bottom is the baseline, its own top the tallest.
        OcrLineInk lone = ocrLineInk(line);
        if (lone.runs.size() != 1)
            return;
        lone.baseline = lone.runs.front().bottom;
        settling = ocrSettlingInk(std::move(lone), characters, line.cols, steps, inputWidth, lineInputWidth, read);
    }
    if (!settling)
        return;
    const OcrLineInk& ink = settling->ink;
    const int tallTop = settling->tallTop;
    const std::vector<const OcrInkRun*>& runs = settling->runs;
    // How far the top and the bottom quarter reach past the stem, each way; null where the run is
    // no stroke on the baseline as tall as the tallest glyph.
    auto bars = [&](const OcrInkRun& run) -> std::optional<std::pair<std::pair<int, int>, std::pair<int, int>>> {
        const int height = run.bottom - run.top + 1;
        if (std::abs(run.bottom - ink.baseline) > 1 || run.top > tallTop + 1 || height < 6)
            return std::nullopt;
        const std::pair<int, int> stem = ocrRowSpan(ink, run, (run.top + run.bottom) / 2);
        // The stem: one stroke in the middle row.
        if (stem.first < 0 || 3 * (stem.second - stem.first + 1) > height)
            return std::nullopt;
        const int quarter = std::max(1, height / 4);
        return std::make_pair(reachPastStem(ink, run, run.top, run.top + quarter - 1, stem),
                              reachPastStem(ink, run, run.bottom - quarter + 1, run.bottom, stem));
    };
    auto even = [](std::pair<int, int> reach) {
        return reach.first >= 1 && reach.second >= 1 && std::abs(reach.first - reach.second) <= 1;
    };
    // A 1's flag: a row of its upper half reaching two columns or more left of its stem and none
    // right of it. A smoothed face blurs the flag's top into a bar as wide as an I's.
    auto flagged = [&](const OcrInkRun& run) {
        const int middle = (run.top + run.bottom) / 2;
        const std::pair<int, int> stem = ocrRowSpan(ink, run, middle);
        for (int y = run.top; y < middle; ++y) {
            const std::pair<int, int> span = ocrRowSpan(ink, run, y);
            if (span.first >= 0 && stem.first - span.first >= 2 && span.second <= stem.second)
                return true;
        }
        return false;
    };
    auto isSerifedI = [&](const OcrInkRun& run) {
        const auto reach = bars(run);
        return reach && even(reach->first) && even(reach->second) && !flagged(run);
    };
    // A T: its bar reaches both ways at the top alone; the I read for it (or an l or a bar) has
    // a foot or none at all.
    auto isT = [&](const OcrInkRun& run, int x) {
        // The T leads its run, its bar the first stroke of the run's top row, over the character's
        // column: in a bold face it touches the letter after it ("Tr").
        OcrInkRun glyph = run;
        for (int x = run.left; x <= run.right && ink.mask.at<uchar>(run.top, x); ++x)
            glyph.right = x;
        glyph.bottom = glyph.top;
        for (int y = glyph.top; y <= run.bottom; ++y) {
            if (ocrRowSpan(ink, glyph, y).first >= 0)
                glyph.bottom = y;
        }
        const auto reach = bars(glyph);
        return ink.mask.at<uchar>(run.top, run.left) && x <= glyph.right + 2 && reach && even(reach->first) && reach->second.first <= 0
            && reach->second.second <= 0;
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
    // A 1 opening a name before a small letter no number holds ("1s08859" for "ISO8859"): no hex
    // digit, no x of a size.
    auto opensName = [&characters](size_t i) {
        auto alnum = [&characters](size_t k) {
            return k < characters.size() && characters[k].text.size() == 1 && characters[k].text.at(0).isLetterOrNumber();
        };
        if ((i > 0 && alnum(i - 1)) || !alnum(i + 1))
            return false;
        const QChar next = characters[i + 1].text.at(0);
        return next >= u'g' && next <= u'z' && next != u'x';
    };
    for (size_t i = 0; i < characters.size(); ++i) {
        OcrCtcCharacter& c = characters[i];
        if (c.text.size() != 1 || !read.contains(c.text.at(0)) || !runs[i])
            continue;
        QString shown;
        if (c.text == QLatin1String("1") && (!inNumber(i) || opensName(i)) && isSerifedI(*runs[i]))
            shown = QStringLiteral("I");
        else if (bitmap && c.text != QLatin1String("1")
                 && isT(*runs[i], ocrCharacterColumn(c, line.cols, steps, inputWidth, lineInputWidth)))
            shown = QStringLiteral("T");
        if (shown.isEmpty())
            continue;
        ocrTakeReading(c, shown);
    }
}
