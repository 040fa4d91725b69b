#include "UninstallStyledCheckBox.h"

#include "InstallerLook.h"

#include <QPainter>
#include <QStyleOptionButton>

namespace lmScreenSetup {

UninstallStyledCheckBox::UninstallStyledCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent)
{
    setObjectName(QStringLiteral("uninstallStyledCheckBox"));
    setCursor(Qt::PointingHandCursor);
}

void UninstallStyledCheckBox::paintEvent(QPaintEvent*)
{
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect indicator = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    const QRect contents = style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    if (isChecked()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(enabled ? InstallerLook::accent() : QColor(0xb8, 0xbc, 0xc4));
        painter.drawRoundedRect(QRectF(indicator), 4, 4);
        painter.setPen(QPen(enabled ? QColor(Qt::white) : QColor(0xf3, 0xf4, 0xf6), 1.8, Qt::SolidLine,
                            Qt::RoundCap, Qt::RoundJoin));
        const int middle = (indicator.top() + indicator.bottom()) / 2;
        const QPointF corner(indicator.left() + 7.5, indicator.bottom() - 4.5);
        painter.drawLine(QPointF(indicator.left() + 4, middle + 0.5), corner);
        painter.drawLine(corner, QPointF(indicator.right() - 3.5, indicator.top() + 5.5));
    } else {
        const QRectF box = QRectF(indicator).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(enabled ? QColor(Qt::white) : QColor(0xed, 0xf2, 0xf8));
        painter.drawRoundedRect(box, 4, 4);
        QPen outline(enabled ? QColor(0xc4, 0xce, 0xdb) : QColor(0xd5, 0xde, 0xeb), 1);
        outline.setCosmetic(true);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(outline);
        painter.drawRoundedRect(box, 4, 4);
    }
    QFont label = font();
    label.setPixelSize(14);
    label.setWeight(QFont::Normal);
    painter.setFont(label);
    painter.setPen(enabled ? QColor(0x1f, 0x29, 0x37) : QColor(0xb8, 0xc2, 0xd1));
    painter.drawText(contents, Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace lmScreenSetup
