/*
 * Fills the whole widget with borderless black at about 65% opacity (166 of 255), rounding the
 * corners.
 */
#include "LongScreenshotSizeBadgeWidget.h"

#include <QPainter>

void LongScreenshotSizeBadgeWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 166));
    painter.drawRoundedRect(QRectF(rect()), 5, 5);
}
