#pragma once

#include "FontSizeOptionBar.h"

#include <QColor>

class QToolButton;

// The text tool's option bubble: bold and highlight, the font size, the palette colours.
class TextToolBar : public FontSizeOptionBar
{
    Q_OBJECT

public:
    explicit TextToolBar(QWidget* parent = nullptr);

    // Shows a stored style; emits nothing.
    void setCurrentStyle(bool bold, bool highlight, int size, const QColor& color);
    void emitFontSize(int size);
    void refreshColorSelection(const QColor& color);
    QToolButton* boldButton() const { return m_boldButton; }
    QToolButton* highlightButton() const { return m_highlightButton; }

signals:
    void boldToggled(bool enabled);
    void highlightToggled(bool enabled);
    void fontSizeSelected(int size);
    void textColorSelected(const QColor& color);

private:
    QToolButton* m_boldButton = nullptr;
    QToolButton* m_highlightButton = nullptr;
};
