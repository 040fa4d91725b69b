/*
 * Declares a widget that offers a fixed set of presets by id and carries a movable pointer on its
 * top or bottom edge.
 */
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QPushButton;

// The small dark bubble of aspect-ratio presets (free, 16:9, 4:3, 1:1) that opens from the
// size badge's ratio trigger.
class SelectAreaAspectRatioToolBar : public QWidget
{
    Q_OBJECT

public:
    // Same values as ScreenshotToolBarMetrics::BubbleArrowPlacement but a type of its own, so
    // passing one for the other needs a cast.
    enum class ArrowPlacement : int { NoArrow = 0, ArrowTop = 1, ArrowBottom = 2 };

    explicit SelectAreaAspectRatioToolBar(QWidget* parent = nullptr);
    ~SelectAreaAspectRatioToolBar() override;

    void setCurrentPreset(int presetId);
    void setArrowPlacement(ArrowPlacement placement);
    // Takes x in the bar's own coordinates; arrowTipX() returns the limited value.
    void setArrowTipX(double x);
    ArrowPlacement arrowPlacement() const { return m_arrowPlacement; }
    double arrowTipX() const { return m_arrowTipX; }
    const QList<QPointer<QPushButton>>& optionButtons() const { return m_optionButtons; }

signals:
    void presetSelected(int presetId);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateLayoutMargins();

    // A QPointer turns null when its button is deleted, so loops check each entry.
    QList<QPointer<QPushButton>> m_optionButtons;
    ArrowPlacement m_arrowPlacement = ArrowPlacement::ArrowTop;
    double m_arrowTipX = 20.0;
};
