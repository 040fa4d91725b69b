// WindowAdmin: capture sessions (start, end, restart) and the teardown of everything at the end.

#include "WindowAdmin.h"

#include "SettingsDialog.h"

#include "AccountNetworkFacade.h"
#include "BarcodeResultPanel.h"
#include "FormulaResultPanel.h"
#include "OcrResultPanel.h"
#include "TableResultPanel.h"
#include "GraphicsScene.h"
#include "GraphicsView.h"
#include "MosaicRectItem.h"
#include "PinImageWindow.h"
#include "RecordingReadyToast.h"
#include "ScreenshotTrayIcon.h"
#include "CaptureStartTrace.h"
#include "WindowAdminHotkey.h"

#include <platform/ClosingWindows.h>
#include <platform/DescriptorReserve.h>
#include <platform/ProcessHeap.h>
#include <platform/ScreenGrabber.h>
#include <platform/ScreenGrabberFactory.h>
#include <platform/UserFileReader.h>

#include "CaptureExportPaths.h"
#include "ScreenshotLanguage.h"
#include "ScreenshotNonModal.h"

#include <QAction>
#include <QBackingStore>
#include <QtMath>
#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QPixmapCache>
#include <QScreen>
#include <QTimer>

#include <cstring>

namespace {

// The next capture's overlay is made once the program is idle: a while after start-up, so
// that the tray icon comes first, and as soon as a capture has been taken down.
constexpr int kSpareOverlayDelayAtStartMs = 1000;
// What a capture overlay takes while it is made: its pixel buffer and its threads' wake-ups.
constexpr int kOverlayDescriptors = 10;
// What a capture takes as it starts, beside the threads Qt converts the desktop image on: the
// overlay's pixel buffer and the grab's shared memory, both handed over as descriptors.
constexpr int kCaptureDescriptors = 4;

// How long a grab waits at most for a menu or notice of ours to leave the screen.
constexpr int kClosingWindowsWaitMs = 400;

// The prepared overlay has its buffer, a shared-memory segment the X server has attached,
// before the hotkey. Its pages are left unwritten: an idle program holds no full-screen buffer,
// and the scene maps them in as the capture starts (GraphicsScene::captureDesktop).
void prepareBackingStore(QWidget* window)
{
    QRect desktop;
    for (const QScreen* screen : QGuiApplication::screens())
        desktop |= screen->geometry();
    QBackingStore* store = window->backingStore();
    const double dpr = window->devicePixelRatioF();
    if (!store || desktop.isEmpty()
        || qsizetype(qCeil(desktop.width() * dpr)) * qCeil(desktop.height() * dpr) * 4 > ScreenGrabber::kKeptBufferBytes)
        return;
    window->setGeometry(desktop);
    store->resize(desktop.size());
}

// Closes the windows of one list at shutdown; they go from the event loop, never here.
template <typename Window>
void closeTracked(QList<QPointer<Window>>& windows, QObject* admin, const char* kind)
{
    for (const QPointer<Window>& window : std::as_const(windows)) {
        if (!window) {
            qWarning() << "[Screenshot] ~WindowAdmin" << kind << "cleanup skipped: null QPointer";
            continue;
        }
        window->disconnect(admin);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->close();
        window->deleteLater();
    }
    windows.clear();
}

} // namespace

WindowAdmin::~WindowAdmin()
{
    qDebug() << "[Screenshot] ~WindowAdmin";
    UserFileReader::setRefusalListener({});
    closeTracked(m_ocrWindows, this, "OCR");
    closeTracked(m_tableWindows, this, "table");
    closeTracked(m_formulaWindows, this, "formula");
    closeTracked(m_barcodeWindows, this, "barcode");
    for (const QPointer<PinImageWindow>& window : std::as_const(m_pinWindows)) {
        if (!window) {
            qWarning() << "[Screenshot] ~WindowAdmin pin cleanup skipped: null QPointer entry in m_pinWindows";
            continue;
        }
        window->disconnect(this);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->close();
        window->deleteLater();
    }
    m_pinWindows.clear();
    closeImageEditWindows();

    if (m_recordingReadyToast) {
        m_recordingReadyToast->disconnect(this);
        m_recordingReadyToast->close();
        m_recordingReadyToast->deleteLater();
    }
    m_recordingReadyToast = nullptr;

    if (m_hotkeys)
        m_hotkeys->clearAll();
    unregisterRecordingReadyEventSubscription();
    m_apiClient = nullptr;
    m_eventBus = nullptr;
    m_detectService = nullptr;

    if (m_settingsDialog) {
        m_settingsDialog->disconnect(this);
        delete m_settingsDialog;
    }
    if (m_trayIcon) {
        m_trayIcon->hide();
        delete m_trayIcon;
        m_trayIcon = nullptr;
    }
    destroyCaptureSession("shutdown");
    if (m_spareTimer)
        m_spareTimer->stop();
    discardSpareCaptureOverlay();

    // The menu owns the actions; the tray icon that showed it is gone already.
    m_screenshotAction = m_customCaptureAction = m_settingsAction = m_checkUpdateAction = m_quitAction = nullptr;
    m_trayMenu.reset();
}

void WindowAdmin::startCapture(const QString& source)
{
    if (m_captureStarting) {
        // A grab that waits lets the event loop run; a second start must not pull the scene
        // away under it.
        qDebug() << "[Screenshot] startCapture ignored: a capture is being set up" << "source=" << source;
        return;
    }
    if (m_scene && m_scene->isLiveGrabRunning()) {
        qDebug() << "[Screenshot] startCapture ignored: a long-screenshot grab is running" << "source=" << source;
        return;
    }
    // Short of descriptors, the overlay's buffer would never arrive (a frozen, half-drawn
    // overlay) or a conversion thread's event loop would abort the program: say so instead.
    if (!DescriptorReserve::enoughFor(kCaptureDescriptors, DescriptorReserve::imageWorkThreads())) {
        qWarning() << "[Screenshot] capture aborted: too many open files" << "source=" << source;
        ScreenshotNonModal::showStartFailure(ScreenshotLanguage::trSettings("capture.startFailedTitle"),
                                             ScreenshotLanguage::trSettings("capture.tooManyFiles"), true);
        return;
    }
    m_captureStarting = true;
    CaptureStartTrace::mark("start capture");
    if (m_scene)
        destroyCaptureSession("restart");
    createCaptureSession(source);
    CaptureStartTrace::mark("scene and view made");

    // Our own notice and the tray menu that started this are no part of the desktop the user
    // captures: the grab waits until the screen shows them no more. Nothing is waited for when
    // none of our windows has just closed.
    if (m_recordingReadyToast && m_recordingReadyToast->isVisible())
        m_recordingReadyToast->hide();
    const ClosingWindows::Wait closing = ClosingWindows::waitUntilGone(kClosingWindowsWaitMs);
    if (closing.windows > 0) {
        qDebug() << "[Screenshot] grab waited for closing windows" << "count=" << closing.windows
                 << "complete=" << closing.complete;
    }
    CaptureStartTrace::mark("closing windows gone");
    // Keep the new overlay out of its own grab.
    m_view->setUpdatesEnabled(false);
    m_view->setWindowOpacity(0);
    m_view->hide();
    const QRect desktop = m_scene->captureDesktop();
    CaptureStartTrace::mark("desktop captured");
    m_view->setViewRect(desktop);
    CaptureStartTrace::mark("view shown");
    m_captureStarting = false;
}

void WindowAdmin::createCaptureSession(const QString& source)
{
    if (m_spareTimer)
        m_spareTimer->stop();
    const bool spareFits = m_spareScene && m_spareFingerprint == captureOverlayFingerprint();
    qDebug() << "[Screenshot] createCaptureSession" << "source=" << source << "prepared=" << spareFits;
    if (spareFits) {
        m_scene = std::move(m_spareScene);
        m_view = std::move(m_spareView);
        m_scene->setStandby(false);
    } else {
        discardSpareCaptureOverlay();
        makeCaptureOverlay(m_scene, m_view);
    }
    m_scene->setCurrentCaptureSource(source);
    m_scene->setRecorderRunning(m_recorderRunning);
    m_hotkeyIgnoreLogged = false;
}

void WindowAdmin::makeCaptureOverlay(std::unique_ptr<GraphicsScene>& sceneOut, std::unique_ptr<GraphicsView>& viewOut)
{
    sceneOut = std::make_unique<GraphicsScene>(m_eventBus, m_detectService, nullptr);
    GraphicsScene* scene = sceneOut.get();

    connect(scene, &GraphicsScene::screenshotCompleted, this,
            [this](const QString&, const QString& action, const QString& path, const QString& unusableFolder) {
                showScreenshotCompletedToast(action, path, unusableFolder);
            });
    connect(scene, &GraphicsScene::ocrWindowRequested, this, &WindowAdmin::showOcrResultWindow);
    connect(scene, &GraphicsScene::tableWindowRequested, this, &WindowAdmin::showTableResultWindow);
    connect(scene, &GraphicsScene::formulaWindowRequested, this, &WindowAdmin::showFormulaResultWindow);
    connect(scene, &GraphicsScene::barcodeWindowRequested, this, &WindowAdmin::showBarcodeResultWindow);
    connect(scene, &GraphicsScene::pinWindowRequested, this, &WindowAdmin::showPinImageWindow);
    connect(scene, &GraphicsScene::imageEditWindowRequested, this, &WindowAdmin::showImageEditWindow);

    const QPointer<WindowAdmin> guard(this);
    const QPointer<GraphicsScene> sceneGuard(scene);
    scene->setSessionEndHandler([guard, sceneGuard] {
        if (guard)
            guard->onSessionEndRequested(sceneGuard.data());
    });
    viewOut = std::make_unique<GraphicsView>(scene, nullptr);
}

void WindowAdmin::scheduleSpareCaptureOverlay(bool atStart)
{
    if (!m_spareTimer) {
        m_spareTimer = new QTimer(this);
        m_spareTimer->setSingleShot(true);
        connect(m_spareTimer, &QTimer::timeout, this, &WindowAdmin::prepareSpareCaptureOverlay);
    }
    // From the event loop: never in the middle of what just ended or started.
    m_spareTimer->start(atStart ? kSpareOverlayDelayAtStartMs : 0);
}

void WindowAdmin::prepareSpareCaptureOverlay()
{
    if (m_scene || m_captureStarting || m_destroyingSession)
        return;
    const QString fingerprint = captureOverlayFingerprint();
    if (m_spareScene && m_spareFingerprint == fingerprint)
        return;
    // Out of file descriptors, making it would hang or end the program (a failure to start a
    // recognition is being shown); the next capture makes its overlay when it starts.
    if (DescriptorReserve::available() < kOverlayDescriptors) {
        qWarning() << "[Screenshot] next capture overlay not prepared: too many open files";
        return;
    }
    discardSpareCaptureOverlay();
    makeCaptureOverlay(m_spareScene, m_spareView);
    // Fresh until its capture starts: it hears no events while it waits.
    m_spareScene->setStandby(true);
    // The native window now, not when the hotkey is pressed; it stays unmapped.
    m_spareView->winId();
    prepareBackingStore(m_spareView.get());
    m_spareFingerprint = fingerprint;
    qDebug() << "[Screenshot] next capture overlay prepared";
}

void WindowAdmin::discardSpareCaptureOverlay()
{
    if (m_spareView)
        m_spareView->setScene(nullptr);
    m_spareView.reset();
    m_spareScene.reset();
    m_spareFingerprint.clear();
}

QString WindowAdmin::captureOverlayFingerprint()
{
    QStringList parts{ScreenshotLanguage::currentUiLanguage(),
                      QString::number(QFileInfo(screenshotSettingsPath()).lastModified().toMSecsSinceEpoch())};
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        parts << QStringLiteral("%1,%2,%3x%4@%5").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height()).arg(screen->devicePixelRatio());
    }
    return parts.join(QLatin1Char(';'));
}

void WindowAdmin::onSessionEndRequested(GraphicsScene* scene)
{
    // A scene already replaced (restart) or gone ends nothing: the current session is not its.
    if (!scene || scene != m_scene.get()) {
        qDebug() << "[Screenshot] session end ignored: not the current session";
        return;
    }
    // Ended from the event loop, never inside the scene's own call stack; a second request
    // for the same scene finds it gone.
    const QPointer<GraphicsScene> sceneGuard(scene);
    QTimer::singleShot(0, this, [this, sceneGuard] {
        if (!sceneGuard || sceneGuard.data() != m_scene.get())
            return;
        // A live long-screenshot grab runs the event loop with this scene on its stack: the
        // scene goes only after the grab has returned.
        if (m_captureStarting || sceneGuard->isLiveGrabRunning()) {
            onSessionEndRequested(sceneGuard.data());
            return;
        }
        destroyCaptureSession("session-end");
    });
}

void WindowAdmin::destroyCaptureSession(const char* reason)
{
    if (!m_scene || m_destroyingSession)
        return;
    m_destroyingSession = true;
    qDebug() << "[Screenshot] destroyCaptureSession" << "reason=" << reason;
    m_scene->disconnect(this);
    m_scene->prepareForSessionDestroy();
    discardCaptureOverlayView();
    std::unique_ptr<GraphicsScene> scene = std::move(m_scene);
    scene.reset();
    // A capture holds several copies of the whole desktop; the idle program gives them back.
    MosaicRectItem::releaseProcessedCache();
    QPixmapCache::clear();
    if (const std::shared_ptr<ScreenGrabber> grabber = ScreenGrabberFactory::instance())
        grabber->releaseBuffers();
    ProcessHeap::returnFreedMemory();
    m_destroyingSession = false;
    if (std::strcmp(reason, "session-end") == 0)
        scheduleSpareCaptureOverlay();
}

void WindowAdmin::discardCaptureOverlayView()
{
    if (!m_view)
        return;
    m_view->setUpdatesEnabled(false);
    m_view->setWindowOpacity(0);
    m_view->hide();
    m_view->setScene(nullptr);
    m_view.reset();
}

bool WindowAdmin::shouldIgnoreScreenshotHotkey() const
{
    return m_view && m_view->isVisible();
}

void WindowAdmin::bindScreenshotHotkeysToWindow(QWidget* window)
{
    if (!window) {
        qWarning() << "[Screenshot] bindScreenshotHotkeysToWindow aborted: window is null";
        return;
    }
    addCaptureActionsTo(window);
}

void WindowAdmin::addCaptureActionsTo(QWidget* window)
{
    if (m_screenshotAction)
        window->addAction(m_screenshotAction);
    if (m_customCaptureAction)
        window->addAction(m_customCaptureAction);
}

void WindowAdmin::clearLmktAccountCache()
{
    if (m_accountFacade)
        m_accountFacade->clearAccountCache();
}
