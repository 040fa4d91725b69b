/*
 * Replays a table model's per-step scores as table tokens and lays the resulting cells out on a
 * grid. decodeSlaNetStructure picks the best class of each step, looks its token up in the
 * vocabulary and lets row and cell tokens move a row index and a column cursor. Occupancy
 * remembers which positions earlier spans cover, so later cells slide past them. A cell's box is
 * read from the location output at the step of its opening token. The vocabulary must be in class
 * order, markers included, because a class number is used directly as an index.
 */
#include "TableStructureDecoding.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

const QString kNoTable = QString::fromUtf8("未识别到表格");
// A decoding with more steps than this is rejected whole, not cut short.
constexpr int kMaxSteps = 512;
// No table has more rows or columns than its decoding has steps. Spans and positions are kept
// within this side, so a model cannot ask for a huge grid or overflow a position.
constexpr int kMaxGridSide = kMaxSteps;
constexpr int kMaxClasses = 256;
constexpr int kRecordedTokens = 32;

// The comparison is strict, so the lowest index wins a tie: scores 0.2, 0.7, 0.7 give class 1.
// Needs at least one class.
int bestClass(const float* scores, int classes)
{
    int best = 0;
    for (int v = 1; v < classes; ++v) {
        if (scores[v] > scores[best])
            best = v;
    }
    return best;
}

// An index outside the vocabulary gives an empty string, which matches no table token, so the main
// loop passes over that step.
QString tokenAt(const QList<QString>& vocabulary, int index)
{
    return index >= 0 && index < vocabulary.size() ? vocabulary.at(index) : QString();
}

// Which positions a cell already covers, through its anchor or a span. Rows and columns grow on
// demand.
class Occupancy
{
public:
    bool marked(int row, int col) const
    {
        if (row < 0 || row >= int(m_rows.size()))
            return false;
        const std::vector<quint8>& flags = m_rows[size_t(row)];
        return col >= 0 && col < int(flags.size()) && flags[size_t(col)];
    }

    bool hasRow(int row) const { return row >= 0 && row < int(m_rows.size()); }

    // The column where a new row starts. If row 0 holds a cell in column 0 with rowspan 2, row 1
    // starts at column 1. The loop ends because positions past the stored flags count as free.
    int firstFree(int row) const
    {
        if (!hasRow(row))
            return 0;
        int col = 0;
        while (marked(row, col))
            ++col;
        return col;
    }

    // Expects a non-negative position and spans already cut to the grid side, as placeCell does;
    // the allocation here follows the arguments unchecked.
    void mark(int row, int col, int rowSpan, int colSpan)
    {
        for (int r = row; r < row + rowSpan; ++r) {
            if (int(m_rows.size()) <= r)
                m_rows.resize(size_t(r) + 1);
            std::vector<quint8>& flags = m_rows[size_t(r)];
            if (int(flags.size()) < col + colSpan)
                flags.resize(size_t(col + colSpan), 0);
            std::fill(flags.begin() + col, flags.begin() + col + colSpan, quint8(1));
        }
    }

private:
    // Rows differ in length; a missing row or flag means the position is free.
    std::vector<std::vector<quint8>> m_rows;
};

// Starts of the next cell or row are stops too, so a missing ">" does not let one cell take the
// spans of the next.
bool endsCellAttributes(const QString& token)
{
    static const QList<QString> stops = {QStringLiteral(">"),   QStringLiteral("<td></td>"),
                                         QStringLiteral("<td"), QStringLiteral("<tr"),
                                         QStringLiteral("<tr>"), QStringLiteral("eos"),
                                         QStringLiteral("</td>"), QStringLiteral("</tr>")};
    return stops.contains(token);
}

} // namespace

// Prepending moves every token up one class: a lone "<tr>" becomes class 1, between the markers.
// An empty list stays empty.
QList<QString> wrapTableStructureTokens(QList<QString> tokens)
{
    if (tokens.isEmpty())
        return tokens;
    if (tokens.first() != QLatin1String("sos"))
        tokens.prepend(QStringLiteral("sos"));
    if (tokens.last() != QLatin1String("eos"))
        tokens.append(QStringLiteral("eos"));
    return tokens;
}

// The search is unanchored, so a leading space does no harm. With current 1, colspan="3" gives 3
// and a rowspan token leaves 1.
int spanValue(const QString& token, const char* attribute, int current)
{
    const QRegularExpression pattern(
        QStringLiteral("%1\\s*=\\s*\"(\\d+)\"").arg(QRegularExpression::escape(QString::fromLatin1(attribute))));
    const QRegularExpressionMatch match = pattern.match(token);
    if (!match.hasMatch())
        return current;
    bool ok = false;
    const int value = match.captured(1).toInt(&ok);
    return ok && value >= 2 ? value : 1;
}

QRectF slaNetPlusCellBox(const float* loc, int stride, int step, int imageWidth, int imageHeight, int inputSize)
{
    if (!loc || stride < 4 || step < 0 || imageWidth <= 0 || imageHeight <= 0 || inputSize <= 0)
        return QRectF();
    const float* values = loc + size_t(step) * size_t(stride);
    // Fewer than eight values are read as two corner points, otherwise as four. Taking minimum and
    // maximum makes the order of the points irrelevant.
    const int points = stride < 8 ? 2 : 4;
    float x0 = values[0], y0 = values[1], x1 = values[0], y1 = values[1];
    for (int p = 1; p < points; ++p) {
        x0 = std::min(x0, values[2 * p]);
        x1 = std::max(x1, values[2 * p]);
        y0 = std::min(y0, values[2 * p + 1]);
        y1 = std::max(y1, values[2 * p + 1]);
    }
    // Only a box flat in both directions counts as absent; one flat in a single direction is
    // widened to one pixel below.
    if (x0 >= x1 && y0 >= y1)
        return QRectF();

    // Both axes share the scale of the longer side. For a 1000 x 500 image and input size 500 the
    // scale is 0.5, so pixel value 100 maps to 200, and so does fraction 0.2, on either axis.
    const float s = float(inputSize) / float(std::max(imageWidth, imageHeight));
    const float largest = std::max({std::fabs(x0), std::fabs(y0), std::fabs(x1), std::fabs(y1)});
    // Small values are fractions of the model input, larger ones pixels of the scaled image.
    auto toX = [&](float x) {
        return largest <= 2.0f ? double(x) * imageWidth * (inputSize / (double(s) * imageWidth)) : double(x) / s;
    };
    auto toY = [&](float y) {
        return largest <= 2.0f ? double(y) * imageHeight * (inputSize / (double(s) * imageHeight)) : double(y) / s;
    };
    const double left = toX(x0), top = toY(y0);
    const QRectF box(left, top, std::max(toX(x1) - left, 1.0), std::max(toY(y1) - top, 1.0));
    const QRectF clipped = box.intersected(QRectF(0, 0, imageWidth, imageHeight));
    if (clipped.width() < 1.0 || clipped.height() < 1.0)
        return QRectF();
    return clipped;
}

TableGrid decodeSlaNetStructure(const QList<QString>& vocabulary, const float* loc, int locSteps, int locDim,
                                const float* structure, int steps, int classes, int imageWidth,
                                int imageHeight, int inputSize, QList<QString>* tokens)
{
    TableGrid grid;
    grid.ready = true;
    if (tokens)
        tokens->clear();
    // Checked before any score is read. The grid still comes back ready, with its error set.
    if (!structure || steps < 1 || steps > kMaxSteps || classes < 2 || classes > kMaxClasses) {
        grid.error = kNoTable;
        return grid;
    }

    const int boxStride = locDim >= 5 ? locDim : 4;
    const bool haveBoxes = loc && locSteps > 0;
    auto classAt = [&](int t) { return bestClass(structure + size_t(t) * size_t(classes), classes); };

    Occupancy occupancy;
    // Minus one means no row token yet; a cell arriving that early is put in row 0.
    int rowIndex = -1;
    int cursor = 0;
    int widest = 0;

    auto placeCell = [&](int t, int rowSpan, int colSpan) {
        TableCell cell;
        cell.row = std::max(rowIndex, 0);
        int col = cursor;
        // The cursor only knows this row's cells. If column 1 is covered from above, the second
        // cell of the row lands in column 2.
        while (occupancy.marked(cell.row, col))
            ++col;
        if (col >= kMaxGridSide || cell.row >= kMaxGridSide)
            return;
        // A cell starting at column 510 with colspan 5 is cut to 2.
        colSpan = std::min(colSpan, kMaxGridSide - col);
        rowSpan = std::min(rowSpan, kMaxGridSide - cell.row);
        cell.col = col;
        cell.rowSpan = rowSpan;
        cell.colSpan = colSpan;
        if (haveBoxes && t < locSteps)
            cell.rect = slaNetPlusCellBox(loc, boxStride, t, imageWidth, imageHeight, inputSize);
        grid.cells.append(cell);
        cursor = col + colSpan;
        occupancy.mark(cell.row, col, rowSpan, colSpan);
        widest = std::max(widest, col + colSpan);
    };

    for (int t = 0; t < steps; ++t) {
        const int cls = classAt(t);
        const QString token = tokenAt(vocabulary, cls);
        if (tokens && tokens->size() < kRecordedTokens)
            tokens->append(token.isEmpty() ? QStringLiteral("#%1").arg(cls) : token);
        // An "eos" at step 0 does not end the decoding; the next test skips it.
        if (t > 0 && token == QLatin1String("eos"))
            break;
        if (token == QLatin1String("sos") || token == QLatin1String("eos"))
            continue;
        if (token == QLatin1String("<tr>") || token == QLatin1String("<tr")) {
            ++rowIndex;
            cursor = occupancy.firstFree(rowIndex);
        } else if (token == QLatin1String("<td></td>")) {
            placeCell(t, 1, 1);
        } else if (token == QLatin1String("<td")) {
            int rowSpan = 1;
            int colSpan = 1;
            // The attribute tokens are only peeked at here; the main loop reads past them.
            for (int ahead = t + 1; ahead < steps; ++ahead) {
                const QString attribute = tokenAt(vocabulary, classAt(ahead));
                colSpan = spanValue(attribute, "colspan", colSpan);
                rowSpan = spanValue(attribute, "rowspan", rowSpan);
                if (endsCellAttributes(attribute))
                    break;
            }
            placeCell(t, rowSpan, colSpan);
        }
    }

    // Rows count row tokens, even those without cells; columns are the furthest right edge any
    // placed cell reached.
    grid.rows = rowIndex + 1;
    grid.cols = widest;
    if (rowIndex < 0 || grid.cols < 1)
        grid.error = kNoTable;
    return grid;
}
