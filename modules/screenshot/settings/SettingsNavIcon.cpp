/*
 * Supplies the icons of the settings navigation from image resources, with line drawings as a
 * fallback when an image cannot be loaded. Both public functions get their image from one loader,
 * which scales it and caches it by key and pixel size. One returns a QIcon in the image's own
 * colours, the other paints the image in a colour given by the caller. The cache has no lock and
 * holds QPixmaps, so calls belong on the GUI thread.
 */
#include "SettingsNavIcon.h"

#include <QDebug>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace SettingsUi {

namespace {

// Two keys have file names spelled differently from the key; others go into the name as they are,
// so "update" gives nav-update.png. An unknown key gives a path that fails to load, which leads to
// the drawn fallback.
QString navIconPath(const QString& key)
{
    if (key == QLatin1String("bugReport"))
        return QStringLiteral(":/resource/icons/nav/nav-bug-report.png");
    if (key == QLatin1String("newFeature"))
        return QStringLiteral(":/resource/icons/nav/nav-new-feature.png");
    return QStringLiteral(":/resource/icons/nav/nav-%1.png").arg(key);
}

// Scaled images by "key@pixels"; a handful of entries that live as long as the program.
QHash<QString, QPixmap>& navPixmapCache()
{
    static QHash<QString, QPixmap> cache;
    return cache;
}

QPixmap loadSettingsNavPixmap(const QString& key, int size, double ratio)
{
    if (size < 1) {
        qWarning() << "[Screenshot] loadSettingsNavPixmap aborted: invalid size" << size;
        return {};
    }
    // A ratio that is not finite, or is below 1, counts as 1. The ratio is then worked out again
    // from whole pixels: size 15 at 1.25 is 18.75, rounded to 19, and 19 / 15 keeps the logical
    // size at 15.
    const double scale = std::isfinite(ratio) ? std::max(ratio, 1.0) : 1.0;
    const int pixels = std::max(size, int(std::lround(scale * size)));
    const qreal pixmapRatio = qreal(pixels) / size;

    QHash<QString, QPixmap>& cache = navPixmapCache();
    const QString cacheKey = key + QLatin1Char('@') + QString::number(pixels);
    auto hit = cache.constFind(cacheKey);
    if (hit == cache.constEnd()) {
        const QString path = navIconPath(key);
        const QImage image(path);
        if (image.isNull()) {
            // Not cached, so a resource registered later is still found.
            qWarning() << "[Screenshot] loadSettingsNavPixmap failed:" << path;
            return {};
        }
        QPixmap pixmap = QPixmap::fromImage(
            image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        pixmap.setDevicePixelRatio(pixmapRatio);
        hit = cache.insert(cacheKey, pixmap);
    }
    // The same pixel size serves several logical sizes (16 at 2x, 32 at 1x); each caller gets its own
    // ratio, or a 32-pixel request would be laid out at 16.
    QPixmap pixmap = *hit;
    if (!qFuzzyCompare(pixmap.devicePixelRatio(), pixmapRatio))
        pixmap.setDevicePixelRatio(pixmapRatio);
    return pixmap;
}

void paintSettingsNavGlyph(QPainter* painter, const QRect& rect, const QString& key, const QColor& colour)
{
    if (!painter) {
        qWarning() << "[Screenshot] paintSettingsNavGlyph aborted: painter is null";
        return;
    }
    if (!rect.isValid() || rect.width() < 8 || rect.height() < 8) {
        qWarning() << "[Screenshot] paintSettingsNavGlyph aborted: icon rect is too small" << rect;
        return;
    }

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->translate(rect.topLeft());
    // The shapes below use a 24 by 24 grid that is stretched to the rectangle. At 48 pixels the
    // scale is 2, so the pen of 2.0 comes out 4 pixels wide.
    painter->scale(rect.width() / 24.0, rect.height() / 24.0);
    painter->setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);

    const auto line = [painter](qreal x1, qreal y1, qreal x2, qreal y2) {
        painter->drawLine(QPointF(x1, y1), QPointF(x2, y2));
    };

    if (key == QLatin1String("account")) {
        painter->drawEllipse(QRectF(8.5, 4.5, 7, 7));
        QPainterPath body(QPointF(6, 19.5));
        body.cubicTo(QPointF(7.4, 14), QPointF(16.6, 14), QPointF(18, 19.5));
        painter->drawPath(body);
    } else if (key == QLatin1String("shortcuts")) {
        painter->drawRoundedRect(QRectF(3, 6, 18, 12), 2, 2);
        line(7, 10, 9, 10);
        line(11, 10, 13, 10);
        line(15, 10, 17, 10);
        line(8, 14, 16, 14);
    } else if (key == QLatin1String("system")) {
        painter->drawRoundedRect(QRectF(3, 4, 18, 12), 2, 2);
        line(12, 16, 12, 20);
        line(8, 20, 16, 20);
    } else if (key == QLatin1String("update")) {
        // Angles are in sixteenths of a degree: the arc starts at 40 degrees and runs 260
        // counter-clockwise, leaving a gap of 100. The two lines form the arrow head near its
        // start.
        painter->drawArc(QRectF(4, 4, 16, 16), 40 * 16, 260 * 16);
        line(16.5, 4.2, 20.2, 7.2);
        line(20.2, 7.2, 14.8, 8.6);
    } else if (key == QLatin1String("newFeature")) {
        painter->drawEllipse(QRectF(6.5, 7.5, 11, 11));
        line(12, 3.5, 12, 6.5);
        line(5.2, 7.2, 7.4, 9.2);
        line(18.8, 7.2, 16.6, 9.2);
        painter->drawRoundedRect(QRectF(9.5, 18, 5, 3.2), 1, 1);
    } else if (key == QLatin1String("bugReport")) {
        QPainterPath bubble(QPointF(7, 16));
        bubble.lineTo(7, 18.8);
        bubble.lineTo(10.4, 16);
        bubble.lineTo(19, 16);
        bubble.quadTo(21, 16, 21, 14);
        bubble.lineTo(21, 6);
        bubble.quadTo(21, 4, 19, 4);
        bubble.lineTo(5, 4);
        bubble.quadTo(3, 4, 3, 6);
        bubble.lineTo(3, 14);
        bubble.quadTo(3, 16, 5, 16);
        bubble.closeSubpath();
        painter->drawPath(bubble);
        line(12, 8.5, 12, 11.5);
        painter->drawEllipse(QRectF(11.4, 13.4, 1.2, 1.2));
    } else if (key == QLatin1String("about")) {
        painter->drawEllipse(QRectF(3, 3, 18, 18));
        line(12, 11, 12, 16.5);
        painter->drawEllipse(QRectF(11.4, 7.4, 1.2, 1.2));
    } else {
        qWarning() << "[Screenshot] paintSettingsNavGlyph skipped unknown nav key:" << key;
    }

    painter->restore();
}

} // namespace

QIcon makeSettingsNavIcon(const QString& key, int size)
{
    if (size <= 0) {
        qWarning() << "[Screenshot] makeSettingsNavIcon aborted: invalid size" << size;
        return {};
    }
    // The fixed ratio of 2 gives a 32-pixel image for size 16, enough detail for screens up to
    // double density.
    const QPixmap image = loadSettingsNavPixmap(key, size, 2.0);
    if (!image.isNull())
        return QIcon(image);

    QPixmap glyph(size, size);
    glyph.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the icon.
        QPainter painter(&glyph);
        paintSettingsNavGlyph(&painter, QRect(0, 0, size, size), key, QColor(0x15, 0x24, 0x3b));
    }
    return QIcon(glyph);
}

void paintSettingsNavIcon(QPainter* painter, const QRect& rect, const QString& key, const QColor& colour,
                          double ratio)
{
    if (!painter) {
        qWarning() << "[Screenshot] paintSettingsNavIcon aborted: painter is null";
        return;
    }
    // Only the width selects the image size. The device ratio comes from the caller, so the image
    // has enough pixels for the target.
    const QPixmap image = loadSettingsNavPixmap(key, rect.width(), ratio);
    if (image.isNull()) {
        paintSettingsNavGlyph(painter, rect, key, colour);
        return;
    }

    // Keep the image's alpha, replace its colour.
    QPixmap tinted(image.size());
    tinted.setDevicePixelRatio(image.devicePixelRatio());
    tinted.fill(Qt::transparent);
    {
        QPainter tint(&tinted);
        tint.setRenderHint(QPainter::SmoothPixmapTransform, true);
        tint.drawPixmap(0, 0, image);
        // SourceIn writes the fill colour weighted by the alpha already there: a half-transparent
        // pixel stays half transparent, and an empty one stays empty. The fill is measured in
        // logical units, so 32 pixels at ratio 2 are 16 wide.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(QRectF(QPointF(0, 0), image.deviceIndependentSize()), colour);
    }
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The source rectangle is in the pixmap's real pixels, unlike the target: a 32 by 32 image at
    // ratio 2 is drawn whole into a 16 by 16 rectangle.
    painter->drawPixmap(QRectF(rect), tinted, QRectF(QPointF(0, 0), QSizeF(tinted.size())));
    painter->restore();
}

} // namespace SettingsUi
