#pragma once

#include <QWidget>

class QLabel;
class RecorderBreathingDot;

// The tool bar's elapsed time: a state dot that breathes while recording, and the time as
// "01:02" or, past an hour, "01:02:05", in a label wide enough for the longer form so the bar
// keeps its width. The time's colour tells idle, recording and paused apart.
class RecorderDurationDisplay : public QWidget
{
    Q_OBJECT
public:
    explicit RecorderDurationDisplay(QWidget* parent);

    // After the style sheet: fixed sizes that hold against its minimum widths.
    void applyMetrics(int height);
    void setElapsedSeconds(int seconds);
    QString text() const;
    void updateToolTip(bool recording);
    // active: recording and not paused; started: a session runs (recording or paused).
    void showState(bool active, bool started);

    QLabel* label() const { return m_label; }
    RecorderBreathingDot* dot() const { return m_dot; }

private:
    RecorderBreathingDot* m_dot = nullptr;
    QLabel* m_label = nullptr;
};
