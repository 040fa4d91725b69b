#include "OcrIconInk.h"

#include "OcrInkProfile.h"
#include "OcrLineInk.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {


// Whether a run's ink is a square, and framed: a window button. The title bar's gradient comes
// near the frame's colour along some of its edges, so that only one straight edge, at the top or
// the bottom, may show as ink (oneEdge); many a Chinese character has one such stroke too.
bool isSquare(const OcrInkRun& run)
{
    const int width = run.right - run.left + 1;
    const int height = run.bottom - run.top + 1;
    return height >= 8 && 10 * width >= 8 * height && 10 * height >= 8 * width;
}

bool isFramed(const OcrLineInk& ink, const OcrInkRun& run, bool oneEdge)
{
    constexpr double kEdgeInked = 0.75;
    const cv::Mat box = ink.mask(cv::Rect(run.left, run.top, run.right - run.left + 1, run.bottom - run.top + 1));
    const auto inked = [](const cv::Mat& edge) { return double(cv::countNonZero(edge)) / double(edge.total()); };
    if (inked(box.row(0)) >= kEdgeInked && inked(box.row(box.rows - 1)) >= kEdgeInked
        && inked(box.col(0)) >= kEdgeInked && inked(box.col(box.cols - 1)) >= kEdgeInked)
        return true;
    if (!oneEdge)
        return false;
    const int quarter = std::max(1, box.rows / 4);
    for (int y = 0; y < quarter; ++y) {
        if (inked(box.row(y)) >= kEdgeInked || inked(box.row(box.rows - 1 - y)) >= kEdgeInked)
            return true;
    }
    return false;
}

} // namespace

bool ocrIsIconInk(const cv::Mat& line, const std::vector<OcrCtcCharacter>& read)
{
    // Buttons read as Latin letters, digits or marks ("000", "DDx"), never as Chinese.
    const bool latin = std::all_of(read.begin(), read.end(), [](const OcrCtcCharacter& c) {
        return std::all_of(c.text.begin(), c.text.end(), [](QChar ch) { return ch.unicode() < 0x2E80; });
    });
    const OcrLineInk ink = ocrLineInk(line);
    if (ink.runs.empty())
        return false;
    // A title bar's buttons side by side: squares of one size, framed, which no letters are.
    const OcrInkRun& first = ink.runs.front();
    const auto alike = [&first](const OcrInkRun& run) {
        return isSquare(run) && std::abs((run.right - run.left) - (first.right - first.left)) <= 2
            && std::abs((run.bottom - run.top) - (first.bottom - first.top)) <= 2;
    };
    // Buttons stand apart, evenly, where letters as square touch or nearly.
    bool spaced = ink.runs.size() >= 2;
    for (size_t i = 1; i < ink.runs.size() && spaced; ++i) {
        const int gapBefore = ink.runs[i].left - ink.runs[i - 1].right - 1;
        const int firstGap = ink.runs[1].left - ink.runs[0].right - 1;
        spaced = gapBefore >= std::max(3, (first.bottom - first.top + 1) / 4) && std::abs(gapBefore - firstGap) <= 2;
    }
    const auto framed = std::count_if(ink.runs.begin(), ink.runs.end(),
                                      [&](const OcrInkRun& run) { return isFramed(ink, run, latin && spaced); });
    if (ink.runs.size() >= 2 && framed >= 2 && std::all_of(ink.runs.begin(), ink.runs.end(), alike))
        return true;
    const int left = ink.runs.front().left;
    const int right = ink.runs.back().right;
    int top = line.rows;
    int bottom = -1;
    for (const OcrInkRun& run : ink.runs) {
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
