/*
 * Paints a white tick on a filled accent-coloured circle. The coordinates are fixed for a 72 by 72
 * widget: the circle spans 2 to 70, which leaves a margin of 2 all round.
 */
#include "SuccessBadgeWidget.h"

#include "InstallerLook.h"

#include <QPainter>

namespace lmScreenSetup {

SuccessBadgeWidget::SuccessBadgeWidget(QWidget* parent) : QWidget(parent) {}

void SuccessBadgeWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(InstallerLook::accent());
    painter.drawEllipse(QRectF(2, 2, 68, 68));
    painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(QPointF(22, 37), QPointF(32, 47));
    painter.drawLine(QPointF(32, 47), QPointF(51, 26));
}

} // namespace lmScreenSetup
