#pragma once

#include <corelith/EventHandler.h>

#include <QList>
#include <QHash>
#include <QSet>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class AccountNetworkFacade;
class AppEventBus;
class AppUpdateChecker;
class BarcodeResultPanel;
class FormulaResultPanel;
class OcrResultPanel;
class TableResultPanel;
class GraphicsScene;
class GraphicsView;
class ImageEditWindow;
class PinImageWindow;
class QAction;
class QCoreApplication;
class QMenu;
class QTimer;
class QWidget;
class RecordingReadyToast;
class ScreenDetectServiceInterface;
class ScreenNetApiInterface;
class ScreenshotTrayIcon;
class SettingsDialog;
class WindowAdminHotkey;

// The screenshot module's root object on the GUI thread: the tray icon and its menu, the
// capture hotkeys, at most one capture session (scene and overlay view), the windows a
// capture leaves behind, the one notification toast and the reactions to recorder and
// instance events on the bus.
//
// Sources: this file (tray, menu, hotkeys, update prompt, upgrade notice), WindowAdminSession.cpp
// (capture sessions and teardown), WindowAdminWindows.cpp (result and pin windows),
// WindowAdminEvents.cpp (bus events, toasts, Save As and open folder).
class WindowAdmin : public QObject, public EventHandler
{
    Q_OBJECT
public:
    WindowAdmin(AppEventBus* bus, ScreenNetApiInterface* api, ScreenDetectServiceInterface* detect,
                AppUpdateChecker* checker, std::function<void()> quit);
    ~WindowAdmin() override;

    // How the hotkey service is made; tests give one with a platform part of their own.
    // An empty installer restores the standard one.
    using HotkeyInstaller = std::function<WindowAdminHotkey*(QCoreApplication*)>;
    static void setHotkeyInstaller(HotkeyInstaller installer);

    // Tray and hotkeys.
    void registerRecordingReadyEventSubscription();
    void retranslateTrayMenu();
    ScreenshotTrayIcon* trayIcon() const { return m_trayIcon; }

    // Capture sessions.
    void startCapture(const QString& source);
    bool hasCaptureSession() const { return m_scene != nullptr; }
    bool shouldIgnoreScreenshotHotkey() const;
    GraphicsScene* captureScene() const { return m_scene.get(); }
    GraphicsView* captureView() const { return m_view.get(); }
    void bindScreenshotHotkeysToWindow(QWidget* window);
    void clearLmktAccountCache();
    // What the session-end handler installed in `scene` runs: ends the session once, from the
    // event loop, and only while `scene` is still the current one.
    void onSessionEndRequested(GraphicsScene* scene);

    // Windows a capture leaves behind.
    // windows: the visible parts of the windows the capture shows, in its pixels, topmost first.
    void showOcrResultWindow(const QPixmap& capture, const QList<QRect>& windows = {});
    void showTableResultWindow(const QPixmap& capture);
    void showFormulaResultWindow(const QPixmap& capture);
    void showBarcodeResultWindow(const QPixmap& capture);
    void showPinImageWindow(const QPixmap& capture, const QRect& globalRect);
    // Deferred: the overlay's click that asked for it unwinds before the overlay goes.
    void showImageEditWindow();
    void finishShowImageEditWindow();
    void closeImageEditWindows();
    QList<QPointer<ImageEditWindow>> imageEditWindows() const { return m_imageEditWindows; }
    void cascadeResultWindow(QWidget* window, int index);
    QList<QPointer<OcrResultPanel>> ocrWindows() const { return m_ocrWindows; }
    QList<QPointer<TableResultPanel>> tableWindows() const { return m_tableWindows; }
    QList<QPointer<FormulaResultPanel>> formulaWindows() const { return m_formulaWindows; }
    QList<QPointer<BarcodeResultPanel>> barcodeWindows() const { return m_barcodeWindows; }
    QList<QPointer<PinImageWindow>> pinWindows() const { return m_pinWindows; }

    // Bus events, toasts and file copies.
    void handleEvent(const Event& event) override;
    // keptPath: a kept recording is being finished (its "Unsaved recording" card shows the progress).
    Q_INVOKABLE void deliverRecordingProcessing(const QString& outputPath, int progressPercent = 0,
                                                const QString& previewPath = QString(),
                                                const QString& keptPath = QString());
    Q_INVOKABLE void deliverRecordingReady(const QString& outputPath, const QString& previewPath = QString());
    Q_INVOKABLE void deliverAppAlreadyRunning();
    // The recorder's state (RecorderController::State), for the Record button of a capture
    // opened while a recording runs.
    Q_INVOKABLE void deliverRecorderState(int state);
    bool recorderRunning() const { return m_recorderRunning; }
    // kind: a RecorderErrorKind (empty: a recording failed); keptForRunOnly: the kept recording
    // could not be noted and lasts only while the program runs.
    Q_INVOKABLE void deliverRecordingFailed(const QString& outputPath, const QString& message,
                                            const QString& keptPath = QString(),
                                            const QString& keptSuffix = QString(), const QString& kind = QString(),
                                            bool keptForRunOnly = false);
    // A recording kept after a failed export: the user picks where it goes instead.
    // sending: told the chosen target just before the recorder is asked to save there.
    void promptSaveKeptRecording(const QString& keptPath,
                                 const std::function<void(const QString&)>& sending = {});
    // The recordings the recorder keeps for the user (newest last): the tray entry and Quit ask
    // about them until each is saved or discarded.
    QStringList keptRecordings() const { return m_keptRecordingOrder; }
    // The card of the newest kept recording again (the tray entry).
    void showKeptRecordingCard();
    Q_INVOKABLE void ensureRecordingReadyToast();
    Q_INVOKABLE void onRecordingOpenDirectoryRequested(const QString& path);
    Q_INVOKABLE void onRecordingSaveAsRequested(const QString& path);
    Q_INVOKABLE void onRecordingProcessingToastDismissed();
    Q_INVOKABLE void onTrayRecordingMessageClicked();
    // `unusableFolder`: the chosen folder a quick save passed over; the card then says where the
    // file went instead, and why.
    void showScreenshotCompletedToast(const QString& action, const QString& path,
                                      const QString& unusableFolder = QString());
    void promptSaveAsFileCopy(const QString& path);
    void promptSaveAsRecordingCopy(const QString& path);
    // The copy behind Save As, once a target name is chosen: keeps the source's type and never
    // copies a file onto itself.
    // Save As from the toast: the copy keeps the source's suffix (the save dialog asks before the
    // file that name points at is replaced); a failure is shown.
    static QString saveAsTarget(const QString& chosenPath, const QString& sourceSuffix);
    static void saveAsConfirmed(const QString& source, const QString& chosenPath, const QString& sourceSuffix);
    static bool copyForSaveAs(const QString& source, const QString& chosenPath, const QString& sourceSuffix,
                              QString* error = nullptr);
    void openRecordingDirectory(const QString& path);
    RecordingReadyToast* recordingReadyToast() const;
    QString lastFilePath() const { return m_lastFilePath; }

    // Settings window (created on demand, deleted when closed) and updates.
    SettingsDialog* settingsDialog() const;
    SettingsDialog* ensureSettingsDialog();
    // After the settings window stored new shortcuts: registers them, keeping an action's
    // previous key when the new one is taken by another program.
    void onShortcutSettingsSaved();
    QString activeScreenshotHotkey() const { return m_activeScreenshotKey; }
    QString activeCustomCaptureHotkey() const { return m_activeCustomKey; }
    QStringList takenHotkeys() const { return m_takenHotkeys; }
    QStringList missingHotkeys() const { return m_missingHotkeys; }
    void maybeShowUpgradeCompletedNotice();
    // The installer starts the program again with "--upgrade-failed=<reason>" when an update
    // could not be installed; the reason (already in the user's language) is shown once.
    void maybeShowUpgradeFailedNotice(const QStringList& arguments);
    // "config/upgrade-completed.ini" beside the program, or under the test application root.
    static QString upgradeCompletedMarkerPath();

private:
    void deliverRecorderStateLater(int state);
    void buildTrayMenu();
    void connectTrayActions();
    void registerHotkeysFromSettings();
    // The stored key of an action in portable form; an unusable one falls back to the default
    // and is noted for the user. Rewrites what it had to mend.
    QString resolveShortcutForAction(const QString& name, const QString& defaultKeyText);
    void showHotkeyNotices();
    void presentSettingsDialog();
    void registerCaptureHotkey(const QString& keyText, std::function<void()> callback);
    void registerCaptureHotkeys(const QString& screenshotKey, const QString& customKey);
    // While a shortcut field of the settings window records, our own keys must reach it as
    // keys: the grabs are released, and taken again when it stops.
    void holdHotkeysForShortcutField(bool hold);
    static void storeShortcutForAction(const QString& name, const QString& keyText);
    void applyTrayActionShortcut(QAction* action, const QString& keyText);
    void onScreenshotHotkey();
    void onCustomCaptureHotkey();
    bool ignoreHotkeyWhileOverlayVisible(const char* what);
    void onScreenshotActionTriggered();
    void onCustomCaptureActionTriggered();
    void onSettingsActionTriggered();
    void onCheckUpdateActionTriggered();
    void onQuitActionTriggered();
    void quitNow();
    // Quit with kept recordings: Save As, Discard or keep them for a later run.
    void askAboutKeptRecordingsBeforeQuit();
    void noteKeptRecording(const QString& keptPath, const QString& suffix, const QString& message, bool runOnly);
    void forgetKeptRecording(const QString& keptPath);
    void postDiscardKeptRecording(const QString& keptPath);
    void onUpdateCheckCompleted(bool success);

    void createCaptureSession(const QString& source);
    void makeCaptureOverlay(std::unique_ptr<GraphicsScene>& scene, std::unique_ptr<GraphicsView>& view);
    // The next capture's scene and view, made while the program is idle so that the hotkey
    // only grabs and shows. Language, screens and settings at that time are part of them:
    // a change since makes the next capture build its own.
    void scheduleSpareCaptureOverlay(bool atStart = false);
    void prepareSpareCaptureOverlay();
    void discardSpareCaptureOverlay();
    static QString captureOverlayFingerprint();
    void destroyCaptureSession(const char* reason);
    void discardCaptureOverlayView();
    void closeTrackedWindows();
    template <typename Window, typename... Extra>
    // opener: the pin window that asked for it, which the new window is kept above; or none.
    Window* openResultWindow(QList<QPointer<Window>>& windows, const QPixmap& capture, QWidget* opener,
                             const char* kind, const Extra&... extra);
    // Once the last result window has gone, gives back what recognition kept.
    void releaseRecognitionMemoryWhenIdle();
    void addCaptureActionsTo(QWidget* window);
    void unregisterRecordingReadyEventSubscription();

    AppEventBus* m_eventBus = nullptr;
    ScreenDetectServiceInterface* m_detectService = nullptr;
    std::function<void()> m_quitCallback;
    ScreenNetApiInterface* m_apiClient = nullptr;
    AppUpdateChecker* m_updateChecker = nullptr;
    QList<qint64> m_subscriptionIds;
    std::unique_ptr<WindowAdminHotkey> m_hotkeys;
    AccountNetworkFacade* m_accountFacade = nullptr;
    ScreenshotTrayIcon* m_trayIcon = nullptr;
    std::unique_ptr<QMenu> m_trayMenu;
    QAction* m_screenshotAction = nullptr;
    QAction* m_customCaptureAction = nullptr;
    QAction* m_settingsAction = nullptr;
    QAction* m_checkUpdateAction = nullptr;
    QAction* m_quitAction = nullptr;
    QPointer<SettingsDialog> m_settingsDialog;
    QString m_activeScreenshotKey;
    QString m_activeCustomKey;
    bool m_hotkeysHeldForShortcutField = false;
    // Registered keys that another program holds; the tray entries say so.
    QStringList m_takenHotkeys;
    // Registered keys that the keyboard lacks; said like taken ones.
    QStringList m_missingHotkeys;
    QStringList m_hotkeysAnnounced; // each told once per run
    QStringList m_hotkeyNotices;         // waiting for the toast
    std::shared_ptr<std::function<void()>> m_registerHotkeys;
    bool m_quitRequested = false;

    std::unique_ptr<GraphicsScene> m_scene;
    std::unique_ptr<GraphicsView> m_view;
    std::unique_ptr<GraphicsScene> m_spareScene;
    std::unique_ptr<GraphicsView> m_spareView;
    QString m_spareFingerprint;
    QTimer* m_spareTimer = nullptr;
    // A capture is being set up (grab running); nothing may end or replace it meanwhile.
    bool m_captureStarting = false;
    bool m_recorderRunning = false;
    QHash<QString, QString> m_keptRecordingSuffixes;
    QHash<QString, QString> m_keptRecordingMessages;
    QSet<QString> m_keptRecordingsForRunOnly;
    QStringList m_keptRecordingOrder;
    QAction* m_keptRecordingAction = nullptr;
    // Quit waits for a kept recording being saved from its question.
    QString m_quitAfterSaving;
    bool m_askingBeforeQuit = false; // one question, however often Quit is clicked
    bool m_destroyingSession = false;
    // The overlay's hotkey drops are reported once per session.
    bool m_hotkeyIgnoreLogged = false;

    QList<QPointer<OcrResultPanel>> m_ocrWindows;
    QList<QPointer<TableResultPanel>> m_tableWindows;
    QList<QPointer<FormulaResultPanel>> m_formulaWindows;
    QList<QPointer<BarcodeResultPanel>> m_barcodeWindows;
    QList<QPointer<PinImageWindow>> m_pinWindows;
    QList<QPointer<ImageEditWindow>> m_imageEditWindows;
    bool m_imageEditScheduled = false;

    QPointer<RecordingReadyToast> m_recordingReadyToast;
    QString m_lastFilePath;
    QString m_lastProcessingOutputPath;
    bool m_processingToastDismissed = false;
};
