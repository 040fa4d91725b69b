/*
 * Compares the text forms of a grid (TSV, HTML, Markdown and CSV) with exact strings, along with
 * the helpers for escaping and column letters. The slots ending in _data supply the rows for the
 * slot of the same name, and the grids come from makeGrid and oneRow. The CSV file form is checked
 * twice: byte by byte, and by writing it to disk and letting Python parse it.
 */
#include "TableGrid.h"

#include "PythonScript.h"
#include "TableGridFixture.h"

#include <QJsonArray>
#include <QTest>

// Lets a whole TableGrid be a test data column that QFETCH can read back.
Q_DECLARE_METATYPE(TableGrid)

namespace {

// The utf-8-sig codec drops the byte order mark, which would otherwise stick to the first field.
// The empty newline setting keeps line breaks as they are; without it the carriage return inside a
// quoted field would arrive as a line feed.
const QByteArray kReadCsv = R"PY(
import csv, json, sys
with open(sys.argv[1], encoding="utf-8-sig", newline="") as f:
    print(json.dumps(list(csv.reader(f))))
)PY";

} // namespace

class tst_TableGrid : public QObject
{
    Q_OBJECT
private slots:
    void renderings_data()
    {
        QTest::addColumn<TableGrid>("grid");
        QTest::addColumn<QString>("tsv");
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("csv");

        QTest::newRow("2 x 2, a b c d")
            << makeGrid(2, 2, {{0, 0, "a"}, {0, 1, "b"}, {1, 0, "c"}, {1, 1, "d"}}) << "a\tb\nc\td"
            << "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>"
            << "| a | b |\n| --- | --- |\n| c | d |"
            << "a,b\nc,d";
        // Spans are not merged in any of the four forms: the text stands at the cell's own
        // position and the covered ones are empty. Here one cell over two columns gives "x" and an
        // empty second field, so rows keep the same number of fields.
        QTest::newRow("column span 2 in a 1 x 2 grid")
            << makeGrid(1, 2, {{0, 0, "x", 1, 2}}) << "x\t"
            << "<table><tr><td>x</td><td></td></tr></table>"
            << "| x |  |\n| --- | --- |"
            << "x,";
        QTest::newRow("row span leaves the covered position empty")
            << makeGrid(2, 2, {{0, 0, "tall", 2, 1}, {0, 1, "b"}, {1, 1, "d"}}) << "tall\tb\n\td"
            << "<table><tr><td>tall</td><td>b</td></tr><tr><td></td><td>d</td></tr></table>"
            << "| tall | b |\n| --- | --- |\n|  | d |"
            << "tall,b\n,d";
        // A grid without rows or without columns renders as an empty string in all four forms,
        // even when its cell list is not empty.
        QTest::newRow("no rows, cells present") << makeGrid(0, 2, {{0, 0, "a"}}) << "" << "" << "" << "";
        QTest::newRow("no columns, cells present") << makeGrid(2, 0, {{0, 0, "a"}}) << "" << "" << "" << "";
        QTest::newRow("empty grid") << TableGrid() << "" << "" << "" << "";
        QTest::newRow("same anchor twice, first wins")
            << makeGrid(1, 1, {{0, 0, "first"}, {0, 0, "second"}}) << "first"
            << "<table><tr><td>first</td></tr></table>" << "| first |\n| --- |" << "first";
        QTest::newRow("cell outside the grid is not rendered")
            << makeGrid(1, 1, {{3, 3, "far"}, {0, 0, "a"}}) << "a" << "<table><tr><td>a</td></tr></table>"
            << "| a |\n| --- |" << "a";
        QTest::newRow("one row: header and separator only")
            << oneRow({"a", "b"}) << "a\tb" << "<table><tr><td>a</td><td>b</td></tr></table>"
            << "| a | b |\n| --- | --- |" << "a,b";
        // TSV and HTML keep both characters as they are. Markdown turns the line feed into a
        // space, since a table row must stay on one line, and CSV quotes the field with the line
        // feed but not the one with the tab.
        QTest::newRow("tab and line feed inside texts")
            << oneRow({"a\tb", "c\nd"}) << "a\tb\tc\nd"
            << "<table><tr><td>a\tb</td><td>c\nd</td></tr></table>"
            << "| a\tb | c d |\n| --- | --- |"
            << "a\tb,\"c\nd\"";
        // Markdown keeps a carriage return, unlike a line feed; CSV quotes the field for it.
        QTest::newRow("carriage return")
            << oneRow({"a\rb"}) << "a\rb" << "<table><tr><td>a\rb</td></tr></table>"
            << "| a\rb |\n| --- |" << "\"a\rb\"";
        // The paragraph separator becomes a space in Markdown and stays unchanged, without quotes,
        // in CSV.
        QTest::newRow("paragraph separator")
            << oneRow({QStringLiteral("a\u2029b")}) << QStringLiteral("a\u2029b")
            << QStringLiteral("<table><tr><td>a\u2029b</td></tr></table>") << "| a b |\n| --- |"
            << QStringLiteral("a\u2029b");
        // A bar would end a Markdown cell, so it gets a backslash there; the other forms leave it
        // alone.
        QTest::newRow("bars")
            << oneRow({"a|b", "|"}) << "a|b\t|" << "<table><tr><td>a|b</td><td>|</td></tr></table>"
            << "| a\\|b | \\| |\n| --- | --- |" << "a|b,|";
        QTest::newRow("HTML special characters")
            << oneRow({"<b>&", "say \"hi\"", "it's", "&amp;"}) << "<b>&\tsay \"hi\"\tit's\t&amp;"
            << "<table><tr><td>&lt;b&gt;&amp;</td><td>say &quot;hi&quot;</td><td>it's</td><td>&amp;amp;</td></tr></table>"
            << "| <b>& | say \"hi\" | it's | &amp; |\n| --- | --- | --- | --- |"
            << "<b>&,\"say \"\"hi\"\"\",it's,&amp;";
        // A lone quote becomes four in CSV: two around the field and the character itself doubled.
        // The empty last field leaves just the comma before it.
        QTest::newRow("commas and quotes")
            << oneRow({"1,5", "\"", ""}) << "1,5\t\"\t" << "<table><tr><td>1,5</td><td>&quot;</td><td></td></tr></table>"
            << "| 1,5 | \" |  |\n| --- | --- | --- |" << "\"1,5\",\"\"\"\",";
        // Only CSV puts an apostrophe before texts that a spreadsheet would take for a formula,
        // and it goes inside the quotes when the field has them. The phone number starts with a
        // plus sign yet stays as it is.
        QTest::newRow("formula-looking texts")
            << oneRow({"=1+1", "+86 138 0000", "-2+3+cmd|' /C calc'!A0", "@SUM(A1)", "\t=1", "=HYPERLINK(\"x\",\"y\")"})
            << "=1+1\t+86 138 0000\t-2+3+cmd|' /C calc'!A0\t@SUM(A1)\t\t=1\t=HYPERLINK(\"x\",\"y\")"
            << "<table><tr><td>=1+1</td><td>+86 138 0000</td><td>-2+3+cmd|' /C calc'!A0</td><td>@SUM(A1)</td>"
               "<td>\t=1</td><td>=HYPERLINK(&quot;x&quot;,&quot;y&quot;)</td></tr></table>"
            << "| =1+1 | +86 138 0000 | -2+3+cmd\\|' /C calc'!A0 | @SUM(A1) | \t=1 | =HYPERLINK(\"x\",\"y\") |\n"
               "| --- | --- | --- | --- | --- | --- |"
            << "'=1+1,+86 138 0000,'-2+3+cmd|' /C calc'!A0,'@SUM(A1),\t=1,\"'=HYPERLINK(\"\"x\"\",\"\"y\"\")\"";
        // A leading sign alone does not bring the apostrophe: numbers, a bare sign and an equals
        // sign inside the text pass unchanged. "-1,5" is quoted for its comma and not for its
        // sign.
        QTest::newRow("signed numbers stay numbers")
            << oneRow({"-5", "+3.5", "-1,5", "12%", "a=b", "-", "+"}) << "-5\t+3.5\t-1,5\t12%\ta=b\t-\t+"
            << "<table><tr><td>-5</td><td>+3.5</td><td>-1,5</td><td>12%</td><td>a=b</td><td>-</td><td>+</td></tr></table>"
            << "| -5 | +3.5 | -1,5 | 12% | a=b | - | + |\n| --- | --- | --- | --- | --- | --- | --- |"
            << "-5,+3.5,\"-1,5\",12%,a=b,-,+";
        QTest::newRow("Chinese text")
            << makeGrid(2, 2, {{0, 0, "姓名"}, {0, 1, "金额"}, {1, 0, "张三"}, {1, 1, "一百二十元"}})
            << "姓名\t金额\n张三\t一百二十元"
            << "<table><tr><td>姓名</td><td>金额</td></tr><tr><td>张三</td><td>一百二十元</td></tr></table>"
            << "| 姓名 | 金额 |\n| --- | --- |\n| 张三 | 一百二十元 |"
            << "姓名,金额\n张三,一百二十元";
        QTest::newRow("two rows of two empty cells")
            << makeGrid(2, 2, {}) << "\t\n\t" << "<table><tr><td></td><td></td></tr><tr><td></td><td></td></tr></table>"
            << "|  |  |\n| --- | --- |\n|  |  |" << ",\n,";
    }

    void renderings()
    {
        QFETCH(TableGrid, grid);
        QFETCH(QString, tsv);
        QFETCH(QString, html);
        QFETCH(QString, markdown);
        QFETCH(QString, csv);
        QCOMPARE(grid.tsv(), tsv);
        QCOMPARE(grid.html(), html);
        QCOMPARE(grid.markdown(), markdown);
        QCOMPARE(grid.csv(), csv);

        // The single-position lookup and the bulk one agree everywhere inside the grid.
        const QList<QString> texts = grid.positionTexts();
        // One factor is widened before the multiplication so that large dimensions do not overflow
        // int. A grid without rows or columns must give an empty list.
        QCOMPARE(texts.size(), grid.rows > 0 && grid.cols > 0 ? qsizetype(grid.rows) * grid.cols : 0);
        // The bulk list runs row by row: with 2 columns, row 1 column 0 is at index 1 * 2 + 0 = 2.
        for (int r = 0; r < grid.rows; ++r) {
            for (int c = 0; c < grid.cols; ++c)
                QCOMPARE(grid.textAt(r, c), texts[qsizetype(r) * grid.cols + c]);
        }
    }

    void htmlOfTwoByTwoHasNothingBetweenTags()
    {
        const TableGrid grid = makeGrid(2, 2, {{0, 0, "a"}, {0, 1, "b"}, {1, 0, "c"}, {1, 1, "d"}});
        // The table tags take 15 characters, two pairs of row tags 18, and four cells of 10
        // characters 40, which makes 73. A single space or line break between tags would change
        // the sum.
        QCOMPARE(grid.html().size(), 73);
    }

    void xmlEscapeOrder_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        // Were the ampersand replaced last, the one in a fresh "&lt;" would be escaped again and
        // give "&amp;lt;".
        QTest::newRow("ampersand first, no double escape") << "<b>&" << "&lt;b&gt;&amp;";
        QTest::newRow("entity text is escaped once") << "&lt;" << "&amp;lt;";
        QTest::newRow("double quote") << "\"" << "&quot;";
        QTest::newRow("apostrophe, line feed, control unchanged") << "'\n\x01" << "'\n\x01";
        QTest::newRow("Chinese unchanged") << "表格" << "表格";
    }

    void xmlEscapeOrder()
    {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QCOMPARE(xmlEscape(text), escaped);
    }

    // The letters count from 1 and have no zero digit: 26 is "Z", 27 = 1 * 26 + 1 is "AA", and 702
    // = 26 * 26 + 26 is "ZZ". Numbers below 1 give an empty string.
    void columnLetters_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("letters");
        QTest::newRow("1") << 1 << "A";
        QTest::newRow("26") << 26 << "Z";
        QTest::newRow("27") << 27 << "AA";
        QTest::newRow("52") << 52 << "AZ";
        QTest::newRow("53") << 53 << "BA";
        QTest::newRow("702") << 702 << "ZZ";
        QTest::newRow("703") << 703 << "AAA";
        QTest::newRow("16384, the last spreadsheet column") << 16384 << "XFD";
        QTest::newRow("0") << 0 << "";
        QTest::newRow("negative") << -3 << "";
    }

    void columnLetters()
    {
        QFETCH(int, number);
        QFETCH(QString, letters);
        // The leading colons are needed because the test slot of the same name hides the global
        // function.
        QCOMPARE(::columnLetters(number), letters);
    }

    void csvFileBytes_data()
    {
        QTest::addColumn<TableGrid>("grid");
        QTest::addColumn<QByteArray>("bytes");
        // The literal is split after the mark because "a" is a hex digit and would be read as part
        // of the last escape. The file form ends with a line feed, which csv() leaves out.
        QTest::newRow("table") << makeGrid(2, 2, {{0, 0, "a"}, {0, 1, "b"}, {1, 0, "c"}, {1, 1, "d"}})
                               << QByteArray("\xEF\xBB\xBF" "a,b\nc,d\n");
        QTest::newRow("Chinese in UTF-8") << oneRow({"表"}) << QByteArray("\xEF\xBB\xBF\xE8\xA1\xA8\n");
        // When the CSV text is empty, no final line feed is added either.
        QTest::newRow("one empty cell: mark only") << makeGrid(1, 1, {}) << QByteArray("\xEF\xBB\xBF");
        QTest::newRow("empty grid: mark only") << TableGrid() << QByteArray("\xEF\xBB\xBF");
    }

    void csvFileBytes()
    {
        QFETCH(TableGrid, grid);
        QFETCH(QByteArray, bytes);
        QCOMPARE(grid.csvFileBytes(), bytes);
    }

    // Python's csv module reads the file back: every value lands in its own field of its own
    // row, and formula-looking values come back as text behind their apostrophe.
    void csvFileReadsBackElsewhere()
    {
        const TableGrid grid = makeGrid(3, 3, {{0, 0, "名称"}, {0, 1, "说明"}, {0, 2, "金额"},
                                               {1, 0, "a,b"}, {1, 1, "line 1\nline 2"}, {1, 2, "-5"},
                                               {2, 0, "say \"hi\""}, {2, 1, "cr\rhere"}, {2, 2, "=1+1"}});
        QTemporaryDir dir;
        const QString path = dir.filePath("table.csv");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(grid.csvFileBytes());
        // The data must be on disk before the Python process opens the file.
        file.close();

        QString failure;
        // The temporary script object lives until the end of this statement, so its folder and
        // script still exist while Python runs.
        const QJsonDocument doc = PythonScript(kReadCsv).run({path}, &failure);
        QVERIFY2(!doc.isNull(), qPrintable(failure));
        // Python's reader returns each field as text, so "-5" is expected as a string and not as a
        // JSON number.
        const QJsonArray expected = QJsonArray{QJsonArray{"名称", "说明", "金额"},
                                               QJsonArray{"a,b", "line 1\nline 2", "-5"},
                                               QJsonArray{"say \"hi\"", "cr\rhere", "'=1+1"}};
        QCOMPARE(doc.array(), expected);
    }
};

QTEST_GUILESS_MAIN(tst_TableGrid)
#include "tst_TableGrid.moc"
