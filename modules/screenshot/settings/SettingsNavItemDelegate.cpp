#include "SettingsNavItemDelegate.h"

#include "SettingsNavIcon.h"

#include <QDebug>
#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

namespace SettingsUi {

SettingsNavItemDelegate::~SettingsNavItemDelegate() = default;

QRect SettingsNavItemDelegate::textRect(const QRect& r)
{
    // 6 px padding, a 16 px icon, a 5 px gap, the text, 6 px padding.
    const int textLeft = r.left() + 6 + 16 + 5;
    return QRect(textLeft, r.top(), qMax(0, r.right() - 6 - textLeft), r.height());
}

void SettingsNavItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    if (!painter) {
        qWarning() << "[Screenshot] SettingsNavItemDelegate::paint aborted: painter is null";
        return;
    }
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    const QRect r = opt.rect;
    const bool selected = opt.state.testFlag(QStyle::State_Selected);
    const bool hovered = opt.state.testFlag(QStyle::State_MouseOver);
    if (selected || hovered) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(41, 115, 240, selected ? 31 : 15));
        painter->drawRoundedRect(QRectF(r.left() + 0.5, r.top() + 0.5, r.width() - 1, r.height() - 1), 7, 7);
    }

    const int centre = (r.top() + r.bottom()) / 2;
    const QRect iconRect(r.left() + 6, centre - 8, 16, 16);
    const QColor colour(0x15, 0x24, 0x3b);
    const double ratio = opt.widget ? opt.widget->devicePixelRatioF() : 1.0;
    paintSettingsNavIcon(painter, iconRect, index.data(Qt::UserRole).toString(), colour, ratio);

    const QRect textRect = SettingsNavItemDelegate::textRect(r);
    painter->setPen(colour);
    painter->setFont(opt.font);
    // A label wider than the column ends in an ellipsis rather than being cut mid-letter.
    const QString text = QFontMetrics(opt.font).elidedText(opt.text, Qt::ElideRight, textRect.width());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text);
    painter->restore();
}

} // namespace SettingsUi
