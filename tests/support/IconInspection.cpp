/*
 * Measures an icon's pixels in one pass over a copy in a known format, counting by alpha and
 * tallying the opaque colours, then picks the commonest colour and checks the corners. A null
 * image gives the default result.
 */
#include "IconInspection.h"

#include <QHash>

IconInspection IconInspection::inspect(const QImage& source)
{
    IconInspection result;
    if (source.isNull())
        return result;
    // The scan below reads each pixel as a QRgb with unmultiplied colour, which this format
    // guarantees whatever the source used.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    QHash<QRgb, int> opaque;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(line[x]);
            if (alpha == 0)
                ++result.clearPixels;
            if (alpha >= 128)
                ++result.inkPixels;
            if (alpha == 255)
                ++opaque[line[x]];
        }
    }
    int best = 0;
    // On a tie the colour met first wins, and QHash order is unspecified.
    for (auto it = opaque.cbegin(); it != opaque.cend(); ++it) {
        if (it.value() > best) {
            best = it.value();
            result.dominantInk = QColor::fromRgba(it.key());
        }
    }
    const int right = image.width() - 1;
    const int bottom = image.height() - 1;
    result.clearCorners = qAlpha(image.pixel(0, 0)) == 0 && qAlpha(image.pixel(right, 0)) == 0
        && qAlpha(image.pixel(0, bottom)) == 0 && qAlpha(image.pixel(right, bottom)) == 0;
    return result;
}
