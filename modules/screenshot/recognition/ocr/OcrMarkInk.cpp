#include "OcrMarkInk.h"

#include "OcrBraceInk.h"
#include "OcrGlyphLending.h"
#include "OcrPerCentInk.h"
#include "OcrStopCommaInk.h"
#include "OcrZeroInk.h"

#include <algorithm>

namespace {

const QString kLowMarks = QStringLiteral(".,");
const QString kDotMarks = QStringLiteral(".,:;t+");
// What the model makes of a bitmap font's stop between two letters ("app+py", "app-py"): a plus,
// a minus, a star or a middle dot. Their own ink stands off the baseline (a stem, a bar at the
// middle, a dot at x-height middle); a stop's sits on it.
const QString kStopLikes = QStringLiteral("+-*\u00b7");
// The model reads a bitmap font's opening brace as a Greek epsilon too.
const QString kBraces = QStringLiteral("{}f3\u03b5");

// glyph: the glyph of the character read alone, where it touches a neighbour ("e0"); else the
// run under x.
QChar markAt(const OcrLineInk& ink, int x, QChar read, const std::optional<OcrInkRun>& glyph = std::nullopt)
{
    if (ink.baseline < 0)
        return read;
    const OcrInkRun* under = ocrRunUnder(ink, x);
    const OcrInkRun* own = glyph ? &*glyph : under;
    QChar shown;
    if (under && kDotMarks.contains(read))
        shown = ocrTwoDots(ink, *under);
    else if (own && read == u'O')
        shown = ocrZeroOrO(ink, *own);
    else if (own && read == u'o' && ocrZeroOrO(ink, *own, 1) == u'0') {
        // A small o is no taller than the letters' middle: a zero stands as tall as the tallest
        // glyph on the baseline (Sony's 8x16 hangs its zero a row below it).
        if (own->top <= ocrTallTop(ink) + 1)
            shown = QLatin1Char('0');
    }
    else if (under && kBraces.contains(read))
        shown = ocrBrace(ink, *under);
    else if (under && (read == u'X' || read == u'x'))
        shown = ocrPerCent(ink, *under);
    else if (under && read == u'8')
        shown = ocrPerCentReadAsEight(ink, *under);
    if (!shown.isNull())
        return shown;
    if (under && kStopLikes.contains(read) && ocrIsLowMark(ink, *under))
        return ocrLowMarkNear(ink, x, read);
    if (!kLowMarks.contains(read))
        return read;
    return ocrLowMarkNear(ink, x, read);
}

} // namespace

QChar ocrMarkFromInk(const cv::Mat& line, int x, QChar read)
{
    return markAt(ocrLineInk(line), x, read);
}

void ocrSettleMarksFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps, int inputWidth,
                           int lineInputWidth)
{
    auto letterAt = [&](size_t i) {
        return i < characters.size() && characters[i].text.size() == 1 && characters[i].text.at(0).isLetter();
    };
    // An O among letters is a word's; one alone or among digits and marks may be a zero, and so
    // may an O or o that ends a name after a small letter.
    auto asked = [&](size_t i) {
        const QString& text = characters[i].text;
        if (text.size() != 1)
            return false;
        const bool endsName = ocrEndsName(characters, i);
        if (text.at(0) == u'O')
            return endsName || (!(i > 0 && letterAt(i - 1)) && !letterAt(i + 1));
        if (text.at(0) == u'o')
            return endsName;
        return kDotMarks.contains(text.at(0)) || kStopLikes.contains(text.at(0)) || kBraces.contains(text.at(0))
            || text.at(0) == u'X' || text.at(0) == u'x' || text.at(0) == u'8';
    };
    if (steps <= 0 || inputWidth <= 0 || lineInputWidth <= 0)
        return;
    const OcrLineInk ink = ocrLineInk(line);
    if (ink.baseline < 0)
        return;
    const std::vector<const OcrInkRun*> runs =
        ocrRunsUnder(characters, ink, line.cols, steps, inputWidth, lineInputWidth, QString());
    const int pitch = ocrLinePitch(ink);
    for (size_t i = 0; i < characters.size(); ++i) {
        if (!asked(i))
            continue;
        OcrCtcCharacter& c = characters[i];
        const int x = ocrCharacterColumn(c, line.cols, steps, inputWidth, lineInputWidth);
        // A full-cell face's zero touches the letter before it: the oval is its own cell's.
        std::optional<OcrInkRun> glyph;
        if (c.text == QLatin1String("o") || c.text == QLatin1String("O"))
            glyph = ocrGlyphUnder(characters, runs, i, ink, line.cols, steps, inputWidth, lineInputWidth, pitch);
        const QString shown(markAt(ink, x, c.text.at(0), glyph));
        if (shown != c.text) {
            c.alternative = c.text;
            c.alternativeScore = c.score;
            c.text = shown;
        }
    }
    ocrSettleNameStopsFromInk(characters, ink, line.cols, steps, inputWidth, lineInputWidth);
    // A statement's semicolon left out, at the line's end ("int n = 0") or before the next
    // statement ("i = 0 n < 100"): its tail hangs below the baseline (marks of a row of tildes
    // and carets do not), nothing was read over its ink, and no colon or semicolon was read
    // within half the ink height of it (a cell off).
    const auto twoDotsReadNear = [&](const OcrInkRun& run) {
        return std::any_of(characters.begin(), characters.end(), [&](const OcrCtcCharacter& c) {
            const int x = ocrCharacterColumn(c, line.cols, steps, inputWidth, lineInputWidth);
            return (c.text == QLatin1String(";") || c.text == QLatin1String(":")) && x >= run.left - ink.height / 2
                && x <= run.right + ink.height / 2;
        });
    };
    ocrPutInOverUnreadRuns(characters, ink, line.cols, steps, inputWidth, lineInputWidth, QStringLiteral(";"),
                           kOcrSureGlyph, [&](const OcrInkRun& run) {
                               return ocrTwoDots(ink, run) == u';' && run.bottom > ink.baseline && !twoDotsReadNear(run);
                           });
}
