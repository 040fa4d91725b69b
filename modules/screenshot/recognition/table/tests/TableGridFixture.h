/*
 * Builds ready grids for tests from short cell lists; oneRow turns a list of texts into cells of
 * row 0 and hands them to makeGrid.
 */
#pragma once

#include "TableGrid.h"

#include <QList>
#include <QStringList>

// Grids for the tests, written as a list of cells.
struct CellInput
{
    int row;
    int col;
    QString text;
    int rowSpan = 1;
    int colSpan = 1;
};

// Cells keep the order given and are not checked, so a test can pass duplicates, gaps or positions
// outside the grid.
inline TableGrid makeGrid(int rows, int cols, const QList<CellInput>& inputs)
{
    TableGrid grid;
    grid.rows = rows;
    grid.cols = cols;
    grid.ready = true;
    for (const CellInput& input : inputs) {
        TableCell cell;
        cell.row = input.row;
        cell.col = input.col;
        cell.rowSpan = input.rowSpan;
        cell.colSpan = input.colSpan;
        cell.text = input.text;
        grid.cells.append(cell);
    }
    return grid;
}

// A row of one-cell-per-column texts.
inline TableGrid oneRow(const QStringList& texts)
{
    QList<CellInput> inputs;
    for (int c = 0; c < texts.size(); ++c)
        inputs.append({0, c, texts[c]});
    return makeGrid(1, int(texts.size()), inputs);
}
