/*
 * Finds how many rows two grabs of a scrolling area share, next to small helpers for cropping,
 * preview size and selection geometry. detectVerticalOverlap correlates grey strips and confirms a
 * hit on sampled pixels, while detectRowShift hashes rows and counts the unequal ones at each
 * shift. Both compare centred columns and set ambiguous when another shift fits about as well.
 * isReasonableOverlap then checks an overlap against limits that depend on the frame height, and
 * detectSmallScroll uses the same limits to choose the shifts it tries. No function keeps state
 * between calls.
 */
#include "SelectAreaLongStitchConfig.h"

#include <QDebug>
#include <QHashFunctions>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace SelectAreaLongStitchConfig {

namespace {

// Another peak of the correlation curve this close to the best one means the content repeats
// (grid lines, empty table rows, stripes, a plain gradient): the shift cannot be told apart.
constexpr double kAmbiguityMargin = 0.01;
// Rows closer than this to the best one lie on the slope of the same peak, so they are no rivals.
constexpr int kMinPeakSeparation = 3;

// A band may run on past the real bar into rows that only happen to agree (the blank margin of a
// sparse page). That is harmless for the composition, since those rows are the same in both
// frames, but it takes rows from matching; bars taller than a sixth of the frame are rare.
constexpr int kMaxStaticBandDivisor = 6;

// Expects 32-bit pixels stored as B, G, R, A bytes, which is how RGB32 and ARGB32 lie in memory on
// little-endian machines. The const_cast only satisfies cv::Mat's constructor; nothing writes
// through it.
cv::Mat grayFromPackedBgra(const QImage& image)
{
    // Wraps the frame's memory without a copy; cvtColor writes into a matrix of its own.
    const cv::Mat bgra(image.height(), image.width(), CV_8UC4, const_cast<uchar*>(image.constBits()),
                       size_t(image.bytesPerLine()));
    cv::Mat gray;
    cv::cvtColor(bgra, gray, cv::COLOR_BGRA2GRAY);
    return gray;
}

// The template is as wide as the searched band, so scores has a single column and each row stands
// for one shift. With a best score of 0.97, a row at least 3 away that scores 0.965 makes the
// match ambiguous.
bool isAmbiguousMatch(const cv::Mat& scores, int bestRow, double bestScore, int templateHeight, int minOverlap,
                      int lowerHeight)
{
    for (int row = 0; row < scores.rows; ++row) {
        if (std::abs(row - bestRow) < kMinPeakSeparation)
            continue;
        const int overlap = row + templateHeight;
        // A shift that the caller would refuse for its overlap cannot compete with the best one.
        if (overlap < minOverlap || overlap >= lowerHeight)
            continue;
        if (double(scores.at<float>(row, 0)) >= bestScore - kAmbiguityMargin)
            return true;
    }
    return false;
}

// An image of depth 32 passes unchanged whatever its format, so callers bring both images to one
// format before they compare bytes.
QImage packed32(const QImage& image)
{
    if (image.depth() == 32)
        return image;
    return image.convertToFormat(QImage::Format_RGB32);
}

// Compares raw bytes at four per pixel, so both images must be 32-bit in the same format and the
// columns must lie inside both rows. A single differing byte makes the rows unequal.
bool rowsEqual(const QImage& a, int rowA, int xA, const QImage& b, int rowB, int xB, int width)
{
    return std::memcmp(a.constScanLine(rowA) + size_t(xA) * 4, b.constScanLine(rowB) + size_t(xB) * 4,
                       size_t(width) * 4)
        == 0;
}

} // namespace

// The weights add up to 32, so the result stays within 0 to 255: white gives 255, pure red 11 *
// 255 / 32 = 87.
int grayAt(const QImage& image, int x, int y)
{
    const QRgb p = image.pixel(x, y);
    return (11 * qRed(p) + 16 * qGreen(p) + 5 * qBlue(p)) / 32;
}

cv::Mat qImageToGrayMat(const QImage& image)
{
    if (image.isNull())
        return cv::Mat();
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        return grayFromPackedBgra(image);
    // Converting divides the colours by their alpha, so transparent pixels do not count as darker
    // than their colour is.
    case QImage::Format_ARGB32_Premultiplied:
        return grayFromPackedBgra(image.convertToFormat(QImage::Format_ARGB32));
    case QImage::Format_RGB888: {
        const cv::Mat rgb(image.height(), image.width(), CV_8UC3, const_cast<uchar*>(image.constBits()),
                          size_t(image.bytesPerLine()));
        cv::Mat gray;
        cv::cvtColor(rgb, gray, cv::COLOR_RGB2GRAY);
        return gray;
    }
    default:
        return grayFromPackedBgra(image.convertToFormat(QImage::Format_RGB32));
    }
}

// A width of zero or less, or one that is not smaller than the image, returns the image uncut. An
// odd remainder goes to the right: 80 of 101 columns start at column 10 and leave 11 behind them.
QImage centeredCropWidth(const QImage& image, int width)
{
    if (width <= 0 || image.isNull() || image.width() <= 0 || width >= image.width())
        return image;
    const int x = std::max(0, (image.width() - width) / 2);
    return image.copy(x, 0, width, image.height());
}

// Unlike the QImage version this returns a view of the same pixels, so writing into the result
// also changes mat.
cv::Mat centeredCropWidth(const cv::Mat& mat, int width)
{
    if (width <= 0 || mat.empty() || width >= mat.cols)
        return mat;
    const int x = std::max(0, (mat.cols - width) / 2);
    return mat(cv::Rect(x, 0, width, mat.rows));
}

// The percentage is held between 40 and 100, so 1000 columns at 80 percent give 800. Two columns
// at 80 percent would round down to 1 and are raised to 2, the least detectVerticalOverlap works
// with.
int matchingWidthFor(int sourceWidth, const LongStitchParams& params)
{
    if (sourceWidth < 1)
        return 0;
    if (sourceWidth == 1)
        return 1;
    const int percent = std::clamp(params.matchWidthPercent, 40, 100);
    const int width = std::min(sourceWidth * percent / 100, sourceWidth);
    return std::max(2, width);
}

// Compares the bottom rows of upper with the top rows of lower on a coarse grid and turns the mean
// grey difference into a score: a mean of 51 gives 1 - 51 / 255 = 0.8. Null images or an empty
// overlap score 0, the worst value.
double sampledOverlapScore(const QImage& upper, const QImage& lower, int overlapHeight)
{
    if (upper.isNull() || lower.isNull() || overlapHeight <= 0)
        return 0.0;
    const int w = std::min(upper.width(), lower.width());
    const int h = std::min({upper.height(), lower.height(), overlapHeight});
    if (w <= 0 || h <= 0)
        return 0.0;
    const int stepX = std::max(1, w / 160);
    const int stepY = std::max(1, h / 80);
    qint64 sum = 0;
    qint64 count = 0;
    for (int y = 0; y < h; y += stepY) {
        const int upperRow = upper.height() - h + y;
        for (int x = 0; x < w; x += stepX) {
            sum += std::abs(grayAt(upper, x, upperRow) - grayAt(lower, x, y));
            ++count;
        }
    }
    if (count == 0)
        return 0.0;
    return std::clamp(1.0 - (double(sum) / double(count)) / 255.0, 0.0, 1.0);
}

// Runs from 0 for equal to 1 for entirely different; null frames or frames of different size count
// as entirely different. Only a grid of pixels is read, every 10th column at a width of 640, so a
// change between the grid points leaves the ratio at 0.
double frameDifferenceRatio(const QImage& a, const QImage& b)
{
    if (a.isNull() || b.isNull() || a.size() != b.size())
        return 1.0;
    if (a == b || a.width() <= 0 || a.height() <= 0)
        return 0.0;
    const int stepX = std::max(1, a.width() / 64);
    const int stepY = std::max(1, a.height() / 64);
    qint64 sum = 0;
    qint64 count = 0;
    for (int y = 0; y < a.height(); y += stepY) {
        for (int x = 0; x < a.width(); x += stepX) {
            const QRgb pa = a.pixel(x, y);
            const QRgb pb = b.pixel(x, y);
            sum += std::abs(qRed(pa) - qRed(pb)) + std::abs(qGreen(pa) - qGreen(pb)) + std::abs(qBlue(pa) - qBlue(pb));
            ++count;
        }
    }
    if (count == 0)
        return 0.0;
    return std::clamp(double(sum) / (double(count) * 3.0 * 255.0), 0.0, 1.0);
}

// Counts equal rows inwards from the top edge and then from the bottom edge, each time up to the
// first unequal row.
LongStaticBands detectStaticBands(const QImage& a, const QImage& b, const LongStitchParams& params)
{
    LongStaticBands bands;
    if (a.isNull() || b.isNull())
        return bands;
    const QImage pa = packed32(a);
    // Rows are compared as bytes, so b must take the very format of pa, not just any 32-bit one.
    const QImage pb = pa.format() == b.format() ? packed32(b) : b.convertToFormat(pa.format());
    // Only the centred columns count, as in matching: a scroll bar's moving thumb at the edge
    // must not make a fixed header look as if it scrolled.
    const int width = matchingWidthFor(std::min(pa.width(), pb.width()), params);
    if (width < 1)
        return bands;
    const int xa = std::max(0, (pa.width() - width) / 2);
    const int xb = std::max(0, (pb.width() - width) / 2);
    // The columns left of the centred ones count as well: lines that differ only in a number
    // at the left edge look alike in the centre, and a scroll by whole lines would leave them
    // equal there.
    const int left = std::min(xa, xb);
    // Taking the smaller margin keeps both start columns at zero or above and the centres aligned.
    // Two frames 1000 wide at 80 percent compare columns 0 to 899; the 100 at the right edge stay
    // out.
    const int compared = left + width;
    // For frames of 900 rows each band ends at 150. Identical frames run into this limit at both
    // ends, so full bands do not prove that there are fixed bars.
    const int cap = std::min(pa.height(), pb.height()) / kMaxStaticBandDivisor;
    while (bands.top < cap && rowsEqual(pa, bands.top, xa - left, pb, bands.top, xb - left, compared))
        ++bands.top;
    while (bands.bottom < cap
           && rowsEqual(pa, pa.height() - 1 - bands.bottom, xa - left, pb, pb.height() - 1 - bands.bottom, xb - left,
                        compared))
        ++bands.bottom;
    return bands;
}

// Takes strips of several heights from the bottom of the upper frame and looks for each near the
// top of the lower one; the place of the hit gives the overlap. The best-scoring strip that passes
// the checks wins.
LongOverlapResult detectVerticalOverlap(const QImage& upper, const QImage& lower, const LongStitchParams& params)
{
    LongOverlapResult result;
    if (upper.isNull() || lower.isNull()) {
        qWarning() << "[Screenshot][LongStitch] overlap detection skipped: null image";
        return result;
    }
    cv::Mat upperGray = qImageToGrayMat(upper);
    cv::Mat lowerGray = qImageToGrayMat(lower);
    if (upperGray.empty() || lowerGray.empty()) {
        qWarning() << "[Screenshot][LongStitch] overlap detection skipped: empty cv image";
        return result;
    }
    const int matchWidth = matchingWidthFor(std::min(upperGray.cols, lowerGray.cols), params);
    if (matchWidth < 2) {
        qWarning() << "[Screenshot][LongStitch] overlap detection skipped: invalid match width" << matchWidth;
        return result;
    }
    upperGray = centeredCropWidth(upperGray, matchWidth);
    lowerGray = centeredCropWidth(lowerGray, matchWidth);
    const QImage upperColor = centeredCropWidth(upper, matchWidth);
    const QImage lowerColor = centeredCropWidth(lower, matchWidth);
    // Done after the crop, so only the compared columns shape the histogram. The views write into
    // the grey matrices made above, not into the frames.
    if (params.equalizeHistogram) {
        cv::equalizeHist(upperGray, upperGray);
        cv::equalizeHist(lowerGray, lowerGray);
    }

    // One row less than the lower frame keeps a full overlap, which would mean no scroll, out of
    // the search. With the defaults and frames of 900 rows this is 899, and minOverlap is 180.
    const int searchHeight = std::max(1, std::min(params.searchHeight, std::min(upperGray.rows, lowerGray.rows) - 1));
    const int minOverlap = std::min(std::max(24, params.minOverlapHeight), searchHeight);
    const cv::Mat upperBand = upperGray.rowRange(upperGray.rows - searchHeight, upperGray.rows);
    const cv::Mat lowerBand = lowerGray.rowRange(0, searchHeight);

    double bestScore = 0.0;
    for (int requested : params.templateHeights) {
        const int t = std::min(requested, searchHeight);
        if (t < 8 || t > lowerBand.rows)
            continue;
        const cv::Mat templ = upperBand.rowRange(searchHeight - t, searchHeight);
        cv::Mat scores;
        cv::matchTemplate(lowerBand, templ, scores, cv::TM_CCOEFF_NORMED);
        double score = 0.0;
        cv::Point location;
        cv::minMaxLoc(scores, nullptr, &score, nullptr, &location);
        // The strip is the end of the upper frame, so the overlap reaches down to the strip's last
        // row: an 80-row strip found at row 300 means 380 shared rows.
        const int overlap = location.y + t;
        const double verify = sampledOverlapScore(upperColor, lowerColor, overlap);
        qDebug() << "[Screenshot][LongStitch] match candidate" << "templateHeight=" << t << "score=" << score
                 << "verifyScore=" << verify << "overlapHeight=" << overlap << "minOverlapHeight=" << minOverlap
                 << "matchWidth=" << matchWidth;
        // The verify score comes from the frames before equalising, as a second opinion on the
        // correlation. On equal scores the earlier template height stays.
        if (score > bestScore && verify >= params.minVerifyScore && overlap >= minOverlap
            && overlap < lowerGray.rows) {
            if (isAmbiguousMatch(scores, location.y, score, t, minOverlap, lowerGray.rows)) {
                qDebug() << "[Screenshot][LongStitch] match candidate ambiguous" << "templateHeight=" << t
                         << "score=" << score << "matchWidth=" << matchWidth << "of" << std::min(upper.width(), lower.width());
                // bestScore is left alone, so a later strip can still win with a lower score. The
                // flag then stays set, and a result can be both found and ambiguous.
                result.ambiguous = true;
                continue;
            }
            bestScore = score;
            result.overlapHeight = overlap;
            result.score = score;
            result.templateHeight = t;
        }
    }
    // A best score below minScore leaves its overlap and score in the result, so callers must look
    // at found first.
    result.found = bestScore >= params.minScore;
    if (!result.found) {
        qWarning() << "[Screenshot][LongStitch] overlap detection failed" << "bestScore=" << bestScore
                   << "minScore=" << params.minScore << "minVerifyScore=" << params.minVerifyScore
                   << "minOverlapHeight=" << minOverlap;
    }
    return result;
}

// Of the detectors here only detectRowShift reads this flag, also when called through
// detectSmallScroll; detectStaticBands takes the left columns in any case.
LongStitchParams withLeadingColumns(const LongStitchParams& params)
{
    LongStitchParams wide = params;
    wide.leadingColumns = true;
    return wide;
}

// The height limit wins over the wanted minimum: with the defaults 900 rows give 180, but 100 rows
// give 99.
int minReasonableOverlap(int imageHeight, const LongStitchParams& params)
{
    return std::min(std::max(24, params.minOverlapHeight), imageHeight - 1);
}

// Two limits apply, a share of the height and a least number of new rows. With the defaults, 900
// rows give min(828, 860) = 828 and 400 rows give min(368, 360) = 360. Below 220 rows the result
// falls under minReasonableOverlap, so no overlap is accepted at all.
int maxReasonableOverlap(int imageHeight, const LongStitchParams& params)
{
    const int h = imageHeight;
    if (h < 2)
        return 0;
    const int minOverlap = minReasonableOverlap(h, params);
    // minReasonableOverlap never exceeds h - 1, which keeps the bounds of this clamp in order.
    const int byPercent = std::clamp(h * std::clamp(params.maxOverlapPercent, 50, 98) / 100, minOverlap, h - 1);
    const int minNew = std::max(8, std::min(params.minNewRows, h / 2));
    return std::min(byPercent, h - minNew);
}

bool isReasonableOverlap(const LongOverlapResult& result, int imageHeight, const LongStitchParams& params)
{
    const int h = imageHeight;
    if (h < 2 || !result.found)
        return false;
    const int minOverlap = minReasonableOverlap(h, params);
    const int maxOverlap = maxReasonableOverlap(h, params);
    if (minOverlap <= result.overlapHeight && result.overlapHeight <= maxOverlap)
        return true;
    qDebug() << "[Screenshot][LongStitch] overlap rejected by range" << "overlapHeight=" << result.overlapHeight
             << "minOverlap=" << minOverlap << "maxOverlap=" << maxOverlap << "imageHeight=" << h
             << "score=" << result.score;
    return false;
}

// Hashes each row once, then counts for every shift how many row pairs differ, so trying a shift
// costs number comparisons instead of pixel comparisons. The fewest differences win, if they are
// few enough and no other shift comes close.
LongOverlapResult detectRowShift(const QImage& upper, const QImage& lower, const LongStitchParams& params,
                                 int minShift, int maxShift)
{
    LongOverlapResult result;
    const int n = std::min(upper.height(), lower.height());
    minShift = std::max(1, minShift);
    maxShift = std::min(maxShift, n - 1);
    if (upper.isNull() || lower.isNull() || n < 2 || maxShift < minShift)
        return result;
    const QImage pu = packed32(upper);
    const QImage pl = pu.format() == lower.format() ? packed32(lower) : lower.convertToFormat(pu.format());
    const int centred = matchingWidthFor(std::min(pu.width(), pl.width()), params);
    if (centred < 1)
        return result;
    const int xu = std::max(0, (pu.width() - centred) / 2);
    const int xl = std::max(0, (pl.width() - centred) / 2);
    // The smaller margin is used for both frames, so the added columns exist in each and still
    // line up.
    const int lead = params.leadingColumns ? std::min(xu, xl) : 0;
    const int width = centred + lead;
    const auto rowHashes = [width](const QImage& image, int x, int top) {
        std::vector<size_t> hashes(size_t(image.height() - top));
        for (int y = top; y < image.height(); ++y)
            hashes[size_t(y - top)] = qHashBits(image.constScanLine(y) + size_t(x) * 4, size_t(width) * 4);
        return hashes;
    };
    // The bottom n rows of the upper frame against the top n rows of the lower one.
    const std::vector<size_t> up = rowHashes(pu, xu - lead, pu.height() - n);
    // All rows of the lower frame are hashed and then cut to the first n; the upper frame is
    // hashed from its last n rows on.
    std::vector<size_t> low = rowHashes(pl, xl - lead, 0);
    low.resize(size_t(n));

    // Rows that differ at shift s: the lower frame's row r against the upper frame's row r + s.
    const auto unequalRows = [&](int s) {
        int count = 0;
        for (int r = 0; r + s < n; ++r)
            count += low[size_t(r)] != up[size_t(r + s)] ? 1 : 0;
        return count;
    };
    // Indexed by shift, with slot 0 for no scroll. Slots from 1 to minShift - 1 are never counted
    // and keep their zero.
    std::vector<int> mismatches(size_t(maxShift) + 1, 0);
    mismatches[0] = unequalRows(0);
    int best = minShift;
    for (int s = minShift; s <= maxShift; ++s) {
        mismatches[size_t(s)] = unequalRows(s);
        // A tie keeps the smaller shift, but the margin check below then reports it as ambiguous.
        if (mismatches[size_t(s)] < mismatches[size_t(best)])
            best = s;
    }
    // A caret or a hover highlight may change a few rows between the grabs; every other shift,
    // including none at all, must leave clearly more rows unequal, or the content repeats
    // (plain areas, stripes, lines that differ only outside the compared columns) and the
    // shift cannot be told.
    const int tolerance = std::max(4, n / 32);
    // For 900 rows the tolerance is 28 and the margin 28 + 18 = 46: if the best shift leaves 5
    // rows unequal, every other one must leave at least 51.
    const int margin = tolerance + std::max(8, n / 50);
    // Too many unequal rows mean no match at all, which is not reported as ambiguous.
    if (mismatches[size_t(best)] > tolerance)
        return result;
    for (int s = 0; s <= maxShift; ++s) {
        // The uncounted shifts below minShift must be skipped, since their zeros would pass for
        // perfect matches.
        if ((s == 0 || s >= minShift) && s != best && mismatches[size_t(s)] < mismatches[size_t(best)] + margin) {
            qDebug() << "[Screenshot][LongStitch] row shift ambiguous" << "shift=" << best << "other=" << s
                     << "comparedWidth=" << width;
            result.ambiguous = true;
            return result;
        }
    }
    result.found = true;
    // Among 900 rows a shift of 30 leaves 870 shared ones; the score is the part of them that is
    // equal.
    result.overlapHeight = n - best;
    result.score = 1.0 - double(mismatches[size_t(best)]) / double(n - best);
    qDebug() << "[Screenshot][LongStitch] row shift" << "shift=" << best << "unequalRows=" << mismatches[size_t(best)]
             << "comparedWidth=" << width;
    return result;
}

LongOverlapResult detectSmallScroll(const QImage& upper, const QImage& lower, const LongStitchParams& params)
{
    const int n = std::min(upper.height(), lower.height());
    // Frames too low for template matching are not stitched by this way either.
    if (n < 2 || maxReasonableOverlap(n, params) < minReasonableOverlap(n, params))
        return LongOverlapResult();
    // The range ends where the accepted overlaps begin: 900 rows with the defaults try shifts 1 to
    // 72, and 72 leaves the largest accepted overlap, 828.
    return detectRowShift(upper, lower, params, 1, n - maxReasonableOverlap(n, params));
}

// Fits the image to the full width first and to the full height only if it would be too tall. An
// empty image size gives a placeholder of full width and at most 260 high.
QSize computeLongPreviewViewportSize(const QSize& imageSize, int maxWidth, int maxHeight)
{
    maxWidth = std::max(1, maxWidth);
    maxHeight = std::max(1, maxHeight);
    const int iw = imageSize.width();
    const int ih = imageSize.height();
    if (iw <= 0 || ih <= 0)
        return QSize(maxWidth, std::min(maxHeight, 260));
    int h = std::max(1, int(std::lround(double(maxWidth) * ih / iw)));
    if (h <= maxHeight)
        return QSize(maxWidth, h);
    int w = std::max(1, int(std::lround(double(maxHeight) * iw / ih)));
    // A very tall image keeps a width of 96, or maxWidth if that is less, at the cost of its
    // proportions: 800 x 8000 within 300 x 600 would be 60 wide and becomes 96 x 600.
    w = std::max(std::min(96, maxWidth), std::min(w, maxWidth));
    h = std::clamp(int(std::lround(double(w) * ih / iw)), 1, maxHeight);
    return QSize(w, h);
}

// Builds a rectangle of fixed ratio with one corner at anchor, growing towards opposite. minSide
// holds for both sides: with 10 and a ratio of 2 the smallest result is 20 x 10.
QRectF rectFromAnchorAndOpposite(const QPointF& anchor, const QPointF& opposite, double aspectRatio, double minSide)
{
    // A ratio of zero, below zero or NaN would divide by zero below; a square is the harmless reading.
    if (!(aspectRatio > 0.0) || !std::isfinite(aspectRatio))
        aspectRatio = 1.0;
    const QPointF d = opposite - anchor;
    const double signX = d.x() >= 0 ? 1.0 : -1.0;
    const double signY = d.y() >= 0 ? 1.0 : -1.0;
    const double dx = std::abs(d.x());
    const double dy = std::abs(d.y());
    const double minWidth = std::max(minSide, aspectRatio * minSide);
    double width = minWidth;
    // Takes the point nearest to opposite on the diagonal of the wanted ratio, so both directions
    // of a drag count. At a ratio of 2, a drag of 100 by 100 gives 150 / 1.25 = 120 wide and 60
    // high.
    if (dx >= 0.000001 || dy >= 0.000001)
        width = std::max(minWidth, (dx + dy / aspectRatio) / (1.0 + 1.0 / (aspectRatio * aspectRatio)));
    const double height = width / aspectRatio;
    // A drag to the left or upwards gives negative sizes; normalized() turns them positive and the
    // anchor stays a corner.
    return QRectF(anchor, QSizeF(signX * width, signY * height)).normalized();
}

// Expects the suffix without its dot, in upper or lower case. Whatever is not JPEG or BMP, an
// empty suffix included, becomes png.
QString normalizedExportSuffix(const QString& suffix)
{
    const QString lower = suffix.toLower();
    if (lower == QLatin1String("jpeg") || lower == QLatin1String("jpg"))
        return QStringLiteral("jpg");
    if (lower == QLatin1String("bmp"))
        return QStringLiteral("bmp");
    return QStringLiteral("png");
}

} // namespace SelectAreaLongStitchConfig
