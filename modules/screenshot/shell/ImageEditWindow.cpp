/*
 * Runs the window in which a captured region is edited: a tool bar on top, a canvas view on the
 * scene, a floating host for option bars, and a status bar with size, zoom and rotation.
 * bindToolBar routes the tool bar's signals to the view (zoom, rotate, pan) or to the scene and
 * its selection (copy, save, undo, drawing). The scene is borrowed at first and owned only after
 * adoptOwnedScene; ownership decides whether closing destroys the scene or asks it to end the
 * capture session. The destructor, prepareForSessionDestroy and the owned branch of closeEvent
 * detach the view before the scene is released.
 */
#include "ImageEditWindow.h"

#include "GraphicsScene.h"
#include "GraphicsView.h"
#include "MainToolBar.h"
#include "RecognitionWindowChrome.h"
#include "ScreenshotLanguage.h"
#include "ScreenshotNonModal.h"
#include "SelectAreaRectItem.h"
#include "WindowOpeningSize.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const QColor kCanvasGrey(205, 205, 205);
const QColor kWhite(255, 255, 255);

// autoFillBackground paints the Window role; Base and Button get the same brush so that child
// parts drawn with those roles match. QPalette::All covers the active, inactive and disabled
// groups, so the colour stays when the window loses focus.
void applySolidBackground(QWidget* widget, const QColor& colour)
{
    if (!widget) {
        qWarning() << "[Screenshot] applySolidBackground aborted: widget is null";
        return;
    }
    widget->setAutoFillBackground(true);
    widget->setAttribute(Qt::WA_StyledBackground, true);
    QPalette palette = widget->palette();
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        palette.setBrush(QPalette::All, role, QBrush(colour));
    widget->setPalette(palette);
}

// A missing scene or selection gives a null rectangle, which the status bar shows as a size of 0 x
// 0.
QRectF selectionCrop(const GraphicsScene* scene)
{
    const SelectAreaRectItem* selection = scene ? scene->selectionItem() : nullptr;
    return selection ? selection->sceneSelectionRect() : QRectF();
}

} // namespace

// The scene is only borrowed here and may be null: the window is then still built completely, and
// a warning is logged in place of the scene hookup.
ImageEditWindow::ImageEditWindow(GraphicsScene* scene, QWidget* parent)
    : QMainWindow(parent)
    , m_scene(scene)
{
    setObjectName(QStringLiteral("imageEditWindow"));
    setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);
    setWindowModality(Qt::NonModal);
    ScreenshotNonModal::ignoreEscapeToClose(this);
    setAttribute(Qt::WA_StyledBackground, true);
    // Closing this window as the last visible one must not quit the application.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(ScreenshotLanguage::trSettings("imageEdit.title"));
    applyFeatureWindowIcon(this, QStringLiteral(":/resource/icons/toolbar/tool-image-edit.png"));
    setMinimumSize(640, 480);
    // 1281 x 875, or less on a smaller screen.
    resize(WindowOpeningSize::underPointer(QSize(1281, 875), QSize(640, 480)));
    // The rules match widgets by object name, so renaming a widget without changing its selector
    // here drops that styling without any error.
    setStyleSheet(QStringLiteral(
        "QMainWindow#imageEditWindow { background: rgb(205, 205, 205); }"
        "QToolBar#imageEditMainToolBar { background: rgb(255, 255, 255); border: none; spacing: 0px; padding: 0px; }"
        "QWidget#screenshotMainToolBar { background: rgb(255, 255, 255); }"
        "QWidget#imageEditStretch { background: rgb(255, 255, 255); }"
        "QWidget#imageEditSubBarHost { background: transparent; }"
        "QStatusBar#imageEditStatusBar { background: rgb(255, 255, 255); border: none; "
        "border-top: 1px solid rgb(229, 229, 229); min-height: 28px; }"
        "QLabel#imageEditStatusLabel { color: rgb(100, 116, 139); font-size: 12px; padding-left: 10px; }"));
    applySolidBackground(this, kCanvasGrey);

    m_toolBarContainer = new QToolBar(this);
    m_toolBarContainer->setObjectName(QStringLiteral("imageEditMainToolBar"));
    m_toolBarContainer->setMovable(false);
    m_toolBarContainer->setFloatable(false);
    m_toolBarContainer->setAllowedAreas(Qt::TopToolBarArea);
    // Keeps a right click from reaching QMainWindow's built-in menu, through which the user could
    // hide the tool bar.
    m_toolBarContainer->setContextMenuPolicy(Qt::PreventContextMenu);
    m_toolBarContainer->setStyleSheet(
        QStringLiteral("QToolBar { background: rgb(255, 255, 255); border: none; spacing: 0; padding: 0; }"));
    applySolidBackground(m_toolBarContainer, kWhite);
    addToolBar(Qt::TopToolBarArea, m_toolBarContainer);

    m_mainToolBar = new MainToolBar(m_toolBarContainer);
    m_mainToolBar->setChromeMode(MainToolBar::ChromeMode::ImageEdit);
    m_mainToolBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    applySolidBackground(m_mainToolBar, kWhite);

    // The tool strip fills the whole width of the window.
    auto* holder = new QWidget(m_toolBarContainer);
    applySolidBackground(holder, kWhite);
    auto* holderLayout = new QHBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->setSpacing(0);
    holderLayout->addWidget(m_mainToolBar, 1);
    holder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QAction* holderAction = m_toolBarContainer->addWidget(holder);
    if (QWidget* shown = m_toolBarContainer->widgetForAction(holderAction)) {
        shown->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        applySolidBackground(shown, kWhite);
    }

    m_canvasHost = new QWidget(this);
    m_canvasHost->setObjectName(QStringLiteral("imageEditCanvasHost"));
    applySolidBackground(m_canvasHost, kCanvasGrey);
    auto* canvasLayout = new QVBoxLayout(m_canvasHost);
    canvasLayout->setContentsMargins(0, 0, 0, 0);
    canvasLayout->setSpacing(0);
    m_canvasView = new GraphicsView(scene, m_canvasHost);
    m_canvasView->configureAsEmbeddedCanvas();
    m_canvasView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    canvasLayout->addWidget(m_canvasView, 1);
    const QPointer<ImageEditWindow> self(this);
    // The view may call back at any time while it lives, so the window is reached through a
    // guarded pointer. detachCanvasFromScene removes the callback again.
    m_canvasView->setCanvasViewChangedCallback([self] {
        if (self)
            self->refreshStatusBar();
    });

    // Floats over the canvas; the selection docks its option bars into it.
    m_subBarHost = new QWidget(m_canvasHost);
    m_subBarHost->setObjectName(QStringLiteral("imageEditSubBarHost"));
    m_subBarHost->setAttribute(Qt::WA_StyledBackground, true);
    m_subBarHost->setAutoFillBackground(false);
    m_subBarHost->hide();

    setCentralWidget(m_canvasHost);
    // Comes after the canvas view is created, because the first status text already reads that
    // view's zoom and rotation.
    setupStatusBar();
    bindToolBar();

    if (m_scene) {
        m_scene->setImageEditPresentationActive(true);
        if (SelectAreaRectItem* selection = m_scene->selectionItem()) {
            // The host and the tool bar must both exist by now, since the selection is handed
            // pointers to them.
            selection->setImageEditPresentation(m_subBarHost, m_mainToolBar);
            // The signal connected next reports later changes only, so the present undo state is
            // pushed once by hand.
            m_mainToolBar->setUndoEnabled(m_scene->hasUndoableItems());
            connect(m_scene, &GraphicsScene::undoAvailabilityChanged, m_mainToolBar, &MainToolBar::setUndoEnabled,
                    Qt::UniqueConnection);
        } else {
            qWarning() << "[Screenshot] ImageEditWindow: selection item is null";
        }
    } else {
        qWarning() << "[Screenshot] ImageEditWindow: scene is null";
    }
    centerOnCurrentScreen();
}

// The view is a child widget and is deleted later, by the base class destructor, so it can still
// be detached here. An owned scene is deleted at once. If closeEvent or prepareForSessionDestroy
// has already released it, there is nothing left to delete.
ImageEditWindow::~ImageEditWindow()
{
    if (m_canvasView)
        detachCanvasFromScene();
    releaseOwnedScene(false);
}

GraphicsScene* ImageEditWindow::scene() const
{
    return m_scene;
}

// From here on the window deletes the scene, so the caller must give up its own ownership. The
// view switches over first, so a different scene owned until now is no longer displayed when the
// reset deletes it.
void ImageEditWindow::adoptOwnedScene(GraphicsScene* scene)
{
    if (!scene) {
        qWarning() << "[Screenshot] ImageEditWindow adoptOwnedScene aborted: scene is null";
        return;
    }
    if (m_canvasView && m_canvasView->scene() != scene)
        m_canvasView->setScene(scene);
    m_scene = scene;
    // Resetting a unique_ptr to the pointer it already holds would delete the scene and keep a
    // dangling pointer, so adopting the same scene twice has to skip this.
    if (m_ownedScene.get() != scene)
        m_ownedScene.reset(scene);
    qDebug() << "[Screenshot] ImageEditWindow adopted standalone scene";
}

// Despite the name, an owned scene is destroyed, not handed back. A scene that is merely borrowed
// is left alive and only forgotten; m_scene is null afterwards in both cases.
void ImageEditWindow::releaseOwnedScene(bool deferDelete)
{
    if (!m_ownedScene) {
        m_scene = nullptr;
        return;
    }
    qInfo() << "[Screenshot] ImageEditWindow releasing owned scene" << "deferDelete=" << deferDelete;
    // Ownership is dropped before the scene prepares for its end, so a nested call to this method
    // during that step finds nothing owned and cannot delete the scene twice.
    GraphicsScene* scene = m_ownedScene.release();
    scene->prepareForSessionDestroy();
    m_scene = nullptr;
    // deleteLater waits for the event loop, so code of the scene that is still on the call stack
    // can return first. The destructor passes false and deletes directly.
    if (deferDelete)
        scene->deleteLater();
    else
        delete scene;
}

// Lets go of the scene without closing the window. A closeEvent that follows finds m_ending set
// and no scene, so it does not request the end of the session again.
void ImageEditWindow::prepareForSessionDestroy()
{
    m_ending = true;
    detachCanvasFromScene();
    releaseOwnedScene(true);
}

void ImageEditWindow::detachCanvasFromScene()
{
    if (!m_canvasView)
        return;
    // The callback goes first, so a view change caused by losing the scene cannot trigger a status
    // refresh halfway through the teardown.
    m_canvasView->setCanvasViewChangedCallback({});
    m_canvasView->setScene(nullptr);
}

void ImageEditWindow::setupStatusBar()
{
    // QMainWindow creates the bar on the first call of statusBar().
    QStatusBar* bar = statusBar();
    if (!bar) {
        qWarning() << "[Screenshot] setupStatusBar aborted: status bar is null";
        return;
    }
    bar->setObjectName(QStringLiteral("imageEditStatusBar"));
    bar->setSizeGripEnabled(true);
    applySolidBackground(bar, kWhite);
    m_statusLabel = new QLabel(bar);
    m_statusLabel->setObjectName(QStringLiteral("imageEditStatusLabel"));
    m_statusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bar->addWidget(m_statusLabel, 1);
    refreshStatusBar();
}

void ImageEditWindow::refreshStatusBar()
{
    if (!m_statusLabel) {
        qWarning() << "[Screenshot] refreshStatusBar aborted: status label is null";
        return;
    }
    // toAlignedRect rounds outward to whole pixels: a crop from x = 10.4 to 110.6 becomes 10 to
    // 111, shown as a width of 101. Negative sizes are shown as 0.
    const QRect crop = selectionCrop(m_scene).toAlignedRect();
    const QSize size(std::max(0, crop.width()), std::max(0, crop.height()));
    // Without a view the text falls back to rotation 0 and zoom 1.0.
    const int rotation = m_canvasView ? m_canvasView->canvasRotation() : 0;
    const double zoom = m_canvasView ? m_canvasView->canvasScale() : 1.0;
    m_statusLabel->setText(formatImageStatus(ScreenshotLanguage::trSettings("ui.imageStatus"), size, zoom, rotation));
}

// Wires the tool bar through three small factories, withScene, withView and rotate, which put the
// null checks in front of each action. Signals that carry arguments get their own lambdas, because
// the handlers built by the factories take none.
void ImageEditWindow::bindToolBar()
{
    if (!m_mainToolBar) {
        qWarning() << "[Screenshot] ImageEditWindow bindToolBar aborted: toolbar is null";
        return;
    }
    const QPointer<ImageEditWindow> self(this);
    // Each action reaches the window and its scene only while both still exist.
    auto withScene = [self](const char* what, auto&& action) {
        // Only the pointer in what is captured, not the text, so it must be a string literal or
        // something else that outlives the connection.
        return [self, what, action] {
            if (!self || !self->m_scene) {
                qWarning().noquote()
                    << QStringLiteral("[Screenshot] ImageEditWindow %1 aborted: window or scene is null").arg(QLatin1String(what));
                return;
            }
            action(self->m_scene.data());
        };
    };
    auto withView = [self](auto&& action) {
        // Unlike withScene and rotate, a missing view is skipped here without a log entry.
        return [self, action] {
            if (self && self->m_canvasView)
                action(self->m_canvasView);
        };
    };
    // Positive degrees turn clockwise. The scene receives the rotation read back from the view
    // after the turn, not the step of 90, so both hold the same value even after several turns.
    auto rotate = [self](const char* what, int degrees) {
        return [self, what, degrees] {
            if (!self || !self->m_canvasView) {
                qWarning().noquote() << QStringLiteral("[Screenshot] ImageEditWindow %1 aborted: window or canvas view is null")
                                            .arg(QLatin1String(what));
                return;
            }
            self->m_canvasView->rotateCanvas(degrees);
            if (self->m_scene)
                self->m_scene->setImageEditCanvasRotation(self->m_canvasView->canvasRotation());
        };
    };

    connect(m_mainToolBar, &MainToolBar::closeRequested, this, [self] {
        if (self)
            self->close();
    });
    connect(m_mainToolBar, &MainToolBar::copySelectionRequested, this,
            withScene("copySelectionRequested", [](GraphicsScene* scene) {
                if (SelectAreaRectItem* selection = scene->selectionItem())
                    selection->handleMainToolBarCopy();
            }));
    connect(m_mainToolBar, &MainToolBar::saveSelectionRequested, this,
            withScene("saveSelectionRequested", [](GraphicsScene* scene) {
                if (SelectAreaRectItem* selection = scene->selectionItem())
                    selection->handleMainToolBarSave();
            }));
    connect(m_mainToolBar, &MainToolBar::undoRequested, this,
            withScene("undoRequested", [](GraphicsScene* scene) { scene->undoLastDrawItem(); }));
    connect(m_mainToolBar, &MainToolBar::drawModeRequested, this, [self](int isAllowDraw, int drawType) {
        if (!self || !self->m_scene) {
            qWarning() << "[Screenshot] ImageEditWindow drawModeRequested aborted: window or scene is null";
            return;
        }
        self->m_scene->requestDrawMode(isAllowDraw, drawType);
    });
    // The two zoom factors are reciprocal: 0.8 * 1.25 = 1, so one step out followed by one step in
    // cancel each other.
    connect(m_mainToolBar, &MainToolBar::canvasZoomOutRequested, this,
            withView([](GraphicsView* view) { view->zoomCanvasBy(0.8); }));
    connect(m_mainToolBar, &MainToolBar::canvasZoomInRequested, this,
            withView([](GraphicsView* view) { view->zoomCanvasBy(1.25); }));
    connect(m_mainToolBar, &MainToolBar::canvasOriginalSizeRequested, this,
            withView([](GraphicsView* view) { view->resetCanvasToOriginalSize(); }));
    connect(m_mainToolBar, &MainToolBar::canvasRotateCcwRequested, this, rotate("canvasRotateCcwRequested", -90));
    connect(m_mainToolBar, &MainToolBar::canvasRotateCwRequested, this, rotate("canvasRotateCwRequested", 90));
    connect(m_mainToolBar, &MainToolBar::canvasPanToggled, this, [self](bool checked) {
        if (self && self->m_canvasView)
            self->m_canvasView->setCanvasPanEnabled(checked);
    });
}

// Works on the frame, so the title bar counts as far as the frame is already known. With an area
// of 1920 x 1040 at the origin and a frame of 1281 x 875, the centre is (959, 519) and the window
// moves to (319, 82).
void ImageEditWindow::centerOnCurrentScreen()
{
    const QRect area = WindowOpeningSize::availableAreaUnderPointer();
    if (area.isEmpty()) {
        qWarning() << "[Screenshot] ImageEditWindow centerOnCurrentScreen aborted: no screen available";
        return;
    }
    QRect frame = frameGeometry();
    frame.moveCenter(area.center());
    move(frame.topLeft());
}

void ImageEditWindow::fitCanvasToSelection()
{
    if (!m_canvasView || !m_scene) {
        qWarning() << "[Screenshot] fitCanvasToSelection aborted: view or scene is null";
        return;
    }
    if (!m_scene->selectionItem()) {
        qWarning() << "[Screenshot] fitCanvasToSelection aborted: selection is null";
        return;
    }
    const QRectF crop = selectionCrop(m_scene);
    // Written as a negated test so that a NaN size is refused as well; comparing with <= 0 would
    // let it pass.
    if (!(crop.width() > 0 && crop.height() > 0)) {
        qWarning() << "[Screenshot] fitCanvasToSelection aborted: empty crop";
        return;
    }
    m_canvasView->fitEmbeddedCanvas(crop);
    // The scene is told to start again at rotation 0, which also replaces whatever an earlier turn
    // had recorded there.
    m_scene->setImageEditCanvasRotation(0);
}

// The selection lays out its bars first, because layoutSubBarOverlay then reads the host's
// visibility and height, which that step may have changed.
void ImageEditWindow::relayoutSubToolBar()
{
    if (m_scene) {
        if (SelectAreaRectItem* selection = m_scene->selectionItem())
            selection->flushOverlayLayout();
    }
    layoutSubBarOverlay();
}

void ImageEditWindow::layoutSubBarOverlay()
{
    if (!m_subBarHost || !m_canvasHost)
        return;
    // A host that is not visible collapses to height 0, while a visible one keeps its height but
    // never less than 1. On a canvas 1281 wide, a visible host 40 tall gets the geometry (0, 0,
    // 1281, 40).
    const int height = m_subBarHost->isVisible() ? std::max(1, m_subBarHost->height()) : 0;
    m_subBarHost->setGeometry(0, 0, m_canvasHost->width(), height);
    // The host and the canvas view are siblings, so the host has to be raised to stay on top of
    // the view.
    m_subBarHost->raise();
}

void ImageEditWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    relayoutSubToolBar();
    // Later show events, such as those after minimizing, stop here and so keep the zoom and
    // rotation the user has chosen.
    if (m_firstShown)
        return;
    m_firstShown = true;
    // Fitting waits for the first show, when the layout has given the view its real size; in the
    // constructor it would be computed from a provisional one.
    fitCanvasToSelection();
    if (m_canvasView)
        m_canvasView->setFocus(Qt::OtherFocusReason);
}

void ImageEditWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    relayoutSubToolBar();
}

// Closing takes one of two paths. A window that owns its scene tears down scene and window by
// itself; one that borrows it asks the scene to end the running capture session and leaves
// deletion to others.
void ImageEditWindow::closeEvent(QCloseEvent* event)
{
    if (m_ownedScene) {
        m_ending = true;
        detachCanvasFromScene();
        releaseOwnedScene(true);
        QMainWindow::closeEvent(event);
        // The shell keeps delete-on-close off; a window that owns its capture goes with it.
        deleteLater();
        return;
    }
    if (!m_ending && m_scene) {
        // Set before the request, because ending the session may lead back into this window; a
        // nested close then does not send the request a second time.
        m_ending = true;
        m_scene->requestEndCaptureSession();
    }
    QMainWindow::closeEvent(event);
}
