#include "OcrCellSpaceInk.h"

#include "OcrLineInk.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

void ocrSettleCellSpacesFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps,
                                int inputWidth, int lineInputWidth, bool bitmap)
{
    if (characters.size() < 2 || steps <= 0 || inputWidth <= 0 || lineInputWidth <= 0)
        return;
    // Chinese text stands in cells of its own, its full-width marks at a cell's side: the gaps
    // after "，" are the font's. A full-width mark read among Latin text ("i<3；") is its ASCII one.
    if (!ocrIsLatinReading(characters))
        return;
    OcrLineInk ink = ocrLineInk(line);
    // The crop takes in the ends of the line above's descenders ("(" and "{" of 7x14): specks
    // at its top edge that reach no lower than the small letters' top are no glyphs of this line.
    const int smallTop = ocrSmallLetterTop(characters, ink, line.cols, steps, inputWidth, lineInputWidth);
    if (bitmap && smallTop > 0) {
        const auto speck = [smallTop](const OcrInkRun& run) { return run.top == 0 && run.bottom < smallTop; };
        ink.runs.erase(std::remove_if(ink.runs.begin(), ink.runs.end(), speck), ink.runs.end());
    }
    if (ink.runs.empty())
        return;
    std::vector<int> starts;
    for (const OcrInkRun& run : ink.runs)
        starts.push_back(run.left);
    // A bitmap face's cells are whole pixels wide and it draws each glyph at the same place in its
    // cell: neighbouring glyphs' middles stand whole pitches apart, give or take a pixel, where
    // their starts vary with each glyph's bearing. Text in a proportional face drawn sharp has no
    // such pitch; its gaps tell nothing.
    const double pitch = bitmap ? ocrBitmapPitch(ink) : ocrCellPitch(starts, ink.height);
    if (pitch <= 0.0)
        return;
    // The index of the run under character i, or -1.
    auto runOf = [&](size_t i) {
        const OcrInkRun* run =
            ocrRunUnder(ink, ocrCharacterColumn(characters[i], line.cols, steps, inputWidth, lineInputWidth));
        return run ? int(run - ink.runs.data()) : -1;
    };
    // Glyphs of neighbouring cells stand a pitch apart middle to middle, whatever their widths;
    // with a blank cell between, two. Between two wide glyphs ("k = k") that blank cell leaves
    // hardly more than a pitch of blank columns, as two narrow ones side by side nearly do ("):");
    // a blank cell leaves at least about a pitch blank.
    // A run of two touching glyphs ("@@") is measured by its glyph beside the gap.
    const int cell = int(std::lround(pitch));
    auto single = [pitch](const OcrInkRun& run) { return run.right - run.left + 1 <= pitch + 1.0; };
    auto glyphAt = [&](const OcrInkRun& run, int which) -> std::optional<OcrInkRun> {
        if (single(run))
            return run;
        return ocrTouchingGlyph(ink, run, cell, which);
    };
    auto middles = [&](const OcrInkRun& a, const OcrInkRun& b) {
        const std::optional<OcrInkRun> left = glyphAt(a, 1);
        const std::optional<OcrInkRun> right = glyphAt(b, 0);
        return left && right ? double(right->left + right->right - left->left - left->right) / 2.0 : 0.0;
    };
    // A line of small letters and dashes ("-rw-r--r--") is too low for its pitch to be measured:
    // half of it fits every step. Where no two glyphs stand in neighbouring cells, the middles
    // tell nothing.
    // A pitch found at half the cells' (a line of few glyphs, wide gaps) leaves most glyphs wider
    // than it; neighbouring cells' marks would then stand two "pitches" apart.
    std::vector<int> widths;
    for (const OcrInkRun& run : ink.runs)
        widths.push_back(run.right - run.left + 1);
    std::nth_element(widths.begin(), widths.begin() + widths.size() / 2, widths.end());
    bool neighbours = false;
    for (size_t k = 1; k < ink.runs.size() && !neighbours && widths[widths.size() / 2] <= pitch; ++k) {
        neighbours = single(ink.runs[k - 1]) && single(ink.runs[k])
            && middles(ink.runs[k - 1], ink.runs[k]) < kOcrCellMiddles * pitch;
    }
    auto blankCellBetween = [&](const OcrInkRun& a, const OcrInkRun& b) {
        const int blank = b.left - a.right - 1;
        if (blank >= kOcrCellSpace * pitch)
            return true;
        return neighbours && blank >= pitch - 1.0 && middles(a, b) >= kOcrCellMiddles * pitch;
    };
    // A space read before a glyph leaves the glyph's own run to measure from: "i =0".
    std::vector<int> under(characters.size(), -1);
    for (size_t i = 0; i < characters.size(); ++i)
        under[i] = characters[i].text.trimmed().isEmpty() ? -1 : runOf(i);
    // A thin mark's step falls in the blank beside its glyph now and then ("2:" its colon's step
    // between the two). Between two characters over runs a and b, as many marks over no run as
    // there are runs between stand over those runs in order.
    for (size_t i = 0; i < characters.size(); ++i) {
        if (under[i] < 0)
            continue;
        size_t j = i + 1;
        std::vector<size_t> unplaced;
        for (; j < characters.size() && under[j] < 0; ++j) {
            if (!characters[j].text.trimmed().isEmpty())
                unplaced.push_back(j);
        }
        if (j == characters.size() || unplaced.empty() || under[j] - under[i] - 1 != int(unplaced.size()))
            continue;
        for (size_t k = 0; k < unplaced.size(); ++k)
            under[unplaced[k]] = under[i] + 1 + int(k);
    }
    std::vector<OcrCtcCharacter> spaced;
    spaced.reserve(characters.size() + 4);
    spaced.push_back(characters.front());
    int previous = under[0];
    for (size_t i = 1; i < characters.size(); ++i) {
        const bool inked = !characters[i].text.trimmed().isEmpty() && !characters[i - 1].text.trimmed().isEmpty();
        const int current = under[i];
        if (inked && previous >= 0 && current == previous + 1
            && blankCellBetween(ink.runs[size_t(previous)], ink.runs[size_t(current)])) {
            const int step = (characters[i - 1].lastStep + characters[i].firstStep) / 2;
            spaced.push_back({QStringLiteral(" "), step, step, characters[i].score});
        }
        spaced.push_back(characters[i]);
        previous = current;
    }
    characters = std::move(spaced);
}
