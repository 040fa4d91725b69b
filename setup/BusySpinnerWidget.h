#pragma once

#include <QWidget>

class QTimer;

namespace lmScreenSetup {

// A small turning arc; it turns only while it is visible.
class BusySpinnerWidget : public QWidget
{
    Q_OBJECT

public:
    explicit BusySpinnerWidget(QWidget* parent = nullptr);

    int angle() const { return m_angle; }
    bool isTurning() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* m_timer = nullptr;
    int m_angle = 0;
};

} // namespace lmScreenSetup
