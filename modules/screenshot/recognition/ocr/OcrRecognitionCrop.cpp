#include "OcrRecognitionCrop.h"

#include "OcrTextDetection.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {

double distance(const cv::Point2f& a, const cv::Point2f& b)
{
    return std::hypot(double(a.x - b.x), double(a.y - b.y));
}

} // namespace

cv::Mat ocrCropForRecognition(const cv::Mat& bgr, const std::array<cv::Point2f, 4>& corners)
{
    if (bgr.empty())
        return cv::Mat();
    std::array<cv::Point2f, 4> inside = corners;
    for (cv::Point2f& p : inside) {
        p.x = std::clamp(p.x, 0.0f, float(bgr.cols));
        p.y = std::clamp(p.y, 0.0f, float(bgr.rows));
    }
    const int width = int(std::max(distance(inside[0], inside[1]), distance(inside[3], inside[2])));
    const int height = int(std::max(distance(inside[0], inside[3]), distance(inside[1], inside[2])));
    if (width < 2 || height < 2)
        return cv::Mat();
    cv::Mat crop;
    // Bitmap text is cut on whole pixels, along its bounds: resampled at a fraction of a pixel,
    // its one-pixel strokes smear into grey pairs (m reads as n, w as u). A screen draws it level;
    // a region slanted by a pixel or two over a long line is the detector's rounding. Anti-aliased
    // text keeps the exact cut, its strokes are grey already.
    const bool level = ocrCornersSquare(inside, 0.25f * float(height));
    float left = inside[0].x, top = inside[0].y, right = left, bottom = top;
    for (const cv::Point2f& p : inside) {
        left = std::min(left, p.x);
        top = std::min(top, p.y);
        right = std::max(right, p.x);
        bottom = std::max(bottom, p.y);
    }
    const cv::Rect bounds(cv::Point(int(std::lround(left)), int(std::lround(top))),
                          cv::Point(int(std::lround(right)), int(std::lround(bottom))));
    const cv::Rect within = bounds & cv::Rect(0, 0, bgr.cols, bgr.rows);
    if (level && within.width >= 2 && within.height >= 2 && ocrIsBitmapText(bgr(within))) {
        crop = bgr(within).clone();
    } else {
        const cv::Point2f target[4] = {{0.0f, 0.0f}, {float(width), 0.0f}, {float(width), float(height)},
                                       {0.0f, float(height)}};
        const cv::Mat transform = cv::getPerspectiveTransform(inside.data(), target);
        cv::warpPerspective(bgr, crop, transform, cv::Size(width, height), cv::INTER_CUBIC, cv::BORDER_REPLICATE);
    }
    if (double(crop.rows) >= kOcrUprightRatio * double(crop.cols))
        cv::rotate(crop, crop, cv::ROTATE_90_COUNTERCLOCKWISE);
    return crop;
}

cv::Mat ocrCropForRecognition(const cv::Mat& bgr, const QRectF& box)
{
    const float left = float(box.left());
    const float top = float(box.top());
    const float right = float(box.right());
    const float bottom = float(box.bottom());
    return ocrCropForRecognition(bgr, {cv::Point2f(left, top), cv::Point2f(right, top), cv::Point2f(right, bottom),
                                       cv::Point2f(left, bottom)});
}

int ocrRecognitionInputWidth(int cropCols, int cropRows)
{
    if (cropCols < 1 || cropRows < 1)
        return 1;
    const double width = std::ceil(double(kOcrRecognitionHeight) * double(cropCols) / double(cropRows));
    return int(std::clamp(width, 1.0, double(kOcrRecognitionMaxWidth)));
}

void ocrFillRecognitionBatch(const std::vector<cv::Mat>& crops, int width, std::vector<float>& out)
{
    const size_t plane = size_t(kOcrRecognitionHeight) * size_t(width);
    out.assign(plane * 3 * crops.size(), 0.0f);
    cv::Mat resized;
    cv::Mat channels[3];
    for (size_t i = 0; i < crops.size(); ++i) {
        const cv::Mat& crop = crops[i];
        const int cropWidth = std::min(width, ocrRecognitionInputWidth(crop.cols, crop.rows));
        // Bitmap text is cut on whole pixels and grows here with cubic interpolation: its one-pixel
        // strokes stay apart (m, w, a full stop beside a comma), where linear blurs neighbouring
        // strokes together. Anti-aliased text keeps linear: cubic rings around its grey edges.
        const bool bitmap = crop.rows < kOcrRecognitionHeight && ocrIsBitmapText(crop);
        cv::resize(crop, resized, cv::Size(cropWidth, kOcrRecognitionHeight), 0, 0,
                   bitmap ? cv::INTER_CUBIC : cv::INTER_LINEAR);
        cv::split(resized, channels);
        for (int c = 0; c < 3; ++c) {
            // The crop's columns of this plane; the rest of each row stays 0, the padding.
            cv::Mat target(kOcrRecognitionHeight, cropWidth, CV_32F, out.data() + (i * 3 + size_t(c)) * plane,
                           size_t(width) * sizeof(float));
            channels[c].convertTo(target, CV_32F, 2.0 / 255.0, -1.0);
        }
    }
}

cv::Mat ocrIsolateLine(const cv::Mat& crop, const OcrInkProfile& ink)
{
    const int rows = int(ink.inkRows.size());
    const int middle = rows / 2;
    if (crop.empty() || rows != crop.rows || rows < 3 || ink.inkRows[size_t(middle)] == 0)
        return crop;
    auto inked = [&ink](int row) { return ink.inkRows[size_t(row)] > 0; };
    const bool bitmap = ocrIsBitmapText(crop);
    const int fullest = *std::max_element(ink.inkRows.begin(), ink.inkRows.end());
    // From an edge that shows ink towards the middle: the neighbour's rows end at the first blank
    // row. Lines set without a blank row between them (brackets and descenders touch the next
    // line) part at their thinnest row short of the middle. -1: no ink at this edge.
    struct Parting {
        int row = -1;
        bool blank = false;
    };
    auto neighbourEnd = [&](int edge, int step) {
        if (!inked(edge) && !inked(edge + step))
            return Parting();
        for (int row = inked(edge) ? edge : edge + step; row != middle; row += step) {
            if (!inked(row))
                return Parting{row, true};
        }
        // Bitmap ink that stops a blank row short of the edge, down to the middle, is the line's
        // own: a crop cut from a block of stacked lines ends one blank row beyond its ink. A
        // smoothed line's crop may hold a title bar's shading there.
        if (!inked(edge) && bitmap)
            return Parting();
        int thinnest = -1;
        const int stop = middle - step * std::max(2, rows / 6);
        for (int row = edge + step; row != stop && row != middle; row += step) {
            if (thinnest < 0 || ink.inkRows[size_t(row)] < ink.inkRows[size_t(thinnest)])
                thinnest = row;
        }
        return thinnest >= 0 && 4 * ink.inkRows[size_t(thinnest)] <= fullest ? Parting{thinnest, false} : Parting();
    };
    Parting top = neighbourEnd(0, 1);
    Parting bottom = neighbourEnd(rows - 1, -1);
    // Ink at one edge only may be the line's own: an underscore or a descender touching a tight
    // crop's edge, at most a stroke high and a row below the letters. It counts as a neighbour's
    // when a blank row parts it from the line and it is higher than that or further away;
    // parting at the thinnest row needs neighbours at both edges. Where a blank row parts the
    // neighbour at one edge, the lines are set apart, and of the marks touching the other edge
    // only those that start beyond the line's full rows are a neighbour's (a cursor's top): the
    // rest are the line's own descenders or accents (a crop ending where a cursor or the
    // picture's edge starts), and stay.
    constexpr int kStroke = 2;
    const bool mixed = top.row > 0 && bottom.row >= 0 && bottom.row < rows - 1 && top.blank != bottom.blank;
    int firstFull = 0;
    int lastFull = rows - 1;
    if (mixed) {
        while (firstFull < rows - 1 && 4 * ink.inkRows[size_t(firstFull)] < fullest)
            ++firstFull;
        while (lastFull > 0 && 4 * ink.inkRows[size_t(lastFull)] < fullest)
            --lastFull;
        const cv::Mat mask = ocrInkMask(crop, ink.background);
        cv::Mat labels, stats, centroids;
        const int count = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8);
        // The marks touching the far edge: the line's own reach it from its full rows; a piece no
        // wider than one of those and beside it (a descender's hook that the picture's edge parted
        // from its letter) is the line's too, where a cursor's top spans a whole cell.
        const int edge = top.blank ? rows - 1 : 0;
        auto columns = [&stats](int c) {
            const int left = stats.at<int>(c, cv::CC_STAT_LEFT);
            return std::make_pair(left, left + stats.at<int>(c, cv::CC_STAT_WIDTH) - 1);
        };
        auto rowsOf = [&stats](int c) {
            const int y0 = stats.at<int>(c, cv::CC_STAT_TOP);
            return std::make_pair(y0, y0 + stats.at<int>(c, cv::CC_STAT_HEIGHT) - 1);
        };
        auto atEdge = [&](int c) {
            const auto [y0, y1] = rowsOf(c);
            return top.blank ? y1 == edge : y0 == edge;
        };
        auto fromLine = [&](int c) {
            const auto [y0, y1] = rowsOf(c);
            return top.blank ? y0 <= lastFull : y1 >= firstFull;
        };
        std::vector<std::pair<int, int>> ownAtEdge;
        for (int c = 1; c < count; ++c) {
            if (atEdge(c) && fromLine(c))
                ownAtEdge.push_back(columns(c));
        }
        // The rows from the neighbour's mark nearest the line to the edge; none: the line's own.
        int from = top.blank ? rows : -1;
        for (int c = 1; c < count; ++c) {
            if (!atEdge(c) || fromLine(c))
                continue;
            const auto [left, right] = columns(c);
            const bool beside = std::any_of(ownAtEdge.begin(), ownAtEdge.end(), [&](const std::pair<int, int>& own) {
                return left <= own.second + 1 && right >= own.first - 1 && right - left <= own.second - own.first;
            });
            if (beside)
                continue;
            const auto [y0, y1] = rowsOf(c);
            from = top.blank ? std::min(from, y0) : std::max(from, y1);
        }
        if (top.blank)
            bottom = from < rows ? Parting{from - 1, false} : Parting();
        else
            top = from >= 0 ? Parting{from + 1, false} : Parting();
    }
    auto blankRun = [&](int from, int step) {
        int count = 0;
        for (int row = from; row != middle && !inked(row); row += step)
            ++count;
        return count;
    };
    const bool both = top.row > 0 && bottom.row >= 0 && bottom.row < rows - 1;
    const bool above = top.row > 0
        && (both || (top.blank && (top.row > kStroke || blankRun(top.row, 1) > 1)));
    const bool below = bottom.row >= 0 && bottom.row < rows - 1
        && (both || (bottom.blank && (rows - 1 - bottom.row > kStroke || blankRun(bottom.row, -1) > 1)));
    if (!above && !below)
        return crop;
    const cv::Scalar colour = ocrBackgroundColour(crop, ink);
    cv::Mat isolated = crop.clone();
    if (above)
        isolated(cv::Rect(0, 0, crop.cols, top.row)).setTo(colour);
    if (below)
        isolated(cv::Rect(0, bottom.row + 1, crop.cols, rows - bottom.row - 1)).setTo(colour);
    return isolated;
}

cv::Mat ocrPadLineCrop(const cv::Mat& crop, const OcrInkProfile& ink, cv::Range* rows, OcrPictureEdges edges)
{
    if (rows)
        *rows = cv::Range(0, crop.rows);
    if (crop.empty() || ink.inkHeight <= 0)
        return crop;
    cv::Mat padded = crop;
    if (ocrIsBitmapText(crop)) {
        const int margin = int(std::lround(kOcrBitmapLineEnd * double(ink.inkHeight)));
        cv::copyMakeBorder(crop, padded, 0, 0, margin, margin, cv::BORDER_CONSTANT, ocrBackgroundColour(crop, ink));
    }
    const int wanted = int(std::lround(double(ink.inkHeight) / kOcrInkShare));
    if (wanted <= padded.rows)
        return padded;
    const int extra = wanted - padded.rows;
    if (rows)
        *rows = cv::Range(extra / 2, extra / 2 + crop.rows);
    // Repeating the edge rows carries on a descender or an accent that the picture's edge cut
    // short, but where the picture's edge cuts the line at its baseline (a row as full as a
    // quarter of the fullest) it would draw a bar under the letters (commas read as stops, m as
    // M): that side gets the background instead.
    const int inTop = extra / 2;
    const int inBottom = extra - inTop;
    const int fullest = ink.inkRows.empty() ? 0 : *std::max_element(ink.inkRows.begin(), ink.inkRows.end());
    auto full = [&](int row) {
        return ink.inkRows.size() == size_t(crop.rows) && 4 * ink.inkRows[size_t(row)] > fullest;
    };
    const bool cutAtTop = edges.top && full(0);
    const bool cutAtBottom = edges.bottom && full(crop.rows - 1);
    const cv::Scalar background = ocrBackgroundColour(crop, ink);
    cv::copyMakeBorder(padded, padded, inTop, 0, 0, 0, cutAtTop ? cv::BORDER_CONSTANT : cv::BORDER_REPLICATE, background);
    cv::copyMakeBorder(padded, padded, 0, inBottom, 0, 0, cutAtBottom ? cv::BORDER_CONSTANT : cv::BORDER_REPLICATE,
                       background);
    return padded;
}
