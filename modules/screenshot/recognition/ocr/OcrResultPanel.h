#pragma once

#include "OcrResult.h"
#include "RecognitionResultFrame.h"

#include <QFutureWatcher>
#include <QImage>

#include <functional>

class OcrBusySpinner;
class OcrPlainTextEdit;
class QLabel;
class QPushButton;
class QTimer;

// The window a text-recognition request opens: the capture on the left, the recognised text on
// the right in a read-only, selectable editor under a status line and above a copy bar.
// Selections in the image and in the text follow each other.
class OcrResultPanel : public RecognitionResultFrame
{
    Q_OBJECT

public:
    using Recognizer = std::function<OcrResult(const QImage&)>;

    explicit OcrResultPanel(QWidget* parent = nullptr);
    ~OcrResultPanel() override;

    // The engine call run on the pool; the OCR engine unless replaced (before startWithCapture).
    void setRecognizer(Recognizer recognizer);
    // windows: the visible parts of the windows the capture shows, in its pixels, topmost first;
    // the text then reads window by window.
    void startWithCapture(const QPixmap& capture, const QList<QRect>& windows = {});
    bool isRecognizing() const;

    void setRecognizing();
    void setMissingResources(const QString& message);
    void setBusyRecognizing(bool busy);
    void applyRecognitionResult(const OcrResult& result);
    void setResult(const OcrResult& result) { applyRecognitionResult(result); }

    void copySelected();
    void copyAll();
    void exportTxt();
    // The export dialog's answer: the editor's text as UTF-8 (no byte-order mark) into the
    // path with ".txt"; a failure shows in the status line and in a message box.
    void saveTextAs(const QString& chosenPath);
    void showTextContextMenu(const QPoint& editorPosition);
    void showCopiedStatus(bool all);
    void retranslate();
    void updateCopyButtons();
    void updateLineCount();

    bool hasText() const;
    QString editedText() const;
    QString selectedText() const;
    QString previewSelectedText() const;
    void selectPreviewLine(int line);
    void selectPreviewRange(int a, int b);
    void selectPreviewCharRange(int line, int from, int to);
    void selectAllPreview();

    void syncImageFromEditor();
    void syncEditorFromImage();
    void syncOccurrenceHighlights();

    OcrPlainTextEdit* editor() const { return m_editor; }
    QList<OcrLine> lines() const { return m_lines; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void replaceEditorText(const QString& text);

    QList<OcrLine> m_lines;
    // The capture's windows, which the reading order goes by.
    bool m_syncGuard = false;
    QTimer* m_copyStatusTimer = nullptr;
    QWidget* m_busyWidget = nullptr;
    OcrBusySpinner* m_spinner = nullptr;
    QLabel* m_busyLabel = nullptr;
    QWidget* m_statusDot = nullptr;
    QLabel* m_lineCountLabel = nullptr;
    QLabel* m_copyStatusLabel = nullptr;
    OcrPlainTextEdit* m_editor = nullptr;
    QPushButton* m_copySelectedButton = nullptr;
    QPushButton* m_copyAllButton = nullptr;
    QPushButton* m_exportButton = nullptr;
    QFutureWatcher<OcrResult>* m_watcher = nullptr;
    bool m_recognizing = false;
    bool m_failed = false; // the status line reports a failure instead of the line count
    Recognizer m_recognizer;
};
