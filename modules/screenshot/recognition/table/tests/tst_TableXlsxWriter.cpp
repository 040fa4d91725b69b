/*
 * Exports small tables to .xlsx files in temporary folders with writeTableXlsx and judges the
 * result from outside, mostly through a Python script that opens the workbook and answers in JSON.
 * The data slots pair a grid with the rows and cells expected back, and one set of grids feeds
 * both the script's plain reading and its openpyxl reading. Further tests compare the worksheet
 * XML character for character, read the ZIP end record straight from the bytes, and provoke
 * failures to check the message and what is left on disk. The tests that use the script look for
 * an empty answer first, since the later comparisons mean nothing without one.
 */
#include "TableGrid.h"
#include "TableXlsxWriter.h"

#include "PythonScript.h"
#include "ScreenshotLanguage.h"
#include "TableGridFixture.h"
#include "support/TinyFileSystem.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QtEndian>

#include <memory>
#include <sys/stat.h>

// Lets a TableGrid travel inside a QVariant, which addColumn and QFETCH need for the "grid"
// column.
Q_DECLARE_METATYPE(TableGrid)

namespace {

// The independent reader, a Python script kept beside the test (see inspect_xlsx.py).
QByteArray inspectScript()
{
    // The ":/" path lies in the Qt resource system, so the script has to be compiled into the test
    // program. If it cannot be opened, the result is an empty array and no error is raised here.
    QFile file(QStringLiteral(":/inspect_xlsx.py"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// [["A1", "text"], ...]
QJsonArray cellList(const QList<QPair<QString, QString>>& cells)
{
    // JSON arrays compare in order, so expected cells must be listed as the reader reports them:
    // row by row, and left to right within a row.
    QJsonArray list;
    for (const auto& cell : cells)
        list.append(QJsonArray{cell.first, cell.second});
    return list;
}

// The workbook path is the script's first argument and the options follow it. Output that is not a
// JSON object ends up as an empty one, so callers check isEmpty() and print the failure text
// before they look at a key.
QJsonObject inspect(const QString& path, const QStringList& options, QString* failure)
{
    return PythonScript(inspectScript()).run(QStringList{path} + options, failure).object();
}

// The two raw literals join with nothing between them, neither space nor line break.
// worksheetBytes compares against this text exactly, so a stray blank here would fail each of its
// rows.
const QString kSheetPrefix = QString::fromLatin1(
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)");

} // namespace

// Qt Test runs the private slots as tests. A slot with a "_data" twin is repeated once for each
// row the twin adds, and each run builds its own temporary folder.
class tst_TableXlsxWriter : public QObject
{
    Q_OBJECT
private slots:
    void workbook_data()
    {
        // The values streamed into a row must follow the order and types of these columns; QFETCH
        // finds them again by name and type.
        QTest::addColumn<TableGrid>("grid");
        QTest::addColumn<QJsonArray>("rows");
        QTest::addColumn<QJsonArray>("cells");

        QTest::newRow("empty grid") << TableGrid() << QJsonArray() << QJsonArray();
        // The cell sits at column 0 of a grid that has no columns, so its text must not appear,
        // while both rows are still written.
        QTest::newRow("2 rows, 0 columns") << makeGrid(2, 0, {{0, 0, "lost"}}) << QJsonArray{"1", "2"} << QJsonArray();
        // All 2 x 3 = 6 positions come back as cells although only three were given a text; the
        // other three hold an empty string.
        QTest::newRow("2 x 3, references and empty positions")
            << makeGrid(2, 3, {{0, 0, "a"}, {0, 1, "b"}, {1, 2, "f"}}) << QJsonArray{"1", "2"}
            << cellList({{"A1", "a"}, {"B1", "b"}, {"C1", ""}, {"A2", ""}, {"B2", ""}, {"C2", "f"}});
        // The last two numbers of the first cell make it one row high and two columns wide. It
        // covers A1 and B1, yet its text appears in A1 alone, B1 stays empty and "c" keeps its
        // place in C1.
        QTest::newRow("column span keeps only its anchor")
            << makeGrid(1, 3, {{0, 0, "merged", 1, 2}, {0, 2, "c"}}) << QJsonArray{"1"}
            << cellList({{"A1", "merged"}, {"B1", ""}, {"C1", "c"}});
        // Both cells claim position (0, 0). The earlier one in the list supplies the text, and the
        // later one must neither replace it nor add a second A1.
        QTest::newRow("first anchored cell wins")
            << makeGrid(1, 1, {{0, 0, "first"}, {0, 0, "second"}}) << QJsonArray{"1"} << cellList({{"A1", "first"}});
        // The last text is already an entity by its looks. It must come back as the same five
        // characters, which works only if its ampersand is escaped again on writing and is not
        // taken for finished markup.
        QTest::newRow("XML special characters, apostrophe, line feed, tab")
            << oneRow({"<b>&", "say \"hi\"", "it's", "line 1\nline 2", "a\tb", "&amp;"}) << QJsonArray{"1"}
            << cellList({{"A1", "<b>&"}, {"B1", "say \"hi\""}, {"C1", "it's"}, {"D1", "line 1\nline 2"},
                         {"E1", "a\tb"}, {"F1", "&amp;"}});
        QTest::newRow("Chinese text")
            << makeGrid(2, 2, {{0, 0, "姓名"}, {0, 1, "金额"}, {1, 0, "张三"}, {1, 1, "一百二十元"}})
            << QJsonArray{"1", "2"} << cellList({{"A1", "姓名"}, {"B1", "金额"}, {"A2", "张三"}, {"B2", "一百二十元"}});
        // Spreadsheet programs may take a leading =, +, - or @ for the start of a formula. Here
        // the texts have to come back unchanged; openpyxlOpensTheWorkbook also checks the cell
        // type.
        QTest::newRow("formula-looking texts stay texts")
            << oneRow({"=1+1", "+86 138", "-2+3", "@SUM(A1)", "=HYPERLINK(\"x\")"}) << QJsonArray{"1"}
            << cellList({{"A1", "=1+1"}, {"B1", "+86 138"}, {"C1", "-2+3"}, {"D1", "@SUM(A1)"}, {"E1", "=HYPERLINK(\"x\")"}});
        // An XML parser turns a raw CR, or CR LF, into a single LF. Getting these texts back
        // unchanged therefore needs the CR written in an escaped form.
        QTest::newRow("carriage returns survive")
            << oneRow({"a\rb", "c\r\nd"}) << QJsonArray{"1"} << cellList({{"A1", "a\rb"}, {"B1", "c\r\nd"}});
        // XML 1.0 has no place for U+0001, U+000B, U+001F, U+FFFE, U+FFFF or half a surrogate
        // pair, so these vanish and their neighbours close up. The emoji is a complete pair and
        // has to survive. The literals are split after the hex escapes because "\x01b" would be
        // read as one longer escape.
        QTest::newRow("characters XML cannot hold are dropped")
            << oneRow({QStringLiteral("a\x01" "b\x0B" "c\x1F" "d"), QStringLiteral("x\uFFFEy\uFFFF"),
                       QStringLiteral("lone") + QChar(0xD800) + QStringLiteral("!"), QStringLiteral("\U0001F600 ok")})
            << QJsonArray{"1"}
            << cellList({{"A1", "abcd"}, {"B1", "xy"}, {"C1", "lone!"}, {"D1", QStringLiteral("\U0001F600 ok")}});
        QList<CellInput> wide;
        QList<QPair<QString, QString>> wideCells;
        for (int c = 0; c < 28; ++c) {
            wide.append({0, c, QString::number(c)});
            // Column letters gain a second place after Z: c = 25 gives "Z", 26 gives "AA" and 27
            // gives "AB". Spelling the two cases out keeps the expectation independent of the
            // writer's own arithmetic.
            const QString letters = c < 26 ? QString(QChar(u'A' + c)) : c == 26 ? QStringLiteral("AA") : QStringLiteral("AB");
            wideCells.append({letters + QLatin1Char('1'), QString::number(c)});
        }
        QTest::newRow("28 columns reach AB") << makeGrid(1, 28, wide) << QJsonArray{"1"} << cellList(wideCells);
    }

    void workbook()
    {
        QFETCH(TableGrid, grid);
        QFETCH(QJsonArray, rows);
        QFETCH(QJsonArray, cells);

        // The folder is deleted when this object goes out of scope, so it has to live until the
        // script has read the workbook.
        QTemporaryDir dir;
        const QString path = dir.filePath("table.xlsx");
        QString error;
        QVERIFY(writeTableXlsx(path, grid, &error));
        QVERIFY(error.isEmpty());

        QString failure;
        const QJsonObject info = inspect(path, {}, &failure);
        QVERIFY2(!info.isEmpty(), qPrintable(failure));
        QCOMPARE(info["problems"].toArray(), QJsonArray());
        // The value must be a JSON null. A missing key would be undefined, which is not null, and
        // fails as well.
        QVERIFY(info["crcBad"].isNull());
        // The order of the parts counts too. The extra parentheses keep the commas inside the
        // braces from splitting the macro's arguments.
        QCOMPARE(info["names"].toArray(), (QJsonArray{"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml",
                                                      "xl/_rels/workbook.xml.rels", "xl/worksheets/sheet1.xml"}));
        // Every entry stored, version 2.0, no flags, no time stamp, no extra field or comment.
        QCOMPARE(info["headers"].toArray(),
                 QJsonArray{"[0, 20, 20, 0, [1980, 0, 0, 0, 0, 0], 0, 0, 0, true]"});
        const QJsonObject sizes = info["sizes"].toObject();
        // These four parts do not depend on the grid, so their sizes are the same for each data
        // row. A change to their text has to be matched by new numbers here.
        QCOMPARE(sizes["[Content_Types].xml"].toInt(), 557);
        QCOMPARE(sizes["_rels/.rels"].toInt(), 295);
        QCOMPARE(sizes["xl/workbook.xml"].toInt(), 283);
        QCOMPARE(sizes["xl/_rels/workbook.xml.rels"].toInt(), 296);
        QCOMPARE(info["sheets"].toArray(), (QJsonArray{QJsonArray{"Sheet1", "xl/worksheets/sheet1.xml"}}));
        QCOMPARE(info["rows"].toArray(), rows);

        QCOMPARE(info["cells"].toArray(), cells);
        // Only the frame of the worksheet is checked here, because the expected rows exist as
        // values and not as XML; worksheetBytes compares the whole text.
        const QString sheet = info["sheetXml"].toString();
        QVERIFY(sheet.startsWith(kSheetPrefix));
        QVERIFY(sheet.endsWith(QLatin1String("</sheetData></worksheet>")));
    }

    // Borrows the rows of workbook(), so a new grid added there is also opened with openpyxl.
    void openpyxlOpensTheWorkbook_data() { workbook_data(); }

    void openpyxlOpensTheWorkbook()
    {
        QFETCH(TableGrid, grid);
        QFETCH(QJsonArray, cells);

        QTemporaryDir dir;
        const QString path = dir.filePath("table.xlsx");
        QVERIFY(writeTableXlsx(path, grid, nullptr));
        QString failure;
        const QJsonObject info = inspect(path, {"--openpyxl"}, &failure);
        QVERIFY2(!info.isEmpty(), qPrintable(failure));
        // A null here means the library is absent, and the test is skipped. A missing key is
        // undefined instead of null, so it would go on and fail at the sheet names.
        if (info["openpyxl"].isNull())
            QSKIP("python3-openpyxl is not installed");
        const QJsonObject book = info["openpyxl"].toObject();
        QCOMPARE(book["sheets"].toArray(), QJsonArray{"Sheet1"});
        // Only strings, never formulas or numbers: a formula-looking text must not come alive.
        for (const QJsonValue& type : book["types"].toArray())
            QCOMPARE(type.toString(), QStringLiteral("s"));
        QCOMPARE(book["cells"].toArray(), cells);
    }

    void worksheetBytes_data()
    {
        // The "rows" column holds just the XML between the sheetData tags; worksheetBytes() adds
        // the frame around it.
        QTest::addColumn<TableGrid>("grid");
        QTest::addColumn<QString>("rows");
        QTest::newRow("empty grid: 167 bytes") << TableGrid() << "";
        // Rows without cells are still written, each as an opening and a closing tag, not in the
        // short self-closing form.
        QTest::newRow("two empty rows") << makeGrid(2, 0, {}) << R"(<row r="1"></row><row r="2"></row>)";
        // With inlineStr the text stands in the cell itself, which fits a package whose five parts
        // include no shared string table.
        QTest::newRow("one cell") << oneRow({"x"})
                                  << R"(<row r="1"><c r="A1" t="inlineStr"><is><t>x</t></is></c></row>)";
        // The double quote becomes an entity and the apostrophe stays as it is. Escaping twice
        // would show as "&amp;lt;".
        QTest::newRow("escaped once, quote as entity")
            << oneRow({"<\"&'>"})
            << R"(<row r="1"><c r="A1" t="inlineStr"><is><t>&lt;&quot;&amp;'&gt;</t></is></c></row>)";
        // Grid positions count from 0 and sheet references from 1, so row 1, column 2 is the third
        // letter in the second row: C2.
        QTest::newRow("cell (1, 2) is C2")
            << makeGrid(2, 3, {{1, 2, "z"}})
            << R"(<row r="1"><c r="A1" t="inlineStr"><is><t></t></is></c><c r="B1" t="inlineStr"><is><t></t></is></c>)"
               R"(<c r="C1" t="inlineStr"><is><t></t></is></c></row><row r="2"><c r="A2" t="inlineStr"><is><t></t></is></c>)"
               R"(<c r="B2" t="inlineStr"><is><t></t></is></c><c r="C2" t="inlineStr"><is><t>z</t></is></c></row>)";
    }

    void worksheetBytes()
    {
        QFETCH(TableGrid, grid);
        QFETCH(QString, rows);
        QTemporaryDir dir;
        const QString path = dir.filePath("table.xlsx");
        QVERIFY(writeTableXlsx(path, grid, nullptr));
        QString failure;
        const QJsonObject info = inspect(path, {}, &failure);
        QVERIFY2(!info.isEmpty(), qPrintable(failure));
        const QString expected = kSheetPrefix + rows + QLatin1String("</sheetData></worksheet>");
        QCOMPARE(info["sheetXml"].toString(), expected);
        // The entry size counts UTF-8 bytes, not characters, so the expected text is encoded
        // before it is measured.
        QCOMPARE(info["sizes"].toObject()["xl/worksheets/sheet1.xml"].toInt(), int(expected.toUtf8().size()));
        // The opening part has 143 bytes and the two closing tags 24, which makes 167 for a sheet
        // with no rows.
        if (grid.rows == 0)
            QCOMPARE(expected.toUtf8().size(), 167);
    }

    void endRecordPointsAtTheCentralDirectory()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("table.xlsx");
        // The second text is outside ASCII, so its byte count differs from its character count.
        // Offsets worked out from characters would point to the wrong place.
        QVERIFY(writeTableXlsx(path, oneRow({"a", "表"}), nullptr));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("PK\x03\x04"));
        // A ZIP end record without a comment is exactly 22 bytes long, so it must be the very tail
        // of the file.
        const QByteArray end = bytes.right(22);
        QVERIFY(end.startsWith("PK\x05\x06"));
        const char* p = end.constData();
        // Offsets 8 and 10 hold the number of entries on this disk and in total; both are the five
        // parts of the workbook.
        QCOMPARE(qFromLittleEndian<quint16>(p + 8), quint16(5));
        QCOMPARE(qFromLittleEndian<quint16>(p + 10), quint16(5));
        const quint32 centralSize = qFromLittleEndian<quint32>(p + 12);
        const quint32 centralOffset = qFromLittleEndian<quint32>(p + 16);
        // The directory has to end where the end record begins, with no gap or overlap. Widening
        // to 64 bits first keeps the sum from wrapping.
        QCOMPARE(qint64(centralOffset) + centralSize + 22, qint64(bytes.size()));
        QCOMPARE(bytes.mid(centralOffset, 4), QByteArray("PK\x01\x02"));
    }

    // A failed export says why, in the UI language, and leaves nothing at the name; a pipe at the
    // name is refused at once instead of waited on.
    void failures_data()
    {
        QTest::addColumn<QString>("language");
        // The situation is a key that failures() compares as text. A key it does not know leaves
        // an ordinary writable path, and the test then fails because the export succeeds.
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty path, Chinese") << "zh_CN" << "empty path" << "保存路径无效";
        QTest::newRow("empty path, German") << "de" << "empty path" << "Der Speicherpfad ist ungültig";
        QTest::newRow("missing folder, Chinese") << "zh_CN" << "missing folder" << "无法写入表格文件：文件夹不存在";
        QTest::newRow("missing folder, English")
            << "en" << "missing folder" << "The table file could not be written: the folder does not exist";
        QTest::newRow("path is a folder, German")
            << "de" << "path is a folder"
            << "Die Tabellendatei konnte nicht geschrieben werden: der Name ist ein Ordner";
        QTest::newRow("pipe at the name, English")
            << "en" << "pipe at the name"
            << "The table file could not be written: the name is not an ordinary file but a pipe, socket or device";
        QTest::newRow("full disk, Chinese") << "zh_CN" << "full disk" << "无法写入表格文件：磁盘空间不足";
    }

    void failures()
    {
        QFETCH(QString, language);
        QFETCH(QString, situation);
        QFETCH(QString, error);
        // Set before the export, so that the message is produced in this row's language.
        ScreenshotLanguage::applyPreference(language);
        QTemporaryDir dir;
        // Kept outside the branch so that the small file system stays mounted until the last check
        // below.
        std::unique_ptr<TinyFileSystem> disk;
        QString path = dir.filePath("table.xlsx");
        if (situation == "empty path") {
            path.clear();
        } else if (situation == "missing folder") {
            path = dir.filePath("missing/table.xlsx");
        } else if (situation == "path is a folder") {
            QVERIFY(QDir(dir.path()).mkdir("table.xlsx"));
        } else if (situation == "pipe at the name") {
            // Opening a pipe for writing blocks while nobody reads from it, so a writer that
            // simply opened the name would hang the test here.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (situation == "full disk") {
            disk = std::make_unique<TinyFileSystem>(64);
            if (!disk->isMounted())
                QSKIP("mounting a small file system needs root");
            // Filled up beforehand, so that the export finds no room; the path then moves from the
            // temporary folder to this disk.
            QVERIFY(disk->fill());
            path = disk->filePath("table.xlsx");
        }
        QString got;
        QVERIFY(!writeTableXlsx(path, oneRow({"a"}), &got));
        QCOMPARE(got, error);
        // The error pointer is optional on failure too: the same refusal must come without one.
        QVERIFY(!writeTableXlsx(path, oneRow({"a"}), nullptr));
        // The pipe must still be there and still be a pipe. For a folder at the name or an empty
        // path there is nothing to look for; in the other cases no partial file may remain.
        if (situation == "pipe at the name")
            QVERIFY(QFileInfo(path).exists() && !QFileInfo(path).isFile());
        else if (situation != "path is a folder" && !path.isEmpty())
            QVERIFY(!QFileInfo::exists(path));
    }

    void existingFileIsReplaced()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("table.xlsx");
        QList<CellInput> many;
        for (int r = 0; r < 40; ++r)
            many.append({r, 0, QString(200, QLatin1Char('x'))});
        QVERIFY(writeTableXlsx(path, makeGrid(40, 1, many), nullptr));
        // Entries are stored uncompressed, so 40 texts of 200 characters alone take 8000 bytes,
        // far more than the one-cell table that follows.
        const qint64 bigSize = QFileInfo(path).size();

        QVERIFY(writeTableXlsx(path, oneRow({"small"}), nullptr));
        // A writer that overwrote the start without cutting off the rest would leave the file at
        // its old length.
        QVERIFY(QFileInfo(path).size() < bigSize);
        QString failure;
        const QJsonObject info = inspect(path, {}, &failure);
        QVERIFY2(!info.isEmpty(), qPrintable(failure));
        QCOMPARE(info["problems"].toArray(), QJsonArray());
        QCOMPARE(info["cells"].toArray(), cellList({{"A1", "small"}}));
    }
};

// The guiless main creates a core application without a window system, which is enough for files
// and a child process.
QTEST_GUILESS_MAIN(tst_TableXlsxWriter)
#include "tst_TableXlsxWriter.moc"
