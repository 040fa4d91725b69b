#include "OcrPunctuationInk.h"

#include "OcrInkProfile.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <map>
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

} // namespace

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
        // The line's column under the middle of the character's steps.
        const double inputX = (double(c.firstStep + c.lastStep) / 2.0 + 0.5) * double(inputWidth) / double(steps);
        const int x = int(std::clamp(inputX * double(line.cols) / double(lineInputWidth), 0.0, double(line.cols - 1)));
        const QString shown(markAt(ink, x, c.text.at(0)));
        if (shown != c.text) {
            c.alternative = c.text;
            c.alternativeScore = c.score;
            c.text = shown;
        }
    }
}
