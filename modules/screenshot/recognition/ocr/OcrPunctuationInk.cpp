#include "OcrPunctuationInk.h"

#include "OcrInkProfile.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <map>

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

OcrLowMark markAt(const LineInk& ink, int x)
{
    if (ink.baseline < 0)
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
    const int below = nearest->bottom - ink.baseline;
    if (below == 0)
        return OcrLowMark::Stop;
    if (below >= 2)
        return OcrLowMark::Comma;
    // One row below: a comma's tail turns left; a stop's lowest row lies under its top.
    const double turn = rowCentre(ink, *nearest, nearest->bottom) - rowCentre(ink, *nearest, nearest->top);
    if (turn <= -0.5)
        return OcrLowMark::Comma;
    if (std::abs(turn) < 0.5)
        return OcrLowMark::Stop;
    return OcrLowMark::Unknown;
}

} // namespace

OcrLowMark ocrLowMarkAt(const cv::Mat& line, int x)
{
    return markAt(lineInk(line), x);
}

void ocrSettleStopsAndCommas(std::vector<OcrCtcCharacter>& characters, const cv::Mat& line, int steps,
                             int inputWidth, int lineInputWidth)
{
    const QString comma(QLatin1Char(','));
    const QString stop(QLatin1Char('.'));
    const bool any = std::any_of(characters.begin(), characters.end(),
                                 [&](const OcrCtcCharacter& c) { return c.text == comma || c.text == stop; });
    if (!any || steps <= 0 || inputWidth <= 0 || lineInputWidth <= 0)
        return;
    const LineInk ink = lineInk(line);
    if (ink.baseline < 0)
        return;
    for (OcrCtcCharacter& c : characters) {
        if (c.text != comma && c.text != stop)
            continue;
        // The line's column under the middle of the character's steps.
        const double inputX = (double(c.firstStep + c.lastStep) / 2.0 + 0.5) * double(inputWidth) / double(steps);
        const int x = int(std::clamp(inputX * double(line.cols) / double(lineInputWidth), 0.0, double(line.cols - 1)));
        const OcrLowMark mark = markAt(ink, x);
        const QString& shown = mark == OcrLowMark::Comma ? comma : mark == OcrLowMark::Stop ? stop : c.text;
        if (shown != c.text) {
            c.alternative = c.text;
            c.alternativeScore = c.score;
            c.text = shown;
        }
    }
}
