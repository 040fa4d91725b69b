/*
 * Shows the result of table recognition next to the captured image and lets the user correct,
 * copy, save, open or print it. A capture goes to a recognition run; its TableGrid comes back
 * through the future watcher to applyGrid(), which fills both the preview lines and the table
 * widget. From then on there are two copies: m_currentGrid keeps the recognised boxes used to pair
 * cells with preview lines, while the widget holds the edited texts, which gridFromWidget() reads
 * back for output. Grid rows and widget rows differ by headerOffset(), and m_syncingSelection
 * keeps the two linked selections from driving each other in a loop.
 */
#include "TableResultPanel.h"

#include "ExportFileWriter.h"
#include "OcrImageView.h"
#include "ScreenshotLanguage.h"
#include "ScreenshotNonModal.h"
#include "TableCellDelegate.h"
#include "TableEngine.h"
#include "TableXlsxWriter.h"

#include <velkit/UiLanguage.h>
#include <platform/PrivateFiles.h>

#include <QBoxLayout>
#include <QClipboard>
#include <QDebug>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QTableWidget>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>


namespace {

constexpr int kCopiedMs = 3000;

QString uiText(const char* key)
{
    return ScreenshotLanguage::trSettings(key);
}

// The selectors name the object "tableResultGrid", which the constructor gives to m_grid; changing
// one of the two names alone loses the grid and item styling.
const char* kGridStyle =
    "QTableWidget#tableResultGrid {  background:#FFFFFF;  border:1px solid #E2E8F0;  border-radius:6px;  "
    "gridline-color:#E2E8F0;  selection-background-color:#F0F5FF;  selection-color:#1A2233;}"
    "QTableWidget#tableResultGrid::item { padding-left:10px; }"
    "QHeaderView::section {  background:#F1F5F9;  color:#475569;  font-size:12px;  font-weight:600;  border:none;  "
    "border-bottom:1px solid #E2E8F0;  padding:0px 10px;}";

// A usable box has both a width and a height. Cells without one get no preview line and do not
// count towards the overlay.
bool positive(const QRectF& r)
{
    return r.width() > 0 && r.height() > 0;
}

// Finds a cell's preview line again by its box, since lines carry no cell position.
bool sameBox(const QRectF& a, const QRectF& b)
{
    // qFuzzyCompare() compares relative to the size of its arguments, so it is of no use when one
    // of them is 0. Adding 1.0 to both moves a box at x = 0 away from that case.
    auto same = [](double x, double y) { return qFuzzyCompare(x + 1.0, y + 1.0); };
    return same(a.x(), b.x()) && same(a.y(), b.y()) && same(a.width(), b.width()) && same(a.height(), b.height());
}

// When several cells share a position the first one wins, as in TableGrid::textAt(). The pointer
// leads into grid.cells, so it holds only while that list is left unchanged; null means that no
// cell is anchored there.
const TableCell* firstCellAt(const TableGrid& grid, int row, int column)
{
    for (const TableCell& cell : grid.cells)
        if (cell.row == row && cell.col == column)
            return &cell;
    return nullptr;
}

RecognitionResultFrame::Options tableFrameOptions()
{
    return {QStringLiteral("table"), QStringLiteral("table"),
            QStringLiteral(":/resource/icons/toolbar/tool-table-ocr.png"), QSize(820, 540), false, true};
}

} // namespace

TableResultPanel::TableResultPanel(QWidget* parent)
    : RecognitionResultFrame(tableFrameOptions(), parent)
{
    m_watcher = new QFutureWatcher<TableGrid>(this);
    m_copyStatusTimer = new QTimer(this);
    m_copyStatusTimer->setSingleShot(true);
    // updateZoomLabel() shows the 100 % state through setChecked(), which does nothing on a button
    // that is not checkable.
    originalScaleButton()->setCheckable(true);

    QVBoxLayout* card = rightCardLayout();
    addStatusBar(&m_statusLabel, &m_statusDot);

    auto* area = new QWidget(rightCard());
    area->setObjectName(QStringLiteral("tableResultArea"));
    area->setAttribute(Qt::WA_StyledBackground);
    area->setStyleSheet(QStringLiteral("QWidget#tableResultArea {  background:#FAFBFC;  border:1px solid #E2E8F0;  "
                                       "border-radius:8px;}"));
    auto* areaLayout = new QVBoxLayout(area);
    areaLayout->setContentsMargins(10, 10, 10, 8);
    areaLayout->setSpacing(6);
    m_grid = new QTableWidget(area);
    m_grid->setObjectName(QStringLiteral("tableResultGrid"));
    m_grid->setShowGrid(false);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // The view does not take ownership of its delegate, so the delegate gets the grid as its
    // parent and is deleted with it.
    m_grid->setItemDelegate(new TableCellDelegate(m_grid));
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setDefaultSectionSize(30);
    m_grid->horizontalHeader()->setFixedHeight(28);
    m_grid->horizontalHeader()->setHighlightSections(true);
    m_grid->horizontalHeader()->setSectionsClickable(true);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // Without this policy the grid does not emit customContextMenuRequested, and
    // showTableContextMenu() would not be reached.
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    m_grid->setStyleSheet(QLatin1String(kGridStyle));
    // Shown in place of the grid when there is no table: why, in the UI language.
    m_noticeLabel = new QLabel(area);
    m_noticeLabel->setObjectName(QStringLiteral("tableNoticeLabel"));
    // Plain text, so that an error text with angle brackets is shown as written and not read as
    // markup.
    m_noticeLabel->setTextFormat(Qt::PlainText);
    m_noticeLabel->setAlignment(Qt::AlignCenter);
    m_noticeLabel->setWordWrap(true);
    m_noticeLabel->setFont(uiFont(13));
    m_noticeLabel->setStyleSheet(QStringLiteral("color:#64748B;"));
    m_noticeLabel->hide();
    // The notice and the grid both have stretch 1 in the same layout. showNotice() keeps just one
    // of them visible, so whichever is shown takes the whole area.
    areaLayout->addWidget(m_noticeLabel, 1);
    m_editHintLabel = new QLabel(area);
    m_editHintLabel->setObjectName(QStringLiteral("tableEditHintLabel"));
    m_editHintLabel->setFont(uiFont(11));
    m_editHintLabel->setStyleSheet(QStringLiteral("color:#94A3B8;"));
    areaLayout->addWidget(m_grid, 1);
    areaLayout->addWidget(m_editHintLabel);
    card->addWidget(area, 1);

    QHBoxLayout* copyLayout = addCopyBar(&m_selectedCellLabel, QStringLiteral("tableSelectedCellLabel"));
    m_copyButton = new QPushButton(rightCard());
    m_copyButton->setObjectName(QStringLiteral("tableCopyButton"));
    m_openExcelButton = new QPushButton(rightCard());
    m_openExcelButton->setObjectName(QStringLiteral("tableOpenExcelButton"));
    m_exportButton = new QPushButton(rightCard());
    m_exportButton->setObjectName(QStringLiteral("tableExportButton"));
    for (QPushButton* button : {m_copyButton, m_openExcelButton, m_exportButton}) {
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(uiFont(12, QFont::Medium));
    }
    m_copyButton->setStyleSheet(barButtonStyle());
    m_openExcelButton->setStyleSheet(barButtonStyle());
    m_exportButton->setStyleSheet(exportButtonStyle(14));
    m_exportButton->setIcon(QIcon(exportArrowIcon(false)));
    addExportShadow(m_exportButton);
    copyLayout->addWidget(m_copyButton);
    copyLayout->addWidget(m_openExcelButton);
    copyLayout->addWidget(m_exportButton);

    const QPointer<TableResultPanel> guard(this);
    // Runs on the panel's thread once the task has ended. The flag is cleared before the cancel
    // check, so a cancelled run also ends the recognising state; result() comes after that check
    // because a cancelled future may hold no result.
    connect(m_watcher, &QFutureWatcher<TableGrid>::finished, this, [guard] {
        if (!guard)
            return;
        guard->m_recognizing = false;
        if (guard->m_watcher->isCanceled())
            return;
        guard->applyGrid(guard->m_watcher->result());
    });
    // A selection made in the preview is carried to the table here; the opposite direction starts
    // from the grid signals connected below.
    imageView()->setOnSelectionChanged([this] {
        updateCopyButtons();
        syncTableFromImage();
    });
    imageView()->setOnCopyRequested([this] { copySelected(); });
    connect(m_copyButton, &QPushButton::clicked, this, &TableResultPanel::showCopyFormatMenu);
    connect(m_openExcelButton, &QPushButton::clicked, this, &TableResultPanel::openInExcel);
    connect(m_exportButton, &QPushButton::clicked, this, &TableResultPanel::showExportFormatMenu);
    connect(m_grid, &QTableWidget::itemSelectionChanged, this, &TableResultPanel::updateCopyButtons);
    connect(m_grid, &QTableWidget::itemSelectionChanged, this, &TableResultPanel::updateSelectedCellLabel);
    connect(m_grid, &QTableWidget::itemSelectionChanged, this, &TableResultPanel::syncImageFromTable);
    // Qt can report a new selection before it moves the current cell, so a handler of
    // itemSelectionChanged may still read the old position. Running the label and the preview sync
    // again here lets them see the new one.
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this] {
        updateSelectedCellLabel();
        syncImageFromTable();
    });
    // Header sections are not table items and have no current cell, so a click on one needs its
    // own path to the preview.
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TableResultPanel::syncImageFromHeaderColumn);
    connect(m_grid, &QTableWidget::cellChanged, this, &TableResultPanel::updateCopyButtons);
    connect(m_grid, &QWidget::customContextMenuRequested, this, &TableResultPanel::showTableContextMenu);
    connect(m_copyStatusTimer, &QTimer::timeout, this, [guard] {
        if (guard)
            guard->m_copyButton->setText(uiText("tableOcr.copy"));
    });

    // These calls come last because they touch the buttons, labels and grid created above, and
    // they bring the panel to its empty state: texts set, copy and export buttons disabled, no
    // selected cell.
    retranslate();
    updateCopyButtons();
    updateZoomLabel();
    updateSelectedCellLabel();
}

// The watcher is deleted here and not left to QObject's child clean-up, which runs only after this
// class's members are gone. leaveRunning() has to come first, as it still needs the watcher.
TableResultPanel::~TableResultPanel()
{
    leaveRunning(m_watcher);
    delete m_watcher;
    m_watcher = nullptr;
}

// Takes effect at the next startWithCapture(). An empty recognizer selects the process-wide
// TableEngine.
void TableResultPanel::setRecognizer(Recognizer recognizer)
{
    m_recognizer = std::move(recognizer);
}

bool TableResultPanel::isRecognizing() const
{
    // Until the result is shown: the task ends before its result reaches this thread.
    return m_recognizing;
}

// Shows the capture and starts recognising it. A null capture still opens the panel, but with a
// notice in place of the table and without a run.
void TableResultPanel::startWithCapture(const QPixmap& capture)
{
    setPreviewPixmap(capture);
    if (capture.isNull()) {
        qWarning() << "[Screenshot] table window opened with null capture pixmap";
        setMissingResources(uiText("tableOcr.empty"));
        return;
    }
    setRecognizing();
    // Set before the run starts, because the finished handler clears it; set afterwards, it could
    // overwrite that clearing and leave the panel recognising for good.
    m_recognizing = true;
    TableGrid refused;
    refused.ready = true; // the resources are there; the failure is the thread's
    refused.error = noThreadText();
    // The pixmap is turned into a QImage on this thread, since a QPixmap belongs to the GUI thread
    // while a QImage can be handed to a worker.
    runRecognition<TableGrid>(
        m_watcher, capture.toImage(),
        m_recognizer ? m_recognizer : [](const QImage& image) { return TableEngine::instance()->recognize(image); },
        refused);
}

// Drops the previous table before a new run. With zero rows in the widget, the calls at the end
// disable the buttons and clear the cell label, so they must follow the row and column resets.
void TableResultPanel::setRecognizing()
{
    m_currentGrid = TableGrid();
    m_headerRowInHeader = false;
    m_grid->setRowCount(0);
    m_grid->setColumnCount(0);
    showNotice(QString(), false);
    setBusyRecognizing(true);
    m_statusLabel->setText(uiText("tableOcr.recognizing"));
    updateCopyButtons();
    updateSelectedCellLabel();
}

// While busy the status dot is hidden and the label is green; otherwise the dot is back and the
// label grey. Failure colours are applied after this call, or it would overwrite them.
void TableResultPanel::setBusyRecognizing(bool busy)
{
    m_statusDot->setVisible(!busy);
    m_statusLabel->setStyleSheet(busy ? QStringLiteral("color:#10B981;") : QStringLiteral("color:#64748B;"));
}

// Puts the panel into its failed state: no grid, no preview lines, no overlay, and the same
// message in the status bar and the notice. An empty text selects the general "missing" message.
void TableResultPanel::setMissingResources(const QString& text)
{
    setBusyRecognizing(false);
    m_headerRowInHeader = false;
    m_currentGrid = TableGrid();
    const QString message = text.isEmpty() ? uiText("tableOcr.missing") : text;
    showFailureStatus(m_statusDot, m_statusLabel, message);
    showNotice(message, true);
    m_grid->setRowCount(0);
    m_grid->setColumnCount(0);
    imageView()->setLines({});
    imageView()->setTableOverlay(QRectF(), QString());
    updateCopyButtons();
    updateSelectedCellLabel();
}

// An empty text means that there is a table to see: the notice goes and the grid and its edit hint
// appear. Any other text does the reverse, in red for a failure and grey for a plain remark.
void TableResultPanel::showNotice(const QString& text, bool failure)
{
    m_noticeLabel->setText(text);
    m_noticeLabel->setStyleSheet(failure ? QStringLiteral("color:#DC2626;") : QStringLiteral("color:#64748B;"));
    m_noticeLabel->setVisible(!text.isEmpty());
    m_grid->setVisible(text.isEmpty());
    m_editHintLabel->setVisible(text.isEmpty());
}

// Turns cells into preview lines so the image view can select and copy them. Blank cells and cells
// without a usable box are left out, so a line's index is not its cell's index and the two are
// paired through sameBox().
OcrResult TableResultPanel::ocrLinesFromGrid(const TableGrid& grid)
{
    OcrResult result;
    result.ready = grid.ready;
    for (const TableCell& cell : grid.cells)
        if (!cell.text.trimmed().isEmpty() && positive(cell.rect))
            result.lines.append(OcrLine{cell.rect, cell.text, 0.0f});
    return result;
}

// The smallest box around all cells that have one. Cells at x 10 and x 60, both at y 10 and 40 x
// 20 in size, give a box from x 10 to 100, thus 90 x 20. With no usable cell box the result is a
// null rectangle.
QRectF TableResultPanel::tableOverlayBox(const TableGrid& grid)
{
    QRectF box;
    for (const TableCell& cell : grid.cells) {
        if (!positive(cell.rect))
            continue;
        box = positive(box) ? box.united(cell.rect) : cell.rect;
    }
    return box;
}

// Compares the whole trimmed text with a fixed list of status words, not a part of it: " ok "
// matches, "OK 2" does not. applyGrid() asks this for the last column to decide which cells stay
// read-only.
bool TableResultPanel::isStatusCellText(const QString& text)
{
    const QString t = text.trimmed();
    return t == QStringLiteral("正常") || t == QStringLiteral("异常") || t == QStringLiteral("失败")
           || t == QStringLiteral("成功") || t.compare(QStringLiteral("OK"), Qt::CaseInsensitive) == 0;
}

// Sorts a result into three outcomes: resources not loaded, no table (with or without an error),
// or a table to show. Each of them sets the status, the notice, the widget size and the buttons,
// so nothing of an earlier result stays behind.
void TableResultPanel::applyGrid(const TableGrid& grid)
{
    if (!grid.ready) {
        // The engine's own text names the part that failed; the user reads the plain statement.
        qWarning() << "[Screenshot] table recognition not ready:" << grid.error;
        setMissingResources(QString());
        m_statusLabel->setToolTip(UiLanguage::trChinese(grid.error));
        return;
    }
    m_currentGrid = grid;
    setBusyRecognizing(false);
    // Removes the engine text that an earlier failed load may have left as the tooltip.
    m_statusLabel->setToolTip(QString());
    // The preview gets its lines before the table is filled, because the selection made at the end
    // looks up its line there.
    imageView()->setLines(ocrLinesFromGrid(grid).lines);
    imageView()->setTableOverlay(tableOverlayBox(grid), uiText("tableOcr.badge"));
    // No rows and no error is a normal answer, "nothing found", and is shown as a result; with an
    // error text it is shown as a failure.
    if (!grid.error.isEmpty() || grid.rows <= 0) {
        if (grid.error.isEmpty()) {
            showResultStatus(m_statusDot, m_statusLabel);
            m_statusLabel->setText(uiText("tableOcr.empty"));
        } else {
            showFailureStatus(m_statusDot, m_statusLabel, grid.error);
        }
        // Reads the text back from the status label, so it has to follow the branch above that
        // sets it.
        showNotice(m_statusLabel->text(), !grid.error.isEmpty());
        m_headerRowInHeader = false;
        m_grid->setRowCount(0);
        m_grid->setColumnCount(0);
        updateCopyButtons();
        updateSelectedCellLabel();
        return;
    }
    showResultStatus(m_statusDot, m_statusLabel);
    showNotice(QString(), false);
    // The first row of a table becomes the column header. A table of one row keeps it in the body
    // and gets letters as headers; moved to the header, it would leave zero body rows, and the
    // copy, export and print paths treat that as an empty table.
    m_headerRowInHeader = grid.rows != 1;
    const int offset = headerOffset();
    // Filling the grid would otherwise fire the change and selection handlers for half-built
    // contents. The earlier blocking state is kept and put back at the end.
    const bool wasBlocked = m_grid->blockSignals(true);
    m_grid->clear();
    // clear() removes items and headers but leaves spans alone, so merged cells of the last table
    // would otherwise cover positions of this one.
    m_grid->clearSpans();
    // With an offset of 1, a grid of 4 rows gets 3 body rows. Both sizes must be set before the
    // items, labels and column widths that refer to them.
    m_grid->setRowCount(grid.rows - offset);
    m_grid->setColumnCount(grid.cols);
    QStringList labels;
    for (int j = 0; j < grid.cols; ++j) {
        if (!m_headerRowInHeader) {
            labels << columnLetters(j + 1);
        } else {
            const TableCell* cell = firstCellAt(grid, 0, j);
            // A header position without a cell, for example one covered by its neighbour's span,
            // gets an empty label so that later labels stay over their own columns.
            labels << (cell ? cell->text : QString());
        }
    }
    m_grid->setHorizontalHeaderLabels(labels);
    for (const TableCell& cell : grid.cells) {
        // Rows below the offset are already in the header. A cell anchored outside the grid has no
        // place in the widget and is skipped.
        if (cell.row < offset || cell.row >= grid.rows || cell.col < 0 || cell.col >= grid.cols)
            continue;
        auto* item = new QTableWidgetItem(cell.text);
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        if (cell.col == grid.cols - 1 && isStatusCellText(cell.text))
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        m_grid->setItem(cell.row - offset, cell.col, item);
        // Spans are set only where a cell covers more than itself, and each direction is raised to
        // at least 1: a cell with rowSpan 0 and colSpan 3 becomes 1 x 3.
        if (cell.rowSpan > 1 || cell.colSpan > 1)
            m_grid->setSpan(cell.row - offset, cell.col, cell.rowSpan < 2 ? 1 : cell.rowSpan,
                            std::max(1, int(cell.colSpan)));
    }
    applyColumnWidths(grid.cols);
    m_statusLabel->setText(uiText("tableOcr.lineCount").arg(m_grid->rowCount()).arg(grid.cols));
    // The second body row is selected when there is one, otherwise the first: 3 body rows give
    // index 1, a single one gives index 0.
    const int currentRow = m_grid->rowCount() >= 2 ? 1 : 0;
    m_grid->clearSelection();
    m_grid->setCurrentCell(currentRow, 0);
    if (QTableWidgetItem* item = m_grid->item(currentRow, 0))
        item->setSelected(true);
    // The grid's signals are still blocked, so the selection just made reached no handler; its
    // effects on buttons, label and preview are applied by hand.
    updateCopyButtons();
    updateSelectedCellLabel();
    syncImageFromTable();
    m_grid->blockSignals(wasBlocked);
}

// Must run after setColumnCount(), since the resize modes are set on existing sections. Five
// columns get four fixed widths and a fifth that takes the rest; any other number of columns
// shares the width evenly.
void TableResultPanel::applyColumnWidths(int columns)
{
    QHeaderView* header = m_grid->horizontalHeader();
    if (!header) {
        qWarning() << "[Screenshot] table column width aborted: header is null";
        return;
    }
    if (columns == 5) {
        const int widths[] = {110, 56, 60, 92};
        for (int i = 0; i < 4; ++i) {
            header->setSectionResizeMode(i, QHeaderView::Fixed);
            header->resizeSection(i, widths[i]);
        }
        header->setSectionResizeMode(4, QHeaderView::Stretch);
        return;
    }
    for (int i = 0; i < columns; ++i)
        header->setSectionResizeMode(i, QHeaderView::Stretch);
}

// Builds a grid from what the widget shows now, edits included, and is the source for the copied,
// exported, opened and printed table. Error and ready come from m_currentGrid; the cells are made
// anew, without boxes and with spans of 1. A position without an item gives an empty text, so the
// result holds a cell for each of its rows x cols positions.
TableGrid TableResultPanel::gridFromWidget() const
{
    TableGrid grid = m_currentGrid;
    const int offset = headerOffset();
    grid.rows = m_grid->rowCount() + offset;
    grid.cols = m_grid->columnCount();
    grid.cells.clear();
    if (grid.cols > 0)
        grid.cells.reserve(qsizetype(grid.rows) * grid.cols);
    auto cellOf = [](int row, int column, const QString& text) {
        TableCell cell;
        cell.row = row;
        cell.col = column;
        cell.text = text;
        return cell;
    };
    // The header texts return as grid row 0, and the body rows follow shifted by the offset: with
    // an offset of 1, widget row 2 becomes grid row 3. Without a header row the body alone makes
    // up the grid.
    if (m_headerRowInHeader)
        for (int j = 0; j < grid.cols; ++j) {
            const QTableWidgetItem* item = m_grid->horizontalHeaderItem(j);
            grid.cells.append(cellOf(0, j, item ? item->data(Qt::DisplayRole).toString() : QString()));
        }
    for (int i = 0; i < m_grid->rowCount(); ++i)
        for (int j = 0; j < grid.cols; ++j) {
            const QTableWidgetItem* item = m_grid->item(i, j);
            grid.cells.append(cellOf(i + offset, j, item ? item->data(Qt::DisplayRole).toString() : QString()));
        }
    return grid;
}

// Takes a grid row, not a widget row, so callers add headerOffset() first. It reads m_currentGrid
// because the widget's cells have no boxes. The result is -1 when the cell is absent, has no
// usable box or was blank and thus got no line.
int TableResultPanel::ocrLineForGridCell(int gridRow, int column) const
{
    const TableCell* cell = firstCellAt(m_currentGrid, gridRow, column);
    if (!cell || !positive(cell->rect))
        return -1;
    const QList<OcrLine> lines = imageView()->lines();
    for (int i = 0; i < int(lines.size()); ++i)
        if (sameBox(lines.at(i).box, cell->rect))
            return i;
    return -1;
}

// The reverse lookup, from preview line to grid position. Once both pointers are known to be set,
// the outputs start at -1, so they hold no stale position when the line is out of range or no cell
// has its box.
bool TableResultPanel::gridCellForOcrLine(int line, int* gridRow, int* column) const
{
    if (!gridRow || !column) {
        qWarning() << "[Screenshot] table grid cell lookup aborted: output is null";
        return false;
    }
    *gridRow = *column = -1;
    const QList<OcrLine> lines = imageView()->lines();
    if (line < 0 || line >= int(lines.size()))
        return false;
    for (const TableCell& cell : m_currentGrid.cells)
        if (sameBox(cell.rect, lines.at(line).box)) {
            *gridRow = cell.row;
            *column = cell.col;
            return true;
        }
    return false;
}

int TableResultPanel::previewLineIndex() const
{
    // A focused line wins over the line of the selection's anchor caret, which is the fallback
    // when the focus is negative.
    if (imageView()->focusedLine() >= 0)
        return imageView()->focusedLine();
    return imageView()->anchorCaret().line;
}

// Carries the current table cell to the preview. If the cell has no line there, the preview keeps
// its selection.
void TableResultPanel::syncImageFromTable()
{
    if (m_syncingSelection)
        return;
    const int row = m_grid->currentRow(), column = m_grid->currentColumn();
    if (row < 0 || column < 0)
        return;
    const int line = ocrLineForGridCell(row + headerOffset(), column);
    if (line < 0)
        return;
    // selectLine() can call back through the selection handler into syncTableFromImage(), which
    // would move the table's current cell again. The flag makes that call return at once.
    m_syncingSelection = true;
    imageView()->selectLine(line);
    m_syncingSelection = false;
}

// A header click selects the preview line of the cell in grid row 0. Nothing changes on either
// side when that cell has no line.
void TableResultPanel::syncImageFromHeaderColumn(int column)
{
    if (m_syncingSelection)
        return;
    if (column < 0 || column >= m_grid->columnCount()) {
        qWarning() << "[Screenshot] table header sync skipped: column is out of range";
        return;
    }
    const int line = ocrLineForGridCell(0, column);
    if (line < 0)
        return;
    m_syncingSelection = true;
    imageView()->selectLine(line);
    m_grid->clearSelection();
    // When the header holds row 0, the cell has no body position, so the table is left with no
    // current cell. Otherwise row 0 is an ordinary body row and its cell is selected.
    if (m_headerRowInHeader) {
        m_grid->setCurrentCell(-1, -1);
    } else {
        m_grid->setCurrentCell(0, column);
        if (QTableWidgetItem* item = m_grid->item(0, column))
            item->setSelected(true);
    }
    m_syncingSelection = false;
    updateSelectedCellLabel();
    updateCopyButtons();
}

// Carries the preview's selection to the table. A line that belongs to no cell leaves the table as
// it was.
void TableResultPanel::syncTableFromImage()
{
    if (m_syncingSelection)
        return;
    const int index = previewLineIndex();
    int gridRow = -1, column = -1;
    if (index < 0 || !gridCellForOcrLine(index, &gridRow, &column))
        return;
    m_syncingSelection = true;
    // The line belongs to the header row, which has no cell in the table body, so the body
    // selection is cleared instead.
    if (gridRow < headerOffset()) {
        m_grid->clearSelection();
        m_grid->setCurrentCell(-1, -1);
    } else {
        const int row = gridRow - headerOffset();
        if (row >= m_grid->rowCount() || column >= m_grid->columnCount()) {
            // The flag must be cleared on this way out too; left set, it would stop the
            // synchronisation in both directions from then on.
            m_syncingSelection = false;
            qWarning() << "[Screenshot] table sync from image skipped: body cell is out of range";
            return;
        }
        m_grid->clearSelection();
        m_grid->setCurrentCell(row, column);
        if (QTableWidgetItem* item = m_grid->item(row, column))
            item->setSelected(true);
    }
    m_syncingSelection = false;
    updateSelectedCellLabel();
    updateCopyButtons();
}

// Names the current cell in spreadsheet style, counting body rows from 1: widget row 2, column 1
// is shown as B3. A row held in the header is not counted, and without a current cell the label is
// empty.
void TableResultPanel::updateSelectedCellLabel()
{
    if (m_grid->rowCount() == 0) {
        m_selectedCellLabel->clear();
        return;
    }
    const int row = m_grid->currentRow(), column = m_grid->currentColumn();
    if (row < 0 || column < 0) {
        m_selectedCellLabel->clear();
        return;
    }
    m_selectedCellLabel->setText(uiText("tableOcr.selectedCell").arg(columnLetters(column + 1) + QString::number(row + 1)));
}

QString TableResultPanel::selectedCellText() const
{
    return m_selectedCellLabel->text();
}

QString TableResultPanel::statusText() const
{
    return m_statusLabel->text();
}

// Goes by the widget's size, not by the recognised grid, so it must be called after each change of
// the row or column count.
void TableResultPanel::updateCopyButtons()
{
    const bool any = m_grid->rowCount() > 0 && m_grid->columnCount() > 0;
    m_copyButton->setEnabled(any);
    m_openExcelButton->setEnabled(any);
    m_exportButton->setEnabled(any);
}

void TableResultPanel::retranslate()
{
    setWindowTitle(uiText("tableOcr.title"));
    retranslateTools();
    m_copyButton->setText(uiText("tableOcr.copy"));
    m_openExcelButton->setText(uiText("tableOcr.openInExcel"));
    m_exportButton->setText(uiText("tableOcr.export"));
    m_editHintLabel->setText(uiText("tableOcr.editHint"));
    // The count is rewritten only while a table is shown; otherwise a progress or failure text
    // would be replaced by a count of zero rows.
    if (m_grid->rowCount() > 0)
        m_statusLabel->setText(uiText("tableOcr.lineCount").arg(m_grid->rowCount()).arg(m_grid->columnCount()));
    updateSelectedCellLabel();
}

void TableResultPanel::updateZoomLabel()
{
    // The original-size button stays pressed while the preview is at 100 %.
    RecognitionResultFrame::updateZoomLabel();
    // The tolerance absorbs small rounding differences in the scale: 1.004 still counts as full
    // size, 0.99 does not.
    originalScaleButton()->setChecked(std::abs(previewScale() - 1.0) < 0.005);
}

// Pairs each new action with the method it stands for, so the copy button's menu and the context
// menu share one list. The actions belong to the menu, and the pairs are of use only while it
// exists.
QList<QPair<QAction*, void (TableResultPanel::*)()>> TableResultPanel::addCopyFormatActions(QMenu* menu)
{
    return {{menu->addAction(uiText("tableOcr.copyMarkdown")), &TableResultPanel::copyMarkdown},
            {menu->addAction(uiText("tableOcr.copyTsv")), &TableResultPanel::copyAll},
            {menu->addAction(uiText("tableOcr.copyCsv")), &TableResultPanel::copyCsv},
            {menu->addAction(uiText("tableOcr.copyHtml")), &TableResultPanel::copyHtml}};
}

// A menu closed without a choice returns null, and then nothing runs. Actions are matched by
// pointer, so the menu that owns them must still be alive.
void TableResultPanel::runChosen(QAction* chosen, const QList<QPair<QAction*, void (TableResultPanel::*)()>>& entries)
{
    for (const auto& entry : entries)
        if (chosen && entry.first == chosen)
            (this->*entry.second)();
}

void TableResultPanel::showTableContextMenu(const QPoint& viewportPos)
{
    QMenu menu(m_grid);
    const bool any = m_grid->rowCount() > 0;
    QMenu* copyMenu = menu.addMenu(uiText("tableOcr.copy"));
    copyMenu->setEnabled(any);
    auto entries = addCopyFormatActions(copyMenu);
    entries.append({menu.addAction(uiText("tableOcr.openInExcel")), &TableResultPanel::openInExcel});
    entries.append({menu.addAction(uiText("tableOcr.print")), &TableResultPanel::printTable});
    for (const auto& entry : std::as_const(entries))
        entry.first->setEnabled(any);
    // The position arrives in viewport coordinates, which exclude the header, so it is mapped from
    // the viewport and not from the grid itself.
    runChosen(menu.exec(m_grid->viewport()->mapToGlobal(viewportPos)), entries);
}

void TableResultPanel::showCopyFormatMenu()
{
    if (m_grid->rowCount() == 0) {
        qWarning() << "[Screenshot] table copy menu aborted: table is empty";
        return;
    }
    QMenu menu(m_copyButton);
    const auto entries = addCopyFormatActions(&menu);
    // The point at the button's full height places the menu directly under it.
    runChosen(menu.exec(m_copyButton->mapToGlobal(QPoint(0, m_copyButton->height()))), entries);
}

void TableResultPanel::showExportFormatMenu()
{
    if (m_grid->rowCount() == 0) {
        qWarning() << "[Screenshot] table export menu aborted: table is empty";
        return;
    }
    QMenu menu(m_exportButton);
    const QList<QPair<QAction*, void (TableResultPanel::*)()>> entries{
        {menu.addAction(uiText("tableOcr.exportExcel")), &TableResultPanel::exportExcel},
        {menu.addAction(uiText("tableOcr.exportCsv")), &TableResultPanel::exportCsv},
        {menu.addAction(uiText("tableOcr.exportMarkdown")), &TableResultPanel::exportMarkdown}};
    runChosen(menu.exec(m_exportButton->mapToGlobal(QPoint(0, m_exportButton->height()))), entries);
}

// The common end of the copy methods, called only once the clipboard has been written, so neither
// the button text nor the signal reports a copy that was given up.
void TableResultPanel::afterClipboardWrite()
{
    showCopied();
    emit textCopied();
}

void TableResultPanel::copyMarkdown()
{
    const QString text = gridFromWidget().markdown();
    if (text.isEmpty()) {
        qWarning() << "[Screenshot] table markdown copy aborted: text is empty";
        return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        qWarning() << "[Screenshot] table markdown copy aborted: clipboard is null";
        return;
    }
    clipboard->setText(text, QClipboard::Clipboard);
    afterClipboardWrite();
}

// Offers the table in two forms at once: tab-separated text for plain editors and HTML for
// programs that can paste a table. The clipboard takes ownership of the mime data, so it is not
// deleted here.
void TableResultPanel::copyAll()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        qWarning() << "[Screenshot] table copy all aborted: clipboard is null";
        return;
    }
    const TableGrid grid = gridFromWidget();
    auto* mime = new QMimeData;
    mime->setText(grid.tsv());
    mime->setHtml(grid.html());
    clipboard->setMimeData(mime, QClipboard::Clipboard);
    afterClipboardWrite();
}

void TableResultPanel::copyCsv()
{
    const QString text = csvText();
    // Trimming catches a table of blank cells in a single column: three blank rows give just two
    // line feeds. With two or more columns the commas remain, and the text is copied.
    if (text.trimmed().isEmpty()) {
        qWarning() << "[Screenshot] table CSV copy aborted: text is empty";
        return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        qWarning() << "[Screenshot] table CSV copy aborted: clipboard is null";
        return;
    }
    clipboard->setText(text, QClipboard::Clipboard);
    afterClipboardWrite();
}

void TableResultPanel::copyHtml()
{
    const QString html = gridFromWidget().html();
    if (html.trimmed().isEmpty()) {
        qWarning() << "[Screenshot] table HTML copy aborted: text is empty";
        return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        qWarning() << "[Screenshot] table HTML copy aborted: clipboard is null";
        return;
    }
    auto* mime = new QMimeData;
    // The plain-text form is the HTML source itself, so pasting into a text editor gives the
    // markup and pasting into a rich-text program gives the table.
    mime->setText(html);
    mime->setHtml(html);
    clipboard->setMimeData(mime, QClipboard::Clipboard);
    afterClipboardWrite();
}

void TableResultPanel::copySelected()
{
    // The text comes from the selection in the preview, not from the table's current cell, so it
    // is empty when nothing is selected in the image.
    const QString text = selectedText();
    if (text.isEmpty()) {
        qWarning() << "[Screenshot] table copy selected aborted: text is empty";
        return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        qWarning() << "[Screenshot] table copy selected aborted: clipboard is null";
        return;
    }
    auto* mime = new QMimeData;
    mime->setText(text);
    mime->setHtml(gridFromWidget().html());
    clipboard->setMimeData(mime, QClipboard::Clipboard);
    afterClipboardWrite();
}

QString TableResultPanel::selectedText() const
{
    return imageView()->selectedText();
}

QString TableResultPanel::csvText() const
{
    return gridFromWidget().csv();
}

void TableResultPanel::showCopied()
{
    m_copyButton->setText(uiText("ocr.copied"));
    // Starting a running timer restarts it: a second copy after 2 seconds keeps the "copied" text
    // for 3 more seconds, 5 in all.
    m_copyStatusTimer->start(kCopiedMs);
}

void TableResultPanel::exportExcel()
{
    exportToFile(QStringLiteral("Excel (*.xlsx)"), QStringLiteral("xlsx"));
}

void TableResultPanel::exportCsv()
{
    exportToFile(QStringLiteral("CSV (*.csv)"), QStringLiteral("csv"));
}

void TableResultPanel::exportMarkdown()
{
    exportToFile(QStringLiteral("Markdown (*.md)"), QStringLiteral("md"));
}

// The filter is only what the dialog shows; the suffix travels on to exportBytes() and decides the
// format. The guard covers a panel closed before the path is chosen.
void TableResultPanel::exportToFile(const QString& filter, const QString& suffix)
{
    if (m_grid->rowCount() == 0) {
        qWarning() << "[Screenshot] table export aborted: table is empty";
        return;
    }
    const QPointer<TableResultPanel> guard(this);
    ScreenshotNonModal::pickSaveFile(this, uiText("tableOcr.exportTitle"), QString(), filter, QString(),
                                     [guard, suffix](const QString& path, const QString&) {
                                         if (guard)
                                             guard->saveExportAs(path, suffix);
                                     });
}

// Any suffix other than csv or md gives a workbook. The closing line feed is added here for
// Markdown only, as csvFileBytes() writes its own.
QByteArray TableResultPanel::exportBytes(const QString& suffix) const
{
    const TableGrid grid = gridFromWidget();
    if (suffix.compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0)
        return grid.csvFileBytes();
    if (suffix.compare(QLatin1String("md"), Qt::CaseInsensitive) == 0)
        return (grid.markdown() + QLatin1Char('\n')).toUtf8();
    return tableXlsxBytes(grid);
}

// The bytes are made when the writer asks for them, from the table as it stands then, so edits
// made while the dialog was open are included. A closed panel or an empty result gives no bytes.
void TableResultPanel::saveExportAs(const QString& chosenPath, const QString& suffix)
{
    const QPointer<TableResultPanel> guard(this);
    ExportFileWriter::saveChosen(
        this, chosenPath, suffix,
        [guard, suffix](const QString&) -> std::optional<QByteArray> {
            if (!guard)
                return std::nullopt;
            const QByteArray bytes = guard->exportBytes(suffix);
            return bytes.isEmpty() ? std::nullopt : std::optional<QByteArray>(bytes);
        },
        [guard](const QString&, const QString& error) {
            // An empty error text is not a failure, so the status line is left alone.
            if (guard && !error.isEmpty())
                guard->showFailure(uiText("tableOcr.saveFailed"));
        });
}

// Changes only the status line; the table stays visible and can be edited or exported again.
void TableResultPanel::showFailure(const QString& text)
{
    m_statusLabel->setStyleSheet(QStringLiteral("color:#DC2626;"));
    m_statusLabel->setText(text);
}

// Writes the table as shown, edits included, to a new workbook file and hands it to the program
// the system has set for that type.
void TableResultPanel::openInExcel()
{
    if (m_grid->rowCount() == 0) {
        qWarning() << "[Screenshot] table open Excel aborted: table is empty";
        return;
    }
    // A file written and a program started: short of descriptors, a message instead.
    if (!ScreenshotNonModal::roomForFileWork(this))
        return;
    // Written new in the program's private scratch folder, never through what stands at a name;
    // the spreadsheet program reads it after this returns, so it stays until the next start.
    PrivateFiles::Refusal why = PrivateFiles::Refusal::CannotMake;
    const QString scratch = PrivateFiles::scratchFolder(&why);
    const QByteArray archive = tableXlsxBytes(gridFromWidget());
    // A missing folder or an empty archive skips the write and leaves the name empty, so the
    // single check below handles these two cases and a failed write alike.
    const QString name = scratch.isEmpty() || archive.isEmpty()
                             ? QString()
                             : PrivateFiles::writeUniqueFile(scratch, QLatin1String(PrivateFiles::kHandOverPrefix)
                                                                          + QStringLiteral("table-"),
                                                             QStringLiteral(".xlsx"), archive, &why);
    if (name.isEmpty()) {
        qWarning() << "[Screenshot] table Excel file not written in" << scratch << "reason=" << int(why);
        QString text = uiText("tableOcr.openExcelFailed");
        // The reason follows the general message only when there is one to tell.
        if (why != PrivateFiles::Refusal::None)
            text += QLatin1Char(' ') + UiLanguage::trChinese(PrivateFiles::refusalText(why));
        showFailure(text);
        return;
    }
    // The file has been written by now; a false result means that the system could not open it, so
    // only the general message is shown.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(name))) {
        qWarning() << "[Screenshot] table open Excel failed" << name;
        showFailure(uiText("tableOcr.openExcelFailed"));
    }
}

// The printer arrives through a callback, by which time the panel may be gone, hence the guard.
void TableResultPanel::printTable()
{
    const QPointer<TableResultPanel> guard(this);
    ScreenshotNonModal::pickPrint(this, [guard](QPrinter& printer) {
        if (guard)
            guard->printTo(printer);
    });
}

// Prints the same HTML that copyHtml() puts on the clipboard. QTextDocument lays it out and splits
// a long table over pages.
void TableResultPanel::printTo(QPrinter& printer) const
{
    QTextDocument document;
    document.setHtml(gridFromWidget().html());
    document.print(&printer);
}
