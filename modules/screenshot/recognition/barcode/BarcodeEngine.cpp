#include "BarcodeEngine.h"

#include "BarcodeLinearRegions.h"

#include <QDebug>
#include <QImage>
#include <QMutexLocker>

// zxing-cpp 1.x returns std::wstring from Result::text() unless asked for UTF-8.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#include <ZXing/ZXVersion.h>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <exception>
#include <limits>

namespace {

#if ZXING_VERSION_MAJOR >= 2
using ZxReaderOptions = ZXing::ReaderOptions;
#else
using ZxReaderOptions = ZXing::DecodeHints;
#endif

const ZXing::BarcodeFormats kFormats = ZXing::BarcodeFormat::Code39 | ZXing::BarcodeFormat::Code128
    | ZXing::BarcodeFormat::DataMatrix | ZXing::BarcodeFormat::EAN13 | ZXing::BarcodeFormat::PDF417
    | ZXing::BarcodeFormat::QRCode | ZXing::BarcodeFormat::UPCA;
const ZXing::BarcodeFormats kLinearFormats = kFormats & ZXing::BarcodeFormat::LinearCodes;
const ZXing::BarcodeFormats kMatrixFormats = kFormats & ZXing::BarcodeFormat::MatrixCodes;
constexpr int kMaxSymbols = 64;
// zxing-cpp 1.4 keeps positions in 16 bits and reports codes beyond this in the wrong place.
constexpr int kMaxSide = 65535;
// Larger pictures are read scaled down to this many pixels (a 4K screen is read at full size):
// the decoder's time and memory grow with the pixels, and every call holds the engine's lock.
constexpr double kMaxPixels = 9.0e6;
// Pictures scaled down for the whole reading are also read at full size in overlapping tiles up
// to this many pixels (an 8K screen), so that codes of 1 to 2 px per module, which scaling
// destroys, are found on a whole screen as in a small selection around them.
constexpr double kMaxTiledPixels = 40.0e6;
constexpr int kTileSide = 2048;
// Every code up to this size lies whole inside one tile; larger ones survive the scaling.
constexpr int kTileOverlap = 640;
// From this whole shrink factor on, a block's pixels are not all averaged; two of its rows are.
constexpr int kSampledRowsFactor = 4;
// Extra tries (regions of bars, enlarged and turned upright; small pictures enlarged) start only
// while a reading has taken less than this much of its thread's processor time, so that a busy
// machine finds the same codes as an idle one, only later.
constexpr qint64 kRetryBudgetMs = 800;
// Pictures up to this size are also read enlarged twice: codes of 1 to 2 px per module.
constexpr double kEnlargeWholePixels = 0.6e6;
constexpr int kMaxLinearRegions = 12;

// The picture the decoder reads: 8-bit grey, at most kMaxPixels; scaleX and scaleY are its
// pixels per pixel of the image (they differ slightly once the sides are rounded).
struct Picture {
    cv::Mat grey;
    double scaleX = 1.0;
    double scaleY = 1.0;
    // The picture at full size when grey is scaled down and tiles are read too; empty otherwise.
    cv::Mat full;
};

// Grey of a 32-bit picture (bytes blue, green, red, alpha) shrunk by a whole factor, written into
// grey (rows x cols). Of every factor x factor block two rows are averaged, not all: memory is
// read at a quarter of the rate or less, and no full-colour picture of the result's size is made
// (fresh memory is slow to touch, four bytes a pixel four times as slow).
void shrinkToGrey(const cv::Mat& bgra, int factor, cv::Mat& grey)
{
    const int rowsA = factor / 4;
    const int rowsB = factor * 3 / 4;
    cv::parallel_for_(cv::Range(0, grey.rows), [&](const cv::Range& range) {
        for (int y = range.start; y < range.end; ++y) {
            const uchar* a = bgra.ptr<uchar>(y * factor + rowsA);
            const uchar* b = bgra.ptr<uchar>(y * factor + rowsB);
            uchar* out = grey.ptr<uchar>(y);
            for (int x = 0; x < grey.cols; ++x) {
                int blue = 0, green = 0, red = 0;
                for (int i = 0, at = x * factor * 4; i < factor; ++i, at += 4) {
                    blue += a[at] + b[at];
                    green += a[at + 1] + b[at + 1];
                    red += a[at + 2] + b[at + 2];
                }
                // ITU-R BT.601 weights, as OpenCV's grey conversion uses, in 1/256.
                out[x] = uchar((29 * blue + 150 * green + 77 * red) / (256 * 2 * factor));
            }
        }
    });
}

// Grey straight from the 32-bit pixels screen captures come in (bytes blue, green, red, alpha),
// scaled down first when the image is huge, so that no full-size copy is ever made.
Picture prepare(const QImage& image)
{
    Picture picture;
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return picture;
    const double pixels = double(image.width()) * double(image.height());
    double scale = 1.0;
    if (pixels > kMaxPixels)
        scale = std::sqrt(kMaxPixels / pixels);
    scale = std::min({scale, double(kMaxSide) / image.width(), double(kMaxSide) / image.height()});
    cv::Size target(std::max(1, int(std::floor(image.width() * scale))),
                    std::max(1, int(std::floor(image.height() * scale))));
    // Far larger pictures shrink by a whole factor: OpenCV averages whole blocks of pixels many
    // times faster than fractional ones, and from a factor of 5 on the rounding costs little
    // detail. The last few rows and columns (fewer than the factor) fall away.
    int factor = 0;
    if (scale < 0.25) {
        factor = int(std::ceil(1.0 / scale));
        target = cv::Size(std::max(1, image.width() / factor), std::max(1, image.height() / factor));
    }

    const QImage::Format format = image.format();
    const bool bgra = QSysInfo::ByteOrder == QSysInfo::LittleEndian
        && (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
            || format == QImage::Format_ARGB32_Premultiplied);
    cv::Mat source;
    QImage converted;
    int code = cv::COLOR_BGRA2GRAY;
    if (bgra) {
        source = cv::Mat(image.height(), image.width(), CV_8UC4, const_cast<uchar*>(image.constBits()),
                         size_t(image.bytesPerLine()));
    } else {
        converted = image.convertToFormat(QImage::Format_Grayscale8);
        if (converted.isNull())
            return picture;
        source = cv::Mat(converted.height(), converted.width(), CV_8UC1, const_cast<uchar*>(converted.constBits()),
                         size_t(converted.bytesPerLine()));
        code = -1;
    }
    if (scale < 1.0 && pixels <= kMaxTiledPixels) {
        if (code >= 0)
            cv::cvtColor(source, picture.full, code);
        else
            picture.full = source.clone();
    }
    if (bgra && factor >= kSampledRowsFactor && source.cols >= factor && source.rows >= factor) {
        picture.grey.create(target, CV_8UC1);
        shrinkToGrey(source, factor, picture.grey);
        picture.scaleX = picture.scaleY = 1.0 / factor;
        return picture;
    }
    cv::Mat scaled;
    if (factor > 0 && source.cols >= factor && source.rows >= factor)
        cv::resize(source(cv::Rect(0, 0, target.width * factor, target.height * factor)), scaled, target, 0, 0,
                   cv::INTER_AREA);
    else if (scale < 1.0)
        cv::resize(source, scaled, target, 0, 0, cv::INTER_AREA);
    else
        scaled = source;
    if (code >= 0)
        cv::cvtColor(scaled, picture.grey, code);
    else
        picture.grey = scaled.clone();
    picture.scaleX = factor > 0 ? 1.0 / factor : double(picture.grey.cols) / double(image.width());
    picture.scaleY = factor > 0 ? 1.0 / factor : double(picture.grey.rows) / double(image.height());
    return picture;
}

// Working pictures kept from reading to reading, used only under the engine's lock: fresh
// memory is slow to touch (BarcodeScratch), and a reading makes several pictures of its size.
struct Workspace {
    BarcodeScratch negative;
    BarcodeScratch painted;
    BarcodeScratch patches;
    BarcodeScratch enlarged;
    BarcodeLinearRegions regions;
};

Workspace& workspace()
{
    static Workspace kept;
    return kept;
}

// Processor time the calling thread has used, in milliseconds.
qint64 threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Processor time since the reading started.
struct ReadingClock {
    qint64 start = threadCpuMs();
    qint64 elapsed() const { return threadCpuMs() - start; }
};

QRectF boundingBox(const ZXing::Position& position)
{
    int minX = std::numeric_limits<int>::max();
    int minY = std::numeric_limits<int>::max();
    int maxX = std::numeric_limits<int>::min();
    int maxY = std::numeric_limits<int>::min();
    for (const auto& point : position) {
        minX = std::min(minX, point.x);
        minY = std::min(minY, point.y);
        maxX = std::max(maxX, point.x);
        maxY = std::max(maxY, point.y);
    }
    return QRectF(minX, minY, double(maxX) - minX, double(maxY) - minY).normalized();
}

QList<BarcodeHit> read(const cv::Mat& grey, ZXing::BarcodeFormats formats, int maxSymbols)
{
    ZxReaderOptions options;
    options.setFormats(formats);
    options.setMaxNumberOfSymbols(uint8_t(maxSymbols));
#if ZXING_VERSION_MAJOR < 2
    // The downscaled pass of zxing-cpp 1.4 reads a code a second time, which trips the assert
    // described in readLinearCodes. Pictures are scaled here instead, before reading.
    options.setTryDownscale(false);
#endif
    const ZXing::ImageView view(grey.data, grey.cols, grey.rows, ZXing::ImageFormat::Lum, int(grey.step));
    const ZXing::Results results = ZXing::ReadBarcodes(view, options);
    QList<BarcodeHit> hits;
    hits.reserve(qsizetype(results.size()));
    for (const ZXing::Result& result : results) {
        if (!result.isValid())
            continue;
        BarcodeHit hit;
        hit.text = QString::fromStdString(result.text());
        hit.format = QString::fromUtf8(ZXing::ToString(result.format()));
        hit.rect = boundingBox(result.position());
        hits.append(hit);
    }
    return hits;
}

// The same symbol read again: same content, and boxes that overlap once grown by a little.
bool alreadyFound(const QList<BarcodeHit>& hits, const BarcodeHit& hit)
{
    return std::any_of(hits.cbegin(), hits.cend(), [&hit](const BarcodeHit& other) {
        if (other.format != hit.format || other.text != hit.text)
            return false;
        const double slack = 4.0;
        return other.rect.adjusted(-slack, -slack, slack, slack).intersects(hit.rect.adjusted(-slack, -slack, slack, slack));
    });
}

// The hits of `found` not yet in `hits`, appended to it and returned.
QList<BarcodeHit> addNew(QList<BarcodeHit>& hits, const QList<BarcodeHit>& found)
{
    QList<BarcodeHit> added;
    for (const BarcodeHit& hit : found) {
        if (hits.size() < kMaxSymbols && !alreadyFound(hits, hit)) {
            hits.append(hit);
            added.append(hit);
        }
    }
    return added;
}

// A matrix code read once, painted white with a quiet margin of a fifth of its size.
void paintOver(cv::Mat& grey, const QRectF& box)
{
    const int margin = int(std::ceil(std::max({4.0, box.width() / 5.0, box.height() / 5.0})));
    const cv::Rect area = cv::Rect(int(std::floor(box.x())) - margin, int(std::floor(box.y())) - margin,
                                   int(std::ceil(box.width())) + 2 * margin + 1,
                                   int(std::ceil(box.height())) + 2 * margin + 1)
        & cv::Rect(0, 0, grey.cols, grey.rows);
    if (!area.empty())
        grey(area).setTo(255);
}

// Mean absolute difference between count grey pixels, step bytes apart, and a reference run.
int meanDifference(const uchar* pixels, size_t step, const uchar* reference, int count)
{
    qint64 sum = 0;
    for (int i = 0; i < count; ++i, pixels += step)
        sum += std::abs(int(*pixels) - int(reference[i]));
    return count > 0 ? int(sum / count) : 0;
}

// A linear code read once comes back as the scan lines that confirmed it. Its bars are the
// neighbouring lines that repeat that line's pixels, shifted a little from line to line when the
// code is turned. Those lines, with a quiet margin, are painted white so that the next read finds
// another code; the box they cover becomes the hit's box.
QRectF paintOverLinearCode(cv::Mat& grey, const QRectF& lines)
{
    constexpr int kSameBars = 40;
    constexpr int kMaxShift = 2;
    const QRect box = lines.toAlignedRect().intersected(QRect(0, 0, grey.cols, grey.rows));
    if (box.isEmpty())
        return lines;
    // Scan lines run along x (upright bars) or along y (bars lying down, read turned).
    const bool horizontal = box.width() >= box.height();
    const int length = horizontal ? box.width() : box.height();
    const int lines0 = horizontal ? box.center().y() : box.center().x();
    const int start = horizontal ? box.left() : box.top();
    const int span = horizontal ? grey.rows : grey.cols;
    const int extent = horizontal ? grey.cols : grey.rows;
    const size_t step = horizontal ? 1 : grey.step;
    auto at = [&](int line, int position) {
        return horizontal ? grey.ptr<uchar>(line) + position : grey.ptr<uchar>(position) + line;
    };
    std::vector<uchar> reference(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i)
        reference[size_t(i)] = *at(lines0, start + i);

    struct Segment {
        int line;
        int from;
    };
    std::vector<Segment> segments{{lines0, start}};
    for (const int direction : {-1, 1}) {
        int shift = 0;
        for (int line = lines0 + direction; line >= 0 && line < span; line += direction) {
            int best = std::numeric_limits<int>::max();
            int bestShift = shift;
            for (int s = shift - kMaxShift; s <= shift + kMaxShift; ++s) {
                if (start + s < 0 || start + s + length > extent)
                    continue;
                const int difference = meanDifference(at(line, start + s), step, reference.data(), length);
                if (difference < best) {
                    best = difference;
                    bestShift = s;
                }
            }
            if (best >= kSameBars)
                break;
            shift = bestShift;
            segments.push_back({line, start + shift});
        }
    }

    const int quiet = std::max(8, length / 12);
    int minLine = lines0, maxLine = lines0, minFrom = start, maxTo = start + length;
    for (const Segment& s : segments) {
        minLine = std::min(minLine, s.line);
        maxLine = std::max(maxLine, s.line);
        minFrom = std::min(minFrom, s.from);
        maxTo = std::max(maxTo, s.from + length);
        const int from = std::max(0, s.from - quiet);
        const int to = std::min(extent, s.from + length + quiet);
        for (int p = from; p < to; ++p)
            *at(s.line, p) = 255;
    }
    // Lines just beyond the bars still hold their anti-aliased ends.
    for (int line : {minLine - 1, maxLine + 1}) {
        if (line < 0 || line >= span)
            continue;
        for (int p = std::max(0, minFrom - quiet); p < std::min(extent, maxTo + quiet); ++p)
            *at(line, p) = 255;
    }
    return horizontal ? QRectF(minFrom, minLine, maxTo - minFrom, maxLine - minLine + 1)
                      : QRectF(minLine, minFrom, maxLine - minLine + 1, maxTo - minFrom);
}

// zxing-cpp 1.4, built with assertions as Debian ships it, aborts the whole process when one
// call finds two linear codes of the same symbology and content (two copies of a price label,
// say): its duplicate check asserts on results read from several lines. So linear codes are
// read one per call, and each one found is painted over (in `picture`) before the next call.
void readLinearCodes(QList<BarcodeHit>& hits, cv::Mat& picture)
{
    // Every round paints over a fresh code, so the rounds are bounded; the limit is a backstop.
    for (int round = 0; round < 2 * kMaxSymbols && hits.size() < kMaxSymbols; ++round) {
        QList<BarcodeHit> found = read(picture, kLinearFormats, 1);
        if (found.isEmpty())
            return;
        BarcodeHit& hit = found.first();
        hit.rect = paintOverLinearCode(picture, hit.rect);
        addNew(hits, found);
    }
}

// Matrix codes in one call, then linear codes one by one. zxing-cpp 1.4 gives at most one Data
// Matrix a call, and a code beside one can hide it: every code found is painted over and the
// picture read again, until a reading finds no new matrix code. `painted` is working storage.
void readAll(QList<BarcodeHit>& hits, const cv::Mat& original, BarcodeScratch& painted)
{
    cv::Mat picture = painted.takeLike(original);
    original.copyTo(picture);
    QList<BarcodeHit> found = read(picture, kMatrixFormats, int(kMaxSymbols - hits.size()));
    addNew(hits, found);
    const qsizetype beforeLinear = hits.size();
    readLinearCodes(hits, picture);
    if (found.isEmpty() && hits.size() == beforeLinear)
        return;
    // Each round paints over codes and goes on only while it finds new ones, so the rounds are
    // bounded; the limit is a backstop.
    for (int round = 0; round < kMaxSymbols && hits.size() < kMaxSymbols; ++round) {
        for (const BarcodeHit& hit : found)
            paintOver(picture, hit.rect);
        found = read(picture, kMatrixFormats, int(kMaxSymbols - hits.size()));
        if (addNew(hits, found).isEmpty())
            return;
    }
}

// Maps a box of a cut or an enlarged picture back through the inverse of its 2x3 transform.
QRectF mapBack(const QRectF& rect, const cv::Mat& transform)
{
    cv::Mat inverse;
    cv::invertAffineTransform(transform, inverse);
    double minX = std::numeric_limits<double>::max(), minY = minX;
    double maxX = std::numeric_limits<double>::lowest(), maxY = maxX;
    for (const QPointF& corner : {rect.topLeft(), rect.topRight(), rect.bottomLeft(), rect.bottomRight()}) {
        const double x = inverse.at<double>(0, 0) * corner.x() + inverse.at<double>(0, 1) * corner.y()
            + inverse.at<double>(0, 2);
        const double y = inverse.at<double>(1, 0) * corner.x() + inverse.at<double>(1, 1) * corner.y()
            + inverse.at<double>(1, 2);
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    return QRectF(minX, minY, maxX - minX, maxY - minY);
}

bool overlapsAny(const QList<BarcodeHit>& hits, const QRectF& rect)
{
    return std::any_of(hits.cbegin(), hits.cend(), [&rect](const BarcodeHit& hit) { return hit.rect.intersects(rect); });
}

QRectF regionBounds(const cv::RotatedRect& region)
{
    const cv::Rect2f r = region.boundingRect2f();
    return QRectF(r.x, r.y, r.width, r.height);
}

// Linear codes the whole-picture reads missed: small, turned or blurred bars. Each area that looks
// like bars is cut out, turned upright and enlarged to about 3 px per thinnest bar, then read.
void readLinearRegions(QList<BarcodeHit>& hits, const cv::Mat& grey, const ReadingClock& clock)
{
    BarcodeLinearRegions& search = workspace().regions;
    const std::vector<cv::RotatedRect> regions = search.find(grey, kMaxLinearRegions);
    for (const cv::RotatedRect& region : regions) {
        if (clock.elapsed() > kRetryBudgetMs || hits.size() >= kMaxSymbols)
            return;
        if (overlapsAny(hits, regionBounds(region)))
            continue;
        // Long, short codes alike end up at least 600 px across.
        const double scale = std::clamp(600.0 / double(region.size.width), 1.0, 4.0);
        cv::Mat transform;
        cv::Mat cut = search.uprightCut(grey, region, scale, &transform);
        // Light bars on dark ground read as their negative.
        const double border = (cv::mean(cut.row(0))[0] + cv::mean(cut.row(cut.rows - 1))[0]) / 2.0;
        if (border < cv::mean(cut)[0])
            cv::bitwise_not(cut, cut);
        QList<BarcodeHit> found = read(cut, kLinearFormats, 1);
        for (BarcodeHit& hit : found)
            hit.rect = mapBack(paintOverLinearCode(cut, hit.rect), transform);
        addNew(hits, found);
    }
}

// Matrix codes away from the picture's middle: zxing-cpp 1.4 looks for a Data Matrix from the
// middle of what it is given, along the lines through it, and stops at the first symbol-like
// edges (the bars of a linear code beside it). Each dark patch of the picture that could be a
// matrix code (once its modules are closed into one patch: not long and thin, not yet read) is cut
// out with a quiet margin and read on its own (rectangular Data Matrix symbols run 1:4); small
// ones enlarged twice, for modules of 1 to 2 px. `patches` is working storage.
void readMatrixRegions(QList<BarcodeHit>& hits, const cv::Mat& grey, bool lightGround, const ReadingClock& clock,
                       BarcodeScratch& patches)
{
    constexpr int kMaxRegions = 16;
    constexpr int kMinSide = 16;
    constexpr int kEnlargedBelow = 160;
    cv::Mat dark = patches.takeLike(grey);
    cv::threshold(grey, dark, 0, 255, (lightGround ? cv::THRESH_BINARY_INV : cv::THRESH_BINARY) | cv::THRESH_OTSU);
    cv::morphologyEx(dark, dark, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5)));
    // Outer edges at every depth: a code on a light window is a patch inside the window's hole
    // in the dark desktop around it.
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(dark, contours, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_SIMPLE);
    std::vector<cv::Rect> regions;
    for (size_t i = 0; i < contours.size(); ++i) {
        if (hierarchy[i][3] >= 0)
            continue;
        const cv::Rect r = cv::boundingRect(contours[i]);
        const int shorter = std::min(r.width, r.height);
        const int longer = std::max(r.width, r.height);
        // A patch of half the picture is ground (a desktop around a window): the whole picture
        // has been read already.
        if (shorter >= kMinSide && 2 * longer <= 9 * shorter && 2 * double(r.area()) <= double(grey.total())
            && !overlapsAny(hits, QRectF(r.x, r.y, r.width, r.height)))
            regions.push_back(r);
    }
    std::sort(regions.begin(), regions.end(), [](const cv::Rect& a, const cv::Rect& b) { return a.area() > b.area(); });
    if (regions.size() > size_t(kMaxRegions))
        regions.resize(kMaxRegions);
    for (const cv::Rect& region : regions) {
        if (clock.elapsed() > kRetryBudgetMs || hits.size() >= kMaxSymbols)
            return;
        const int margin = std::max(8, std::max(region.width, region.height) / 5);
        const cv::Rect cut = (region + cv::Size(2 * margin, 2 * margin) - cv::Point(margin, margin))
            & cv::Rect(0, 0, grey.cols, grey.rows);
        cv::Mat piece = grey(cut).clone();
        if (!lightGround)
            cv::bitwise_not(piece, piece);
        const double scale = std::max(region.width, region.height) < kEnlargedBelow ? 2.0 : 1.0;
        if (scale > 1.0)
            cv::resize(piece, piece, cv::Size(), scale, scale, cv::INTER_CUBIC);
        QList<BarcodeHit> found = read(piece, kMatrixFormats, 1);
        for (BarcodeHit& hit : found)
            hit.rect = QRectF(hit.rect.x() / scale + cut.x, hit.rect.y() / scale + cut.y, hit.rect.width() / scale,
                              hit.rect.height() / scale);
        addNew(hits, found);
    }
}

QList<BarcodeHit> decode(const cv::Mat& grey)
{
    const ReadingClock clock;
    QList<BarcodeHit> hits;
    readAll(hits, grey, workspace().painted);
    // zxing-cpp 1.4 finds dark codes on light ground only; dark themes show light codes on dark
    // ground, which the negative reads.
    cv::Mat negative = workspace().negative.takeLike(grey);
    cv::bitwise_not(grey, negative);
    readAll(hits, negative, workspace().painted);
    // Dark codes on light ground first where the picture is mostly light, then the others: a
    // screen shows light windows on a dark desktop and dark ones on a light one.
    const bool lightGround = cv::mean(grey)[0] >= 128.0;
    readMatrixRegions(hits, grey, lightGround, clock, workspace().patches);
    readMatrixRegions(hits, grey, !lightGround, clock, workspace().patches);

    readLinearRegions(hits, grey, clock);
    // Matrix codes of 1 to 2 px per module are read once enlarged (only pictures small enough
    // for that to stay cheap).
    if (double(grey.total()) <= kEnlargeWholePixels && clock.elapsed() <= kRetryBudgetMs) {
        cv::Mat enlarged = workspace().enlarged.take(grey.rows * 2, grey.cols * 2, CV_8U);
        cv::resize(grey, enlarged, enlarged.size(), 0, 0, cv::INTER_CUBIC);
        const cv::Mat transform = (cv::Mat_<double>(2, 3) << 2.0, 0.0, 0.5, 0.0, 2.0, 0.5);
        QList<BarcodeHit> found = read(enlarged, kMatrixFormats, int(kMaxSymbols - hits.size()));
        for (BarcodeHit& hit : found)
            hit.rect = mapBack(hit.rect, transform);
        addNew(hits, found);
    }
    return hits;
}

// Tiles of kTileSide overlapping by kTileOverlap that cover a picture, row by row.
std::vector<cv::Rect> tilesOf(const cv::Size& size)
{
    const auto starts = [](int length) {
        std::vector<int> at{0};
        const int step = kTileSide - kTileOverlap;
        while (at.back() + kTileSide < length)
            at.push_back(std::min(at.back() + step, length - kTileSide));
        return at;
    };
    std::vector<cv::Rect> tiles;
    for (const int y : starts(size.height)) {
        for (const int x : starts(size.width))
            tiles.emplace_back(cv::Rect(x, y, kTileSide, kTileSide) & cv::Rect(cv::Point(), size));
    }
    return tiles;
}

// The full-size picture read tile by tile, the tiles side by side on OpenCV's threads, each with
// its own working pictures. Hits in the full picture's pixels.
QList<BarcodeHit> decodeTiles(const cv::Mat& full)
{
    const std::vector<cv::Rect> tiles = tilesOf(full.size());
    std::vector<QList<BarcodeHit>> found(tiles.size());
    cv::parallel_for_(cv::Range(0, int(tiles.size())), [&](const cv::Range& range) {
        BarcodeScratch painted;
        BarcodeScratch patches;
        cv::Mat negative;
        for (int i = range.start; i < range.end; ++i) {
            const ReadingClock clock;
            const cv::Mat tile = full(tiles[size_t(i)]);
            double darkest = 0.0, lightest = 0.0;
            cv::minMaxLoc(tile, &darkest, &lightest);
            // One flat colour: nothing to read.
            if (lightest - darkest < 32.0)
                continue;
            QList<BarcodeHit>& hits = found[size_t(i)];
            readAll(hits, tile, painted);
            cv::bitwise_not(tile, negative);
            readAll(hits, negative, painted);
            const bool lightGround = cv::mean(tile)[0] >= 128.0;
            readMatrixRegions(hits, tile, lightGround, clock, patches);
            readMatrixRegions(hits, tile, !lightGround, clock, patches);
            for (BarcodeHit& hit : hits)
                hit.rect.translate(tiles[size_t(i)].x, tiles[size_t(i)].y);
        }
    });
    QList<BarcodeHit> hits;
    for (const QList<BarcodeHit>& tileHits : found)
        addNew(hits, tileHits);
    return hits;
}

} // namespace

BarcodeEngine* BarcodeEngine::instance()
{
    static BarcodeEngine engine;
    return &engine;
}

BarcodeResult BarcodeEngine::recognize(const QImage& image)
{
    // Prepared before the lock: a large QImage conversion may wait for the global thread pool,
    // whose threads can all be waiting for this lock. Huge images are scaled down here, so the
    // time under the lock stays bounded whatever the image's size.
    Picture picture;
    try {
        picture = prepare(image);
    } catch (const std::exception& e) {
        // Out of memory or refused by OpenCV: reported below as a failed conversion.
        qWarning() << "[Screenshot] barcode image preparation failed:" << e.what();
    }
    const QMutexLocker locker(&m_mutex);
    BarcodeResult result;
    if (image.isNull() || image.width() < 1 || image.height() < 1) {
        qWarning() << "[Screenshot] barcode recognize aborted: image is null";
        return result;
    }
    if (picture.grey.empty()) {
        qWarning() << "[Screenshot] barcode recognize aborted: RGB conversion failed";
        result.error = QStringLiteral("barcode image convert failed");
        return result;
    }
    // The only caller runs this on a work thread and reads the future on the GUI thread,
    // where a rethrown exception would end the program; a decoder failure (out of memory, an
    // image it refuses) is reported in the result instead.
    try {
        QList<BarcodeHit> hits = decode(picture.grey);
        for (BarcodeHit& hit : hits) {
            hit.rect = QRectF(hit.rect.x() / picture.scaleX, hit.rect.y() / picture.scaleY,
                              hit.rect.width() / picture.scaleX, hit.rect.height() / picture.scaleY);
        }
        if (!picture.full.empty())
            addNew(hits, decodeTiles(picture.full));
        for (BarcodeHit& hit : hits) {
            // A linear code's position can be a single scan line; the box must stay visible.
            if (hit.rect.width() < 1.0)
                hit.rect.setWidth(1.0);
            if (hit.rect.height() < 1.0)
                hit.rect.setHeight(1.0);
        }
        result.hits = sortBarcodeHits(hits);
    } catch (const std::exception& e) {
        qWarning() << "[Screenshot] barcode recognize failed:" << e.what();
        result.error = QStringLiteral("barcode recognize failed");
        return result;
    }
    qDebug().nospace() << "[Screenshot] barcode recognize done hits=" << result.hits.size()
                       << " size=" << image.size();
    return result;
}

void BarcodeEngine::releaseIdleMemory()
{
    const QMutexLocker locker(&m_mutex);
    workspace() = Workspace();
}
