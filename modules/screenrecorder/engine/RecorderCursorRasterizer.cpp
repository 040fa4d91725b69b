/*
 * Recovers the colour and alpha of a cursor picture from what painting it produces, so the
 * picture's own format does not matter. rasterize() paints it over black and over white with
 * drawOnBackground() and hands both results to matte(), which solves each pixel from the pair. A
 * null picture passes through both steps and comes out as a null image. fallbackArrow() needs no
 * picture and paints its arrow from a path. No state is kept between calls.
 */
#include "RecorderCursorRasterizer.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

QImage RecorderCursorRasterizer::drawOnBackground(const QImage& picture, QRgb background)
{
    if (picture.isNull())
        return {};
    QImage canvas(picture.size(), QImage::Format_ARGB32);
    canvas.fill(background);
    QPainter painter(&canvas);
    painter.drawImage(0, 0, picture);
    return canvas;
}

QImage RecorderCursorRasterizer::matte(const QImage& overBlack, const QImage& overWhite)
{
    // Testing one side for null is enough: a null overWhite has size 0 × 0 and fails the size
    // comparison.
    if (overBlack.isNull() || overBlack.size() != overWhite.size())
        return {};
    const QImage black = overBlack.convertToFormat(QImage::Format_ARGB32);
    const QImage white = overWhite.convertToFormat(QImage::Format_ARGB32);
    QImage result(black.size(), QImage::Format_ARGB32);
    bool anyVisible = false;
    for (int y = 0; y < result.height(); ++y) {
        const QRgb* b = reinterpret_cast<const QRgb*>(black.constScanLine(y));
        const QRgb* w = reinterpret_cast<const QRgb*>(white.constScanLine(y));
        QRgb* out = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            // Over black a pixel shows a·C, over white a·C + (1 − a)·255: the red difference
            // gives a back. Inverting pixels overshoot and are clamped to opaque.
            const int alpha = std::clamp(qRed(b[x]) - qRed(w[x]) + 255, 0, 255);
            // A transparent pixel has no colour to recover, and the division below would be by
            // zero.
            if (alpha == 0) {
                out[x] = 0;
                continue;
            }
            anyVisible = true;
            // Over black a pixel holds colour times alpha, so dividing by alpha restores the
            // colour: 100 over black and 227 over white give alpha 128 and 100 · 255 / 128 = 199.
            // The cap keeps rounding from pushing a channel past 255.
            const auto unpremultiply = [alpha](int c) { return std::min(255, c * 255 / alpha); };
            out[x] = qRgba(unpremultiply(qRed(b[x])), unpremultiply(qGreen(b[x])), unpremultiply(qBlue(b[x])), alpha);
        }
    }
    return anyVisible ? result : QImage();
}

QImage RecorderCursorRasterizer::rasterize(const QImage& picture)
{
    return matte(drawOnBackground(picture, qRgb(0, 0, 0)), drawOnBackground(picture, qRgb(255, 255, 255)));
}

QImage RecorderCursorRasterizer::fallbackArrow(qreal devicePixelRatio, QPoint* hotspot)
{
    const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // The classic arrow, 12 × 19 logical pixels, its tip one pixel in so the outline fits.
    const QSizeF logical(14, 21);
    const QPointF tip(1, 1);
    QPainterPath arrow;
    arrow.moveTo(tip);
    arrow.lineTo(tip + QPointF(0, 16));
    arrow.lineTo(tip + QPointF(4, 12.5));
    arrow.lineTo(tip + QPointF(7, 18.5));
    arrow.lineTo(tip + QPointF(9.5, 17.5));
    arrow.lineTo(tip + QPointF(6.5, 11.5));
    arrow.lineTo(tip + QPointF(11.5, 11.5));
    arrow.closeSubpath();

    // The size rounds up so no edge is cut, while the hotspot rounds down: a ratio of 1.5 gives 21
    // × 32 pixels and the hotspot (1, 1).
    QImage image(qCeil(logical.width() * dpr), qCeil(logical.height() * dpr), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(dpr, dpr);
    painter.setPen(QPen(Qt::white, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Qt::black);
    painter.drawPath(arrow);
    painter.end();
    if (hotspot)
        *hotspot = QPoint(qFloor(tip.x() * dpr), qFloor(tip.y() * dpr));
    return image.convertToFormat(QImage::Format_ARGB32);
}

int RecorderCursorRasterizer::opaquePixelCount(const QImage& image)
{
    // Any nonzero alpha counts, so a faint edge pixel weighs as much as a solid one.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        count += int(std::count_if(line, line + argb.width(), [](QRgb p) { return qAlpha(p) != 0; }));
    }
    return count;
}
