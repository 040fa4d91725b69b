#pragma once

#include <velkit/VelkitPillButton.h>
#include <velkit/velkit_export.h>

#include <QStringList>
#include <QWidget>

class QLabel;

// The badge beside a selection: a dark rounded plate holding the selection's position and size
// and a pill button that names the aspect preset and opens the preset bar. The capture's and the
// recorder's selections share it; the button is as wide as the widest preset name.
class VELKIT_EXPORT VelkitSizeBadge : public QWidget
{
public:
    // partHeight: the height of the size text and of the button, inside the 32-px plate.
    VelkitSizeBadge(const QStringList& presetNames, int partHeight, const VelkitPillButton::Look& look,
                    QWidget* parent = nullptr);

    // The plate's colour, for the bars that open from the badge.
    static QColor plateColour() { return QColor(0, 0, 0, 0xa6); }

    QLabel* sizeLabel() const { return m_sizeLabel; }
    QPushButton* presetButton() const { return m_presetButton; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_sizeLabel = nullptr;
    QPushButton* m_presetButton = nullptr;
};
