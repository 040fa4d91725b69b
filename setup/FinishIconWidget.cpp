/*
 * Paints a tick on two discs with fixed coordinates, both centred on (20, 20), so it is laid out
 * for a 40 pixel square and does not scale with the widget.
 */
#include "FinishIconWidget.h"

#include "InstallerLook.h"

#include <QPainter>

namespace lmScreenSetup {

FinishIconWidget::FinishIconWidget(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
}

void FinishIconWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xea, 0xf1, 0xfe));
    painter.drawEllipse(QRectF(1, 1, 38, 38));
    painter.setBrush(InstallerLook::accent());
    painter.drawEllipse(QRectF(8, 8, 24, 24));
    painter.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(QPointF(14.5, 20.5), QPointF(18.5, 24.5));
    // The tick is two separate lines that meet at (18.5, 24.5); the pen's round caps close the
    // corner there.
    painter.drawLine(QPointF(18.5, 24.5), QPointF(26, 16.5));
}

} // namespace lmScreenSetup
