#include "TableGrid.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

bool isEmptyShape(const TableGrid& grid)
{
    return grid.rows < 1 || grid.cols < 1;
}

// Each row's values joined with `separator`, rows joined with line feeds.
template<typename Transform>
QString joinRows(const TableGrid& grid, QLatin1String separator, Transform transform)
{
    const QList<QString> texts = grid.positionTexts();
    QStringList lines;
    lines.reserve(grid.rows);
    for (int r = 0; r < grid.rows; ++r) {
        QStringList values;
        values.reserve(grid.cols);
        for (int c = 0; c < grid.cols; ++c)
            values.append(transform(texts[qsizetype(r) * grid.cols + c]));
        lines.append(values.join(separator));
    }
    return lines.join(QLatin1Char('\n'));
}

QString markdownCellText(QString text)
{
    text.replace(QLatin1Char('|'), QLatin1String("\\|"));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QChar(0x2029), QLatin1Char(' '));
    return text;
}

// A spreadsheet opening a CSV file runs a value that starts with "=" or "@" as a formula
// (=HYPERLINK(...), =cmd|...), and one that starts with "+" or "-" unless the rest is a plain
// number. Such values get a leading apostrophe so they stay text; "-", "+86 138 0000" or -5 are
// written as they are.
bool looksLikeFormula(const QString& value)
{
    if (value.isEmpty())
        return false;
    const QChar first = value.front();
    if (first == QLatin1Char('=') || first == QLatin1Char('@'))
        return true;
    if (first != QLatin1Char('+') && first != QLatin1Char('-'))
        return false;
    static const QRegularExpression plainNumber(QStringLiteral("^[+-][0-9 .,%]*$"));
    return !plainNumber.match(value).hasMatch();
}

QString csvValue(const QString& text)
{
    QString value = looksLikeFormula(text) ? QLatin1Char('\'') + text : text;
    // A carriage return is quoted as well as a line feed: unquoted, readers take it for the
    // end of the record and split the row.
    if (value.contains(QLatin1Char('"')) || value.contains(QLatin1Char(','))
        || value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r'))) {
        value.replace(QLatin1Char('"'), QLatin1String("\"\""));
        value = QLatin1Char('"') + value + QLatin1Char('"');
    }
    return value;
}

} // namespace

QString TableGrid::textAt(int row, int col) const
{
    for (const TableCell& cell : cells) {
        if (cell.row == row && cell.col == col)
            return cell.text;
    }
    return {};
}

QList<QString> TableGrid::positionTexts() const
{
    if (rows < 1 || cols < 1)
        return {};
    QList<QString> texts(qsizetype(rows) * cols);
    QList<bool> taken(texts.size(), false);
    for (const TableCell& cell : cells) {
        if (cell.row < 0 || cell.row >= rows || cell.col < 0 || cell.col >= cols)
            continue;
        const qsizetype index = qsizetype(cell.row) * cols + cell.col;
        if (taken[index])
            continue;
        taken[index] = true;
        texts[index] = cell.text;
    }
    return texts;
}

QString TableGrid::tsv() const
{
    if (isEmptyShape(*this))
        return {};
    return joinRows(*this, QLatin1String("\t"), [](const QString& text) { return text; });
}

QString TableGrid::html() const
{
    if (isEmptyShape(*this))
        return {};
    const QList<QString> texts = positionTexts();
    QString out = QStringLiteral("<table>");
    for (int r = 0; r < rows; ++r) {
        out += QLatin1String("<tr>");
        for (int c = 0; c < cols; ++c)
            out += QLatin1String("<td>") + xmlEscape(texts[qsizetype(r) * cols + c]) + QLatin1String("</td>");
        out += QLatin1String("</tr>");
    }
    out += QLatin1String("</table>");
    return out;
}

QString TableGrid::markdown() const
{
    if (isEmptyShape(*this))
        return {};
    const QStringList rowLines =
        joinRows(*this, QLatin1String(" | "), markdownCellText).split(QLatin1Char('\n'));
    // Cell texts have no line feeds left, so splitting gives back exactly one line per row.
    QStringList dashes;
    for (int c = 0; c < cols; ++c)
        dashes.append(QStringLiteral("---"));
    QStringList lines;
    lines.reserve(rowLines.size() + 1);
    for (int r = 0; r < rowLines.size(); ++r) {
        lines.append(QLatin1String("| ") + rowLines[r] + QLatin1String(" |"));
        if (r == 0)
            lines.append(QLatin1String("| ") + dashes.join(QLatin1String(" | ")) + QLatin1String(" |"));
    }
    return lines.join(QLatin1Char('\n'));
}

QString TableGrid::csv() const
{
    if (isEmptyShape(*this))
        return {};
    return joinRows(*this, QLatin1String(","), csvValue);
}

QByteArray TableGrid::csvFileBytes() const
{
    QByteArray bytes("\xEF\xBB\xBF");
    const QString text = csv();
    if (!text.isEmpty())
        bytes += text.toUtf8() + '\n';
    return bytes;
}

QString xmlEscape(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    out.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    out.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    out.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    return out;
}

QString columnLetters(int number)
{
    QString letters;
    qint64 n = number;
    while (n > 0) {
        const qint64 b = n - 1;
        letters.prepend(QChar(u'A' + char16_t(b % 26)));
        n = b / 26;
    }
    return letters;
}
