#include "OcrDigitRunInk.h"

#include "OcrGlyphLending.h"
#include "OcrLineInk.h"
#include "OcrStopCommaInk.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

const QString kDigits = QStringLiteral("0123456789");

bool isDigit(const OcrCtcCharacter& c)
{
    return c.text.size() == 1 && c.text.at(0).isDigit();
}

// The letters the model takes a digit for: a zero's oval, a one's stem.
bool drawnAlike(QChar letter, QChar digit)
{
    if (digit == u'0')
        return letter == u'o' || letter == u'O';
    if (digit == u'1')
        return letter == u'l' || letter == u'I';
    return false;
}

// How many glyphs a run holds: a bold face's digits touch ("000" one run of ink), and a run
// whose columns repeat a cell's pitch further on holds one glyph per pitch of its width.
int glyphsIn(const OcrLineInk& ink, const OcrInkRun& run, int pitch)
{
    const int width = run.right - run.left + 1;
    if (pitch < 3 || width < 2 * pitch - 1)
        return 1;
    const cv::Mat rows = ink.mask.rowRange(run.top, run.bottom + 1) != 0;
    cv::Mat differ;
    cv::bitwise_xor(rows.colRange(run.left, run.right + 1 - pitch), rows.colRange(run.left + pitch, run.right + 1), differ);
    return cv::countNonZero(differ) == 0 ? int(std::lround(double(width) / pitch)) : 1;
}

// Each character over which run, by its index in ink.runs; -1 over none.
std::vector<int> runIndices(const std::vector<const OcrInkRun*>& under, const OcrLineInk& ink)
{
    std::vector<int> indices(under.size(), -1);
    for (size_t i = 0; i < under.size(); ++i) {
        if (under[i])
            indices[i] = int(under[i] - ink.runs.data());
    }
    return indices;
}

void putInLeftOutDigits(std::vector<OcrCtcCharacter>& characters, const OcrLineInk& ink, int cols, int steps,
                        int inputWidth, int lineInputWidth, bool bitmap)
{
    const std::vector<int> runOf =
        runIndices(ocrRunsUnder(characters, ink, cols, steps, inputWidth, lineInputWidth, kDigits), ink);
    const int cell = ocrLinePitch(ink);
    std::vector<OcrCtcCharacter> added;
    for (const auto& [start, last] : bitmap ? ocrSameGlyphRows(ink) : ocrAlikeGlyphRows(ink)) {
        size_t runs = 0;
        for (size_t k = start; k <= last; ++k)
            runs += size_t(glyphsIn(ink, ink.runs[k], cell));
        // The letters and digits read over the row: a mark read over its first or last glyph
        // stands a cell off, its own ink beside the row.
        size_t low = characters.size();
        size_t high = 0;
        for (size_t i = 0; i < characters.size(); ++i) {
            if (runOf[i] >= int(start) && runOf[i] <= int(last) && characters[i].text.size() == 1
                && characters[i].text.at(0).isLetterOrNumber()) {
                low = std::min(low, i);
                high = std::max(high, i);
            }
        }
        if (runs < 2 || low > high)
            continue;
        // The row's digit: the one digit read over it.
        QString digit;
        for (size_t i = low; i <= high; ++i) {
            if (isDigit(characters[i]) && digit != characters[i].text)
                digit = digit.isEmpty() ? characters[i].text : QStringLiteral("?");
        }
        if (digit.size() != 1 || !digit.at(0).isDigit())
            continue;
        auto isRead = [&](size_t i) { return characters[i].text == digit; };
        // Letters drawn like the digit, read over the row where the model reads its glyph as the
        // digit too, are that digit ("1,oo0") where the row belongs to a number: a digit or a
        // number's mark beside it.
        auto numberAt = [&](size_t i, size_t next) {
            if (i >= characters.size())
                return false;
            const QString& t = characters[i].text;
            return isDigit(characters[i])
                || (t.size() == 1 && QStringLiteral(".,:").contains(t) && next < characters.size()
                    && isDigit(characters[next]));
        };
        const bool inNumber = (low > 0 && numberAt(low - 1, low - 2)) || numberAt(high + 1, high + 2);
        // A row of bars or strokes that the model read one of as the digit ("||/" as "1|/") is no
        // number: only a row in a word that holds other digits ("0xFF00", "2023-11-02") is
        // settled.
        auto digitInWord = [&](size_t from, int step) {
            for (size_t i = from; i < characters.size() && !characters[i].text.trimmed().isEmpty(); i += size_t(step)) {
                if (isDigit(characters[i]))
                    return true;
            }
            return false;
        };
        // The model reads a run of one digit as one where no blank step falls between two of
        // them ("+0000" as "+000"): a row read as two or more of the digit, or as one whose steps
        // reach over two of its glyphs, is such a run, a number's however it stands.
        const bool merged = std::any_of(characters.begin() + qsizetype(low), characters.begin() + qsizetype(high) + 1,
                                        [&](const OcrCtcCharacter& c) {
            if (c.text != digit)
                return false;
            int glyphs = 0;
            for (size_t k = start; k <= last; ++k) {
                const int step = ocrRunStep(ink.runs[k], cols, steps, inputWidth, lineInputWidth);
                glyphs += step >= c.firstStep && step <= c.lastStep ? 1 : 0;
            }
            return glyphs >= 2;
        });
        const auto readAsDigit = std::count_if(characters.begin() + qsizetype(low),
                                               characters.begin() + qsizetype(high) + 1,
                                               [&](const OcrCtcCharacter& c) { return c.text == digit; });
        const bool run = merged || readAsDigit >= 2;
        if (!run && (!bitmap || (!(low > 0 && digitInWord(low - 1, -1)) && !digitInWord(high + 1, 1))))
            continue;
        for (size_t i = low; i <= high && inNumber && bitmap; ++i) {
            OcrCtcCharacter& c = characters[i];
            if (c.text.size() == 1 && drawnAlike(c.text.at(0), digit.at(0))) {
                c.alternative = c.text;
                c.alternativeScore = c.score;
                c.text = digit;
            }
        }
        // The digits read for the row: those over it and the same digit read right beside them,
        // one unbroken run of the reading (its steps place a character a cell off now and then,
        // onto a neighbour's glyph).
        bool unbroken = true;
        for (size_t i = low; i <= high; ++i)
            unbroken = unbroken && isRead(i);
        // The steps of the glyphs no character stands over.
        std::vector<int> unread;
        for (size_t k = start; k <= last; ++k) {
            const auto readOver = std::count(runOf.begin() + qsizetype(low), runOf.begin() + qsizetype(high) + 1, int(k));
            const int step = ocrRunStep(ink.runs[k], cols, steps, inputWidth, lineInputWidth);
            for (int g = int(readOver); g < glyphsIn(ink, ink.runs[k], cell); ++g)
                unread.push_back(step);
        }
        if (!unbroken || unread.empty())
            continue;
        while (low > 0 && isRead(low - 1))
            --low;
        while (high + 1 < characters.size() && isRead(high + 1))
            ++high;
        const size_t count = high - low + 1;
        for (size_t i = 0; count < runs && i < std::min(unread.size(), runs - count); ++i)
            added.push_back({digit, unread[i], unread[i], kOcrSureGlyph});
    }
    ocrInsertInOrder(characters, added);
}

// The separator a run's ink shows: a colon's two dots, or a stop or comma low on the baseline,
// no wider than high (an underscore is a bar along it).
QChar separatorOf(const OcrLineInk& ink, const OcrInkRun& run)
{
    if (ocrTwoDots(ink, run) == QLatin1Char(':'))
        return QLatin1Char(':');
    if (ocrIsLowMark(ink, run) && run.right - run.left <= run.bottom - run.top)
        return ocrLowMarkNear(ink, (run.left + run.right) / 2, QChar());
    return QChar();
}

void putInSeparators(std::vector<OcrCtcCharacter>& characters, const OcrLineInk& ink, int cols, int steps,
                     int inputWidth, int lineInputWidth)
{
    const std::vector<int> runOf =
        runIndices(ocrRunsUnder(characters, ink, cols, steps, inputWidth, lineInputWidth, kDigits), ink);
    std::vector<std::vector<size_t>> over(ink.runs.size());
    for (size_t i = 0; i < characters.size(); ++i) {
        if (runOf[i] >= 0)
            over[size_t(runOf[i])].push_back(i);
    }
    // The one digit read over a run.
    auto digitOver = [&](size_t k) -> std::optional<size_t> {
        if (over[k].size() == 1 && isDigit(characters[over[k].front()]))
            return over[k].front();
        return std::nullopt;
    };
    auto take = [](OcrCtcCharacter& c, QChar mark) {
        c.alternative = c.text;
        c.alternativeScore = c.score;
        c.text = QString(mark);
    };
    std::vector<OcrCtcCharacter> added;
    for (size_t k = 1; k + 1 < ink.runs.size(); ++k) {
        const OcrInkRun& run = ink.runs[k];
        const int before = run.left - ink.runs[k - 1].right - 1;
        const int after = ink.runs[k + 1].left - run.right - 1;
        const QChar mark = separatorOf(ink, run);
        if (2 * before > ink.height || 2 * after > ink.height || mark.isNull())
            continue;
        const std::optional<size_t> left = digitOver(k - 1);
        const std::optional<size_t> right = digitOver(k + 1);
        if (!left || !right)
            continue;
        if (over[k].empty() && *left + 1 == *right) {
            const int step = ocrRunStep(run, cols, steps, inputWidth, lineInputWidth);
            added.push_back({QString(mark), step, step, kOcrSureGlyph});
        } else if (over[k].empty() && *left + 2 == *right && characters[*left + 1].text == QLatin1String(" ")) {
            // Read as a space: a bitmap stop or comma leaves most of its cell blank.
            take(characters[*left + 1], mark);
        } else if (over[k].size() == 1 && *left + 1 == over[k].front() && over[k].front() + 1 == *right) {
            // A colon read as another sign ("10±30"), or a stop or comma read as a colon: a
            // colon is two dots. A stop read for a comma, or back, is settled with the marks
            // (ocrSettleMarksFromInk).
            OcrCtcCharacter& c = characters[over[k].front()];
            const bool sign = c.text.size() == 1 && !c.text.at(0).isLetterOrNumber();
            const bool lowMark = c.text == QLatin1String(".") || c.text == QLatin1String(",");
            if (sign && c.text != QString(mark) && !(lowMark && mark != QLatin1Char(':')))
                take(c, mark);
        }
    }
    ocrInsertInOrder(characters, added);
}

} // namespace

void ocrSettleDigitRunsFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps,
                               int inputWidth, int lineInputWidth, bool bitmap)
{
    const std::optional<OcrLineInk> ink = ocrInkToSettle(characters, line, steps, inputWidth, lineInputWidth, kDigits);
    // A proportional face draws no cells to count glyphs by.
    if (!ink || (!bitmap && ocrLinePitch(*ink) == 0))
        return;
    if (bitmap)
        putInSeparators(characters, *ink, line.cols, steps, inputWidth, lineInputWidth);
    putInLeftOutDigits(characters, *ink, line.cols, steps, inputWidth, lineInputWidth, bitmap);
}
