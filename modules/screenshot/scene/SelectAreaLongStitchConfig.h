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
    // Row-for-row comparison also takes the columns left of the centred ones, where a listing
    // or a log shows its line numbers (not those on the right, where a scroll bar's thumb moves).
    bool leadingColumns = false;
};

struct LongOverlapResult {
    bool found = false;
    int overlapHeight = 0; // rows at the top of the lower frame that repeat the bottom of the upper one
    double score = 0.0;
    int templateHeight = 0;
    // A candidate was set aside because the compared columns repeat at another shift.
    bool ambiguous = false;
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
// The same parameters with the leading columns compared row for row: lines that differ only at
// the left edge (the numbers of a listing or a log) look alike in the centred columns.
LongStitchParams withLeadingColumns(const LongStitchParams& params);
// The largest overlap `isReasonableOverlap` accepts for frames of this height.
int maxReasonableOverlap(int imageHeight, const LongStitchParams& params);
// The smallest overlap `isReasonableOverlap` accepts for frames of this height.
int minReasonableOverlap(int imageHeight, const LongStitchParams& params);
// A shift from minShift to maxShift rows at which the frames agree row for row, where every
// other shift in that range, and no shift at all, leaves clearly more rows unequal.
LongOverlapResult detectRowShift(const QImage& upper, const QImage& lower, const LongStitchParams& params,
                                 int minShift, int maxShift);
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
