/*
 * Corrects asterisks in a line's decoded characters by looking at the ink. It first measures the
 * baseline and the small letters' top, giving up where either is missing, then replaces wrong
 * readings before filling in runs left unread.
 */
#include "OcrAsteriskInk.h"

#include "OcrCrossInk.h"
#include "OcrGlyphLending.h"
#include "OcrLineInk.h"

namespace {

// Alike left and right, inked at its centre, and not inked through one column and one row.
bool drawnAsCross(const cv::Mat& glyph)
{
    cv::Mat mirrored;
    cv::flip(glyph, mirrored, 1);
    const int inked = cv::countNonZero(glyph);
    // An even width has no centre column to test. Each mismatched pair counts twice in the
    // comparison, so with 9 inked pixels a single pair (6 * 2 > 9) already rejects the glyph.
    if (inked == 0 || glyph.cols % 2 == 0 || 6 * cv::countNonZero(glyph != mirrored) > inked
        || !glyph.at<uchar>(glyph.rows / 2, glyph.cols / 2))
        return false;
    return !ocrUpright(glyph);
}

} // namespace

void ocrSettleAsterisksFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps,
                               int inputWidth, int lineInputWidth)
{
    if (steps <= 0 || inputWidth <= 0 || lineInputWidth <= 0)
        return;
    const OcrLineInk ink = ocrLineInk(line);
    if (ink.baseline < 0)
        return;
    const int top = ocrSmallLetterTop(characters, ink, line.cols, steps, inputWidth, lineInputWidth);
    if (top < 0 || top >= ink.baseline)
        return;
    // Comparing sums of rows spares the halving: with top 5 and baseline 14, a glyph in rows 2 to
    // 6 passes, as 8 < 19.
    auto hangs = [&](const OcrInkRun& run) {
        return run.right - run.left + 1 >= 3 && run.bottom - run.top + 1 >= 3 && run.bottom < ink.baseline
            && run.top < top && run.top + run.bottom < top + ink.baseline;
    };
    ocrSettleOverRuns(characters, ink, line.cols, steps, inputWidth, lineInputWidth, QStringLiteral("xX\u221e"),
                      QStringLiteral("*"), hangs);
    ocrPutInOverUnreadRuns(characters, ink, line.cols, steps, inputWidth, lineInputWidth, QStringLiteral("*"),
                           kOcrSureGlyph, [&](const OcrInkRun& run) {
                               return hangs(run) && drawnAsCross(ocrGlyphInk(ink, run));
                           });
}
