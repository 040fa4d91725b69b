#include "OcrDashInk.h"

#include "OcrGlyphLending.h"
#include "OcrInkProfile.h"
#include "OcrLineInk.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>

void ocrPutInLeftOutMarks(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps, int inputWidth,
                          int lineInputWidth)
{
    const QString marks = QStringLiteral("-+|");
    const std::optional<OcrLineInk> found = ocrInkToSettle(characters, line, steps, inputWidth, lineInputWidth, marks);
    if (!found)
        return;
    const OcrLineInk& ink = *found;
    // The characters read over each run.
    std::vector<QStringList> over(ink.runs.size());
    const std::vector<const OcrInkRun*> under =
        ocrRunsUnder(characters, ink, line.cols, steps, inputWidth, lineInputWidth, marks);
    for (size_t i = 0; i < characters.size(); ++i) {
        if (under[i])
            over[size_t(under[i] - ink.runs.data())] << characters[i].text;
    }
    // Groups of runs side by side that hold the same mark: a blank narrower than half the ink
    // height between them, or in a bitmap face one cell apart (a wide face's "||" leaves most of
    // a cell blank; a proportional face's marks stand as far apart now and then).
    const int pitch = ocrIsBitmapText(line) ? ocrLinePitch(ink) : 0;
    auto besideOrCellOn = [&](const OcrInkRun& a, const OcrInkRun& b) {
        return 2 * (b.left - a.right - 1) < ink.height || (pitch > 0 && std::abs(b.left - a.left - pitch) <= 1);
    };
    std::vector<std::pair<size_t, size_t>> groups;
    for (size_t first = 0; first < ink.runs.size();) {
        size_t last = first;
        while (last + 1 < ink.runs.size() && besideOrCellOn(ink.runs[last], ink.runs[last + 1])
               && ocrAlikeGlyph(ink, ink.runs[first], ink.runs[last + 1]))
            ++last;
        groups.push_back({first, last});
        first = last + 1;
    }
    std::vector<OcrCtcCharacter> added;
    for (const auto& [first, last] : groups) {
        QStringList read;
        std::vector<size_t> unread;
        for (size_t k = first; k <= last; ++k) {
            read << over[k];
            if (over[k].isEmpty())
                unread.push_back(k);
        }
        read.removeDuplicates();
        const size_t runs = last - first + 1;
        QString mark = read.size() == 1 && runs > 1 && marks.contains(read.front()) ? read.front() : QString();
        // A dash or plus that nothing was read over at all takes the reading of its twin elsewhere
        // on the line, read alone as that mark ("-r--r--r--" read "r--r--r--").
        for (size_t k = 0; read.isEmpty() && mark.isEmpty() && k < ink.runs.size(); ++k) {
            if ((k < first || k > last) && over[k].size() == 1 && QStringLiteral("-+").contains(over[k].front())
                && ocrAlikeGlyph(ink, ink.runs[first], ink.runs[k]))
                mark = over[k].front();
        }
        if (mark.isEmpty())
            continue;
        // The marks read over the group, counted by where they stand: a reading's steps place a
        // character a cell off now and then, over a neighbour's ink.
        const int from = ink.runs[first].left - ink.height / 2;
        const int to = ink.runs[last].right + ink.height / 2;
        const auto count = size_t(std::count_if(characters.begin(), characters.end(), [&](const OcrCtcCharacter& c) {
            const int x = ocrCharacterColumn(c, line.cols, steps, inputWidth, lineInputWidth);
            return c.text == mark && x >= from && x <= to;
        }));
        for (size_t i = 0; count < runs && i < std::min(unread.size(), runs - count); ++i) {
            const int step = ocrRunStep(ink.runs[unread[i]], line.cols, steps, inputWidth, lineInputWidth);
            added.push_back({mark, step, step, kOcrSureGlyph});
        }
    }
    for (const OcrCtcCharacter& mark : added) {
        const auto at = std::find_if(characters.begin(), characters.end(),
                                     [&mark](const OcrCtcCharacter& c) { return c.firstStep > mark.firstStep; });
        characters.insert(at, mark);
    }
}

void ocrPutInLeadingDash(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps, int inputWidth,
                         int lineInputWidth)
{
    if (characters.empty() || steps <= 0 || inputWidth <= 0 || lineInputWidth <= 0)
        return;
    const OcrLineInk ink = ocrLineInk(line);
    if (ink.runs.size() < 2 || ink.baseline < 0)
        return;
    const OcrInkRun& first = ink.runs.front();
    const int width = first.right - first.left + 1;
    const int height = first.bottom - first.top + 1;
    // One glyph's bar, level and thin, at the middle of the small letters (the line's descenders
    // aside): a rule or an underline is wider or lower, a stop or a quote not as wide.
    const int smallTop = ocrSmallLetterTop(characters, ink, line.cols, steps, inputWidth, lineInputWidth);
    if (smallTop < 0)
        return;
    const int xHeight = ink.baseline - smallTop + 1;
    if (width < 2 * height || width > ink.height || 3 * height > xHeight
        || std::abs(first.top + first.bottom - smallTop - ink.baseline) > xHeight / 2)
        return;
    const std::vector<const OcrInkRun*> unread = ocrUnreadRuns(characters, ink, line.cols, steps, inputWidth,
                                                               lineInputWidth);
    if (std::find(unread.begin(), unread.end(), &first) == unread.end())
        return;
    // A character read a cell off may stand for it still.
    const bool readNear = std::any_of(characters.begin(), characters.end(), [&](const OcrCtcCharacter& c) {
        const int x = ocrCharacterColumn(c, line.cols, steps, inputWidth, lineInputWidth);
        return !c.text.trimmed().isEmpty() && x < ink.runs[1].left;
    });
    if (readNear)
        return;
    const int step = ocrRunStep(first, line.cols, steps, inputWidth, lineInputWidth);
    characters.insert(characters.begin(), {QStringLiteral("-"), step, step, kOcrSureGlyph});
}

void ocrSettleDashesFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps, int inputWidth,
                            int lineInputWidth)
{
    const QString read = QStringLiteral(".\u00b7");
    if (const std::optional<OcrLineInk> found =
            ocrInkToSettle(characters, line, steps, inputWidth, lineInputWidth, read)) {
        const OcrLineInk& ink = *found;
        auto isDash = [&](const OcrInkRun& run) {
            const int width = run.right - run.left + 1;
            const int height = run.bottom - run.top + 1;
            return width >= 2 * height && double(ink.baseline - run.bottom) >= kOcrDashRaise * double(ink.height)
                && 2 * (ink.baseline - run.top) < ink.height;
        };
        ocrSettleOverRuns(characters, ink, line.cols, steps, inputWidth, lineInputWidth, read, QStringLiteral("-"),
                          isDash);
    }
    ocrPutInLeadingDash(characters, line, steps, inputWidth, lineInputWidth);
    ocrPutInLeftOutMarks(characters, line, steps, inputWidth, lineInputWidth);
    if (ocrIsBitmapText(line))
        ocrCountBarDashes(characters, line, steps, inputWidth, lineInputWidth);
}

void ocrCountBarDashes(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps, int inputWidth,
                       int lineInputWidth)
{
    if (characters.empty() || steps <= 0 || inputWidth <= 0 || lineInputWidth <= 0)
        return;
    const OcrLineInk ink = ocrLineInk(line);
    if (ink.runs.size() < 4 || ink.baseline < 0)
        return;
    // A bold face's glyphs touch, its words one run each: their starts give the pitch then.
    int pitch = ocrBitmapPitch(ink);
    if (pitch == 0)
        pitch = ocrLinePitch(ink);
    if (pitch < 3)
        return;
    // The rows of each column's ink, where they are one block.
    std::vector<std::pair<int, int>> block(size_t(ink.mask.cols), {-1, -1});
    std::vector<bool> inked(size_t(ink.mask.cols), false);
    std::map<std::pair<int, int>, int> bars;
    for (int x = 0; x < ink.mask.cols; ++x) {
        int top = -1;
        int bottom = -1;
        bool one = true;
        for (int y = 0; y < ink.mask.rows && one; ++y) {
            if (!ink.mask.at<uchar>(y, x))
                continue;
            if (top < 0)
                top = y;
            else if (y != bottom + 1)
                one = false;
            bottom = y;
        }
        inked[size_t(x)] = top >= 0;
        if (top < 0 || !one)
            continue;
        block[size_t(x)] = {top, bottom};
        if (bottom - top < kOcrDashBarRows && double(ink.baseline - bottom) >= kOcrDashRaise * double(ink.height)
            && 2 * (ink.baseline - top) < ink.height)
            ++bars[{top, bottom}];
    }
    // The dash's rows: those most such columns hold. A letter's arm or bowl beside a dash makes a
    // column or two of other rows.
    std::pair<int, int> band{-1, -1};
    int most = 0;
    for (const auto& [rows, count] : bars) {
        if (count > most) {
            most = count;
            band = rows;
        }
    }
    if (most < pitch)
        return;
    auto barOnly = [&](int x) { return block[size_t(x)] == band; };
    const QString dashes = QStringLiteral("-\u2013\u2014\u2015\u2212");
    const QString marks = QStringLiteral("+,.\u00b7_~");
    std::vector<OcrCtcCharacter> settled;
    std::vector<bool> dropped(characters.size(), false);
    for (int x = 0; x < ink.mask.cols;) {
        if (!barOnly(x)) {
            ++x;
            continue;
        }
        const int left = x;
        while (x < ink.mask.cols && barOnly(x))
            ++x;
        const int width = x - left;
        // A bar narrower than a cell (a face that leaves a blank between dashes) is one dash when
        // it stands free and fills half a cell: a t's arm is shorter, and joined pluses' arms
        // meet their stems.
        auto blank = [&](int column) { return column < 0 || column >= ink.mask.cols || !inked[size_t(column)]; };
        const bool free = blank(left - 1) && blank(x);
        // A glyph beside may add its arm's end to the bar ("4-0"): a cell is counted from two
        // thirds of it on.
        const int cells = width >= pitch ? (3 * width + pitch) / (3 * pitch) : (free && 2 * width >= pitch ? 1 : 0);
        if (cells < 1)
            continue;
        // What is read over the bar: dashes, fewer than its cells or a long one among them, or a
        // mark no bar alone makes (a plus, a comma) standing right over it.
        const int from = left - pitch / 2;
        const int to = x - 1 + pitch / 2;
        std::vector<size_t> over;
        bool other = false;
        bool misread = false;
        for (size_t i = 0; i < characters.size(); ++i) {
            const int column = ocrCharacterColumn(characters[i], line.cols, steps, inputWidth, lineInputWidth);
            const QString& text = characters[i].text;
            const bool dash = text.size() == 1 && dashes.contains(text.at(0));
            const bool mark = text.size() == 1 && marks.contains(text.at(0));
            if (dash && column >= from && column <= to) {
                over.push_back(i);
                misread = misread || text != QLatin1String("-");
            } else if (mark && column >= left && column <= x - 1) {
                over.push_back(i);
                misread = true;
            } else if (!dash && column > left && column < x - 1) {
                other = true;
            }
        }
        if (other || (int(over.size()) >= cells && !misread) || (width < pitch && !misread))
            continue;
        for (const size_t i : over)
            dropped[i] = true;
        for (int cell = 0; cell < cells; ++cell) {
            const int middle = left + (2 * cell + 1) * width / (2 * cells);
            const int step = ocrRunStep(OcrInkRun{middle, middle, 0, 0}, line.cols, steps, inputWidth, lineInputWidth);
            settled.push_back({QStringLiteral("-"), step, step, kOcrSureGlyph});
        }
    }
    if (settled.empty())
        return;
    ocrReplaceInOrder(characters, dropped, settled);
}
