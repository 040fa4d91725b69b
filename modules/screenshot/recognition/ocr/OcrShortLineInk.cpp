/*
 * Corrects the short lines of an OCR pass from two sides: one function trims detected boxes by the
 * pixels under them, the other replaces characters in finished readings. They share no state and
 * neither calls the other. The trimming measures ink per column against the background and moves
 * only a box's left and right edges. The replacing needs the whole set of readings at once, since
 * the longer ones decide whether the short ones may be changed.
 */
#include "OcrShortLineInk.h"

#include "OcrInkProfile.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {

// Blank characters don't count, so "3 a" is two glyphs.
qsizetype glyphCount(const std::vector<OcrCtcCharacter>& characters)
{
    return std::count_if(characters.begin(), characters.end(),
                         [](const OcrCtcCharacter& c) { return !c.text.trimmed().isEmpty(); });
}

bool isAscii(const QString& text)
{
    // Empty text passes too, so the runner-up is tested for blankness before this.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// Latin letters with their accents, and punctuation: what a Latin screen shows.
bool isLatin(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() < 0x180 || (c.unicode() >= 0x2000 && c.unicode() < 0x2070);
    });
}

// Han, kana and Hangul: a table's heading or a name among Latin figures is a word as it stands.
bool isEastAsian(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        const QChar::Script script = c.script();
        return script == QChar::Script_Han || script == QChar::Script_Hiragana || script == QChar::Script_Katakana
            || script == QChar::Script_Hangul;
    });
}

} // namespace

void ocrSettleShortLatinLines(std::vector<OcrLineReading>& readings)
{
    qsizetype glyphs = 0, latinGlyphs = 0;
    for (const OcrLineReading& reading : readings) {
        if (glyphCount(reading.characters) <= kOcrShortLineGlyphs)
            continue;
        for (const OcrCtcCharacter& c : reading.characters) {
            if (c.text.trimmed().isEmpty())
                continue;
            ++glyphs;
            latinGlyphs += isLatin(c.text) ? 1 : 0;
        }
    }
    // Without a longer reading there is no evidence of the script and nothing changes. With 50
    // glyphs in longer readings, 46 Latin ones pass and 44 do not.
    if (glyphs == 0 || double(latinGlyphs) < kOcrLatinShare * double(glyphs))
        return;
    for (OcrLineReading& reading : readings) {
        if (glyphCount(reading.characters) > kOcrShortLineGlyphs)
            continue;
        std::vector<OcrCtcCharacter> settled;
        for (OcrCtcCharacter c : reading.characters) {
            if (!isAscii(c.text) && !isEastAsian(c.text)) {
                const ushort u = c.text.size() == 1 ? c.text.at(0).unicode() : 0;
                // Full-width forms lie 0xfee0 above their ASCII: U+FF41 becomes 0x61, "a". Text of
                // several code units has u at 0 and can only take the runner-up; with no usable
                // one it stays as read.
                if (u >= 0xff01 && u <= 0xff5e)
                    c.text = QChar(u - 0xfee0);
                else if (!c.alternative.trimmed().isEmpty() && isAscii(c.alternative))
                    c.text = c.alternative;
            }
            settled.push_back(c);
        }
        reading.characters = std::move(settled);
    }
}

QList<OcrTextRegion> ocrCutShortLinesAtBorders(const cv::Mat& bgr, QList<OcrTextRegion> regions)
{
    for (OcrTextRegion& region : regions) {
        const QRectF b = region.bounds;
        if (!ocrIsLevel(region) || b.width() > kOcrShortLineWidth * b.height())
            continue;
        // Rounded outwards to cover partly touched pixels, then clamped, because a box may reach
        // past the picture and cv::Rect must stay inside it.
        const int top = std::clamp(int(std::floor(b.top())), 0, bgr.rows);
        const int bottom = std::clamp(int(std::ceil(b.bottom())), 0, bgr.rows);
        const int left = std::clamp(int(std::floor(b.left())), 0, bgr.cols);
        const int right = std::clamp(int(std::ceil(b.right())), 0, bgr.cols);
        if (bottom - top < 4 || right - left < 2)
            continue;
        cv::Mat grey;
        cv::cvtColor(bgr(cv::Rect(left, top, right - left, bottom - top)), grey, cv::COLOR_BGR2GRAY);
        const int background = ocrInkProfile(grey).background;
        // Per column: how many of its rows hold ink.
        std::vector<int> inked(size_t(grey.cols), 0);
        for (int y = 0; y < grey.rows; ++y) {
            for (int x = 0; x < grey.cols; ++x) {
                if (std::abs(int(grey.at<uchar>(y, x)) - background) >= kOcrInkContrast)
                    ++inked[size_t(x)];
            }
        }
        auto full = [&](int x) { return inked[size_t(x)] == grey.rows; };
        // The line's own ink: the columns inked but not over all rows.
        int first = 0;
        while (first < grey.cols && (inked[size_t(first)] == 0 || full(first)))
            ++first;
        // Blank or nothing but full columns: the box stays. Past this point a column of own ink
        // exists, so the backward scan below stops without a bounds check.
        if (first == grey.cols)
            continue;
        int last = grey.cols - 1;
        while (inked[size_t(last)] == 0 || full(last))
            --last;
        double newLeft = b.left(), newRight = b.right();
        // Searched outwards from the ink, so the nearest border wins. With left at 100 and a full
        // column at x = 3, the box now starts at 104, just past it.
        for (int x = first - 1; x >= 0; --x) {
            if (full(x)) {
                newLeft = double(left + x + 1);
                break;
            }
        }
        // The right edge is exclusive: ending at the border column's own position already leaves
        // it out.
        for (int x = last + 1; x < grey.cols; ++x) {
            if (full(x)) {
                newRight = double(left + x);
                break;
            }
        }
        if (newLeft == b.left() && newRight == b.right())
            continue;
        ocrSetLevelBounds(region, QRectF(QPointF(newLeft, b.top()), QPointF(newRight, b.bottom())));
    }
    return regions;
}
