/*
 * Lays out a dot and a text label in one row and keeps them in step with the recording. The
 * constructor creates both children in the idle look, applyMetrics pins their sizes, and after
 * that setElapsedSeconds changes the text while showState changes the dot, the colours and the
 * tool tips. No time is counted here: the caller passes in the seconds and the state.
 */
#include "RecorderDurationDisplay.h"

#include "RecorderBreathingDot.h"

#include <velkit/UiLanguage.h>
#include <velkit/VelkitStyle.h>

#include <QDebug>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>

namespace {

constexpr int kDotWidth = 10;
constexpr int kDurationSpacing = 4;

void applyDurationLabelColor(QLabel* label, const QColor& colour)
{
    if (!label) {
        qWarning() << "[ScreenRecorder] applyDurationLabelColor with null label";
        return;
    }
    QPalette palette = label->palette();
    // All three colour groups are set, so the colour stays the same when the window loses focus or
    // the label is disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setBrush(group, QPalette::WindowText, QBrush(colour));
        palette.setBrush(group, QPalette::Text, QBrush(colour));
    }
    label->setPalette(palette);
}

// Wide enough for "00:00:00", so the label and the bar keep their width when hours appear.
int durationLabelFixedWidth()
{
    // The width is measured in this font, not in the label's own, so a label drawn larger or
    // bolder would no longer be sure to fit.
    QFont font(defaultUiFontFamily());
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    return QFontMetrics(font).horizontalAdvance(QStringLiteral("00:00:00"));
}

} // namespace

RecorderDurationDisplay::RecorderDurationDisplay(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("recorderDurationContainer"));
    setAttribute(Qt::WA_Hover);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kDurationSpacing);
    layout->setAlignment(Qt::AlignVCenter);
    m_dot = new RecorderBreathingDot(this);
    layout->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_label = new QLabel(QStringLiteral("00:00"), this);
    m_label->setObjectName(QStringLiteral("recorderDurationLabel"));
    m_label->setAttribute(Qt::WA_Hover);
    applyDurationLabelColor(m_label, QColor::fromRgb(kRecorderIdleCounterColor));
    layout->addWidget(m_label, 0, Qt::AlignVCenter);
}

void RecorderDurationDisplay::applyMetrics(int height)
{
    const int labelWidth = durationLabelFixedWidth();
    // The sheet's own minimum width comes with the polish; polish first so ours holds.
    m_label->ensurePolished();
    m_label->setMinimumWidth(labelWidth);
    m_label->setMaximumWidth(labelWidth);
    m_label->setSizePolicy(QSizePolicy::Fixed, m_label->sizePolicy().verticalPolicy());
    m_dot->setFixedSize(kDotWidth, height);
    // The layout has no margins, so the total is exact: the label's width plus 10 for the dot and
    // 4 for the gap.
    setFixedSize(labelWidth + kDotWidth + kDurationSpacing, height);
    m_label->setFixedHeight(height);
}

void RecorderDurationDisplay::setElapsedSeconds(int seconds)
{
    // A negative count shows as 00:00.
    const int s = std::max(0, seconds);
    // Two digits are a minimum, not a limit. 3599 gives 59:59 and 3725 gives 01:02:05.
    const QString text = s >= 3600 ? QStringLiteral("%1:%2:%3")
                                         .arg(s / 3600, 2, 10, QLatin1Char('0'))
                                         .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
                                         .arg(s % 60, 2, 10, QLatin1Char('0'))
                                   : QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
    m_label->setText(text);
}

QString RecorderDurationDisplay::text() const
{
    return m_label->text();
}

void RecorderDurationDisplay::updateToolTip(bool recording)
{
    const QString tip = UiLanguage::tr(recording ? "recorder.recording" : "recorder.duration");
    // The container and both children get the same tip, so it reads the same wherever the pointer
    // rests.
    for (QWidget* widget : {static_cast<QWidget*>(this), static_cast<QWidget*>(m_label), static_cast<QWidget*>(m_dot)})
        widget->setToolTip(tip);
}

void RecorderDurationDisplay::showState(bool active, bool started)
{
    m_dot->setBreathing(active);
    m_dot->setSessionStarted(started);
    updateToolTip(active);
    // Active is tested first, so the paused colour appears just for a session that has started and
    // is not active.
    applyDurationLabelColor(m_label, QColor::fromRgb(active    ? kRecorderIndicatorColor
                                                     : started ? kRecorderPausedCounterColor
                                                               : kRecorderIdleCounterColor));
    m_label->setProperty("recordingActive", active);
    m_label->setProperty("sessionStarted", started);
}
