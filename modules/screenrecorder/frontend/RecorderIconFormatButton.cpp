/*
 * Draws a square button with an icon centred over its styled background. Clicks and the
 * interaction flag come from the base class; painting reads the flag to decide whether the icon is
 * faded.
 */
#include "RecorderIconFormatButton.h"

#include <QPainter>
#include <QPixmap>
#include <QStyleOption>

namespace {
constexpr int kButtonSide = 24;
constexpr int kIconSide = 16;
constexpr qreal kDisabledOpacity = 0.45;
} // namespace

RecorderIconFormatButton::RecorderIconFormatButton(const QString& objectName, const QString& iconPath,
                                                   QWidget* parent)
    : RecorderFormatButton(objectName, parent), m_iconPath(iconPath)
{
    setFixedSize(kButtonSide, kButtonSide);
    setInteractionEnabled(true);
}

void RecorderIconFormatButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    option.rect = rect();
    // This override replaces the default painting, so the style has to be asked for the background
    // here, before the icon goes on top.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);

    // A missing icon leaves an empty square: the button then shows only its background.
    const QPixmap source(m_iconPath);
    QPixmap icon(kIconSide, kIconSide);
    icon.fill(Qt::transparent);
    if (!source.isNull()) {
        // The proportions are kept and the rest stays transparent: a 32 by 16 source becomes 16 by
        // 8 and is drawn at 0, 4.
        const QPixmap scaled = source.scaled(kIconSide, kIconSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter iconPainter(&icon);
        iconPainter.drawPixmap((kIconSide - scaled.width()) / 2, (kIconSide - scaled.height()) / 2, scaled);
    }
    if (!isInteractionEnabled())
        painter.setOpacity(kDisabledOpacity);
    // Without margins the icon starts at (24 - 16) / 2 = 4 on both axes.
    const QRect area = contentsRect();
    painter.drawPixmap(area.x() + (area.width() - kIconSide) / 2, area.y() + (area.height() - kIconSide) / 2, icon);
}
