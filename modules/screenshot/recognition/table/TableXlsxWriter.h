#pragma once

#include <QByteArray>
#include <QString>

struct TableGrid;

// Stores the grid as a one-sheet .xlsx file: five SpreadsheetML parts in a ZIP archive of stored
// (uncompressed) entries, every position of the grid a cell with an inline string, written by the
// program's one file writer. Returns true once the whole archive reached the file; otherwise false
// with the failure text in the UI language in `error` (when given): "tableOcr.pathInvalid" for an
// empty path, "tableOcr.writeFailed" with the cause when the file cannot be written in full.
bool writeTableXlsx(const QString& path, const TableGrid& grid, QString* error);

// The bytes of that file; empty when the archive could not be built.
QByteArray tableXlsxBytes(const TableGrid& grid);
