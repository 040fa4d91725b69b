/*
 * Builds the option row and its size panel, and turns the user's picks into signals. A picked size
 * goes through emitFontSize, which updates the button and the panel's checks before it emits;
 * setCurrentStyle makes the same display calls for a style that came from elsewhere. Either kind
 * of pick closes the size panel.
 */
#include "SerialToolBar.h"

#include "ScreenshotStyle.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

SerialToolBar::SerialToolBar(QWidget* parent)
    : FontSizeOptionBar(parent)
{
    setObjectName(QStringLiteral("screenshotSerialToolBar"));
    QHBoxLayout* row = buildRow(QStringLiteral("screenshotSerialToolBarTopRow"));
    row->setAlignment(Qt::AlignVCenter);
    row->addWidget(buildSizeButton("screenshotSerialSizeButton"), 0, Qt::AlignVCenter);
    row->addWidget(makeSeparator(), 0, Qt::AlignVCenter);
    QWidget* colors = buildColorRow("backgroundColor", Qt::AlignVCenter, [this](const QColor& color) {
        setSizePanelVisible(false);
        emit backgroundColorSelected(color);
    });
    row->addWidget(colors, 0, Qt::AlignVCenter);
    buildSizePanel(QStringLiteral("screenshotSerialSizePanel"), "serialFontSize", [this](int size) {
        emitFontSize(size);
        setSizePanelVisible(false);
    });
    updateLayoutMargins();
    applyCaptureStyleSheet(this);
}

void SerialToolBar::emitFontSize(int size)
{
    // Sizes under 10 are raised to 10: 8 becomes 10, 16 stays 16.
    const int fontSize = size <= 10 ? 10 : size;
    setCurrentFontSizeValue(fontSize);
    setFontSizeButtonText(fontSize);
    refreshSizeButtonChecks();
    emit fontSizeSelected(fontSize);
}

void SerialToolBar::refreshColorSelection(const QColor& color)
{
    checkColorButton(colorButtons(), "backgroundColor", color);
}

void SerialToolBar::setCurrentStyle(int size, const QColor& color)
{
    // A size of 0 or less leaves the shown size as it was, while the colour is still updated.
    if (size > 0) {
        setCurrentFontSizeValue(size);
        setFontSizeButtonText(size);
        refreshSizeButtonChecks();
    }
    refreshColorSelection(color);
}
