/*
 * Draws the product icon at the widget's top left corner in a 56 pixel square, asking for it in
 * device pixels so that it stays sharp on scaled screens. When no pixmap comes back, a rounded
 * square in the accent colour fills the same place.
 */
#include "BrandMarkWidget.h"

#include "InstallerLook.h"

#include <QIcon>
#include <QPainter>

namespace lmScreenSetup {

BrandMarkWidget::BrandMarkWidget(QWidget* parent) : QWidget(parent) {}

void BrandMarkWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const qreal ratio = devicePixelRatioF();
    const int side = qRound(56 * ratio);
    QPixmap icon = InstallerLook::appIcon().pixmap(QSize(side, side));
    if (icon.isNull()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(InstallerLook::accent());
        // Half a pixel of margin on each side keeps the 55 pixel square centred in the icon's 56.
        painter.drawRoundedRect(QRectF(0.5, 0.5, 55, 55), 14, 14);
        return;
    }
    icon.setDevicePixelRatio(ratio);
    painter.drawPixmap(QPoint(0, 0), icon);
}

} // namespace lmScreenSetup
