#include "BarcodeEngine.h"

#include <QDebug>
#include <QImage>
#include <QMutexLocker>

// zxing-cpp 1.x returns std::wstring from Result::text() unless asked for UTF-8.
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

QList<BarcodeHit> read(const QImage& rgb, const ZxReaderOptions& options)
{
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

QList<BarcodeHit> decode(const QImage& rgb)
{
    ZxReaderOptions options;
    options.setFormats(kFormats);
    options.setMaxNumberOfSymbols(kMaxSymbols);
#if ZXING_VERSION_MAJOR < 2
    // zxing-cpp 1.4 (as Debian builds it, with assertions) aborts the process when a linear code
    // is read both at full size and in the downscaled copy of a picture of 500 x 500 pixels or
    // more: merging the two results trips an assert. Screen captures are sharp, full size suffices.
    options.setTryDownscale(false);
#endif
    QList<BarcodeHit> hits = read(rgb, options);

#if ZXING_VERSION_MAJOR < 2
    // zxing-cpp 2 also finds light codes on dark ground (tryInvert, on by default), as dark themes
    // show them; 1.4 cannot, so the inverted picture gets a pass of its own.
    if (hits.size() < kMaxSymbols) {
        QImage inverted = rgb;
        inverted.invertPixels();
        options.setMaxNumberOfSymbols(uint8_t(kMaxSymbols - hits.size()));
        const QList<BarcodeHit> found = hits;
        for (const BarcodeHit& hit : read(inverted, options)) {
            const bool seen = std::any_of(found.cbegin(), found.cend(), [&hit](const BarcodeHit& other) {
                return other.format == hit.format && other.text == hit.text && other.rect.intersects(hit.rect);
            });
            if (!seen)
                hits.append(hit);
        }
    }
#endif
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
    const QMutexLocker locker(&m_mutex);
    BarcodeResult result;
    if (image.isNull() || image.width() < 1 || image.height() < 1) {
        qWarning() << "[Screenshot] barcode recognize aborted: image is null";
        return result;
    }
    if (image.width() > kMaxSide || image.height() > kMaxSide) {
        qWarning() << "[Screenshot] barcode recognize aborted: image larger than 65535 pixels" << image.size();
        result.error = QStringLiteral("barcode image too large");
        return result;
    }
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull() || rgb.constBits() == nullptr) {
        qWarning() << "[Screenshot] barcode recognize aborted: RGB conversion failed";
        result.error = QStringLiteral("barcode image convert failed");
        return result;
    }
    // The only caller runs this in a QtConcurrent task and reads the future on the GUI thread,
    // where a rethrown exception would end the program; a decoder failure (out of memory, an
    // image it refuses) is reported in the result instead.
    try {
        result.hits = sortBarcodeHits(decode(rgb));
    } catch (const std::exception& e) {
        qWarning() << "[Screenshot] barcode recognize failed:" << e.what();
        result.error = QStringLiteral("barcode recognize failed");
        return result;
    }
    qDebug().nospace() << "[Screenshot] barcode recognize done hits=" << result.hits.size()
                       << " size=" << image.size();
    return result;
}
