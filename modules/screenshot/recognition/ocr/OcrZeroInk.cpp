/*
 * Tells a zero from the letter O or o by the ink under it, in two separate ways. ocrZeroOrO judges
 * one glyph's shape, by how wide its top and bottom rows are. ocrSettleZeroHeightsFromInk goes
 * over a read line and weighs each oval's height against the line's tall glyphs, then lets the
 * neighbouring characters confirm the change. Where ink and neighbours don't agree, the reading
 * stays.
 */
#include "OcrZeroInk.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

QChar ocrZeroOrO(const OcrLineInk& ink, const OcrInkRun& run, int below)
{
    const int width = run.right - run.left + 1;
    const int height = run.bottom - run.top + 1;
    // With width at least 4 and below the height, the glyph has five rows or more, so the four end
    // rows measured next are distinct.
    if (run.bottom < ink.baseline || run.bottom > ink.baseline + below || 2 * height < ink.height || width < 4
        || width >= height)
        return QChar();
    int ends = 0;
    for (const int y : {run.top, run.top + 1, run.bottom - 1, run.bottom}) {
        const auto [left, right] = ocrRowSpan(ink, run, y);
        if (left < 0)
            return QChar();
        ends += right - left + 1;
    }
    // Zero when the four spans average at most three fifths of the width: at width 5, spans of 3
    // give 60 <= 60, a zero; spans of 4 give 80, an O.
    return 5 * ends <= 3 * 4 * width ? QLatin1Char('0') : QLatin1Char('O');
}

namespace {

// An upright oval: its middle row inked at both sides, its top and bottom rows centred on it.
bool isOval(const OcrLineInk& ink, const OcrInkRun& run)
{
    const int width = run.right - run.left + 1;
    const auto [left, right] = ocrRowSpan(ink, run, (run.top + run.bottom) / 2);
    if (left < 0 || right - left + 1 < width - 1)
        return false;
    for (const int y : {run.top, run.bottom}) {
        const auto [from, to] = ocrRowSpan(ink, run, y);
        // Both sums are doubled centres, so a row's centre may lie up to a quarter of the width
        // off: 2 columns at width 8.
        if (from < 0 || 4 * std::abs(from + to - run.left - run.right) > 2 * width)
            return false;
    }
    return true;
}

} // namespace

bool ocrEndsName(const std::vector<OcrCtcCharacter>& characters, size_t i)
{
    auto letterAt = [&](size_t k) {
        return k < characters.size() && characters[k].text.size() == 1 && characters[k].text.at(0).isLetter();
    };
    return i > 0 && letterAt(i - 1) && characters[i - 1].text.at(0).isLower()
        && (i + 1 == characters.size() || characters[i + 1].text.trimmed().isEmpty()
            || QStringLiteral(",;:)").contains(characters[i + 1].text));
}

void ocrSettleZeroHeightsFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps,
                                 int inputWidth, int lineInputWidth, bool bitmap)
{
    const QString read = bitmap ? QStringLiteral("0") : QStringLiteral("0o");
    const std::optional<OcrSettlingInk> settling =
        ocrSettlingInk(characters, line, steps, inputWidth, lineInputWidth, read, read);
    if (!settling)
        return;
    const OcrLineInk& ink = settling->ink;
    // Left to right, so a character's tests see the settled reading of the one before it.
    for (size_t i = 0; i < characters.size(); ++i) {
        OcrCtcCharacter& c = characters[i];
        const OcrInkRun* run = settling->runs[i];
        // Round glyphs of smoothed faces reach a row below the baseline.
        if (c.text.size() != 1 || !read.contains(c.text.at(0)) || !run || std::abs(run->bottom - ink.baseline) > 1)
            continue;
        const int height = run->bottom - run->top + 1;
        const int width = run->right - run->left + 1;
        // Width may equal height here, as a small o is often round.
        if (width > height || width < 3 || 2 * height < settling->tall || !isOval(ink, *run))
            continue;
        QChar shown;
        // A zero among digits and marks is a number's, whatever the ink.
        const bool afterName = i > 0 && characters[i - 1].text.size() == 1
            && (characters[i - 1].text.at(0).isLetter() || characters[i - 1].text.at(0) == u'.');
        const bool beforeDigit = i + 1 < characters.size() && characters[i + 1].text.size() == 1
            && characters[i + 1].text.at(0).isDigit();
        // With tall at 20, a height of 17 still makes an o, 18 stays a zero.
        if (c.text.at(0) == u'0' && afterName && !beforeDigit && height <= kOcrSmallLetterHeight * settling->tall)
            shown = QLatin1Char('o');
        else if (c.text.at(0) == u'o' && run->top <= settling->tallTop + 1 && ocrEndsName(characters, i))
            shown = QLatin1Char('0');
        if (shown.isNull())
            continue;
        ocrTakeReading(c, shown);
    }
}
