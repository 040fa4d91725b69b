#pragma once

#include <QImage>
#include <QPoint>

// Turns a cursor picture into a straight-alpha ARGB32 image for painting into frames. The
// picture is drawn once over black and once over white and the two are compared, so the
// coverage comes back as alpha whatever form the picture had; pixels that invert the screen
// (white over black, black over white) come out opaque white.
class RecorderCursorRasterizer
{
public:
    // The picture over a solid background, as ARGB32 of the picture's size.
    static QImage drawOnBackground(const QImage& picture, QRgb background);
    // Straight-alpha ARGB32 from the two drawings; null when their sizes differ or every pixel
    // is transparent.
    static QImage matte(const QImage& overBlack, const QImage& overWhite);
    static QImage rasterize(const QImage& picture);
    // Our own arrow, for when the system cursor cannot be read, in device pixels for the given
    // ratio; the hotspot is its tip.
    static QImage fallbackArrow(qreal devicePixelRatio, QPoint* hotspot);
    static int opaquePixelCount(const QImage& image);
};
