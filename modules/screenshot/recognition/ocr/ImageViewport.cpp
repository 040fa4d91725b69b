/*
 * Keeps the geometry of an image pane: a source pixmap, a rotation, a scale and a pan measured
 * from the centred position. mapBox() and paintImage() both take the turned size from
 * displayPixmap() and the origin from imageTopLeft(), so hit testing and painting agree. Zooming,
 * panning and resizing end in a clamp or a recentring, and choosing a scale ends the fitting mode
 * that fitToWidget() starts. Without a source, the zoom, fit and turn calls only log a warning.
 */
#include "ImageViewport.h"

#include <QDebug>
#include <QPainter>
#include <QTransform>
#include <QWidget>

#include <algorithm>

namespace {

constexpr double kMinScale = 0.1;
constexpr double kMaxScale = 8.0;
constexpr double kPanMargin = 40.0;

// Keeps at least the pan margin of the image inside the widget along one axis.
double clampAxis(double pan, double imageExtent, double widgetExtent)
{
    // pan counts from the centred position; adding centring turns it into the coordinate of the
    // image's edge, and subtracting it turns it back.
    const double centring = (widgetExtent - imageExtent) / 2.0;
    // min and max keep the bounds in the order std::clamp requires: for a 20-pixel image in a
    // 50-pixel widget the two expressions give 20 and 10, the reverse of the usual order.
    const double low = std::min(kPanMargin - imageExtent, widgetExtent - kPanMargin);
    const double high = std::max(kPanMargin - imageExtent, widgetExtent - kPanMargin);
    // An image of 1000 in a widget of 400 has centring -300 and bounds -960 and 360, so a pan of
    // 900 comes back as 660, with 40 pixels still in view.
    return std::clamp(pan + centring, low, high) - centring;
}

} // namespace

ImageViewport::ImageViewport(QWidget* widget, const char* logName)
    : m_widget(widget)
    , m_logName(logName)
{
}

void ImageViewport::notifyScaleChanged() const
{
    if (m_onScaleChanged)
        m_onScaleChanged();
}

bool ImageViewport::hasImage(const char* action) const
{
    if (m_source.isNull()) {
        qWarning().noquote() << QStringLiteral("[Screenshot] %1 %2 aborted: pixmap is null").arg(m_logName, action);
        return false;
    }
    return true;
}

void ImageViewport::setSource(const QPixmap& pixmap)
{
    m_source = pixmap;
    m_rotatedCache = QPixmap();
    m_rotation = 0;
    m_pan = QPointF();
    m_scale = 1.0;
    m_fitting = false;
}

double ImageViewport::fitScale() const
{
    const QPixmap& display = displayPixmap();
    // Inside the 1-pixel border the image is clipped to.
    const double room = std::max(m_widget->width() - 2, 1);
    const double roomHeight = std::max(m_widget->height() - 2, 1);
    if (display.isNull())
        return 1.0;
    return std::min({1.0, room / display.width(), roomHeight / display.height()});
}

void ImageViewport::fitToWidget()
{
    if (!hasImage("fit"))
        return;
    m_fitting = true;
    applyFit();
}

void ImageViewport::applyFit()
{
    m_scale = fitScale();
    m_pan = QPointF();
    m_widget->update();
    notifyScaleChanged();
}

void ImageViewport::widgetResized()
{
    if (m_fitting && !m_source.isNull())
        applyFit();
    else
        clampPan();
}

const QPixmap& ImageViewport::displayPixmap() const
{
    if (m_rotation == 0 || m_source.isNull())
        return m_source;
    if (m_rotatedCache.isNull())
        m_rotatedCache = m_source.transformed(QTransform().rotate(m_rotation), Qt::SmoothTransformation);
    return m_rotatedCache;
}

double ImageViewport::effectiveScale() const
{
    return m_source.isNull() ? 1.0 : m_scale;
}

void ImageViewport::zoomBy(double factor)
{
    zoomAt(factor, QPoint(m_widget->width() / 2, m_widget->height() / 2));
}

void ImageViewport::zoomAt(double factor, const QPoint& anchor)
{
    if (!hasImage("zoom"))
        return;
    const QSizeF size = displayPixmap().size();
    const double s0 = m_scale;
    // A capture many times the pane's size fits below the smallest zoom step; zooming out
    // stops at its fit.
    const double s1 = std::clamp(s0 * factor, std::min(kMinScale, fitScale()), kMaxScale);
    m_fitting = false;
    // Finds the image pixel under the anchor, then the pan that puts it back there at the new
    // scale. Along one axis, an image of 200 centred in 400 at scale 1 with the anchor at 150
    // gives pixel 50; at scale 2 the centring is 0 and the pan 150 - 0 - 100 = 50.
    const QPointF imagePoint = (QPointF(anchor) - imageTopLeft(size * s0)) / s0;
    const QPointF centring =
        (QPointF(m_widget->width(), m_widget->height()) - QPointF(size.width(), size.height()) * s1) / 2.0;
    m_pan = QPointF(anchor) - centring - imagePoint * s1;
    m_scale = s1;
    // Needs the new m_scale already set. Near the limits it may move the anchored point.
    clampPan();
    m_widget->update();
    notifyScaleChanged();
}

void ImageViewport::resetToOriginalScale()
{
    if (hasImage("original scale"))
        applyScale(1.0);
}

void ImageViewport::setScalePercent(int percent)
{
    if (hasImage("scale percent"))
        applyScale(percent / 100.0);
}

void ImageViewport::applyScale(double scale)
{
    m_scale = std::clamp(scale, kMinScale, kMaxScale);
    m_fitting = false;
    m_pan = QPointF();
    m_widget->update();
    notifyScaleChanged();
}

void ImageViewport::rotateBy(int degrees)
{
    if (!hasImage("rotate"))
        return;
    // The remainder keeps its sign, so -90 from 0 stays -90 and then becomes 270. Pass quarter
    // turns: rotateSourceBox() maps no other angle.
    m_rotation = (m_rotation + degrees) % 360;
    if (m_rotation < 0)
        m_rotation += 360;
    // Dropped before applyFit(), whose scale depends on the size of the turned pixmap.
    m_rotatedCache = QPixmap();
    if (m_fitting) {
        applyFit();
        return;
    }
    m_pan = QPointF();
    m_widget->update();
    notifyScaleChanged();
}

void ImageViewport::panBy(const QPointF& delta)
{
    m_pan += delta;
    clampPan();
    m_widget->update();
}

void ImageViewport::clampPan()
{
    const QPixmap& display = displayPixmap();
    if (display.isNull()) {
        m_pan = QPointF();
        return;
    }
    const double s = effectiveScale();
    m_pan = QPointF(clampAxis(m_pan.x(), display.width() * s, m_widget->width()),
                    clampAxis(m_pan.y(), display.height() * s, m_widget->height()));
}

QPointF ImageViewport::imageTopLeft(const QSizeF& scaled) const
{
    return m_pan + QPointF((m_widget->width() - scaled.width()) / 2.0, (m_widget->height() - scaled.height()) / 2.0);
}

QRectF ImageViewport::rotateSourceBox(const QRectF& r) const
{
    const double w = m_source.width(), h = m_source.height();
    // For a 100 x 50 source, the box at (10, 5) of 20 x 10 lands at (35, 10) as 10 x 20 after 90
    // degrees, since 50 - 5 - 10 = 35.
    switch (m_rotation) {
    case 90: return QRectF(h - r.y() - r.height(), r.x(), r.height(), r.width());
    case 180: return QRectF(w - r.x() - r.width(), h - r.y() - r.height(), r.width(), r.height());
    case 270: return QRectF(r.y(), w - r.x() - r.width(), r.height(), r.width());
    default: return r;
    }
}

QRectF ImageViewport::mapBox(const QRectF& sourceRect) const
{
    if (m_source.isNull())
        return QRectF();
    const QSizeF scaled = QSizeF(displayPixmap().size()) * m_scale;
    const QPointF topLeft = imageTopLeft(scaled);
    const QRectF r = rotateSourceBox(sourceRect);
    return QRectF(topLeft + r.topLeft() * m_scale, r.size() * m_scale);
}

int ImageViewport::smallestBoxAt(int count, const std::function<QRectF(int)>& sourceBoxOf, const QPointF& point) const
{
    int best = -1;
    double bestArea = 0;
    for (int i = 0; i < count; ++i) {
        const QRectF box = mapBox(sourceBoxOf(i));
        if (!box.contains(point))
            continue;
        // The floor makes boxes under one square pixel tie, so the first of them wins.
        const double area = std::max(box.width() * box.height(), 1.0);
        if (best < 0 || area < bestArea) {
            best = i;
            bestArea = area;
        }
    }
    return best;
}

bool ImageViewport::paintImage(QPainter& painter) const
{
    const QPixmap& image = displayPixmap();
    if (image.isNull())
        return false;
    // The clip stays on the painter after the return, so later drawing is held inside the border
    // too.
    painter.setClipRect(m_widget->rect().adjusted(1, 1, -1, -1));
    const QSizeF scaled = QSizeF(image.size()) * effectiveScale();
    painter.drawPixmap(QRectF(imageTopLeft(scaled), scaled), image, QRectF(image.rect()));
    return true;
}
