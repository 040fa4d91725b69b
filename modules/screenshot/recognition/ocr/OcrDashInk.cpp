#include "OcrDashInk.h"

#include "OcrGlyphLending.h"
#include "OcrInkProfile.h"
#include "OcrLineInk.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdlib>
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
    ocrPutInLeftOutMarks(characters, line, steps, inputWidth, lineInputWidth);
}
