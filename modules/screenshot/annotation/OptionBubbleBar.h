#pragma once

#include "ScreenshotToolBarMetrics.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QButtonGroup;
class QLabel;
class QPushButton;

// The speech-bubble look every option bar of the capture tools shares: a light rounded body
// with a pointer on its top or bottom edge aimed at the tool's button, the margins that make
// room for that pointer, and the pieces several bars reuse (separators, palette swatches,
// dot icons, checkable icons).
class OptionBubbleBar : public QWidget
{
    Q_OBJECT

public:
    using BubbleArrowPlacement = ScreenshotToolBarMetrics::BubbleArrowPlacement;

    explicit OptionBubbleBar(QWidget* parent = nullptr);

    void setTopArrowVisible(bool visible);
    void setArrowPlacement(BubbleArrowPlacement placement);
    void setTopArrowTipX(double x);
    BubbleArrowPlacement arrowPlacement() const { return m_arrowPlacement; }
    double topArrowTipX() const { return m_topArrowTipX; }

    // Drawn once per key and process.
    static QIcon colorSwatchIcon(const QColor& color);
    static QIcon dotIcon(int diameter, const QColor& color);
    static QIcon cachedCheckableIcon(const QString& unchecked, const QString& checked);

signals:
    // The bar changed size; whoever places it places it again.
    void layoutChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    // One-row bars: the bar's own horizontal layout makes room for the pointer.
    virtual void updateLayoutMargins();

    QLabel* makeSeparator();
    // One checkable swatch button per palette colour, in palette order, all in `group`; each
    // carries the colour text under `property`.
    QList<QPointer<QPushButton>> makeColorButtons(QButtonGroup* group, const char* property);
    // Checks exactly the colour button whose colour equals `color`; others stay as the
    // exclusive group leaves them.
    static void checkColorButton(const QList<QPointer<QPushButton>>& buttons, const char* property,
                                 const QColor& color);

private:
    BubbleArrowPlacement m_arrowPlacement = BubbleArrowPlacement::NoArrow;
    double m_topArrowTipX = 20.0;
};
