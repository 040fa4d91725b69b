#include "OcrCrossInk.h"

#include "OcrLineInk.h"

#include <algorithm>
#include <cstdlib>

bool ocrUpright(const cv::Mat& glyph)
{
    if (glyph.rows < 3 || glyph.cols < 3)
        return false;
    bool column = false;
    for (int x = 0; x < glyph.cols && !column; ++x)
        column = cv::countNonZero(glyph.col(x)) == glyph.rows;
    bool row = false;
    for (int y = 0; y < glyph.rows && !row; ++y)
        row = cv::countNonZero(glyph.row(y)) == glyph.cols;
    return column && row;
}

namespace {

// Whether a glyph's whole row and whole column cross near its middle, a quarter of its height and
// width off at most: a t's bar stands high and its stem to the left.
bool crossesAtMiddle(const cv::Mat& glyph)
{
    auto nearMiddle = [](const cv::Mat& lines, int count, auto full) {
        int sum = 0, n = 0;
        for (int k = 0; k < count; ++k) {
            if (full(lines, k)) {
                sum += k;
                ++n;
            }
        }
        return n > 0 && 4 * std::abs(2 * sum - n * (count - 1)) <= n * count;
    };
    const bool row = nearMiddle(glyph, glyph.rows,
                                [](const cv::Mat& g, int y) { return cv::countNonZero(g.row(y)) == g.cols; });
    const bool column = nearMiddle(glyph, glyph.cols,
                                   [](const cv::Mat& g, int x) { return cv::countNonZero(g.col(x)) == g.rows; });
    return row && column;
}

} // namespace

void ocrSettleCrossesFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps, int inputWidth,
                             int lineInputWidth)
{
    const QString read = QStringLiteral("Xxt");
    const bool asked = std::any_of(characters.begin(), characters.end(), [&read](const OcrCtcCharacter& c) {
        return c.text.size() == 1 && read.contains(c.text.at(0));
    });
    if (!asked || steps <= 0 || inputWidth <= 0 || lineInputWidth <= 0)
        return;
    OcrLineInk ink = ocrLineInk(line);
    // A diff's plus the detector found alone: the line's one glyph stands on its baseline.
    if (ink.baseline < 0 && ink.runs.size() == 1)
        ink.baseline = ink.runs.front().bottom;
    if (ink.baseline < 0)
        return;
    const std::vector<const OcrInkRun*> runs =
        ocrRunsUnder(characters, ink, line.cols, steps, inputWidth, lineInputWidth, read);
    // The top of the capitals and digits read on the line (ascenders may stand taller); none
    // read, no case is told.
    int capitalTop = -1;
    for (size_t i = 0; i < characters.size(); ++i) {
        const QString& text = characters[i].text;
        const OcrInkRun* under = ocrRunUnder(
            ink, ocrCharacterColumn(characters[i], line.cols, steps, inputWidth, lineInputWidth));
        if (text.size() != 1 || text.at(0).unicode() >= 128 || text.at(0) == u'X' || !under
            || under->bottom != ink.baseline || !(text.at(0).isUpper() || text.at(0).isDigit()))
            continue;
        capitalTop = capitalTop < 0 ? under->top : std::min(capitalTop, under->top);
    }
    for (size_t i = 0; i < characters.size(); ++i) {
        OcrCtcCharacter& c = characters[i];
        if (c.text.size() != 1 || !read.contains(c.text.at(0)) || !runs[i])
            continue;
        const OcrInkRun& run = *runs[i];
        QString shown;
        // A t stands on the baseline, a plus above it, and crosses high; only a line's first
        // glyph is taken so (a smoothed t's faint foot may fall short of the baseline).
        const cv::Mat glyph = ocrGlyphInk(ink, run);
        const bool leading = std::none_of(characters.begin(), characters.begin() + qsizetype(i),
                                          [](const OcrCtcCharacter& o) { return !o.text.trimmed().isEmpty(); });
        if (ocrUpright(glyph)
            && (c.text != QLatin1String("t") || (leading && run.bottom < ink.baseline && crossesAtMiddle(glyph))))
            shown = QStringLiteral("+");
        else if (c.text == QLatin1String("X") && capitalTop >= 0 && run.bottom == ink.baseline
                 && run.top - capitalTop >= 2 && 6 * (run.top - capitalTop) >= ink.baseline - capitalTop + 1)
            shown = QStringLiteral("x");
        if (!shown.isEmpty()) {
            c.alternative = c.text;
            c.alternativeScore = c.score;
            c.text = shown;
        }
    }
}
