#pragma once

#include <velkit/velkit_export.h>

#include <QColor>
#include <QPushButton>

// A flat option button on a dark bar: a rounded plate when checked, a fainter one under the
// mouse, and centred 12-px text. The capture's and the recorder's ratio choices share it.
class VELKIT_EXPORT VelkitPillButton : public QPushButton
{
public:
    struct Look
    {
        QColor checkedPlate{255, 255, 255, 0x58};
        QColor hoverPlate{255, 255, 255, 0x28};
        QColor checkedText{255, 255, 255};
        QColor text{255, 255, 255, 220};
        int textInset = 0; // on each side
        bool focusShowsHover = false;
    };

    VelkitPillButton(const QString& text, const Look& look, QWidget* parent = nullptr);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look;
};
