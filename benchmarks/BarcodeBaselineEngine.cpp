#include "BarcodeBaselineEngine.h"

#include <QImage>

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#include <ZXing/ZXVersion.h>

#include <algorithm>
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
constexpr int kMaxSymbols = 64;
// zxing-cpp 1.4 keeps positions in 16 bits and reports codes beyond this in the wrong place;
// zxing-cpp 2 refuses such images with an exception.
constexpr int kMaxSide = 65535;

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
    QRectF rect = QRectF(minX, minY, double(maxX) - minX, double(maxY) - minY).normalized();
    // A linear code's position can be a single scan line; the box must stay visible.
    if (rect.width() < 1.0)
        rect.setWidth(1.0);
    if (rect.height() < 1.0)
        rect.setHeight(1.0);
    return rect;
}

QList<BarcodeHit> read(const QImage& rgb, ZXing::BarcodeFormats formats, int maxSymbols)
{
    ZxReaderOptions options;
    options.setFormats(formats);
    options.setMaxNumberOfSymbols(uint8_t(maxSymbols));
#if ZXING_VERSION_MAJOR < 2
    // The downscaled pass of zxing-cpp 1.4 reads a code a second time, which trips the assert
    // described in collectLinearCodes. Screen captures are sharp: full size suffices.
    options.setTryDownscale(false);
#endif

    // The view borrows the converted pixels; constBits() keeps the image from detaching.
    const ZXing::ImageView view(rgb.constBits(), rgb.width(), rgb.height(), ZXing::ImageFormat::RGB,
                                int(rgb.bytesPerLine()));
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

#if ZXING_VERSION_MAJOR < 2

const ZXing::BarcodeFormats kLinearFormats = kFormats & ZXing::BarcodeFormat::LinearCodes;
const ZXing::BarcodeFormats kMatrixFormats = kFormats & ZXing::BarcodeFormat::MatrixCodes;

bool alreadyFound(const QList<BarcodeHit>& hits, const BarcodeHit& hit)
{
    return std::any_of(hits.cbegin(), hits.cend(), [&hit](const BarcodeHit& other) {
        return other.format == hit.format && other.text == hit.text && other.rect.intersects(hit.rect);
    });
}

// Mean difference of two runs of RGB pixels, each step pixels apart in memory.
int meanDifference(const uchar* a, const uchar* b, int count, qsizetype step)
{
    qint64 sum = 0;
    for (int i = 0; i < count; ++i, a += step, b += step)
        sum += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
    return count > 0 ? int(sum / (3 * qint64(count))) : 0;
}

// A linear code read with one symbol at most comes back as the two scan lines that confirmed it.
// Its bars are the neighbouring lines that repeat those pixels.
QRect barsAround(const QImage& picture, const QRect& lines)
{
    constexpr int kSameBars = 24;
    const QRect box = lines.intersected(picture.rect());
    if (box.isEmpty())
        return lines;
    const qsizetype stride = picture.bytesPerLine();
    const auto pixel = [&picture, stride](int x, int y) { return picture.constBits() + y * stride + 3 * x; };
    QRect bars = box;
    if (box.width() >= box.height()) {
        // Bars stand upright: walk up and down while the rows look like the line that was read.
        const uchar* reference = pixel(box.left(), box.top());
        while (bars.top() > 0 && meanDifference(pixel(box.left(), bars.top() - 1), reference, box.width(), 3) < kSameBars)
            bars.setTop(bars.top() - 1);
        while (bars.bottom() < picture.height() - 1
               && meanDifference(pixel(box.left(), bars.bottom() + 1), reference, box.width(), 3) < kSameBars)
            bars.setBottom(bars.bottom() + 1);
    } else {
        const uchar* reference = pixel(box.left(), box.top());
        while (bars.left() > 0 && meanDifference(pixel(bars.left() - 1, box.top()), reference, box.height(), stride) < kSameBars)
            bars.setLeft(bars.left() - 1);
        while (bars.right() < picture.width() - 1
               && meanDifference(pixel(bars.right() + 1, box.top()), reference, box.height(), stride) < kSameBars)
            bars.setRight(bars.right() + 1);
    }
    return bars;
}

// zxing-cpp 1.4, built with assertions as Debian ships it, aborts the whole process when one
// call finds two linear codes of the same symbology and content (two copies of a price label,
// say): its duplicate check asserts on results read from several lines. So linear codes are
// read one per call, and each one found is painted over before the next call.
void collectLinearCodes(QList<BarcodeHit>& hits, QImage picture)
{
    constexpr int kQuietZone = 8;
    // Every round paints over a fresh code, so the rounds are bounded; the limit is a backstop.
    for (int round = 0; round < 2 * kMaxSymbols && hits.size() < kMaxSymbols; ++round) {
        QList<BarcodeHit> found = read(picture, kLinearFormats, 1);
        if (found.isEmpty())
            return;
        BarcodeHit& hit = found.first();
        const QRect bars = barsAround(picture, hit.rect.toAlignedRect());
        hit.rect = QRectF(bars);
        if (!alreadyFound(hits, hit))
            hits.append(hit);
        const QRect cover = bars.adjusted(-kQuietZone, -kQuietZone, kQuietZone, kQuietZone).intersected(picture.rect());
        for (int y = cover.top(); y <= cover.bottom(); ++y) {
            uchar* line = picture.scanLine(y);
            std::fill(line + 3 * cover.left(), line + 3 * (cover.right() + 1), uchar(0xFF));
        }
    }
}

void collect(QList<BarcodeHit>& hits, const QImage& picture)
{
    if (hits.size() < kMaxSymbols) {
        for (const BarcodeHit& hit : read(picture, kMatrixFormats, int(kMaxSymbols - hits.size()))) {
            if (!alreadyFound(hits, hit))
                hits.append(hit);
        }
    }
    collectLinearCodes(hits, picture);
}

#endif

QList<BarcodeHit> decode(const QImage& rgb)
{
#if ZXING_VERSION_MAJOR >= 2
    return read(rgb, kFormats, kMaxSymbols);
#else
    QList<BarcodeHit> hits;
    collect(hits, rgb);
    // zxing-cpp 2 also finds light codes on dark ground (tryInvert, on by default), as dark themes
    // show them; 1.4 cannot, so the inverted picture gets a pass of its own.
    if (hits.size() < kMaxSymbols) {
        QImage inverted = rgb;
        inverted.invertPixels();
        collect(hits, inverted);
    }
    return hits;
#endif
}

} // namespace

BarcodeResult BarcodeBaselineEngine::recognize(const QImage& image) const
{
    BarcodeResult result;
    if (image.isNull() || image.width() < 1 || image.height() < 1 || image.width() > kMaxSide
        || image.height() > kMaxSide)
        return result;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    try {
        result.hits = sortBarcodeHits(decode(rgb));
    } catch (const std::exception&) {
        result.error = QStringLiteral("barcode recognize failed");
    }
    return result;
}
