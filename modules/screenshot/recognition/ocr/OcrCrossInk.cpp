#include "OcrCrossInk.h"

#include "OcrLineInk.h"

#include <algorithm>

namespace {

// One column inked over the glyph's whole height and one row over its whole width.
bool upright(const cv::Mat& glyph)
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

} // namespace

void ocrSettleCrossesFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps, int inputWidth,
                             int lineInputWidth)
{
    const QString read = QStringLiteral("Xx");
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
    int tallTop = ink.baseline;
    for (const OcrInkRun& run : ink.runs) {
        if (run.bottom == ink.baseline && 2 * (run.bottom - run.top + 1) >= ink.height)
            tallTop = std::min(tallTop, run.top);
    }
    const std::vector<const OcrInkRun*> runs =
        ocrRunsUnder(characters, ink, line.cols, steps, inputWidth, lineInputWidth, read);
    for (size_t i = 0; i < characters.size(); ++i) {
        OcrCtcCharacter& c = characters[i];
        if (c.text.size() != 1 || !read.contains(c.text.at(0)) || !runs[i])
            continue;
        const OcrInkRun& run = *runs[i];
        QString shown;
        if (upright(ocrGlyphInk(ink, run)))
            shown = QStringLiteral("+");
        else if (c.text == QLatin1String("X") && run.bottom == ink.baseline && run.top - tallTop >= 2
                 && 6 * (run.top - tallTop) >= ink.baseline - tallTop + 1)
            shown = QStringLiteral("x");
        if (!shown.isEmpty()) {
            c.alternative = c.text;
            c.alternativeScore = c.score;
            c.text = shown;
        }
    }
}
