/*
 * Draws a three-quarter arc turning over a pale ring, each timer tick advancing the angle and
 * asking for a repaint; the constructor leaves the timer stopped.
 */
#include "OcrBusySpinner.h"

#include <QPainter>
#include <QPointer>

OcrBusySpinner::OcrBusySpinner(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(14, 14);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(16);
    const QPointer<OcrBusySpinner> guard(this);
    QObject::connect(&m_timer, &QTimer::timeout, this, [guard] {
        if (!guard)
            return;
        // Thirty ticks make a turn, about half a second at 16 ms; 348 + 12 wraps to 0.
        guard->m_angle = (guard->m_angle + 12) % 360;
        guard->update();
    });
}

OcrBusySpinner::~OcrBusySpinner()
{
    m_timer.stop();
}

void OcrBusySpinner::resetAngle()
{
    m_angle = 0;
    update();
}

void OcrBusySpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r(2, 2, width() - 4, height() - 4);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(191, 219, 254), 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawEllipse(r);
    painter.setPen(QPen(QColor(1, 83, 229), 2, Qt::SolidLine, Qt::RoundCap));
    // Qt takes sixteenths of a degree, counterclockwise positive: the minus makes a growing angle
    // turn clockwise.
    painter.drawArc(r, -16 * m_angle, 270 * 16);
}
