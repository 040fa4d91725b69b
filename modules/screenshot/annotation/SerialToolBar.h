#pragma once

#include "FontSizeOptionBar.h"

#include <QColor>

// The numbered-marker tool's option bubble: the number's font size and the marker's fill.
class SerialToolBar : public FontSizeOptionBar
{
    Q_OBJECT

public:
    explicit SerialToolBar(QWidget* parent = nullptr);

    // Shows a stored style; emits nothing.
    void setCurrentStyle(int size, const QColor& color);
    void emitFontSize(int size);
    void refreshColorSelection(const QColor& color);

signals:
    void fontSizeSelected(int size);
    void backgroundColorSelected(const QColor& color);
};
