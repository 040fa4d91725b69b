#pragma once

#include <QByteArray>
#include <QString>

struct TableGrid;

// Stores the grid as a one-sheet .xlsx file: five SpreadsheetML parts in a ZIP archive of stored
// (uncompressed) entries, every position of the grid a cell with an inline string. Returns true
// once the whole archive reached the file; otherwise false with the failure text in `error`
// (when given): "保存路径无效" for an empty path, "无法写入表格文件" when the file cannot be
// opened or written in full.
bool writeTableXlsx(const QString& path, const TableGrid& grid, QString* error);

// The bytes of that file; empty when the archive could not be built.
QByteArray tableXlsxBytes(const TableGrid& grid);
