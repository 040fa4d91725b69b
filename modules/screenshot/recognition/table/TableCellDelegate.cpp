/*
 * Paints a cell in layers: background, hairline, then the text in a font and colour chosen from
 * selection, column and content. An index without a valid row, column or model goes to the base
 * class instead.
 */
#include "TableCellDelegate.h"

#include "TableResultPanel.h"

#include <velkit/VelkitStyle.h>

#include <QPainter>

void TableCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!painter || index.row() < 0 || index.column() < 0 || !index.model()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const bool selected = opt.state & QStyle::State_Selected;
    painter->save();
    painter->fillRect(opt.rect, QColor(selected ? "#F0F5FF" : "#FFFFFF"));
    // QRect::bottom() is the last row of pixels inside the rectangle, so the line stays within the
    // cell.
    painter->fillRect(QRect(opt.rect.left(), opt.rect.bottom(), opt.rect.width(), 1), QColor("#E2E8F0"));
    QFont font(defaultUiFontFamily());
    font.setPixelSize(12);
    const QString text = index.data(Qt::DisplayRole).toString();
    const int lastColumn = index.model()->columnCount() - 1;
    QColor color("#1A2233");
    font.setWeight(QFont::Normal);
    // Tested before the status rule, so in a one-column table a selected status cell is blue, not
    // green.
    if (selected && index.column() == 0) {
        font.setWeight(QFont::DemiBold);
        color = QColor("#0153E5");
    } else if (index.column() == lastColumn && TableResultPanel::isStatusCellText(text)) {
        font.setWeight(QFont::Medium);
        color = QColor("#10B981");
    }
    painter->setFont(font);
    painter->setPen(color);
    painter->drawText(opt.rect.adjusted(10, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    painter->restore();
}
