/*
 * Turns a line image into a mask and runs of inked columns, then answers questions about those
 * runs: their shape, their spacing and which character of a reading stands over them. ocrLineInk
 * comes first, since the other measurements work on its mask, runs, height and baseline.
 * ocrCharacterColumn and ocrRunStep convert between reading steps and line columns, and the
 * functions that match characters to runs depend on them. Many results are pointers into the ink's
 * own vector of runs, so they hold only while that vector lives and is not changed.
 */
#include "OcrLineInk.h"

#include "OcrInkProfile.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

OcrLineInk ocrLineInk(const cv::Mat& line)
{
    OcrLineInk ink;
    if (line.empty() || line.type() != CV_8UC3)
        return ink;
    const OcrInkProfile profile = ocrInkProfile(line);
    ink.height = profile.inkHeight;
    // Ink this low returns with its height set but with no mask, no runs and a baseline of -1,
    // which ocrInkToSettle turns into no result.
    if (ink.height < 4)
        return ink;
    ink.mask = ocrInkMask(line, profile.background);
    for (int x = 0; x < line.cols;) {
        if (!profile.inkColumns[size_t(x)]) {
            ++x;
            continue;
        }
        // Top and bottom start beyond the opposite ends, so the first mask pixel found sets both.
        OcrInkRun run{x, x, line.rows, -1};
        for (; x < line.cols && profile.inkColumns[size_t(x)]; ++x) {
            run.right = x;
            for (int y = 0; y < line.rows; ++y) {
                if (ink.mask.at<uchar>(y, x)) {
                    run.top = std::min(run.top, y);
                    run.bottom = std::max(run.bottom, y);
                }
            }
        }
        ink.runs.push_back(run);
    }
    // The baseline is where most tall glyphs end: descenders are the few.
    std::map<int, int> ends;
    for (const OcrInkRun& run : ink.runs) {
        // Only runs at least half the ink height vote, which keeps stops and dashes out: at height
        // 20 a run of 10 rows counts and one of 9 does not.
        if (2 * (run.bottom - run.top + 1) >= ink.height)
            ++ends[run.bottom];
    }
    int most = 0;
    for (const auto& [row, count] : ends) {
        // The map goes from upper rows to lower ones, so on a tie the upper row stays: three ends
        // on row 18 and three on row 19 give 18.
        if (count > most) {
            most = count;
            ink.baseline = row;
        }
    }
    if (most < 2)
        ink.baseline = -1;
    return ink;
}

double ocrRowCentre(const OcrLineInk& ink, const OcrInkRun& run, int y)
{
    double sum = 0.0;
    int count = 0;
    for (int x = run.left; x <= run.right; ++x) {
        if (ink.mask.at<uchar>(y, x)) {
            sum += x;
            ++count;
        }
    }
    // A blank row gives 0.0, which is also a real column, so a caller has to know that the row
    // holds ink.
    return count ? sum / count : 0.0;
}

std::vector<std::pair<int, int>> ocrInkBlocks(const OcrLineInk& ink, const OcrInkRun& run)
{
    std::vector<std::pair<int, int>> blocks;
    for (int y = run.top; y <= run.bottom; ++y) {
        bool inked = false;
        for (int x = run.left; x <= run.right && !inked; ++x)
            inked = ink.mask.at<uchar>(y, x) != 0;
        if (!inked)
            continue;
        // A row right below the last block extends it, and a blank row between starts a new one:
        // ink on rows 2 to 4 and 7 to 8 gives {2, 4} and {7, 8}.
        if (!blocks.empty() && blocks.back().second == y - 1)
            blocks.back().second = y;
        else
            blocks.push_back({y, y});
    }
    return blocks;
}

std::pair<int, int> ocrRowSpan(const OcrLineInk& ink, const OcrInkRun& run, int y)
{
    std::pair<int, int> span{-1, -1};
    for (int x = run.left; x <= run.right; ++x) {
        if (ink.mask.at<uchar>(y, x)) {
            if (span.first < 0)
                span.first = x;
            span.second = x;
        }
    }
    return span;
}

std::vector<std::pair<int, int>> ocrRowSpans(const OcrLineInk& ink, const OcrInkRun& run)
{
    std::vector<std::pair<int, int>> spans;
    for (int y = run.top; y <= run.bottom; ++y) {
        spans.push_back(ocrRowSpan(ink, run, y));
        // One blank row empties the whole result, so in a result that is not empty, entry i
        // belongs to row run.top + i.
        if (spans.back().first < 0)
            return {};
    }
    return spans;
}

double ocrCellPitch(const std::vector<int>& starts, int height)
{
    std::vector<int> steps;
    for (size_t i = 1; i < starts.size(); ++i)
        steps.push_back(starts[i] - starts[i - 1]);
    if (steps.size() < 4)
        return 0.0;
    // The search goes from wide to narrow because half a fitting pitch would fit too, with twice
    // the cells. At height 20 it tries 18 down to 9 in quarter columns.
    for (double pitch = kOcrPitchWidest * height; pitch >= std::max(3.0, kOcrPitchNarrowest * height); pitch -= 0.25) {
        int fit = 0;
        int cells = 0;
        int width = 0;
        for (const int step : steps) {
            const long k = std::lround(double(step) / pitch);
            // The slack grows with the pitch. At pitch 10 it is 2.5 columns: a step of 22 is two
            // cells and 2 off, so it fits, while a step of 13 is 3 off and does not.
            if (k >= 1 && std::abs(double(step) - double(k) * pitch) <= 0.15 * pitch + 1.0) {
                ++fit;
                cells += int(k);
                width += step;
            }
        }
        // The pitch returned is the mean over the fitting steps, finer than the quarter columns
        // tried: steps 10, 10, 21 and 10 cover five cells and give 10.2.
        if (double(fit) >= kOcrPitchShare * double(steps.size()))
            return double(width) / double(cells);
    }
    return 0.0;
}

bool ocrSameGlyph(const OcrLineInk& ink, const OcrInkRun& a, const OcrInkRun& b)
{
    const int width = a.right - a.left + 1;
    if (b.right - b.left + 1 != width || a.top != b.top || a.bottom != b.bottom)
        return false;
    const cv::Rect shape(0, a.top, width, a.bottom - a.top + 1);
    cv::Mat differ;
    // Comparing with 0 brings both cut-outs to the same two values, so the xor marks only pixels
    // that are ink in one and ground in the other. The equal widths checked above give it matrices
    // of one size.
    cv::bitwise_xor(ink.mask(shape + cv::Point(a.left, 0)) != 0, ink.mask(shape + cv::Point(b.left, 0)) != 0, differ);
    return cv::countNonZero(differ) == 0;
}

namespace {

// Runs of glyphs drawn alike, each one pitch after the one before give or take slack columns.
template<typename Alike>
std::vector<std::pair<size_t, size_t>> glyphRows(const OcrLineInk& ink, int slack, Alike alike)
{
    std::vector<std::pair<size_t, size_t>> rows;
    for (size_t first = 0; first < ink.runs.size();) {
        size_t last = first;
        const int pitch = first + 1 < ink.runs.size() ? ink.runs[first + 1].left - ink.runs[first].left : 0;
        // Spacing is checked between neighbours, but likeness against the row's first run, so
        // small differences cannot add up along a row. With left edges 10, 18, 26 and 35 the pitch
        // is 8: slack 0 ends the row at the third run, slack 1 takes in the fourth.
        while (pitch > 0 && pitch < ink.height && last + 1 < ink.runs.size()
               && std::abs(ink.runs[last + 1].left - ink.runs[last].left - pitch) <= slack
               && alike(ink, ink.runs[first], ink.runs[last + 1]))
            ++last;
        rows.emplace_back(first, last);
        first = last + 1;
    }
    return rows;
}

} // namespace

std::vector<std::pair<size_t, size_t>> ocrSameGlyphRows(const OcrLineInk& ink)
{
    return glyphRows(ink, 0, ocrSameGlyph);
}

bool ocrAlikeGlyph(const OcrLineInk& ink, const OcrInkRun& a, const OcrInkRun& b)
{
    const int widthA = a.right - a.left + 1;
    const int widthB = b.right - b.left + 1;
    if (std::abs(widthA - widthB) > 1 || a.top != b.top || a.bottom != b.bottom)
        return false;
    // Only the columns both runs have are compared, counted from their left edges; the wider one's
    // extra column is left out.
    const cv::Rect shape(0, a.top, std::min(widthA, widthB), a.bottom - a.top + 1);
    const cv::Mat inkA = ink.mask(shape + cv::Point(a.left, 0)) != 0;
    const cv::Mat inkB = ink.mask(shape + cv::Point(b.left, 0)) != 0;
    cv::Mat differ;
    cv::bitwise_xor(inkA, inkB, differ);
    // The quarter is taken of a's ink, not b's: with 40 inked pixels in a, up to 10 may differ.
    return 4 * cv::countNonZero(differ) <= std::max(1, cv::countNonZero(inkA));
}

std::vector<std::pair<size_t, size_t>> ocrAlikeGlyphRows(const OcrLineInk& ink)
{
    return glyphRows(ink, 1, ocrAlikeGlyph);
}

const OcrInkRun* ocrRunUnder(const OcrLineInk& ink, int x)
{
    const OcrInkRun* under = nullptr;
    int underDistance = 3;
    for (const OcrInkRun& run : ink.runs) {
        const int distance = x < run.left ? run.left - x : x > run.right ? x - run.right : 0;
        // Starting from 3, the strict comparison admits distances 0 to 2, and of two runs equally
        // near the left one is kept.
        if (distance < underDistance) {
            under = &run;
            underDistance = distance;
        }
    }
    return under;
}

cv::Mat ocrGlyphInk(const OcrLineInk& ink, const OcrInkRun& run)
{
    // This is a view into the line's mask, not a copy: writing to it would change the mask.
    return ink.mask(cv::Rect(run.left, run.top, run.right - run.left + 1, run.bottom - run.top + 1));
}

int ocrBlankAround(const OcrLineInk& ink, size_t k)
{
    const OcrInkRun& run = ink.runs[k];
    int blank = ink.mask.cols;
    if (k > 0)
        blank = std::min(blank, run.left - ink.runs[k - 1].right - 1);
    if (k + 1 < ink.runs.size())
        blank = std::min(blank, ink.runs[k + 1].left - run.right - 1);
    return blank;
}

int ocrCharacterColumn(const OcrCtcCharacter& c, int cols, int steps, int inputWidth, int lineInputWidth)
{
    // The half step aims at the middle of a step. Steps 4 to 6 of 40 over an input 320 wide give
    // 44; with a line of 200 columns scaled to 160, that is column 55.
    const double inputX = (double(c.firstStep + c.lastStep) / 2.0 + 0.5) * double(inputWidth) / double(steps);
    return int(std::clamp(inputX * double(cols) / double(lineInputWidth), 0.0, double(cols - 1)));
}

int ocrLinePitch(const OcrLineInk& ink)
{
    // A mark of two small parts in one cell (a double quote's ticks) starts one glyph: no two
    // glyphs start within half the narrowest pitch of each other. Letters, taller, stay apart.
    auto small = [&ink](const OcrInkRun& run) { return 2 * (run.bottom - run.top + 1) <= ink.height; };
    std::vector<int> starts;
    for (size_t k = 0; k < ink.runs.size(); ++k) {
        const OcrInkRun& run = ink.runs[k];
        // The distance is measured from where the mark began, not from its previous part. At ink
        // height 20 the limit is 4.5 columns, so a tick starting 4 columns on joins the mark.
        const bool partOfMark = k > 0 && !starts.empty() && small(run) && small(ink.runs[k - 1])
            && run.left - starts.back() < kOcrPitchNarrowest * ink.height / 2.0;
        if (!partOfMark)
            starts.push_back(run.left);
    }
    return int(std::lround(ocrCellPitch(starts, ink.height)));
}

int ocrBitmapPitch(const OcrLineInk& ink)
{
    if (ink.runs.empty())
        return 0;
    std::vector<int> widths;
    for (const OcrInkRun& run : ink.runs)
        widths.push_back(run.right - run.left + 1);
    // The middle width is the lower bound for the pitch, so a few wide runs of touching glyphs do
    // not raise it. This reorders widths, which no longer match the runs by index.
    std::nth_element(widths.begin(), widths.begin() + widths.size() / 2, widths.end());
    const int narrowest = std::max(3, widths[widths.size() / 2]);
    for (int whole = std::min(ink.height, kOcrBitmapPitchWidest); whole >= narrowest; --whole) {
        int onGrid = 0;
        int measured = 0;
        for (size_t k = 1; k < ink.runs.size(); ++k) {
            const OcrInkRun& a = ink.runs[k - 1];
            const OcrInkRun& b = ink.runs[k];
            // A run wider than a cell is likely several glyphs, whose common middle says nothing
            // about the grid, so its pairs are not measured.
            if (a.right - a.left + 1 > whole + 1 || b.right - b.left + 1 > whole + 1)
                continue;
            const double apart = double(b.left + b.right - a.left - a.right) / 2.0;
            ++measured;
            // At least one cell is assumed, or two middles a pixel apart would pass as zero cells.
            // At pitch 8, middles 17 apart are two cells and 1 off, so they count.
            onGrid += std::abs(apart - std::max(1.0, std::round(apart / whole)) * whole) <= 1.0;
        }
        if (measured >= 3 && onGrid >= kOcrCellGridShare * measured)
            return whole;
    }
    return 0;
}

std::optional<OcrInkRun> ocrTouchingGlyph(const OcrLineInk& ink, const OcrInkRun& run, int pitch, int cell)
{
    const int width = run.right - run.left + 1;
    // At pitch 8 this lets through widths 11 to 17. The lower limit on pitch also turns away the 0
    // that stands for no pitch.
    if (pitch < 4 || width < pitch + 3 || width > 2 * pitch + 1)
        return std::nullopt;
    OcrInkRun glyph = run;
    // Each cell is what remains after one pitch is cut from the other end: columns 20 to 35 at
    // pitch 8 give 20 to 27 and 28 to 35.
    if (cell == 0)
        glyph.right = run.right - pitch;
    else
        glyph.left = run.left + pitch;
    const std::vector<std::pair<int, int>> blocks = ocrInkBlocks(ink, glyph);
    if (blocks.empty())
        return std::nullopt;
    glyph.top = blocks.front().first;
    glyph.bottom = blocks.back().second;
    return glyph;
}

std::optional<OcrInkRun> ocrGlyphUnder(const std::vector<OcrCtcCharacter>& characters,
                                       const std::vector<const OcrInkRun*>& runs, size_t i, const OcrLineInk& ink,
                                       int cols, int steps, int inputWidth, int lineInputWidth, int pitch)
{
    const OcrInkRun* run = runs[i];
    if (!run || characters[i].text.size() != 1)
        return std::nullopt;
    std::vector<size_t> over;
    for (size_t k = 0; k < characters.size(); ++k) {
        const int x = ocrCharacterColumn(characters[k], cols, steps, inputWidth, lineInputWidth);
        // Both tests are needed: ocrRunsUnder may have given a character a run more than two
        // columns from its own column, which ocrRunUnder would not find.
        if (!characters[k].text.trimmed().isEmpty() && (runs[k] == run || ocrRunUnder(ink, x) == run))
            over.push_back(k);
    }
    if (over.size() == 1)
        return *run;
    if (over.size() == 2 && over[1] == over[0] + 1)
        return ocrTouchingGlyph(ink, *run, pitch, i == over[0] ? 0 : 1);
    return std::nullopt;
}

int ocrRunStep(const OcrInkRun& run, int cols, int steps, int inputWidth, int lineInputWidth)
{
    const double inputX = (double(run.left + run.right) / 2.0 + 0.5) * double(lineInputWidth) / double(cols);
    // Column 55 from the example in ocrCharacterColumn comes back as 5.55, cut to step 5, the
    // middle of steps 4 to 6.
    return std::clamp(int(inputX * double(steps) / double(inputWidth)), 0, steps - 1);
}

std::optional<OcrLineInk> ocrInkToSettle(const std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps,
                                   int inputWidth, int lineInputWidth, const QString& read)
{
    const bool asked = std::any_of(characters.begin(), characters.end(), [&read](const OcrCtcCharacter& c) {
        return c.text.size() == 1 && read.contains(c.text.at(0));
    });
    // These sizes are divisors when steps and columns are converted, and the check comes before
    // any pixel work.
    if (!asked || steps <= 0 || inputWidth <= 0 || lineInputWidth <= 0)
        return std::nullopt;
    OcrLineInk ink = ocrLineInk(line);
    if (ink.baseline < 0)
        return std::nullopt;
    return ink;
}

int ocrTallTop(const OcrLineInk& ink)
{
    int top = ink.mask.rows;
    for (const OcrInkRun& run : ink.runs) {
        if (run.bottom == ink.baseline)
            top = std::min(top, run.top);
    }
    return top;
}

std::optional<OcrSettlingInk> ocrSettlingInk(const std::vector<OcrCtcCharacter>& characters, const cv::Mat& line,
                                             int steps, int inputWidth, int lineInputWidth, const QString& read,
                                             const QString& under)
{
    std::optional<OcrLineInk> ink = ocrInkToSettle(characters, line, steps, inputWidth, lineInputWidth, read);
    if (!ink)
        return std::nullopt;
    return ocrSettlingInk(std::move(*ink), characters, line.cols, steps, inputWidth, lineInputWidth, under);
}

OcrSettlingInk ocrSettlingInk(OcrLineInk ink, const std::vector<OcrCtcCharacter>& characters, int cols, int steps,
                              int inputWidth, int lineInputWidth, const QString& under)
{
    OcrSettlingInk settling;
    // The ink has to be in its final place before ocrRunsUnder is called, because the pointers it
    // returns lead into settling.ink.runs.
    settling.ink = std::move(ink);
    settling.tallTop = ocrTallTop(settling.ink);
    settling.tall = settling.ink.baseline - settling.tallTop + 1;
    settling.runs = ocrRunsUnder(characters, settling.ink, cols, steps, inputWidth, lineInputWidth, under);
    return settling;
}

void ocrTakeReading(OcrCtcCharacter& c, const QString& shown)
{
    // The old text is saved before it is overwritten. The score itself stays, and an alternative
    // held before is lost.
    c.alternative = c.text;
    c.alternativeScore = c.score;
    c.text = shown;
}

std::vector<const OcrInkRun*> ocrRunsUnder(const std::vector<OcrCtcCharacter>& characters, const OcrLineInk& ink,
                                           int cols, int steps, int inputWidth, int lineInputWidth, const QString& read)
{
    std::vector<int> columns(characters.size());
    std::vector<const OcrInkRun*> runs(characters.size(), nullptr);
    for (size_t i = 0; i < characters.size(); ++i) {
        columns[i] = ocrCharacterColumn(characters[i], cols, steps, inputWidth, lineInputWidth);
        if (!characters[i].text.trimmed().isEmpty())
            runs[i] = ocrRunUnder(ink, columns[i]);
    }
    // This second pass waits until the direct matches are all known, so it cannot take a run that
    // a later character stands over. Runs given out here count as taken too, so two bars side by
    // side get one each.
    for (size_t i = 0; i < characters.size(); ++i) {
        const QString& text = characters[i].text;
        if (runs[i] || text.size() != 1 || !read.contains(text.at(0)))
            continue;
        int nearest = ink.height / 2 + 1;
        for (const OcrInkRun& run : ink.runs) {
            const int distance = columns[i] < run.left ? run.left - columns[i] : columns[i] - run.right;
            const bool taken = std::find(runs.begin(), runs.end(), &run) != runs.end();
            if (distance < nearest && !taken) {
                nearest = distance;
                runs[i] = &run;
            }
        }
    }
    return runs;
}

int ocrSmallLetterTop(const std::vector<OcrCtcCharacter>& characters, const OcrLineInk& ink, int cols, int steps,
                      int inputWidth, int lineInputWidth)
{
    const QString small = QStringLiteral("acemnorsuvwxz");
    std::vector<int> tops;
    for (const OcrCtcCharacter& c : characters) {
        if (c.text.size() != 1 || !small.contains(c.text.at(0)))
            continue;
        const OcrInkRun* under = ocrRunUnder(ink, ocrCharacterColumn(c, cols, steps, inputWidth, lineInputWidth));
        // A glyph of its own, not letters run together (a bold face's touch).
        if (under && under->bottom == ink.baseline && under->right - under->left + 1 < ink.height)
            tops.push_back(under->top);
    }
    if (tops.empty())
        return -1;
    std::nth_element(tops.begin(), tops.begin() + long(tops.size() / 2), tops.end());
    return tops[tops.size() / 2];
}

std::vector<const OcrInkRun*> ocrUnreadRuns(const std::vector<OcrCtcCharacter>& characters, const OcrLineInk& ink,
                                            int cols, int steps, int inputWidth, int lineInputWidth)
{
    std::vector<bool> read(ink.runs.size(), false);
    for (const OcrCtcCharacter& c : characters) {
        if (c.text.trimmed().isEmpty())
            continue;
        if (const OcrInkRun* under =
                ocrRunUnder(ink, ocrCharacterColumn(c, cols, steps, inputWidth, lineInputWidth)))
            read[size_t(under - ink.runs.data())] = true;
    }
    std::vector<const OcrInkRun*> unread;
    for (size_t k = 0; k < ink.runs.size(); ++k) {
        if (!read[k])
            unread.push_back(&ink.runs[k]);
    }
    return unread;
}


void ocrInsertInOrder(std::vector<OcrCtcCharacter>& characters, const std::vector<OcrCtcCharacter>& added)
{
    for (const OcrCtcCharacter& c : added) {
        const auto at = std::find_if(characters.begin(), characters.end(), [&c](const OcrCtcCharacter& other) {
            // Both sides are doubled to avoid halves, and c is placed by its first step. Against a
            // character on steps 4 to 7, a mark at step 5 goes before it (11 > 10) and one at step
            // 6 after it.
            return other.firstStep + other.lastStep > 2 * c.firstStep;
        });
        characters.insert(at, c);
    }
}

void ocrReplaceInOrder(std::vector<OcrCtcCharacter>& characters, const std::vector<bool>& dropped,
                       const std::vector<OcrCtcCharacter>& added)
{
    std::vector<OcrCtcCharacter> kept;
    kept.reserve(characters.size());
    for (size_t i = 0; i < characters.size(); ++i) {
        if (!dropped[i])
            kept.push_back(std::move(characters[i]));
    }
    characters = std::move(kept);
    // Insertion comes last because dropped is indexed by the characters' old positions.
    ocrInsertInOrder(characters, added);
}
