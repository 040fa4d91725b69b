#include "OcrMarkInk.h"

#include "OcrBraceInk.h"
#include "OcrStopCommaInk.h"
#include "OcrZeroInk.h"

namespace {

const QString kLowMarks = QStringLiteral(".,");
const QString kDotMarks = QStringLiteral(".,:;t+");
const QString kBraces = QStringLiteral("{}f3");

QChar markAt(const OcrLineInk& ink, int x, QChar read)
{
    if (ink.baseline < 0)
        return read;
    const OcrInkRun* under = ocrRunUnder(ink, x);
    QChar shown;
    if (under && kDotMarks.contains(read))
        shown = ocrTwoDots(ink, *under);
    else if (under && read == u'O')
        shown = ocrZeroOrO(ink, *under);
    else if (under && kBraces.contains(read))
        shown = ocrBrace(ink, *under);
    if (!shown.isNull())
        return shown;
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
    // An O among letters is a word's; one alone or among digits and marks may be a zero.
    auto asked = [&](size_t i) {
        const QString& text = characters[i].text;
        if (text.size() != 1)
            return false;
        if (text.at(0) == u'O')
            return !(i > 0 && letterAt(i - 1)) && !letterAt(i + 1);
        return kDotMarks.contains(text.at(0)) || kBraces.contains(text.at(0));
    };
    std::vector<size_t> marks;
    for (size_t i = 0; i < characters.size(); ++i) {
        if (asked(i))
            marks.push_back(i);
    }
    if (marks.empty() || steps <= 0 || inputWidth <= 0 || lineInputWidth <= 0)
        return;
    const OcrLineInk ink = ocrLineInk(line);
    if (ink.baseline < 0)
        return;
    for (const size_t i : marks) {
        OcrCtcCharacter& c = characters[i];
        const int x = ocrCharacterColumn(c, line.cols, steps, inputWidth, lineInputWidth);
        const QString shown(markAt(ink, x, c.text.at(0)));
        if (shown != c.text) {
            c.alternative = c.text;
            c.alternativeScore = c.score;
            c.text = shown;
        }
    }
}
