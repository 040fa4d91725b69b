#include "OcrPunctuationInk.h"

#include "OcrInkProfile.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace {

// How a low mark's ink hangs from the baseline.
enum class OcrLowMark { Unknown, Stop, Comma };

// A run of columns holding ink, parted from its neighbours by blank columns: a glyph, or a few
// that touch.
struct InkRun {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};

struct LineInk {
    cv::Mat mask;
    std::vector<InkRun> runs;
    int height = 0;
    int baseline = -1;
};

LineInk lineInk(const cv::Mat& line)
{
    LineInk ink;
    if (line.empty() || line.type() != CV_8UC3)
        return ink;
    const OcrInkProfile profile = ocrInkProfile(line);
    ink.height = profile.inkHeight;
    if (ink.height < 4)
        return ink;
    cv::Mat grey;
    cv::cvtColor(line, grey, cv::COLOR_BGR2GRAY);
    cv::Mat difference;
    cv::absdiff(grey, cv::Scalar(profile.background), difference);
    ink.mask = difference >= kOcrInkContrast;
    for (int x = 0; x < line.cols;) {
        if (!profile.inkColumns[size_t(x)]) {
            ++x;
            continue;
        }
        InkRun run{x, x, line.rows, -1};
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
    for (const InkRun& run : ink.runs) {
        if (2 * (run.bottom - run.top + 1) >= ink.height)
            ++ends[run.bottom];
    }
    int most = 0;
    for (const auto& [row, count] : ends) {
        if (count > most) {
            most = count;
            ink.baseline = row;
        }
    }
    if (most < 2)
        ink.baseline = -1;
    return ink;
}

// The mean column of a run's ink in one row.
double rowCentre(const LineInk& ink, const InkRun& run, int y)
{
    double sum = 0.0;
    int count = 0;
    for (int x = run.left; x <= run.right; ++x) {
        if (ink.mask.at<uchar>(y, x)) {
            sum += x;
            ++count;
        }
    }
    return count ? sum / count : 0.0;
}

// A low mark's ink from row top to row bottom of a run: a comma's runs below the baseline and
// its tail turns left; a stop sits on the baseline, or hangs one row below it as evenly as it
// stands above.
OcrLowMark lowShape(const LineInk& ink, const InkRun& run, int top, int bottom)
{
    const int below = bottom - ink.baseline;
    if (below == 0)
        return OcrLowMark::Stop;
    if (below >= 2)
        return OcrLowMark::Comma;
    if (below < 0)
        return OcrLowMark::Unknown;
    const double turn = rowCentre(ink, run, bottom) - rowCentre(ink, run, top);
    if (turn <= -0.5)
        return OcrLowMark::Comma;
    if (std::abs(turn) < 0.5)
        return OcrLowMark::Stop;
    return OcrLowMark::Unknown;
}

// The runs of rows that hold ink within a run of columns, top down.
std::vector<std::pair<int, int>> inkBlocks(const LineInk& ink, const InkRun& run)
{
    std::vector<std::pair<int, int>> blocks;
    for (int y = run.top; y <= run.bottom; ++y) {
        bool inked = false;
        for (int x = run.left; x <= run.right && !inked; ++x)
            inked = ink.mask.at<uchar>(y, x) != 0;
        if (!inked)
            continue;
        if (!blocks.empty() && blocks.back().second == y - 1)
            blocks.back().second = y;
        else
            blocks.push_back({y, y});
    }
    return blocks;
}

// The leftmost and rightmost inked column of a run in one row; {-1, -1} for a blank row.
std::pair<int, int> rowSpan(const LineInk& ink, const InkRun& run, int y)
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

// Two marks one above the other, parted by blank rows: the upper a dot at most a quarter of the
// ink height (3 px at least) high, standing above the lower part of the letters, the lower a
// stop's (the colon) or a comma's (the semicolon); the glyph at most a third of the ink height
// (4 px at least) wide. An equals sign's lower bar stands above the baseline. Null where the run
// is neither.
QChar twoDots(const LineInk& ink, const InkRun& run)
{
    const int dot = std::max(3, ink.height / 4);
    if (run.right - run.left + 1 > std::max(4, ink.height / 3))
        return QChar();
    const std::vector<std::pair<int, int>> blocks = inkBlocks(ink, run);
    if (blocks.size() != 2)
        return QChar();
    const auto& [upperTop, upperBottom] = blocks.front();
    const auto& [lowerTop, lowerBottom] = blocks.back();
    if (upperBottom - upperTop + 1 > dot || upperBottom >= ink.baseline - ink.height / 4)
        return QChar();
    const OcrLowMark lower = lowShape(ink, run, lowerTop, lowerBottom);
    if (lower == OcrLowMark::Stop && lowerBottom - lowerTop + 1 <= dot)
        return QLatin1Char(':');
    // A semicolon's tail hangs below the baseline, up to half the ink height.
    if (lower == OcrLowMark::Comma && 2 * (lowerBottom - lowerTop + 1) <= std::max(2 * dot, ink.height))
        return QLatin1Char(';');
    return QChar();
}

// The digit zero or the letter O, which bitmap fonts draw alike: the zero is an upright oval whose
// top and bottom two rows are narrow, the O stands on straight sides with wide ones. One glyph on
// the baseline, at least half the ink height high and narrower than high; null otherwise.
QChar zeroOrO(const LineInk& ink, const InkRun& run)
{
    const int width = run.right - run.left + 1;
    const int height = run.bottom - run.top + 1;
    if (run.bottom != ink.baseline || 2 * height < ink.height || width < 4 || width >= height)
        return QChar();
    int ends = 0;
    for (const int y : {run.top, run.top + 1, run.bottom - 1, run.bottom}) {
        const auto [left, right] = rowSpan(ink, run, y);
        if (left < 0)
            return QChar();
        ends += right - left + 1;
    }
    return 5 * ends <= 3 * 4 * width ? QLatin1Char('0') : QLatin1Char('O');
}

// A brace: one stroke, as high as two thirds of the ink height at least and reaching the
// baseline, the same above its middle as below it (to a column), with a point in the middle
// third standing out one or two rows further than the rest: left for the opening brace, right
// for the closing one. An f and a 3 are not alike top and bottom, a parenthesis bulges over many
// rows. Null where the run is no brace.
QChar brace(const LineInk& ink, const InkRun& run)
{
    const int width = run.right - run.left + 1;
    const int height = run.bottom - run.top + 1;
    if (3 * height < 2 * ink.height || run.bottom < ink.baseline || width >= height)
        return QChar();
    std::vector<std::pair<int, int>> spans;
    for (int y = run.top; y <= run.bottom; ++y) {
        spans.push_back(rowSpan(ink, run, y));
        if (spans.back().first < 0)
            return QChar();
    }
    for (int i = 0; i < height / 2; ++i) {
        const auto& [left, right] = spans[size_t(i)];
        const auto& [mirrorLeft, mirrorRight] = spans[size_t(height - 1 - i)];
        if (std::abs(left - mirrorLeft) > 1 || std::abs(right - mirrorRight) > 1)
            return QChar();
    }
    // Where the rows reaching furthest to one side lie: few, and all in the middle third.
    auto pointsTo = [&](auto reach) {
        int furthest = reach(spans.front());
        for (const std::pair<int, int>& s : spans)
            furthest = std::max(furthest, reach(s));
        int count = 0;
        for (int i = 0; i < height; ++i) {
            if (reach(spans[size_t(i)]) != furthest)
                continue;
            if (3 * i < height || 3 * i >= 2 * height)
                return false;
            ++count;
        }
        return count <= std::max(2, height / 5);
    };
    if (pointsTo([](const std::pair<int, int>& s) { return -s.first; }))
        return QLatin1Char('{');
    if (pointsTo([](const std::pair<int, int>& s) { return s.second; }))
        return QLatin1Char('}');
    return QChar();
}

const QString kLowMarks = QStringLiteral(".,");
const QString kDotMarks = QStringLiteral(".,:;t+");
const QString kBraces = QStringLiteral("{}f3");

// The run under column x, or the nearest one within two columns.
const InkRun* runUnder(const LineInk& ink, int x)
{
    const InkRun* under = nullptr;
    int underDistance = 3;
    for (const InkRun& run : ink.runs) {
        const int distance = x < run.left ? run.left - x : x > run.right ? x - run.right : 0;
        if (distance < underDistance) {
            under = &run;
            underDistance = distance;
        }
    }
    return under;
}

QChar markAt(const LineInk& ink, int x, QChar read)
{
    if (ink.baseline < 0)
        return read;
    const InkRun* under = runUnder(ink, x);
    QChar shown;
    if (under && kDotMarks.contains(read))
        shown = twoDots(ink, *under);
    else if (under && read == u'O')
        shown = zeroOrO(ink, *under);
    else if (under && kBraces.contains(read))
        shown = brace(ink, *under);
    if (!shown.isNull())
        return shown;
    if (!kLowMarks.contains(read))
        return read;
    // A low mark stands within a third of the ink height of the baseline and reaches it; it is
    // narrower than half the ink height. The nearest one within half a glyph either side.
    const int reach = std::max(2, ink.height / 2);
    const InkRun* nearest = nullptr;
    int nearestDistance = reach + 1;
    for (const InkRun& run : ink.runs) {
        const int distance = x < run.left ? run.left - x : x > run.right ? x - run.right : 0;
        const bool low = run.top >= ink.baseline - ink.height / 3 && run.bottom >= ink.baseline
            && 2 * (run.right - run.left + 1) <= ink.height;
        if (low && distance < nearestDistance) {
            nearest = &run;
            nearestDistance = distance;
        }
    }
    if (!nearest)
        return read;
    switch (lowShape(ink, *nearest, nearest->top, nearest->bottom)) {
    case OcrLowMark::Stop: return QLatin1Char('.');
    case OcrLowMark::Comma: return QLatin1Char(',');
    default: return read;
    }
}

// A run's ink: its pixels, as ink or ground, within its bounds.
cv::Mat glyphInk(const LineInk& ink, const InkRun& run)
{
    return ink.mask(cv::Rect(run.left, run.top, run.right - run.left + 1, run.bottom - run.top + 1));
}

// How many pixels two glyphs' ink differs in, the smaller laid on the larger where they differ
// least; glyphs whose sizes differ by more than a pixel either way are not compared (INT_MAX).
int glyphDistance(const cv::Mat& a, const cv::Mat& b)
{
    if (std::abs(a.cols - b.cols) > 1 || std::abs(a.rows - b.rows) > 1)
        return INT_MAX;
    const cv::Size size(std::max(a.cols, b.cols), std::max(a.rows, b.rows));
    int best = INT_MAX;
    cv::Mat placedA(size, CV_8U);
    cv::Mat placedB(size, CV_8U);
    for (int ay = 0; ay + a.rows <= size.height; ++ay) {
        for (int ax = 0; ax + a.cols <= size.width; ++ax) {
            for (int by = 0; by + b.rows <= size.height; ++by) {
                for (int bx = 0; bx + b.cols <= size.width; ++bx) {
                    placedA.setTo(0);
                    placedB.setTo(0);
                    a.copyTo(placedA(cv::Rect(ax, ay, a.cols, a.rows)));
                    b.copyTo(placedB(cv::Rect(bx, by, b.cols, b.rows)));
                    best = std::min(best, cv::countNonZero(placedA != placedB));
                }
            }
        }
    }
    return best;
}

// The blank columns between a run and its nearest neighbour; the line's ends are open (the
// detector ends a line where its ink ends).
int blankAround(const LineInk& ink, size_t k)
{
    const InkRun& run = ink.runs[k];
    int blank = ink.mask.cols;
    if (k > 0)
        blank = std::min(blank, run.left - ink.runs[k - 1].right - 1);
    if (k + 1 < ink.runs.size())
        blank = std::min(blank, ink.runs[k + 1].left - run.right - 1);
    return blank;
}

bool isGlyphLetter(const OcrCtcCharacter& c)
{
    return !c.soft && c.text.size() == 1 && c.text.at(0).isLetterOrNumber();
}

} // namespace

int ocrCharacterColumn(const OcrCtcCharacter& c, int cols, int steps, int inputWidth, int lineInputWidth)
{
    const double inputX = (double(c.firstStep + c.lastStep) / 2.0 + 0.5) * double(inputWidth) / double(steps);
    return int(std::clamp(inputX * double(cols) / double(lineInputWidth), 0.0, double(cols - 1)));
}

QChar ocrMarkFromInk(const cv::Mat& line, int x, QChar read)
{
    return markAt(lineInk(line), x, read);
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
    const LineInk ink = lineInk(line);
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

namespace {

// The line's ink, when a character read as one of read is there to settle.
std::optional<LineInk> inkToSettle(const std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps,
                                   int inputWidth, int lineInputWidth, const QString& read)
{
    const bool asked = std::any_of(characters.begin(), characters.end(), [&read](const OcrCtcCharacter& c) {
        return c.text.size() == 1 && read.contains(c.text.at(0));
    });
    if (!asked || steps <= 0 || inputWidth <= 0 || lineInputWidth <= 0)
        return std::nullopt;
    LineInk ink = lineInk(line);
    if (ink.baseline < 0)
        return std::nullopt;
    return ink;
}

// Each character read as one of read over a run of ink that shows holds for takes shown.
template<typename Shows>
void settleOverRuns(std::vector<OcrCtcCharacter>& characters, const LineInk& ink, int cols, int steps, int inputWidth,
                    int lineInputWidth, const QString& read, const QString& shown, Shows shows)
{
    for (OcrCtcCharacter& c : characters) {
        if (c.text.size() != 1 || !read.contains(c.text.at(0)))
            continue;
        const InkRun* run = runUnder(ink, ocrCharacterColumn(c, cols, steps, inputWidth, lineInputWidth));
        if (run && shows(*run)) {
            c.alternative = c.text;
            c.alternativeScore = c.score;
            c.text = shown;
        }
    }
}

} // namespace

void ocrSettleBarsFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps, int inputWidth,
                          int lineInputWidth)
{
    const QString read = QStringLiteral("1Il");
    // A smoothed bar between two pixel columns inks three; a 1's flag, an I's serifs and an l's
    // foot reach further.
    constexpr int kBarWidth = 3;
    // Below the baseline by more than smoothing blurs the foot of a sans-serif l.
    constexpr int kBarDepth = 2;
    const std::optional<LineInk> found = inkToSettle(characters, line, steps, inputWidth, lineInputWidth, read);
    if (!found)
        return;
    const LineInk& ink = *found;
    const bool bitmap = ocrIsBitmapText(line);
    // The top of the line's letters: where most tall runs begin.
    std::map<int, int> tops;
    for (const InkRun& run : ink.runs) {
        if (run.bottom == ink.baseline && 2 * (run.bottom - run.top + 1) >= ink.height)
            ++tops[run.top];
    }
    if (tops.empty())
        return;
    const int top = std::max_element(tops.begin(), tops.end(), [](const auto& a, const auto& b) {
                        return a.second < b.second;
                    })->first;
    auto isBar = [&](const InkRun& run) {
        // A bitmap font's bar, one pixel wide, may end on the baseline: a 1, I or l drawn as
        // narrow shows its flag, serifs or foot beside the stem (a sans-serif face's l and I do
        // not, smoothed or not).
        const int depth = run.right == run.left && bitmap ? 0 : kBarDepth;
        if (run.top > top || run.bottom < ink.baseline + depth || run.right - run.left + 1 > kBarWidth)
            return false;
        for (int y = run.top; y <= run.bottom; ++y) {
            if (rowSpan(ink, run, y).first < 0)
                return false;
        }
        return true;
    };
    settleOverRuns(characters, ink, line.cols, steps, inputWidth, lineInputWidth, read, QStringLiteral("|"), isBar);
}

void ocrSettleTildesFromInk(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps, int inputWidth,
                            int lineInputWidth)
{
    const QString read = QStringLiteral("*^\"");
    const std::optional<LineInk> found = inkToSettle(characters, line, steps, inputWidth, lineInputWidth, read);
    if (!found)
        return;
    const LineInk& ink = *found;
    auto isTilde = [&](const InkRun& run) {
        if (run.bottom - run.top + 1 > kOcrTildeRows || run.right - run.left + 1 < 4
            || 2 * (ink.baseline - run.bottom) < ink.height)
            return false;
        // The middle row of each column's ink, top down: a wave's crests are where it is highest.
        std::vector<double> middles;
        for (int x = run.left; x <= run.right; ++x) {
            int top = -1;
            int bottom = -1;
            for (int y = run.top; y <= run.bottom; ++y) {
                if (ink.mask.at<uchar>(y, x)) {
                    top = top < 0 ? y : top;
                    bottom = y;
                }
            }
            if (top < 0)
                return false;
            middles.push_back((top + bottom) / 2.0);
        }
        // Up, down, up again from left to right.
        int turns = 0;
        bool rising = true;
        double extreme = middles.front();
        for (const double m : middles) {
            if (rising ? m < extreme : m > extreme) {
                extreme = m;
            } else if (std::abs(m - extreme) >= 1.0) {
                ++turns;
                rising = !rising;
                extreme = m;
            }
        }
        return turns >= 2 && rising;
    };
    settleOverRuns(characters, ink, line.cols, steps, inputWidth, lineInputWidth, read, QStringLiteral("~"), isTilde);
}

void ocrSettleGlyphsFromInk(std::vector<OcrLineReading>& readings)
{
    struct Line {
        LineInk ink;
        // Per run, the characters read over it.
        std::vector<std::vector<size_t>> read;
    };
    std::vector<Line> lines(readings.size());
    // The glyphs read surely, each ink once, with the letters it was read as.
    std::map<QByteArray, std::pair<cv::Mat, std::set<QString>>> sure;
    for (size_t r = 0; r < readings.size(); ++r) {
        OcrLineReading& reading = readings[r];
        Line& line = lines[r];
        if (reading.steps <= 0 || reading.inputWidth <= 0 || reading.lineInputWidth <= 0)
            continue;
        line.ink = lineInk(reading.line);
        line.read.resize(line.ink.runs.size());
        for (size_t i = 0; i < reading.characters.size(); ++i) {
            // A space has no ink of its own.
            if (reading.characters[i].text.trimmed().isEmpty())
                continue;
            const int x = ocrCharacterColumn(reading.characters[i], reading.line.cols, reading.steps, reading.inputWidth,
                                   reading.lineInputWidth);
            if (const InkRun* run = runUnder(line.ink, x))
                line.read[size_t(run - line.ink.runs.data())].push_back(i);
        }
        for (size_t k = 0; k < line.read.size(); ++k) {
            if (line.read[k].size() != 1)
                continue;
            const OcrCtcCharacter& c = reading.characters[line.read[k].front()];
            if (isGlyphLetter(c) && c.score >= kOcrSureGlyph) {
                const cv::Mat glyph = glyphInk(line.ink, line.ink.runs[k]).clone();
                auto& [ink, texts] = sure[QByteArray(reinterpret_cast<const char*>(glyph.data), int(glyph.total()))
                                          + QByteArray::number(glyph.cols)];
                ink = glyph;
                texts.insert(c.text);
            }
        }
    }
    if (sure.empty())
        return;
    // The letter of the glyph drawn like this one, resampled a fraction of a pixel apart: at most
    // a quarter as many pixels differ as it inks, and every other letter's glyphs differ clearly
    // more. Empty where none is, or several.
    auto glyphOf = [&sure](const cv::Mat& ink) {
        std::map<QString, int> nearest;
        for (const auto& [key, glyph] : sure) {
            const auto& [known, texts] = glyph;
            const int distance = glyphDistance(known, ink);
            if (distance == INT_MAX)
                continue;
            for (const QString& text : texts) {
                const auto found = nearest.find(text);
                if (found == nearest.end() || distance < found->second)
                    nearest[text] = distance;
            }
        }
        const int inked = cv::countNonZero(ink);
        QString best;
        int bestDistance = inked / 4 + 1;
        for (const auto& [text, distance] : nearest) {
            if (distance < bestDistance) {
                best = text;
                bestDistance = distance;
            }
        }
        for (const auto& [text, distance] : nearest) {
            if (text != best && distance < bestDistance + std::max(2, inked / 8))
                return QString();
        }
        return best;
    };
    for (size_t r = 0; r < readings.size(); ++r) {
        OcrLineReading& reading = readings[r];
        const Line& line = lines[r];
        std::vector<OcrCtcCharacter> added;
        // Chinese characters are drawn in parts parted by blank columns: no run of theirs is left
        // out.
        const bool latin = std::all_of(reading.characters.begin(), reading.characters.end(),
                                       [](const OcrCtcCharacter& c) {
                                           return std::all_of(c.text.begin(), c.text.end(),
                                                              [](QChar ch) { return ch.unicode() < 0x250; });
                                       });
        for (size_t k = 0; k < line.read.size(); ++k) {
            const InkRun& run = line.ink.runs[k];
            // A glyph the model left out stands apart, a word's gap from its neighbours: inside a
            // word, a run without a character of its own is part of a neighbour's.
            const bool apart = latin && line.read[k].empty() && 2 * blankAround(line.ink, k) >= line.ink.height;
            const bool unsure = line.read[k].size() == 1 && !reading.characters[line.read[k].front()].soft
                && reading.characters[line.read[k].front()].score < kOcrUnsureGlyph
                && reading.characters[line.read[k].front()].text.size() == 1;
            if (!apart && !unsure)
                continue;
            const QString glyph = glyphOf(glyphInk(line.ink, run));
            if (glyph.isEmpty())
                continue;
            if (apart) {
                // The step over the run's middle.
                const double inputX = (double(run.left + run.right) / 2.0 + 0.5) * double(reading.lineInputWidth)
                    / double(reading.line.cols);
                const int step = std::clamp(int(inputX * double(reading.steps) / double(reading.inputWidth)), 0,
                                            reading.steps - 1);
                added.push_back({glyph, step, step, kOcrSureGlyph});
                continue;
            }
            // An ASCII reading stays (its marks are settled from their own ink), but for a letter
            // whose runner-up is the glyph's digit and that is no word's (a column's "O" for "0",
            // "/O"): fonts draw l, 1 and i, or 0 and O, a few pixels apart, and a word's letters
            // the model reads from their neighbours too.
            const size_t at = line.read[k].front();
            OcrCtcCharacter& c = reading.characters[at];
            const QChar read = c.text.at(0);
            auto letter = [&reading](size_t i) {
                return i < reading.characters.size() && reading.characters[i].text.size() == 1
                    && reading.characters[i].text.at(0).isLetter();
            };
            const bool inWord =
                2 * blankAround(line.ink, k) < line.ink.height && ((at > 0 && letter(at - 1)) || letter(at + 1));
            const bool otherScript = read.unicode() >= 0x80;
            const bool columnDigit = read.isLetter() && c.alternative == glyph && glyph.at(0).isDigit() && !inWord;
            if (c.text == glyph || !(otherScript || columnDigit))
                continue;
            c.alternative = c.text;
            c.alternativeScore = c.score;
            c.text = glyph;
            c.score = kOcrSureGlyph;
        }
        std::vector<OcrCtcCharacter>& characters = reading.characters;
        for (const OcrCtcCharacter& glyph : added) {
            const auto at = std::find_if(characters.begin(), characters.end(), [&glyph](const OcrCtcCharacter& c) {
                return c.firstStep > glyph.firstStep;
            });
            characters.insert(at, glyph);
        }
    }
}

// Whether a run's ink is a square, and drawn round its edges: a window button's frame (its
// edges faint where the title bar's gradient comes near their colour).
static bool isSquare(const InkRun& run)
{
    const int width = run.right - run.left + 1;
    const int height = run.bottom - run.top + 1;
    return height >= 8 && 10 * width >= 8 * height && 10 * height >= 8 * width;
}

static bool isFramed(const LineInk& ink, const InkRun& run)
{
    constexpr double kEdgeInked = 0.75;
    const cv::Mat box = ink.mask(cv::Rect(run.left, run.top, run.right - run.left + 1, run.bottom - run.top + 1));
    const auto inked = [](const cv::Mat& edge) { return double(cv::countNonZero(edge)) / double(edge.total()); };
    return inked(box.row(0)) >= kEdgeInked && inked(box.row(box.rows - 1)) >= kEdgeInked
        && inked(box.col(0)) >= kEdgeInked && inked(box.col(box.cols - 1)) >= kEdgeInked;
}

bool ocrIsIconInk(const cv::Mat& line)
{
    const LineInk ink = lineInk(line);
    if (ink.runs.empty())
        return false;
    // A title bar's buttons side by side: squares of one size, framed, which no letters are.
    const InkRun& first = ink.runs.front();
    const auto alike = [&first](const InkRun& run) {
        return isSquare(run) && std::abs((run.right - run.left) - (first.right - first.left)) <= 2
            && std::abs((run.bottom - run.top) - (first.bottom - first.top)) <= 2;
    };
    const auto framed = std::count_if(ink.runs.begin(), ink.runs.end(), [&ink](const InkRun& run) { return isFramed(ink, run); });
    if (ink.runs.size() >= 2 && framed >= 2 && std::all_of(ink.runs.begin(), ink.runs.end(), alike))
        return true;
    const int left = ink.runs.front().left;
    const int right = ink.runs.back().right;
    int top = line.rows;
    int bottom = -1;
    for (const InkRun& run : ink.runs) {
        top = std::min(top, run.top);
        bottom = std::max(bottom, run.bottom);
    }
    if (double(right - left + 1) > kOcrIconWidth * double(bottom - top + 1))
        return false;
    // The ground's colour, and the ink's strongest: the mean of the tenth that stands out most.
    cv::Mat grey;
    cv::cvtColor(line, grey, cv::COLOR_BGR2GRAY);
    const OcrInkProfile profile = ocrInkProfile(line);
    const cv::Vec3d ground = cv::Vec3d(ocrBackgroundColour(line, profile).val);
    // A colour far off the ground is ink even where it is as light as the ground (an icon's red
    // on a blue title bar).
    constexpr double kFarOff = 120.0;
    std::vector<std::pair<int, cv::Vec3d>> inked;
    for (int y = 0; y < line.rows; ++y) {
        for (int x = left; x <= right; ++x) {
            const cv::Vec3b& p = line.at<cv::Vec3b>(y, x);
            if (ink.mask.at<uchar>(y, x) || cv::norm(cv::Vec3d(p[0], p[1], p[2]) - ground) >= kFarOff) {
                const cv::Vec3b& c = line.at<cv::Vec3b>(y, x);
                inked.push_back(
                    {std::abs(int(grey.at<uchar>(y, x)) - profile.background), cv::Vec3d(c[0], c[1], c[2])});
            }
        }
    }
    std::sort(inked.begin(), inked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    const size_t strongest = std::max<size_t>(1, inked.size() / 10);
    cv::Vec3d colour(0, 0, 0);
    for (size_t i = 0; i < strongest; ++i)
        colour += inked[i].second;
    colour /= double(strongest);
    // Off the blend: further than this from every colour between the ground and the ink's.
    constexpr double kOffBlend = 60.0;
    const cv::Vec3d blend = colour - ground;
    const double length = blend.dot(blend);
    size_t off = 0;
    for (const auto& [contrast, c] : inked) {
        const cv::Vec3d v = c - ground;
        const double t = length > 0.0 ? std::clamp(v.dot(blend) / length, 0.0, 1.0) : 0.0;
        off += cv::norm(v - t * blend) >= kOffBlend;
    }
    return double(off) >= kOcrIconColourShare * double(inked.size());
}
