#include "OcrPunctuationInk.h"

#include "OcrInkProfile.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace {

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

// Two dots one above the other, the lower on the baseline: each at most a quarter of the ink
// height (3 px at least) high and a third (4 px at least) wide; an equals sign stands higher.
bool isColon(const LineInk& ink, const InkRun& run)
{
    const int dot = std::max(3, ink.height / 4);
    if (run.right - run.left + 1 > std::max(4, ink.height / 3))
        return false;
    const std::vector<std::pair<int, int>> blocks = inkBlocks(ink, run);
    if (blocks.size() != 2)
        return false;
    for (const auto& [top, bottom] : blocks) {
        if (bottom - top + 1 > dot)
            return false;
    }
    // The lower dot a stop's: a semicolon's is a comma.
    return lowShape(ink, run, blocks.back().first, blocks.back().second) == OcrLowMark::Stop
        && blocks.front().second < ink.baseline - ink.height / 3;
}

OcrLowMark markAt(const LineInk& ink, int x, bool stopOrComma)
{
    if (ink.baseline < 0)
        return OcrLowMark::Unknown;
    // The glyph under x, or the nearest one within two columns.
    const InkRun* under = nullptr;
    int underDistance = 3;
    for (const InkRun& run : ink.runs) {
        const int distance = x < run.left ? run.left - x : x > run.right ? x - run.right : 0;
        if (distance < underDistance) {
            under = &run;
            underDistance = distance;
        }
    }
    if (under && isColon(ink, *under))
        return OcrLowMark::Colon;
    if (!stopOrComma)
        return OcrLowMark::Unknown;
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
        return OcrLowMark::Unknown;
    return lowShape(ink, *nearest, nearest->top, nearest->bottom);
}

} // namespace

OcrLowMark ocrLowMarkAt(const cv::Mat& line, int x)
{
    return markAt(lineInk(line), x, true);
}

void ocrSettleStopsAndCommas(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps,
                             int inputWidth, int lineInputWidth)
{
    const QString comma(QLatin1Char(','));
    const QString stop(QLatin1Char('.'));
    const QString colon(QLatin1Char(':'));
    auto stopOrComma = [&](const OcrCtcCharacter& c) { return c.text == comma || c.text == stop; };
    auto colonLike = [&](const OcrCtcCharacter& c) {
        return stopOrComma(c) || c.text == QLatin1String("t") || c.text == QLatin1String("+");
    };
    const bool any = std::any_of(characters.begin(), characters.end(), colonLike);
    if (!any || steps <= 0 || inputWidth <= 0 || lineInputWidth <= 0)
        return;
    const LineInk ink = lineInk(line);
    if (ink.baseline < 0)
        return;
    for (OcrCtcCharacter& c : characters) {
        if (!colonLike(c))
            continue;
        // The line's column under the middle of the character's steps.
        const double inputX = (double(c.firstStep + c.lastStep) / 2.0 + 0.5) * double(inputWidth) / double(steps);
        const int x = int(std::clamp(inputX * double(line.cols) / double(lineInputWidth), 0.0, double(line.cols - 1)));
        const OcrLowMark mark = markAt(ink, x, stopOrComma(c));
        const QString& shown = mark == OcrLowMark::Comma ? comma
            : mark == OcrLowMark::Stop                   ? stop
            : mark == OcrLowMark::Colon                  ? colon
                                                         : c.text;
        if (shown != c.text) {
            c.alternative = c.text;
            c.alternativeScore = c.score;
            c.text = shown;
        }
    }
}
