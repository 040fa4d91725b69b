/*
 * Animates an arc with a timer that the widget's own show and hide events start and stop, so a
 * hidden spinner causes no wake-ups. Each tick moves the angle on and asks for a repaint, which
 * draws the arc at that angle. Hiding keeps the angle, and the next show goes on from there.
 */
#include "BusySpinnerWidget.h"

#include "InstallerLook.h"

#include <QPainter>
#include <QTimer>

namespace lmScreenSetup {

BusySpinnerWidget::BusySpinnerWidget(QWidget* parent) : QWidget(parent), m_timer(new QTimer(this))
{
    m_timer->setInterval(40);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // 12 degrees every 40 ms makes 30 steps, about 1.2 seconds, for a full turn; 348 + 12
        // wraps to 0.
        m_angle = (m_angle + 12) % 360;
        update();
    });
}

bool BusySpinnerWidget::isTurning() const
{
    return m_timer->isActive();
}

void BusySpinnerWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(8, 8);
    painter.rotate(m_angle);
    painter.setPen(QPen(InstallerLook::accent(), 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree: the arc starts at 40 degrees and spans 260,
    // leaving a gap of 100.
    painter.drawArc(QRectF(-6, -6, 12, 12), 40 * 16, 260 * 16);
}

void BusySpinnerWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_timer->isActive())
        m_timer->start();
    update();
}

void BusySpinnerWidget::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
    update();
}

} // namespace lmScreenSetup
