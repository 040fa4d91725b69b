#pragma once

#include <QFont>
#include <QFutureWatcher>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <platform/WorkThread.h>

#include <functional>

class OcrImageView;
class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSplitter;
class QVBoxLayout;

// The frame the text, table and formula result windows share: a top-level window split into two
// equal cards, the capture in an OcrImageView under five preview tools and a zoom badge on the
// left, the window's own result pane on the right, and the image information bar below.
class RecognitionResultFrame : public QWidget
{
    Q_OBJECT

public:
    struct Options {
        QString prefix;        // object-name prefix: "ocr", "table", "formula"
        QString logName;       // word in the log lines: "OCR", "table", "formula"
        QString iconPath;
        QSize minimumSize;
        bool zoomBadgeIsButton = false; // the formula window opens a zoom menu from its badge
        bool zoomKeys = false;          // Ctrl with +, = or - zooms the preview
    };

    explicit RecognitionResultFrame(const Options& options, QWidget* parent = nullptr);

    void zoomOutPreview();
    void zoomInPreview();
    void resetOriginalScale();
    void rotatePreviewCounterClockwise();
    void rotatePreviewClockwise();
    void rotatePreviewBy(int degrees);
    virtual void updateZoomLabel();
    void refreshImageInfoBar();
    double previewScale() const;
    int previewRotationDegrees() const;
    virtual void setPreviewPixmap(const QPixmap& pixmap);
    void centerOnCurrentScreen();

    // What every recognition result window is: a non-modal window on white that Escape does not
    // close, opening at the feature-window size, never below its minimum.
    static void setUpResultWindow(QWidget* window, const QString& objectName, const QSize& minimum);
    // The splitter of the image and result panes, which never collapses either of them; the
    // panes start at half the window's width each.
    static QSplitter* makePaneSplitter(QWidget* window, const QString& objectName);
    static void addPanes(QSplitter* splitter, QWidget* imagePane, QWidget* resultPane, int windowWidth);
    // Moves a window's frame to the middle of that area.
    static void centerOnScreenUnderPointer(QWidget* window);
    static constexpr QSize kPreferredSize{1281, 875};

    // The UI font at a pixel size, and the white bordered button of the copy bars.
    static QFont uiFont(int pixelSize, QFont::Weight weight = QFont::Normal);
    static QString barButtonStyle();
    // A status row whose text wraps onto further lines when the pane is too narrow for it (a long
    // failure text, a language with long words), instead of being cut at the pane's edge: the
    // row keeps its 32 px as the least height and grows with the text.
    static void letStatusTextWrap(QWidget* statusBar, QLabel* label);

    OcrImageView* imageView() const { return m_imageView; }
    QString zoomBadgeText() const;
    QString imageInfoText() const;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    QVBoxLayout* rightCardLayout() const { return m_rightLayout; }
    QWidget* rightCard() const { return m_rightCard; }
    QList<QPushButton*> toolButtons() const;
    void setToolsEnabled(bool enabled);
    void appendFrameStyleRules(const QString& rules);
    QAbstractButton* zoomBadgeButton() const;
    QPushButton* originalScaleButton() const { return m_originalScaleButton; }
    const QPixmap& sourcePixmap() const { return m_sourcePixmap; }
    const Options& frameOptions() const { return m_options; }
    void retranslateTools();

    // The row above the result: a green status dot and the status text ("<prefix>StatusBar",
    // "<prefix>StatusDot", "<prefix>StatusLabel"), added to the right card.
    QWidget* addStatusBar(QLabel** label, QWidget** dot);
    QWidget* makeStatusDot(QWidget* parent, const QString& objectName);
    // The status row as the outcome it reports: a green dot and grey text for a result, a red
    // dot and red text for a failure (missing resources, an engine error).
    static void showResultStatus(QWidget* dot, QLabel* label);
    static void showFailureStatus(QWidget* dot, QLabel* label, const QString& text);
    // The row under the result ("<prefix>CopyBar"): a grey note on the left, then a stretch; the
    // caller appends its buttons to the returned layout.
    QHBoxLayout* addCopyBar(QLabel** note, const QString& noteName);
    // The blue export button's sheet for "<prefix>ExportButton" and its white arrow icon.
    QString exportButtonStyle(int horizontalPadding) const;
    static QPixmap exportArrowIcon(bool pointingUp);
    static void addExportShadow(QWidget* button);

    // Runs the engine call on a thread of its own with its own copy of the image; the watcher
    // reports. When the system gives no thread, the watcher reports `refused` instead.
    template <typename Result>
    static void runRecognition(QFutureWatcher<Result>* watcher, const QImage& image,
                               std::function<Result(const QImage&)> recognizer, const Result& refused)
    {
        watcher->setFuture(WorkThread::run<Result>([image, recognizer] { return recognizer(image); }, refused));
    }
    // The failure a window reports when recognition found no thread to run on.
    static QString noThreadText();
    // An engine call cannot be interrupted: it is left to finish on its own with its copy of the
    // image, and the watcher reports nothing more. Closing a window never waits for its work.
    static void leaveRunning(QFutureWatcherBase* watcher);

private:
    Options m_options;
    OcrImageView* m_imageView = nullptr;
    QWidget* m_zoomBadge = nullptr;
    QPushButton* m_zoomOutButton = nullptr;
    QPushButton* m_zoomInButton = nullptr;
    QPushButton* m_originalScaleButton = nullptr;
    QPushButton* m_rotateCcwButton = nullptr;
    QPushButton* m_rotateCwButton = nullptr;
    QSplitter* m_splitter = nullptr;
    QWidget* m_rightCard = nullptr;
    QVBoxLayout* m_rightLayout = nullptr;
    QLabel* m_imageInfoLabel = nullptr;
    QPixmap m_sourcePixmap;
    bool m_firstShown = false;
};
