#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QWidget>

class QAudioOutput;
class QLabel;
class QMediaPlayer;
class QProgressBar;
class QPushButton;
class QTimer;
class QVideoFrame;
class QVideoSink;

// The small notification card in the bottom-right corner of the primary screen: a recording
// being processed or ready, a screenshot copied or saved, a second start of the program,
// recognised text copied. One card is reused for every notice; closing only hides it.
class RecordingReadyToast : public QWidget
{
    Q_OBJECT
public:
    enum Mode {
        RecordingReady = 0,
        RecordingProcessing = 1,
        ScreenshotCopied = 2,
        ScreenshotSaved = 3,
        AppAlreadyRunning = 4,
        OcrTextCopied = 5,
        RecordingFailed = 6,
        HotkeyNotice = 7,
    };
    Q_ENUM(Mode)

    explicit RecordingReadyToast(QWidget* parent = nullptr);

    void showForRecording(const QString& path, const QPixmap& preview, int durationMs);
    void showForRecording(const QString& path, int durationMs);
    // Stays until closed; closing it emits processingDismissed(). kept: a kept recording is being
    // finished, under its "Unsaved recording" heading.
    void showForRecordingProcessing(const QString& path, const QPixmap& preview, int progressPercent,
                                    bool kept = false);
    void setProcessingProgress(int percent);
    bool isProcessingMode() const;
    bool isProcessingKept() const { return m_mode == RecordingProcessing && m_processingKept; }
    Mode mode() const { return m_mode; }
    void showForScreenshotCopied(const QPixmap& image, int durationMs);
    // `note` (optional) follows the file name: where the file went when it could not go where
    // the user asked, and why.
    void showForScreenshotSaved(const QString& path, const QPixmap& image, int durationMs,
                                const QString& note = QString());
    void showForAppAlreadyRunning(int durationMs);
    void showForOcrTextCopied(int durationMs);
    // Ends a processing card too: the recording's error, worded for the user. A recording that
    // was kept (keptPath) is offered for Save As to another folder or to be discarded; the card
    // then stays until closed.
    // The heading: a recording that failed, a kept recording whose save failed, or one offered
    // again where nothing failed now.
    // Missing: a kept recording not found, to be looked for again or forgotten.
    enum class FailureHeading { RecordingFailed, SaveFailed, Kept, Missing };
    void showForRecordingFailed(const QString& path, const QString& message, int durationMs,
                                const QString& keptPath = QString(),
                                FailureHeading heading = FailureHeading::RecordingFailed);
    QString keptRecordingPath() const { return m_keptPath; }
    // A global hotkey that does not work as stored: the text says which and why.
    void showForHotkeyNotice(const QString& text, int durationMs);

    // Replaces the preview without showing the card.
    void applyBackgroundPreview(const QPixmap& preview);
    QPixmap backgroundPixmap() const;

    static QPixmap normalizePreviewPixmap(const QPixmap& pixmap);
    static QPixmap tintedPixmap(const QPixmap& pixmap, const QColor& color);
    static QPixmap tryLoadImagePreview(const QString& path);

signals:
    void openDirectoryRequested(const QString& path);
    void saveAsRequested(const QString& path);
    void keptRecordingSaveAsRequested(const QString& keptPath);
    void keptRecordingDiscardRequested(const QString& keptPath);
    void keptRecordingLookAgainRequested(const QString& keptPath);
    void processingDismissed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool hasPreviewPlace() const;
    // Where a preview is drawn: its own place between the texts and the buttons, or the card
    // below its heading.
    QRect previewArea() const;
    void fitCardToContent();
    void retranslateUi();
    void showWithMode(Mode mode, const QString& path, const QPixmap& preview, int durationMs);
    // The file name on one line of the card: cut in the middle when it is too long, keeping
    // its extension.
    QString fittedFileName(const QString& path);
    void updateProcessingLabel(int percent);
    void repositionToBottomRight();
    void syncChromeStyle();
    void syncCloseButtonChrome(bool hovered);
    void startVideoPreviewLoader(const QString& path);
    void stopVideoPreviewLoader();
    void releasePreviewPlayerLater();
    void onPreviewVideoFrame(const QVideoFrame& frame);
    void onPreviewPlayerError();

    Mode m_mode = RecordingReady;
    QString m_filePath;
    QString m_noticeText;
    QString m_savedNote;
    QPixmap m_backgroundPreview;
    QIcon m_closeIconNormal;
    QIcon m_closeIconActive;
    QLabel* m_brandLabel = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_bodyLabel = nullptr;
    QWidget* m_previewBox = nullptr;
    QWidget* m_titleBar = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QPushButton* m_openDirButton = nullptr;
    QPushButton* m_saveAsButton = nullptr;
    QPushButton* m_discardButton = nullptr;
    QString m_keptPath;
    FailureHeading m_failureHeading = FailureHeading::RecordingFailed;
    bool m_processingKept = false;
    QPushButton* m_closeButton = nullptr;
    QTimer* m_autoHideTimer = nullptr;
    QMediaPlayer* m_previewPlayer = nullptr;
    QVideoSink* m_previewVideoSink = nullptr;
    QAudioOutput* m_previewAudioOutput = nullptr;
    // A video that never yields its first frame (a stalled decoder, a file still being
    // written) stops loading after this long; the toast keeps its plain look.
    QTimer* m_previewLoadLimit = nullptr;
    bool m_firstFrameLoaded = true;
    QString m_videoPreviewPath;
    int m_processingProgress = 0;
};
