/*
 * Paints one camera picture into a rectangle of an image or of an existing painter. The image
 * overload only opens a painter and passes on to the other, which builds the outline, clips to it,
 * fills it with the frame or the unavailable notice, and strokes the border last.
 */
#include "RecorderCameraPipPainter.h"

#include "RecorderCameraOverlayGeometry.h"

#include <velkit/UiLanguage.h>

#include <QDebug>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

void RecorderCameraPipPainter::paint(QImage* target, const QRect& rect, const QImage& cameraFrame,
                                     const RecorderCameraPipPaintOptions& options)
{
    if (!target || target->isNull()) {
        qWarning() << "[ScreenRecorder] camera pip paint aborted: image is null";
        return;
    }
    QPainter painter(target);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    paint(&painter, rect, cameraFrame, options);
}

void RecorderCameraPipPainter::paint(QPainter* painter, const QRect& rect, const QImage& cameraFrame,
                                     const RecorderCameraPipPaintOptions& options)
{
    if (!painter) {
        qWarning() << "[ScreenRecorder] camera pip paint aborted: painter is null";
        return;
    }
    // The outline is one pixel smaller than the rectangle each way, so a side of 1 would leave
    // nothing to draw.
    if (rect.width() <= 1 || rect.height() <= 1)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);

    // The half-pixel inset puts the one-pixel border on pixel centres: a 240-pixel side runs from
    // 0.5 to 239.5.
    const QRectF outline(rect.left() + 0.5, rect.top() + 0.5, rect.width() - 1, rect.height() - 1);
    QPainterPath path;
    if (options.shape == RecorderCameraShape::Circle) {
        path.addEllipse(outline);
    } else {
        const double radius = RecorderCameraOverlayGeometry::rectCornerRadius(rect.size());
        path.addRoundedRect(outline, radius, radius);
    }
    painter->setClipPath(path);

    if (options.unavailable || cameraFrame.isNull()) {
        painter->fillPath(path, QColor(30, 41, 59, 230));
        QFont font;
        // An eighth of the height within 10 to 16 pixels: 120 gives 15, 240 gives 16.
        font.setPixelSize(std::clamp(rect.height() / 8, 10, 16));
        painter->setFont(font);
        painter->setPen(QColor(255, 255, 255, 220));
        painter->drawText(rect, Qt::AlignCenter, UiLanguage::tr("recorder.cameraUnavailable"));
    } else {
        const QImage image = options.mirror ? cameraFrame.mirrored(true, false) : cameraFrame;
        const double iw = std::max(1, image.width());
        const double ih = std::max(1, image.height());
        // The larger scale covers the outline and the clip cuts the excess. A 1280×720 frame in a
        // 240-pixel circle is scaled by 239/720 to about 425×239, losing about 93 pixels on each
        // side.
        const double scale = std::max(outline.width() / iw, outline.height() / ih);
        QSizeF size(image.width() * scale, image.height() * scale);
        size = size.expandedTo(QSizeF(1, 1));
        QRectF target(QPointF(0, 0), size);
        target.moveCenter(outline.center());
        painter->drawImage(target, image);
    }

    // With the clip still on, the outer half of the border stroke would be cut away.
    painter->setClipping(false);
    if (options.border) {
        QPen pen(QColor(255, 255, 255, 230), 1);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(path);
    }
    painter->restore();
}
