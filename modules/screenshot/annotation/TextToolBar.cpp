/*
 * Builds the text tool's row of controls on top of FontSizeOptionBar and turns what the user does
 * there into signals. The toggles and colours close the size panel before they emit, while a
 * chosen size goes through emitFontSize first and the panel closes after it. A stored style takes
 * the opposite way: setCurrentStyle puts it into the same controls and emits nothing. Both ways
 * share the base class's helpers for the shown size and its check marks.
 */
#include "TextToolBar.h"

#include "ScreenshotLanguage.h"
#include "ScreenshotStyle.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

TextToolBar::TextToolBar(QWidget* parent)
    : FontSizeOptionBar(parent)
{
    setObjectName(QStringLiteral("screenshotTextToolBar"));
    QHBoxLayout* row = buildRow(QString());
    QWidget* rowWidget = row->parentWidget();
    const auto makeToggle = [rowWidget](const char* name, const char* text, const char* tooltip) {
        auto* button = new QToolButton(rowWidget);
        button->setObjectName(QLatin1String(name));
        button->setText(QLatin1String(text));
        button->setCheckable(true);
        button->setToolTip(ScreenshotLanguage::trSettings(tooltip));
        button->setCursor(Qt::PointingHandCursor);
        return button;
    };
    m_boldButton = makeToggle("textBoldButton", "B", "toolbar.bold");
    m_highlightButton = makeToggle("textHighlightButton", "H", "toolbar.highlight");
    row->addWidget(m_boldButton);
    row->addWidget(m_highlightButton);
    // toggled also fires when code calls setChecked, which is why setCurrentStyle has to block it.
    connect(m_boldButton, &QToolButton::toggled, this, [this](bool checked) {
        setSizePanelVisible(false);
        emit boldToggled(checked);
    });
    connect(m_highlightButton, &QToolButton::toggled, this, [this](bool checked) {
        setSizePanelVisible(false);
        emit highlightToggled(checked);
    });
    row->addWidget(makeSeparator());
    row->addWidget(buildSizeButton("screenshotTextSizeButton"), 0, Qt::AlignVCenter);
    row->addWidget(makeSeparator());
    QWidget* colors = buildColorRow("textColor", Qt::Alignment(), [this](const QColor& color) {
        setSizePanelVisible(false);
        refreshColorSelection(color);
        emit textColorSelected(color);
    });
    row->addWidget(colors, 0, Qt::AlignVCenter);
    buildSizePanel(QStringLiteral("screenshotTextSizePanel"), "textFontSize", [this](int size) {
        emitFontSize(size);
        setSizePanelVisible(false);
    });
    applyCaptureStyleSheet(this);
}

void TextToolBar::emitFontSize(int size)
{
    // Anything under 9 becomes 8, zero and negatives included: 5 gives 8, 9 stays 9. No upper
    // limit is set here.
    const int fontSize = size < 9 ? 8 : size;
    setCurrentFontSizeValue(fontSize);
    setFontSizeButtonText(fontSize);
    refreshSizeButtonChecks();
    emit fontSizeSelected(fontSize);
}

void TextToolBar::refreshColorSelection(const QColor& color)
{
    checkColorButton(colorButtons(), "textColor", color);
}

void TextToolBar::setCurrentStyle(bool bold, bool highlight, int size, const QColor& color)
{
    // blockSignals returns the earlier state, and that is what gets restored below, so a block set
    // by the caller survives.
    const bool boldBlocked = m_boldButton->blockSignals(true);
    const bool highlightBlocked = m_highlightButton->blockSignals(true);
    m_boldButton->setChecked(bold);
    m_highlightButton->setChecked(highlight);
    // A size of zero or less leaves the shown size as it was.
    if (size > 0) {
        setCurrentFontSizeValue(size);
        setFontSizeButtonText(size);
        refreshSizeButtonChecks();
    }
    refreshColorSelection(color);
    m_highlightButton->blockSignals(highlightBlocked);
    m_boldButton->blockSignals(boldBlocked);
}
