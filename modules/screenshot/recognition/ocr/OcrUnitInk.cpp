#include "OcrUnitInk.h"

#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <optional>

bool ocrEnclosesGround(const OcrLineInk& ink, const OcrInkRun& run)
{
    // A ring of ground around the glyph, filled from outside: ground left unfilled is walled in.
    cv::Mat ground(run.bottom - run.top + 3, run.right - run.left + 3, CV_8U, cv::Scalar(255));
    cv::Mat inside = ground(cv::Rect(1, 1, run.right - run.left + 1, run.bottom - run.top + 1));
    cv::Mat glyph = ink.mask(cv::Rect(run.left, run.top, run.right - run.left + 1, run.bottom - run.top + 1));
    inside.setTo(cv::Scalar(0), glyph);
    cv::floodFill(ground, cv::Point(0, 0), cv::Scalar(0), nullptr, cv::Scalar(), cv::Scalar(), 4);
    return cv::countNonZero(ground) > 0;
}

namespace {

bool isDigitAt(const std::vector<OcrCtcCharacter>& characters, size_t k)
{
    return k < characters.size() && characters[k].text.size() == 1 && characters[k].text.at(0).isDigit();
}

// Whether character i ends a number's digits: a digit before it, a space or the line's end after.
bool endsDigits(const std::vector<OcrCtcCharacter>& characters, size_t i)
{
    return i > 0 && isDigitAt(characters, i - 1)
        && (i + 1 == characters.size() || characters[i + 1].text.trimmed().isEmpty());
}

// Whether character i follows a number's decimal point: digits, a word of their own up to it
// ("4.O", not "crt1.O").
bool afterNumbersStop(const std::vector<OcrCtcCharacter>& characters, size_t i)
{
    if (i < 2 || characters[i - 1].text != QStringLiteral(".") || !isDigitAt(characters, i - 2))
        return false;
    size_t k = i - 2;
    while (k > 0 && isDigitAt(characters, k - 1))
        --k;
    return k == 0 || characters[k - 1].text.trimmed().isEmpty();
}

// A T: its top row inked across the glyph, its bottom row a stem no wider than a third of it.
bool isTee(const OcrLineInk& ink, const OcrInkRun& run)
{
    const int width = run.right - run.left + 1;
    const auto [topLeft, topRight] = ocrRowSpan(ink, run, run.top);
    const auto [footLeft, footRight] = ocrRowSpan(ink, run, run.bottom);
    return width >= 5 && topLeft == run.left && topRight == run.right && footLeft >= 0
        && 3 * (footRight - footLeft + 1) <= width && 2 * std::abs(footLeft + footRight - run.left - run.right) <= width;
}

// An M: a stem down each of its sides. A 4's left side is its slant's end, its right its bar's.
bool isEm(const OcrLineInk& ink, const OcrInkRun& run)
{
    const int height = run.bottom - run.top + 1;
    int sides = 0;
    for (int y = run.top; y <= run.bottom; ++y)
        sides += ink.mask.at<uchar>(y, run.left) && ink.mask.at<uchar>(y, run.right) ? 1 : 0;
    return run.right - run.left >= 4 && 5 * sides >= 4 * height;
}

// The glyph under character i, as tall as the line's digits: a run of its own, or the right part
// of a run it shares with the character before alone (a smoothed face's "8G"), from the column
// of least ink in the run's middle on. That column is where the two touch, a stroke of the glyph
// never: cut there, a 6 keeps its bowl whole. A run split at the line's pitch could cut one open.
std::optional<OcrInkRun> unitGlyph(const std::vector<OcrCtcCharacter>& characters,
                                   const std::vector<const OcrInkRun*>& runs, size_t i, const OcrLineInk& ink, int cols,
                                   int steps, int inputWidth, int lineInputWidth, int pitch)
{
    const OcrInkRun* run = runs[i];
    if (!run)
        return std::nullopt;
    const std::optional<OcrInkRun> own =
        ocrGlyphUnder(characters, runs, i, ink, cols, steps, inputWidth, lineInputWidth, pitch);
    if (own && own->left == run->left && own->right == run->right)
        return own;
    const bool shared = i > 0 && runs[i - 1] == run && (i < 2 || runs[i - 2] != run)
        && (i + 1 == characters.size() || runs[i + 1] != run);
    const int width = run->right - run->left + 1;
    if (!shared || width < 8)
        return std::nullopt;
    int cut = -1;
    int least = ink.mask.rows + 1;
    for (int x = run->left + width / 4; x <= run->right - width / 4; ++x) {
        const int inked = cv::countNonZero(ink.mask.col(x).rowRange(run->top, run->bottom + 1));
        if (inked < least) {
            least = inked;
            cut = x;
        }
    }
    OcrInkRun glyph = *run;
    glyph.left = cut;
    const std::vector<std::pair<int, int>> blocks = ocrInkBlocks(ink, glyph);
    if (cut < 0 || blocks.empty())
        return std::nullopt;
    glyph.top = blocks.front().first;
    glyph.bottom = blocks.back().second;
    return glyph;
}

} // namespace

void ocrSettleUnitsFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps, int inputWidth,
                           int lineInputWidth)
{
    const QString read = QStringLiteral("614O");
    // A 4 only over a run under it: the nearest run taken for one read a cell off could be its
    // neighbour's.
    const std::optional<OcrSettlingInk> settling =
        ocrSettlingInk(characters, line, steps, inputWidth, lineInputWidth, read, QStringLiteral("61O"));
    if (!settling)
        return;
    const OcrLineInk& ink = settling->ink;
    const int pitch = ocrLinePitch(ink);
    for (size_t i = 0; i < characters.size(); ++i) {
        OcrCtcCharacter& c = characters[i];
        if (c.text.size() != 1 || !read.contains(c.text.at(0)))
            continue;
        const QChar was = c.text.at(0);
        if (was == u'O' ? !afterNumbersStop(characters, i) : !endsDigits(characters, i))
            continue;
        const OcrInkRun* run = settling->runs[i];
        if (was == u'O') {
            // An O and a zero both enclose ground: the word decides. Its run may hold the unit too.
            if (run && std::abs(run->bottom - ink.baseline) <= 1 && ocrEnclosesGround(ink, *run)
                && (i + 1 == characters.size() || !characters[i + 1].text.at(0).isLower()))
                ocrTakeReading(c, QStringLiteral("0"));
            continue;
        }
        const std::optional<OcrInkRun> glyph = unitGlyph(characters, settling->runs, i, ink, line.cols, steps,
                                                         inputWidth, lineInputWidth, pitch);
        if (!glyph || std::abs(glyph->bottom - ink.baseline) > 1 || glyph->top > settling->tallTop + 1)
            continue;
        QChar shown;
        if (was == u'6' && !ocrEnclosesGround(ink, *glyph))
            shown = QLatin1Char('G');
        else if (was == u'4' && isEm(ink, *glyph))
            shown = QLatin1Char('M');
        else if (was == u'1' && isTee(ink, *glyph))
            shown = QLatin1Char('T');
        if (!shown.isNull())
            ocrTakeReading(c, shown);
    }
}
