#pragma once

#include "OptionBubbleBar.h"

#include <functional>

class QHBoxLayout;

// An option bubble of two rows: its controls above, and below them, when opened from the
// size button, a panel of eight font sizes. The text and the numbered-marker bars are this.
class FontSizeOptionBar : public OptionBubbleBar
{
    Q_OBJECT

public:
    explicit FontSizeOptionBar(QWidget* parent = nullptr);

    void setSizePanelVisible(bool visible);
    bool isSizePanelVisible() const { return m_sizePanelVisible; }
    void setFontSizeButtonText(int size);
    void refreshSizeButtonChecks();
    int currentFontSize() const { return m_currentFontSize; }
    QPushButton* sizeButton() const { return m_sizeButton; }
    QWidget* sizePanel() const { return m_sizePanel; }
    const QList<QPointer<QPushButton>>& sizeButtons() const { return m_sizeButtons; }

protected:
    void updateLayoutMargins() override;
    // The main row: a plain widget with its own horizontal layout, first item of the bar.
    QHBoxLayout* buildRow(const QString& rowName);
    // The size button, created inside the row; a click opens or closes the panel.
    QPushButton* buildSizeButton(const char* marker);
    // The panel under the row; `chosen` runs with the size of a clicked panel button.
    void buildSizePanel(const QString& objectName, const char* sizeProperty, const std::function<void(int)>& chosen);
    void setCurrentFontSizeValue(int size) { m_currentFontSize = size; }
    // The palette buttons in a container of their own inside the row; `chosen` runs with the
    // colour of a clicked button.
    QWidget* buildColorRow(const char* property, Qt::Alignment buttonAlignment,
                           const std::function<void(const QColor&)>& chosen);

public:
    const QList<QPointer<QPushButton>>& colorButtons() const { return m_colorButtons; }

private:
    QWidget* m_row = nullptr;
    QPushButton* m_sizeButton = nullptr;
    QWidget* m_sizePanel = nullptr;
    QList<QPointer<QPushButton>> m_sizeButtons;
    QList<QPointer<QPushButton>> m_colorButtons;
    const char* m_sizeProperty = "";
    int m_currentFontSize = 16;
    bool m_sizePanelVisible = false;
};
