#pragma once

#include "OcrCtcDecoding.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

// A line's ink as the settling of marks reads it: its runs of inked columns and its baseline,
// and where on the line a character of a reading stands.

// A run of columns holding ink, parted from its neighbours by blank columns: a glyph, or a few
// that touch.
struct OcrInkRun {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};

struct OcrLineInk {
    cv::Mat mask;
    std::vector<OcrInkRun> runs;
    int height = 0;
    // Where most tall glyphs end (descenders are the few); -1 where fewer than two do.
    int baseline = -1;
};

OcrLineInk ocrLineInk(const cv::Mat& line);

// The mean column of a run's ink in one row.
double ocrRowCentre(const OcrLineInk& ink, const OcrInkRun& run, int y);

// The runs of rows that hold ink within a run of columns, top down.
std::vector<std::pair<int, int>> ocrInkBlocks(const OcrLineInk& ink, const OcrInkRun& run);

// The leftmost and rightmost inked column of a run in one row; {-1, -1} for a blank row.
std::pair<int, int> ocrRowSpan(const OcrLineInk& ink, const OcrInkRun& run, int y);

// ocrRowSpan of each of a run's rows, top down; empty where a row is blank.
std::vector<std::pair<int, int>> ocrRowSpans(const OcrLineInk& ink, const OcrInkRun& run);

// Whether two runs hold the same bitmap glyph: as wide, on the same rows, their pixels alike.
bool ocrSameGlyph(const OcrLineInk& ink, const OcrInkRun& a, const OcrInkRun& b);

// The rows of one glyph drawn a cell after another, left to right, as the first and last index
// of their runs: runs drawn alike (ocrSameGlyph), their left edges equally far apart and less
// than the ink height. A run drawn unlike its neighbours is a row of its own.
std::vector<std::pair<size_t, size_t>> ocrSameGlyphRows(const OcrLineInk& ink);

// Whether two runs hold the same mark of a smoothed face: as wide to a column, on the same rows,
// their ink alike but for a quarter of its pixels (the face sets each a fraction of a pixel
// further).
bool ocrAlikeGlyph(const OcrLineInk& ink, const OcrInkRun& a, const OcrInkRun& b);

// The rows of one smoothed glyph drawn a cell after another, as ocrSameGlyphRows: runs drawn
// alike (ocrAlikeGlyph), their left edges equally far apart give or take a column (a smoothed
// face's cell is no whole number of pixels).
std::vector<std::pair<size_t, size_t>> ocrAlikeGlyphRows(const OcrLineInk& ink);

// The run under column x, or the nearest one within two columns.
const OcrInkRun* ocrRunUnder(const OcrLineInk& ink, int x);

// A run's ink: its pixels, as ink or ground, within its bounds.
cv::Mat ocrGlyphInk(const OcrLineInk& ink, const OcrInkRun& run);

// The blank columns between run k and its nearest neighbour; the line's ends are open (the
// detector ends a line where its ink ends).
int ocrBlankAround(const OcrLineInk& ink, size_t k);

// The line's column under the middle of a character's steps, for a line cols columns wide whose
// reading is steps long over the input width inputWidth, of which the line, scaled, fills
// lineInputWidth columns.
int ocrCharacterColumn(const OcrCtcCharacter& c, int cols, int steps, int inputWidth, int lineInputWidth);

// The cell pitch of a monospaced line whose glyphs start at the columns starts (left to right), its
// ink height high: its glyphs start a whole number of cells apart, give or take their side
// bearings. The widest pitch between kOcrPitchNarrowest and kOcrPitchWidest of the ink's height
// that at least kOcrPitchShare of the steps between neighbouring glyphs fit; 0 where none does (a
// proportional font) or there are fewer than four steps.
constexpr double kOcrPitchNarrowest = 0.45;
constexpr double kOcrPitchWidest = 0.9;
constexpr double kOcrPitchShare = 0.85;
double ocrCellPitch(const std::vector<int>& starts, int height);

// The cell pitch of a line's ink (ocrCellPitch of its runs, the parts of a mark drawn in one cell
// taken as one), rounded; 0 where it has none.
int ocrLinePitch(const OcrLineInk& ink);

// The pitch of a bitmap face's line: the widest whole one, up to kOcrBitmapPitchWidest, on which
// kOcrCellGridShare of neighbouring glyphs' middles stand, within a pixel; 0 if none. A bitmap face
// draws each glyph at the same place in its cell, so its middles keep the grid where a small
// mark's start (a comma's, a stop's) does not. A cell holds its glyph: a pitch narrower than most
// glyphs fits any spacing within a pixel.
constexpr double kOcrCellGridShare = 0.8;
constexpr int kOcrBitmapPitchWidest = 24;
int ocrBitmapPitch(const OcrLineInk& ink);

// A smoothed face's glyphs touch now and then ("S0" one run of ink). The glyph in cell 0 or 1
// of a run two cells of pitch wide: the first cell's ink from the run's left, the second's up to
// its right, each to its own rows; none where the run is no two cells.
std::optional<OcrInkRun> ocrTouchingGlyph(const OcrLineInk& ink, const OcrInkRun& run, int pitch, int cell);

// The glyph under character i alone, runs being the runs under the characters (ocrRunsUnder): its
// run where no other character stands over it, its own cell of a run of two touching glyphs
// (ocrTouchingGlyph) where it and a neighbour are read over it; none otherwise. A full-cell bitmap
// face's glyphs touch too ("a>", "e0").
std::optional<OcrInkRun> ocrGlyphUnder(const std::vector<OcrCtcCharacter>& characters,
                                       const std::vector<const OcrInkRun*>& runs, size_t i, const OcrLineInk& ink,
                                       int cols, int steps, int inputWidth, int lineInputWidth, int pitch);

// The step of a reading over the middle of a run: ocrCharacterColumn the other way round.
int ocrRunStep(const OcrInkRun& run, int cols, int steps, int inputWidth, int lineInputWidth);

// The line's ink, when a character read as one of read is there to settle.
std::optional<OcrLineInk> ocrInkToSettle(const std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps,
                                         int inputWidth, int lineInputWidth, const QString& read);

// The run under each character (ocrRunUnder of its column), or null. A character of read that
// has none takes the nearest run within half the ink height that no other character stands
// over: the steps of a reading place a character a cell off now and then, most where thin marks
// stand side by side ("||").
std::vector<const OcrInkRun*> ocrRunsUnder(const std::vector<OcrCtcCharacter>& characters, const OcrLineInk& ink,
                                           int cols, int steps, int inputWidth, int lineInputWidth, const QString& read);

// The top row of the tallest glyph standing on the baseline: digits and capitals reach it (or a
// row short of it), small letters such as o stop at their middle height.
int ocrTallTop(const OcrLineInk& ink);

// What settling letters and digits from their glyphs starts from: the line's ink, the top row and
// height of its tallest glyph on the baseline (ocrTallTop), and the run under each character
// (ocrRunsUnder). The runs point into the ink's own: it moves, never copies.
struct OcrSettlingInk {
    OcrLineInk ink;
    int tallTop = 0;
    int tall = 0;
    std::vector<const OcrInkRun*> runs;

    OcrSettlingInk() = default;
    OcrSettlingInk(OcrSettlingInk&&) = default;
    OcrSettlingInk& operator=(OcrSettlingInk&&) = default;
    OcrSettlingInk(const OcrSettlingInk&) = delete;
    OcrSettlingInk& operator=(const OcrSettlingInk&) = delete;
};

// The settling ink of a line (ocrInkToSettle) when a character read as one of read is there to
// settle, its runs placed as for characters read as one of under.
std::optional<OcrSettlingInk> ocrSettlingInk(const std::vector<OcrCtcCharacter>& characters, const cv::Mat& line,
                                             int steps, int inputWidth, int lineInputWidth, const QString& read,
                                             const QString& under);
// The same over ink found otherwise, cols columns wide.
OcrSettlingInk ocrSettlingInk(OcrLineInk ink, const std::vector<OcrCtcCharacter>& characters, int cols, int steps,
                              int inputWidth, int lineInputWidth, const QString& under);

// A character takes the reading shown, keeping the model's as its alternative.
void ocrTakeReading(OcrCtcCharacter& c, const QString& shown);

// Each character read as one of read over a run of ink that shows holds for takes shown.
template<typename Shows>
void ocrSettleOverRuns(std::vector<OcrCtcCharacter>& characters, const OcrLineInk& ink, int cols, int steps,
                       int inputWidth, int lineInputWidth, const QString& read, const QString& shown, Shows shows)
{
    const std::vector<const OcrInkRun*> runs =
        ocrRunsUnder(characters, ink, cols, steps, inputWidth, lineInputWidth, read);
    for (size_t i = 0; i < characters.size(); ++i) {
        OcrCtcCharacter& c = characters[i];
        if (c.text.size() != 1 || !read.contains(c.text.at(0)))
            continue;
        if (runs[i] && shows(*runs[i]))
            ocrTakeReading(c, shown);
    }
}

// Each of added put in among the characters by the middle of their steps: a wide glyph's first
// step may come before the mark put in beside it.
void ocrInsertInOrder(std::vector<OcrCtcCharacter>& characters, const std::vector<OcrCtcCharacter>& added);

// The characters marked dropped taken out, then added put in among the rest in order: a run of
// glyphs read anew from its ink in place of what the model read over it.
void ocrReplaceInOrder(std::vector<OcrCtcCharacter>& characters, const std::vector<bool>& dropped,
                       const std::vector<OcrCtcCharacter>& added);

// The top of the small letters without ascenders read on the line (a, c, e, m, n, o, r, s, u, v,
// w, x, z): the middle of the tops of the glyphs under them that stand alone on the baseline; -1
// where none is read.
int ocrSmallLetterTop(const std::vector<OcrCtcCharacter>& characters, const OcrLineInk& ink, int cols, int steps,
                      int inputWidth, int lineInputWidth);

// The runs that no character of the reading (a space aside) stands over, as ocrRunUnder places it.
std::vector<const OcrInkRun*> ocrUnreadRuns(const std::vector<OcrCtcCharacter>& characters, const OcrLineInk& ink,
                                            int cols, int steps, int inputWidth, int lineInputWidth);

// Each run nothing was read over for which shows holds gets a character shown, scored score, at
// its step: the model leaves out a small mark now and then ("const char s" for "const char *s").
// A run with shown read within half the ink height of it keeps without: the steps of a reading
// place a character a cell off now and then, most where marks stand side by side ("**data").
template<typename Shows>
void ocrPutInOverUnreadRuns(std::vector<OcrCtcCharacter>& characters, const OcrLineInk& ink, int cols, int steps,
                            int inputWidth, int lineInputWidth, const QString& shown, float score, Shows shows)
{
    for (const OcrInkRun* run : ocrUnreadRuns(characters, ink, cols, steps, inputWidth, lineInputWidth)) {
        const bool readNear = std::any_of(characters.begin(), characters.end(), [&](const OcrCtcCharacter& c) {
            const int x = ocrCharacterColumn(c, cols, steps, inputWidth, lineInputWidth);
            return c.text == shown && x >= run->left - ink.height / 2 && x <= run->right + ink.height / 2;
        });
        if (readNear || !shows(*run))
            continue;
        const int step = ocrRunStep(*run, cols, steps, inputWidth, lineInputWidth);
        const auto at = std::find_if(characters.begin(), characters.end(),
                                     [step](const OcrCtcCharacter& c) { return c.firstStep > step; });
        characters.insert(at, {shown, step, step, score});
    }
}
