/*
 * Corrects a u to a w where the ink shows a third stroke. The line's ink is prepared first, and
 * without it the characters stay untouched; then a test on single ink runs decides which readings
 * of u are replaced.
 */
#include "OcrMiddleStrokeInk.h"

#include "OcrLineInk.h"

#include <cstdlib>
#include <optional>
#include <utility>

namespace {

// The strokes row y of a run crosses: its runs of inked columns, left to right.
std::vector<std::pair<int, int>> strokes(const OcrLineInk& ink, const OcrInkRun& run, int y)
{
    std::vector<std::pair<int, int>> found;
    for (int x = run.left; x <= run.right; ++x) {
        if (!ink.mask.at<uchar>(y, x))
            continue;
        // Ends are inclusive, so a column extends the last stroke only when it directly follows
        // it; 1 1 0 0 1 gives (0,1) and (4,4).
        if (!found.empty() && found.back().second == x - 1)
            found.back().second = x;
        else
            found.push_back({x, x});
    }
    return found;
}

} // namespace

void ocrSettleMiddleStrokesFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps,
                                   int inputWidth, int lineInputWidth)
{
    static const QString read = QStringLiteral("u");
    const std::optional<OcrLineInk> ink = ocrInkToSettle(characters, line, steps, inputWidth, lineInputWidth, read);
    if (!ink)
        return;
    auto isW = [&ink](const OcrInkRun& run) {
        const int height = run.bottom - run.top + 1;
        // Three strokes with a gap between each need at least 5 columns.
        if (std::abs(run.bottom - ink->baseline) > 1 || height < 4 || run.right - run.left + 1 < 5)
            return false;
        const std::vector<std::pair<int, int>> top = strokes(*ink, run, run.top);
        if (top.size() != 2 || top.front().first != run.left || top.back().second != run.right)
            return false;
        // The foot row is left out. For 7 rows, 0 to 6, rows 3 to 5 are tried and one with exactly
        // three strokes is enough.
        for (int y = run.top + height / 2; y < run.bottom; ++y) {
            if (strokes(*ink, run, y).size() == 3)
                return true;
        }
        return false;
    };
    ocrSettleOverRuns(characters, *ink, line.cols, steps, inputWidth, lineInputWidth, read, QStringLiteral("w"), isW);
}
