#include "LongScreenshotStitchService.h"

#include <QDebug>

#include <algorithm>
#include <cstring>

namespace {

constexpr double kUnchangedRatio = 0.025;

// A read-only view of rows [top, top + height) that shares the frame's memory.
QImage rowBand(const QImage& image, int top, int height)
{
    QImage band(image.constScanLine(top), image.width(), height, image.bytesPerLine(), image.format());
    band.setDevicePixelRatio(image.devicePixelRatio());
    return band;
}

bool sameSize(const QImage& a, const QImage& b)
{
    return !a.isNull() && !b.isNull() && a.size() == b.size();
}

} // namespace

void LongScreenshotStitchService::reset()
{
    parts.clear();
    lastSnapshot = QImage();
    m_lastFed = QImage();
    topReference = QImage();
    bottomReference = QImage();
    stitchedImage = QImage();
    m_sizeLimitReached = false;
}

bool LongScreenshotStitchService::appendFirstFrame(const QImage& frame)
{
    if (frame.isNull())
        return false;
    parts.append(frame);
    lastSnapshot = frame;
    m_lastFed = frame;
    topReference = frame;
    bottomReference = frame;
    rebuild();
    return true;
}

bool LongScreenshotStitchService::isNearlyUnchangedFrame(const QImage& a, const QImage& b)
{
    return SelectAreaLongStitchConfig::frameDifferenceRatio(a, b) <= kUnchangedRatio;
}

int LongScreenshotStitchService::appendAutoSnapshot(const QImage& frame, int scrollDelta)
{
    using namespace SelectAreaLongStitchConfig;
    if (frame.isNull())
        return NullFrame;
    if (parts.isEmpty()) {
        appendFirstFrame(frame);
        return FirstFrame;
    }

    const bool append = scrollDelta <= 0;
    const char* direction = append ? "append" : "prepend";
    QImage reference = append ? bottomReference : topReference;
    if (reference.isNull())
        reference = append ? lastSnapshot : parts.first();

    const QImage& diffBase = reference.isNull() ? lastSnapshot : reference;
    const double diffRatio = frameDifferenceRatio(frame, diffBase);
    const auto endOfScroll = [&] {
        qDebug() << "[Screenshot][LongStitch] end of scroll detected" << "diffRatio=" << diffRatio;
        lastSnapshot = frame;
        return int(EndOfScroll);
    };
    // The same picture grabbed twice in a row: the window is at rest. Only then is a shift by
    // fewer rows than template matching believes taken; a frame grabbed while the window still
    // moves may show two scroll positions at once.
    const bool atRest = sameSize(m_lastFed, frame) && m_lastFed == frame;
    m_lastFed = frame;
    if (sameSize(reference, frame) && reference == frame)
        return endOfScroll();
    // A sparse page (thin text on a plain background) can scroll by a whole step and still differ
    // by less than the threshold in the sampled grid, so a small difference only ends the scroll
    // when matching finds no real shift either.
    const bool nearlyUnchanged = (sameSize(reference, frame) && isNearlyUnchangedFrame(reference, frame))
        || (sameSize(lastSnapshot, frame) && lastSnapshot != frame && isNearlyUnchangedFrame(lastSnapshot, frame));

    const LongStitchParams params;
    const QImage& upper = append ? reference : frame;
    const QImage& lower = append ? frame : reference;
    // Fixed headers and footers stay put while the content scrolls under them. They are left out
    // of matching and kept once, at the top and the bottom of the long image.
    const LongStaticBands bands = detectStaticBands(upper, lower, params);
    const int upperContent = upper.height() - bands.top - bands.bottom;
    const int lowerContent = lower.height() - bands.top - bands.bottom;
    LongOverlapResult result;
    bool smallShift = false;
    if (upperContent > 1 && lowerContent > 1) {
        const QImage upperBand = rowBand(upper, bands.top, upperContent);
        const QImage lowerBand = rowBand(lower, bands.top, lowerContent);
        const int content = std::min(upperContent, lowerContent);
        const LongStitchParams leading = withLeadingColumns(params);
        result = detectVerticalOverlap(upperBand, lowerBand, params);
        // Lines alike in the centred columns (a numbered listing or log) defeat template matching;
        // compared row for row with their numbers at the left edge, they tell the shift.
        if (result.ambiguous && !isReasonableOverlap(result, content, params)) {
            result = detectRowShift(upperBand, lowerBand, leading, content - maxReasonableOverlap(content, params),
                                    content - minReasonableOverlap(content, params));
        }
        // The last scroll of a page often moves only the few rows that were left.
        if (atRest && !isReasonableOverlap(result, content, params)) {
            result = detectSmallScroll(upperBand, lowerBand, params);
            if (result.ambiguous)
                result = detectSmallScroll(upperBand, lowerBand, leading);
            smallShift = result.found;
        }
    }
    const int frameContent = append ? lowerContent : upperContent;
    if (!smallShift && !isReasonableOverlap(result, std::min(upperContent, lowerContent), params)) {
        if (nearlyUnchanged)
            return endOfScroll();
        qWarning() << "[Screenshot][LongStitch] auto snapshot skipped: no reliable overlap" << "direction=" << direction
                   << "score=" << result.score << "overlapHeight=" << result.overlapHeight
                   << "snapshotHeight=" << frame.height();
        return NoOverlap;
    }

    const int h = frame.height();
    const int v = result.overlapHeight;
    int cropTop = 0;
    int cropHeight = 0;
    int newRows = 0;
    if (append) {
        const int skip = std::min(v, frameContent - 1) >= 1 ? std::min(v, frameContent - 1) : 0;
        newRows = frameContent - skip;
        cropTop = bands.top + skip;
        cropHeight = h - cropTop;
    } else {
        newRows = std::max(0, std::min(frameContent, frameContent - v));
        cropTop = 0;
        cropHeight = bands.top + newRows;
    }
    const QImage strip = cropHeight > 0 ? frame.copy(0, cropTop, frame.width(), cropHeight) : QImage();
    if (strip.isNull() || newRows < (smallShift ? 1 : 2)) {
        qWarning() << "[Screenshot][LongStitch] auto stitch skipped: empty new part" << "direction=" << direction
                   << "score=" << result.score << "overlapHeight=" << v << "cropTop=" << cropTop
                   << "cropHeight=" << cropHeight << "snapshotHeight=" << h;
        lastSnapshot = frame;
        return EndOfScroll;
    }
    if (!smallShift && newRows < std::max(8, 3 * h / 100)) {
        qDebug() << "[Screenshot][LongStitch] end of scroll: tiny new part" << newRows;
        lastSnapshot = frame;
        return EndOfScroll;
    }
    const int newWidth = std::min(stitchedImage.isNull() ? strip.width() : stitchedImage.width(), strip.width());
    const qint64 newHeight = qint64(stitchedHeight()) + newRows;
    if (newHeight > m_limits.maxHeight || qint64(newWidth) * newHeight > m_limits.maxPixels) {
        qWarning() << "[Screenshot][LongStitch] auto stitch stopped: size limit" << "direction=" << direction
                   << "height=" << newHeight << "maxHeight=" << m_limits.maxHeight << "maxPixels=" << m_limits.maxPixels;
        m_sizeLimitReached = true;
        lastSnapshot = frame;
        return EndOfScroll;
    }

    qDebug() << "[Screenshot][LongStitch] auto stitch snapshot" << "direction=" << direction << "score=" << result.score
             << "overlapHeight=" << v << "cropTop=" << cropTop << "partHeight=" << strip.height()
             << "staticTop=" << bands.top << "staticBottom=" << bands.bottom;
    if (append) {
        // The strip brings its own copy of the fixed footer; the old one goes.
        trimBottom(bands.bottom);
        parts.append(strip);
        bottomReference = frame;
    } else {
        trimTop(bands.top);
        parts.prepend(strip);
        topReference = frame;
    }
    lastSnapshot = frame;
    rebuild();
    return append ? Appended : Prepended;
}

int LongScreenshotStitchService::stitchedHeight() const
{
    int height = 0;
    for (const QImage& part : parts)
        height += part.isNull() ? 0 : part.height();
    return height;
}

void LongScreenshotStitchService::trimTop(int rows)
{
    while (rows > 0 && parts.size() > 1 && parts.first().height() <= rows) {
        rows -= parts.first().height();
        parts.removeFirst();
    }
    if (rows > 0 && !parts.isEmpty() && parts.first().height() > rows) {
        const QImage first = parts.first();
        parts.first() = first.copy(0, rows, first.width(), first.height() - rows);
    }
}

void LongScreenshotStitchService::trimBottom(int rows)
{
    while (rows > 0 && parts.size() > 1 && parts.last().height() <= rows) {
        rows -= parts.last().height();
        parts.removeLast();
    }
    if (rows > 0 && !parts.isEmpty() && parts.last().height() > rows) {
        const QImage last = parts.last();
        parts.last() = last.copy(0, 0, last.width(), last.height() - rows);
    }
}

void LongScreenshotStitchService::rebuild()
{
    if (parts.isEmpty()) {
        stitchedImage = QImage();
        return;
    }
    if (parts.size() == 1) {
        stitchedImage = parts.first();
        return;
    }
    int width = -1;
    for (const QImage& part : parts) {
        if (!part.isNull())
            width = width < 0 ? part.width() : std::min(width, part.width());
    }
    if (width <= 0) {
        stitchedImage = QImage();
        return;
    }
    QList<QImage> cropped;
    int height = 0;
    for (int i = 0; i < parts.size(); ++i) {
        QImage crop = SelectAreaLongStitchConfig::centeredCropWidth(parts.at(i), width);
        if (crop.isNull()) {
            qWarning() << "[Screenshot][LongStitch] skip null stitched part at index" << i;
            continue;
        }
        // Opaque frames copy as they are; anything else is brought to the target's format first.
        if (crop.format() != QImage::Format_RGB32 && crop.format() != QImage::Format_ARGB32_Premultiplied)
            crop = crop.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        height += crop.height();
        cropped.append(crop);
    }
    if (cropped.isEmpty()) {
        stitchedImage = QImage();
        return;
    }
    // Rows are copied rather than painted: a painter would scale parts whose device pixel ratio
    // differs from the target's, and the long image must keep every device pixel as grabbed.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        qWarning() << "[Screenshot][LongStitch] rebuild aborted: image allocation failed" << "width=" << width
                   << "height=" << height;
        stitchedImage = QImage();
        return;
    }
    const size_t rowBytes = size_t(width) * 4;
    int y = 0;
    for (const QImage& part : std::as_const(cropped)) {
        const bool opaque = part.format() == QImage::Format_RGB32;
        for (int row = 0; row < part.height(); ++row, ++y) {
            auto* target = reinterpret_cast<QRgb*>(image.scanLine(y));
            std::memcpy(target, part.constScanLine(row), rowBytes);
            // Screen grabs do not always fill the unused byte of RGB32 with 0xff.
            if (opaque) {
                for (int x = 0; x < width; ++x)
                    target[x] |= 0xff000000u;
            }
        }
    }
    image.setDevicePixelRatio(parts.first().devicePixelRatio());
    stitchedImage = image;
}
