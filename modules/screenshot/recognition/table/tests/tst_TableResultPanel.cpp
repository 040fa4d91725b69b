/*
 * Drives TableResultPanel with made-up grids and checks what it shows, copies, exports, prints and
 * hands to the desktop. A grid reaches the window directly through applyGrid, or from a recognizer
 * started by startWithCapture, and then the test waits for it while events are processed. From two
 * rows up, the first grid row becomes the column headers, so widget row 0 is grid row 1; many
 * expected values rest on this shift. Tests that change the language, the umask or the URL handler
 * put it back through scope guards.
 */
#include "OcrImageView.h"
#include "ScreenshotLanguage.h"
#include "TableResultPanel.h"

#include <support/ClosingDuringRecognition.h>
#include <support/DescriptorRoom.h>
#include <support/PlantedFiles.h>
#include <platform/PrivateFiles.h>
#include <velkit/UiLanguage.h>

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QPainter>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QScopeGuard>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>

// Needed for the failure test, which carries whole grids as test data.
Q_DECLARE_METATYPE(TableGrid)

namespace {

// rows x cols cells with texts "r<row>c<col>" unless given, each cell 50 x 20 pixels.
TableGrid grid(int rows, int cols, const QMap<QPair<int, int>, QString>& texts = {})
{
    TableGrid g;
    g.rows = rows;
    g.cols = cols;
    g.ready = true;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            TableCell cell;
            cell.row = r;
            cell.col = c;
            // The column gives x and the row gives y: the cell in row 2, column 1 lies at (50,
            // 40). Tests derive the expected overlay size from these boxes.
            cell.rect = QRectF(c * 50, r * 20, 50, 20);
            // A position missing from the map falls back to its generated name, so tests list just
            // the texts they care about.
            cell.text = texts.value({r, c}, QStringLiteral("r%1c%2").arg(r).arg(c));
            g.cells.append(cell);
        }
    return g;
}

// The picture is larger than the boxes of the grids recognised on it: a 3 x 2 grid covers 100 x 60
// of its 300 x 200 pixels.
QPixmap capture()
{
    QPixmap pixmap(300, 200);
    pixmap.fill(Qt::white);
    return pixmap;
}

// Reads the workbook with openpyxl and returns its cells joined by commas and its rows joined by
// bars, with an empty cell as an empty text. If Python cannot load the file, nothing is printed
// and the caller's comparison fails on an empty string.
QString readXlsxCells(const QString& path)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import openpyxl,sys\nws=openpyxl.load_workbook(sys.argv[1]).active\n"
                                 "print('|'.join(','.join('' if v is None else str(v) for v in row) "
                                 "for row in ws.iter_rows(values_only=True)))"),
                  path});
    python.waitForFinished(60000);
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
}

} // namespace

// Takes the files the program hands to the desktop to open, in place of a spreadsheet program.
class OpenedUrls : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    // The URL handler is looked up by the name "open", so this has to stay a slot with that name
    // and a URL parameter.
    void open(const QUrl& url) { urls << url; }
};

class tst_TableResultPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Resources linked in from a static library are not registered on their own, so this call
        // does it by name.
        Q_INIT_RESOURCE(screenshot_resources);
        // Test mode moves the standard locations to separate folders, which keeps the user's own
        // settings and data out of the run.
        QStandardPaths::setTestModeEnabled(true);
    }

    // A single row stays in the widget as data under letter headers. With more rows the first one
    // moves into the headers, so 5 grid rows leave 4 in the widget. The cell selected at the start
    // is A1 when the widget has one row and A2 when it has four.
    void gridShapes_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("widgetRows");
        QTest::addColumn<QString>("firstHeader");
        QTest::addColumn<QString>("cellName");
        QTest::newRow("one row: letters") << 1 << 1 << "A" << "A1";
        QTest::newRow("two rows: header row") << 2 << 1 << "r0c0" << "A1";
        QTest::newRow("five rows") << 5 << 4 << "r0c0" << "A2";
    }
    void gridShapes()
    {
        QFETCH(int, rows);
        QFETCH(int, widgetRows);
        QFETCH(QString, firstHeader);
        QFETCH(QString, cellName);
        TableResultPanel window;
        window.applyGrid(grid(rows, 3));
        QCOMPARE(window.gridWidget()->rowCount(), widgetRows);
        QCOMPARE(window.gridWidget()->horizontalHeaderItem(0)->text(), firstHeader);
        QCOMPARE(window.selectedCellText(), ScreenshotLanguage::trSettings("tableOcr.selectedCell").arg(cellName));
        // The count in the status line is that of the widget: a grid of 5 rows and 3 columns is
        // reported as 4 and 3.
        QCOMPARE(window.statusText(),
                 ScreenshotLanguage::trSettings("tableOcr.lineCount").arg(widgetRows).arg(3));
    }

    void recognitionRunsOnThePool()
    {
        TableResultPanel window;
        window.setRecognizer([](const QImage&) { return grid(3, 2); });
        window.startWithCapture(capture());
        // Checked right after the start, before the wait below processes events and lets the
        // result in.
        QCOMPARE(window.statusText(), ScreenshotLanguage::trSettings("tableOcr.recognizing"));
        // The recognizer runs on the thread pool: a loaded machine may be slow to start it.
        QTRY_COMPARE_WITH_TIMEOUT(window.gridWidget()->rowCount(), 2, 20000);
        // The overlay spans the whole table with its header row: 2 columns of 50 by 3 rows of 20
        // pixels, although the widget shows 2 rows.
        QCOMPARE(window.imageView()->tableOverlayRect(), QRectF(0, 0, 100, 60));
    }

    // What the user reads when there is no table: in the status line and in the pane where the
    // grid would be, red with a red dot for a failure, and no boxes over the picture.
    void failuresShowTheirText_data()
    {
        QTest::addColumn<TableGrid>("result");
        QTest::addColumn<QString>("language"); // empty: the one in use
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("failure");
        // With ready left false, the window shows its own text for missing resources and not the
        // engine's error string.
        TableGrid missing;
        missing.error = QStringLiteral("ONNX Runtime API 版本不匹配");
        QTest::newRow("resources missing") << missing << QString() << ScreenshotLanguage::trSettings("tableOcr.missing")
                                           << true;
        TableGrid failed;
        failed.ready = true;
        failed.error = QStringLiteral("表格结构输出无效");
        QTest::newRow("engine failure") << failed << "zh_CN" << QStringLiteral("表格结构输出无效") << true;
        // The engine reports in Chinese; an English window says it in English.
        QTest::newRow("engine failure, English")
            << failed << "en" << QStringLiteral("The table structure output is not valid") << true;
        // Ready, no error and no cells means that no table was found; this is reported without the
        // red of a failure.
        TableGrid empty;
        empty.ready = true;
        QTest::newRow("no table") << empty << QString() << ScreenshotLanguage::trSettings("tableOcr.empty") << false;
    }
    void failuresShowTheirText()
    {
        QFETCH(TableGrid, result);
        QFETCH(QString, language);
        QFETCH(QString, status);
        QFETCH(bool, failure);
        const QString previousLanguage = UiLanguage::currentUiLanguage();
        if (!language.isEmpty())
            UiLanguage::applyPreference(language);
        // A failed check returns from the slot at once, so the guard is what brings the language
        // back for the tests that follow.
        const auto restoreLanguage = qScopeGuard([&] { UiLanguage::applyPreference(previousLanguage); });
        TableResultPanel window;
        window.setRecognizer([result](const QImage&) { return result; });
        window.startWithCapture(capture());
        window.show();
        // An expected message that never arrives fails the test, so it is announced just for the
        // result that is not ready.
        if (!result.ready)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("table recognition not ready"));
        QTRY_COMPARE_WITH_TIMEOUT(window.statusText(), status, 20000);
        QCOMPARE(window.gridWidget()->rowCount(), 0);
        QVERIFY(!window.findChild<QPushButton*>("tableCopyButton")->isEnabled());
        auto* notice = window.findChild<QLabel*>("tableNoticeLabel");
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->text(), status);
        QVERIFY(!window.gridWidget()->isVisible());
        auto* dot = window.findChild<QWidget*>("tableStatusDot");
        QVERIFY(dot->isVisible());
        QCOMPARE(dot->styleSheet().contains(QLatin1String("#DC2626")), failure);
        QCOMPARE(window.findChild<QLabel*>("tableStatusLabel")->styleSheet().contains(QLatin1String("#DC2626")),
                 failure);
        // Neither table boxes nor text lines may remain over the picture when there is no grid.
        QVERIFY(window.imageView()->tableOverlayRect().isNull());
        QVERIFY(window.imageView()->lines().isEmpty());

        // A later result brings the grid back.
        window.applyGrid(grid(2, 2));
        // The same window must recover fully: the notice goes, the grid is shown again and the dot
        // loses its red.
        QVERIFY(!notice->isVisible());
        QVERIFY(window.gridWidget()->isVisible());
        QVERIFY(!dot->styleSheet().contains(QLatin1String("#DC2626")));
    }

    void closingDuringRecognition()
    {
        ClosingDuringRecognition::check<TableResultPanel>(capture(), grid(2, 2));
    }

    void cellAndImageSelectionsFollowEachOther()
    {
        TableResultPanel window;
        window.applyGrid(grid(3, 2));
        // This takes widget rows: row 1 is grid row 2, because the header took grid row 0, hence
        // the text "r2c1".
        window.gridWidget()->setCurrentCell(1, 1);
        QCOMPARE(window.imageView()->selectedText(), QStringLiteral("r2c1"));
        // The lookup takes grid rows instead: grid row 1 selects widget row 0 in the checks below.
        window.imageView()->selectLine(window.ocrLineForGridCell(1, 0));
        QCOMPARE(window.gridWidget()->currentRow(), 0);
        QCOMPARE(window.gridWidget()->currentColumn(), 0);
    }

    void statusWordsAreNotEditable()
    {
        TableResultPanel window;
        // The first word is padded with spaces and must still be recognised as a status. Both
        // texts are in grid row 1, which is widget row 0; the one in column 1 is locked while "OK"
        // in column 0 stays editable.
        window.applyGrid(grid(2, 2, {{{1, 1}, QStringLiteral(" 成功 ")}, {{1, 0}, QStringLiteral("OK")}}));
        QVERIFY(!(window.gridWidget()->item(0, 1)->flags() & Qt::ItemIsEditable));
        QVERIFY(window.gridWidget()->item(0, 0)->flags() & Qt::ItemIsEditable);
    }

    void copyFormatsTakeTheEditedGrid()
    {
        TableResultPanel window;
        window.applyGrid(grid(2, 2));
        // Widget item (0, 1) is grid position (1, 1), so the edit shows up in the second line of
        // the copied texts, after the header row.
        window.gridWidget()->item(0, 1)->setText(QStringLiteral("1,5"));
        window.copyAll();
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        // One copy puts both plain TSV and HTML on the clipboard, so the pasting program can take
        // the form it understands.
        QCOMPARE(mime->text(), QStringLiteral("r0c0\tr0c1\nr1c0\t1,5"));
        QVERIFY(mime->html().contains(QStringLiteral("<td>1,5</td>")));
        window.copyCsv();
        // The comma in the edited text forces quotes in CSV, while the TSV above carries it bare.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("r0c0,r0c1\nr1c0,\"1,5\""));
        window.copyMarkdown();
        QVERIFY(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("| r0c0 | r0c1 |")));
        window.copyHtml();
        QVERIFY(QGuiApplication::clipboard()->mimeData()->html().startsWith(QStringLiteral("<table>")));
        QCOMPARE(window.findChild<QPushButton*>("tableCopyButton")->text(), ScreenshotLanguage::trSettings("ocr.copied"));
    }

    // "Open in Excel" writes a file and starts a program: with two descriptors to spare, a
    // message says why instead, and no file is left behind.
    void openInExcelShortOfDescriptorsSaysWhy()
    {
        TableResultPanel window;
        window.applyGrid(grid(2, 2));
        window.show();
        const QDir scratch(PrivateFiles::scratchFolder());
        // Files from other runs may already be in the folder, so the test compares listings and
        // does not expect an empty one.
        const QStringList before = scratch.entryList({QStringLiteral("lm-open-*")}, QDir::Files);
        {
            // The shortage is limited to this block around the click, as listing the folder
            // afterwards needs a descriptor of its own.
            const DescriptorRoom room(2);
            QTest::ignoreMessage(QtWarningMsg, "[Screenshot] file dialog or save refused: too many open files");
            window.findChild<QPushButton*>(QStringLiteral("tableOpenExcelButton"))->click();
        }
        auto* box = window.findChild<QMessageBox*>(QStringLiteral("screenshotNonModalMessageBox"));
        QVERIFY(box);
        QCOMPARE(box->text(), ScreenshotLanguage::trSettings("file.tooManyFiles"));
        QCOMPARE(scratch.entryList({QStringLiteral("lm-open-*")}, QDir::Files), before);
        box->button(QMessageBox::Ok)->click();
        DescriptorReserve::release();
    }

    // The file handed to the spreadsheet program is made new in the program's private folder,
    // whatever the umask, and goes at the next start; something planted in place of that folder
    // is refused with a message and the user's files stay as they were.
    void openInExcelHandsOverAPrivateFile_data()
    {
        QTest::addColumn<int>("kind"); // -1: nothing planted
        QTest::addColumn<int>("mask");
        QTest::addColumn<bool>("works");
        // The two masks pull the result in different directions: a file made with mode 0666 would
        // end up as 0664 under 002 and as 0600 under 077. Expecting 0600 for both shows that the
        // mode does not depend on the mask.
        for (const int mask : {002, 077}) {
            QTest::addRow("nothing planted, umask %03o", mask) << -1 << mask << true;
            // Of the planted kinds, a folder open to others is the one case where the export is
            // still expected to work.
            for (const PlantedFiles::Kind kind : PlantedFiles::kinds())
                QTest::addRow("%s as its folder, umask %03o", qPrintable(PlantedFiles::name(kind)), mask)
                    << int(kind) << mask << (kind == PlantedFiles::Kind::FolderOpenToOthers);
        }
    }
    void openInExcelHandsOverAPrivateFile()
    {
        QFETCH(int, kind);
        QFETCH(int, mask);
        QFETCH(bool, works);
        const mode_t previousMask = ::umask(mode_t(mask));
        // The umask belongs to the whole process, so it is restored even when a check ends the
        // slot early.
        const auto restoreMask = qScopeGuard([previousMask] { ::umask(previousMask); });
        const QString scratch = PrivateFiles::scratchFolder();
        QVERIFY(!scratch.isEmpty());
        PlantedFiles planted;
        if (kind >= 0) {
            const QFileInfo folder(scratch);
            // The real folder has to go first so that the planted item can take its exact path.
            QVERIFY(PrivateFiles::removeOwnedFolder(folder.absolutePath(), folder.fileName()));
            if (!planted.plant(PlantedFiles::Kind(kind), scratch))
                QSKIP("planting a file of another user needs root");
        }
        // A planted link or plain file would block the scratch folder for later tests. The link is
        // tested separately because isFile follows it and is false when it points to a folder;
        // removing it leaves its target alone.
        const auto unplant = qScopeGuard([&scratch] {
            if (QFileInfo(scratch).isSymLink() || QFileInfo(scratch).isFile())
                QFile::remove(scratch);
        });
        OpenedUrls opened;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
        // Declared after the receiver, this guard runs before the receiver is destroyed, so the
        // desktop service is not left with a dangling handler.
        const auto unhandle = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });

        TableResultPanel window;
        window.applyGrid(grid(2, 2, {{{0, 0}, QStringLiteral("r0c0")}}));
        if (!works)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("table Excel file not written"));
        window.findChild<QPushButton*>(QStringLiteral("tableOpenExcelButton"))->click();
        // Holds for success and refusal alike: neither the planted item's contents nor the user's
        // folder may be touched.
        QVERIFY2(planted.changes().isEmpty(), qPrintable(planted.changes()));
        QVERIFY(QDir(planted.userFolder()).entryList({QStringLiteral("lm-open-*")}, QDir::Files).isEmpty());
        if (!works) {
            QVERIFY(opened.urls.isEmpty());
            QVERIFY(window.statusText().startsWith(ScreenshotLanguage::trSettings("tableOcr.openExcelFailed")));
            // The status must be longer than the fixed text, which means that a cause follows it.
            QVERIFY(window.statusText().size() > ScreenshotLanguage::trSettings("tableOcr.openExcelFailed").size());
            return;
        }
        QCOMPARE(opened.urls.size(), 1);
        const QFileInfo file(opened.urls.first().toLocalFile());
        QCOMPARE(file.absolutePath(), PrivateFiles::scratchFolder());
        QVERIFY(file.fileName().endsWith(QLatin1String(".xlsx")));
        struct stat info;
        // lstat looks at the entry itself, so a symbolic link in place of the file would not pass
        // with the mode of its target.
        QCOMPARE(::lstat(QFile::encodeName(file.absoluteFilePath()).constData(), &info), 0);
        // The mask removes the file type and keeps the permission and special bits, so a stray
        // set-user-ID bit would show as well.
        QCOMPARE(int(info.st_mode & 07777), 0600);
        QFile written(file.absoluteFilePath());
        QVERIFY(written.open(QIODevice::ReadOnly));
        // A ZIP archive with entries starts with these two letters, and an .xlsx file is such an
        // archive.
        QCOMPARE(written.read(2), QByteArray("PK"));
        written.close();
        // The spreadsheet program still has it while this run lasts; the next start removes it.
        QVERIFY(file.exists());
        // Clean-up is called directly in place of a new start. The count is a lower bound because
        // other leftovers may be removed along with this file.
        QVERIFY(PrivateFiles::removeLeftovers(PrivateFiles::Place::Scratch) >= 1);
        QVERIFY(!QFileInfo::exists(file.absoluteFilePath()));
    }

    // The ending is added unless the name already has it in upper or lower case. Another format's
    // ending does not count, so "table.csv" saved as Markdown becomes "table.csv.md".
    void exportsReadBack_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("written");
        QTest::newRow("xlsx without ending") << "table" << "xlsx" << "table.xlsx";
        QTest::newRow("XLSX kept") << "table.XLSX" << "xlsx" << "table.XLSX";
        QTest::newRow("csv") << "table" << "csv" << "table.csv";
        QTest::newRow("csv name through markdown") << "table.csv" << "md" << "table.csv.md";
    }
    void exportsReadBack()
    {
        QFETCH(QString, name);
        QFETCH(QString, suffix);
        QFETCH(QString, written);
        QTemporaryDir dir;
        TableResultPanel window;
        // The dash must pass unchanged in all formats. The formula-like text gets an apostrophe in
        // CSV, but stays as typed in the workbook and in Markdown.
        window.applyGrid(grid(2, 2, {{{1, 0}, QStringLiteral("-")}, {{1, 1}, QStringLiteral("=1+1")}}));
        window.saveExportAs(dir.filePath(name), suffix);
        const QString path = dir.filePath(written);
        QVERIFY(QFile::exists(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        if (suffix == QLatin1String("xlsx"))
            QCOMPARE(readXlsxCells(path), QStringLiteral("r0c0,r0c1|-,=1+1"));
        else if (suffix == QLatin1String("csv"))
            QCOMPARE(bytes, QByteArray("\xEF\xBB\xBFr0c0,r0c1\n-,'=1+1\n"));
        else
            QCOMPARE(bytes, QByteArray("| r0c0 | r0c1 |\n| --- | --- |\n| - | =1+1 |\n"));
    }

    void exportFailureIsShown()
    {
        TableResultPanel window;
        window.applyGrid(grid(2, 2));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("export failed"));
        // The folder does not exist, so the write cannot succeed. The name has no ending, and the
        // message must show the full path with the ending added.
        window.saveExportAs(QStringLiteral("/nonexistent-folder/t"), QStringLiteral("xlsx"));
        QCOMPARE(window.statusText(), ScreenshotLanguage::trSettings("tableOcr.saveFailed"));
        auto* box = window.findChild<QMessageBox*>("screenshotNonModalMessageBox");
        QVERIFY(box);
        QVERIFY(box->text().contains(QStringLiteral("/nonexistent-folder/t.xlsx")));
    }

    void printsToAPdfFile()
    {
        QTemporaryDir dir;
        TableResultPanel window;
        window.applyGrid(grid(2, 2));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("table.pdf"));
        // The file is read after this call returns, so the printing has to be finished by then.
        window.printTo(printer);
        QFile file(dir.filePath("table.pdf"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // These five characters open a PDF file; the check covers the kind of file and not the
        // look of the page.
        QVERIFY(file.read(5) == "%PDF-");
    }

    // Draws a small invoice-like table, shows it in the window with a matching grid and saves a
    // picture of the window beside the test program. Nothing compares the pixels; the test fails
    // if the window is not shown, the rows do not arrive or the picture cannot be saved.
    void looksRight()
    {
        const QStringList header{"Name", "Qty", "Unit", "Price", "Status"};
        const QList<QStringList> body{{"Paper A4", "12", "box", "35.00", "OK"}, {"Toner", "2", "pcs", "420.00", "正常"},
                                      {"Stapler", "5", "pcs", "18.50", "OK"}, {"Folders", "40", "pcs", "2.10", "异常"}};
        QPixmap page(560, 200);
        page.fill(Qt::white);
        TableGrid g;
        g.rows = 5;
        g.cols = 5;
        g.ready = true;
        // The widths add up to 510, which with the left margin of 20 ends at 530 of the page's 560
        // pixels. Five rows of 32 below a margin of 20 end at 180 of 200.
        const int widths[] = {140, 70, 80, 110, 110};
        {
            // The block ends the painter before the pixmap is handed to the window, since a pixmap
            // should not be copied while it is being painted on.
            QPainter painter(&page);
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPixelSize(15);
            painter.setFont(font);
            painter.setPen(QColor(60, 60, 60));
            for (int r = 0; r < 5; ++r) {
                int x = 20;
                for (int c = 0; c < 5; ++c) {
                    const QRect box(x, 20 + r * 32, widths[c], 32);
                    painter.drawRect(box);
                    // The body list has no header entry, so grid row 1 reads body row 0.
                    const QString text = r == 0 ? header[c] : body[r - 1][c];
                    painter.drawText(box.adjusted(8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
                    TableCell cell;
                    cell.row = r;
                    cell.col = c;
                    // The cell gets the same box that was drawn, so the overlay falls exactly on
                    // the painted lines.
                    cell.rect = QRectF(box);
                    cell.text = text;
                    g.cells.append(cell);
                    x += widths[c];
                }
            }
        }
        TableResultPanel window;
        window.resize(1281, 875);
        // The grid is captured by value because the recognizer may run on another thread.
        window.setRecognizer([g](const QImage&) { return g; });
        window.startWithCapture(page);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE_WITH_TIMEOUT(window.gridWidget()->rowCount(), 4, 20000);
        const QString path = QDir(QCoreApplication::applicationDirPath()).filePath("tst_TableResultPanel.png");
        QTest::qWait(200); // pending layout requests, as a user would see the window
        QVERIFY(window.grab().save(path));
    }

    void keysZoomThePreview()
    {
        TableResultPanel window;
        window.setPreviewPixmap(capture());
        window.resetOriginalScale(); // it opens fitted to a pane that has no size before the first show
        // The equals key stands in for plus, which shares that key on common layouts, so zooming
        // in works without Shift. One step takes the scale from 1.0 to 1.25, and the minus key
        // must bring it back to exactly 1.0.
        QTest::keyClick(&window, Qt::Key_Equal, Qt::ControlModifier);
        QCOMPARE(window.previewScale(), 1.25);
        QTest::keyClick(&window, Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(window.previewScale(), 1.0);
    }
};

QTEST_MAIN(tst_TableResultPanel)
#include "tst_TableResultPanel.moc"
