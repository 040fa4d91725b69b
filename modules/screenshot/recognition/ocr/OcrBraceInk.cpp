#include "OcrBraceInk.h"

#include "OcrGlyphLending.h"

#include <algorithm>
#include <cmath>

namespace {

// The mark after a brace alone on its line (a declaration's block's end, "};"), its semicolon now
// and then read as a colon or left out. Too few glyphs for a baseline: a narrow mark of two parts
// one above the other is a colon or a semicolon; its lower part a comma (taller than the upper
// part, or its foot turned left) makes it a semicolon, else the model's colon or semicolon
// stands. Empty where the ink is no such mark or the model read none.
QString markAfterBrace(const OcrLineInk& ink, const OcrInkRun& mark, const std::vector<OcrCtcCharacter>& characters)
{
    const std::vector<std::pair<int, int>> blocks = ocrInkBlocks(ink, mark);
    if (blocks.size() != 2 || 2 * (mark.right - mark.left + 1) > ink.height)
        return {};
    const auto& [upperTop, upperBottom] = blocks.front();
    const auto& [lowerTop, lowerBottom] = blocks.back();
    if (lowerBottom - lowerTop > upperBottom - upperTop
        || ocrRowCentre(ink, mark, lowerBottom) - ocrRowCentre(ink, mark, lowerTop) <= -0.5)
        return QStringLiteral(";");
    for (const OcrCtcCharacter& c : characters) {
        if (c.text == QLatin1String(";") || c.text == QLatin1String(":"))
            return c.text;
    }
    return {};
}

} // namespace

QChar ocrBrace(const OcrLineInk& ink, const OcrInkRun& run)
{
    const int width = run.right - run.left + 1;
    const int height = run.bottom - run.top + 1;
    if (3 * height < 2 * ink.height || run.bottom < ink.baseline || width >= height)
        return QChar();
    const std::vector<std::pair<int, int>> spans = ocrRowSpans(ink, run);
    if (spans.empty())
        return QChar();
    // Rows first to last read the same downwards as upwards.
    const auto mirrored = [&spans](int first, int last) {
        for (int i = 0; first + i < last - i; ++i) {
            const auto& [left, right] = spans[size_t(first + i)];
            const auto& [mirrorLeft, mirrorRight] = spans[size_t(last - i)];
            // The hooks' tips, smoothed, fade by a column or two more on one end than the other.
            const int most = i == 0 ? 2 : 1;
            if (std::abs(left - mirrorLeft) > most || std::abs(right - mirrorRight) > most)
                return false;
        }
        return true;
    };
    // A smoothed hook's tip may bleed into one row more at one end (DejaVu Sans Mono's lower hook
    // at 10 pt): that row is left out of the likeness.
    if (!mirrored(0, height - 1) && !mirrored(1, height - 1) && !mirrored(0, height - 2))
        return QChar();
    // Where the rows reaching furthest to one side lie: few, and all in the middle third.
    auto pointsTo = [&](auto reach) {
        int furthest = reach(spans.front());
        for (const std::pair<int, int>& s : spans)
            furthest = std::max(furthest, reach(s));
        int count = 0;
        for (int i = 0; i < height; ++i) {
            if (reach(spans[size_t(i)]) != furthest)
                continue;
            if (3 * i < height || 3 * i >= 2 * height)
                return false;
            ++count;
        }
        return count <= std::max(2, height / 5);
    };
    if (pointsTo([](const std::pair<int, int>& s) { return -s.first; }))
        return QLatin1Char('{');
    if (pointsTo([](const std::pair<int, int>& s) { return s.second; }))
        return QLatin1Char('}');
    return QChar();
}

void ocrSettleLoneBrace(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps)
{
    if (characters.size() > 2 || steps <= 0)
        return;
    OcrLineInk ink = ocrLineInk(line);
    if (ink.runs.empty() || ink.runs.size() > 2 || (ink.runs.size() == 1 && characters.size() > 1))
        return;
    const QString mark = ink.runs.size() == 2 ? markAfterBrace(ink, ink.runs.back(), characters) : QString();
    if (ink.runs.size() == 2 && mark.isEmpty())
        return;
    // A plus or a dash alone (a diff's) is about as wide as tall; a brace half as tall again at
    // least.
    const OcrInkRun& run = ink.runs.front();
    if (2 * (run.bottom - run.top + 1) < 3 * (run.right - run.left + 1))
        return;
    ink.baseline = run.bottom;
    const QChar brace = ocrBrace(ink, run);
    if (brace.isNull())
        return;
    if (!mark.isEmpty() && characters.size() < 2) {
        // One of the two read, or neither: both are put in, each over its own half of the line.
        characters = {{QString(brace), steps / 3, steps / 3, kOcrSureGlyph},
                      {mark, 2 * steps / 3, 2 * steps / 3, kOcrSureGlyph}};
        return;
    }
    if (characters.empty()) {
        characters.push_back({QString(brace), steps / 2, steps / 2, kOcrSureGlyph});
        return;
    }
    const QString shown[] = {QString(brace), mark};
    for (size_t i = 0; i < characters.size(); ++i) {
        OcrCtcCharacter& c = characters[i];
        if (c.text != shown[i])
            ocrTakeReading(c, shown[i]);
        c.score = std::max(c.score, kOcrSureGlyph);
    }
}

void ocrSettleLeftOutBraces(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps, int inputWidth,
                            int lineInputWidth, bool bitmap)
{
    if (characters.empty() || steps <= 0 || inputWidth <= 0 || lineInputWidth <= 0)
        return;
    const OcrLineInk ink = ocrLineInk(line);
    if (ink.baseline < 0)
        return;
    std::vector<bool> read(ink.runs.size());
    for (const OcrCtcCharacter& c : characters) {
        const OcrInkRun* under =
            ocrRunUnder(ink, ocrCharacterColumn(c, line.cols, steps, inputWidth, lineInputWidth));
        if (under)
            read[size_t(under - ink.runs.data())] = true;
    }
    // An empty block, "{}", its two braces side by side a word's gap apart from their
    // neighbours: the model reads the pair as one glyph ("}", "3"). What was read over the pair
    // gives way to its two braces.
    std::vector<OcrCtcCharacter> added;
    for (size_t k = 0; k + 1 < ink.runs.size(); ++k) {
        const OcrInkRun& open = ink.runs[k];
        const OcrInkRun& close = ink.runs[k + 1];
        const int before = k == 0 ? ink.height : open.left - ink.runs[k - 1].right - 1;
        const int after = k + 2 >= ink.runs.size() ? ink.height : ink.runs[k + 2].left - close.right - 1;
        if (2 * std::min(before, after) < ink.height || ocrBrace(ink, open) != u'{' || ocrBrace(ink, close) != u'}')
            continue;
        // A glyph read over the pair may stand off its ink by a column or more: the gaps on
        // either side are the pair's up to their middles.
        const auto over = [&](const OcrCtcCharacter& c) {
            const int column = ocrCharacterColumn(c, line.cols, steps, inputWidth, lineInputWidth);
            return c.text != QLatin1String(" ") && column >= open.left - before / 2 && column <= close.right + after / 2;
        };
        QString shown;
        for (const OcrCtcCharacter& c : characters)
            shown += over(c) ? c.text : QString();
        read[k] = read[k + 1] = true;
        if (shown == QLatin1String("{}"))
            continue;
        characters.erase(std::remove_if(characters.begin(), characters.end(), over), characters.end());
        for (const OcrInkRun* run : {&open, &close}) {
            const int step = ocrRunStep(*run, line.cols, steps, inputWidth, lineInputWidth);
            added.push_back({QString(run == &open ? u'{' : u'}'), step, step, kOcrSureGlyph});
        }
    }
    for (size_t k = 0; bitmap && k < ink.runs.size(); ++k) {
        if (read[k] || 2 * ocrBlankAround(ink, k) < ink.height)
            continue;
        const OcrInkRun& run = ink.runs[k];
        const QChar brace = ocrBrace(ink, run);
        if (brace.isNull())
            continue;
        const int step = ocrRunStep(run, line.cols, steps, inputWidth, lineInputWidth);
        added.push_back({QString(brace), step, step, kOcrSureGlyph});
    }
    for (const OcrCtcCharacter& brace : added) {
        const auto at = std::find_if(characters.begin(), characters.end(),
                                     [&brace](const OcrCtcCharacter& c) { return c.firstStep > brace.firstStep; });
        characters.insert(at, brace);
    }
}
