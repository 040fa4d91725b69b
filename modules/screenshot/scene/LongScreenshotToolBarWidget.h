#pragma once

#include <QWidget>

// The long screenshot's tool-bar window: a white rounded strip with a thin grey border on a
// transparent window.
class LongScreenshotToolBarWidget : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};
