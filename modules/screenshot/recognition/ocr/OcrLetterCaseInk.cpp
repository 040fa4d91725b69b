#include "OcrLetterCaseInk.h"

#include "OcrLineInk.h"
#include "OcrZeroInk.h"

#include <algorithm>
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
    const std::optional<OcrLineInk> ink = ocrInkToSettle(characters, line, steps, inputWidth, lineInputWidth, read);
    if (!ink)
        return;
    const int tallTop = ocrTallTop(*ink);
    const int tall = ink->baseline - tallTop + 1;
    const std::vector<const OcrInkRun*> runs =
        ocrRunsUnder(characters, *ink, line.cols, steps, inputWidth, lineInputWidth, kLowLetters);
    // The glyph under character i alone, standing on the baseline; null otherwise.
    auto glyphOf = [&](size_t i) -> const OcrInkRun* {
        const OcrInkRun* run = runs[i];
        if (!run || run->bottom != ink->baseline || characters[i].text.size() != 1)
            return nullptr;
        // A glyph touching a neighbour ("{x") is measured with it.
        for (size_t k = 0; k < characters.size(); ++k) {
            const int x = ocrCharacterColumn(characters[k], line.cols, steps, inputWidth, lineInputWidth);
            if (k != i && !characters[k].text.trimmed().isEmpty() && (runs[k] == run || ocrRunUnder(*ink, x) == run))
                return nullptr;
        }
        return run;
    };
    auto small = [&](const OcrInkRun& run) { return run.bottom - run.top + 1 <= kOcrSmallLetterHeight * tall; };
    bool smallLettersLower = false;
    for (size_t i = 0; i < characters.size() && !smallLettersLower; ++i) {
        const OcrInkRun* run = glyphOf(i);
        smallLettersLower = run && kLowLetters.contains(characters[i].text.at(0)) && small(*run);
    }
    for (size_t i = 0; i < characters.size(); ++i) {
        OcrCtcCharacter& c = characters[i];
        const OcrInkRun* run = glyphOf(i);
        if (!run || !read.contains(c.text.at(0)) || !smallLettersLower || run->top > tallTop + 1
            || !inNameOfCapitals(characters, i))
            continue;
        c.alternative = c.text;
        c.alternativeScore = c.score;
        c.text = c.text.at(0).toUpper();
    }
}
