/*
 * Finds box-like shapes around the hover point by edge detection on the capture snapshot. A region
 * around the point is cropped and turned into closed edge outlines; bounding boxes that contain
 * the point are filtered, scored and stripped of near duplicates. After ordering by score and
 * area, at most six go back as scene rectangles. Scene, snapshot and region coordinates differ by
 * shifts alone, with no scaling.
 */
#include "ScreenDetectVisual.h"

#include "ScreenDetectHoverLogic.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace ScreenDetectVisual {

namespace {

constexpr int kHalfRoiWidth = 320;
constexpr int kHalfRoiHeight = 220;
constexpr int kMaxResults = 6;

struct VisualCandidate {
    QRect rect; // snapshot pixels
    double score = 0;
};

const cv::Mat& closingKernel()
{
    static const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 3));
    return kernel;
}

} // namespace

QList<QRectF> detectVisualRects(const ScreenDetectRequest& request, const QImage& snapshot)
{
    QList<QRectF> output;
    const QRect& bounds = request.sceneBounds;
    // The pixels are read below as four bytes in BGRA order, which is how Format_RGB32 lies in
    // memory on little-endian machines; other formats give an empty list.
    if (snapshot.isNull() || bounds.left() > bounds.right() || bounds.top() > bounds.bottom()
        || snapshot.format() != QImage::Format_RGB32)
        return output;

    // Bounds may start at negative coordinates: with left at -1920, a scene x of -1900 becomes
    // snapshot x 20.
    const QPoint p(int(std::round(request.scenePos.x() - bounds.left())),
                   int(std::round(request.scenePos.y() - bounds.top())));
    if (!snapshot.rect().contains(p))
        return output;
    // QRect corners are inclusive, hence the -1: around x 1000 the region runs from 680 to 1319,
    // which is 640 pixels. Clipping at a snapshot edge can leave the point off centre.
    const QRect region = QRect(QPoint(p.x() - kHalfRoiWidth, p.y() - kHalfRoiHeight),
                               QPoint(p.x() + kHalfRoiWidth - 1, p.y() + kHalfRoiHeight - 1))
                             .intersected(snapshot.rect());
    if (region.width() < 8 || region.height() < 8)
        return output;
    const QPoint q = p - region.topLeft();

    // The snapshot's pixels, wrapped without a copy; nothing below writes to them.
    const cv::Mat whole(snapshot.height(), snapshot.width(), CV_8UC4, const_cast<uchar*>(snapshot.constBits()),
                        size_t(snapshot.bytesPerLine()));
    const cv::Mat roi = whole(cv::Rect(region.x(), region.y(), region.width(), region.height()));

    cv::Mat gray;
    cv::cvtColor(roi, gray, cv::COLOR_BGRA2GRAY);
    cv::GaussianBlur(gray, gray, cv::Size(3, 3), 0, 0, cv::BORDER_DEFAULT);
    cv::Mat edges;
    cv::Canny(gray, edges, 45, 120, 3, false);
    // Two closing passes bridge small gaps, wider ones across than down, so a broken border can
    // form one outline.
    cv::morphologyEx(edges, edges, cv::MORPH_CLOSE, closingKernel(), cv::Point(-1, -1), 2, cv::BORDER_CONSTANT,
                     cv::morphologyDefaultBorderValue());
    cv::Mat sums;
    // The integral image has one more row and column than the edges, so indexing at b.x + w and
    // b.y + h stays in range. Four lookups then give the edge sum of a box.
    cv::integral(edges, sums, CV_32S);
    std::vector<std::vector<cv::Point>> contours;
    // Only outermost outlines are returned; shapes nested inside a closed border are not.
    cv::findContours(edges, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);

    const double regionArea = std::max(double(region.width()) * region.height(), 1.0);
    QList<VisualCandidate> kept;
    for (const std::vector<cv::Point>& contour : contours) {
        const cv::Rect b = cv::boundingRect(contour);
        const int w = b.width;
        const int h = b.height;
        if (!QRect(b.x, b.y, w, h).contains(q))
            continue;
        if (w < 8 || w > 520 || h < 8 || h > 360)
            continue;
        const double area = cv::contourArea(contour, false);
        const double rectArea = double(w) * h;
        const int edgeSum = sums.at<int>(b.y + h, b.x + w) - sums.at<int>(b.y, b.x + w) - sums.at<int>(b.y + h, b.x)
            + sums.at<int>(b.y, b.x);
        // Edge pixels hold 255, so this is the share of edge pixels in the box: 300 of them in a
        // 100 x 50 box give 0.06.
        const double density = edgeSum / 255.0 / rectArea;
        const double aspect = double(w) / std::max(h, 1);
        if (h <= 24 && aspect >= 6)
            continue; // a thin strip: a rule, a tab bar, a line of text
        if (density > 0.42 && rectArea > 2000)
            continue; // dense texture: text blocks, photos
        if (rectArea / regionArea > 0.72)
            continue;
        // An open line encloses almost no area, and the + 1 avoids dividing by zero. A 5000-pixel
        // box around an area of 700 gives about 7.1 and is dropped.
        if (rectArea / std::max(area + 1, 1.0) > 6)
            continue; // hollow or ragged outlines
        if (density < 0.015)
            continue;
        const int cx = (b.x + (b.x + w - 1)) / 2;
        const int cy = (b.y + (b.y + h - 1)) / 2;
        const double distance = std::hypot(double(cx - q.x()), double(cy - q.y()));
        // For that 100 x 50 box at distance 50, the edge term is 10.8, the size term about 194.4
        // and the distance costs 6, so the score is about 199. The size bonus shrinks to nothing
        // at 72000 pixels, which favours small boxes.
        const double edgeTerm = std::min(60.0, 180.0 * density);
        const double sizeTerm = 120.0 + std::max(0.0, 80.0 - rectArea / 900.0);
        const double shapePenalty = (aspect < 0.18 || aspect > 12) ? 45.0 : 0.0;
        const double score = edgeTerm + sizeTerm - 0.12 * distance - shapePenalty;
        if (score < 95)
            continue;
        const QRect rect = QRect(b.x + region.x(), b.y + region.y(), w, h).intersected(snapshot.rect());
        // The first of several near-equal boxes stays, whatever its score, because sorting comes
        // later.
        const bool duplicate = std::any_of(kept.cbegin(), kept.cend(), [&rect](const VisualCandidate& k) {
            return std::abs(k.rect.left() - rect.left()) <= 3 && std::abs(k.rect.top() - rect.top()) <= 3
                && std::abs(k.rect.width() - rect.width()) <= 6 && std::abs(k.rect.height() - rect.height()) <= 6;
        });
        if (!duplicate)
            kept.append({rect, score});
    }

    ScreenDetectHoverLogic::orderByScoreThenArea(
        &kept, [](const VisualCandidate& c) { return c.score; },
        [](const VisualCandidate& c) { return double(c.rect.width()) * c.rect.height(); });

    const QRectF boundsF(bounds.left(), bounds.top(), bounds.width(), bounds.height());
    // The cap counts boxes before the usability test, so a refused one is not replaced by the
    // seventh.
    for (qsizetype i = 0; i < std::min<qsizetype>(kept.size(), kMaxResults); ++i) {
        const QRect& r = kept.at(i).rect;
        const QRectF scene = QRectF(r.x() + bounds.left(), r.y() + bounds.top(), r.width(), r.height())
                                 .intersected(boundsF)
                                 .normalized();
        if (ScreenDetectHoverLogic::isUsableHoverSceneRect(scene, bounds))
            output.append(scene);
    }
    return output;
}

} // namespace ScreenDetectVisual
