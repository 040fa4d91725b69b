#pragma once

#include <QStyledItemDelegate>

// Paints the cells of the table window's grid: white or light-blue fill, a hairline under each
// row, the selected first-column cell in blue, status words in the last column in green.
class TableCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
