#include "RecorderWindowAdmin.h"

#include "RecorderCameraPipWidget.h"
#include "RecorderCapabilities.h"
#include "RecorderOverlayWidget.h"
#include "RecorderToolBarWidget.h"

#include <RecorderCameraCapture.h>
#include <contracts/EventTopics.h>
#include <corelith/AppEventBus.h>

#include <QCoreApplication>
#include <QCameraDevice>
#include <QDebug>
#include <QMediaDevices>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QStandardPaths>
#include <QTimer>

namespace {

constexpr int kCountdownStart = 3;
constexpr int kAnimatedLimitSeconds = 60;
constexpr int kMinRegionSide = 20;
constexpr int kPreviewBox = 720;

QString prop(const char* name)
{
    return QString::fromLatin1(name);
}

} // namespace

RecorderWindowAdmin::RecorderWindowAdmin(AppEventBus* bus) : QObject(nullptr), m_eventBus(bus)
{
    qRegisterMetaType<Event>("Event");
    m_controller = new RecorderController(this);
    if (!m_eventBus)
        qWarning() << "[ScreenRecorder] AppEventBus unavailable during RecorderWindowAdmin init";
    connect(m_controller, &RecorderController::stateChanged, this, &RecorderWindowAdmin::onRecorderStateChanged);
    connect(m_controller, &RecorderController::recordingStopped, this, &RecorderWindowAdmin::onRecorderStopped);
    connect(m_controller, &RecorderController::errorOccurred, this, &RecorderWindowAdmin::onRecorderError);
    connect(m_controller, &RecorderController::recordingExportProgress, this,
            [this](const QString& path, int percent) { publishRecordingProcessing(path, percent); });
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
    connect(m_countdownTimer, &QTimer::timeout, this, &RecorderWindowAdmin::onCountdownTick);
    m_durationTimer = new QTimer(this);
    m_durationTimer->setInterval(1000);
    connect(m_durationTimer, &QTimer::timeout, this, &RecorderWindowAdmin::onRecordDurationTick);
    registerEventSubscriptions();
    RecorderController::removeStaleAnimFrameFolders();
    removeStalePreviews();
    qDebug() << "[ScreenRecorder] initialized and subscribed topics";
    publishState(m_controller->state(), QStringLiteral("ready"), QString());
}

RecorderWindowAdmin::~RecorderWindowAdmin()
{
    m_shuttingDown = true;
    unregisterEventSubscriptions();
    destroyRecordingOverlay("shutdown", true);
    m_eventBus = nullptr;
    delete m_cameraPip;
    m_cameraPip = nullptr;
    delete m_cameraCapture;
    m_cameraCapture = nullptr;
    delete m_toolBar;
    m_toolBar = nullptr;
    delete m_overlay;
    m_overlay = nullptr;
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

void RecorderWindowAdmin::processRecorderEvent(const Event& event)
{
    const QString topic = event.getTopic();
    qDebug() << "[ScreenRecorder] event received:" << topic;
    if (topic == prop(RecorderTopic::StartRequestTopic))
        handleStartRequest(event);
    else if (topic == prop(RecorderTopic::StopRequestTopic))
        handleStopRequest();
}

void RecorderWindowAdmin::registerEventSubscriptions()
{
    if (!m_eventBus) {
        qWarning() << "[ScreenRecorder] registerEventSubscriptions aborted: eventBus is null";
        return;
    }
    for (const char* topic : {RecorderTopic::StartRequestTopic, RecorderTopic::StopRequestTopic})
        m_subscriptionIds.append(m_eventBus->subscribe(this, {prop(topic)}));
}

void RecorderWindowAdmin::unregisterEventSubscriptions()
{
    if (m_eventBus)
        m_eventBus->unsubscribeAll(this);
    else
        qWarning() << "[ScreenRecorder] unregisterEventSubscriptions without event bus";
    m_subscriptionIds.clear();
}

void RecorderWindowAdmin::publishState(RecorderController::State state, const QString& message,
                                       const QString& outputPath)
{
    if (!m_eventBus) {
        qWarning() << "[ScreenRecorder] publishState aborted: eventBus is null";
        return;
    }
    const QString path = !outputPath.isEmpty() ? outputPath : m_controller ? m_controller->outputPath() : QString();
    m_eventBus->postEvent(Event(prop(RecorderTopic::StateChangedTopic),
                                {{prop(RecorderProps::State), int(state)},
                                 {prop(RecorderProps::Message), message},
                                 {prop(RecorderProps::OutputPath), path}}));
}

void RecorderWindowAdmin::publishRecordingProcessing(const QString& outputPath, int percent)
{
    if (!m_eventBus) {
        qWarning() << "[ScreenRecorder] publishRecordingProcessing aborted: eventBus is null";
        return;
    }
    const int clamped = percent <= 0 ? 0 : percent < 100 ? percent : 100;
    m_eventBus->postEvent(Event(prop(RecorderTopic::RecordingProcessingTopic),
                                {{prop(RecorderProps::OutputPath), outputPath},
                                 {prop(RecorderProps::Message), QStringLiteral("recording_processing")},
                                 {prop(RecorderProps::State), int(RecorderController::Stopping)},
                                 {prop(RecorderProps::ProgressPercent), clamped},
                                 {prop(RecorderProps::PreviewPath), ensureRecordingPreviewPath(outputPath)}}));
    qDebug() << "[ScreenRecorder] recordingProcessing published:" << outputPath << "percent=" << percent;
}

void RecorderWindowAdmin::publishRecordingReady(const QString& outputPath)
{
    if (!m_eventBus) {
        qWarning() << "[ScreenRecorder] publishRecordingReady aborted: eventBus is null";
        return;
    }
    const QString preview = ensureRecordingPreviewPath(outputPath);
    if (preview.isEmpty())
        qWarning() << "[ScreenRecorder] recording preview missing first frame for:" << outputPath;
    if (m_controller)
        m_controller->clearFirstPreviewFrame();
    m_eventBus->postEvent(Event(prop(RecorderTopic::RecordingReadyTopic),
                                {{prop(RecorderProps::OutputPath), outputPath},
                                 {prop(RecorderProps::Message), QStringLiteral("recording_ready")},
                                 {prop(RecorderProps::State), int(RecorderController::Idle)},
                                 {prop(RecorderProps::PreviewPath), preview}}));
    m_cachedPreviewPath.clear();
    m_lastPublishedPreviewPath = preview;
}

QString RecorderWindowAdmin::previewDirectory()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty())
        base = QDir::home().filePath(QStringLiteral(".cache/LMScreen"));
    const QString dir = QDir(base).filePath(QStringLiteral("recording-previews"));
    if (QDir().mkpath(dir))
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return dir;
}

QString RecorderWindowAdmin::ensureRecordingPreviewPath(const QString& outputPath)
{
    if (!m_cachedPreviewPath.isEmpty() && QFileInfo::exists(m_cachedPreviewPath))
        return m_cachedPreviewPath;
    if (!m_controller || m_controller->firstPreviewFrame().isNull())
        return QString();
    QString base = QFileInfo(outputPath).completeBaseName();
    if (base.isEmpty())
        base = QStringLiteral("recording");
    const QString path = QDir(previewDirectory()).filePath(QStringLiteral("opalyn-rec-preview-%1.png").arg(base));
    const QImage scaled = m_controller->firstPreviewFrame().scaled(kPreviewBox, kPreviewBox, Qt::KeepAspectRatio,
                                                                   Qt::SmoothTransformation);
    if (!scaled.save(path, "PNG")) {
        qWarning() << "[ScreenRecorder] recording preview save failed:" << path;
        return QString();
    }
    m_cachedPreviewPath = path;
    qDebug() << "[ScreenRecorder] recording preview saved:" << path << scaled.size();
    return path;
}

void RecorderWindowAdmin::removeStalePreviews()
{
    // The toast has long read a preview an hour old; without this one image per recording stays.
    const QDir dir(previewDirectory());
    const QDateTime limit = QDateTime::currentDateTime().addSecs(-3600);
    for (const QFileInfo& file : dir.entryInfoList({QStringLiteral("opalyn-rec-preview-*.png")}, QDir::Files)) {
        if (file.lastModified() < limit)
            QFile::remove(file.absoluteFilePath());
    }
}

void RecorderWindowAdmin::clearRecordingPreviewCache()
{
    m_cachedPreviewPath.clear();
    if (m_controller)
        m_controller->clearFirstPreviewFrame();
}

// ---- geometry

QRect RecorderWindowAdmin::desktopUnionRect() const
{
    QRect united;
    for (QScreen* screen : QGuiApplication::screens())
        united = united.united(screen->geometry());
    return united;
}

QRect RecorderWindowAdmin::normalizeCaptureRegion(const QRect& requested) const
{
    const QRect desktop = desktopUnionRect();
    if (desktop.isEmpty()) {
        qWarning() << "QRect RecorderWindowAdmin::normalizeCaptureRegion(const QRect &) const"
                   << "desktop union rect is empty, cannot normalize capture region";
        return QRect();
    }
    QRect rect = requested.normalized();
    if (!rect.isValid() || rect.width() < kMinRegionSide || rect.height() < kMinRegionSide) {
        const int width = std::max(desktop.width() / 3, 320);
        const int height = std::max(desktop.height() / 3, 200);
        const int cx = int((qint64(desktop.left()) + desktop.right()) / 2);
        const int cy = int((qint64(desktop.top()) + desktop.bottom()) / 2);
        rect = QRect(cx - width / 2, cy - height / 2, width, height);
    }
    return rect.intersected(desktop);
}

QRect RecorderWindowAdmin::overlayGeometryForRegion(const QRect& region) const
{
    QRect united = desktopUnionRect();
    if (united.isEmpty() || region.isEmpty())
        return united;
    const QRect r = region.normalized();
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect geometry = screen->geometry();
        const QRect available = screen->availableGeometry();
        if (!geometry.intersects(r) || available == geometry)
            continue;
        if (r.bottom() <= available.bottom() && available.bottom() < geometry.bottom() && united.bottom() > available.bottom())
            united.setBottom(available.bottom());
        if (r.top() >= available.top() && available.top() > geometry.top() && united.top() < available.top())
            united.setTop(available.top());
        if (r.right() <= available.right() && available.right() < geometry.right() && united.right() > available.right())
            united.setRight(available.right());
        if (r.left() >= available.left() && available.left() > geometry.left() && united.left() < available.left())
            united.setLeft(available.left());
    }
    return united;
}

QRect RecorderWindowAdmin::toolbarPlacementBounds() const
{
    QScreen* screen = QGuiApplication::screenAt(m_selectionRegion.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect bounds = screen ? screen->availableGeometry() : QRect();
    return bounds.isEmpty() ? desktopUnionRect() : bounds;
}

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
    m_toolBar->adjustSize();
    const int w = m_toolBar->width();
    const int h = m_toolBar->height();
    const QRect b = toolbarPlacementBounds();
    if (b.isEmpty()) {
        qWarning() << "void RecorderWindowAdmin::positionRecorderToolbar()"
                   << "toolbar placement bounds empty, skip positioning";
        return;
    }
    const QRect& s = m_selectionRegion;
    int x = s.right() - w + 1;
    x = std::max(b.left(), std::min(x, std::max(b.left(), b.right() - w + 1)));
    int y = s.bottom() + h + 5 <= b.bottom() ? s.bottom() + 5 : b.bottom() - h - 5;
    if (y < b.top())
        y = s.top() - h - 5;
    y = std::max(b.top(), std::min(y, std::max(b.top(), b.bottom() - h + 1)));
    m_toolBar->move(x, y);
    syncOverlayInputExclusions();
}

void RecorderWindowAdmin::syncOverlayInputExclusions()
{
    if (!m_overlay)
        return;
    // The tool bar sits inside the selection's margin (below it, or over it when the selection
    // reaches the screen's bottom): the hit window must leave its clicks to it.
    QList<QRect> rects;
    if (m_toolBar)
        rects.append(m_toolBar->frameGeometry());
    if (m_cameraPip && m_cameraPip->isVisible())
        rects.append(m_cameraPip->frameGeometry());
    m_overlay->setInputExclusionRectsGlobal(rects);
}

// ---- windows

void RecorderWindowAdmin::createRecordingOverlay()
{
    if (m_overlay) {
        qWarning() << "[ScreenRecorder] createRecordingOverlay aborted: session already exists";
        return;
    }
    qDebug() << "[ScreenRecorder] createRecordingOverlay";
    m_overlay = new RecorderOverlayWidget();
    QPointer<RecorderWindowAdmin> guard(this);
    m_overlay->setSelectionRectChangedHandler([guard](const QRect& rect) {
        if (guard)
            guard->onRecorderSelectionRegionEdited(rect);
    });
    delete m_toolBar;
    m_toolBar = new RecorderToolBarWidget();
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
    populateCameraDevices();
    loadRecorderCameraSettings();
    connectCameraUi();
    updateDurationDisplay();
}

void RecorderWindowAdmin::showRecordingOverlay(const QRect& region)
{
    createRecordingOverlay();
    updateAudioControlsAvailability();
    updateCaptureModeControls();
    m_selectionRegion = region;
    const QRect geometry = overlayGeometryForRegion(region);
    if (!region.isEmpty() && !geometry.isEmpty()) {
        m_overlay->setGeometry(geometry);
        m_overlay->update();
    }
    m_overlay->setSelectionRectGlobal(m_selectionRegion);
    m_overlay->show();
    m_overlay->raise();
    m_overlay->setHandlesVisible(m_awaitingStart);
    m_overlay->setInputTransparent(!m_awaitingStart);
    syncOverlayBorderVisual();
    qDebug() << "[ScreenRecorder] overlay shown region:" << region;
    m_toolBar->setRegionSize(region.width(), region.height());
    positionRecorderToolbar();
    m_toolBar->show();
    m_toolBar->raise();
    syncOverlayInputExclusions();
    qDebug() << "[ScreenRecorder] recorder toolbar shown at:" << m_toolBar->pos();
    if (m_toolBar->cameraEnabled())
        startCameraPip();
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
    const bool enabled = m_controller->state() == RecorderController::Idle && m_awaitingStart;
    m_toolBar->setCaptureControlsEnabled(enabled);
    m_toolBar->setCameraDeviceSwitchEnabled(enabled);
    if (!m_toolBar->isAnimatedExport())
        updateAudioControlsAvailability();
}

void RecorderWindowAdmin::updateAudioControlsAvailability()
{
    if (!m_toolBar) {
        qWarning() << "[ScreenRecorder] updateAudioControlsAvailability aborted: recordToolbar is null";
        return;
    }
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
    if (m_overlay->isHidden()) {
        m_overlay->show();
        m_overlay->raise();
    }
    syncOverlayBorderVisual();
}

void RecorderWindowAdmin::syncAwaitingStartEscapeShortcut()
{
    const bool allowed = m_awaitingStart && m_countdownRemaining <= 0 && !m_countdownTimer->isActive() && m_toolBar;
    if (allowed) {
        if (!m_escapeShortcut) {
            m_escapeShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), m_toolBar);
            m_escapeShortcut->setContext(Qt::ApplicationShortcut);
            connect(m_escapeShortcut, &QShortcut::activated, this, [this] {
                if (!m_awaitingStart || m_countdownRemaining > 0 || m_countdownTimer->isActive())
                    return;
                qDebug() << "[ScreenRecorder] Esc closes awaiting-start UI";
                onCloseToolbar();
            });
        }
    } else if (m_escapeShortcut) {
        m_escapeShortcut->deleteLater();
        m_escapeShortcut = nullptr;
    }
}

void RecorderWindowAdmin::onBeginRecordingClicked()
{
    if (m_awaitingStart)
        beginCountdown(m_pendingOptions);
    else
        onStopRecording();
}

void RecorderWindowAdmin::onRecorderSelectionRegionEdited(const QRect& globalRect)
{
    m_selectionRegion = globalRect.normalized();
    m_pendingOptions.region = m_selectionRegion;
    if (m_overlay && !m_selectionRegion.isEmpty()) {
        const QRect geometry = overlayGeometryForRegion(m_selectionRegion);
        if (!geometry.isEmpty())
            m_overlay->setGeometry(geometry);
        m_overlay->update();
    }
    if (m_toolBar) {
        m_toolBar->setRegionSize(m_selectionRegion.width(), m_selectionRegion.height());
        if (m_toolBar->isVisible())
            positionRecorderToolbar();
    }
    if (m_cameraPip && !m_selectionRegion.isEmpty()) {
        m_cameraPip->setSelectionRectGlobal(m_selectionRegion);
        syncCameraPipToController();
    }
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
        if (m_eventBus)
            m_eventBus->postEvent(Event(prop(RecorderTopic::AlreadyRunningTopic)));
        else
            qWarning() << "[ScreenRecorder] StartRequest already recording but eventBus is null";
        return;
    }
    RecorderController::StartOptions options;
    options.outputPath = event.getProperty(prop(RecorderProps::OutputPath)).toString();
    const int x = event.getProperty(prop(RecorderProps::RegionX)).toInt();
    const int y = event.getProperty(prop(RecorderProps::RegionY)).toInt();
    const int w = event.getProperty(prop(RecorderProps::RegionW)).toInt();
    const int h = event.getProperty(prop(RecorderProps::RegionH)).toInt();
    options.region = normalizeCaptureRegion(QRect(QPoint(x, y), QPoint(x + w - 1, y + h - 1)));
    const QVariant autoStartValue = event.getProperty(prop(RecorderProps::AutoStart));
    const bool autoStart = !autoStartValue.isValid() || autoStartValue.isNull() || autoStartValue.toBool();
    qDebug() << "[ScreenRecorder] start region:" << options.region << "output:" << options.outputPath
             << "autoStart:" << autoStart;
    if (m_overlay)
        destroyRecordingOverlay("restart", true);
    // The last recording's toast has its picture by now; its preview file goes.
    if (!m_lastPublishedPreviewPath.isEmpty()) {
        QFile::remove(m_lastPublishedPreviewPath);
        m_lastPublishedPreviewPath.clear();
    }
    if (autoStart)
        beginCountdown(options);
    else
        openVelkitAwaitingStart(options);
}

void RecorderWindowAdmin::handleStopRequest()
{
    cancelCountdown();
    const RecorderController::State state = m_controller ? m_controller->state() : RecorderController::Idle;
    const QString outputPath = m_controller ? m_controller->outputPath() : QString();
    if (state != RecorderController::Idle) {
        destroyRecordingOverlay("stop-request", false);
        publishRecordingProcessing(outputPath, 0);
    }
    if (m_controller)
        m_controller->stopRecording();
    if (state == RecorderController::Idle)
        requestEndRecordingUiSession();
    refreshActions();
}

void RecorderWindowAdmin::cancelCountdown()
{
    if (m_countdownTimer->isActive())
        m_countdownTimer->stop();
    m_hasPendingStart = false;
    m_awaitingStart = false;
    m_countdownRemaining = 0;
    if (m_overlay)
        m_overlay->setCountdownValue(0);
    syncAwaitingStartEscapeShortcut();
}

void RecorderWindowAdmin::beginCountdown(const RecorderController::StartOptions& options)
{
    m_awaitingStart = false;
    m_pendingOptions = options;
    m_hasPendingStart = true;
    m_countdownRemaining = kCountdownStart;
    syncAwaitingStartEscapeShortcut();
    showRecordingOverlay(options.region);
    m_overlay->setCountdownValue(m_countdownRemaining);
    m_countdownTimer->start();
    refreshActions();
    qDebug() << "[ScreenRecorder] countdown started from 3";
}

void RecorderWindowAdmin::openVelkitAwaitingStart(const RecorderController::StartOptions& options)
{
    m_countdownTimer->stop();
    m_hasPendingStart = false;
    m_countdownRemaining = 0;
    if (m_overlay)
        m_overlay->setCountdownValue(0);
    m_pendingOptions = options;
    m_awaitingStart = true;
    showRecordingOverlay(options.region);
    syncAwaitingStartEscapeShortcut();
    refreshActions();
    qDebug() << "[ScreenRecorder] recorder UI open, awaiting user start";
}

void RecorderWindowAdmin::onCountdownTick()
{
    if (m_countdownRemaining > 1) {
        --m_countdownRemaining;
        if (m_overlay)
            m_overlay->setCountdownValue(m_countdownRemaining);
        qDebug() << "[ScreenRecorder] countdown:" << m_countdownRemaining;
        return;
    }
    m_countdownTimer->stop();
    m_countdownRemaining = 0;
    if (m_overlay)
        m_overlay->setCountdownValue(0);
    startRecordingNow();
}

void RecorderWindowAdmin::startRecordingNow()
{
    if (!m_hasPendingStart) {
        qWarning() << "void RecorderWindowAdmin::startRecordingNow()" << "no pending start options, skip recording";
        return;
    }
    RecorderController::StartOptions options = m_pendingOptions;
    if (m_toolBar) {
        options.captureMicrophone = m_toolBar->captureMicrophone();
        options.captureSystemAudio = m_toolBar->captureSystemAudio();
        options.inputHintMode = m_toolBar->inputHintMode();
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
        options.cameraMirror = m_cameraLayout.mirror;
        options.cameraPipRect = m_cameraPip ? m_cameraPip->geometry() : QRect();
    } else {
        options.captureMode = RecorderController::Video;
    }
    if (RecorderController::isAnimatedCaptureMode(options.captureMode)) {
        options.captureMicrophone = false;
        options.captureSystemAudio = false;
        if (m_toolBar)
            options.frameRate = m_toolBar->videoFrameRate();
    }
    qDebug() << "[ScreenRecorder] startRecordingNow mode:" << options.captureMode
             << "videoFormat:" << options.videoFileFormat << "videoFrameRate:" << options.frameRate
             << "videoQuality:" << options.videoQuality << "audio mic:" << options.captureMicrophone
             << "system:" << options.captureSystemAudio << "inputHintMode:" << options.inputHintMode
             << "camera:" << options.cameraEnabled;
    m_hasPendingStart = false;
    m_controller->setCameraCapture(m_cameraCapture);
    syncCameraPipToController();
    if (m_controller->startRecording(options)) {
        publishState(m_controller->state(), QStringLiteral("recording_started"), QString());
        if (m_overlay && options.inputHintMode != RecorderController::None) {
            m_overlay->setInputHintEngine(m_controller->inputHintEngine());
            m_overlay->setInputHintPaintOptions(RecorderController::capturesMouseHints(options.inputHintMode),
                                                RecorderController::capturesKeyboardHints(options.inputHintMode));
        }
        hideRecordingOverlayChrome();
        if (m_cameraPip) {
            m_cameraPip->setRecordingChrome(true);
            m_cameraPip->raise();
        }
        m_controller->setCameraCapture(m_cameraCapture);
        syncCameraPipToController();
        refreshActions();
        positionRecorderToolbar();
        return;
    }
    qWarning() << "void RecorderWindowAdmin::startRecordingNow()" << "startRecording failed, captureMode="
               << options.captureMode << "videoFileFormat=" << options.videoFileFormat;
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
    if (m_controller->state() == RecorderController::Paused)
        qDebug() << "[ScreenRecorder] resume clicked, result:" << m_controller->resumeRecording();
    else if (m_controller->state() == RecorderController::Recording)
        qDebug() << "[ScreenRecorder] pause clicked, result:" << m_controller->pauseRecording();
}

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
    const QString outputPath = m_controller->outputPath();
    destroyRecordingOverlay("user-stop", false);
    publishRecordingProcessing(outputPath, 0);
    m_controller->stopRecording();
    m_stopInProgress = false;
    publishState(m_controller->state(), QStringLiteral("recording_stopped"), outputPath);
    refreshActions();
}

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
    ++m_elapsedSeconds;
    updateDurationDisplay();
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
    m_lastState = state;
    if (m_overlay && m_controller) {
        if (state == RecorderController::Recording || state == RecorderController::Paused) {
            const int mode = m_controller->inputHintMode();
            m_overlay->setInputHintEngine(m_controller->inputHintEngine());
            m_overlay->setInputHintPaintOptions(RecorderController::capturesMouseHints(mode),
                                                RecorderController::capturesKeyboardHints(mode));
        } else {
            m_overlay->setInputHintEngine(nullptr);
        }
    }
    syncOverlayBorderVisual();
    publishState(state, QString(), QString());
    refreshActions();
}

void RecorderWindowAdmin::onRecorderStopped(const QString& outputPath)
{
    // Every exit ends the recording UI session.
    struct RecordingUiSessionEndGuard {
        RecorderWindowAdmin* admin;
        ~RecordingUiSessionEndGuard() { admin->requestEndRecordingUiSession(); }
    } endGuard{this};

    m_durationTimer->stop();
    m_elapsedSeconds = 0;
    updateDurationDisplay();
    qDebug() << "[ScreenRecorder] recording stopped, output:" << outputPath;
    if (!QFileInfo::exists(outputPath)) {
        qWarning() << "[ScreenRecorder] output file missing after stop:" << outputPath;
        m_exportService.removeStagingFile(outputPath);
        publishState(RecorderController::Idle, QStringLiteral("recording_stopped"), QString());
    } else if (RecorderController::skipSavePrompt()) {
        const RecordingExportService::CiAutoSaveResult result = m_exportService.performCiAutoSave(
            outputPath, m_controller->sessionCaptureMode(), m_controller->sessionVideoFileFormat());
        if (result.saved)
            publishState(RecorderController::Idle, QStringLiteral("saved"), result.savedPath);
        else
            publishState(RecorderController::Idle, QStringLiteral("save_cancelled"), QString());
    } else {
        publishRecordingReady(outputPath);
        publishState(RecorderController::Idle, QStringLiteral("recording_ready"), outputPath);
    }
    refreshActions();
}

void RecorderWindowAdmin::onRecorderError(const QString& message)
{
    qWarning() << "[ScreenRecorder] error:" << message;
    clearRecordingPreviewCache();
    m_durationTimer->stop();
    m_elapsedSeconds = 0;
    updateDurationDisplay();
    cancelCountdown();
    requestEndRecordingUiSession();
    // A start that failed leaves an empty file at most; a recording that could not be finished
    // keeps what was written, also in the staging folder.
    if (m_controller && QFileInfo(m_controller->outputPath()).size() == 0)
        m_exportService.removeStagingFile(m_controller->outputPath());
    if (m_eventBus)
        m_eventBus->postEvent(Event(prop(RecorderTopic::ErrorTopic),
                                    {{prop(RecorderProps::State), int(RecorderController::Idle)},
                                     {prop(RecorderProps::Message), message},
                                     {prop(RecorderProps::OutputPath),
                                      m_controller ? m_controller->outputPath() : QString()}}));
    publishState(RecorderController::Idle, message, QString());
    refreshActions();
}

void RecorderWindowAdmin::requestEndRecordingUiSession()
{
    if (m_endSessionRequested)
        return;
    m_endSessionRequested = true;
    QPointer<RecorderWindowAdmin> guard(this);
    QTimer::singleShot(0, QCoreApplication::instance(), [guard] {
        if (!guard)
            return;
        guard->m_endSessionRequested = false;
        guard->destroyRecordingOverlay("session-end", true);
    });
}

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
    saveRecorderCameraSettings();
    stopCameraPip();
    if (m_controller) {
        const RecorderController::State state = m_controller->state();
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
        if (QWidget::mouseGrabber() == m_toolBar)
            m_toolBar->releaseMouse();
        if (QWidget::keyboardGrabber() == m_toolBar)
            m_toolBar->releaseKeyboard();
        m_toolBar->clearFocus();
        m_toolBar->hide();
        // Its own buttons end the session, so it may be inside a click: deleted once that returns.
        m_toolBar->deleteLater();
        m_toolBar = nullptr;
    }
    m_selectionRegion = QRect();
    // Inside the destructor nothing may run against a half-destroyed object.
    if (!m_shuttingDown)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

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
    m_overlay->setBorderVisualState(state == RecorderController::Paused      ? RecorderOverlayWidget::Paused
                                    : state == RecorderController::Recording ? RecorderOverlayWidget::Recording
                                                                              : RecorderOverlayWidget::Selection);
}

// ---- camera picture-in-picture

void RecorderWindowAdmin::populateCameraDevices()
{
    if (!m_toolBar) {
        qWarning() << "[ScreenRecorder] populateCameraDevices aborted: recordToolbar is null";
        return;
    }
    QList<RecorderCameraDeviceInfo> devices;
    if (RecorderCameraCapture::useFakeCaptureForTesting()) {
        devices.append({QByteArrayLiteral("fake"), QStringLiteral("测试摄像头")});
    } else {
        for (const QCameraDevice& device : QMediaDevices::videoInputs())
            devices.append({device.id(), device.description()});
    }
    QByteArray selected = m_cameraLayout.deviceId;
    if (selected.isEmpty() && !devices.isEmpty())
        selected = devices.constFirst().id;
    m_toolBar->setCameraDevices(devices, selected);
    m_cameraLayout.deviceId = m_toolBar->cameraDeviceId();
}

void RecorderWindowAdmin::loadRecorderCameraSettings()
{
    m_preferencesStore.loadCameraSettings(m_toolBar, &m_cameraLayout);
    if (!m_toolBar)
        return;
    m_toolBar->setCameraAvailable(RecorderCapabilities::isCameraCaptureAvailable());
    populateCameraDevices();
    m_toolBar->setCameraEnabled(m_cameraLayout.enabled);
    m_toolBar->setCameraShape(m_cameraLayout.shape);
    m_toolBar->setCameraSizePreset(m_cameraLayout.sizePreset);
    m_toolBar->setCameraCorner(m_cameraLayout.cornerAnchor);
}

void RecorderWindowAdmin::connectCameraUi()
{
    if (!m_toolBar) {
        qWarning() << "[ScreenRecorder] connectCameraUi aborted: recordToolbar is null";
        return;
    }
    connect(m_toolBar, &RecorderToolBarWidget::cameraEnabledChanged, this, &RecorderWindowAdmin::applyCameraEnabled);
    connect(m_toolBar, &RecorderToolBarWidget::cameraShapeChanged, this, &RecorderWindowAdmin::applyCameraShape);
    connect(m_toolBar, &RecorderToolBarWidget::cameraSizePresetChanged, this,
            &RecorderWindowAdmin::applyCameraSizePreset);
    connect(m_toolBar, &RecorderToolBarWidget::cameraCornerChanged, this, &RecorderWindowAdmin::applyCameraCorner);
    connect(m_toolBar, &RecorderToolBarWidget::cameraDeviceChanged, this, &RecorderWindowAdmin::applyCameraDevice);
}

void RecorderWindowAdmin::startCameraPip()
{
    if (!m_toolBar || !m_toolBar->cameraEnabled())
        return;
    if (m_selectionRegion.isEmpty()) {
        qWarning() << "[ScreenRecorder] startCameraPip skipped: empty region";
        return;
    }
    if (!m_cameraCapture)
        m_cameraCapture = new RecorderCameraCapture();
    if (!m_cameraPip) {
        m_cameraPip = new RecorderCameraPipWidget();
        QPointer<RecorderWindowAdmin> guard(this);
        m_cameraPip->setLayoutChangedHandler([guard] {
            if (guard)
                guard->syncCameraPipToController();
        });
        QPointer<RecorderCameraPipWidget> pip(m_cameraPip);
        QPointer<RecorderCameraCapture> source(m_cameraCapture);
        connect(m_cameraCapture, &RecorderCameraCapture::frameReady, this, [guard, pip, source] {
            if (!guard || !pip || !source)
                return;
            pip->setCameraFrame(source->latestFrame());
            pip->setUnavailable(source->unavailable.load());
        });
    }
    m_cameraPip->setSelectionRectGlobal(m_selectionRegion);
    m_cameraPip->setLayoutState(m_cameraLayout);
    const bool started = m_cameraCapture->start(m_toolBar->cameraDeviceId());
    m_cameraPip->setUnavailable(!started || m_cameraCapture->unavailable.load());
    if (!started)
        qWarning() << "[ScreenRecorder] camera unavailable, the picture-in-picture shows its unavailable state";
    m_cameraPip->show();
    m_cameraPip->raise();
    const RecorderController::State state = m_controller ? m_controller->state() : RecorderController::Idle;
    if (state == RecorderController::Recording || state == RecorderController::Paused) {
        m_cameraPip->setRecordingChrome(true);
        m_controller->setCameraCapture(m_cameraCapture);
    }
    syncCameraPipToController();
}

void RecorderWindowAdmin::applyCameraEnabled(bool on)
{
    m_cameraLayout.enabled = on;
    saveRecorderCameraSettings();
    if (on)
        startCameraPip();
    else
        stopCameraPip();
}

void RecorderWindowAdmin::stopCameraPip()
{
    if (m_cameraPip) {
        m_cameraPip->hide();
        delete m_cameraPip;
        m_cameraPip = nullptr;
        syncOverlayInputExclusions();
    }
    if (m_cameraCapture) {
        m_cameraCapture->stop();
        delete m_cameraCapture;
        m_cameraCapture = nullptr;
    }
    if (m_controller) {
        m_controller->setCameraCapture(nullptr);
        m_controller->setCameraPipLayout(false, QRect(), m_cameraLayout.shape, m_cameraLayout.mirror);
    }
}

void RecorderWindowAdmin::applyCameraShape(RecorderCameraShape shape)
{
    m_cameraLayout.shape = shape;
    m_cameraLayout.sizePreset = RecorderCameraSizePreset::Medium;
    if (m_toolBar)
        m_toolBar->setCameraSizePreset(RecorderCameraSizePreset::Medium);
    if (m_cameraPip)
        m_cameraPip->setShape(shape);
    saveRecorderCameraSettings();
    syncCameraPipToController();
}

void RecorderWindowAdmin::applyCameraSizePreset(RecorderCameraSizePreset preset)
{
    m_cameraLayout.sizePreset = preset;
    if (m_cameraPip && int(preset) != 3)
        m_cameraPip->setSizePreset(preset);
    saveRecorderCameraSettings();
    syncCameraPipToController();
}

void RecorderWindowAdmin::applyCameraCorner(int corner)
{
    const int clamped = RecorderCameraLayout::clampedCorner(corner);
    m_cameraLayout.cornerAnchor = clamped;
    if (m_cameraPip)
        m_cameraPip->setCornerAnchor(clamped);
    saveRecorderCameraSettings();
    syncCameraPipToController();
}

void RecorderWindowAdmin::applyCameraDevice(const QByteArray& deviceId)
{
    m_cameraLayout.deviceId = deviceId;
    saveRecorderCameraSettings();
    if (m_toolBar && m_toolBar->cameraEnabled())
        startCameraPip();
}

void RecorderWindowAdmin::saveRecorderCameraSettings() const
{
    m_preferencesStore.saveCameraSettings(m_toolBar, m_cameraPip ? m_cameraPip->layoutState() : m_cameraLayout);
}

void RecorderWindowAdmin::syncCameraPipToController()
{
    syncOverlayInputExclusions();
    if (!m_controller)
        return;
    const bool enabled = m_toolBar && m_toolBar->cameraEnabled() && m_cameraPip;
    QRect rect;
    if (m_cameraPip) {
        rect = m_cameraPip->geometry();
        m_cameraLayout = m_cameraPip->layoutState();
    }
    m_controller->setCameraPipLayout(enabled, rect, m_cameraLayout.shape, m_cameraLayout.mirror);
}
