#include "OcrTouchingRowSplitter.h"

#include "OcrInkProfile.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <map>
#include <optional>
#include <cmath>
#include <vector>

namespace {

// Rows of a cell no smaller than this and no larger; a terminal's rows lie between.
constexpr int kSmallestPitch = 8;
// The small core faces (6x13, 7x14, 9x15) touch only where a bracket or an underscore fills a column,
// and read better whole: their grid is found (lest twice their pitch pass for it) and left alone.
constexpr int kSmallestCut = 16;
constexpr int kLargestPitch = 64;
// Rows of the pane above and below the region, in the region's heights, that show the grid.
constexpr int kGridReach = 2;
// A grid shows only over this many cells at least.
constexpr int kGridCells = 3;
// How alike the ink must repeat at a pitch, alone and against the lag where it repeats best.
constexpr double kLeastLikeness = 0.15;
constexpr double kNearBestLikeness = 0.3;
// Strokes that run on across the grid's lines, against those across any row: a line through the
// letters' middles (half the pitch) meets many.
constexpr double kMostRunOn = 0.2;
constexpr double kMostCellOverLetters = 2.0;
// Rows that touch make a run of inked pixel rows across at least this many cells; a row of letters
// leaves some of its columns blank.
constexpr double kLeastRunOverPitch = 1.5;
constexpr double kMostLetterRowInk = 0.9;

struct Grid {
    int pitch = 0;
    int phase = 0; // the first line's row
};

// Where the ink of each row of the picture grows from the row above, on a log scale: every row's
// letters start at the same rows of its cell, whether the line is long or short. Their likeness
// at each lag says how well the rows repeat at that pitch.
std::vector<double> likenessByLag(const std::vector<int>& counts, int largest)
{
    const int n = int(counts.size());
    std::vector<double> rise(counts.size(), 0.0);
    for (size_t y = 1; y < counts.size(); ++y)
        rise[y] = std::max(0.0, std::log1p(double(counts[y])) - std::log1p(double(counts[y - 1])));
    std::vector<double> likeness(size_t(largest + 2), 0.0);
    for (int lag = kSmallestPitch - 1; lag <= largest + 1 && lag < n; ++lag) {
        double sum = 0.0, a2 = 0.0, b2 = 0.0;
        for (int y = 0; y + lag < n; ++y) {
            const double a = rise[size_t(y)];
            const double b = rise[size_t(y + lag)];
            sum += a * b;
            a2 += a * a;
            b2 += b * b;
        }
        likeness[size_t(lag)] = a2 > 0.0 && b2 > 0.0 ? sum / std::sqrt(a2 * b2) : 0.0;
    }
    return likeness;
}

// The terminal's grid over rows of ink counts (counts) and strokes running on from the row above
// (runOn): the shortest pitch at which the rows repeat clearly (they repeat at two and three
// rows as well) whose lines cross few strokes, at the phase where they cross the fewest, then
// the least ink on either side. No pitch where none is found. A pitch known from the picture's
// other rows (knownPitch) makes a grid where its lines cross more strokes.
Grid gridOf(const std::vector<int>& counts, const std::vector<int>& runOn, int largest, int knownPitch)
{
    const int n = int(counts.size());
    const std::vector<double> likeness = likenessByLag(counts, largest);
    double best = 0.0;
    for (int lag = kSmallestPitch; lag <= largest; ++lag)
        best = std::max(best, likeness[size_t(lag)]);
    long allRunOn = 0;
    int inkedRows = 0;
    int fullest = 0;
    for (int y = 0; y < n; ++y) {
        allRunOn += runOn[size_t(y)];
        inkedRows += counts[size_t(y)] > 0;
        fullest = std::max(fullest, counts[size_t(y)]);
    }
    if (best < kLeastLikeness || allRunOn == 0)
        return {};
    const int reach = largest;
    // A cell is not much taller than its letters' full rows (the tallest run of rows with a
    // quarter of the fullest row's ink): twice a small face's pitch would pass for one.
    int tallestRun = 0;
    for (int y = 0, run = 0; y < n; ++y) {
        run = 4 * counts[size_t(y)] >= fullest ? run + 1 : 0;
        tallestRun = std::max(tallestRun, run);
    }
    largest = std::min(largest, int(kMostCellOverLetters * tallestRun));
    // The lines between touching rows at a pitch: at least two, none through a line's letters
    // (its fullest rows on both sides), and crossing few strokes against any row.
    auto gridAt = [&](int lag, bool rowsTouch, bool fewStrokes = true) {
        Grid grid;
        std::pair<long, long> fewest;
        for (int p = 0; p < lag; ++p) {
            std::pair<long, long> score{0, 0};
            // Phase 0 is a line on the first counted row, with nothing counted above it.
            for (int y = p; y < n; y += lag) {
                score.first += runOn[size_t(y)];
                score.second += (y > 0 ? counts[size_t(y - 1)] : 0) + counts[size_t(y)];
            }
            if (p == 0 || score < fewest) {
                grid.phase = p;
                fewest = score;
            }
        }
        int touching = 0;
        bool throughLetters = false;
        for (int y = grid.phase > 0 ? grid.phase : lag; y < n; y += lag) {
            const int above = counts[size_t(y - 1)];
            const int below = counts[size_t(y)];
            touching += above > 0 && below > 0;
            throughLetters = throughLetters || (2 * above >= fullest && 2 * below >= fullest);
        }
        if ((touching >= 2 || !rowsTouch) && !throughLetters
            && (!fewStrokes || double(fewest.first) / std::max(1, touching) <= kMostRunOn * double(allRunOn) / n))
            grid.pitch = lag;
        return grid;
    };
    for (int lag = kSmallestPitch; lag <= largest; ++lag) {
        const double l = likeness[size_t(lag)];
        if (l < kLeastLikeness || l < kNearBestLikeness * best || l < likeness[size_t(lag - 1)]
            || l < likeness[size_t(lag + 1)])
            continue;
        const Grid grid = gridAt(lag, true);
        if (grid.pitch == 0)
            continue;
        // Where a half or a third of it makes a grid too, touching or not, that is the rows' pitch.
        for (int times = 2; times <= 3; ++times) {
            for (int part = lag / times - 1; part <= lag / times + 1; ++part) {
                if (part >= kSmallestPitch && gridAt(part, false).pitch != 0)
                    return {};
            }
        }
        return grid;
    }
    if (knownPitch >= kSmallestPitch && knownPitch <= reach && likeness[size_t(knownPitch)] >= kLeastLikeness)
        return gridAt(knownPitch, true, false);
    return {};
}

// Whether the rows on the grid truly touch. A face that leaves blank rows between its lines
// (6x13, 7x14, 9x15) still shows a coarser repeat where a cursor or a bracket joins two of them,
// but there its ink runs no further than a line's letters, short of one and a half cells of that
// pitch. Where the face fills its cell, the ink of its rows runs on across several lines. Rows
// inked nearly all across (a title bar, a rule) are no letters' run.
bool rowsTouchOn(const std::vector<int>& counts, int width, const Grid& grid)
{
    int longestRun = 0;
    for (size_t y = 0, run = 0; y < counts.size(); ++y) {
        run = counts[y] > 0 && counts[y] < kMostLetterRowInk * width ? run + 1 : 0;
        longestRun = std::max(longestRun, int(run));
    }
    return longestRun >= kLeastRunOverPitch * grid.pitch;
}


// The ink of a region's columns over the rows of its pane around it (kGridReach of its heights
// either way), counted per row, with the strokes running on from the row above.
struct Surroundings {
    QRect bounds;
    int top = 0; // the picture's row of the first counted
    int width = 0;
    std::vector<int> counts;
    std::vector<int> runOn;
    int largest = 0; // the largest pitch that shows kGridCells cells and fits the region
};

std::optional<Surroundings> surroundingsOf(const cv::Mat& bgr, const OcrTextRegion& region, const QList<QRect>& panes)
{
    Surroundings around;
    around.bounds = region.bounds.toAlignedRect() & QRect(0, 0, bgr.cols, bgr.rows);
    const QRect& bounds = around.bounds;
    if (!ocrIsLevel(region) || bounds.width() < kSmallestPitch || bounds.height() < kSmallestPitch)
        return std::nullopt;
    QRect pane(0, 0, bgr.cols, bgr.rows);
    for (const QRect& p : panes) {
        if (p.contains(bounds.center())) {
            pane &= p;
            break;
        }
    }
    around.top = std::max(pane.top(), bounds.top() - kGridReach * bounds.height());
    const int bottom = std::min(pane.bottom() + 1, bounds.bottom() + 1 + kGridReach * bounds.height());
    if (bottom - around.top < kGridCells * kSmallestPitch)
        return std::nullopt;
    const cv::Mat picture = bgr(cv::Rect(bounds.x(), around.top, bounds.width(), bottom - around.top));
    if (!ocrIsBitmapText(bgr(cv::Rect(bounds.x(), bounds.y(), bounds.width(), bounds.height()))))
        return std::nullopt;
    cv::Mat ink = ocrInkMask(picture, ocrInkProfile(picture).background);
    // A column inked in every row is a border, not text; a row inked in nearly every column a rule,
    // what lies beyond the screen's edge, or the title bar of a window grabbed whole, whose title
    // leaves a few columns blank: as the fullest row it would make the letters' rows look short.
    for (int x = 0; x < ink.cols; ++x) {
        if (cv::countNonZero(ink.col(x)) == ink.rows)
            ink.col(x).setTo(0);
    }
    for (int y = 0; y < ink.rows; ++y) {
        if (cv::countNonZero(ink.row(y)) >= kMostLetterRowInk * ink.cols)
            ink.row(y).setTo(0);
    }
    const int n = ink.rows;
    std::vector<int>& counts = around.counts;
    std::vector<int>& runOn = around.runOn;
    counts.assign(size_t(n), 0);
    runOn.assign(size_t(n), 0);
    for (int y = 0; y < n; ++y) {
        const uchar* row = ink.ptr<uchar>(y);
        const uchar* above = y > 0 ? ink.ptr<uchar>(y - 1) : nullptr;
        for (int x = 0; x < ink.cols; ++x) {
            counts[size_t(y)] += row[x] != 0;
            runOn[size_t(y)] += above && row[x] && above[x];
        }
    }
    around.width = ink.cols;
    around.largest = std::min({kLargestPitch, n / kGridCells, bounds.height()});
    return around;
}

} // namespace

int OcrTouchingRowSplitter::pitchOf(const cv::Mat& bgr, const QList<OcrTextRegion>& regions,
                                    const QList<QRect>& panes)
{
    std::map<int, int> found;
    for (const OcrTextRegion& region : regions) {
        const std::optional<Surroundings> around = surroundingsOf(bgr, region, panes);
        if (!around)
            continue;
        const Grid grid = gridOf(around->counts, around->runOn, around->largest, 0);
        if (grid.pitch >= kSmallestCut && rowsTouchOn(around->counts, around->width, grid))
            ++found[grid.pitch];
    }
    int pitch = 0;
    int most = 0;
    for (const auto& [p, count] : found) {
        if (count > most) {
            pitch = p;
            most = count;
        }
    }
    return pitch;
}

QList<OcrTextRegion> OcrTouchingRowSplitter::rowsOf(const cv::Mat& bgr, const OcrTextRegion& region,
                                                    const QList<QRect>& panes, int knownPitch)
{
    if (ocrIsLevel(region) || !ocrIsTurnedByAHair(region))
        return levelRowsOf(bgr, region, panes, knownPitch, nullptr);
    OcrTextRegion level = region;
    ocrSetLevelBounds(level, region.bounds);
    bool marksRow = false;
    const QList<OcrTextRegion> rows = levelRowsOf(bgr, level, panes, knownPitch, &marksRow);
    return rows.size() > 1 && marksRow ? rows : QList<OcrTextRegion>{region};
}

QList<OcrTextRegion> OcrTouchingRowSplitter::levelRowsOf(const cv::Mat& bgr, const OcrTextRegion& region,
                                                         const QList<QRect>& panes, int knownPitch, bool* marksRow)
{
    const std::optional<Surroundings> around = surroundingsOf(bgr, region, panes);
    if (!around)
        return {region};
    const QRect& bounds = around->bounds;
    const int top = around->top;
    const std::vector<int>& counts = around->counts;
    const int n = int(counts.size());
    const Grid grid = gridOf(counts, around->runOn, around->largest, knownPitch);
    const int pitch = grid.pitch;
    const int phase = grid.phase;
    if (pitch < kSmallestCut || !rowsTouchOn(counts, around->width, grid))
        return {region};
    // The grid's lines. A row of marks (a traceback's carets and tildes) stands in the first few
    // rows of its cell, where this face draws them reaching over the line into the cell above:
    // its line moves up to where they leave the row above, at its thinnest row.
    std::vector<int> lines;
    std::vector<int> markEnds; // per cell from each line: where its row of marks ends, or -1
    for (int line = phase - pitch; line < n + pitch; line += pitch) {
        int moved = line;
        int markEnd = -1;
        if (line > 0 && line < n && counts[size_t(line)] > 0) {
            int end = line;
            while (end < n && end < line + pitch && counts[size_t(end)] > 0)
                ++end;
            bool below = false;
            for (int y = end; y < std::min(n, line + pitch); ++y)
                below = below || counts[size_t(y)] > 0;
            if (!below && end - line <= kOcrMarkBand * pitch) {
                int thinnest = line - 1;
                for (int y = line - 1; y >= std::max(0, line - pitch / 4); --y) {
                    if (counts[size_t(y)] < counts[size_t(thinnest)])
                        thinnest = y;
                }
                if (end - (thinnest + 1) <= kOcrMarkBand * pitch) {
                    moved = thinnest + 1;
                    markEnd = end;
                }
            }
        }
        lines.push_back(moved);
        markEnds.push_back(markEnd);
    }
    // The cells the region covers, and whether its rows touch a neighbour's across a line.
    const int regionTop = bounds.top() - top;
    const int regionBottom = bounds.bottom() + 1 - top;
    auto touchesAt = [&](int line) {
        return line > 0 && line < n && counts[size_t(line - 1)] > 0 && counts[size_t(line)] > 0;
    };
    bool touching = false;
    QList<OcrTextRegion> rows;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        const int cellTop = std::clamp(lines[i], 0, n);
        const int cellBottom = std::clamp(lines[i + 1], 0, n);
        const int covered = std::min(cellBottom, regionBottom) - std::max(cellTop, regionTop);
        if (covered <= 0)
            continue;
        // The region reaches over one of the cell's lines into ink that runs on from it.
        if ((regionTop < cellTop && touchesAt(cellTop)) || (regionBottom > cellBottom && touchesAt(cellBottom)))
            touching = true;
        int inked = 0;
        int lastInk = cellTop - 1;
        for (int y = cellTop; y < cellBottom; ++y) {
            inked += counts[size_t(y)] > 0;
            lastInk = counts[size_t(y)] > 0 ? y : lastInk;
        }
        // A row of marks is the region's where it holds all their rows.
        const bool marks = markEnds[i] >= 0 && regionTop <= cellTop && regionBottom >= markEnds[i];
        if ((covered < kOcrOwnCell * pitch && !marks) || inked == 0)
            continue;
        // Marks alone in the first rows of their cell, under the line above.
        if (marksRow && !rows.isEmpty() && (marks || lastInk - cellTop < kOcrMarkBand * pitch))
            *marksRow = true;
        OcrTextRegion row = region;
        row.cellRows = cv::Range(top + cellTop, top + cellBottom);
        const int margin = int(std::lround(kOcrCellMargin * pitch));
        const float rowTop = float(std::max(0, row.cellRows.start - margin));
        const float rowBottom = float(std::min(bgr.rows, row.cellRows.end + margin));
        row.bounds = QRectF(region.bounds.left(), rowTop, region.bounds.width(), rowBottom - rowTop);
        const float left = float(row.bounds.left());
        const float right = float(row.bounds.right());
        row.corners = {cv::Point2f(left, rowTop), cv::Point2f(right, rowTop), cv::Point2f(right, rowBottom),
                       cv::Point2f(left, rowBottom)};
        rows.append(row);
    }
    if (!touching || rows.isEmpty())
        return {region};
    return rows;
}

void OcrTouchingRowSplitter::blankBeyondCell(cv::Mat& crop, const OcrTextRegion& region)
{
    if (region.cellRows.empty() || crop.empty())
        return;
    // A level region of bitmap text is cut on whole pixels from its top row.
    float top = region.corners[0].y;
    for (const cv::Point2f& p : region.corners)
        top = std::min(top, p.y);
    const int first = std::max(0, int(std::lround(top)));
    const int start = std::clamp(region.cellRows.start - first, 0, crop.rows);
    const int end = std::clamp(region.cellRows.end - first, start, crop.rows);
    if (start == 0 && end == crop.rows)
        return;
    const cv::Scalar ground = ocrBackgroundColour(crop, ocrInkProfile(crop));
    crop.rowRange(0, start).setTo(ground);
    crop.rowRange(end, crop.rows).setTo(ground);
}

QList<OcrTextRegion> OcrTouchingRowSplitter::joinCells(QList<OcrTextRegion> regions)
{
    for (qsizetype i = 0; i < regions.size(); ++i) {
        if (regions[i].cellRows.empty())
            continue;
        for (qsizetype j = regions.size() - 1; j > i; --j) {
            const OcrTextRegion& other = regions[j];
            QRectF& b = regions[i].bounds;
            if (other.cellRows != regions[i].cellRows || other.bounds.left() > b.right() || b.left() > other.bounds.right())
                continue;
            b = QRectF(QPointF(std::min(b.left(), other.bounds.left()), std::min(b.top(), other.bounds.top())),
                       QPointF(std::max(b.right(), other.bounds.right()), std::max(b.bottom(), other.bounds.bottom())));
            regions.removeAt(j);
        }
        const QRectF& b = regions[i].bounds;
        regions[i].corners = {cv::Point2f(float(b.left()), float(b.top())), cv::Point2f(float(b.right()), float(b.top())),
                              cv::Point2f(float(b.right()), float(b.bottom())), cv::Point2f(float(b.left()), float(b.bottom()))};
    }
    return regions;
}
