#include "OcrUnderscoreInk.h"

#include "OcrInkProfile.h"
#include "OcrLineGeometry.h"
#include "OcrLineInk.h"
#include "OcrRecognitionCrop.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Anti-aliasing spreads a thin bar over a row or so more than the font draws.
constexpr double kBarThickness = kOcrUnderscoreThickness;
// A bar lies below this share of the ink's height from its top: on the baseline or under it.
constexpr double kBarLow = 0.6;
// Bitmap fonts leave a column blank between underscores, smoothed ones a faint one.
constexpr int kBarGap = 1;

// Ink of a picture part against its ground, and the rows its glyphs fill.
struct InkMask {
    cv::Mat ink;
    int top = -1;
    int bottom = -1;

    int height() const { return bottom - top + 1; }

    // The first and last inked row of column x within the glyphs' rows, or -1 twice.
    std::pair<int, int> span(int x) const
    {
        int first = -1;
        int last = -1;
        for (int y = top; y <= bottom; ++y) {
            if (ink.at<uchar>(y, x)) {
                if (first < 0)
                    first = y;
                last = y;
            }
        }
        return {first, last};
    }
};

InkMask inkMask(const cv::Mat& bgr, int ground)
{
    InkMask mask;
    mask.ink = ocrInkMask(bgr, ground);
    for (int y = 0; y < mask.ink.rows; ++y) {
        if (cv::countNonZero(mask.ink.row(y)) > 0) {
            if (mask.top < 0)
                mask.top = y;
            mask.bottom = y;
        }
    }
    return mask;
}

// A bar's columns from its end by the glyph (near) to its far end; far is -1 where there is no bar.
struct Bar {
    int near = -1;
    int far = -1;
    int top = 0;
    int bottom = 0;
    // The column where a glyph stops the bar on its far side, or -1 where a blank does.
    int farGlyph = -1;

    int length() const { return std::abs(far - near) + 1; }
};

// The band of a bar's rows in column x, where that column shows one: a few thin rows low in the ink.
bool barBand(const InkMask& mask, int x, int* top, int* bottom)
{
    const auto [first, last] = mask.span(x);
    const int thickest = std::max(2, int(std::lround(kBarThickness * mask.height())));
    if (first < 0 || last - first + 1 > thickest || first < mask.top + int(kBarLow * mask.height()))
        return false;
    *top = first;
    *bottom = last;
    return true;
}

// The bar that starts within kBarGap blank columns of column from and runs in direction step
// (+1 or -1) while its columns hold ink in its own rows alone (or a row lower: smoothing), across
// gaps of kBarGap, no further than column limit. A glyph's foot on the row above stops it.
Bar barFrom(const InkMask& mask, int from, int step, int limit)
{
    Bar bar;
    auto inside = [&](int x) { return step > 0 ? x <= limit : x >= limit; };
    int x = from;
    for (int blank = 0; inside(x) && blank <= kBarGap && mask.span(x).first < 0; x += step)
        ++blank;
    if (!inside(x) || !barBand(mask, x, &bar.top, &bar.bottom))
        return bar;
    bar.near = x;
    bar.far = x;
    for (int blank = 0; inside(x); x += step) {
        const auto [first, last] = mask.span(x);
        if (first < 0) {
            if (++blank > kBarGap)
                break;
            continue;
        }
        if (first < bar.top || last > bar.bottom + 1) {
            if (blank == 0)
                bar.farGlyph = x;
            break;
        }
        blank = 0;
        bar.far = x;
    }
    // A glyph a few blank columns on: the next cell's, which a font draws inside its cell.
    const int apart = std::max(3, mask.height() / 6);
    for (int at = bar.far + step; bar.farGlyph < 0 && std::abs(at - bar.far) <= apart && inside(at); at += step) {
        const auto [first, last] = mask.span(at);
        if (first >= 0 && (first < bar.top || last > bar.bottom + 1))
            bar.farGlyph = at;
        else if (first >= 0)
            break;
    }
    return bar;
}

// Whether the bar's rows stay inked on past column x for count columns in direction step: an
// underline or a border running on under a glyph, no underscore beside it.
bool runsOnUnder(const InkMask& mask, const Bar& bar, int x, int step, int count)
{
    int inked = 0;
    for (int i = 0; i < count; ++i) {
        const int at = x + i * step;
        if (at < 0 || at >= mask.ink.cols)
            return false;
        bool any = false;
        for (int y = bar.top; y <= bar.bottom && !any; ++y)
            any = mask.ink.at<uchar>(y, at) != 0;
        inked += any ? 1 : 0;
    }
    return inked == count;
}

// The column of the first (step +1) or last (step -1) glyph inked above a bar's rows in the
// region's columns [left, right], or -1.
int glyphEdge(const InkMask& mask, int left, int right, int step)
{
    for (int x = step > 0 ? left : right; x >= left && x <= right; x += step) {
        const auto [first, last] = mask.span(x);
        if (first < 0)
            continue;
        int top = 0;
        int bottom = 0;
        if (!barBand(mask, x, &top, &bottom))
            return x;
    }
    return -1;
}

// The cell pitch of a monospaced line from its ink (ocrCellPitch): the glyphs' columns hold ink on
// or over the baseline (underscores under it join the glyphs beside them).
double cellPitch(const InkMask& mask, int baseline)
{
    auto glyph = [&mask, baseline](int x) {
        const int first = mask.span(x).first;
        return first >= 0 && first <= baseline;
    };
    std::vector<int> starts;
    for (int x = 0; x < mask.ink.cols; ++x) {
        if (glyph(x) && (x == 0 || !glyph(x - 1)))
            starts.push_back(x);
    }
    return ocrCellPitch(starts, mask.height());
}

// The detector tilts the box of a short word that a bar's end sticks into a little.
bool nearlyLevel(const OcrTextRegion& region)
{
    return ocrCornersSquare(region.corners, float(region.bounds.height()) * 0.25f);
}

// Whether another region on the region's row starts left of it, no further left than column left.
bool textBefore(const QList<OcrTextRegion>& regions, const OcrTextRegion& region, int left)
{
    const double middle = region.bounds.center().y();
    return std::any_of(regions.begin(), regions.end(), [&](const OcrTextRegion& other) {
        return other.bounds.top() <= middle && other.bounds.bottom() >= middle
            && other.bounds.right() <= region.bounds.left() + 1.0 && other.bounds.right() >= double(left);
    });
}

} // namespace

QList<OcrTextRegion> ocrReachUnderscores(const cv::Mat& bgr, QList<OcrTextRegion> regions)
{
    if (bgr.empty() || bgr.type() != CV_8UC3)
        return regions;
    const cv::Rect picture(0, 0, bgr.cols, bgr.rows);
    // A region that took in its neighbour is looked at again, for the bar past the neighbour.
    for (qsizetype i = 0, joins = 0; i < regions.size(); ++i) {
        const OcrTextRegion region = regions[i];
        if (!nearlyLevel(region))
            continue;
        const QRect bounds = region.bounds.toAlignedRect();
        const cv::Rect box = cv::Rect(bounds.x(), bounds.y(), bounds.width(), bounds.height()) & picture;
        if (box.height < 6 || box.width < 2)
            continue;
        // Bars of a few cells beyond the box on either side, on the line's own rows: a box
        // reaches into the lines above and below where they stand close.
        const int reach = 6 * box.height;
        const int left = std::max(0, box.x - reach);
        const int right = std::min(bgr.cols - 1, box.br().x - 1 + reach);
        const cv::Rect strip(left, box.y, right - left + 1, box.height);
        const cv::Mat line = ocrKeepUnderscores(bgr(strip), ocrIsolateLine(bgr(strip), ocrInkProfile(bgr(strip))));
        const InkMask mask = inkMask(line, ocrInkProfile(line).background);
        if (mask.top < 0 || mask.height() < 6)
            continue;
        const int boxLeft = box.x - left;
        const int boxRight = box.br().x - 1 - left;
        const int pad = std::max(2, mask.height() / 4);
        QRectF reached = region.bounds;
        bool joined = false;
        for (const int step : {-1, 1}) {
            const int glyph = glyphEdge(mask, boxLeft, boxRight, -step);
            if (glyph < 0)
                continue;
            const int limit = step < 0 ? 0 : mask.ink.cols - 1;
            Bar bar = barFrom(mask, glyph + step, step, limit);
            if (bar.far < 0 && (step > 0 || !textBefore(regions, region, left))) {
                // A word of underscores alone ("= ___ +"), a word's space on: the text before
                // it takes it, or the text after it where none stands before.
                int x = glyph + step;
                while (std::abs(x - glyph) <= kOcrLineJoinBlank * mask.height() && x != limit
                       && mask.span(x).first < 0)
                    x += step;
                if (std::abs(x - glyph) > kBarGap + 1) {
                    const Bar alone = barFrom(mask, x, step, limit);
                    if (alone.far >= 0 && alone.farGlyph < 0)
                        bar = alone;
                }
            }
            if (bar.far < 0 || bar.length() < kOcrUnderscoreLength * mask.height()
                || runsOnUnder(mask, bar, glyph, -step, std::max(2, mask.height() / 3)))
                continue;
            // Past the bar's far end, a margin of blank columns as the model is used to.
            int end = bar.far;
            for (int x = bar.far + step; std::abs(x - bar.far) <= pad && x >= 0 && x < mask.ink.cols
                 && mask.span(x).first < 0;
                 x += step)
                end = x;
            const double at = double(left + end);
            if (step < 0 && at < reached.left())
                reached.setLeft(at);
            if (step > 0 && at + 1 > reached.right())
                reached.setRight(at + 1);
            if (bar.farGlyph < 0)
                continue;
            // The bar runs up to another region's glyph on this row: one word of code.
            const QPointF joint(double(left + bar.farGlyph) + 0.5, region.bounds.center().y());
            for (qsizetype j = 0; j < regions.size() && joins < regions.size(); ++j) {
                if (j != i && nearlyLevel(regions[j]) && regions[j].bounds.contains(joint)) {
                    reached |= regions[j].bounds;
                    regions.removeAt(j);
                    if (j < i)
                        --i;
                    joined = true;
                    ++joins;
                    break;
                }
            }
        }
        OcrTextRegion& grown = regions[i];
        if (reached != grown.bounds)
            ocrSetLevelBounds(grown, reached);
        if (joined)
            --i;
    }
    return regions;
}

cv::Mat ocrKeepUnderscores(const cv::Mat& crop, const cv::Mat& isolated)
{
    // Bitmap fonts draw underscores close under the letters; the next line's tops lie as close.
    if (crop.empty() || crop.type() != CV_8UC3 || isolated.size() != crop.size() || isolated.type() != crop.type()
        || ocrIsBitmapText(crop))
        return isolated;
    const OcrInkProfile profile = ocrInkProfile(crop);
    const InkMask before = inkMask(crop, profile.background);
    const InkMask after = inkMask(isolated, profile.background);
    auto rowInk = [](const InkMask& mask, int y, int from, int to) {
        return cv::countNonZero(mask.ink(cv::Rect(from, y, to - from + 1, 1)));
    };
    const int rows = crop.rows;
    const int last = crop.cols - 1;
    // The letters: the inked rows around the fullest row of the middle half.
    int seed = -1;
    for (int y = rows / 4, most = 0; y <= 3 * rows / 4 && y < rows; ++y) {
        if (const int count = rowInk(after, y, 0, last); count > most) {
            most = count;
            seed = y;
        }
    }
    if (seed < 0)
        return isolated;
    int top = seed;
    int bottom = seed;
    while (top > 0 && rowInk(after, top - 1, 0, last) > 0)
        --top;
    while (bottom + 1 < rows && rowInk(after, bottom + 1, 0, last) > 0)
        ++bottom;
    const int height = bottom - top + 1;
    if (height < 6)
        return isolated;
    const int thickest = std::max(2, int(std::lround(kBarThickness * height)));
    const int shortest = int(std::ceil(kOcrUnderscoreLength * height));
    // The runs of a band's columns that hold ink, across gaps of kBarGap.
    auto runs = [&](const InkMask& mask, int from, int to) {
        std::vector<std::pair<int, int>> found;
        const cv::Mat band = mask.ink.rowRange(from, to + 1);
        for (int x = 0; x <= last;) {
            if (cv::countNonZero(band.col(x)) == 0) {
                ++x;
                continue;
            }
            int end = x;
            for (int blank = 0, at = x + 1; at <= last && blank <= kBarGap; ++at) {
                if (cv::countNonZero(band.col(at)) > 0) {
                    end = at;
                    blank = 0;
                } else {
                    ++blank;
                }
            }
            if (end - x + 1 >= shortest)
                found.emplace_back(x, end);
            x = end + 1;
        }
        return found;
    };
    cv::Mat kept;
    auto keep = [&]() -> cv::Mat& {
        if (kept.empty())
            kept = isolated.clone();
        return kept;
    };
    // Under the letters: the line's own bars, where the isolation took them for the next line's.
    int under = bottom + 1;
    while (under < rows && rowInk(before, under, 0, last) == 0)
        ++under;
    if (under > bottom + 1 && under < rows && under - bottom <= kOcrUnderscoreDepth * height) {
        int end = under;
        while (end + 1 < rows && rowInk(before, end + 1, 0, last) > 0 && end + 1 - under < thickest)
            ++end;
        for (const auto& [from, to] : runs(before, under, end)) {
            int covered = 0;
            for (int x = from; x <= to; ++x)
                covered += cv::countNonZero(after.ink(cv::Rect(x, top, 1, height))) > 0 ? 1 : 0;
            // An underscore has its cells to itself, the edges of the glyphs beside it aside;
            // letters stand over an underline. The row under it is blank.
            if (10 * covered <= 3 * (to - from + 1) && end + 1 < rows && rowInk(before, end + 1, from, to) == 0) {
                const cv::Rect bar(from, under, to - from + 1, end - under + 1);
                crop(bar).copyTo(keep()(bar));
            }
        }
    }
    return kept.empty() ? isolated : kept;
}

void ocrSettleUnderscoresFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps,
                                 int inputWidth, int lineInputWidth)
{
    const QString underscore(QLatin1Char('_'));
    const QString dashes = QStringLiteral("-.\u2013\u2014\uFF0D\u4E00");
    auto barLike = [&](const OcrCtcCharacter& c) {
        return c.text == underscore || (c.text.size() == 1 && dashes.contains(c.text.at(0)));
    };
    if (std::none_of(characters.begin(), characters.end(), barLike) || line.empty() || line.type() != CV_8UC3
        || steps <= 0 || inputWidth <= 0 || lineInputWidth <= 0)
        return;
    auto columnOf = [&](const OcrCtcCharacter& c) {
        return ocrCharacterColumn(c, line.cols, steps, inputWidth, lineInputWidth);
    };
    const OcrInkProfile profile = ocrInkProfile(line);
    const InkMask mask = inkMask(line, profile.background);
    if (mask.top < 0 || mask.height() < 6)
        return;
    // The baseline: where most columns of tall ink end (descenders are the few).
    std::vector<int> ends(size_t(line.rows), 0);
    for (int x = 0; x < line.cols; ++x) {
        const auto [first, last] = mask.span(x);
        if (first >= 0 && 5 * (last - first + 1) >= 2 * mask.height())
            ++ends[size_t(last)];
    }
    const int baseline = int(std::max_element(ends.begin(), ends.end()) - ends.begin());
    if (ends[size_t(baseline)] == 0)
        return;
    const double pitch = cellPitch(mask, baseline);
    // A dash read over a bar on the baseline or under it is an underscore: a dash stands at the
    // middle of the letters. The model puts a character up to a third of a cell off its ink, a
    // stop it reads for the bar's end up to two thirds; one read beside an underscore over no
    // glyph's ink is one of the run.
    const int slack = int(pitch / 3.0);
    // A bar under the baseline at column x, at least half a cell long: a stop is a dot, and
    // stands on the baseline as the feet of its neighbours do. Further under it than
    // kOcrUnderscoreDepth of the letters' height lies the next line's ink.
    const double shortest = std::max(0.5 * pitch, kOcrUnderscoreLength * mask.height());
    const double deepest = kOcrUnderscoreDepth * double(baseline - mask.top + 1);
    auto lowBar = [&](int x) {
        int top = 0;
        int bottom = 0;
        if (!barBand(mask, x, &top, &bottom) || top <= baseline || top - baseline > deepest)
            return false;
        return barFrom(mask, x, 1, line.cols - 1).far - barFrom(mask, x, -1, 0).far + 1 >= shortest;
    };
    auto settle = [&](size_t i, bool besideRun) {
        OcrCtcCharacter& c = characters[i];
        if (c.text == underscore || !barLike(c))
            return;
        const int x = columnOf(c);
        bool bar = false;
        bool glyph = false;
        for (int at = std::max(0, x - 2 * slack); at <= std::min(line.cols - 1, x + 2 * slack); ++at) {
            const bool near = std::abs(at - x) <= slack;
            bar = bar || lowBar(at);
            glyph = glyph || (near && mask.span(at).first >= 0 && !lowBar(at));
        }
        const bool beside = (i > 0 && characters[i - 1].text == underscore)
            || (i + 1 < characters.size() && characters[i + 1].text == underscore);
        if (besideRun ? beside && !glyph && (bar || pitch > 0.0) : bar) {
            c.alternative = c.text;
            c.alternativeScore = c.score;
            c.text = underscore;
        }
    };
    for (size_t i = 0; i < characters.size(); ++i)
        settle(i, false);
    for (size_t i = 0; i < characters.size(); ++i)
        settle(i, true);
    if (pitch <= 0.0)
        return;
    for (size_t i = 0; i < characters.size(); ++i) {
        if (characters[i].text != underscore)
            continue;
        size_t end = i;
        while (end < characters.size() && characters[end].text == underscore)
            ++end;
        const int read = int(end - i);
        // The bar under the run: where one of its characters stands over it, or half a cell off.
        int x = -1;
        for (size_t k = i; k < end && x < 0; ++k) {
            const int at = columnOf(characters[k]);
            for (int off = 0; off <= 2 * slack && x < 0; ++off) {
                int top = 0;
                int bottom = 0;
                if (at - off >= 0 && barBand(mask, at - off, &top, &bottom))
                    x = at - off;
                else if (at + off < line.cols && barBand(mask, at + off, &top, &bottom))
                    x = at + off;
            }
        }
        if (x < 0) {
            i = end - 1;
            continue;
        }
        const Bar leftward = barFrom(mask, x, -1, 0);
        const Bar rightward = barFrom(mask, x, 1, line.cols - 1);
        const int glyphReach = std::max(2, int(0.8 * pitch));
        const bool underline = (leftward.farGlyph >= 0
                                && runsOnUnder(mask, leftward, leftward.farGlyph, -1, glyphReach))
            || (rightward.farGlyph >= 0 && runsOnUnder(mask, rightward, rightward.farGlyph, 1, glyphReach));
        const double length = double(rightward.far - leftward.far + 1);
        const int cells = int(std::lround(length / pitch));
        if (!underline && cells > read) {
            // The added ones share the run's steps, the model's own reading of the bar.
            const OcrCtcCharacter last = characters[end - 1];
            characters.insert(characters.begin() + std::ptrdiff_t(end), size_t(cells - read), last);
            end += size_t(cells - read);
        } else if (!underline && cells >= 1 && cells < read) {
            characters.erase(characters.begin() + std::ptrdiff_t(i) + cells, characters.begin() + std::ptrdiff_t(end));
            end = i + size_t(cells);
        }
        i = end - 1;
    }
}
