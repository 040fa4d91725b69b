#pragma once

#include "TableGrid.h"

#include <QList>
#include <QRectF>
#include <QString>

// Places recognised text lines (box and text at the same index, image pixels) into the cells of
// a decoded grid: a line goes to the smallest cell holding its centre, else to the cell it overlaps
// best when that overlap (intersection over union) is at least 0.05, else nowhere. A cell's texts
// are joined with one space in the given order, and a cell that received lines takes the union of
// their boxes as its rectangle.
void assignTextBoxesToTableCells(TableGrid* grid, const QList<QRectF>& boxes, const QList<QString>& texts);
