#pragma once

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>

// One cell of a recognised table, anchored at its top-left position.
struct TableCell
{
    qint32 row = 0;
    qint32 col = 0;
    qint32 rowSpan = 1;
    qint32 colSpan = 1;
    QRectF rect; // in pixels of the recognised image; null when there is no box
    QString text;
};

// A recognised table as a plain value, and its text renderings. Every rendering reads a
// position through textAt(), so a position covered by another cell's span reads as empty.
struct TableGrid
{
    qint32 rows = 0;
    qint32 cols = 0;
    QList<TableCell> cells; // decoding order
    QString error;          // empty on success, else a text for the user
    bool ready = false;     // false only when the recognition resources failed to load

    // The text of the first cell anchored at (row, col); empty when none is.
    QString textAt(int row, int col) const;
    // The texts of all rows x cols positions, row-major, gathered in one pass over the cells.
    QList<QString> positionTexts() const;

    QString tsv() const;
    QString html() const;
    QString markdown() const;
    // Comma-separated values for spreadsheets: quoted where a value holds a separator or
    // quote, and with formula-looking values defused (see TableGrid.cpp).
    QString csv() const;
    // The bytes of a CSV file: a UTF-8 byte-order mark, csv() in UTF-8 and a closing line feed
    // when there is any text. Spreadsheet programs need the mark to read the file as UTF-8.
    QByteArray csvFileBytes() const;
};

// &, <, > and the double quote as entities, in that order; everything else unchanged.
QString xmlEscape(const QString& text);

// Spreadsheet column letters of a 1-based column number: 1 is A, 26 is Z, 27 is AA.
// Empty for numbers below 1.
QString columnLetters(int number);
