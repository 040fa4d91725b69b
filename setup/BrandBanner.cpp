/*
 * Paints the banner afresh from the widget's current size on every paint event and keeps no state
 * between them. The layers go on from back to front: gradient, two faint rings, icon, two lines of
 * text, version pill. Icon and text sit at fixed places on the left, while one ring and the pill
 * are measured from the right edge and move with the width.
 */
#include "BrandBanner.h"

#include "InstallerLook.h"
#include "SetupLanguage.h"

#include <QIcon>
#include <QLinearGradient>
#include <QPainter>
#include <QtMath>

namespace lmScreenSetup {

BrandBanner::BrandBanner(QWidget* parent) : QWidget(parent) {}

void BrandBanner::paintEvent(QPaintEvent*)
{
    const int w = width();
    const int h = height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, w, 0);
    gradient.setColorAt(0, InstallerLook::accent());
    gradient.setColorAt(1, InstallerLook::bannerEnd());
    painter.fillRect(QRect(0, 0, w, h), gradient);

    painter.setBrush(Qt::NoBrush);
    QPen ring(QColor(255, 255, 255, 20), 1);
    ring.setCosmetic(true);
    painter.setPen(ring);
    // This ring spans y from -110 to 70, so the widget's top edge cuts it and only its lower part
    // shows.
    painter.drawEllipse(QRect(w - 210, -110, 180, 180));
    ring.setColor(QColor(255, 255, 255, 15));
    // The painter holds its own copy of the pen, so the changed colour counts only once the pen is
    // set again.
    painter.setPen(ring);
    painter.drawEllipse(QRect(-10, 60, 140, 140));

    const qreal ratio = devicePixelRatioF();
    // The icon is asked for in device pixels: at a ratio of 1.5 that is 60 for a 40 pixel place.
    const int side = qRound(40 * ratio);
    QPixmap icon = InstallerLook::appIcon().pixmap(QSize(side, side));
    if (!icon.isNull()) {
        icon.setDevicePixelRatio(ratio);
        painter.drawPixmap(QPoint(30, 32), icon);
    }

    QFont name = font();
    name.setPixelSize(20);
    name.setWeight(QFont::DemiBold);
    painter.setFont(name);
    painter.setPen(Qt::white);
    painter.drawText(QRect(86, 27, 320, 28), Qt::AlignLeft | Qt::AlignVCenter, productDisplayName());

    QFont tagline = font();
    tagline.setPixelSize(12);
    tagline.setWeight(QFont::Medium);
    painter.setFont(tagline);
    painter.setPen(InstallerLook::bannerTagline());
    painter.drawText(QRect(86, 55, 320, 18), Qt::AlignLeft | Qt::AlignVCenter, trSetup("setup.featureLine"));

    QFont pillFont = font();
    pillFont.setPixelSize(11);
    pillFont.setWeight(QFont::Medium);
    painter.setFont(pillFont);
    const QString version = QStringLiteral("v%1").arg(installerVersion());
    const QFontMetricsF metrics(pillFont);
    const qreal advance = metrics.horizontalAdvance(version);
    const qreal line = metrics.height();
    // The pill has 10 pixels of room at each side of the text and 4 above and below, and ends 28
    // pixels before the right edge. With w = 600 and an advance of 40 it runs from x = 512 to 572.
    const QRectF pill(w - 28 - (advance + 20), (h - (line + 8)) / 2, advance + 20, line + 8);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 36));
    // A radius of half the height makes both ends full half circles.
    painter.drawRoundedRect(pill, (line + 8) / 2, (line + 8) / 2);
    painter.setPen(Qt::white);
    painter.drawText(pill, Qt::AlignCenter, version);
}

} // namespace lmScreenSetup
