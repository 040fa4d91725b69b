#pragma once

#include <QRgb>
#include <QTimer>
#include <QWidget>

// Colours of the recorder tool bar's state dot and elapsed time.
inline constexpr QRgb kRecorderIndicatorColor = 0xffb00f38;     // recording
inline constexpr QRgb kRecorderPausedCounterColor = 0xfffbc31f; // started, not recording now
inline constexpr QRgb kRecorderIdleCounterColor = 0xff1f2328;   // no session

// The state dot of the recorder tool bar: it breathes (fades from full to 35 % and jumps
// back) while recording, and is steady otherwise. The tool bar sets the flags and runs the
// timer.
class RecorderBreathingDot : public QWidget
{
public:
    explicit RecorderBreathingDot(QWidget* parent);

    void setBreathing(bool breathing);
    bool isBreathing() const { return m_breathing; }
    void setSessionStarted(bool started);
    bool isSessionStarted() const { return m_sessionStarted; }

    // The colour and opacity the dot paints now.
    QColor currentColor() const;
    // One step of the animation, as a tick of the timer makes it.
    void advance();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer m_timer;
    float m_phase = 0.0f;
    bool m_breathing = false;
    bool m_sessionStarted = false;
};
