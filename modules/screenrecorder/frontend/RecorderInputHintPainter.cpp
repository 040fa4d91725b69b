/*
 * Renders click ripples, the cursor picture and a fading key label as they look at one moment. The
 * image overload sets up a painter and a target rectangle, then hands over to the painter
 * overload, which clips and calls one helper per enabled hint. Ripples and cursor go through
 * mapPoint from global to target coordinates, while the label is placed from the target alone.
 * Ages are nowMs minus the snapshot's timestamps, so both must come from the same clock.
 */
#include "RecorderInputHintPainter.h"

#include <QDebug>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>

namespace {

constexpr qint64 kRippleLifeMs = 400;
constexpr double kRippleStartRadius = 10.0;
constexpr double kRippleGrowth = 26.0; // to 36
constexpr double kRippleRingWidth = 2.8;
constexpr double kRippleDotDiameter = 9.0;
constexpr qint64 kKeyFadeMs = 1200;
constexpr qint64 kKeyCutOffDivisor = 50; // a label at 2 % or less is not drawn
constexpr int kKeyFontMin = 13;
constexpr int kKeyFontMax = 22;
constexpr double kKeyCornerRadius = 8.0;

QColor buttonColor(Qt::MouseButton button)
{
    switch (button) {
    case Qt::RightButton:
        return QColor(249, 115, 22);
    case Qt::MiddleButton:
        return QColor(168, 85, 247);
    default:
        return QColor(59, 130, 246);
    }
}

// Positions are taken relative to source and scaled per axis: with a source 1920 wide starting at
// x 1920 and a target 960 wide at 0, x 2880 becomes 960 * 0.5 = 480. A source without width or
// height would divide by zero, so its points fall on the target's centre.
QPointF mapPoint(const QPoint& p, const QRect& target, const QRect& source)
{
    if (source.width() < 1 || source.height() < 1)
        return QPointF((target.left() + target.right()) / 2, (target.top() + target.bottom()) / 2);
    const double sx = double(target.width()) / source.width();
    const double sy = double(target.height()) / source.height();
    return QPointF(target.left() + (p.x() - source.left()) * sx, target.top() + (p.y() - source.top()) * sy);
}

void paintRipples(QPainter* painter, const QRect& target, const QRect& source,
                  const QList<RecorderInputClickRipple>& ripples, qint64 nowMs)
{
    for (const RecorderInputClickRipple& ripple : ripples) {
        // t runs from 1 at the click to 0 after 400 ms. At 200 ms it is 0.5, giving a radius of 23
        // and alphas of 115 for the ring and 45 for the dot. The clamp keeps a click stamped later
        // than nowMs at its starting look.
        const double t = std::clamp(1.0 - double(nowMs - ripple.timestampMs) / kRippleLifeMs, 0.0, 1.0);
        if (t <= 0.0)
            continue;
        const QPointF c = mapPoint(ripple.pos, target, source);
        const double radius = (1.0 - t) * kRippleGrowth + kRippleStartRadius;
        QColor color = buttonColor(ripple.button);

        color.setAlpha(qRound(230 * t));
        painter->setPen(QPen(color, kRippleRingWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(QRectF(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius));

        color.setAlpha(qRound(90 * t));
        painter->setPen(Qt::NoPen);
        painter->setBrush(color);
        const double half = kRippleDotDiameter / 2;
        painter->drawEllipse(QRectF(c.x() - half, c.y() - half, kRippleDotDiameter, kRippleDotDiameter));
    }
}

void paintCursor(QPainter* painter, const QRect& target, const QRect& source,
                 const RecorderInputHintSnapshot& snapshot)
{
    if (!snapshot.cursorValid || snapshot.cursorImage.isNull())
        return;
    // The hot spot is subtracted after the mapping, unscaled like the image, so it lands on the
    // mapped position whatever the scale.
    const QPointF topLeft = mapPoint(snapshot.cursorPos, target, source) - QPointF(snapshot.cursorHotspot);
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::NoBrush);
    painter->drawImage(topLeft, snapshot.cursorImage);
}

void paintKeyLabel(QPainter* painter, const QRect& target, const RecorderInputHintSnapshot& snapshot, qint64 nowMs)
{
    if (snapshot.keyText.isEmpty())
        return;
    double f = 1.0;
    if (!snapshot.keyTextHeld) {
        // Whole milliseconds decide the cut-off, so 2 % is met exactly rather than by rounding.
        const qint64 left = kKeyFadeMs - (nowMs - snapshot.keyTextMs);
        // With 1200 ms and a divisor of 50, the label goes once 24 ms or less are left, at an age
        // of 1176 ms.
        if (left * kKeyCutOffDivisor <= kKeyFadeMs)
            return;
        f = std::min(1.0, double(left) / kKeyFadeMs);
    }

    QFont font;
    // One eighteenth of the target's height, within 13 to 22 pixels: 360 gives 20, while 1080
    // would give 60 and is held at 22.
    font.setPixelSize(std::clamp(target.height() / 18, kKeyFontMin, kKeyFontMax));
    font.setWeight(QFont::Bold);
    const QSize text = QFontMetrics(font).size(Qt::TextSingleLine, snapshot.keyText);
    // Corners are inclusive, so the box is the text plus 24 pixels across and 12 down, which
    // centred text turns into margins of 12 and 6.
    const QRect label(QPoint(target.left() + 14, target.bottom() - text.height() - 26),
                      QPoint(target.left() + text.width() + 37, target.bottom() - 15));

    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(15, 23, 42, qRound(200 * f)));
    painter->drawRoundedRect(QRectF(label), kKeyCornerRadius, kKeyCornerRadius);

    painter->setFont(font);
    painter->setPen(QColor(255, 255, 255, qRound(230 * f)));
    painter->setBrush(Qt::NoBrush);
    painter->drawText(label, Qt::AlignCenter, snapshot.keyText);
}

} // namespace

void RecorderInputHintPainter::paint(QImage* image, const QRect& source, const RecorderInputHintSnapshot& snapshot,
                                     qint64 nowMs, const RecorderInputHintPaintOptions& options)
{
    if (!image || image->isNull()) {
        qWarning("[ScreenRecorder] input hint paint aborted: image is null");
        return;
    }
    // A painter on a high-DPI image works in logical pixels; the device rectangle would put
    // every hint off the picture's lower-right.
    const QRect target(QPoint(0, 0), image->deviceIndependentSize().toSize());
    QPainter painter(image);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(&painter, target, source, snapshot, nowMs, options);
    painter.end();
}

void RecorderInputHintPainter::paint(QPainter* painter, const QRect& target, const QRect& source,
                                     const RecorderInputHintSnapshot& snapshot, qint64 nowMs,
                                     const RecorderInputHintPaintOptions& options)
{
    if (!painter) {
        qWarning("[ScreenRecorder] input hint paint aborted: painter is null");
        return;
    }
    // A source without area is still usable: its hints go to the target's centre.
    if (!target.isValid())
        return;

    painter->save();
    // Replaces whatever clip the caller had set; restore() below brings it back. The hints are
    // then drawn bottom to top, so the cursor covers ripples and the label covers both.
    painter->setClipRect(target, Qt::ReplaceClip);
    if (options.drawClicks)
        paintRipples(painter, target, source, snapshot.ripples, nowMs);
    if (options.drawCursor)
        paintCursor(painter, target, source, snapshot);
    if (options.drawKeys)
        paintKeyLabel(painter, target, snapshot, nowMs);
    painter->restore();
}
