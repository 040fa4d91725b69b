/*
 * Clears the widget to transparent, then draws the bordered box over it.
 */
#include "LongScreenshotToolBarWidget.h"

#include <QPainter>

void LongScreenshotToolBarWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Source mode replaces pixels; blending transparent over them would change nothing.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setPen(QPen(QColor(0xd6, 0xd6, 0xd6), 1));
    painter.setBrush(Qt::white);
    // One less each way keeps the right and bottom border inside the widget.
    painter.drawRoundedRect(QRectF(0, 0, width() - 1, height() - 1), 5, 5);
}
