#pragma once

#include "BarcodeEngine.h"

#include <QFutureWatcher>
#include <QPixmap>
#include <QString>
#include <QWidget>

class BarcodeImageView;
class QLabel;
class CopiedButtonFeedback;
class QPushButton;
class QSplitter;
class QTimer;

// The window of one barcode request: the capture with numbered boxes on the left, the selected
// symbol's content and explanation on the right, copy / open / export below. Recognition runs
// once on the global thread pool; the window is non-modal and Esc does not close it.
class BarcodeResultPanel : public QWidget
{
    Q_OBJECT

public:
    explicit BarcodeResultPanel(QWidget* parent = nullptr);
    ~BarcodeResultPanel() override;

    // Shows the capture and starts reading it; a null capture ends at once with "nothing found".
    void startWithCapture(const QPixmap& capture);
    void setPreviewPixmap(const QPixmap& pixmap);
    void setResult(const BarcodeResult& result);
    void applyResult(const BarcodeResult& result);
    void setRecognizing();

    void selectHit(int index);
    int selectedIndex() const;
    QString selectedText() const;
    QString allText() const;

    void copySelected();
    void copyHit(int index);
    void copyAll();
    void openHitUrl(int index);
    void exportText();
    // The export dialog's answer: the selected hit's report into the path with ".txt".
    void saveExportAs(const QString& chosenPath);
    // The report of the selected hit: six "label<TAB>value" lines, or empty without a selection.
    QString selectedExportPlainText() const;
    void updateDetailFromSelection();

    void zoomOutPreview();
    void zoomInPreview();
    void resetOriginalScale();
    void rotatePreviewCounterClockwise();
    void rotatePreviewClockwise();
    void rotatePreviewBy(int degrees);

signals:
    void textCopied();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildLeftCard();
    QWidget* buildRightCard();
    void applyStyleSheets();
    const BarcodeHit* selectedHit() const;
    void updateStatusText();
    void updateActionButtons();
    void updateZoomLabel();
    void refreshImageInfoBar();
    void syncFooterButtonSizes();
    void retranslate();
    void showCopiedOn(QPushButton* button, const char* key);
    void centerOnCurrentScreen();

    BarcodeImageView* m_imageView = nullptr;
    QLabel* m_zoomPercentLabel = nullptr;
    QPushButton* m_zoomOutButton = nullptr;
    QPushButton* m_zoomInButton = nullptr;
    QPushButton* m_originalScaleButton = nullptr;
    QPushButton* m_rotateCcwButton = nullptr;
    QPushButton* m_rotateCwButton = nullptr;
    QLabel* m_statusLabel = nullptr;
    QWidget* m_statusDot = nullptr;
    QLabel* m_payloadTitle = nullptr;
    QPushButton* m_openUrlButton = nullptr;
    QLabel* m_payloadLabel = nullptr;
    QLabel* m_infoTitle = nullptr;
    QLabel* m_typeLabel = nullptr;
    QLabel* m_typeValue = nullptr;
    QLabel* m_checkLabel = nullptr;
    QLabel* m_checkValue = nullptr;
    QLabel* m_prefixLabel = nullptr;
    QLabel* m_prefixValue = nullptr;
    QLabel* m_manufacturerLabel = nullptr;
    QLabel* m_manufacturerValue = nullptr;
    QLabel* m_dataBitsLabel = nullptr;
    QLabel* m_dataBitsValue = nullptr;
    QLabel* m_confidenceLabel = nullptr;
    QPushButton* m_copyButton = nullptr;
    QPushButton* m_exportButton = nullptr;
    QSplitter* m_splitter = nullptr;
    QLabel* m_imageInfoLabel = nullptr;
    CopiedButtonFeedback* m_copiedFeedback = nullptr;
    QPixmap m_sourcePixmap;
    BarcodeResult m_result;
    QFutureWatcher<BarcodeResult>* m_watcher = nullptr;
    bool m_centered = false;
};
