#include "OcrChevronInk.h"

#include "OcrGlyphLending.h"
#include "OcrInkProfile.h"
#include "OcrZeroInk.h"

#include <algorithm>
#include <cmath>

namespace {

// Whether edge, one column per row from the tip's row to the middle, moves steadily by rise in
// all: never back, no row jumping more than twice the mean step, and standing still for few rows.
bool movesSteadily(const std::vector<int>& edge, int rise)
{
    const int rows = int(edge.size()) - 1;
    if (rows < 2)
        return false;
    const int mostStep = int(std::ceil(2.0 * double(rise) / double(rows))) + 1;
    const int mostStill = std::max(2, rows / 2);
    int still = 0;
    for (int i = 1; i <= rows; ++i) {
        const int step = edge[size_t(i)] - edge[size_t(i - 1)];
        if (step < 0 || step > mostStep)
            return false;
        still = step == 0 ? still + 1 : 0;
        if (still > mostStill)
            return false;
    }
    return edge.back() - edge.front() == rise;
}

// Whether an edge, one column per row top down, is a straight stroke: each column it passes
// through, the tips' aside, held for as many rows, over three columns at least. A parenthesis's
// stem stands longest at its middle.
bool straight(const std::vector<int>& edge)
{
    std::vector<int> holds;
    for (size_t i = 0; i < edge.size(); ++i) {
        if (i > 0 && edge[i] == edge[i - 1])
            ++holds.back();
        else
            holds.push_back(1);
    }
    if (holds.size() < 5)
        return false;
    return std::all_of(holds.begin() + 1, holds.end() - 1, [&holds](int rows) { return rows == holds[1]; });
}

} // namespace

QChar ocrChevron(const OcrLineInk& ink, const OcrInkRun& run, bool bitmap)
{
    const int width = run.right - run.left + 1;
    const int height = run.bottom - run.top + 1;
    if (height < 5 || width > 2 * height)
        return QChar();
    const std::vector<std::pair<int, int>> spans = ocrRowSpans(ink, run);
    if (spans.empty())
        return QChar();
    // Narrower than half its height (8x16 draws it over its whole cell), its strokes are straight:
    // a parenthesis or a brace is as narrow, but bends. Smoothing leaves a narrow parenthesis's
    // edges as straight, so only a bitmap face's counts.
    if (2 * width < height && !bitmap)
        return QChar();
    if (2 * width < height) {
        std::vector<int> lefts, rights;
        for (const auto& [left, right] : spans) {
            lefts.push_back(left);
            rights.push_back(right);
        }
        if (!straight(lefts) || !straight(rights))
            return QChar();
    }
    for (int i = 0; i < height / 2; ++i) {
        const auto& [left, right] = spans[size_t(i)];
        const auto& [mirrorLeft, mirrorRight] = spans[size_t(height - 1 - i)];
        if (std::abs(left - mirrorLeft) > 1 || std::abs(right - mirrorRight) > 1)
            return QChar();
    }
    // Top half, the middle row (or the lower of two) included: both edges travel most of the
    // width to one side.
    std::vector<int> lefts, rights;
    for (int i = 0; i <= height / 2; ++i) {
        lefts.push_back(spans[size_t(i)].first);
        rights.push_back(spans[size_t(i)].second);
    }
    const int rise = lefts.back() - lefts.front();
    const int riseRight = rights.back() - rights.front();
    if (2 * rise >= width && 2 * riseRight >= width && movesSteadily(lefts, rise) && movesSteadily(rights, riseRight))
        return QLatin1Char('>');
    std::vector<int> mirroredLefts, mirroredRights;
    for (size_t i = 0; i < lefts.size(); ++i) {
        mirroredLefts.push_back(-rights[i]);
        mirroredRights.push_back(-lefts[i]);
    }
    const int fall = mirroredLefts.back() - mirroredLefts.front();
    const int fallRight = mirroredRights.back() - mirroredRights.front();
    if (2 * fall >= width && 2 * fallRight >= width && movesSteadily(mirroredLefts, fall)
        && movesSteadily(mirroredRights, fallRight))
        return QLatin1Char('<');
    return QChar();
}

void ocrSettleChevronsFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps, int inputWidth,
                              int lineInputWidth)
{
    if (steps <= 0)
        return;
    const OcrLineInk ink = ocrLineInk(line);
    if (ink.runs.empty())
        return;
    // A chevron sits between the letters' top and their baseline, or spans the whole cell as the
    // brackets do; alone it is the line.
    const int tallTop = ink.baseline >= 0 ? ocrTallTop(ink) : 0;
    const bool bitmap = ocrIsBitmapText(line);
    const auto chevron = [&ink, tallTop, bitmap](const OcrInkRun& run) {
        if (ink.runs.size() > 1
            && ((ink.baseline >= 0 && run.bottom > ink.baseline && !(bitmap && run.top <= tallTop))
                || run.right - run.left + 1 > ink.height))
            return QChar();
        return ocrChevron(ink, run, bitmap);
    };
    if (ink.runs.size() == 1) {
        const QChar shown = chevron(ink.runs.front());
        if (shown.isNull())
            return;
        OcrCtcCharacter c{QString(shown), steps / 2, steps / 2, kOcrSureGlyph};
        if (!characters.empty()) {
            c.firstStep = characters.front().firstStep;
            c.lastStep = characters.back().lastStep;
            c.score = std::max(kOcrSureGlyph, characters.front().score);
            if (characters.size() == 1 && characters.front().text != c.text) {
                c.alternative = characters.front().text;
                c.alternativeScore = characters.front().score;
            }
        }
        characters = {c};
        return;
    }
    const std::vector<const OcrInkRun*> runs = ocrRunsUnder(characters, ink, line.cols, steps, inputWidth,
                                                            lineInputWidth, QString());
    const int pitch = ocrLinePitch(ink);
    for (size_t i = 0; i < characters.size(); ++i) {
        OcrCtcCharacter& c = characters[i];
        // Only what the model takes a chevron for, over the glyph of this character alone: two
        // read over a run are two glyphs, each in its own cell where they touch ("a>").
        const std::optional<OcrInkRun> glyph =
            ocrGlyphUnder(characters, runs, i, ink, line.cols, steps, inputWidth, lineInputWidth, pitch);
        if (!glyph)
            continue;
        const QChar shown = chevron(*glyph);
        const QString lookalikes = shown == QLatin1Char('>') ? QStringLiteral("≥〉)}》›~") : QStringLiteral("≤〈({《‹~");
        if (shown.isNull() || !lookalikes.contains(c.text))
            continue;
        c.alternative = c.text;
        c.alternativeScore = c.score;
        c.text = QString(shown);
    }
}
