/*
 * Turns a 9 into a g in place when the ink run under it hangs below the baseline, leaving the
 * list's length and order alone so that runs[i] keeps matching characters[i].
 */
#include "OcrDescenderInk.h"

#include "OcrLineInk.h"

#include <algorithm>
#include <optional>

void ocrSettleDescendersFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps,
                                int inputWidth, int lineInputWidth)
{
    const QString read = QStringLiteral("9");
    const std::optional<OcrLineInk> found = ocrInkToSettle(characters, line, steps, inputWidth, lineInputWidth, read);
    if (!found)
        return;
    const OcrLineInk& ink = *found;
    // Whole pixels: a height of 24 gives 2, so ink must end 3 or more rows below the baseline;
    // heights under 10 give 1.
    const int below = std::max(1, ink.height / 10);
    const std::vector<const OcrInkRun*> runs =
        ocrRunsUnder(characters, ink, line.cols, steps, inputWidth, lineInputWidth, read);
    for (size_t i = 0; i < characters.size(); ++i) {
        OcrCtcCharacter& c = characters[i];
        // A unit ends a number: a 9 with a digit after it is the number's ("197", "95%").
        const bool digitAfter = i + 1 < characters.size() && !characters[i + 1].text.isEmpty()
            && characters[i + 1].text.at(0).isDigit();
        if (c.text != read || digitAfter || !runs[i] || runs[i]->bottom <= ink.baseline + below)
            continue;
        // The 9 and its score are kept as the alternative, so this comes before the text is
        // overwritten.
        c.alternative = c.text;
        c.alternativeScore = c.score;
        c.text = QStringLiteral("g");
    }
}
