#pragma once

#include "FormulaResult.h"
#include "FormulaTypesetter.h"
#include "RecognitionResultFrame.h"

#include <QFutureWatcher>
#include <QImage>

#include <functional>

class FormulaPreviewWidget;
class QLabel;
class QPlainTextEdit;
class CopiedButtonFeedback;
class QPushButton;
class QTimer;

// The window a formula request opens: the capture with every recognised formula outlined and
// numbered, the LaTeX of the selected one with its typeset preview, copy as LaTeX, Markdown or
// picture, and export as a TeX or PNG file. Resizing the single outline re-recognises that part.
class FormulaResultPanel : public RecognitionResultFrame
{
    Q_OBJECT

public:
    using Recognizer = std::function<FormulaResult(const QImage&)>;

    explicit FormulaResultPanel(QWidget* parent = nullptr);
    ~FormulaResultPanel() override;

    void setRecognizer(Recognizer recognizer);
    void startWithCapture(const QPixmap& capture);
    bool isRecognizing() const;
    bool isTypesetting() const;
    void applyResult(const FormulaResult& result);
    void setResult(const FormulaResult& result) { applyResult(result); }
    QString formulaText() const;
    QString formulaMarkdown() const;
    QPixmap formulaImage() const;
    QPixmap typesetPixmap() const;
    void saveFormulaImage();

    void showZoomMenu();
    void showCopyFormatMenu();
    void copyFormulaText();
    void copyFormulaMarkdown();
    void copyFormulaImage();
    void exportFormula();
    // The export dialog's answer: PNG or the LaTeX text, by the name's ending or else the chosen
    // filter; a failure shows in the status line and in a message box.
    void saveExportAs(const QString& chosenPath, const QString& selectedFilter);
    void writeChosen(const QString& chosenPath, const QString& suffix);
    void showCopiedOn(QPushButton* button, const char* key);
    void retranslate();
    void updateCopyButtons();
    void updateStatusText();
    void setPreviewPixmap(const QPixmap& pixmap) override;
    void setRecognizing();
    void setMissingResources(const QString& message);
    void setBusyRecognizing(bool busy);
    void refreshFormulaOverlays();
    void selectFormulaHit(int index);
    void persistCurrentLatex();
    void showSelectedFormula();
    void recognizeOverlay(const QRectF& rect);

    const FormulaResult& result() const { return m_result; }
    int selectedIndex() const { return m_selectedIndex; }
    QString statusText() const;
    QString copyButtonText() const;
    QPlainTextEdit* latexEdit() const { return m_latexEdit; }
    FormulaPreviewWidget* preview() const { return m_preview; }

signals:
    void textCopied();

private:
    // Drops the render in progress: its result is ignored and its TeX run stopped.
    void supersedeTypesetting();
    void applyLatexColors();
    void startRecognition(const QImage& image);

    QPushButton* m_copyButton = nullptr;
    QPushButton* m_exportButton = nullptr;
    QLabel* m_statusLabel = nullptr;
    QWidget* m_statusDot = nullptr;
    QLabel* m_latexTitle = nullptr;
    QLabel* m_previewTitle = nullptr;
    QLabel* m_noteLabel = nullptr;
    QPlainTextEdit* m_latexEdit = nullptr;
    FormulaPreviewWidget* m_preview = nullptr;
    CopiedButtonFeedback* m_copiedFeedback = nullptr;
    FormulaResult m_result;
    QFutureWatcher<FormulaResult>* m_watcher = nullptr;
    bool m_recognizing = false;
    QFutureWatcher<QImage>* m_typesetWatcher = nullptr;
    int m_typesetGeneration = 0;
    FormulaTypesetter::CancelFlag m_typesetCancel;
    QPoint m_overlayOffset;
    int m_selectedIndex = -1;
    Recognizer m_recognizer;
};
