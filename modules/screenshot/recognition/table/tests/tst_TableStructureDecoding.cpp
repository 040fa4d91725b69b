/*
 * Drives the table structure decoder with hand-made network output and checks the grid that comes
 * back. Token names are turned into one-hot score rows, decoded against a shared vocabulary, and
 * the resulting cells are reduced to row, column and spans for comparison. Separate tests feed box
 * values through the scaling to image pixels, parse span attributes, and place recognised text
 * lines into cells by geometry. Most tests are table-driven: a function ending in _data declares
 * columns and rows, and its partner fetches those columns by the same names and types.
 */
#include "TableCellText.h"
#include "TableStructureDecoding.h"

#include <QTest>

#include <vector>

// Structure token sequences replayed into grids, cell boxes brought back to image pixels, and
// recognised lines placed into cells.
namespace {

// Wrapping puts "sos" in front and "eos" at the end, so these 18 tokens become 20 classes and
// "<tr>" is class 3, not 2. A token's position here is its class index in the scores.
const QList<QString> kVocabulary = wrapTableStructureTokens(
    {"<thead>", "</thead>", "<tr>", "</tr>", "<td></td>", "<td", ">", "</td>", " colspan=\"2\"",
     " rowspan=\"3\"", " colspan=\"1\"", " colspan=\"0\"", " rowspan=\"99999999999\"", "<tr", " class=\"x\"",
     " colspan=\"2147483647\"", " rowspan=\"1000000\"", " colspan=\"200\""});

// The brace lists in the test rows rely on this field order: {0, 2, 1, 3} is row 0, column 2, one
// row high and three columns wide.
struct Cell {
    int row, col, rowSpan, colSpan;
    bool operator==(const Cell& other) const
    {
        return row == other.row && col == other.col && rowSpan == other.rowSpan && colSpan == other.colSpan;
    }
};

// Found by QtTest's list printing through argument-dependent lookup.
char* toString(const Cell& c)
{
    // The QByteArray is a temporary that dies with this statement, so the text is copied. QtTest
    // expects a new[] buffer it can release itself, which is what qstrdup returns.
    return qstrdup(QStringLiteral("(%1,%2 %3x%4)").arg(c.row).arg(c.col).arg(c.rowSpan).arg(c.colSpan).toUtf8().constData());
}

// One-hot scores for the given tokens; a number instead of a token names a class directly.
std::vector<float> scoresFor(const QList<QString>& tokens, int classes)
{
    // One row of scores per step, rows back to back. With 20 classes, "<tr>" (class 3) at step 1
    // sets element 1 * 20 + 3 = 23.
    std::vector<float> scores(size_t(tokens.size()) * size_t(classes), 0.0f);
    for (int t = 0; t < tokens.size(); ++t) {
        bool isNumber = false;
        int index = tokens.at(t).toInt(&isNumber);
        if (!isNumber)
            index = int(kVocabulary.indexOf(tokens.at(t)));
        // indexOf gives -1 for a token that is not in kVocabulary, so a token used in a new test
        // row has to be added there first.
        Q_ASSERT(index >= 0);
        scores[size_t(t) * size_t(classes) + size_t(index)] = 1.0f;
    }
    return scores;
}

// Decodes without any box data, so the cells come back with null rectangles. A negative class
// count means the vocabulary size; a larger count makes room for class numbers that have no token.
TableGrid decode(const QList<QString>& tokens, QList<QString>* recorded = nullptr, int classes = -1)
{
    if (classes < 0)
        classes = int(kVocabulary.size());
    const std::vector<float> scores = scoresFor(tokens, classes);
    return decodeSlaNetStructure(kVocabulary, nullptr, 0, 4, scores.data(), int(tokens.size()), classes, 100, 100,
                                 488, recorded);
}

// Drops rectangle and text and keeps the decoder's cell order, so a comparison of two lists also
// checks the order in which cells were emitted.
QList<Cell> cellsOf(const TableGrid& grid)
{
    QList<Cell> cells;
    for (const TableCell& cell : grid.cells)
        cells.append({cell.row, cell.col, cell.rowSpan, cell.colSpan});
    return cells;
}

// Boxes pass through 32-bit float scaling; a hundredth of a pixel is close enough.
bool near(const QRectF& a, const QRectF& b)
{
    return qAbs(a.left() - b.left()) < 0.01 && qAbs(a.top() - b.top()) < 0.01 && qAbs(a.right() - b.right()) < 0.01
           && qAbs(a.bottom() - b.bottom()) < 0.01;
}

TableCell cellAt(const QRectF& rect)
{
    TableCell cell;
    cell.rect = rect;
    return cell;
}

} // namespace

// The macro specialises a Qt template and must stand at global scope, outside the unnamed
// namespace. It lets QList<Cell> serve as a test data column.
Q_DECLARE_METATYPE(QList<Cell>)


class tst_TableStructureDecoding : public QObject
{
    Q_OBJECT

private slots:
    void wrapping_data()
    {
        QTest::addColumn<QList<QString>>("tokens");
        QTest::addColumn<QList<QString>>("wrapped");
        QTest::newRow("empty") << QList<QString>() << QList<QString>();
        QTest::newRow("bare") << QList<QString>{"<tr>"} << QList<QString>{"sos", "<tr>", "eos"};
        // A list that already has both markers must come back unchanged, or each class index would
        // shift by one.
        QTest::newRow("already wrapped") << QList<QString>{"sos", "<tr>", "eos"} << QList<QString>{"sos", "<tr>", "eos"};
        QTest::newRow("case counts") << QList<QString>{"SOS"} << QList<QString>{"sos", "SOS", "eos"};
    }

    void wrapping()
    {
        QFETCH(QList<QString>, tokens);
        QFETCH(QList<QString>, wrapped);
        QCOMPARE(wrapTableStructureTokens(tokens), wrapped);
    }

    void structure_data()
    {
        QTest::addColumn<QList<QString>>("tokens");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("cols");
        QTest::addColumn<QList<Cell>>("cells");
        QTest::addColumn<bool>("found");

        QTest::newRow("two by two")
            << QList<QString>{"sos", "<tr>", "<td></td>", "<td></td>", "<tr>", "<td></td>", "<td></td>", "eos"} << 2
            << 2 << QList<Cell>{{0, 0, 1, 1}, {0, 1, 1, 1}, {1, 0, 1, 1}, {1, 1, 1, 1}} << true;
        // The first cell covers columns 0 and 1, so the next one starts at column 2 and the grid
        // is three columns wide.
        QTest::newRow("colspan moves the cursor two columns")
            << QList<QString>{"<tr>", "<td", " colspan=\"2\"", ">", "</td>", "<td></td>", "eos"} << 1 << 3
            << QList<Cell>{{0, 0, 1, 2}, {0, 2, 1, 1}} << true;
        // Column 0 is taken in rows 0 to 2 by the tall cell, so the single cells of rows 1 and 2
        // land in column 1. The third row is opened by "<tr" without its bracket, which counts as
        // a row too.
        QTest::newRow("rowspan pushes later rows right")
            << QList<QString>{"<tr>", "<td", " rowspan=\"3\"", ">", "</td>", "<td></td>", "<tr>", "<td></td>",
                              "<tr", "<td></td>", "</tr>", "eos"}
            << 3 << 2 << QList<Cell>{{0, 0, 3, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}, {2, 1, 1, 1}} << true;
        QTest::newRow("span of 1, 0 or beyond 32 bits is 1")
            << QList<QString>{"<tr>", "<td", " colspan=\"1\"", ">", "<td", " colspan=\"0\"", ">", "<td",
                              " rowspan=\"99999999999\"", ">", "eos"}
            << 1 << 3 << QList<Cell>{{0, 0, 1, 1}, {0, 1, 1, 1}, {0, 2, 1, 1}} << true;
        QTest::newRow("attribute without a span keeps the span so far")
            << QList<QString>{"<tr>", "<td", " colspan=\"2\"", " class=\"x\"", ">", "eos"} << 1 << 2
            << QList<Cell>{{0, 0, 1, 2}} << true;
        // The first "<td" is followed directly by another one, so it stays 1x1 and the colspan
        // belongs to the second cell: 1 + 2 = 3 columns.
        QTest::newRow("look-ahead stops at the next cell")
            << QList<QString>{"<tr>", "<td", "<td", " colspan=\"2\"", ">", "eos"} << 1 << 3
            << QList<Cell>{{0, 0, 1, 1}, {0, 1, 1, 2}} << true;
        // The "eos" at step 0 has no effect, while the one at step 3 ends decoding, so the cell
        // and row after it leave the grid at 1x1.
        QTest::newRow("eos first is skipped, later eos ends")
            << QList<QString>{"eos", "<tr>", "<td></td>", "eos", "<td></td>", "<tr>", "<td></td>"} << 1 << 1
            << QList<Cell>{{0, 0, 1, 1}} << true;
        // The cells are still placed in row 0 and counted as two columns, but the row count stays
        // 0 and the error is set.
        QTest::newRow("cells before any row: no table")
            << QList<QString>{"<td></td>", "<td></td>", "eos"} << 0 << 2 << QList<Cell>{{0, 0, 1, 1}, {0, 1, 1, 1}}
            << false;
        QTest::newRow("rows without cells: no table")
            << QList<QString>{"<tr>", "</tr>", "<tr>", "eos"} << 2 << 0 << QList<Cell>() << false;
        // The wide cell fills columns 0 to 511, so the cell after it would start at 512 and is
        // dropped. The next row begins again at column 0 because the wide cell is one row high.
        QTest::newRow("colspan of 2^31 - 1 is cut at 512 columns, nothing starts beyond")
            << QList<QString>{"<tr>", "<td", " colspan=\"2147483647\"", ">", "<td></td>", "<tr>", "<td></td>", "eos"}
            << 2 << 512 << QList<Cell>{{0, 0, 1, 512}, {1, 0, 1, 1}} << true;
        // The stored span is 512 although the grid has two rows, since the row count follows the
        // row tokens. Column 0 is still occupied in row 1, which moves that cell to column 1.
        QTest::newRow("rowspan of a million is cut at 512 rows")
            << QList<QString>{"<tr>", "<td", " rowspan=\"1000000\"", ">", "<td></td>", "<tr>", "<td></td>", "eos"}
            << 2 << 2 << QList<Cell>{{0, 0, 512, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}} << true;
        // Two cells of 200 reach column 400, the third is cut to 512 - 400 = 112, and the fourth
        // has no column left to start in.
        QTest::newRow("wide cells in a row stop at 512 columns")
            << QList<QString>{"<tr>", "<td", " colspan=\"200\"", ">", "<td", " colspan=\"200\"", ">", "<td",
                              " colspan=\"200\"", ">", "<td></td>", "eos"}
            << 1 << 512 << QList<Cell>{{0, 0, 1, 200}, {0, 200, 1, 200}, {0, 400, 1, 112}} << true;
        QTest::newRow("rowspan past the last row adds no rows")
            << QList<QString>{"<tr>", "<td", " rowspan=\"3\"", ">", "eos"} << 1 << 1 << QList<Cell>{{0, 0, 3, 1}}
            << true;
    }

    void structure()
    {
        QFETCH(QList<QString>, tokens);
        QFETCH(int, rows);
        QFETCH(int, cols);
        QFETCH(QList<Cell>, cells);
        QFETCH(bool, found);
        const TableGrid grid = decode(tokens);
        QVERIFY(grid.ready);
        QCOMPARE(grid.rows, rows);
        QCOMPARE(grid.cols, cols);
        QCOMPARE(cellsOf(grid), cells);
        // The grid is ready in both outcomes; a failed recognition shows in the error text, not in
        // the ready flag.
        QCOMPARE(grid.error.isEmpty(), found);
        if (!found)
            QCOMPARE(grid.error, QString::fromUtf8("未识别到表格"));
        for (const TableCell& cell : grid.cells)
            QVERIFY(cell.rect.isNull());
    }

    void unusableScoresFindNoTable_data()
    {
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("classes");
        QTest::newRow("no steps") << 0 << 20;
        QTest::newRow("513 steps") << 513 << 20;
        QTest::newRow("one class") << 3 << 1;
        QTest::newRow("257 classes") << 3 << 257;
    }

    void unusableScoresFindNoTable()
    {
        QFETCH(int, steps);
        QFETCH(int, classes);
        // At least one element is allocated, so data() is not null even for zero steps and the
        // refusal comes from the counts. The null pointer is tried separately below with usable
        // counts.
        const std::vector<float> scores(size_t(std::max(steps, 1)) * size_t(std::max(classes, 1)), 0.0f);
        const TableGrid grid = decodeSlaNetStructure(kVocabulary, nullptr, 0, 4, scores.data(), steps, classes, 10,
                                                     10, 488, nullptr);
        QVERIFY(grid.ready);
        QCOMPARE(grid.error, QString::fromUtf8("未识别到表格"));
        QVERIFY(grid.cells.isEmpty());
        const TableGrid none = decodeSlaNetStructure(kVocabulary, nullptr, 0, 4, nullptr, 3, 20, 10, 10, 488, nullptr);
        QCOMPARE(none.error, QString::fromUtf8("未识别到表格"));
    }

    void tokenRecordHoldsTheFirst32Steps()
    {
        // Class 40 lies beyond the 20 vocabulary entries, hence the 41 classes passed below. It is
        // recorded by number as "#40" and adds nothing to the grid.
        QList<QString> tokens{"<tr>", "40"};
        while (tokens.size() < 40)
            tokens.append("<td></td>");
        QList<QString> recorded{"stale"};
        const TableGrid grid = decode(tokens, &recorded, 41);
        QCOMPARE(recorded.size(), 32);
        QCOMPARE(recorded.at(0), QStringLiteral("<tr>"));
        QCOMPARE(recorded.at(1), QStringLiteral("#40"));
        QCOMPARE(recorded.at(2), QStringLiteral("<td></td>"));
        // All 40 steps are decoded although the record stops at 32: 40 minus the row token and the
        // unknown class leaves 38 cells.
        QCOMPARE(grid.cols, 38);
    }

    void equalScoresPickTheLowerClass()
    {
        // "<tr>" and "<td></td>" tie at step 0; the lower index, "<tr>", wins.
        const int classes = int(kVocabulary.size());
        std::vector<float> scores(size_t(2 * classes), 0.0f);
        scores[size_t(kVocabulary.indexOf("<tr>"))] = 0.5f;
        scores[size_t(kVocabulary.indexOf("<td></td>"))] = 0.5f;
        scores[size_t(classes + kVocabulary.indexOf("<td></td>"))] = 1.0f;
        const TableGrid grid = decodeSlaNetStructure(kVocabulary, nullptr, 0, 4, scores.data(), 2, classes, 10, 10,
                                                     488, nullptr);
        // Had the higher class won at step 0, the result would be two cells before any row, giving
        // 0 rows and 2 columns.
        QCOMPARE(grid.rows, 1);
        QCOMPARE(grid.cols, 1);
    }

    void cellBox_data()
    {
        QTest::addColumn<QList<float>>("values");
        QTest::addColumn<int>("stride");
        QTest::addColumn<QRectF>("expected");
        // The image is 1000 x 500, yet 0.2 in y becomes 200: both axes scale by the longer side,
        // 1000.
        QTest::newRow("fractions of the input")
            << QList<float>{0.1f, 0.2f, 0.3f, 0.4f} << 4 << QRectF(QPointF(100, 200), QPointF(300, 400));
        // Values in input pixels use the same single scale: 48.8 / 488 * 1000 = 100 and 24.4 / 488
        // * 1000 = 50.
        QTest::newRow("pixels of the 488 input")
            << QList<float>{48.8f, 24.4f, 97.6f, 48.8f} << 4 << QRectF(QPointF(100, 50), QPointF(200, 100));
        // The points start at the top right, so the box has to come from the smallest and largest
        // coordinates, not from fixed corner positions.
        QTest::newRow("four corners")
            << QList<float>{97.6f, 24.4f, 48.8f, 24.4f, 48.8f, 48.8f, 97.6f, 48.8f} << 8
            << QRectF(QPointF(100, 50), QPointF(200, 100));
        // No height but a real width, so the bottom edge moves from 50 to 51. The next row has
        // neither and yields a null box.
        QTest::newRow("flat box gets one pixel")
            << QList<float>{48.8f, 24.4f, 97.6f, 24.4f} << 4 << QRectF(QPointF(100, 50), QPointF(200, 51));
        QTest::newRow("point") << QList<float>{48.8f, 24.4f, 48.8f, 24.4f} << 4 << QRectF();
        QTest::newRow("outside the image") << QList<float>{600.0f, 10.0f, 700.0f, 50.0f} << 4 << QRectF();
        // 439.2 maps to 900 and 600 to about 1229, which is cut at the image width of 1000.
        QTest::newRow("clipped to the image")
            << QList<float>{439.2f, 0.0f, 600.0f, 48.8f} << 4 << QRectF(QPointF(900, 0), QPointF(1000, 100));
        // 488 maps to 1000, the right edge itself, so nothing is left after clipping. Unlike the
        // flat box, this one is discarded instead of widened.
        QTest::newRow("under a pixel after clipping") << QList<float>{488.0f, 0.0f, 600.0f, 48.8f} << 4 << QRectF();
    }

    void cellBox()
    {
        QFETCH(QList<float>, values);
        QFETCH(int, stride);
        QFETCH(QRectF, expected);
        // The step's values follow one step of zeros.
        std::vector<float> loc(size_t(stride), 0.0f);
        // Step 1 is requested below, so the values are found only if reading starts at step *
        // stride; reading from the front would meet the zeros.
        loc.insert(loc.end(), values.begin(), values.end());
        const QRectF box = slaNetPlusCellBox(loc.data(), stride, 1, 1000, 500, 488);
        // Null is checked exactly, because near() would also accept a tiny box close to the
        // origin.
        if (expected.isNull()) {
            QVERIFY2(box.isNull(), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
            return;
        }
        QVERIFY(near(box, expected));
    }

    void cellBoxRefusesBadArguments()
    {
        // Room for two steps of four values. Each call below spoils a single argument: the
        // pointer, the stride, the step, the image width or the input size.
        const float loc[8] = {0.1f, 0.1f, 0.2f, 0.2f, 0.1f, 0.1f, 0.2f, 0.2f};
        QVERIFY(slaNetPlusCellBox(nullptr, 4, 0, 10, 10, 488).isNull());
        QVERIFY(slaNetPlusCellBox(loc, 3, 0, 10, 10, 488).isNull());
        QVERIFY(slaNetPlusCellBox(loc, 4, -1, 10, 10, 488).isNull());
        QVERIFY(slaNetPlusCellBox(loc, 4, 0, 0, 10, 488).isNull());
        QVERIFY(slaNetPlusCellBox(loc, 4, 0, 10, 10, 0).isNull());
    }

    void decodedCellsCarryTheirBoxes()
    {
        // 1000 x 500 image; four corner points per step, in pixels of the 488 input.
        const QList<QString> tokens{"<tr>", "<td></td>", "<td></td>", "eos"};
        const std::vector<float> scores = scoresFor(tokens, int(kVocabulary.size()));
        std::vector<float> loc(4 * 8, 0.0f);
        const float first[8] = {0, 0, 244, 0, 244, 244, 0, 244};
        const float second[8] = {244, 0, 488, 0, 488, 244, 244, 244};
        // Boxes are looked up by token step, not by cell number. Step 0 is "<tr>", so the first
        // cell's box starts at value 8 and the second's at 16.
        std::copy(first, first + 8, loc.begin() + 8);
        std::copy(second, second + 8, loc.begin() + 16);
        // Only two steps of boxes: the third cell, had there been one, would get none.
        const TableGrid grid = decodeSlaNetStructure(kVocabulary, loc.data(), 3, 8, scores.data(), 4,
                                                     int(kVocabulary.size()), 1000, 500, 488, nullptr);
        QCOMPARE(grid.cells.size(), 2);
        QVERIFY(near(grid.cells.at(0).rect, QRectF(0, 0, 500, 500)));
        QVERIFY(near(grid.cells.at(1).rect, QRectF(500, 0, 500, 500)));

        // With two box steps, the cell at step 2 stays in the grid but gets a null rectangle, even
        // though the buffer still holds values for it.
        const TableGrid fewBoxes = decodeSlaNetStructure(kVocabulary, loc.data(), 2, 8, scores.data(), 4,
                                                         int(kVocabulary.size()), 1000, 500, 488, nullptr);
        QVERIFY(near(fewBoxes.cells.at(0).rect, QRectF(0, 0, 500, 500)));
        QVERIFY(fewBoxes.cells.at(1).rect.isNull());
    }

    void spanValues_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("expected");
        QTest::newRow("plain") << " colspan=\"3\"" << 1 << 3;
        QTest::newRow("spaces around =") << "colspan = \"4\"" << 1 << 4;
        // An attribute that does not match leaves the current span alone, while one that matches
        // with an unusable number, as in the zero and too large rows, resets it to 1.
        QTest::newRow("absent keeps current") << " rowspan=\"3\"" << 5 << 5;
        QTest::newRow("one") << "colspan=\"1\"" << 5 << 1;
        QTest::newRow("zero") << "colspan=\"0\"" << 5 << 1;
        QTest::newRow("too large") << "colspan=\"4294967296\"" << 5 << 1;
        QTest::newRow("unquoted") << "colspan=3" << 2 << 2;
        QTest::newRow("case counts") << "COLSPAN=\"3\"" << 2 << 2;
        QTest::newRow("first match") << "colspan=\"2\" colspan=\"5\"" << 1 << 2;
    }

    void spanValues()
    {
        QFETCH(QString, token);
        QFETCH(int, current);
        QFETCH(int, expected);
        QCOMPARE(spanValue(token, "colspan", current), expected);
    }

    void linesIntoCells_data()
    {
        QTest::addColumn<QList<QRectF>>("cells");
        QTest::addColumn<QList<QRectF>>("boxes");
        QTest::addColumn<QList<QString>>("texts");
        QTest::addColumn<QList<QString>>("cellTexts");

        const QList<QRectF> twoCells{QRectF(0, 0, 100, 50), QRectF(100, 0, 100, 50)};
        QTest::newRow("centre picks the cell")
            << twoCells << QList<QRectF>{QRectF(110, 10, 40, 20), QRectF(10, 10, 40, 20)}
            << QList<QString>{"right", "left"} << QList<QString>{"left", "right"};
        // The line runs from x = 70 to 150, so its centre at 110 falls in the second cell.
        QTest::newRow("line across two cells goes where its centre is")
            << twoCells << QList<QRectF>{QRectF(70, 10, 80, 20)} << QList<QString>{"wide"}
            << QList<QString>{"", "wide"};
        // The lower line comes first in the results and stays first in the text; vertical position
        // does not reorder it.
        QTest::newRow("two lines in one cell joined in result order")
            << twoCells << QList<QRectF>{QRectF(10, 30, 30, 10), QRectF(10, 5, 30, 10)}
            << QList<QString>{"second", "first"} << QList<QString>{"second first", ""};
        // The line's centre (70, 45) is inside both cells; the one with area 2500 is chosen over
        // the one with 20000.
        QTest::newRow("nested cells: smaller wins")
            << QList<QRectF>{QRectF(0, 0, 200, 100), QRectF(50, 25, 50, 50)} << QList<QRectF>{QRectF(60, 40, 20, 10)}
            << QList<QString>{"inner"} << QList<QString>{"", "inner"};
        QTest::newRow("white space only is ignored, text trimmed")
            << twoCells << QList<QRectF>{QRectF(10, 10, 20, 20), QRectF(110, 10, 20, 20)}
            << QList<QString>{"  \t", "  b  "} << QList<QString>{"", "b"};
        // The centre x of 189.5 is just past the cell's edge at 189, so overlap decides: 1000
        // shared, 18900 + 2100 - 1000 = 20000 in union, 0.05 exactly, which is enough.
        QTest::newRow("outside every cell with an IoU of exactly 0.05")
            << QList<QRectF>{QRectF(0, 0, 189, 100)} << QList<QRectF>{QRectF(179, 0, 21, 100)}
            << QList<QString>{"edge"} << QList<QString>{"edge"};
        // Half a pixel further right the shared area is 950 and the union 20050, about 0.047,
        // which falls short.
        QTest::newRow("outside with less overlap stays unplaced")
            << QList<QRectF>{QRectF(0, 0, 189, 100)} << QList<QRectF>{QRectF(179.5, 0, 21, 100)}
            << QList<QString>{"edge"} << QList<QString>{""};
        QTest::newRow("cells without a box take nothing")
            << QList<QRectF>{QRectF(), QRectF(0, 0, 100, 100)} << QList<QRectF>{QRectF(10, 10, 20, 20)}
            << QList<QString>{"x"} << QList<QString>{"", "x"};
        QTest::newRow("more texts than boxes")
            << twoCells << QList<QRectF>{QRectF(10, 10, 20, 20)} << QList<QString>{"a", "b"}
            << QList<QString>{"a", ""};
    }

    void linesIntoCells()
    {
        QFETCH(QList<QRectF>, cells);
        QFETCH(QList<QRectF>, boxes);
        QFETCH(QList<QString>, texts);
        QFETCH(QList<QString>, cellTexts);
        TableGrid grid;
        for (const QRectF& rect : cells)
            grid.cells.append(cellAt(rect));
        // Old text in each cell shows that the call clears cells that receive no line, instead of
        // leaving or appending to what was there.
        for (TableCell& cell : grid.cells)
            cell.text = QStringLiteral("stale");
        assignTextBoxesToTableCells(&grid, boxes, texts);
        QList<QString> got;
        for (const TableCell& cell : grid.cells)
            got.append(cell.text);
        QCOMPARE(got, cellTexts);
    }

    void cellsTakeTheUnionOfTheirLines()
    {
        TableGrid grid;
        grid.cells = {cellAt(QRectF(0, 0, 100, 100)), cellAt(QRectF(100, 0, 100, 100))};
        assignTextBoxesToTableCells(&grid, {QRectF(10, 10, 30, 10), QRectF(20, 60, 50, 10)}, {"a", "b"});
        // The lines span x 10 to 70 and y 10 to 70, and that union replaces the cell's larger
        // rectangle. The cell without a line keeps its own.
        QCOMPARE(grid.cells.at(0).rect, QRectF(10, 10, 60, 60));
        QCOMPARE(grid.cells.at(1).rect, QRectF(100, 0, 100, 100));
    }

    void nullGridOnlyWarns()
    {
        // The expected message has to be registered before the call, and QtTest fails the test if
        // the warning never arrives.
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] assignTextBoxesToTableCells aborted: grid is null");
        assignTextBoxesToTableCells(nullptr, {QRectF(0, 0, 1, 1)}, {"x"});
    }
};

// The guiless main needs no display, as the rectangles used here come from QtCore. The moc output
// is included below because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(tst_TableStructureDecoding)
#include "tst_TableStructureDecoding.moc"
