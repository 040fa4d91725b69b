#pragma once

#include <QWidget>

// The size badge above the long screenshot's preview: a dark translucent rounded box.
class LongScreenshotSizeBadgeWidget : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};
