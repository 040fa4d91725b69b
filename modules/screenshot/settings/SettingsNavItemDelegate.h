#pragma once

#include <QFont>
#include <QRect>
#include <QStringList>
#include <QStyledItemDelegate>

namespace SettingsUi {

// Paints a navigation entry: a soft plate when selected or hovered, the key's icon and the text.
// An entry too long for the fixed column is shown whole: on two lines in a taller row where it
// has a blank to break at, else a little smaller.
class SettingsNavItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // How an entry's text is set inside its text rectangle.
    struct TextLayout
    {
        QFont font;
        QStringList lines;
        bool whole = false; // false: nothing fitted and the one line is elided
    };

    using QStyledItemDelegate::QStyledItemDelegate;
    ~SettingsNavItemDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Where an entry's text goes inside its row: after the padding, icon and gap.
    static QRect textRect(const QRect& itemRect);
    static TextLayout layoutText(const QString& text, const QFont& font, int width);
};

} // namespace SettingsUi
