#pragma once

#include "OptionBubbleBar.h"

#include <QColor>

// The option bubble of the outline tools (rectangle, ellipse, arrow, pen): three stroke widths
// and the palette colours.
class RectToolBar : public OptionBubbleBar
{
    Q_OBJECT

public:
    explicit RectToolBar(QWidget* parent = nullptr);

    // Shows a stored style; emits nothing.
    void setCurrentStroke(int width, const QColor& color);
    const QList<QPointer<QPushButton>>& strokeWidthButtons() const { return m_strokeWidthButtons; }
    const QList<QPointer<QPushButton>>& colorButtons() const { return m_colorButtons; }
    QColor currentColor() const { return m_currentColor; }

signals:
    void strokeWidthSelected(int width);
    void strokeColorSelected(const QColor& color);

private:
    void refreshStrokeWidthButtons();

    QList<QPointer<QPushButton>> m_strokeWidthButtons;
    QList<QPointer<QPushButton>> m_colorButtons;
    QColor m_currentColor = QColor(0xef, 0x44, 0x44);
};
