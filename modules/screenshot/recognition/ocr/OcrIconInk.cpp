#include "OcrIconInk.h"

#include "OcrInkProfile.h"
#include "OcrLineInk.h"

#include <opencv2/imgproc.hpp>

#include <optional>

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

// The share of the ink between columns left and right that lies off the blend between the ground
// and the ink's strongest colour: small for a glyph of text, which is one colour smoothed towards
// the ground; large for an icon of several.
double offBlendShare(const cv::Mat& line, const OcrLineInk& ink, int left, int right)
{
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
    if (inked.empty())
        return 0.0;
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
    return double(off) / double(inked.size());
}

// Whether ink sits at three of a box's four corners at least: a button's square frame has
// corners, where a letter as square and as framed (a bitmap o) is rounded.
bool isCornered(const OcrLineInk& ink, const OcrInkRun& run)
{
    int corners = 0;
    for (const int y : {run.top, run.bottom}) {
        for (const int x : {run.left, run.right}) {
            const cv::Rect near = cv::Rect(x - 1, y - 1, 3, 3) & cv::Rect(0, 0, ink.mask.cols, ink.mask.rows);
            corners += cv::countNonZero(ink.mask(near)) > 0 && ink.mask.at<uchar>(y, x);
        }
    }
    return corners >= 3;
}

// Whether a run's first and last columns (or the next ones in) are inked down most of its middle
// half: a button's sides, where a speck above or below it leaves neither of its top and bottom
// edges straight.
bool isSided(const OcrLineInk& ink, const OcrInkRun& run)
{
    const int height = run.bottom - run.top + 1;
    const cv::Range middle(run.top + height / 4, run.bottom - height / 4 + 1);
    const auto sided = [&](int x) {
        return 4 * cv::countNonZero(ink.mask(middle, cv::Range(x, x + 1))) >= 3 * middle.size();
    };
    return (sided(run.left) || sided(run.left + 1)) && (sided(run.right) || sided(run.right - 1));
}

// A square that may be a window button: one run framed all round with square corners or edged at
// its top or bottom, or a few runs side by side a square wide, the first or the last an upright
// line as high as the square (where the gradient hides the frame's top and bottom, and the ink
// between the sides stands apart), with the runs it spans.
struct ButtonBox {
    OcrInkRun box;
    size_t first = 0;
    size_t last = 0;
    bool framed = false; // all round
};

std::vector<ButtonBox> buttonBoxes(const OcrLineInk& ink)
{
    const auto upright = [](const OcrInkRun& run, const OcrInkRun& span) {
        return run.right - run.left < 3 && run.top - span.top <= 1 && span.bottom - run.bottom <= 1;
    };
    std::vector<ButtonBox> boxes;
    for (size_t i = 0; i < ink.runs.size(); ++i) {
        const OcrInkRun& run = ink.runs[i];
        if (isSquare(run) && (isFramed(ink, run, true) || isSided(ink, run))) {
            boxes.push_back({run, i, i, isFramed(ink, run, false) && isCornered(ink, run)});
            continue;
        }
        OcrInkRun span = run;
        for (size_t j = i + 1; j < ink.runs.size(); ++j) {
            const OcrInkRun& other = ink.runs[j];
            span = {span.left, other.right, std::min(span.top, other.top), std::max(span.bottom, other.bottom)};
            // A button's square of its own ends the span, and so does a span its first run is a
            // speck of.
            if (4 * (span.right - span.left + 1) > 5 * (span.bottom - span.top + 1)
                || (isSquare(other) && isFramed(ink, other, true) && other.bottom - other.top + 2 >= span.bottom - span.top)
                || 4 * (run.bottom - run.top + 1) < 3 * (span.bottom - span.top + 1))
                break;
            if (isSquare(span) && (upright(run, span) || upright(other, span))) {
                // A button's far side may follow a span already square: it belongs to the span,
                // or the sign inside would stand off the middle.
                size_t last = j;
                if (j + 1 < ink.runs.size()) {
                    const OcrInkRun& side = ink.runs[j + 1];
                    const OcrInkRun wider{span.left, side.right, std::min(span.top, side.top), std::max(span.bottom, side.bottom)};
                    if (isSquare(wider) && upright(side, wider) && upright(run, wider)) {
                        span = wider;
                        last = j + 1;
                    }
                }
                boxes.push_back({span, i, last, false});
                i = last;
                break;
            }
        }
    }
    // The button between two others whose frame its look or a speck hides: the one run between
    // them, as wide and low as they are and as far from either.
    for (size_t k = 0; k + 1 < boxes.size(); ++k) {
        const ButtonBox& a = boxes[k];
        const ButtonBox& b = boxes[k + 1];
        if (b.first != a.last + 2)
            continue;
        const OcrInkRun& middle = ink.runs[a.last + 1];
        const int before = middle.left - a.box.right - 1;
        const int after = b.box.left - middle.right - 1;
        if (std::abs((middle.right - middle.left) - (a.box.right - a.box.left)) <= 3
            && std::abs(middle.bottom - a.box.bottom) <= 2 && std::abs(a.box.bottom - b.box.bottom) <= 2
            && std::abs((a.box.right - a.box.left) - (b.box.right - b.box.left)) <= 2 && before >= 1
            && std::abs(before - after) <= 3) {
            // As wide as the first, halfway between them, as a button stands.
            const int width = a.box.right - a.box.left;
            const int left = (a.box.right + b.box.left - width) / 2;
            const OcrInkRun box{left, left + width, std::max(middle.top, std::min(a.box.top, b.box.top)), middle.bottom};
            boxes.insert(boxes.begin() + long(k) + 1, ButtonBox{box, a.last + 1, a.last + 1, false});
            ++k;
        }
    }
    return boxes;
}

// The runs first to last of a title bar's buttons side by side: squares of one size on one level,
// evenly apart, two or more framed all round, or three (a window's iconify, maximise and close)
// framed in part.
std::optional<std::pair<size_t, size_t>> buttonRow(const OcrLineInk& ink, const std::vector<ButtonBox>& boxes)
{
    for (size_t i = 0; i + 1 < boxes.size(); ++i) {
        const OcrInkRun& first = boxes[i].box;
        const int side = first.bottom - first.top + 1;
        size_t last = i;
        int gap = -1;
        for (; last + 1 < boxes.size(); ++last) {
            const OcrInkRun& next = boxes[last + 1].box;
            const int apart = next.left - boxes[last].box.right - 1;
            const bool alike = std::abs((next.right - next.left) - (first.right - first.left)) <= 2
                && std::abs(next.bottom - first.bottom) <= 2 && std::abs(next.top - first.top) <= 2;
            if (!alike || apart < 1 || (gap >= 0 && std::abs(apart - gap) > 2))
                break;
            gap = gap < 0 ? apart : gap;
        }
        const auto framed = std::count_if(boxes.begin() + long(i), boxes.begin() + long(last) + 1,
                                          [](const ButtonBox& b) { return b.framed; });
        // A button holds a small sign inside a wide blank; a Chinese character as square is
        // crossed by strokes. In a larger button the sign fills the middle: a blank ring inside
        // the frame all round shows it stands free.
        const bool hollow = std::all_of(boxes.begin() + long(i), boxes.begin() + long(last) + 1, [&ink](const ButtonBox& b) {
            const int inset = std::max(2, (b.box.bottom - b.box.top + 1) / 4);
            const cv::Rect inner(b.box.left + inset, b.box.top + inset, b.box.right - b.box.left + 1 - 2 * inset,
                                 b.box.bottom - b.box.top + 1 - 2 * inset);
            if (inner.width <= 0 || inner.height <= 0)
                return false;
            if (2 * cv::countNonZero(ink.mask(inner)) <= inner.area())
                return true;
            const cv::Rect ring(b.box.left + 1, b.box.top + 1, b.box.right - b.box.left - 1, b.box.bottom - b.box.top - 1);
            return cv::countNonZero(ink.mask(ring)) == cv::countNonZero(ink.mask(ring + cv::Point(1, 1) - cv::Size(2, 2)));
        });
        const size_t count = last - i + 1;
        if (!hollow)
            continue;
        // Framed all round, two stand apart as letters as square do not; framed in part, three
        // of a button's height, which a window without the focus draws a pixel apart.
        if ((count >= 2 && framed >= 2 && gap >= std::max(3, side / 4)) || (count >= 3 && side >= 10))
            return std::make_pair(boxes[i].first, boxes[last].last);
    }
    return std::nullopt;
}

} // namespace

void ocrLeaveOutWindowButtons(cv::Mat& crop)
{
    if (crop.empty() || crop.type() != CV_8UC3 || crop.rows < 8)
        return;
    // Rows of one grey across the whole crop hold nothing of a title: the title bar's edges, and
    // the rows above and below it that isolating the line filled with the whole crop's ground, a
    // blend where a dark terminal stands under a light title bar. Taken for the ground, that fill
    // would make the buttons' white ink; the ground is the other rows'.
    cv::Mat grey;
    cv::cvtColor(crop, grey, cv::COLOR_BGR2GRAY);
    std::vector<int> flatRows;
    cv::Mat own;
    for (int y = 0; y < crop.rows; ++y) {
        double lowest = 0.0, highest = 0.0;
        cv::minMaxLoc(grey.row(y), &lowest, &highest);
        if (highest - lowest <= 8.0)
            flatRows.push_back(y);
        else
            own.push_back(crop.row(y));
    }
    if (own.empty())
        return;
    const cv::Scalar ground = ocrBackgroundColour(own, ocrInkProfile(own));
    cv::Mat bar = crop.clone();
    for (const int y : flatRows)
        bar.row(y).setTo(ground);
    // The title bar's edge, a line across the whole crop, would join every column into one run.
    const OcrLineInk across = ocrLineInk(bar);
    if (across.mask.empty())
        return;
    for (int y = 0; y < bar.rows; ++y) {
        if (10 * cv::countNonZero(across.mask.row(y)) >= 9 * bar.cols)
            bar.row(y).setTo(ground);
    }
    const OcrLineInk ink = ocrLineInk(bar);
    const auto buttons = buttonRow(ink, buttonBoxes(ink));
    if (!buttons)
        return;
    const OcrInkRun& first = ink.runs[buttons->first];
    // Buttons follow the title and stand taller than its letters; capitals of one height ending a
    // line of text ("USD") do not stand above its other letters, nor does a line of Chinese
    // characters above itself. Marks a few pixels wide (brackets, bars) may reach as high as
    // buttons. A title bar of buttons alone is no text either way (ocrIsIconInk).
    if (buttons->first == 0)
        return;
    int side = 0;
    for (size_t k = buttons->first; k <= buttons->second; ++k)
        side = std::max(side, ink.runs[k].bottom - ink.runs[k].top + 1);
    for (size_t k = 0; k < buttons->first; ++k) {
        const OcrInkRun& run = ink.runs[k];
        if (run.right - run.left >= 3 && run.bottom - run.top + 3 > side)
            return;
    }
    // After the buttons the window's frame ends (upright lines a few pixels wide, as tall as the
    // buttons at least) and, where windows stand edge to edge, the next one's title bar begins
    // with its icon: both go with the buttons, the next title stays.
    size_t end = buttons->second + 1;
    while (end < ink.runs.size() && ink.runs[end].right - ink.runs[end].left < 5
           && ink.runs[end].bottom - ink.runs[end].top + 2 >= side)
        ++end;
    // Letters as square as buttons (a large "zzz", code's "100) n += (*s++ % 7);" in a small
    // face) end no window: a frame follows them, or nothing.
    if (end == buttons->second + 1 && end < ink.runs.size())
        return;
    const int iconSide = ink.height;
    if (end < ink.runs.size()) {
        size_t icon = end;
        while (icon + 1 < ink.runs.size() && ink.runs[icon + 1].right - ink.runs[end].left + 1 <= iconSide)
            ++icon;
        if (ink.runs[icon].right - ink.runs[end].left + 1 <= kOcrIconWidth * iconSide
            && offBlendShare(bar, ink, ink.runs[end].left, ink.runs[icon].right) >= kOcrIconColourShare)
            end = icon + 1;
    }
    const int left = std::max(0, first.left - 2);
    const int right = end < ink.runs.size() ? ink.runs[end].left - 2 : crop.cols - 1;
    // Painted in the whole crop's ground, as the rest of the line is padded.
    crop(cv::Rect(left, 0, right - left + 1, crop.rows)).setTo(ocrBackgroundColour(crop, ocrInkProfile(crop)));
}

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
    return offBlendShare(line, ink, left, right) >= kOcrIconColourShare;
}
