#pragma once

#include "RecorderCameraLayout.h"

#include <QList>
#include <QSize>
#include <QWidget>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QPushButton;
class RecorderBreathingDot;
class RecorderCameraMenu;
class RecorderDurationDisplay;
class RecorderIconFormatButton;

// The floating recorder tool bar beside the selection: elapsed time with a state dot, option
// menus (format, frame rate, quality, audio, input hints, camera) and the record/stop,
// pause/resume and close buttons. It holds no recording logic: it reports requests through signals and
// shows the state it is told.
class RecorderToolBarWidget : public QWidget
{
    Q_OBJECT
public:
    // Tool-bar numbers of the animated choices; they never reach the controller.
    static constexpr int kGifChoice = -1;
    static constexpr int kWebpChoice = -2;

    explicit RecorderToolBarWidget(QWidget* parent = nullptr);
    // `translucent`: rounded corners on a transparent background, for a compositing desktop;
    // otherwise the bar is an opaque rectangle.
    RecorderToolBarWidget(bool translucent, QWidget* parent);

    bool captureMicrophone() const;
    bool captureSystemAudio() const;
    void setAudioSelection(bool systemAudio, bool microphone);
    void setAudioAvailability(bool systemAvailable, bool microphoneAvailable);

    int inputHintMode() const;
    void setInputHintMode(int mode);
    bool gifMode() const;
    bool webpMode() const;
    void setGifMode(bool on);
    void setWebpMode(bool on);
    bool isAnimatedExport() const { return gifMode() || webpMode(); }
    int videoFileFormat() const;
    void setVideoFileFormat(int format);
    // The frame rate of the current mode (animated or video).
    int videoFrameRate() const;
    int configuredVideoFrameRate() const { return m_videoFrameRate; }
    int configuredAnimatedFrameRate() const { return m_animatedFrameRate; }
    void setVideoFrameRate(int fps);
    void setAnimatedFrameRate(int fps);
    int videoQuality() const;
    void setVideoQuality(int quality);
    void setCameraAvailable(bool available);
    bool isCameraAvailable() const;
    void setCameraEnabled(bool on);
    void setCameraShape(RecorderCameraShape shape);
    void setCameraSizePreset(RecorderCameraSizePreset preset);
    void setCameraCorner(int corner);
    void setCameraDevices(const QList<RecorderCameraDeviceInfo>& devices, const QByteArray& selectedId);
    bool cameraEnabled() const;
    RecorderCameraShape cameraShape() const;
    RecorderCameraSizePreset cameraSizePreset() const;
    int cameraCorner() const;
    QByteArray cameraDeviceId() const;

    void setCaptureControlsEnabled(bool enabled);
    void setCameraDeviceSwitchEnabled(bool enabled);
    void setRecordingControls(bool recording, bool paused, bool awaitingStart, bool sessionActive,
                              bool countdownActive);
    void setElapsedSeconds(int seconds);
    void setRegionSize(const QSize& size);
    void updateDurationToolTip(bool recording);
    // Opens the menu under its button, or closes it when open; a menu that has just closed
    // stays closed, so the click that closed it does not open it again.
    void togglePopupMenu(QMenu* menu, QWidget* button);
    void hideOtherPopupMenus(QMenu* keep);

    QString durationText() const;
    QPushButton* beginRecordButton() const { return m_beginRecordButton; }
    QPushButton* pauseResumeButton() const { return m_pauseResumeButton; }
    QPushButton* closeButton() const { return m_closeButton; }
    QMenu* videoFormatMenu() const { return m_videoFormatMenu; }
    QMenu* fpsMenu() const { return m_fpsMenu; }
    QMenu* qualityMenu() const { return m_qualityMenu; }
    QMenu* audioMenu() const { return m_audioMenu; }
    QMenu* inputHintsMenu() const { return m_inputHintsMenu; }
    QMenu* cameraMenu() const { return m_cameraMenu; }
    RecorderIconFormatButton* cameraButton() const { return m_cameraButton; }
    QLabel* durationLabel() const;
    RecorderBreathingDot* breathingDot() const;

signals:
    void closeRequested();
    void beginRecordRequested();
    void pauseResumeRequested();
    void gifModeChanged(bool on);
    void webpModeChanged(bool on);
    void videoFormatChanged(int format);
    void fpsChanged(int fps);
    void qualityChanged(int quality);
    void audioSelectionChanged();
    void inputHintModeChanged(int mode);
    void cameraEnabledChanged(bool on);
    void cameraShapeChanged(RecorderCameraShape shape);
    void cameraSizePresetChanged(RecorderCameraSizePreset preset);
    void cameraCornerChanged(int corner);
    void cameraDeviceChanged(const QByteArray& deviceId);

public:
    // Formats whose encoder or muxer the loaded FFmpeg lacks are disabled, with the reason as
    // their tool tip; probed again on every show.
    void updateVideoFormatAvailability();
    // A disabled choice moves to the first usable format, without a signal.
    void ensureSelectableVideoFormat();
    static int normalizedVideoFrameRate(int fps);
    static int normalizedAnimatedFrameRate(int fps);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyFormatSelection(const QAction* action);
    void updateFpsControls();
    void updateQualityControls();
    void updateCaptureControls();
    RecorderIconFormatButton* makeMenuButton(const char* name, const char* icon, const char* tipKey,
                                             const char* menuName, QMenu** menu);
    void applyMetrics();
    void syncFormatButtonHeights();
    void updateOptionButtonSize(RecorderIconFormatButton* button);
    void rebuildFpsMenu();
    void updateAudioEntries();
    void updateAudioButtonToolTip();
    void updateInputHintsButtonToolTip();

    RecorderDurationDisplay* m_duration = nullptr;
    RecorderIconFormatButton* m_videoFormatButton = nullptr;
    QMenu* m_videoFormatMenu = nullptr;
    QActionGroup* m_videoFormatGroup = nullptr;
    RecorderIconFormatButton* m_fpsButton = nullptr;
    QMenu* m_fpsMenu = nullptr;
    QActionGroup* m_fpsGroup = nullptr;
    RecorderIconFormatButton* m_qualityButton = nullptr;
    QMenu* m_qualityMenu = nullptr;
    QActionGroup* m_qualityGroup = nullptr;
    RecorderIconFormatButton* m_audioButton = nullptr;
    QMenu* m_audioMenu = nullptr;
    QActionGroup* m_audioModeGroup = nullptr;
    RecorderIconFormatButton* m_inputHintsButton = nullptr;
    QMenu* m_inputHintsMenu = nullptr;
    QActionGroup* m_inputHintsGroup = nullptr;
    RecorderIconFormatButton* m_cameraButton = nullptr;
    QMenu* m_cameraMenu = nullptr;
    RecorderCameraMenu* m_camera = nullptr;
    QPushButton* m_beginRecordButton = nullptr;
    QPushButton* m_pauseResumeButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    int m_videoFrameRate = 60;
    int m_animatedFrameRate = 8;
    int m_lastVideoFormat = 2;
    bool m_systemAudioAvailable = true;
    bool m_microphoneAvailable = true;
    bool m_wantSystemAudio = true;
    bool m_wantMicrophone = true;
    bool m_captureControlsEnabled = true;
    bool m_fpsMenuAnimated = false;
    bool m_translucent = true;
};
