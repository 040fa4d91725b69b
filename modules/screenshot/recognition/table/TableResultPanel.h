#pragma once

#include "OcrResult.h"
#include "RecognitionResultFrame.h"
#include "TableGrid.h"

#include <QFutureWatcher>
#include <QImage>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QPrinter;
class QPushButton;
class QTableWidget;
class QTimer;

// The window a table-recognition request opens: the capture with the table outlined on the left,
// the recognised table as an editable grid on the right, copy (Markdown, TSV with HTML, CSV,
// HTML), export (XLSX, CSV, Markdown), hand-off to the spreadsheet application and printing.
class TableResultPanel : public RecognitionResultFrame
{
    Q_OBJECT

public:
    using Recognizer = std::function<TableGrid(const QImage&)>;

    explicit TableResultPanel(QWidget* parent = nullptr);
    ~TableResultPanel() override;

    void setRecognizer(Recognizer recognizer);
    void startWithCapture(const QPixmap& capture);
    bool isRecognizing() const;
    void setRecognizing();
    void setMissingResources(const QString& text);
    void setBusyRecognizing(bool busy);
    void applyGrid(const TableGrid& grid);
    TableGrid gridFromWidget() const;

    static OcrResult ocrLinesFromGrid(const TableGrid& grid);
    static QRectF tableOverlayBox(const TableGrid& grid);
    static bool isStatusCellText(const QString& text);
    int ocrLineForGridCell(int gridRow, int column) const;
    bool gridCellForOcrLine(int line, int* gridRow, int* column) const;
    int previewLineIndex() const;
    void syncImageFromTable();
    void syncImageFromHeaderColumn(int column);
    void syncTableFromImage();
    void updateSelectedCellLabel();
    void updateCopyButtons();
    void applyColumnWidths(int columns);
    void showTableContextMenu(const QPoint& viewportPos);
    void retranslate();
    void updateZoomLabel() override;

    void showCopyFormatMenu();
    void showExportFormatMenu();
    void copyMarkdown();
    void copyAll();
    void copyCsv();
    void copyHtml();
    void copySelected();
    QString selectedText() const;
    QString csvText() const;
    void showCopied();
    void exportToFile(const QString& filter, const QString& suffix);
    void exportExcel();
    void exportCsv();
    void exportMarkdown();
    // The export dialog's answer: the suffix of the menu entry decides the format and is added
    // when the path lacks it; a failure shows in the status line and in a message box.
    void saveExportAs(const QString& chosenPath, const QString& suffix);
    QByteArray exportBytes(const QString& suffix) const;
    void openInExcel();
    void printTable();
    void printTo(QPrinter& printer) const;

    QTableWidget* gridWidget() const { return m_grid; }
    QString statusText() const;
    QString selectedCellText() const;
    bool headerRowInHeader() const { return m_headerRowInHeader; }

signals:
    void textCopied();

private:
    QList<QPair<QAction*, void (TableResultPanel::*)()>> addCopyFormatActions(QMenu* menu);
    void runChosen(QAction* chosen, const QList<QPair<QAction*, void (TableResultPanel::*)()>>& entries);
    int headerOffset() const { return m_headerRowInHeader ? 1 : 0; }
    void showFailure(const QString& text);
    // A text in place of the grid (empty: the grid again), red when it reports a failure.
    void showNotice(const QString& text, bool failure);
    void afterClipboardWrite();

    QPushButton* m_copyButton = nullptr;
    QPushButton* m_openExcelButton = nullptr;
    QPushButton* m_exportButton = nullptr;
    QLabel* m_statusLabel = nullptr;
    QWidget* m_statusDot = nullptr;
    QLabel* m_selectedCellLabel = nullptr;
    QLabel* m_editHintLabel = nullptr;
    QLabel* m_noticeLabel = nullptr;
    QTableWidget* m_grid = nullptr;
    QTimer* m_copyStatusTimer = nullptr;
    TableGrid m_currentGrid;
    bool m_headerRowInHeader = false;
    bool m_syncingSelection = false;
    QFutureWatcher<TableGrid>* m_watcher = nullptr;
    bool m_recognizing = false;
    Recognizer m_recognizer;
};
