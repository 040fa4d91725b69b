#include "OcrAtSignInk.h"

#include "OcrGlyphLending.h"
#include "OcrInkProfile.h"
#include "OcrLineInk.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

namespace {

// The blank, in cells, that a space leaves between a full-cell glyph and its neighbour; glyphs
// of neighbouring cells leave no more than their side bearings.
constexpr double kAtSignSpace = 0.7;

// The two at signs of runs[first..first + count - 1]: two runs a cell apart, or one run of two
// touching glyphs; each as tall as the line's digits and as wide as its cell.
std::optional<std::pair<OcrInkRun, OcrInkRun>> atSignPair(const OcrLineInk& ink, int first, int count, int pitch,
                                                          int tallTop)
{
    if (first < 0 || first + count > int(ink.runs.size()))
        return std::nullopt;
    std::vector<OcrInkRun> cells;
    if (count == 1) {
        for (const int cell : {0, 1}) {
            const std::optional<OcrInkRun> glyph = ocrTouchingGlyph(ink, ink.runs[size_t(first)], pitch, cell);
            if (!glyph)
                return std::nullopt;
            cells.push_back(*glyph);
        }
    } else {
        cells = {ink.runs[size_t(first)], ink.runs[size_t(first) + 1]};
        if (std::abs(cells[1].left - cells[0].left - pitch) > 1)
            return std::nullopt;
    }
    // Two touching glyphs wider than their cells share a column, which holds one's edge or the
    // other's: each is looked at with it and without it.
    std::vector<OcrInkRun> own = cells;
    own[0].right = std::min(own[0].right, cells[1].left - 1);
    own[1].left = std::max(own[1].left, cells[0].right + 1);
    auto atSign = [&](size_t k) {
        return ocrAtSignInk(ocrGlyphInk(ink, cells[k]))
            || (own[k].left != cells[k].left || own[k].right != cells[k].right) && ocrAtSignInk(ocrGlyphInk(ink, own[k]));
    };
    for (size_t k = 0; k < cells.size(); ++k) {
        const OcrInkRun& cell = cells[k];
        const int width = cell.right - cell.left + 1;
        if (width < pitch - 2 || width > pitch + 1 || cell.top > tallTop + 1 || cell.bottom < ink.baseline - 1
            || !atSign(k))
            return std::nullopt;
    }
    if (std::abs((cells[0].right - cells[0].left) - (cells[1].right - cells[1].left)) > 1)
        return std::nullopt;
    return std::make_pair(cells[0], cells[1]);
}

} // namespace

bool ocrAtSignInk(const cv::Mat& glyph)
{
    const int rows = glyph.rows;
    const int cols = glyph.cols;
    if (rows < 5 || cols < 4)
        return false;
    const int side = (cols + 3) / 4;
    auto leftInked = [&](int y) { return cv::countNonZero(glyph.row(y).colRange(0, side)) > 0; };
    // The outer ring's stroke down the left side, all but its rounded ends (a sixth of its
    // height each in a small smoothed face).
    int stroke = 0;
    for (int y = 0; y < rows; ++y)
        stroke += leftInked(y) ? 1 : 0;
    if (3 * stroke < 2 * rows)
        return false;
    // Past the outer stroke and the ground inside it, the inner ring's ink in the middle columns.
    bool inner = false;
    for (int y = rows / 3; y < rows - rows / 3 && !inner; ++y) {
        int x = 0;
        while (x < cols && !glyph.at<uchar>(y, x))
            ++x;
        while (x < cols && glyph.at<uchar>(y, x))
            ++x;
        int end = x;
        while (end < cols && !glyph.at<uchar>(y, end))
            ++end;
        inner = end > x && end < cols && 4 * end >= cols && 4 * end < 3 * cols;
    }
    // Where the outer ring ends below the middle, at the right.
    bool open = false;
    for (int y = rows / 2; y <= rows - 2 && !open; ++y)
        open = !glyph.at<uchar>(y, cols - 1) && leftInked(y);
    if (!inner || !open)
        return false;
    cv::Mat mirrored;
    cv::flip(glyph, mirrored, 1);
    return 6 * cv::countNonZero(glyph != mirrored) >= cv::countNonZero(glyph);
}

void ocrSettleAtSignsFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps,
                             int inputWidth, int lineInputWidth)
{
    if (characters.size() < 4 || steps <= 0 || inputWidth <= 0 || lineInputWidth <= 0)
        return;
    QString read;
    std::vector<size_t> owner;
    for (size_t i = 0; i < characters.size(); ++i) {
        read += characters[i].text;
        owner.insert(owner.end(), size_t(characters[i].text.size()), i);
    }
    static const QRegularExpression ranges(QStringLiteral("-\\d+(?:[,;]\\d+)? ?\\+\\d+(?:[,;]\\d+)?"));
    const QRegularExpressionMatch match = ranges.match(read);
    if (!match.hasMatch() || read.left(match.capturedStart()).trimmed().size() > 3)
        return;
    const OcrLineInk ink = ocrLineInk(line);
    // A comma or a dash stands anywhere in its cell, and a line of ranges has many: where their
    // starts leave a bitmap line no pitch, its glyphs' middles keep one.
    int pitch = ocrLinePitch(ink);
    if (pitch == 0 && ocrIsBitmapText(line))
        pitch = ocrBitmapPitch(ink);
    if (ink.baseline < 0 || pitch < 4)
        return;
    const int tallTop = ocrTallTop(ink);
    auto runOf = [&](size_t i) {
        const OcrInkRun* run =
            ocrRunUnder(ink, ocrCharacterColumn(characters[i], line.cols, steps, inputWidth, lineInputWidth));
        return run ? int(run - ink.runs.data()) : -1;
    };
    const size_t dash = owner[size_t(match.capturedStart())];
    const size_t last = owner[size_t(match.capturedEnd() - 1)];
    const int dashRun = runOf(dash);
    const int lastRun = runOf(last);
    if (dashRun < 1 || lastRun < dashRun)
        return;
    auto blank = [&](int leftRun, int rightRun) {
        return ink.runs[size_t(rightRun)].left - ink.runs[size_t(leftRun)].right - 1 >= kAtSignSpace * pitch;
    };
    auto cellStep = [&](const OcrInkRun& cell) { return ocrRunStep(cell, line.cols, steps, inputWidth, lineInputWidth); };
    auto stepBetween = [&](int leftRun, int rightRun) {
        OcrInkRun gap = ink.runs[size_t(leftRun)];
        gap.left = gap.right = (ink.runs[size_t(leftRun)].right + ink.runs[size_t(rightRun)].left) / 2;
        return cellStep(gap);
    };
    std::vector<bool> dropped(characters.size(), false);
    std::vector<OcrCtcCharacter> added;
    auto addPair = [&](const std::pair<OcrInkRun, OcrInkRun>& pair) {
        for (const OcrInkRun& cell : {pair.first, pair.second}) {
            const int step = cellStep(cell);
            added.push_back({QStringLiteral("@"), step, step, kOcrSureGlyph});
        }
    };

    // Before the ranges: the pair is the line's ink up to the dash, and all that was read over it.
    for (const int count : {2, 1}) {
        const int first = dashRun - count;
        if (first < 0)
            continue;
        bool readElsewhere = false;
        for (size_t i = 0; i < dash; ++i)
            readElsewhere |= !characters[i].text.trimmed().isEmpty() && runOf(i) >= 0 && runOf(i) < first;
        const std::optional<std::pair<OcrInkRun, OcrInkRun>> pair = readElsewhere
            ? std::nullopt
            : atSignPair(ink, first, count, pitch, tallTop);
        if (!pair)
            continue;
        for (size_t i = 0; i < dash; ++i)
            dropped[i] = true;
        addPair(*pair);
        if (blank(dashRun - 1, dashRun)) {
            const int step = stepBetween(dashRun - 1, dashRun);
            added.push_back({QStringLiteral(" "), step, step, kOcrSureGlyph});
        }
        break;
    }
    // After them: the pair is the next ink a space on, and all that was read over it.
    for (const int count : {2, 1}) {
        const int first = lastRun + 1;
        if (first + count > int(ink.runs.size()) || !blank(lastRun, first))
            continue;
        const std::optional<std::pair<OcrInkRun, OcrInkRun>> pair = atSignPair(ink, first, count, pitch, tallTop);
        if (!pair)
            continue;
        const int end = first + count; // the run after the pair
        size_t next = characters.size();
        for (size_t i = last + 1; i < characters.size(); ++i) {
            const int run = runOf(i);
            if (run >= first && run < end && !characters[i].text.trimmed().isEmpty())
                dropped[i] = true;
            else if (run >= end && next == characters.size() && !characters[i].text.trimmed().isEmpty())
                next = i;
        }
        addPair(*pair);
        if (next < characters.size() && end < int(ink.runs.size()) && blank(end - 1, end)
            && (next == 0 || characters[next - 1].text != QLatin1String(" "))) {
            const int step = stepBetween(end - 1, end);
            added.push_back({QStringLiteral(" "), step, step, kOcrSureGlyph});
        }
        break;
    }
    if (added.empty())
        return;
    ocrReplaceInOrder(characters, dropped, added);
}
