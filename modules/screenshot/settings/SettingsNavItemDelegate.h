#pragma once

#include <QRect>
#include <QStyledItemDelegate>

namespace SettingsUi {

// Paints a navigation entry: a soft plate when selected or hovered, the key's icon and the text.
class SettingsNavItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    ~SettingsNavItemDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Where an entry's text goes inside its row: after the padding, icon and gap.
    static QRect textRect(const QRect& itemRect);
};

} // namespace SettingsUi
