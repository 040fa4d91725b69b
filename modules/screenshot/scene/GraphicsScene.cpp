/*
 * Runs one capture, from the frozen desktop to the results it hands out as signals. captureDesktop
 * grabs the screens and stacks pixmap and shade as the bottom layers; with a view attached,
 * painting stays blocked until finishCaptureViewSetup, and the first foreground paint after that
 * queues the window detection. Hover results and recorder events come back from the coordinator
 * over queued connections into the deliver slots. The session ends through a stored handler that
 * requestEndCaptureSession posts to the event loop. After that, prepareForSessionDestroy cuts the
 * scene off before deletion, or detachFromCaptureOverlay lets it live on for image editing.
 */
#include "GraphicsScene.h"

#include "AnnotationDrawController.h"
#include "AnnotationSelectionController.h"
#include "CaptureChromeOverlay.h"
#include "CaptureShadeItem.h"
#include "CaptureSessionCoordinator.h"
#include "CaptureStartTrace.h"
#include "HoverWindowDetectionController.h"
#include "LongScreenshotWheelHook.h"
#include "LongScreenshotWheelInjector.h"
#include "ScreenDetectNativeWindows.h"
#include "SelectAreaRectItem.h"

#include <platform/NativeWindowSystem.h>
#include <platform/NativeWindowSystemFactory.h>
#include <platform/ProcessHeap.h>
#include <platform/ScreenGrabber.h>
#include <platform/ScreenGrabberFactory.h>

#include <QBackingStore>
#include <QClipboard>
#include <QCursor>
#include <QGraphicsPixmapItem>
#include <QGraphicsProxyWidget>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QtMath>
#include <QWindow>

#include <system_error>
#include <thread>
#include <utility>
#include <vector>

// Neither pointer is owned, and either may be null: init then logs a warning and goes on, so the
// rest of the scene still works.
GraphicsScene::GraphicsScene(AppEventBus* bus, ScreenDetectServiceInterface* detect, QObject* parent)
    : QGraphicsScene(parent)
    , eventBus(bus)
    , screenDetectService(detect)
{
    init();
}

void GraphicsScene::init()
{
    // The queued connection below copies the result into an event, which Qt can do only for a
    // registered type.
    qRegisterMetaType<ScreenDetectResult>("ScreenDetectResult");
    hoverController = std::make_unique<HoverWindowDetectionController>(this);
    captureChrome = std::make_unique<CaptureChromeOverlay>(this);
    drawController = std::make_unique<AnnotationDrawController>(this);
    selectionController = std::make_unique<AnnotationSelectionController>(this);
    captureChrome->ensureCaptureChromeWidgets();
    if (!eventBus)
        qWarning() << "[Screenshot] AppEventBus unavailable during GraphicsScene::init";
    captureCoordinator = new CaptureSessionCoordinator(eventBus, screenDetectService, this);
    // Queued, so the slot runs from the event loop of the scene's thread and not inside the
    // coordinator's emit.
    connect(captureCoordinator, &CaptureSessionCoordinator::hoverDetectionFinished, this,
            &GraphicsScene::deliverHoverDetectionResult, Qt::QueuedConnection);
    connect(captureCoordinator, &CaptureSessionCoordinator::recorderEventReceived, this,
            &GraphicsScene::deliverRecorderBridgeEvent, Qt::QueuedConnection);
    connect(captureCoordinator, &CaptureSessionCoordinator::recorderStateChanged, this,
            &GraphicsScene::recorderStateChanged);
    // Comes after the connections, so that nothing a subscribed event sets off is emitted before
    // the scene listens.
    captureCoordinator->registerEventSubscriptions();
    if (!screenDetectService)
        qWarning() << "[Screenshot] ScreenDetectService unavailable during GraphicsScene::init";
}

// The order matters: interaction and hover state are released while the helpers still exist, the
// flag goes up next, and the remaining items are deleted last.
GraphicsScene::~GraphicsScene()
{
    releaseCaptureInteractionState();
    if (selectAreaRectItem) {
        // The field is emptied before the item is destroyed, so code that runs during the
        // destruction finds no selection instead of a half-dead one.
        SelectAreaRectItem* selection = selectAreaRectItem;
        selectAreaRectItem = nullptr;
        destroyGraphicsItem(selection, this);
    }
    m_sessionEndHandler = nullptr;
    if (captureCoordinator)
        captureCoordinator->endScreenDetectCaptureSession();
    hoverController->resetInFlightOnSessionEnd();
    // Must be set before clear() below. Deleting the items there, and not in the base destructor,
    // lets their destructors still find the fields of this class alive.
    sceneDestroying = true;
    // Goes ahead of the other helpers, so chrome() returns null while the remaining items are
    // deleted.
    captureChrome.reset();
    eventBus = nullptr;
    screenDetectService = nullptr;
    // Items left to QGraphicsScene find sceneDestroying set; the coordinator goes with QObject.
    clear();
}

void GraphicsScene::setSessionEndHandler(std::function<void()> handler)
{
    m_sessionEndHandler = std::move(handler);
}

// Stored without surrounding white space; notifyScreenshotCompleted sends it out as the first
// argument of its signal.
void GraphicsScene::setCurrentCaptureSource(const QString& source)
{
    m_captureSource = source.trimmed();
}

QString GraphicsScene::currentCaptureSource() const
{
    return m_captureSource;
}

// init has already subscribed, so a scene made ahead of its capture hears events until its owner
// calls this with true.
void GraphicsScene::setStandby(bool standby)
{
    if (!captureCoordinator)
        return;
    if (standby)
        captureCoordinator->unregisterEventSubscriptions();
    else
        captureCoordinator->registerEventSubscriptions();
}

// Can run again on the same scene: pixmap and shade items still in it are reused. With a view
// attached it returns with painting still blocked, so the caller has to follow it with
// finishCaptureViewSetup.
QRect GraphicsScene::captureDesktop()
{
    viewPaintBlocked = true;
    const std::shared_ptr<ScreenGrabber> grabber = ScreenGrabberFactory::instance();
    // The frame's memory first: mapping memory in takes the process's memory-map lock, which
    // the new frame would otherwise wait for.
    if (grabber)
        grabber->prepareFrame(grabber->rootSize());
    // A prepared overlay's buffer is made with its pages unwritten, so that the idle program
    // holds none: they are mapped in while the desktop is grabbed, before the first paint.
    std::vector<std::pair<const uchar*, qsizetype>> viewBuffers;
    for (QGraphicsView* view : views()) {
        QBackingStore* store = view ? view->backingStore() : nullptr;
        // A view without a created window has no backing store, and only a raster one paints into
        // a QImage; other views are left out. constBits keeps a shared image from detaching, which
        // would give the address of a copy.
        if (const auto* buffer = store ? dynamic_cast<const QImage*>(store->paintDevice()) : nullptr)
            viewBuffers.emplace_back(buffer->constBits(), buffer->sizeInBytes());
    }
    // The list is captured by value, so the thread has its own, but the addresses in it still
    // point into the views' buffers. Those must stay in place until the join below.
    const auto mapBuffers = [viewBuffers] {
        for (const auto& [bits, bytes] : viewBuffers)
            ProcessHeap::mapPagesForWriting(bits, bytes);
    };
    std::thread mapping;
    try {
        mapping = std::thread(mapBuffers);
    } catch (const std::system_error&) {
        // No thread to be had: the same work, one after the other.
        mapBuffers();
    }
    CaptureStartTrace::mark("grab begins");
    desktop = DesktopSnapshot::grab(grabber.get(), DesktopSnapshot::applicationScreens());
    CaptureStartTrace::mark("grabbed");
    // A std::thread that is still joinable when destroyed terminates the program, so the join
    // cannot be left out. After the fallback no thread was started, and join would throw.
    if (mapping.joinable())
        mapping.join();
    CaptureStartTrace::mark("overlay buffer mapped");
    // Scene coordinates are the desktop's own. With screens at (-1280,0) of 1280x1024 and (0,0) of
    // 1920x1080 the rectangle is (-1280,0) 3200x1080, so the pixmap has to be placed at its top
    // left and not at the origin.
    desktopRect = desktop.desktopRect();
    setSceneRect(desktopRect);
    const QPixmap pixmap = desktop.sharedPixmap();
    desktopImage = desktop.logicalImage();
    CaptureStartTrace::mark("pixmap made");
    // The scene's item list is compared by address, so a pointer whose item is gone is not
    // dereferenced; a new item is added instead.
    if (desktopPixmapItem && items().contains(desktopPixmapItem)) {
        desktopPixmapItem->setPixmap(pixmap);
    } else {
        desktopPixmapItem = addPixmap(pixmap);
    }
    // Drawn 1:1 on the overlay, the pixmap is its own cache; the image-editing canvas scales it.
    desktopPixmapItem->setCacheMode(imageEditPresentationActive ? QGraphicsItem::DeviceCoordinateCache
                                                                : QGraphicsItem::NoCache);
    desktopPixmapItem->setPos(desktopRect.topLeft());
    // Pixmap at -2 and shade at -1 both lie under items that keep the default z value of 0.
    desktopPixmapItem->setZValue(-2);
    desktopPixmapItem->setVisible(true);
    // The background takes neither presses nor hover; otherwise a press on bare desktop would make
    // the pixmap the mouse grabber.
    desktopPixmapItem->setAcceptedMouseButtons(Qt::NoButton);
    desktopPixmapItem->setAcceptHoverEvents(false);
    desktopPixmapItem->setFlag(QGraphicsItem::ItemIsMovable, false);
    CaptureStartTrace::mark("pixmap item set");
    // A view shows the desktop first; the window detection (a copy of the desktop for the
    // detection service, a walk over the native windows) waits for that paint.
    m_detectionAfterFirstPaint = !views().isEmpty();
    // Without a view no paint would ever reach drawForeground to start the detection, so the
    // session is published at once.
    if (!m_detectionAfterFirstPaint)
        publishScreenDetectCaptureSession();

    if (shadeItem && items().contains(shadeItem)) {
        shadeItem->setDesktopRect(desktopRect);
        shadeItem->setHole(QRectF());
    } else {
        shadeItem = new CaptureShadeItem(desktopRect);
        addItem(shadeItem);
    }
    shadeItem->setZValue(-1);
    shadeItem->setVisible(true);
    shadeItem->setAcceptedMouseButtons(Qt::NoButton);
    shadeItem->setAcceptHoverEvents(false);
    shadeItem->setFlag(QGraphicsItem::ItemIsMovable, false);

    hoverController->ensureHoverWindowFrameItem();
    hoverController->hideHoverWindowFrame();
    // No view is waiting, so there is nothing for finishCaptureViewSetup to unblock.
    if (views().isEmpty())
        viewPaintBlocked = false;
    return desktopRect;
}

// Opens the views for painting. If captureDesktop found no view, the detection session already
// exists and the first hover lookup runs here; otherwise the flag is still set and the lookup is
// left to drawForeground.
void GraphicsScene::finishCaptureViewSetup()
{
    captureChrome->showCaptureCursorWidget();
    viewPaintBlocked = false;
    if (!m_detectionAfterFirstPaint)
        detectHoverAtCursor();
    CaptureStartTrace::mark("view set up");
}

// The view calls this after it has drawn the items, which makes it the sign that the frozen
// desktop has been painted.
void GraphicsScene::drawForeground(QPainter* painter, const QRectF& rect)
{
    QGraphicsScene::drawForeground(painter, rect);
    // A paint that comes while the views are blocked does not count: the flag stays set and a
    // later paint triggers the detection.
    if (!m_detectionAfterFirstPaint || viewPaintBlocked)
        return;
    // Two flags for two stages: clearing the first keeps later paints from queueing again, and the
    // second lets prepareForSessionDestroy and detachFromCaptureOverlay cancel a timer that is
    // already posted.
    m_detectionAfterFirstPaint = false;
    m_detectionQueued = true;
    // After this paint has gone to the screen.
    QTimer::singleShot(0, this, [this] {
        if (!m_detectionQueued || sceneDestroying)
            return;
        m_detectionQueued = false;
        // The session has to be published before the hover request below, which is answered from
        // it.
        publishScreenDetectCaptureSession();
        CaptureStartTrace::mark("detection session published");
        // The cursor's arrival on the new window asked before there was a session, and was
        // answered for none: this request must go out even at the same point.
        hoverLastRequestPoint = QPointF(qInf(), qInf());
        detectHoverAtCursor();
    });
}

// Leaves the hover frame alone when window hover detection is off, but writes the trace mark
// either way.
void GraphicsScene::detectHoverAtCursor()
{
    if (hoverController->isWindowHoverDetectionEnabled()) {
        // Used as it is when there is no view, which fits because the scene has the desktop's
        // coordinates. With a view the point goes from global to viewport to scene, so scrolling
        // and scaling are allowed for.
        QPointF point = QCursor::pos();
        if (!views().isEmpty() && views().first()) {
            QGraphicsView* view = views().first();
            point = view->mapToScene(view->mapFromGlobal(QCursor::pos()));
        }
        hoverController->updateHoverWindowFrame(point);
    }
    CaptureStartTrace::mark("first hover detection");
}

bool GraphicsScene::isLiveGrabRunning() const
{
    return selectAreaRectItem && selectAreaRectItem->liveGrabDepth > 0;
}

// Calls made before the posted handler runs collapse into one: three calls in the same event loop
// turn run it once. Without a handler the request is dropped with a warning.
void GraphicsScene::requestEndCaptureSession()
{
    if (!m_sessionEndHandler) {
        qWarning() << "[Screenshot] requestEndCaptureSession aborted: session end handler is null";
        return;
    }
    if (endCaptureRequested)
        return;
    endCaptureRequested = true;
    // The scene may be deleted before the timer fires; the guard is null then and nothing runs.
    QPointer<GraphicsScene> guard(this);
    // On the application object: the handler deletes this scene.
    QTimer::singleShot(0, Qt::PreciseTimer, qApp, [guard]() {
        if (!guard)
            return;
        // Reset before the handler runs, because afterwards the scene may no longer exist.
        guard->endCaptureRequested = false;
        // Called through a copy: deleting the scene destroys the member, and a std::function must
        // not be destroyed while it is running.
        const std::function<void()> handler = guard->m_sessionEndHandler;
        if (handler)
            handler();
    });
}

// For a scene about to be deleted. Signals stay blocked from here on, so results must have been
// sent before this call. The selection is only torn down here; the destructor deletes it.
void GraphicsScene::prepareForSessionDestroy()
{
    qDebug() << "[Screenshot] prepareForSessionDestroy";
    m_detectionAfterFirstPaint = m_detectionQueued = false;
    blockSignals(true);
    if (captureCoordinator) {
        // blockSignals silences only what the scene itself emits; the coordinator's signals into
        // the scene's slots need this disconnect.
        disconnect(captureCoordinator, nullptr, this, nullptr);
        captureCoordinator->unregisterEventSubscriptions();
        captureCoordinator->endScreenDetectCaptureSession();
    }
    hoverController->resetInFlightOnSessionEnd();
    releaseCaptureInteractionState();
    if (selectAreaRectItem)
        selectAreaRectItem->teardownBeforeSceneRemoval(this);
    removeLongScreenshotWheelHook();
    LongScreenshotWheelInjector::instance()->release();
    longScreenshotActive = false;
    longScreenshotItem = nullptr;
    syncLongScreenshotEscapeShortcut();
    // A session end already posted by requestEndCaptureSession now finds no handler and does
    // nothing.
    m_sessionEndHandler = nullptr;
}

// Unlike prepareForSessionDestroy, this keeps the scene usable: its signals stay unblocked, the
// coordinator stays connected and the selection remains. Only the overlay's events, detection
// session, wheel hook and input state are given up.
void GraphicsScene::detachFromCaptureOverlay()
{
    qDebug() << "[Screenshot] detachFromCaptureOverlay for standalone image edit";
    m_detectionAfterFirstPaint = m_detectionQueued = false;
    m_sessionEndHandler = nullptr;
    if (captureCoordinator) {
        captureCoordinator->unregisterEventSubscriptions();
        captureCoordinator->endScreenDetectCaptureSession();
    }
    hoverController->resetInFlightOnSessionEnd();
    removeLongScreenshotWheelHook();
    LongScreenshotWheelInjector::instance()->release();
    releaseCaptureInteractionState();
}

// Also called from the destructor and in the middle of a reset, so each step checks what it
// touches and can be repeated without harm.
void GraphicsScene::releaseCaptureInteractionState()
{
    if (hoverController)
        hoverController->hideHoverWindowFrame();
    if (QGraphicsItem* grabber = mouseGrabberItem())
        grabber->ungrabMouse();
    clearFocus();
    // Ungrabbing hands the mouse back to the item that held it before, which can be the cursor
    // proxy, so the grabber is looked up once more.
    if (cursorProxyWidget && items().contains(cursorProxyWidget) && cursorProxyWidget == mouseGrabberItem())
        cursorProxyWidget->ungrabMouse();
    for (QGraphicsView* view : views()) {
        if (!view) {
            qWarning() << "GraphicsScene: null view in views(), skip";
            continue;
        }
        // View, viewport, mask and native window can each let clicks through to the windows
        // beneath. All four are reset, since one left set would keep the view from getting its
        // input.
        view->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        view->viewport()->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        view->viewport()->unsetCursor();
        if (!view->mask().isEmpty())
            view->clearMask();
        // Null as long as the view has no native window of its own.
        if (QWindow* window = view->windowHandle())
            window->setFlag(Qt::WindowTransparentForInput, false);
    }
}

// The two steps belong together: wherever this class ends the detection session, it also resets
// the hover controller's in-flight state.
void GraphicsScene::endScreenDetectCaptureSession()
{
    if (captureCoordinator)
        captureCoordinator->endScreenDetectCaptureSession();
    hoverController->resetInFlightOnSessionEnd();
}

// Empties the scene of everything drawn. With fullReset the detection session, frozen desktop and
// shade go as well; without it they stay for a new selection. keepSelection, if given, is spared,
// and merely hidden if it is the current selection.
void GraphicsScene::clearCaptureSessionItems(bool fullReset, SelectAreaRectItem* keepSelection)
{
    // Remembers each view's own setting, so a view whose updates were already off stays off at the
    // end. The QPointer covers a view that is deleted in between.
    QList<QPair<QPointer<QWidget>, bool>> viewStates;
    for (QGraphicsView* view : views()) {
        if (!view)
            continue;
        viewStates.append({view, view->updatesEnabled()});
        view->setUpdatesEnabled(false);
    }
    releaseCaptureInteractionState();
    hoverController->invalidateHoverDetectionState();
    // Its steps refer to listed items, which are destroyed further down.
    moveHistory.clear();
    if (fullReset) {
        if (captureCoordinator)
            captureCoordinator->endScreenDetectCaptureSession();
        hoverController->resetInFlightOnSessionEnd();
    }
    clearSelection();
    QGraphicsItem* created = currentCreateItem;
    currentCreateItem = nullptr;
    // Has to be found out before the list is emptied. A listed item is destroyed by the loop
    // below, and destroying it again through this pointer would be a double delete.
    const bool createdListed = m_itemList.contains(created);
    longScreenshotActive = false;
    longScreenshotItem = nullptr;
    syncLongScreenshotEscapeShortcut();
    cancelHoverClick();
    hoverController->clearHoverWindowCandidates();
    hoverController->destroyHoverFrameArtifacts();

    // The loop walks a copy and the member is emptied first, so code that runs while an item is
    // destroyed sees an empty list and cannot disturb the iteration.
    const QList<QGraphicsItem*> drawn = m_itemList;
    m_itemList.clear();
    for (QGraphicsItem* item : drawn) {
        if (item && item != keepSelection)
            destroyGraphicsItem(item, this);
    }
    nextSerialNumber = 1;
    mosaicPenStrokeActive = false;
    eraserPenStrokeActive = false;
    clearMosaicPenStampItems();
    const QList<QGraphicsItem*> eraserStamps = eraserPenStampItems;
    eraserPenStampItems.clear();
    for (QGraphicsItem* stamp : eraserStamps) {
        if (stamp)
            destroyGraphicsItem(stamp, this);
    }
    // Comes after the list, the move history and the stamps have been emptied, so the state
    // announced is that of the cleared scene.
    notifyUndoAvailabilityChanged();
    // Catches an item that was still being drawn and had not reached the list. The scene's own
    // fixed items are excluded because they are reused or handled separately. Only addresses are
    // compared, since the item may already be gone.
    if (created && created != keepSelection && !createdListed && created != selectAreaRectItem
        && created != desktopPixmapItem && created != shadeItem && created != cursorProxyWidget
        && created != selectionSizeBadgeProxy && created != aspectRatioToolBarProxy)
        destroyGraphicsItem(created, this);

    if (selectAreaRectItem) {
        if (selectAreaRectItem == keepSelection) {
            selectAreaRectItem->hide();
        } else {
            SelectAreaRectItem* selection = selectAreaRectItem;
            selectAreaRectItem = nullptr;
            selection->teardownBeforeSceneRemoval(this);
            destroyGraphicsItem(selection, this);
        }
    }
    if (fullReset) {
        if (desktopPixmapItem)
            destroyGraphicsItem(desktopPixmapItem, this);
        if (shadeItem)
            destroyGraphicsItem(shadeItem, this);
        // Drops the frozen pixels too. The scene needs another captureDesktop before it can show
        // or publish a desktop again.
        desktopImage = QImage();
        desktop = DesktopSnapshot();
    }
    // The chrome's proxies are hidden and not destroyed, so the next selection can use them again.
    if (cursorProxyWidget)
        cursorProxyWidget->hide();
    if (selectionSizeBadgeProxy)
        selectionSizeBadgeProxy->hide();
    if (aspectRatioToolBarProxy)
        aspectRatioToolBarProxy->hide();
    aspectRatioToolBarOpen = false;
    currentAspectPreset = 0;
    cursorNudgeX = 0;
    cursorNudgeY = 0;
    setIsAllowDraw(StateMachine::Idle);
    setDrawType(StateMachine::Idle);
    // Orphan selections (never tracked, or left by a failed hand-over).
    for (QGraphicsItem* item : items(Qt::DescendingOrder)) {
        // Children normally stack above their parent, so topmost first visits them before the
        // selection they belong to is destroyed. The check of type() is what permits the
        // static_cast.
        if (item && item->type() == SelectAreaRectItem::Type && item != keepSelection && item != selectAreaRectItem) {
            static_cast<SelectAreaRectItem*>(item)->teardownBeforeSceneRemoval(this);
            destroyGraphicsItem(item, this);
        }
    }
    for (const auto& state : viewStates) {
        if (state.first)
            state.first->setUpdatesEnabled(state.second);
    }
}

void GraphicsScene::notifyScreenshotCompleted(const QString& exportAction, const QString& outputPath,
                                              const QString& unusableFolder)
{
    // Receivers get a non-empty action in every case: an empty one is reported as "copy".
    const QString action = exportAction.isEmpty() ? QStringLiteral("copy") : exportAction;
    qDebug() << "[Screenshot] completed" << "action=" << action << "path=" << outputPath << "source=" << m_captureSource;
    emit screenshotCompleted(m_captureSource, action, outputPath, unusableFolder);
}

// Like the other present methods, it only emits a signal. A null pixmap is logged and still passed
// on, and after prepareForSessionDestroy the blocked signal reaches no one.
void GraphicsScene::presentOcrResultWindow(const QPixmap& pixmap, const QList<QRect>& windows)
{
    qDebug() << "[Screenshot] OCR window requested" << "null=" << pixmap.isNull() << "size=" << pixmap.size()
             << "windows=" << windows;
    emit ocrWindowRequested(pixmap, windows);
}

// The list is built anew on each call and leaves out the windows of the scene's own views. Before
// the first capture desktopRect is empty, and the window system is not asked at all.
QList<QRectF> GraphicsScene::captureWindowFrames() const
{
    QList<QRectF> frames;
    if (desktopRect.isEmpty())
        return frames;
    const std::shared_ptr<NativeWindowSystem> system = NativeWindowSystemFactory::instance();
    for (const ScreenDetectNativeWindows::TopLevelFrame& frame : ScreenDetectNativeWindows::topLevelFrames(
             *system, desktopRect, currentScreenDetectScreens(), currentScreenDetectExcludedNativeWindows()))
        frames.append(frame.sceneRect);
    return frames;
}

void GraphicsScene::presentTableResultWindow(const QPixmap& pixmap)
{
    qDebug() << "[Screenshot] table window requested" << "null=" << pixmap.isNull() << "size=" << pixmap.size();
    emit tableWindowRequested(pixmap);
}

void GraphicsScene::presentFormulaResultWindow(const QPixmap& pixmap)
{
    qDebug() << "[Screenshot] formula window requested" << "null=" << pixmap.isNull() << "size=" << pixmap.size();
    emit formulaWindowRequested(pixmap);
}

void GraphicsScene::presentBarcodeResultWindow(const QPixmap& pixmap)
{
    qDebug() << "[Screenshot] barcode window requested" << "null=" << pixmap.isNull() << "size=" << pixmap.size();
    emit barcodeWindowRequested(pixmap);
}

void GraphicsScene::presentPinWindow(const QPixmap& pixmap, const QRect& globalRect)
{
    qInfo() << "[Screenshot] pin window requested" << "null=" << pixmap.isNull() << "size=" << pixmap.size()
            << "globalRect=" << globalRect;
    emit pinWindowRequested(pixmap, globalRect);
}

void GraphicsScene::presentImageEditWindow()
{
    qInfo() << "[Screenshot] image edit window requested";
    emit imageEditWindowRequested();
}

// Leaving the mode resets the rotation, the shade and the cache mode. The chrome hidden on
// entering is not brought back here and stays hidden until something else shows it.
void GraphicsScene::setImageEditPresentationActive(bool active)
{
    imageEditPresentationActive = active;
    if (!active)
        imageEditCanvasRotation = 0;
    if (shadeItem)
        shadeItem->setVisible(!active);
    if (desktopPixmapItem)
        desktopPixmapItem->setCacheMode(active ? QGraphicsItem::DeviceCoordinateCache : QGraphicsItem::NoCache);
    if (!active)
        return;
    // None of the overlay's chrome belongs on the canvas.
    if (captureChrome)
        captureChrome->hideCaptureCursorWidget();
    if (hoverController)
        hoverController->hideHoverWindowFrame();
    if (selectionSizeBadgeProxy)
        selectionSizeBadgeProxy->hide();
    if (aspectRatioToolBarProxy)
        aspectRatioToolBarProxy->hide();
    aspectRatioToolBarOpen = false;
}

void GraphicsScene::setImageEditCanvasRotation(int degrees)
{
    // The remainder keeps the sign of its left operand: 450 gives 90, while -90 gives -90 and
    // becomes 270 on the next line; -360 gives 0.
    const int r = degrees % 360;
    imageEditCanvasRotation = r < 0 ? r + 360 : r;
}

// False means there was nothing to copy. True means the copy was started, not that it succeeded.
bool GraphicsScene::copySelectionToClipboardAndFinish()
{
    if (!selectAreaRectItem || !selectAreaRectItem->hasSelection())
        return false;
    selectAreaRectItem->handleMainToolBarCopy();
    return true;
}

bool GraphicsScene::dismissOcrUiIfActive()
{
    // No recognition overlay lives on the selection yet, so Esc is never taken here.
    return false;
}

void GraphicsScene::toggleCursorColorFormat()
{
    captureChrome->toggleCursorColorFormat();
}

QString GraphicsScene::currentCursorColorText() const
{
    // The destructor drops the chrome before the remaining items, so a call made during that time
    // gets an empty text.
    return captureChrome ? captureChrome->currentCursorColorText() : QString();
}

void GraphicsScene::notifyCursorColorCopied()
{
    captureChrome->notifyCursorColorCopied();
}

bool GraphicsScene::cycleHoverWindowCandidate()
{
    return hoverController->cycleHoverWindowCandidate();
}

void GraphicsScene::showCaptureCursorWidget(const QPoint& globalPos)
{
    captureChrome->showCursorProxyWidget(globalPos);
}

void GraphicsScene::hideCaptureCursorWidget()
{
    captureChrome->hideCaptureCursorWidget();
}

void GraphicsScene::hideHoverWindowFrame()
{
    hoverController->hideHoverWindowFrame();
}

void GraphicsScene::publishScreenDetectCaptureSession()
{
    // This exit is also taken when the item is no longer in the scene or desktopRect is empty, as
    // before the first capture.
    if (!desktopPixmapItem || !items().contains(desktopPixmapItem) || desktopRect.isEmpty()) {
        qWarning() << "[Screenshot] publishScreenDetectCaptureSession aborted: desktopPixmapItem is null";
        return;
    }
    if (!captureCoordinator) {
        qWarning() << "[Screenshot] publishScreenDetectCaptureSession aborted: captureCoordinator is null";
        return;
    }
    // An image already in this format is passed on as a shared copy, without copying pixels.
    // Otherwise the conversion makes a new one with four bytes per pixel, 8294400 bytes for
    // 1920x1080.
    const QImage image = desktopImage.format() == QImage::Format_RGB32 ? desktopImage
                                                                        : desktopImage.convertToFormat(QImage::Format_RGB32);
    captureCoordinator->publishScreenDetectCaptureSession(image, desktopRect, currentScreenDetectScreens(),
                                                          currentScreenDetectExcludedNativeWindows());
}

QList<ScreenDetectScreenInfo> GraphicsScene::currentScreenDetectScreens() const
{
    QList<ScreenDetectScreenInfo> screens;
    // The same source that captureDesktop gives to the grab, so the rectangles are in the same
    // coordinates as desktopRect.
    for (const DesktopSnapshot::Screen& screen : DesktopSnapshot::applicationScreens())
        screens.append({screen.geometry, screen.devicePixelRatio});
    return screens;
}

// The overlay lies over the whole desktop, so without this list the detection could find the
// overlay itself at the cursor instead of the window below.
QList<quint64> GraphicsScene::currentScreenDetectExcludedNativeWindows() const
{
    QList<quint64> windows;
    // Drops zero ids and duplicates: a view that is its own top-level window yields the same id
    // twice below and is listed once.
    const auto add = [&windows](quint64 id) {
        if (id != 0 && !windows.contains(id))
            windows.append(id);
    };
    for (QGraphicsView* view : views()) {
        if (!view)
            continue;
        // Not the viewport's: asking for it would make the viewport a native child window,
        // which costs every repaint, and it lies inside the view's window anyway.
        add(view->winId());
        add(view->window()->winId());
    }
    return windows;
}

void GraphicsScene::requestRecorderStartFromSelection(const QRect& globalRect)
{
    if (!captureCoordinator) {
        qWarning() << "[Screenshot] recorder start aborted: captureCoordinator is null";
        return;
    }
    // The coordinator keeps the callback, which may run after the scene has been deleted.
    QPointer<GraphicsScene> guard(this);
    captureCoordinator->requestRecorderStartFromSelection(globalRect, [guard]() {
        if (!guard) {
            qWarning() << "[Screenshot] recorder bridge end aborted: scene destroyed";
            return;
        }
        // A copy for the same reason as in requestEndCaptureSession, but here the handler runs
        // directly and is not posted first.
        const std::function<void()> handler = guard->m_sessionEndHandler;
        if (!handler) {
            qWarning() << "[Screenshot] recorder bridge end aborted: session end handler is null";
            return;
        }
        handler();
    });
}

void GraphicsScene::requestRecorderStop()
{
    if (captureCoordinator)
        captureCoordinator->requestRecorderStop();
}

// Emits on a change only: from a new scene, the calls false, true, true, false send 2 and then 0.
void GraphicsScene::setRecorderRunning(bool running)
{
    if (running == m_recorderRunning)
        return;
    m_recorderRunning = running;
    emit recorderStateChanged(running ? 2 : 0, QString());
}

// Hands the coordinator's own event back to it; the queued connection made in init has moved it
// into the scene's event loop in between.
void GraphicsScene::deliverRecorderBridgeEvent(int state, QString message)
{
    if (captureCoordinator)
        captureCoordinator->dispatchRecorderBridgeEvent(state, message);
}

// Arrives through the queued connection, so the session that asked for the result may have ended
// by the time this runs.
void GraphicsScene::deliverHoverDetectionResult(ScreenDetectResult result)
{
    hoverController->deliverHoverDetectionResult(result);
}

void GraphicsScene::handleEvent(const Event& event)
{
    if (captureCoordinator)
        captureCoordinator->handleEvent(event);
}
