/*
 * Paints a small round dot whose opacity follows a phase between 0 and 1. Switching breathing on
 * starts the timer, each tick moves the phase in advance and asks for a repaint, and paintEvent
 * takes its colour from currentColor. Both setters return early when nothing changes, so repeated
 * calls cause no repaint and do not disturb a running cycle.
 */
#include "RecorderBreathingDot.h"

#include <QPainter>

namespace {
constexpr int kTickMs = 50;
// A tick of 50 ms and a step of 0.06 give a cycle of about 17 ticks, or 0.83 s.
constexpr float kPhaseStep = 0.06f;
constexpr int kDiameter = 8;
} // namespace

RecorderBreathingDot::RecorderBreathingDot(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("recorderBreathingDot"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(10, 24);
    setProperty("sessionStarted", false);
    m_timer.setInterval(kTickMs);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { advance(); });
}

void RecorderBreathingDot::setBreathing(bool breathing)
{
    if (breathing == m_breathing)
        return;
    m_breathing = breathing;
    setProperty("recordingActive", breathing);
    setProperty("breathing", breathing);
    if (breathing) {
        if (!m_timer.isActive())
            m_timer.start();
    } else {
        m_timer.stop();
        // The next breathing then begins at full opacity: phase 0 gives 0.35 + 0.65 = 1.
        m_phase = 0.0f;
    }
    update();
}

void RecorderBreathingDot::setSessionStarted(bool started)
{
    if (started == m_sessionStarted)
        return;
    m_sessionStarted = started;
    setProperty("sessionStarted", started);
    update();
}

void RecorderBreathingDot::advance()
{
    if (!m_breathing)
        return;
    m_phase += kPhaseStep;
    // Subtracting 1 keeps the remainder, so the cycle length stays even: 0.96 + 0.06 = 1.02 goes
    // on from 0.02.
    if (m_phase >= 1.0f)
        m_phase -= 1.0f;
    update();
}

QColor RecorderBreathingDot::currentColor() const
{
    if (m_breathing) {
        QColor colour = QColor::fromRgb(kRecorderIndicatorColor);
        colour.setAlphaF(0.35f + 0.65f * (1.0f - m_phase));
        return colour;
    }
    return QColor::fromRgb(m_sessionStarted ? kRecorderPausedCounterColor : kRecorderIdleCounterColor);
}

void RecorderBreathingDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(currentColor());
    const QRect area = contentsRect();
    painter.drawEllipse(QRect(area.x() + (area.width() - kDiameter) / 2, area.y() + (area.height() - kDiameter) / 2,
                              kDiameter, kDiameter));
}
