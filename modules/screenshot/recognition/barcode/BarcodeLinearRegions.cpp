#include "BarcodeLinearRegions.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// The search runs on at most this many pixels; a barcode keeps its edges at that size.
constexpr double kSearchPixels = 1.5e6;
// Window over which edge directions are compared, in pixels of the search picture.
constexpr int kWindow = 21;
// Gradient (Sobel, 8-bit input) of a clear edge, and the share of such pixels around a point
// that makes it dense with edges.
constexpr float kStrongEdge = 120.0f;
constexpr float kMinDensity = 0.3f;
// How much of the edge energy must point one way: near 1 for bars, lower for text.
constexpr float kMinCoherence = 0.8f;
constexpr double kMinArea = 500.0;
constexpr float kMinAcross = 30.0f; // px of the picture, across the bars
constexpr float kMinAlong = 8.0f;

} // namespace

std::vector<cv::RotatedRect> BarcodeLinearRegions::find(const cv::Mat& grey, int maxRegions)
{
    std::vector<cv::RotatedRect> regions;
    if (grey.empty() || grey.type() != CV_8UC1 || maxRegions < 1)
        return regions;
    const double pixels = double(grey.cols) * double(grey.rows);
    const double factor = pixels > kSearchPixels ? std::sqrt(kSearchPixels / pixels) : 1.0;
    cv::Mat small = grey;
    if (factor < 1.0) {
        small = m_small.take(std::max(1, cvRound(grey.rows * factor)), std::max(1, cvRound(grey.cols * factor)),
                             CV_8U);
        cv::resize(grey, small, small.size(), 0, 0, cv::INTER_AREA);
    }

    // The structure tensor, products of the gradients, computed in place: three float pictures
    // and the edge density are all the search keeps.
    cv::Mat jxx = m_gx.take(small.rows, small.cols, CV_32F);
    cv::Mat jyy = m_gy.take(small.rows, small.cols, CV_32F);
    cv::Mat jxy = m_gxy.take(small.rows, small.cols, CV_32F);
    cv::Sobel(small, jxx, CV_32F, 1, 0, 3);
    cv::Sobel(small, jyy, CV_32F, 0, 1, 3);
    cv::multiply(jxx, jyy, jxy);
    cv::multiply(jxx, jxx, jxx);
    cv::multiply(jyy, jyy, jyy);
    // Share of the pixels around that lie on a clear edge: bars put edges everywhere, a window
    // frame or a table rule only along one line.
    cv::Mat density = m_density.take(small.rows, small.cols, CV_32F);
    cv::add(jxx, jyy, density);
    cv::threshold(density, density, double(kStrongEdge) * double(kStrongEdge), 1.0, cv::THRESH_BINARY);
    const cv::Size window(kWindow, kWindow);
    cv::boxFilter(density, density, -1, window);
    cv::boxFilter(jxx, jxx, -1, window);
    cv::boxFilter(jyy, jyy, -1, window);
    cv::boxFilter(jxy, jxy, -1, window);

    cv::Mat mask = m_mask.take(small.rows, small.cols, CV_8U);
    mask.setTo(cv::Scalar(0));
    for (int y = 0; y < small.rows; ++y) {
        const float* xx = jxx.ptr<float>(y);
        const float* yy = jyy.ptr<float>(y);
        const float* xy = jxy.ptr<float>(y);
        const float* dense = density.ptr<float>(y);
        uchar* out = mask.ptr<uchar>(y);
        for (int x = 0; x < small.cols; ++x) {
            if (dense[x] < kMinDensity)
                continue;
            const float energy = xx[x] + yy[x];
            const float d = xx[x] - yy[x];
            const float oriented = std::sqrt(d * d + 4.0f * xy[x] * xy[x]);
            if (oriented >= kMinCoherence * energy)
                out[x] = 255;
        }
    }
    cv::morphologyEx(mask, mask, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(7, 7)));

    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    std::vector<std::pair<double, cv::RotatedRect>> found;
    for (const std::vector<cv::Point>& contour : contours) {
        const double area = cv::contourArea(contour);
        if (area < kMinArea * factor * factor)
            continue;
        // The mean edge direction inside the area points across the bars.
        const cv::Rect bounds = cv::boundingRect(contour);
        cv::Mat inside(bounds.size(), CV_8U, cv::Scalar(0));
        cv::drawContours(inside, std::vector<std::vector<cv::Point>>{contour}, 0, cv::Scalar(255), cv::FILLED,
                         cv::LINE_8, cv::noArray(), INT_MAX, -bounds.tl());
        const double sxx = cv::mean(jxx(bounds), inside)[0];
        const double syy = cv::mean(jyy(bounds), inside)[0];
        const double sxy = cv::mean(jxy(bounds), inside)[0];
        const double theta = 0.5 * std::atan2(2.0 * sxy, sxx - syy);
        const double ux = std::cos(theta), uy = std::sin(theta);
        double minU = 1e18, maxU = -1e18, minV = 1e18, maxV = -1e18;
        for (const cv::Point& p : contour) {
            const double u = p.x * ux + p.y * uy;
            const double v = -p.x * uy + p.y * ux;
            minU = std::min(minU, u);
            maxU = std::max(maxU, u);
            minV = std::min(minV, v);
            maxV = std::max(maxV, v);
        }
        const double midU = (minU + maxU) / 2.0;
        const double midV = (minV + maxV) / 2.0;
        const cv::Point2f centre(float((midU * ux - midV * uy) / factor), float((midU * uy + midV * ux) / factor));
        const cv::Size2f size(float((maxU - minU) / factor), float((maxV - minV) / factor));
        if (size.width < kMinAcross || size.height < kMinAlong)
            continue;
        found.push_back({area, cv::RotatedRect(centre, size, float(theta * 180.0 / CV_PI))});
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t i = 0; i < found.size() && int(i) < maxRegions; ++i)
        regions.push_back(found[i].second);
    return regions;
}

cv::Mat BarcodeLinearRegions::uprightCut(const cv::Mat& grey, const cv::RotatedRect& region, double scale,
                                         cv::Mat* transform)
{
    // Room for the quiet zones across the bars and for bars the search cut short.
    const double across = (double(region.size.width) * 1.3 + 24.0) * scale;
    const double along = (double(region.size.height) * 1.4 + 12.0) * scale;
    const cv::Size size(std::max(1, int(std::ceil(across))), std::max(1, int(std::ceil(along))));
    cv::Mat matrix = cv::getRotationMatrix2D(region.center, double(region.angle), scale);
    matrix.at<double>(0, 2) += size.width / 2.0 - double(region.center.x);
    matrix.at<double>(1, 2) += size.height / 2.0 - double(region.center.y);
    cv::Mat cut = m_cut.take(size.height, size.width, CV_8U);
    cv::warpAffine(grey, cut, matrix, size, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    if (transform)
        *transform = matrix;
    return cut;
}
