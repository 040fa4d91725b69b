/*
 * Keeps a private copy of the first offered image that is at least 2 x 2 pixels and bright enough,
 * judged by a coarse grid of samples instead of every pixel. Later offers change nothing until
 * clear() empties the slot.
 */
#include "RecorderPreviewFrame.h"

#include <algorithm>

namespace {

// Compared with a mean over the red, green and blue channels, so it is on their scale of 0 to 255.
constexpr int kLeastBrightness = 16;

// Mean brightness of about 16 x 16 samples.
int meanBrightness(const QImage& source)
{
    // The loop below reads pixels as QRgb, which needs 32 bits per pixel.
    const QImage image = (source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
                          || source.format() == QImage::Format_ARGB32_Premultiplied)
                             ? source
                             : source.convertToFormat(QImage::Format_RGB32);
    // At least 1, or an image narrower than 16 pixels would never advance the loop. A width of
    // 1920 gives step 120 and 16 samples per row; a width of 31 gives step 1 and 31 samples.
    const int stepX = std::max(1, image.width() / 16);
    const int stepY = std::max(1, image.height() / 16);
    qint64 sum = 0;
    qint64 samples = 0;
    for (int y = 0; y < image.height(); y += stepY) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x += stepX) {
            sum += qRed(line[x]) + qGreen(line[x]) + qBlue(line[x]);
            ++samples;
        }
    }
    return samples ? int(sum / (3 * samples)) : 0;
}

} // namespace

void RecorderPreviewFrame::offer(const QImage& image)
{
    // The null test comes first, so once a picture is kept, further frames cost no sampling.
    if (m_image.isNull() && image.width() >= 2 && image.height() >= 2 && meanBrightness(image) >= kLeastBrightness)
        // A copy of its own: the frame's memory goes back to the capture pipeline.
        m_image = image.format() == QImage::Format_RGB32 ? image.copy() : image.convertToFormat(QImage::Format_RGB32);
}
