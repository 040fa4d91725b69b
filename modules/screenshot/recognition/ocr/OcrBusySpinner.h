#pragma once

#include <QTimer>
#include <QWidget>

// The small turning arc in the OCR window's status line while the engine works.
class OcrBusySpinner : public QWidget
{
public:
    explicit OcrBusySpinner(QWidget* parent = nullptr);
    ~OcrBusySpinner() override;

    QTimer& timer() { return m_timer; }
    int angle() const { return m_angle; }
    void resetAngle();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_angle = 0;
    QTimer m_timer;
};
