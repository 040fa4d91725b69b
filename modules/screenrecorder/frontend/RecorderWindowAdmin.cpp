/*
 * Runs the user's side of a recording: bus requests, the countdown, the overlay and tool bar
 * windows, and the answer published when the controller stops or fails. Bus events are queued to
 * the event loop and then sent to a handler by topic. A start either counts down or waits for the
 * tool bar's button; both lead through beginCountdown and onCountdownTick to startRecordingNow.
 * The controller's signals drive the timers, the border and the published states. The flags
 * m_awaitingStart and m_hasPendingStart tell the phases before a recording apart, and the windows
 * are torn down in destroyRecordingOverlay.
 */
#include "RecorderWindowAdmin.h"

#include "RecorderCameraPipCoordinator.h"
#include "RecorderCameraPipWidget.h"
#include "RecorderOverlayWidget.h"
#include "RecorderToolBarWidget.h"
#include "RecorderWindowGeometry.h"

#include <contracts/EventTopics.h>
#include <corelith/AppEventBus.h>
#include <platform/ClosingWindows.h>
#include <platform/ProcessHeap.h>
#include <velkit/UiLanguage.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QShortcut>
#include <QTimer>

namespace {

constexpr int kCountdownStart = 3;
// After the countdown's windows are painted: the preparation holds the GUI thread a moment.
constexpr int kPrepareDelayMs = 100;
// Compared with the count of one-second ticks in onRecordDurationTick, and for GIF and WebP
// sessions alone; a video has no such limit here.
constexpr int kAnimatedLimitSeconds = 60;
// Bounds the wait for what the countdown's disc covered: the recording starts on time.
constexpr int kDiscRedrawWaitMs = 40;

QString prop(const char* name)
{
    return QString::fromLatin1(name);
}

} // namespace

RecorderWindowAdmin::RecorderWindowAdmin(AppEventBus* bus)
    : QObject(nullptr), m_eventBus(bus), m_controller(new RecorderController(this)), m_announcer(bus, m_controller)
{
    // handleEvent passes an Event through a queued call made by name, and Qt can copy the argument
    // into its queue only when the type is registered under that name.
    qRegisterMetaType<Event>("Event");
    // The coordinator gets a lambda instead of a rectangle, so it reads the selection as it stands
    // at the time of asking, also after the user has dragged it.
    m_camera = new RecorderCameraPipCoordinator(m_controller, m_preferencesStore, [this] { return m_selectionRegion; },
                                                this);
    m_camera->setWindowsChangedHandler([this] { syncOverlayInputExclusions(); });
    if (!m_eventBus)
        qWarning() << "[ScreenRecorder] AppEventBus unavailable during RecorderWindowAdmin init";
    connect(m_controller, &RecorderController::stateChanged, this, &RecorderWindowAdmin::onRecorderStateChanged);
    connect(m_controller, &RecorderController::recordingStopped, this, &RecorderWindowAdmin::onRecorderStopped);
    connect(m_controller, &RecorderController::errorOccurred, this, &RecorderWindowAdmin::onRecorderError);
    connect(m_controller, &RecorderController::recordingExportProgress, this,
            [this](const QString& path, int percent) { m_announcer.publishRecordingProcessing(path, percent); });
    // Queued, so that the stop runs from the event loop and not inside the controller's code that
    // raised the signal. The flag is looked at on delivery, because the destructor may have begun
    // in between.
    connect(
        m_controller, &RecorderController::autoStopRequested, this,
        [this](const QString& reason) {
            qWarning() << "[ScreenRecorder] autoStopRequested reason=" << reason;
            if (!m_shuttingDown)
                onStopRecording();
        },
        Qt::QueuedConnection);
    m_countdownTimer = new QTimer(this);
    m_countdownTimer->setInterval(1000);
    // The recording starts when the countdown says so, not up to a tick's tolerance later.
    m_countdownTimer->setTimerType(Qt::PreciseTimer);
    connect(m_countdownTimer, &QTimer::timeout, this, &RecorderWindowAdmin::onCountdownTick);
    m_durationTimer = new QTimer(this);
    m_durationTimer->setInterval(1000);
    connect(m_durationTimer, &QTimer::timeout, this, &RecorderWindowAdmin::onRecordDurationTick);
    registerEventSubscriptions();
    // Before the clean-up: what an earlier run kept waits for the user, not for the clean-up.
    offerKeptRecordingsOfEarlierRuns();
    RecorderController::removeStaleAnimFrameFolders();
    RecordingAnnouncer::removeStalePreviews();
    qDebug() << "[ScreenRecorder] initialized and subscribed topics";
    publishState(m_controller->state(), QStringLiteral("ready"), QString());
}

// The order matters. The flag comes first, so that queued events are dropped and the teardown does
// not spin the event loop. The bus pointer is still needed to unsubscribe, and m_camera is used
// without a check by destroyRecordingOverlay, so both go after those calls. The controller is a
// child object and is freed later, by the QObject destructor.
RecorderWindowAdmin::~RecorderWindowAdmin()
{
    m_shuttingDown = true;
    unregisterEventSubscriptions();
    destroyRecordingOverlay("shutdown", true);
    m_eventBus = nullptr;
    m_announcer.detachBus();
    delete m_camera;
    m_camera = nullptr;
    delete m_toolBar;
    m_toolBar = nullptr;
    delete m_overlay;
    m_overlay = nullptr;
}

void RecorderWindowAdmin::offerKeptRecordingsOfEarlierRuns()
{
    const QStringList restored = m_controller->restoreKeptRecordings();
    if (restored.isEmpty())
        return;
    // From the event loop: the shell, composed after the recorder, is listening by then, and the
    // tray, the hotkeys and the answer to a second start are up before anything is finished.
    QPointer<RecorderWindowAdmin> guard(this);
    // The list is copied into the lambda, and offerKeptRecording asks again whether each path is
    // still kept, so a recording that was saved or discarded before the loop turns is passed over.
    QTimer::singleShot(0, this, [guard, restored] {
        if (!guard || !guard->m_controller)
            return;
        for (const QString& keptPath : restored)
            guard->offerKeptRecording(keptPath);
    });
}

// Chooses what to tell the user by the state of the kept file: missing, unfinished or ready. It
// can be called repeatedly for one path, and is: after a finishing run and after a request to look
// again it looks at the state afresh instead of relying on what was found before.
void RecorderWindowAdmin::offerKeptRecording(const QString& keptPath)
{
    if (!m_controller || !m_controller->hasKeptRecording(keptPath))
        return;
    KeptRecordings& kept = m_controller->kept();
    const QString shown = QDir::toNativeSeparators(keptPath);
    if (kept.isMissing(keptPath)) {
        qInfo() << "[ScreenRecorder] recording kept by an earlier run not found; offered to look again:" << keptPath;
        m_announcer.publishError(UiLanguage::tr("ui.recordKeptMissing").arg(shown), keptPath, keptPath,
                                 RecorderErrorKind::KeptMissing);
        return;
    }
    QString message = UiLanguage::tr("ui.recordKeptEarlier").arg(shown);
    if (kept.isUnfinished(keptPath)) {
        // The finishing reports back later, when this object may be gone, hence the guarded
        // pointer in both callbacks.
        QPointer<RecorderWindowAdmin> guard(this);
        const bool started = kept.finishUnfinished(
            keptPath,
            [guard, keptPath](int percent) {
                if (guard)
                    guard->m_announcer.publishRecordingProcessing(keptPath, percent, keptPath);
            },
            [guard, keptPath](bool) {
                // The result flag is not used: the second pass reads the state of the recording
                // itself and publishes the message that fits it.
                if (guard)
                    guard->offerKeptRecording(keptPath);
            });
        if (started) {
            qInfo() << "[ScreenRecorder] finishing a recording left unfinished:" << keptPath;
            // Shows 0 percent at once, before the first report of progress. The kept path is given
            // twice, as the file being processed and as the kept recording it belongs to.
            m_announcer.publishRecordingProcessing(keptPath, 0, keptPath);
            return;
        }
        // Offered as it is now; the next start finishes it.
        message += QLatin1Char(' ') + UiLanguage::tr("ui.recordNotFinishedTooManyFiles");
    }
    qInfo() << "[ScreenRecorder] recording kept by an earlier run offered again:" << keptPath;
    if (m_controller->keptRecordingLastsOnlyWhileRunning(keptPath))
        message += QLatin1Char(' ') + UiLanguage::tr("ui.recordKeptRunOnly");
    m_announcer.publishError(message, keptPath, keptPath, RecorderErrorKind::KeptOffered);
}

void RecorderWindowAdmin::handleDiscardKeptRecording(const QString& keptPath)
{
    if (!m_controller || !m_controller->hasKeptRecording(keptPath))
        return;
    // A file that is still being finished is not removed. The user gets the busy message, and the
    // recording stays on offer, so the discard can be asked for again.
    if (m_controller->kept().isBeingFinished(keptPath)) {
        m_announcer.publishError(UiLanguage::tr("ui.recordExportBusy"), keptPath, keptPath,
                                 RecorderErrorKind::KeptOffered);
        return;
    }
    // What could not be removed is still there, and still offered: the card says so.
    if (!m_controller->discardKeptRecording(keptPath))
        m_announcer.publishError(UiLanguage::tr("ui.recordDiscardFailed").arg(QDir::toNativeSeparators(keptPath)),
                                 keptPath, keptPath, RecorderErrorKind::KeptOffered);
}

void RecorderWindowAdmin::handleEvent(const Event& event)
{
    // Never act inside the bus callback.
    QMetaObject::invokeMethod(this, "deliverRecorderEvent", Qt::QueuedConnection, Q_ARG(Event, event));
}

void RecorderWindowAdmin::deliverRecorderEvent(Event event)
{
    // Queued requests that arrive while the destructor tears the windows down are dropped.
    if (m_shuttingDown)
        return;
    processRecorderEvent(event);
}

// Sends a request to its handler by topic. The topics exclude one another, and an unknown one
// falls through with nothing but the log line. It is reached through the queue, so a handler may
// delete windows or run the event loop without returning into the bus.
void RecorderWindowAdmin::processRecorderEvent(const Event& event)
{
    const QString topic = event.getTopic();
    qDebug() << "[ScreenRecorder] event received:" << topic;
    if (topic == prop(RecorderTopic::StartRequestTopic))
        handleStartRequest(event);
    else if (topic == prop(RecorderTopic::StopRequestTopic))
        handleStopRequest();
    else if (topic == prop(RecorderTopic::SaveKeptRecordingTopic))
        handleSaveKeptRecording(event.getProperty(prop(RecorderProps::KeptPath)).toString(),
                                event.getProperty(prop(RecorderProps::OutputPath)).toString());
    else if (topic == prop(RecorderTopic::DiscardKeptRecordingTopic))
        handleDiscardKeptRecording(event.getProperty(prop(RecorderProps::KeptPath)).toString());
    else if (topic == prop(RecorderTopic::LookAgainKeptRecordingTopic) && m_controller) {
        const QString keptPath = event.getProperty(prop(RecorderProps::KeptPath)).toString();
        // The look comes first, since offerKeptRecording chooses its message by what the kept list
        // knows: a file that has turned up again is then offered, one still absent is reported
        // missing again.
        m_controller->kept().lookAgain(keptPath);
        offerKeptRecording(keptPath);
    }
}

void RecorderWindowAdmin::registerEventSubscriptions()
{
    if (!m_eventBus) {
        qWarning() << "[ScreenRecorder] registerEventSubscriptions aborted: eventBus is null";
        return;
    }
    // Each topic gets a subscription of its own. A new topic needs an entry here as well as a
    // branch in processRecorderEvent, or its events do not arrive.
    for (const char* topic : {RecorderTopic::StartRequestTopic, RecorderTopic::StopRequestTopic,
                              RecorderTopic::SaveKeptRecordingTopic, RecorderTopic::DiscardKeptRecordingTopic,
                              RecorderTopic::LookAgainKeptRecordingTopic})
        m_subscriptionIds.append(m_eventBus->subscribe(this, {prop(topic)}));
}

void RecorderWindowAdmin::unregisterEventSubscriptions()
{
    // Everything is unsubscribed by receiver, so the collected ids are not needed for it and are
    // simply cleared afterwards.
    if (m_eventBus)
        m_eventBus->unsubscribeAll(this);
    else
        qWarning() << "[ScreenRecorder] unregisterEventSubscriptions without event bus";
    m_subscriptionIds.clear();
}

void RecorderWindowAdmin::publishState(RecorderController::State state, const QString& message,
                                       const QString& outputPath)
{
    m_announcer.publishState(state, message, outputPath);
}

QString RecorderWindowAdmin::previewDirectory()
{
    return RecordingAnnouncer::previewDirectory();
}

// ---- geometry

RecorderCameraPipWidget* RecorderWindowAdmin::cameraPip() const
{
    return m_camera ? m_camera->cameraPip() : nullptr;
}

RecorderCameraCapture* RecorderWindowAdmin::cameraCapture() const
{
    return m_camera ? m_camera->cameraCapture() : nullptr;
}

QRect RecorderWindowAdmin::desktopUnionRect() const
{
    return RecorderWindowGeometry::desktopUnionRect();
}

QRect RecorderWindowAdmin::normalizeCaptureRegion(const QRect& requested) const
{
    return RecorderWindowGeometry::normalizeCaptureRegion(requested);
}

// Places the tool bar by the selection, and does nothing while there is no tool bar, no selection
// or no room reported for it. Call it again after anything that changes the region or the bar's
// size.
void RecorderWindowAdmin::positionRecorderToolbar()
{
    if (!m_toolBar) {
        qWarning() << "[ScreenRecorder] positionRecorderToolbar aborted: recordToolbar is null";
        return;
    }
    if (m_selectionRegion.isEmpty()) {
        qWarning() << "void RecorderWindowAdmin::positionRecorderToolbar()"
                   << "active region is empty, skip positioning toolbar" << m_selectionRegion;
        return;
    }
    // The size is settled first, because the position is worked out from it; with the old size the
    // bar would be placed for a width or height it no longer has.
    m_toolBar->adjustSize();
    const QRect bounds = RecorderWindowGeometry::toolbarPlacementBounds(m_selectionRegion);
    if (bounds.isEmpty()) {
        qWarning() << "void RecorderWindowAdmin::positionRecorderToolbar()"
                   << "toolbar placement bounds empty, skip positioning";
        return;
    }
    m_toolBar->move(RecorderWindowGeometry::toolbarPosition(m_selectionRegion, m_toolBar->size(), bounds));
    // The hole in the overlay's hit area is taken from the bar's geometry, so it has to follow
    // each move.
    syncOverlayInputExclusions();
}

// Tells the overlay which screen areas belong to the tool bar and the camera picture. The list is
// built anew on every call and replaces the former one, so a window that has gone leaves no hole
// behind. It has to run whenever one of these windows moves, appears or goes.
void RecorderWindowAdmin::syncOverlayInputExclusions()
{
    if (!m_overlay)
        return;
    // The tool bar sits inside the selection's margin (below it, or over it when the selection
    // reaches the screen's bottom): the hit window must leave its clicks to it.
    QList<QRect> rects;
    if (m_toolBar)
        rects.append(m_toolBar->frameGeometry());
    RecorderCameraPipWidget* pip = m_camera ? m_camera->cameraPip() : nullptr;
    // A hidden camera picture must not leave a dead spot in the selection, so it counts only while
    // visible. The tool bar is added without that check.
    if (pip && pip->isVisible())
        rects.append(pip->frameGeometry());
    m_overlay->setInputExclusionRectsGlobal(rects);
}

// ---- windows

void RecorderWindowAdmin::createRecordingOverlay()
{
    // Going from the waiting tool bar to the countdown comes through here a second time. The
    // windows are then kept as they are, with the settings the user has chosen on them.
    if (m_overlay) {
        qWarning() << "[ScreenRecorder] createRecordingOverlay aborted: session already exists";
        return;
    }
    qDebug() << "[ScreenRecorder] createRecordingOverlay";
    m_overlay = new RecorderOverlayWidget();
    // The overlay keeps the handler for as long as it lives, so the handler holds a guarded
    // pointer and not a bare this.
    QPointer<RecorderWindowAdmin> guard(this);
    m_overlay->setSelectionRectChangedHandler([guard](const QRect& rect) {
        if (guard)
            guard->onRecorderSelectionRegionEdited(rect);
    });
    delete m_toolBar;
    m_toolBar = new RecorderToolBarWidget();
    m_camera->setToolBar(m_toolBar);
    connect(m_toolBar, &RecorderToolBarWidget::closeRequested, this, &RecorderWindowAdmin::onCloseToolbar);
    connect(m_toolBar, &RecorderToolBarWidget::beginRecordRequested, this, &RecorderWindowAdmin::onBeginRecordingClicked);
    connect(m_toolBar, &RecorderToolBarWidget::pauseResumeRequested, this, &RecorderWindowAdmin::onTogglePauseResume);
    connect(m_toolBar, &RecorderToolBarWidget::gifModeChanged, this, [this] { onCaptureSettingsChanged(); });
    connect(m_toolBar, &RecorderToolBarWidget::webpModeChanged, this, [this] { onCaptureSettingsChanged(); });
    connect(m_toolBar, &RecorderToolBarWidget::videoFormatChanged, this, [this] { onCaptureSettingsChanged(); });
    connect(m_toolBar, &RecorderToolBarWidget::fpsChanged, this, [this] { onCaptureSettingsChanged(); });
    connect(m_toolBar, &RecorderToolBarWidget::qualityChanged, this, [this] { onCaptureSettingsChanged(); });
    connect(m_toolBar, &RecorderToolBarWidget::audioSelectionChanged, this, [this] { saveRecorderAudioSettings(); });
    connect(m_toolBar, &RecorderToolBarWidget::inputHintModeChanged, this, [this] {
        m_preferencesStore.saveCaptureSettings(m_toolBar);
        updateCaptureModeControls();
    });
    m_preferencesStore.loadAudioSettings(m_toolBar);
    m_preferencesStore.loadCaptureSettings(m_toolBar);
    updateCaptureModeControls();
    m_preferencesStore.loadExportSettings(&m_lastSaveDirectory, &m_lastSaveSuffix);
    m_camera->populateCameraDevices();
    m_camera->loadRecorderCameraSettings();
    m_camera->connectCameraUi();
    updateDurationDisplay();
}

// Shows the overlay and the tool bar for a region, creating them when there are none. The caller
// must have set m_awaitingStart before: it decides here whether the selection can still be
// dragged. openVelkitAwaitingStart sets it to true, beginCountdown to false.
void RecorderWindowAdmin::showRecordingOverlay(const QRect& region)
{
    createRecordingOverlay();
    updateAudioControlsAvailability();
    updateCaptureModeControls();
    // Set before anything is placed: the tool bar's position and the camera coordinator's lambda
    // both read this member, not the argument.
    m_selectionRegion = region;
    const QRect geometry = RecorderWindowGeometry::overlayGeometryForRegion(region);
    if (!region.isEmpty() && !geometry.isEmpty()) {
        m_overlay->setGeometry(geometry);
        m_overlay->update();
    }
    m_overlay->setSelectionRectGlobal(m_selectionRegion);
    m_overlay->show();
    m_overlay->raise();
    // Handles and mouse input go together. While the user may still adjust the region the overlay
    // takes the mouse; during the countdown it lets clicks through to what lies below.
    m_overlay->setHandlesVisible(m_awaitingStart);
    m_overlay->setInputTransparent(!m_awaitingStart);
    syncOverlayBorderVisual();
    qDebug() << "[ScreenRecorder] overlay shown region:" << region;
    // The size goes to the tool bar before it is positioned, since positioning fits the bar to its
    // contents first.
    m_toolBar->setRegionSize(region.size());
    positionRecorderToolbar();
    m_toolBar->show();
    m_toolBar->raise();
    // Repeated after showing, because the window system may settle a window's frame only when it
    // appears.
    syncOverlayInputExclusions();
    qDebug() << "[ScreenRecorder] recorder toolbar shown at:" << m_toolBar->pos();
    if (m_toolBar->cameraEnabled())
        m_camera->startCameraPip();
}

void RecorderWindowAdmin::updateCaptureModeControls()
{
    if (!m_controller) {
        qWarning() << "[ScreenRecorder] updateCaptureModeControls aborted: recorder is null";
        return;
    }
    if (!m_toolBar) {
        qWarning() << "[ScreenRecorder] updateCaptureModeControls aborted: recordToolbar is null";
        return;
    }
    // The state is still Idle during the countdown, so Idle alone is not enough. With
    // m_awaitingStart false the controls are locked from the countdown on, and the settings used
    // to prepare the recording do not change under it.
    const bool enabled = m_controller->state() == RecorderController::Idle && m_awaitingStart;
    m_toolBar->setCaptureControlsEnabled(enabled);
    m_toolBar->setCameraDeviceSwitchEnabled(enabled);
    // GIF and WebP sessions carry no sound, so the devices are not looked up for them.
    if (!m_toolBar->isAnimatedExport())
        updateAudioControlsAvailability();
}

void RecorderWindowAdmin::updateAudioControlsAvailability()
{
    if (!m_toolBar) {
        qWarning() << "[ScreenRecorder] updateAudioControlsAvailability aborted: recordToolbar is null";
        return;
    }
    // Asked anew on each call, so a device plugged in or removed since the last refresh is taken
    // into account. Mind the order in the call below: system sound comes first, the microphone
    // second.
    const bool mic = RecorderController::isMicrophoneCaptureAvailable();
    const bool system = RecorderController::isSystemAudioCaptureAvailable();
    qDebug() << "[ScreenRecorder] audio devices available mic:" << mic << "system:" << system;
    m_toolBar->setAudioAvailability(system, mic);
}

void RecorderWindowAdmin::hideRecordingOverlayChrome()
{
    if (!m_overlay) {
        qWarning() << "[ScreenRecorder] hideRecordingOverlayChrome aborted: overlay window is null";
        return;
    }
    m_overlay->setHandlesVisible(false);
    m_overlay->setInputTransparent(true);
    // The overlay stays on screen during the recording to show its border, so it is brought back
    // if something has hidden it.
    if (m_overlay->isHidden()) {
        m_overlay->show();
        m_overlay->raise();
    }
    syncOverlayBorderVisual();
}

// Makes or removes the Esc shortcut so that it exists just while the tool bar waits for the user
// to start. It reads the countdown's fields, so call it after they have been changed, and after
// the tool bar exists when the shortcut is wanted.
void RecorderWindowAdmin::syncAwaitingStartEscapeShortcut()
{
    const bool allowed = m_awaitingStart && m_countdownRemaining <= 0 && !m_countdownTimer->isActive() && m_toolBar;
    if (allowed) {
        if (!m_escapeShortcut) {
            m_escapeShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), m_toolBar);
            // Application-wide, so that Esc also works while the overlay or another window of the
            // program has the focus and not the tool bar.
            m_escapeShortcut->setContext(Qt::ApplicationShortcut);
            connect(m_escapeShortcut, &QShortcut::activated, this, [this] {
                // Checked again at the key press, since the phase may have moved on while the
                // shortcut still existed.
                if (!m_awaitingStart || m_countdownRemaining > 0 || m_countdownTimer->isActive())
                    return;
                qDebug() << "[ScreenRecorder] Esc closes awaiting-start UI";
                onCloseToolbar();
            });
        }
    } else if (m_escapeShortcut) {
        // Esc itself leads here, through onCloseToolbar and cancelCountdown, so the shortcut may
        // be in the middle of its own signal. It is deleted once that has returned.
        m_escapeShortcut->deleteLater();
        m_escapeShortcut = nullptr;
    }
}

void RecorderWindowAdmin::onBeginRecordingClicked()
{
    // One button serves both ends. While the tool bar waits it starts the countdown; otherwise it
    // asks for a stop, which onStopRecording ignores when the controller is Idle.
    if (m_awaitingStart)
        beginCountdown(m_pendingOptions);
    else
        onStopRecording();
}

void RecorderWindowAdmin::onRecorderSelectionRegionEdited(const QRect& globalRect)
{
    // A corner dragged past the opposite one gives a negative width or height, so the rectangle is
    // normalized. Both copies are updated: m_selectionRegion places the windows, and
    // m_pendingOptions.region is what the recording will use.
    m_selectionRegion = globalRect.normalized();
    m_pendingOptions.region = m_selectionRegion;
    if (m_overlay && !m_selectionRegion.isEmpty()) {
        const QRect geometry = RecorderWindowGeometry::overlayGeometryForRegion(m_selectionRegion);
        if (!geometry.isEmpty())
            m_overlay->setGeometry(geometry);
        m_overlay->update();
    }
    if (m_toolBar) {
        m_toolBar->setRegionSize(m_selectionRegion.size());
        if (m_toolBar->isVisible())
            positionRecorderToolbar();
    }
    // Comes last, as the coordinator reads the region through its lambda and must find the new
    // one.
    m_camera->followSelection();
}

void RecorderWindowAdmin::onCaptureSettingsChanged()
{
    m_preferencesStore.saveCaptureSettings(m_toolBar);
    updateCaptureModeControls();
}

void RecorderWindowAdmin::saveRecorderAudioSettings() const
{
    m_preferencesStore.saveAudioSettings(m_toolBar);
}

// ---- session flow

void RecorderWindowAdmin::handleStartRequest(const Event& event)
{
    const RecorderController::State state = m_controller->state();
    if (state == RecorderController::Recording || state == RecorderController::Paused) {
        qInfo() << "[ScreenRecorder] StartRequest ignored: already recording";
        m_announcer.publishAlreadyRunning();
        return;
    }
    RecorderController::StartOptions options;
    options.outputPath = event.getProperty(prop(RecorderProps::OutputPath)).toString();
    const int x = event.getProperty(prop(RecorderProps::RegionX)).toInt();
    const int y = event.getProperty(prop(RecorderProps::RegionY)).toInt();
    const int w = event.getProperty(prop(RecorderProps::RegionW)).toInt();
    const int h = event.getProperty(prop(RecorderProps::RegionH)).toInt();
    // QRect takes its bottom right corner as the last pixel inside, hence the minus one. With x =
    // 10 and w = 100 the right edge is 109, and the width comes out as 109 - 10 + 1 = 100. A
    // missing property reads as 0, and a width of 0 makes an empty rectangle.
    options.region = RecorderWindowGeometry::normalizeCaptureRegion(QRect(QPoint(x, y), QPoint(x + w - 1, y + h - 1)));
    const QVariant autoStartValue = event.getProperty(prop(RecorderProps::AutoStart));
    // A request that leaves the property out, or sends it null, starts by itself; it takes an
    // explicit false to open the tool bar and wait.
    const bool autoStart = !autoStartValue.isValid() || autoStartValue.isNull() || autoStartValue.toBool();
    qDebug() << "[ScreenRecorder] start region:" << options.region << "output:" << options.outputPath
             << "autoStart:" << autoStart;
    // Old windows are removed first, because createRecordingOverlay would otherwise keep them with
    // the former request's handles and settings.
    if (m_overlay)
        destroyRecordingOverlay("restart", true);
    // The last recording's toast has its picture by now; its preview file goes.
    m_announcer.removeLastPublishedPreview();
    if (autoStart)
        beginCountdown(options);
    else
        openVelkitAwaitingStart(options);
}

void RecorderWindowAdmin::handleStopRequest()
{
    cancelCountdown();
    const RecorderController::State state = m_controller ? m_controller->state() : RecorderController::Idle;
    // State and path are read before the teardown and the stop, as both can change what the
    // controller reports.
    const QString outputPath = m_controller ? m_controller->outputPath() : QString();
    if (state != RecorderController::Idle) {
        // The windows go first and the progress notice follows, then the recording is stopped
        // below. For that reason the teardown is told not to stop the recorder itself.
        destroyRecordingOverlay("stop-request", false);
        m_announcer.publishRecordingProcessing(outputPath, 0);
    }
    if (m_controller)
        m_controller->stopRecording();
    // With nothing recorded no stopped signal is to be expected that would end the session, so a
    // waiting tool bar or a countdown is closed from here. In the other case onRecorderStopped or
    // onRecorderError does it.
    if (state == RecorderController::Idle)
        requestEndRecordingUiSession();
    refreshActions();
}

void RecorderWindowAdmin::handleSaveKeptRecording(const QString& keptPath, const QString& targetPath)
{
    if (!m_controller || !m_controller->hasKeptRecording(keptPath))
        return;
    if (!m_controller->exportKeptRecording(keptPath, targetPath)) {
        // Another export runs: the user is asked again once it is done.
        m_announcer.publishError(UiLanguage::tr("ui.recordExportBusy"), keptPath, keptPath,
                                 RecorderErrorKind::KeptOffered);
        return;
    }
    // Remembers where this kept recording is going. onRecorderError uses the entry to tell a
    // failed save from a failed session, and onRecorderStopped removes it by its target path.
    m_keptSaves.insert(keptPath, targetPath);
    m_announcer.publishRecordingProcessing(targetPath, 0);
}

// Takes back every step before a recording: the ticking, the pending start, the waiting state and
// what was prepared. The windows stay; closing them is left to destroyRecordingOverlay. It does no
// harm when no countdown runs.
void RecorderWindowAdmin::cancelCountdown()
{
    if (m_countdownTimer->isActive())
        m_countdownTimer->stop();
    m_hasPendingStart = false;
    m_awaitingStart = false;
    m_countdownRemaining = 0;
    if (m_overlay)
        m_overlay->setCountdownValue(0);
    // Must follow the assignments above, since it decides by them; with m_awaitingStart false it
    // removes the shortcut.
    syncAwaitingStartEscapeShortcut();
    m_controller->releasePreparedRecording();
}

void RecorderWindowAdmin::beginCountdown(const RecorderController::StartOptions& options)
{
    // A folder the recording cannot go to is said at once, not after counting down to nothing.
    if (const QString problem = RecorderController::outputFolderProblem(options); !problem.isEmpty()) {
        refuseStart(problem);
        return;
    }
    // Cleared before showRecordingOverlay, which otherwise would show the handles and let the
    // region be dragged during the countdown.
    m_awaitingStart = false;
    m_pendingOptions = options;
    m_hasPendingStart = true;
    m_countdownRemaining = kCountdownStart;
    syncAwaitingStartEscapeShortcut();
    showRecordingOverlay(options.region);
    m_overlay->setCountdownValue(m_countdownRemaining);
    // The 3 is already on screen, so the first tick, a second later, shows 2, the next one 1, and
    // the third, after three seconds, starts the recording.
    m_countdownTimer->start();
    refreshActions();
    qDebug() << "[ScreenRecorder] countdown started from 3";
    // The recording is made ready while the countdown runs, once its windows are on screen, so
    // that the first frame is taken when the countdown ends.
    QPointer<RecorderWindowAdmin> guard(this);
    QTimer::singleShot(kPrepareDelayMs, this, [guard] {
        // The countdown may have been cancelled within the delay. Preparing then would leave a
        // prepared recording that no start will use and that cancelCountdown has already passed
        // by.
        if (guard && guard->m_hasPendingStart && guard->m_countdownTimer->isActive())
            guard->m_controller->prepareRecording(guard->startOptionsFromToolBar());
    });
}

// Ends a start before anything is counted or recorded. It also serves a start from the waiting
// tool bar, whose windows are then closed by the requested end of the session.
void RecorderWindowAdmin::refuseStart(const QString& message)
{
    qWarning() << "[ScreenRecorder] start refused before the countdown:" << message;
    cancelCountdown();
    requestEndRecordingUiSession();
    m_announcer.publishError(message, QString());
    // Two states go out: the first carries the words for the user, the second the fixed text that
    // startRecordingNow also publishes when a start fails.
    publishState(RecorderController::Idle, message, QString());
    publishState(RecorderController::Idle, QStringLiteral("start_ignored"), QString());
    refreshActions();
}

// Opens the windows without counting. Anything left from an earlier countdown is dropped first,
// with the same steps as in cancelCountdown, except that m_awaitingStart ends up true.
void RecorderWindowAdmin::openVelkitAwaitingStart(const RecorderController::StartOptions& options)
{
    m_countdownTimer->stop();
    m_controller->releasePreparedRecording();
    m_hasPendingStart = false;
    m_countdownRemaining = 0;
    if (m_overlay)
        m_overlay->setCountdownValue(0);
    m_pendingOptions = options;
    m_awaitingStart = true;
    showRecordingOverlay(options.region);
    // After the windows, because the shortcut needs the tool bar as its parent; called earlier it
    // would find none and make no shortcut.
    syncAwaitingStartEscapeShortcut();
    refreshActions();
    qDebug() << "[ScreenRecorder] recorder UI open, awaiting user start";
}

void RecorderWindowAdmin::onCountdownTick()
{
    // Runs once a second. From 3 the count goes to 2 and then 1; the tick that finds 1 does not
    // show a 0 but stops the timer and starts the recording.
    if (m_countdownRemaining > 1) {
        --m_countdownRemaining;
        if (m_overlay)
            m_overlay->setCountdownValue(m_countdownRemaining);
        qDebug() << "[ScreenRecorder] countdown:" << m_countdownRemaining;
        return;
    }
    m_countdownTimer->stop();
    m_countdownRemaining = 0;
    if (m_overlay) {
        // The disc is given in the overlay's own coordinates and the uncovered area is wanted on
        // the screen. With the overlay at (100, 50), a disc at (300, 200) becomes one at (400,
        // 250).
        const QRect disc = m_overlay->countdownDiscRect().translated(m_overlay->geometry().topLeft());
        m_overlay->setCountdownValue(0);
        // What lay under the disc is redrawn before the first frame: the program's own windows
        // (a result window, the settings) redraw only from the event loop, and the first frame
        // would otherwise show the countdown's last number.
        ClosingWindows::noteUncovered(m_overlay->windowHandle(), disc);
        // Whether the redraw was completed makes no difference to what follows: the recording
        // starts after the wait in either case.
        const ClosingWindows::Wait wait = ClosingWindows::waitUntilGone(kDiscRedrawWaitMs);
        if (wait.windows > 0)
            qDebug() << "[ScreenRecorder] waited for the countdown's area to redraw, complete:" << wait.complete;
    }
    startRecordingNow();
}

// Joins the request's part of the options, the output path and the region in m_pendingOptions,
// with what the tool bar shows now. It is read twice, once to prepare during the countdown and
// once to start, and changes no state.
RecorderController::StartOptions RecorderWindowAdmin::startOptionsFromToolBar() const
{
    RecorderController::StartOptions options = m_pendingOptions;
    if (m_toolBar) {
        options.captureMicrophone = m_toolBar->captureMicrophone();
        options.captureSystemAudio = m_toolBar->captureSystemAudio();
        options.inputHintMode = m_toolBar->inputHintMode();
        // WebP is asked first and would win if both animated modes were reported. The file format
        // and the quality are taken over for a video alone.
        if (m_toolBar->webpMode()) {
            options.captureMode = RecorderController::WebP;
        } else if (m_toolBar->gifMode()) {
            options.captureMode = RecorderController::Gif;
        } else {
            options.captureMode = RecorderController::Video;
            options.videoFileFormat = m_toolBar->videoFileFormat();
            options.frameRate = m_toolBar->videoFrameRate();
            options.videoQuality = m_toolBar->videoQuality();
        }
        options.cameraEnabled = m_toolBar->cameraEnabled();
        options.cameraShape = int(m_toolBar->cameraShape());
        options.cameraMirror = m_camera->cameraLayout().mirror;
        // Without a camera picture the rectangle is empty instead of keeping one from the pending
        // options.
        options.cameraPipRect = m_camera->cameraPip() ? m_camera->cameraPip()->geometry() : QRect();
    } else {
        options.captureMode = RecorderController::Video;
    }
    // An animated picture has no sound track, so the sound choices are switched off here whatever
    // the tool bar says. The frame rate was not read in the branches above for these modes, so it
    // is fetched now.
    if (RecorderController::isAnimatedCaptureMode(options.captureMode)) {
        options.captureMicrophone = false;
        options.captureSystemAudio = false;
        if (m_toolBar)
            options.frameRate = m_toolBar->videoFrameRate();
    }
    return options;
}

// Turns the pending start into a recording. Success hides the handles and leaves the windows up;
// failure ends the session and publishes start_ignored. Without a pending start, as after a
// cancel, it does nothing.
void RecorderWindowAdmin::startRecordingNow()
{
    if (!m_hasPendingStart) {
        qWarning() << "void RecorderWindowAdmin::startRecordingNow()" << "no pending start options, skip recording";
        return;
    }
    const RecorderController::StartOptions options = startOptionsFromToolBar();
    qDebug() << "[ScreenRecorder] startRecordingNow mode:" << options.captureMode
             << "videoFormat:" << options.videoFileFormat << "videoFrameRate:" << options.frameRate
             << "videoQuality:" << options.videoQuality << "audio mic:" << options.captureMicrophone
             << "system:" << options.captureSystemAudio << "inputHintMode:" << options.inputHintMode
             << "camera:" << options.cameraEnabled;
    // Cleared before the start, since a state change reported by the controller leads to
    // refreshActions, which would otherwise still show the tool bar a pending start.
    m_hasPendingStart = false;
    // The camera and the place of its picture are handed over before the start, so that the
    // controller has them when the recording begins.
    m_controller->setCameraCapture(m_camera->cameraCapture());
    m_camera->syncCameraPipToController();
    if (m_controller->startRecording(options)) {
        publishState(m_controller->state(), QStringLiteral("recording_started"), QString());
        hideRecordingOverlayChrome();
        m_camera->showRecordingChrome();
        // Handed over once more after showRecordingChrome, so that the controller holds the
        // capture and the place as they stand after that call.
        m_controller->setCameraCapture(m_camera->cameraCapture());
        m_camera->syncCameraPipToController();
        refreshActions();
        positionRecorderToolbar();
        return;
    }
    qWarning() << "void RecorderWindowAdmin::startRecordingNow()" << "startRecording failed, captureMode="
               << options.captureMode << "videoFileFormat=" << options.videoFileFormat;
    // Nothing was recorded, so no stopped signal can be relied on to close the windows; the end of
    // the session is asked for here.
    requestEndRecordingUiSession();
    publishState(m_controller->state(), QStringLiteral("start_ignored"), QString());
    refreshActions();
}

void RecorderWindowAdmin::onTogglePauseResume()
{
    if (!m_controller) {
        qWarning() << "[ScreenRecorder] onTogglePauseResume aborted: recorder is null";
        return;
    }
    // Pausing and resuming are accepted in their matching states alone; a click while the
    // controller prepares, stops or is idle has no effect.
    if (m_controller->state() == RecorderController::Paused)
        qDebug() << "[ScreenRecorder] resume clicked, result:" << m_controller->resumeRecording();
    else if (m_controller->state() == RecorderController::Recording)
        qDebug() << "[ScreenRecorder] pause clicked, result:" << m_controller->pauseRecording();
}

// Stops a running recording for the stop button, the close button, the time limit and the
// controller's own request. The windows go before the file is completed, so the user sees progress
// in the notice and not a frozen tool bar. What becomes of the file is settled in
// onRecorderStopped or onRecorderError.
void RecorderWindowAdmin::onStopRecording()
{
    const RecorderController::State state = m_controller ? m_controller->state() : RecorderController::Idle;
    qDebug() << "[ScreenRecorder] stop requested, current state:" << state;
    if (state == RecorderController::Idle || state == RecorderController::Stopping)
        return;
    // The windows' teardown lets queued work run (the frame cap's or the time limit's automatic
    // stop among it) while the controller is still recording: that must not stop a second time.
    if (m_stopInProgress) {
        qDebug() << "[ScreenRecorder] stop already in progress";
        return;
    }
    m_stopInProgress = true;
    cancelCountdown();
    // Read while the session still stands, and used for both the progress notice and the final
    // state, so that the two name the same file.
    const QString outputPath = m_controller->outputPath();
    destroyRecordingOverlay("user-stop", false);
    m_announcer.publishRecordingProcessing(outputPath, 0);
    m_controller->stopRecording();
    m_stopInProgress = false;
    publishState(m_controller->state(), QStringLiteral("recording_stopped"), outputPath);
    refreshActions();
}

// The meaning of closing depends on the state. During a recording it is a stop, so what was
// recorded is kept; while stopping just the windows go, and the file is finished without them;
// when idle the countdown or the waiting tool bar is given up.
void RecorderWindowAdmin::onCloseToolbar()
{
    if (!m_controller) {
        qWarning() << "[ScreenRecorder] onCloseToolbar aborted: recorder is null";
        return;
    }
    switch (m_controller->state()) {
    case RecorderController::Preparing:
    case RecorderController::Recording:
    case RecorderController::Paused:
        onStopRecording();
        return;
    case RecorderController::Stopping:
        destroyRecordingOverlay("close-while-stopping", false);
        return;
    case RecorderController::Idle:
        cancelCountdown();
        requestEndRecordingUiSession();
        publishState(RecorderController::Idle, QStringLiteral("recording_closed"), QString());
        refreshActions();
        return;
    }
}

void RecorderWindowAdmin::onRecordDurationTick()
{
    // Ticks are counted, not the time between them. The timer stands still in a pause, and a
    // resume starts a full second again: paused 0.6 seconds after a tick, the next count comes one
    // second after the resume, and the 0.6 seconds are not counted.
    ++m_elapsedSeconds;
    updateDurationDisplay();
    // The sixtieth tick ends an animated recording. The state is checked too, so that a tick
    // arriving outside a running recording does not ask for a stop.
    if (m_controller && RecorderController::isAnimatedCaptureMode(m_controller->sessionCaptureMode())
        && m_controller->state() == RecorderController::Recording && m_elapsedSeconds >= kAnimatedLimitSeconds) {
        qWarning() << "[ScreenRecorder] animated duration limit reached, mode=" << m_controller->sessionCaptureMode()
                   << "seconds=" << m_elapsedSeconds;
        onStopRecording();
    }
}

void RecorderWindowAdmin::onRecorderStateChanged(RecorderController::State state)
{
    qDebug() << "[ScreenRecorder] state changed:" << int(state);
    switch (state) {
    case RecorderController::Paused:
        m_durationTimer->stop();
        break;
    case RecorderController::Recording:
        // Recording is entered both by a start and by a resume. The state before tells them apart:
        // after Paused the count goes on, otherwise it begins at 0.
        if (m_lastState != RecorderController::Paused)
            m_elapsedSeconds = 0;
        if (!m_durationTimer->isActive())
            m_durationTimer->start();
        break;
    case RecorderController::Idle:
        m_durationTimer->stop();
        m_elapsedSeconds = 0;
        break;
    case RecorderController::Stopping:
        m_durationTimer->stop();
        break;
    case RecorderController::Preparing:
        break;
    }
    updateDurationDisplay();
    // Updated after the switch, which needs the former state; set earlier, a resume would look
    // like a new start and put the time back to 0.
    m_lastState = state;
    syncOverlayBorderVisual();
    publishState(state, QString(), QString());
    refreshActions();
}

// Takes over a finished file. There are three outcomes: no file at that path, an automatic save
// when the prompt is skipped, or a ready notice that lets the user decide. It also runs for a kept
// recording that was saved, which is why the list of kept saves is cleaned here.
void RecorderWindowAdmin::onRecorderStopped(const QString& outputPath)
{
    // Every exit ends the recording UI session.
    struct RecordingUiSessionEndGuard {
        RecorderWindowAdmin* admin;
        // This only asks for the teardown, which runs from the event loop, so the states published
        // below still go out first.
        ~RecordingUiSessionEndGuard() { admin->requestEndRecordingUiSession(); }
    } endGuard{this};

    m_durationTimer->stop();
    m_elapsedSeconds = 0;
    updateDurationDisplay();
    qDebug() << "[ScreenRecorder] recording stopped, output:" << outputPath;
    // The signal carries the target path and not the kept one, so the entries are searched by
    // value. erase returns the next iterator; stepping on from an erased one would be invalid.
    for (auto it = m_keptSaves.begin(); it != m_keptSaves.end();)
        it = it.value() == outputPath ? m_keptSaves.erase(it) : std::next(it);
    if (!QFileInfo::exists(outputPath)) {
        qWarning() << "[ScreenRecorder] output file missing after stop:" << outputPath;
        m_exportService.removeStagingFile(outputPath);
        // The path is left empty, so that listeners are not sent to a file that does not exist.
        publishState(RecorderController::Idle, QStringLiteral("recording_stopped"), QString());
    } else if (RecorderController::skipSavePrompt()) {
        const RecordingExportService::CiAutoSaveResult result = m_exportService.performCiAutoSave(
            outputPath, m_controller->sessionCaptureMode(), m_controller->sessionVideoFileFormat());
        if (result.saved)
            publishState(RecorderController::Idle, QStringLiteral("saved"), result.savedPath);
        else
            publishState(RecorderController::Idle, QStringLiteral("save_cancelled"), QString());
    } else {
        m_announcer.publishRecordingReady(outputPath);
        publishState(RecorderController::Idle, QStringLiteral("recording_ready"), outputPath);
    }
    refreshActions();
}

// Handles two kinds of failure. When the path belongs to a save noted in m_keptSaves, that save is
// reported and nothing else is touched, as another recording may be running. Any other error ends
// the present session, with its timers, countdown and windows.
void RecorderWindowAdmin::onRecorderError(const QString& message, const QString& keptPath)
{
    qWarning() << "[ScreenRecorder] error:" << message;
    // A kept recording that failed again to go where the user chose: no session of ours ended.
    if (!keptPath.isEmpty() && m_keptSaves.remove(keptPath) > 0) {
        m_announcer.publishError(message, keptPath, keptPath, RecorderErrorKind::SaveFailed);
        return;
    }
    m_announcer.clearRecordingPreviewCache();
    m_durationTimer->stop();
    m_elapsedSeconds = 0;
    updateDurationDisplay();
    cancelCountdown();
    requestEndRecordingUiSession();
    // A start that failed leaves an empty file at most; a recording that could not be finished
    // keeps what was written, also in the staging folder.
    if (m_controller && QFileInfo(m_controller->outputPath()).size() == 0)
        m_exportService.removeStagingFile(m_controller->outputPath());
    m_announcer.publishError(message, m_controller ? m_controller->outputPath() : QString(), keptPath);
    publishState(RecorderController::Idle, message, QString());
    refreshActions();
}

// Asks for the windows to be torn down once the present call has returned, as the request often
// comes from a tool bar button or a controller signal. Several requests before that turn of the
// loop become one teardown.
void RecorderWindowAdmin::requestEndRecordingUiSession()
{
    if (m_endSessionRequested)
        return;
    m_endSessionRequested = true;
    QPointer<RecorderWindowAdmin> guard(this);
    // The application object is the timer's context, so the call can still arrive after this
    // object has been deleted; the guarded pointer catches that.
    QTimer::singleShot(0, QCoreApplication::instance(), [guard] {
        if (!guard)
            return;
        // Cleared before the teardown, which may run queued work: a request made from there is
        // then a new one and is not lost.
        guard->m_endSessionRequested = false;
        guard->destroyRecordingOverlay("session-end", true);
        // The recording's frame buffers are free by now: the idle program gives them back.
        ProcessHeap::returnFreedMemory();
    });
}

// Removes the session's windows and puts its fields back to their starting values; it may be
// called when there are none. Before it returns it lets queued work run, except in the destructor,
// so a caller must expect the controller's state to have changed afterwards. Pass true to stop a
// recording that still runs, false when the caller stops it itself.
void RecorderWindowAdmin::destroyRecordingOverlay(const char* reason, bool alsoStopRecorder)
{
    qDebug() << "[ScreenRecorder] destroyRecordingOverlay" << "reason=" << reason
             << "alsoStopRecorder=" << alsoStopRecorder;
    if (m_countdownTimer->isActive())
        m_countdownTimer->stop();
    m_durationTimer->stop();
    m_hasPendingStart = false;
    m_awaitingStart = false;
    m_countdownRemaining = 0;
    m_elapsedSeconds = 0;
    if (m_escapeShortcut) {
        m_escapeShortcut->deleteLater();
        m_escapeShortcut = nullptr;
    }
    // Saved before the camera picture is stopped and while the tool bar is still attached to the
    // coordinator; both are gone further down.
    m_camera->saveRecorderCameraSettings();
    m_camera->stopCameraPip();
    if (m_controller) {
        m_controller->releasePreparedRecording();
        const RecorderController::State state = m_controller->state();
        // A controller that is Idle or already Stopping is left alone, so a stop under way is not
        // asked for twice.
        if (alsoStopRecorder
            && (state == RecorderController::Preparing || state == RecorderController::Recording
                || state == RecorderController::Paused))
            m_controller->stopRecording();
    }
    if (m_overlay) {
        m_overlay->setHandlesVisible(false);
        m_overlay->setInputTransparent(true);
        m_overlay->hide();
        delete m_overlay;
        m_overlay = nullptr;
    }
    if (m_toolBar) {
        // The bar lives on until the event loop deletes it, so a mouse or keyboard grab is given
        // back now; a hidden window holding it would keep input from the rest of the program.
        if (QWidget::mouseGrabber() == m_toolBar)
            m_toolBar->releaseMouse();
        if (QWidget::keyboardGrabber() == m_toolBar)
            m_toolBar->releaseKeyboard();
        m_toolBar->clearFocus();
        m_toolBar->hide();
        // Its own buttons end the session, so it may be inside a click: deleted once that returns.
        m_toolBar->deleteLater();
        m_toolBar = nullptr;
        // The coordinator must let go of the pointer too, as the tool bar is deleted soon after
        // and the coordinator lives on for the next session.
        m_camera->setToolBar(nullptr);
    }
    m_selectionRegion = QRect();
    // Inside the destructor nothing may run against a half-destroyed object.
    if (!m_shuttingDown)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Brings the tool bar in line with the controller's state and the two flags. Call it after
// changing any of them; without a tool bar there is nothing to do.
void RecorderWindowAdmin::refreshActions()
{
    if (!m_controller) {
        qWarning() << "[ScreenRecorder] refreshActions aborted: recorder is null";
        return;
    }
    if (m_toolBar) {
        const RecorderController::State state = m_controller->state();
        const bool recording = state == RecorderController::Recording || state == RecorderController::Paused;
        const bool sessionActive = state != RecorderController::Idle;
        m_toolBar->setRecordingControls(recording, state == RecorderController::Paused, m_awaitingStart,
                                        sessionActive, m_hasPendingStart);
        updateCaptureModeControls();
        // Other controls can make the bar wider or narrower, so a visible one is fitted and placed
        // again, and its hole in the overlay with it.
        if (m_toolBar->isVisible())
            positionRecorderToolbar();
    }
}

void RecorderWindowAdmin::updateDurationDisplay()
{
    if (!m_controller) {
        qWarning() << "[ScreenRecorder] updateDurationDisplay aborted: recorder is null";
        return;
    }
    if (m_toolBar)
        m_toolBar->setElapsedSeconds(std::max(m_elapsedSeconds, 0));
}

void RecorderWindowAdmin::syncOverlayBorderVisual()
{
    if (!m_overlay || !m_controller) {
        qWarning() << "[ScreenRecorder] syncOverlayBorderVisual aborted: overlay window or recorder is null";
        return;
    }
    const RecorderController::State state = m_controller->state();
    // Preparing, Stopping and Idle all fall through to the selection look, so the recording border
    // shows up when the controller really records.
    m_overlay->setBorderVisualState(state == RecorderController::Paused      ? RecorderOverlayWidget::Paused
                                    : state == RecorderController::Recording ? RecorderOverlayWidget::Recording
                                                                              : RecorderOverlayWidget::Selection);
}
