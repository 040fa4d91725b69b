#pragma once

#include "RecorderCameraLayout.h"
#include "RecorderController.h"
#include "RecorderPreferencesStore.h"
#include "RecordingAnnouncer.h"
#include "RecordingExportService.h"

#include <corelith/Event.h>
#include <corelith/EventHandler.h>

#include <QList>
#include <QHash>
#include <QObject>
#include <QRect>
#include <QString>

class AppEventBus;
class QShortcut;
class QTimer;
class RecorderCameraCapture;
class RecorderCameraPipCoordinator;
class RecorderCameraPipWidget;
class RecorderOverlayWidget;
class RecorderToolBarWidget;

// The recorder's root object: the only subscriber and publisher of the recorder on the bus. It
// takes the capture scene's start and stop requests, runs the recording UI session (overlay,
// tool bar, countdown) and drives the controller. The announcements, the camera picture and
// the windows' geometry have classes of their own.
class RecorderWindowAdmin : public QObject, public EventHandler
{
    Q_OBJECT
public:
    explicit RecorderWindowAdmin(AppEventBus* bus);
    ~RecorderWindowAdmin() override;

    void handleEvent(const Event& event) override;

    Q_INVOKABLE void deliverRecorderEvent(Event event);
    void processRecorderEvent(const Event& event);

    void registerEventSubscriptions();
    void unregisterEventSubscriptions();
    void publishState(RecorderController::State state, const QString& message, const QString& outputPath);
    // The private folder of the preview images (0700), never a shared temporary folder.
    static QString previewDirectory();

    QRect normalizeCaptureRegion(const QRect& requested) const;
    QRect desktopUnionRect() const;
    bool hasRecordingUiSession() const { return m_overlay != nullptr; }

    RecorderController* controller() const { return m_controller; }
    RecorderOverlayWidget* overlay() const { return m_overlay; }
    RecorderToolBarWidget* toolBar() const { return m_toolBar; }
    bool awaitingStart() const { return m_awaitingStart; }
    int countdownRemaining() const { return m_countdownRemaining; }
    int elapsedSeconds() const { return m_elapsedSeconds; }
    QRect selectionRegion() const { return m_selectionRegion; }

    void beginCountdown(const RecorderController::StartOptions& options);
    void openVelkitAwaitingStart(const RecorderController::StartOptions& options);
    void startRecordingNow();
    void cancelCountdown();
    void requestEndRecordingUiSession();
    void destroyRecordingOverlay(const char* reason, bool alsoStopRecorder);
    void refreshActions();
    void updateDurationDisplay();
    void syncOverlayBorderVisual();
    void createRecordingOverlay();
    void showRecordingOverlay(const QRect& region);
    void positionRecorderToolbar();
    void syncOverlayInputExclusions();
    void updateCaptureModeControls();
    void updateAudioControlsAvailability();
    void hideRecordingOverlayChrome();
    void syncAwaitingStartEscapeShortcut();

    RecorderCameraPipWidget* cameraPip() const;
    RecorderCameraCapture* cameraCapture() const;

public slots:
    void onStopRecording();
    void onCloseToolbar();
    void onTogglePauseResume();
    void onRecorderStateChanged(RecorderController::State state);
    void onRecorderStopped(const QString& outputPath);
    void onRecorderError(const QString& message, const QString& keptPath = QString());
    void onCountdownTick();
    void onRecordDurationTick();
    void onBeginRecordingClicked();
    void onRecorderSelectionRegionEdited(const QRect& globalRect);

private:
    // Recordings an earlier run kept (Quit with "keep for later", a crash) come back as kept
    // recordings of this run, each offered again on the card.
    void offerKeptRecordingsOfEarlierRuns();
    // Offers one on its card: found and finished, not found (look again or forget), or left
    // unfinished, which is finished first with its progress on the card.
    void offerKeptRecording(const QString& keptPath);
    void handleDiscardKeptRecording(const QString& keptPath);
    void onCaptureSettingsChanged();
    void saveRecorderAudioSettings() const;
    void handleStartRequest(const Event& event);
    // What the tool bar's choices make of the pending start.
    RecorderController::StartOptions startOptionsFromToolBar() const;
    void handleStopRequest();
    void handleSaveKeptRecording(const QString& keptPath, const QString& targetPath);
    // The recording cannot start (its folder cannot be written): the user is told, no countdown.
    void refuseStart(const QString& message);

    AppEventBus* m_eventBus = nullptr;
    QList<qint64> m_subscriptionIds;
    RecorderController* m_controller = nullptr;
    RecordingAnnouncer m_announcer;
    RecorderPreferencesStore m_preferencesStore;
    RecordingExportService m_exportService;
    // Kept recordings being saved where the user chose: kept path -> target.
    QHash<QString, QString> m_keptSaves;
    RecorderOverlayWidget* m_overlay = nullptr;
    RecorderToolBarWidget* m_toolBar = nullptr;
    RecorderCameraPipCoordinator* m_camera = nullptr;
    QShortcut* m_escapeShortcut = nullptr;
    QTimer* m_countdownTimer = nullptr;
    QTimer* m_durationTimer = nullptr;
    RecorderController::StartOptions m_pendingOptions;
    bool m_hasPendingStart = false;
    bool m_awaitingStart = false;
    int m_countdownRemaining = 0;
    int m_elapsedSeconds = 0;
    RecorderController::State m_lastState = RecorderController::Idle;
    QRect m_selectionRegion;
    QString m_lastSaveDirectory;
    QString m_lastSaveSuffix;
    bool m_endSessionRequested = false;
    bool m_stopInProgress = false;
    bool m_shuttingDown = false;
};
