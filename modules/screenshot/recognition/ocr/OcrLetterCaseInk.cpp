#include "OcrLetterCaseInk.h"

#include "OcrLineInk.h"
#include "OcrZeroInk.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

const QString kSmallLetters = QStringLiteral("cosuvwxz");
// Small letters without an ascender: where they stand tells the line's small-letter height.
const QString kLowLetters = QStringLiteral("acemnorsuvwxz");

// Whether the name around character i (the letters and digits either side, up to a space or a
// mark) holds another capital and a digit: the names of code pages and ports ("Is08859"), where
// the small letters read there are the doubtful ones; "zer0" is no such name.
bool inNameOfCapitals(const std::vector<OcrCtcCharacter>& characters, size_t i)
{
    auto alnum = [&characters](size_t k) {
        return characters[k].text.size() == 1 && characters[k].text.at(0).isLetterOrNumber();
    };
    bool capital = false;
    bool digit = false;
    auto see = [&](size_t k) {
        capital = capital || characters[k].text.at(0).isUpper();
        digit = digit || characters[k].text.at(0).isDigit();
    };
    for (size_t k = i + 1; k < characters.size() && alnum(k); ++k)
        see(k);
    for (size_t k = i; k-- > 0 && alnum(k);)
        see(k);
    return capital && digit;
}

} // namespace

void ocrSettleLetterCaseFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps,
                                int inputWidth, int lineInputWidth)
{
    const QString read = kSmallLetters;
    const std::optional<OcrSettlingInk> settling =
        ocrSettlingInk(characters, line, steps, inputWidth, lineInputWidth, read, kLowLetters);
    if (!settling)
        return;
    const OcrLineInk& ink = settling->ink;
    const int tallTop = settling->tallTop;
    const int tall = settling->tall;
    const std::vector<const OcrInkRun*>& runs = settling->runs;
    const int pitch = ocrLinePitch(ink);
    // The glyph under character i alone, standing on the baseline (or off it by as many rows);
    // none otherwise.
    auto glyphOf = [&](size_t i, int off) -> std::optional<OcrInkRun> {
        // A glyph touching a neighbour ("{x") is measured with it, but for two a cell each.
        const std::optional<OcrInkRun> glyph =
            ocrGlyphUnder(characters, runs, i, ink, line.cols, steps, inputWidth, lineInputWidth, pitch);
        // One stroke top to bottom: ink of the row above reaching into the line (its descenders)
        // stands apart over the glyph it lifts.
        if (glyph && (std::abs(glyph->bottom - ink.baseline) > off || ocrInkBlocks(ink, *glyph).size() != 1))
            return std::nullopt;
        return glyph;
    };
    auto small = [&](const OcrInkRun& run) { return run.bottom - run.top + 1 <= kOcrSmallLetterHeight * tall; };
    bool smallLettersLower = false;
    for (size_t i = 0; i < characters.size() && !smallLettersLower; ++i) {
        // A smoothed face's small letters end a row either side of the baseline as they fall on
        // the pixels.
        const std::optional<OcrInkRun> run = glyphOf(i, 1);
        smallLettersLower = run && kLowLetters.contains(characters[i].text.at(0)) && small(*run);
    }
    // A smoothed face's ascenders ("pcf") stand a row or two over its capitals: a glyph reaching
    // nearer their top than the small letters' is as tall as a capital.
    const int smallTop = ocrSmallLetterTop(characters, ink, line.cols, steps, inputWidth, lineInputWidth);
    auto asTall = [&](const OcrInkRun& run) {
        return run.top <= tallTop + 1 || (smallTop >= 0 && smallTop - run.top >= 2 && 2 * run.top <= tallTop + smallTop);
    };
    for (size_t i = 0; i < characters.size(); ++i) {
        OcrCtcCharacter& c = characters[i];
        const std::optional<OcrInkRun> run = glyphOf(i, 0);
        if (!run || !read.contains(c.text.at(0)) || !smallLettersLower || !asTall(*run)
            || !inNameOfCapitals(characters, i))
            continue;
        ocrTakeReading(c, c.text.at(0).toUpper());
    }
}
