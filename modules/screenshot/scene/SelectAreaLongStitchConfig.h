#pragma once

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>

#include <opencv2/core.hpp>

#include <vector>

// Tuning of the overlap finder. The stitcher always uses the defaults.
struct LongStitchParams {
    int searchHeight = 1600;
    int minOverlapHeight = 180;
    int matchWidthPercent = 80;
    int maxOverlapPercent = 92;
    int minNewRows = 40;
    std::vector<int> templateHeights = {80, 120, 180}; // tried in this order
    double minScore = 0.85;
    double minVerifyScore = 0.82;
    bool equalizeHistogram = true;
};

struct LongOverlapResult {
    bool found = false;
    int overlapHeight = 0; // rows at the top of the lower frame that repeat the bottom of the upper one
    double score = 0.0;
    int templateHeight = 0;
};

// Rows at the top and bottom of two frames of the same window that did not move between them:
// fixed headers, tool bars and footers that stay put while the content scrolls.
struct LongStaticBands {
    int top = 0;
    int bottom = 0;
};

// Geometry and image helpers of the long screenshot and the selection; stateless.
namespace SelectAreaLongStitchConfig {

LongOverlapResult detectVerticalOverlap(const QImage& upper, const QImage& lower, const LongStitchParams& params);
bool isReasonableOverlap(const LongOverlapResult& result, int imageHeight, const LongStitchParams& params);
// The largest overlap `isReasonableOverlap` accepts for frames of this height.
int maxReasonableOverlap(int imageHeight, const LongStitchParams& params);
// A scroll by fewer rows than template matching believes (the last rows of a page): found only
// when the frames agree row for row at exactly one such shift and clearly differ at all others.
LongOverlapResult detectSmallScroll(const QImage& upper, const QImage& lower, const LongStitchParams& params);
double sampledOverlapScore(const QImage& upper, const QImage& lower, int overlapHeight);
double frameDifferenceRatio(const QImage& a, const QImage& b);
LongStaticBands detectStaticBands(const QImage& a, const QImage& b, const LongStitchParams& params);

cv::Mat qImageToGrayMat(const QImage& image);
QImage centeredCropWidth(const QImage& image, int width);
cv::Mat centeredCropWidth(const cv::Mat& mat, int width);
int matchingWidthFor(int sourceWidth, const LongStitchParams& params);
int grayAt(const QImage& image, int x, int y);

QSize computeLongPreviewViewportSize(const QSize& imageSize, int maxWidth, int maxHeight);
QRectF rectFromAnchorAndOpposite(const QPointF& anchor, const QPointF& opposite, double aspectRatio, double minSide);
QString normalizedExportSuffix(const QString& suffix);

} // namespace SelectAreaLongStitchConfig
