#include "GraphicsView.h"

#include "CaptureStartTrace.h"
#include "GraphicsScene.h"
#include <ScreenshotTranslucency.h>
#include "SerialNumberItem.h"
#include "TextItem.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QKeyEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QScrollBar>
#include <QTextEdit>
#include <QWindow>

namespace {

void resetViewScrollBars(QGraphicsView* view)
{
    if (!view) {
        qWarning() << "[Screenshot] resetViewScrollBars aborted: view is null";
        return;
    }
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->minimum());
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->minimum());
}

bool focusIsInTextEdit()
{
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (qobject_cast<QTextEdit*>(w))
            return true;
    }
    return false;
}

} // namespace

GraphicsView::GraphicsView(QGraphicsScene* scene, QWidget* parent)
    : QGraphicsView(scene, parent)
{
    init();
}

GraphicsView::~GraphicsView()
{
    qDebug() << "virtual GraphicsView::~GraphicsView()";
}

void GraphicsView::init()
{
    if (!parentWidget()) {
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        // The overlay paints the frozen desktop over all of itself. Without a compositor a
        // translucent window only costs: the server composites it and Qt clears it per repaint.
        const bool translucent = screenshotTranslucencyAvailable();
        setAttribute(Qt::WA_TranslucentBackground, translucent);
        if (translucent) {
            viewport()->setAttribute(Qt::WA_OpaquePaintEvent, false);
            setStyleSheet(QStringLiteral("background: transparent;"));
            viewport()->setStyleSheet(QStringLiteral("background: transparent;"));
        } else {
            // The viewport covers the whole window: neither paints a background under it (a
            // transparent style sheet background would make both paint one).
            setAttribute(Qt::WA_OpaquePaintEvent);
            viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
        }
    }
    setWindowIcon(QIcon(QStringLiteral(":/resource/app.ico")));
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // The overlay draws every pixmap at its own size on a screen without scaling, where
    // smoothing changes no pixel; with it on, Qt blends translucent images span by span (and on
    // its thread pool) instead of copying rows.
    if (!parentWidget() && devicePixelRatio() == 1)
        setRenderHint(QPainter::SmoothPixmapTransform, false);

    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    setFrameStyle(0);
    setMouseTracking(true);
    // The scene is exactly the desktop: no centring, no margins.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

GraphicsScene* GraphicsView::captureScene() const
{
    return dynamic_cast<GraphicsScene*>(scene());
}

void GraphicsView::setViewRect(const QRect& rect)
{
    GraphicsScene* s = captureScene();
    setUpdatesEnabled(false);
    setGeometry(rect);
    if (s) {
        s->setIsAllowDraw(StateMachine::AllowDraw);
        s->setDrawType(StateMachine::SelectArea);
    }
    setWindowOpacity(0);
    CaptureStartTrace::mark("view geometry set");
    show();
    CaptureStartTrace::mark("view show() returned");
    if (QWindow* window = windowHandle())
        window->setTransientParent(nullptr);
    raise();
    setUpdatesEnabled(true);
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
    resetViewScrollBars(this);
    if (s) {
        s->update(QRectF());
        viewport()->update();
        s->finishCaptureViewSetup();
    } else {
        viewport()->update();
    }
    setWindowOpacity(1);
    raise();
    activateWindow();
}

void GraphicsView::paintEvent(QPaintEvent* event)
{
    if (GraphicsScene* s = captureScene(); s && s->isViewPaintBlocked())
        return;
    CaptureStartTrace::mark("first paint begins");
    paintRectByRect(event);
    CaptureStartTrace::finish("first paint done");
}

void GraphicsView::paintRectByRect(QPaintEvent* event)
{
    // Through a clip of several rectangles Qt's raster engine blends span by span and hands
    // every blend of more than about a hundred rows to its thread pool. A hover repaint is a few
    // window-sized rectangles, for which waking the pool costs more than the drawing; under a
    // clip of one rectangle images are copied row by row on this thread.
    const QRegion region = event->region();
    QPaintEngine* engine = nullptr;
    QRegion deviceClip;
    if (region.rectCount() > 1 && devicePixelRatio() == 1) {
        QPainter probe(viewport());
        engine = probe.paintEngine();
        if (engine)
            deviceClip = engine->systemClip();
    }
    const QPoint offset = deviceClip.boundingRect().topLeft() - region.boundingRect().topLeft();
    if (!engine || deviceClip != region.translated(offset)) {
        QGraphicsView::paintEvent(event);
        return;
    }
    for (const QRect& rect : region) {
        engine->setSystemClip(QRegion(rect.translated(offset)));
        QPaintEvent part(rect);
        QGraphicsView::paintEvent(&part);
    }
    engine->setSystemClip(deviceClip);
}

void GraphicsView::wheelEvent(QWheelEvent* event)
{
    if (handleCanvasWheel(event))
        return;
    if (GraphicsScene* s = captureScene())
        s->handleLongScreenshotWheel(event);
    QGraphicsView::wheelEvent(event);
}

void GraphicsView::keyPressEvent(QKeyEvent* event)
{
    GraphicsScene* s = captureScene();
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        if (s && s->dismissOcrUiIfActive()) {
            event->accept();
            return;
        }
        // The image-editing window keeps its unsaved annotations: Esc does nothing there.
        if (embeddedCanvas || (s && s->imageEditPresentationActive)) {
            event->accept();
            return;
        }
        hide();
        if (s) {
            s->requestEndCaptureSession();
        } else if (scene()) {
            scene()->clearSelection();
            scene()->update();
        }
        QGraphicsView::keyPressEvent(event);
        return;
    }
    // Right after a marker is placed its label editor is open: with nothing typed, Ctrl+Z takes
    // the marker back, as it would with the tool's next press.
    if (s && event->matches(QKeySequence::Undo) && s->closeEmptyMarkerLabelEditor()) {
        if (s->undoLastDrawItem())
            qInfo() << "[Screenshot] draw item undone via Ctrl+Z from an empty marker label";
        event->accept();
        return;
    }
    if (focusIsInTextEdit() || (s && s->isAnnotationTextEditing())) {
        QGraphicsView::keyPressEvent(event);
        return;
    }
    if (key == Qt::Key_Shift) {
        if (s && !embeddedCanvas)
            s->toggleCursorColorFormat();
        QGraphicsView::keyPressEvent(event);
        return;
    }
    if (s && event->matches(QKeySequence::Copy)) {
        if (s->copySelectionToClipboardAndFinish()) {
            qInfo() << "[Screenshot] selection copied via Ctrl+C";
            event->accept();
            return;
        }
        const QString colorText = s->currentCursorColorText();
        if (!colorText.isEmpty()) {
            QApplication::clipboard()->setText(colorText, QClipboard::Clipboard);
            s->notifyCursorColorCopied();
            qInfo() << "[Screenshot] cursor color copied via Ctrl+C";
            event->accept();
            return;
        }
        QGraphicsView::keyPressEvent(event);
        return;
    }
    if (s && event->matches(QKeySequence::Undo)) {
        if (s->undoLastDrawItem())
            qInfo() << "[Screenshot] draw item undone via Ctrl+Z";
        event->accept();
        return;
    }
    if (s && key == Qt::Key_Tab) {
        if (s->cycleHoverWindowCandidate()) {
            event->accept();
            return;
        }
        QGraphicsView::keyPressEvent(event);
        return;
    }
    if (s && (key == Qt::Key_Backspace || key == Qt::Key_Delete)) {
        for (QGraphicsItem* item : s->items(Qt::DescendingOrder)) {
            const bool consumed = (item->type() == TextItem::Type && static_cast<TextItem*>(item)->handleEditDeleteKey(key))
                || (item->type() == SerialNumberItem::Type
                    && static_cast<SerialNumberItem*>(item)->handleEditDeleteKey(key));
            if (consumed) {
                event->accept();
                return;
            }
        }
        if (s->deleteSelectedItems()) {
            event->accept();
            return;
        }
        QGraphicsView::keyPressEvent(event);
        return;
    }
    if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down) {
        const int step = (event->modifiers() & Qt::ShiftModifier) ? 10 : 1;
        QPoint pos = QCursor::pos();
        if (key == Qt::Key_Left)
            pos.rx() -= step;
        else if (key == Qt::Key_Right)
            pos.rx() += step;
        else if (key == Qt::Key_Up)
            pos.ry() -= step;
        else
            pos.ry() += step;
        QCursor::setPos(pos);
        resetViewScrollBars(this);
        if (s)
            s->showCaptureCursorWidget(pos);
        event->accept();
        return;
    }
    QGraphicsView::keyPressEvent(event);
}
