// The selection's tool bars: creation after the selection is drawn, placement next to it,
// and the coalesced layout while it is dragged.
#include "SelectAreaRectItem.h"

#include "AnnotationToolBarHost.h"
#include "GraphicsScene.h"
#include "MainToolBar.h"
#include "MosaicToolBar.h"
#include "RectToolBar.h"
#include "SelectionToolBarPlacement.h"
#include "SerialToolBar.h"
#include "TextItem.h"
#include "TextToolBar.h"

#include <QGraphicsProxyWidget>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>

namespace {

// Caps timed layouts at about 60 a second (1000 / 16 = 62.5).
constexpr int kLayoutIntervalMs = 16;

// Ties an option bubble to its proxy and to the button it belongs to. The bar or the proxy may be
// null, so users of a slot check the one they need.
struct BubbleSlot
{
    OptionBubbleBar* bar;
    QGraphicsProxyWidget* proxy;
    // A member pointer rather than a number, so the same slot can be asked of the selection's own
    // bar or of the image-edit window's bar.
    qreal (MainToolBar::*center)() const;
    bool centred; // centred under its button instead of starting at the bar's left edge
};

// Layout order: rectangle, ellipse, arrow, text, marker, mosaic, eraser, pen.
QList<BubbleSlot> bubbleSlots(const AnnotationToolStyle& s)
{
    // The positions are relied on by index: updateToolBar() lists its targets and active tools in
    // this same order and uses 7 for the pen. A slot that is moved or added has to be matched
    // there.
    return {
        {s.rectToolBar, s.rectToolBarProxyWidget, &MainToolBar::rectButtonCenterX, false},
        {s.ellipseToolBar, s.ellipseToolBarProxyWidget, &MainToolBar::ellipseButtonCenterX, false},
        {s.arrowToolBar, s.arrowToolBarProxyWidget, &MainToolBar::arrowButtonCenterX, false},
        {s.textToolBar, s.textToolBarProxyWidget, &MainToolBar::textButtonCenterX, false},
        {s.serialToolBar, s.serialToolBarProxyWidget, &MainToolBar::serialButtonCenterX, true},
        {s.mosaicToolBar, s.mosaicToolBarProxyWidget, &MainToolBar::mosaicButtonCenterX, true},
        {s.eraserToolBar, s.eraserToolBarProxyWidget, &MainToolBar::eraserButtonCenterX, true},
        {s.penToolBar, s.penToolBarProxyWidget, &MainToolBar::penButtonCenterX, false},
    };
}

// A null item is ignored, so proxies that do not exist can be passed in without a check.
void setVisibleIfDifferent(QGraphicsItem* item, bool visible)
{
    if (item && item->isVisible() != visible)
        item->setVisible(visible);
}

// Moving a proxy repaints it; an idle pass moves nothing.
bool samePoint(const QPointF& a, const QPointF& b)
{
    // The tolerance absorbs rounding left by mapping positions to the scene and back, which an
    // exact comparison would take for a move.
    return qAbs(a.x() - b.x()) < 1e-6 && qAbs(a.y() - b.y()) < 1e-6;
}

} // namespace

QWidget* SelectAreaRectItem::mainToolBarWidget() const
{
    return m_ownMainToolBar;
}

MainToolBar* SelectAreaRectItem::mainToolBar() const
{
    // The image-edit bar wins while it is set; otherwise the selection's own bar answers.
    // mainToolBarWidget() above ignores the image-edit bar.
    return m_imageEditToolBar ? m_imageEditToolBar.data() : m_ownMainToolBar;
}

// Only swaps the pointer and runs no layout. Null makes mainToolBar() fall back to the selection's
// own bar.
void SelectAreaRectItem::setImageEditToolBar(MainToolBar* bar)
{
    m_imageEditToolBar = bar;
}

void SelectAreaRectItem::ensureRectToolBarCreated() { m_toolBarHost->ensureRectToolBarCreated(); }
void SelectAreaRectItem::ensureEllipseToolBarCreated() { m_toolBarHost->ensureEllipseToolBarCreated(); }
void SelectAreaRectItem::ensureArrowToolBarCreated() { m_toolBarHost->ensureArrowToolBarCreated(); }
void SelectAreaRectItem::ensurePenToolBarCreated() { m_toolBarHost->ensurePenToolBarCreated(); }
void SelectAreaRectItem::ensureTextToolBarCreated() { m_toolBarHost->ensureTextToolBarCreated(); }
void SelectAreaRectItem::ensureSerialToolBarCreated() { m_toolBarHost->ensureSerialToolBarCreated(); }
void SelectAreaRectItem::ensureMosaicToolBarCreated() { m_toolBarHost->ensureMosaicToolBarCreated(); }
void SelectAreaRectItem::ensureEraserToolBarCreated() { m_toolBarHost->ensureEraserToolBarCreated(); }

// Creates the bars, connects the selection's own bar to the scene, makes the selection movable and
// lays everything out. It can run again for the same bar, because each connection is either unique
// or dropped before it is made anew.
void SelectAreaRectItem::completeCreateEvent()
{
    m_toolBarHost->ensureToolBarsCreated();
    if (m_mainToolBarProxy)
        m_mainToolBarProxy->show();
    GraphicsScene* s = graphicsScene();
    if (s && m_ownMainToolBar) {
        m_ownMainToolBar->setUndoEnabled(s->hasUndoableItems());
        // The unique flag keeps a repeated call from doubling this connection. It does not work
        // for lambdas, so the recorder connection below is kept in a handle and removed
        // explicitly.
        QObject::connect(s, &GraphicsScene::undoAvailabilityChanged, m_ownMainToolBar, &MainToolBar::setUndoEnabled,
                         Qt::UniqueConnection);
        // The stored handle is dropped first, then whatever else links the scene's recorder signal
        // to this bar, so a state change is handled once.
        disconnectRecorderState();
        QObject::disconnect(s, &GraphicsScene::recorderStateChanged, m_ownMainToolBar, nullptr);
        const QPointer<MainToolBar> bar(m_ownMainToolBar);
        // The states that reach an open capture are those of a recording it did not start: one
        // started elsewhere runs, and Record would only meet it.
        m_ownMainToolBar->setRecordBlocked(s->recorderRunning());
        // State 0 unblocks Record and every other state blocks it. The bar is also the context
        // object, so the connection ends with it.
        m_recorderStateConnection =
            QObject::connect(s, &GraphicsScene::recorderStateChanged, m_ownMainToolBar, [bar](int state, const QString&) {
                if (bar)
                    bar->setRecordBlocked(state != 0);
            });
    }
    syncSelectionHandlesVisibility();
    // The handles are not made draggable here during a long screenshot.
    if (!longScreenshotActive) {
        for (int i = 0; i < m_dragHandles.size(); ++i) {
            if (!m_dragHandles[i]) {
                qWarning() << "[Screenshot][SelectAreaRectItem] null drag handle at index" << i;
                continue;
            }
            m_dragHandles[i]->setIsAllowDrag(StateMachine::DragAllowed);
        }
    }
    setFlag(QGraphicsItem::ItemIsMovable, true);
    // Laid out at once instead of through the timer, so the bars are already in place when this
    // returns.
    flushOverlayLayout();
}

// Hides the bars but keeps them, after resetting the Record button and the tool choice so that the
// next selection does not start with the old state.
void SelectAreaRectItem::hideToolBarsForReuse()
{
    if (m_ownMainToolBar) {
        m_ownMainToolBar->resetRecordButtonState();
        m_ownMainToolBar->cancelSelect(nullptr);
    }
    setVisibleIfDifferent(m_mainToolBarProxy, false);
    for (const BubbleSlot& slot : bubbleSlots(toolStyle))
        setVisibleIfDifferent(slot.proxy, false);
}

void SelectAreaRectItem::disconnectRecorderState()
{
    if (m_recorderStateConnection)
        QObject::disconnect(m_recorderStateConnection);
    // Clearing the handle makes a second call do nothing.
    m_recorderStateConnection = {};
}

// Creates the single-shot timer on first use; later calls return at once. The timeout lambda
// captures this without a context object, so it looks at the alive token before it touches a
// member.
void SelectAreaRectItem::ensureToolBarLayoutTimer()
{
    if (m_layoutTimer)
        return;
    m_layoutTimer = std::make_unique<QTimer>();
    m_layoutTimer->setSingleShot(true);
    m_layoutTimer->setInterval(kLayoutIntervalMs);
    const QWeakPointer<int> alive = m_layoutAliveToken.toWeakRef();
    QObject::connect(m_layoutTimer.get(), &QTimer::timeout, [this, alive] {
        if (!alive.toStrongRef())
            return;
        // Cleared before the layout runs, so a request made during updateToolBar() stays marked as
        // pending.
        m_layoutPending = false;
        if (!m_toolBarsDestroyed)
            updateToolBar();
    });
}

// Drops a queued layout without running it; flushOverlayLayout() does the work itself right
// afterwards.
void SelectAreaRectItem::stopToolBarLayoutTimer()
{
    if (m_layoutTimer)
        m_layoutTimer->stop();
    m_layoutPending = false;
}

// Merges bursts of requests into one layout.
void SelectAreaRectItem::scheduleToolBarLayout()
{
    if (m_toolBarsDestroyed)
        return;
    ensureToolBarLayoutTimer();
    m_layoutPending = true;
    // A running timer is not restarted. Requests at 0, 5 and 10 ms share one layout at about 16
    // ms, whereas restarting would put the layout off for as long as a drag keeps sending
    // requests.
    if (!m_layoutTimer->isActive())
        m_layoutTimer->start();
}

// The cheap variant for a selection in motion: the handles follow at once and the tool bars follow
// with the timer.
void SelectAreaRectItem::refreshOverlayLayout()
{
    updateDragItem();
    m_lastLaidOutRect = rect();
    scheduleToolBarLayout();
}

// The immediate variant. The timer is stopped first, so the layout done here is not repeated a
// moment later by a queued one.
void SelectAreaRectItem::flushOverlayLayout()
{
    stopToolBarLayoutTimer();
    updateDragItem();
    if (!m_toolBarsDestroyed)
        updateToolBar();
    m_lastLaidOutRect = rect();
}

// Picks at most one bubble to show, then either docks the bubbles in the image-edit window or
// places the main bar and arranges the bubbles around it. Once the tool bars are destroyed it does
// nothing.
void SelectAreaRectItem::updateToolBar()
{
    if (m_toolBarsDestroyed)
        return;
    if (longScreenshotActive)
        updateLongScreenshotToolBarPosition();
    const AnnotationToolStyle& s = toolStyle;
    const QList<BubbleSlot> bubbles = bubbleSlots(s);
    // Targets win over chosen tools; the pen's target comes after the others.
    int chosen = -1;
    // In a long screenshot chosen stays -1, which hides every bubble.
    if (!longScreenshotActive) {
        const bool targeted[] = {s.rectTarget != nullptr,   s.ellipseTarget != nullptr, s.arrowTarget != nullptr,
                                 s.textTarget != nullptr,   s.serialTarget != nullptr,  s.mosaicTarget != nullptr};
        // Covers slots 0 to 5. The eraser in slot 6 has no target. With a targeted text and an
        // active rectangle tool, chosen becomes 3 here and the tool loop below is skipped.
        for (int i = 0; i < 6 && chosen < 0; ++i) {
            if (targeted[i])
                chosen = i;
        }
        if (chosen < 0 && s.penTarget)
            chosen = 7;
        const bool active[] = {s.rectToolActive,   s.ellipseToolActive, s.arrowToolActive,  s.textToolActive,
                               s.serialToolActive, s.mosaicToolActive,  s.eraserToolActive, s.penToolActive};
        for (int i = 0; i < 8 && chosen < 0; ++i) {
            if (active[i])
                chosen = i;
        }
    }
    // Image editing ends here: the bubbles are docked as ordinary widgets, so neither the scene
    // placement nor the scene notification below applies.
    if (m_imageEditPresentation) {
        setVisibleIfDifferent(m_mainToolBarProxy, false);
        for (int i = 0; i < bubbles.size(); ++i) {
            if (!bubbles[i].bar)
                continue;
            // The 20 used without a bar cancels the 20 that placeImageEditSubToolBar() subtracts,
            // so the bubble starts at x 0.
            const qreal center = m_imageEditToolBar ? (m_imageEditToolBar->*bubbles[i].center)() : 20;
            placeImageEditSubToolBar(bubbles[i].bar, bubbles[i].proxy, i == chosen, center);
        }
        return;
    }
    // Visibility has to be settled before placeBubbles(), which leaves room for the earlier
    // bubbles that are visible.
    for (int i = 0; i < bubbles.size(); ++i)
        setVisibleIfDifferent(bubbles[i].proxy, i == chosen);
    setVisibleIfDifferent(m_mainToolBarProxy, !longScreenshotActive);

    bool above = false;
    if (m_mainToolBarProxy && !longScreenshotActive) {
        // A text typed past the selection's edge is kept in sight like the selection itself.
        const QRectF sel = mapRectToScene(rect().normalized()).united(editedTextSceneRect());
        // Measured over all existing bubbles and not just the shown one, so choosing another tool
        // does not change the room reserved and make the main bar jump.
        double tallest = 0;
        for (const BubbleSlot& slot : bubbles) {
            if (slot.proxy)
                tallest = std::max(tallest, slot.proxy->size().height());
        }
        SelectionToolBarPlacement::Result placed;
        if (scene()) {
            placed = SelectionToolBarPlacement::placeMainToolBar(sel, m_mainToolBarProxy->size(), tallest,
                                                                toolBarBounds());
        } else {
            placed.position = QPointF(sel.right() - m_mainToolBarProxy->size().width(),
                                      sel.bottom() + SelectionToolBarPlacement::kToolBarGap);
        }
        above = placed.bubblesAbove();
        // The placement is in scene coordinates, but the proxy is positioned in this item's
        // coordinates.
        const QPointF local = mapFromScene(placed.position);
        if (!samePoint(m_mainToolBarProxy->pos(), local))
            m_mainToolBarProxy->setPos(local);
    }
    placeBubbles(above);
    // Told after the bar and bubbles have moved, so the scene finds their final positions.
    if (GraphicsScene* gs = graphicsScene())
        gs->selectAreaChangeEvent();
    if (longScreenshotActive) {
        updateLongPreviewPosition();
        updateLongScreenshotToolBarPosition();
    }
}

// Returns the box of the text being edited and, as a side effect, keeps the layout subscribed to
// that text's editor. An empty result leaves the selection unchanged when the caller unites the
// two.
QRectF SelectAreaRectItem::editedTextSceneRect()
{
    TextItem* text = toolStyle.textTarget;
    // Followed from the moment it is targeted (a new text is targeted before it joins the scene):
    // its editor's box grows with the text and an input method's composition, and hides when
    // the text is done.
    QTextEdit* editor = text ? text->editor() : nullptr;
    if (m_followedTextEditor != editor) {
        // Destroying the context object cuts both connections to the previous editor, so its box
        // no longer triggers layouts.
        m_followedTextContext.reset();
        m_followedTextEditor = editor;
        if (QGraphicsProxyWidget* box = editor ? editor->graphicsProxyWidget() : nullptr) {
            m_followedTextContext = std::make_unique<QObject>();
            const QWeakPointer<int> alive = m_layoutAliveToken.toWeakRef();
            // Schedules instead of laying out directly. The box can change with each key press,
            // and this function itself runs inside a layout.
            const auto relayout = [this, alive] {
                if (alive.toStrongRef())
                    scheduleToolBarLayout();
            };
            QObject::connect(box, &QGraphicsWidget::geometryChanged, m_followedTextContext.get(), relayout);
            QObject::connect(box, &QGraphicsObject::visibleChanged, m_followedTextContext.get(), relayout);
        }
    }
    // A text that has not joined this scene, or is no longer being edited, does not widen the
    // area.
    if (!text || text->scene() != scene() || !text->isEditing())
        return {};
    return text->sceneBoundingRect();
}

// The area the bars must stay in: the part of the scene on the selection's screen. Without a
// desktop snapshot it is the whole scene, and without a scene it is empty.
QRectF SelectAreaRectItem::toolBarBounds() const
{
    if (!scene())
        return {};
    const QRectF sceneRect = scene()->sceneRect();
    const GraphicsScene* s = graphicsScene();
    if (!s || s->desktopSnapshot().isNull())
        return sceneRect;
    QList<QRect> screens;
    for (const DesktopSnapshot::Screen& screen : s->desktopSnapshot().screens())
        screens.append(screen.geometry);
    return SelectionToolBarPlacement::selectionScreen(mapRectToScene(rect().normalized()), screens, sceneRect)
        .intersected(sceneRect);
}

// Stacks the bubbles on the side of the main bar given by above. Positions are in item coordinates
// but the limits are in scene coordinates, so both clamp helpers map to the scene and back.
void SelectAreaRectItem::placeBubbles(bool above)
{
    if (!m_mainToolBarProxy)
        return;
    const QRectF S = scene() ? toolBarBounds() : QRectF();
    const auto clampY = [this, &S](QGraphicsProxyWidget* proxy, qreal y) {
        if (!scene())
            return y;
        const QPointF sceneP = mapToScene(QPointF(proxy->pos().x(), y));
        const double clamped = SelectionToolBarPlacement::clampInto(sceneP.y(), proxy->size().height(), S.top(), S.bottom());
        return mapFromScene(QPointF(sceneP.x(), clamped)).y();
    };
    const auto clampX = [this, &S](QGraphicsProxyWidget* proxy, qreal x, qreal y) {
        if (!scene())
            return x;
        const QPointF sceneP = mapToScene(QPointF(x, y));
        const double clamped = SelectionToolBarPlacement::clampInto(sceneP.x(), proxy->size().width(), S.left(), S.right());
        return mapFromScene(QPointF(clamped, sceneP.y())).x();
    };
    const QPointF M = m_mainToolBarProxy->pos();
    const qreal mh = m_mainToolBarProxy->size().height();
    const double gap = SelectionToolBarPlacement::kBubbleGap;
    const QList<BubbleSlot> bubbles = bubbleSlots(toolStyle);
    for (int i = 0; i < bubbles.size(); ++i) {
        QGraphicsProxyWidget* proxy = bubbles[i].proxy;
        if (!proxy)
            continue;
        const qreal h = proxy->size().height();
        // With the main bar at y 500 and 40 high, a bubble below starts at 540 plus the gap. One
        // 60 high above starts at 440 minus the gap.
        qreal y = above ? M.y() - h - gap : M.y() + mh + gap;
        y = clampY(proxy, y);
        // Each visible bubble of an earlier slot pushes this one further from the main bar; hidden
        // ones take no room. Clamping after every step keeps the result within the bounds.
        for (int j = 0; j < i; ++j) {
            QGraphicsProxyWidget* earlier = bubbles[j].proxy;
            if (earlier && earlier->isVisible())
                y += above ? -(earlier->size().height() + gap) : earlier->size().height() + gap;
            y = clampY(proxy, y);
        }
        const qreal center = bubbles[i].bar && m_ownMainToolBar ? (m_ownMainToolBar->*bubbles[i].center)() : 20;
        qreal x = M.x();
        // Done after y is final, because the mapping to the scene uses both coordinates. Bubbles
        // that are not centred keep the main bar's left edge.
        if (bubbles[i].centred && bubbles[i].bar && m_ownMainToolBar)
            x = clampX(proxy, M.x() + center - proxy->size().width() / 2, y);
        const QPointF next(x, y);
        if (!samePoint(proxy->pos(), next))
            proxy->setPos(next);
        if (bubbles[i].bar && m_ownMainToolBar) {
            // The arrow sits on the edge facing the main bar, so a bubble above it has the arrow
            // at its bottom.
            bubbles[i].bar->setArrowPlacement(above ? OptionBubbleBar::BubbleArrowPlacement::ArrowBottom
                                                  : OptionBubbleBar::BubbleArrowPlacement::ArrowTop);
            // Taken from the proxy's final position, so the tip still meets the button after
            // clamping. With the bar at 100 and a button centre of 80, a bubble at 150 gets its
            // tip at 30; pushed to 140, it gets 40.
            bubbles[i].bar->setTopArrowTipX(M.x() + center - proxy->pos().x());
        }
    }
}

// Hands the option bubbles over to the image-edit window and stops the selection from taking mouse
// buttons or being moved. The mode, host and bar are set first because the flush at the end reads
// all three.
void SelectAreaRectItem::setImageEditPresentation(QWidget* subBarHost, MainToolBar* bar)
{
    m_imageEditPresentation = true;
    m_imageEditSubBarHost = subBarHost;
    m_imageEditToolBar = bar;
    setAcceptedMouseButtons(Qt::NoButton);
    setFlag(QGraphicsItem::ItemIsMovable, false);
    if (m_mainToolBarProxy)
        m_mainToolBarProxy->hide();
    syncSelectionHandlesVisibility();
    update();
    flushOverlayLayout();
}

// Only ends the mode and forgets the window's widgets. The mouse buttons and the movable flag are
// not touched here; completeCreateEvent() sets the latter again.
void SelectAreaRectItem::leaveImageEditPresentation()
{
    m_imageEditPresentation = false;
    m_imageEditToolBar = nullptr;
    m_imageEditSubBarHost = nullptr;
}

// Moves a bubble out of its scene proxy into the host widget, then sizes it and points its arrow
// at the button. It is called for hidden bubbles too, so they are docked before they are needed.
void SelectAreaRectItem::placeImageEditSubToolBar(OptionBubbleBar* bar, QGraphicsProxyWidget* proxy, bool visible,
                                                  qreal buttonCenter)
{
    if (!bar) {
        qWarning() << "[Screenshot] placeImageEditSubToolBar aborted: bar is null";
        return;
    }
    if (proxy) {
        // A widget has to leave its proxy before it can get another parent. Setting null releases
        // it without deleting it.
        if (proxy->widget() == bar)
            proxy->setWidget(nullptr);
        proxy->hide();
    }
    QWidget* host = m_imageEditSubBarHost;
    if (!host) {
        qWarning() << "[Screenshot] placeImageEditSubToolBar aborted: image edit sub bar host is null";
        // Released from the proxy, the bar may have no parent and would show as a window of its
        // own.
        bar->hide();
        return;
    }
    // Changing the parent hides a widget, so setVisible() has to come after this.
    if (bar->parentWidget() != host)
        bar->setParent(host);
    bar->setVisible(visible);
    if (visible) {
        bar->adjustSize();
        const QSize hint = bar->sizeHint();
        const int availW = std::max(1, host->parentWidget() ? host->parentWidget()->width() : host->width());
        if (host->width() != availW)
            host->setGeometry(0, 0, availW, std::max(host->height(), hint.height()));
        // The left limit is applied last, so a bubble wider than the space starts at 0. With a
        // centre of 300, a space of 400 and a width of 150, min(280, 250) gives x 250, and the
        // arrow tip below lands at 50.
        const int x = std::max(0, std::min(qRound(buttonCenter - 20), availW - hint.width()));
        bar->setGeometry(x, 0, hint.width(), hint.height());
        bar->setArrowPlacement(OptionBubbleBar::BubbleArrowPlacement::ArrowTop);
        bar->setTopArrowVisible(true);
        bar->setTopArrowTipX(buttonCenter - x);
    }
    syncImageEditSubBarDockVisibility();
}

// Fits the host to its docked bubbles: as tall as the tallest one shown, or hidden with height 0
// when there is none.
void SelectAreaRectItem::syncImageEditSubBarDockVisibility()
{
    QWidget* host = m_imageEditSubBarHost;
    if (!host) {
        qWarning() << "[Screenshot] syncImageEditSubBarDockVisibility aborted: image edit sub bar host is null";
        return;
    }
    bool any = false;
    int h = 0;
    for (const BubbleSlot& slot : bubbleSlots(toolStyle)) {
        // isVisibleTo() ignores whether the host itself is hidden. With isVisible(), a hidden host
        // would make every bubble look hidden and would never be shown again.
        if (slot.bar && slot.bar->parentWidget() == host && slot.bar->isVisibleTo(host)) {
            any = true;
            h = std::max(h, slot.bar->sizeHint().height());
        }
    }
    const int width = std::max(1, host->parentWidget() ? host->parentWidget()->width() : host->width());
    host->setGeometry(0, 0, width, any ? h : 0);
    host->setVisible(any);
    if (any)
        host->raise();
}

// Collects the scene areas covered by visible bars. Bubbles docked in the image-edit window do not
// appear, because their proxies are hidden.
QList<QRectF> SelectAreaRectItem::annotationChromeSceneRects() const
{
    const AnnotationToolStyle& s = toolStyle;
    QList<QRectF> rects;
    for (QGraphicsProxyWidget* proxy :
         {m_mainToolBarProxy, s.textToolBarProxyWidget, s.rectToolBarProxyWidget, s.ellipseToolBarProxyWidget,
          s.arrowToolBarProxyWidget, s.penToolBarProxyWidget, s.serialToolBarProxyWidget, s.mosaicToolBarProxyWidget,
          s.eraserToolBarProxyWidget}) {
        if (!proxy || !proxy->isVisible())
            continue;
        const QRectF r = proxy->sceneBoundingRect();
        if (r.width() > 0 && r.height() > 0)
            rects.append(r);
    }
    return rects;
}

// Closes in image editing too, since it does not go through finishExport().
void SelectAreaRectItem::handleMainToolBarClose()
{
    setLongAutoScrollActive(false);
    closeCaptureOverlay();
}

// Only asks the scene to end the session. An item outside a scene has no one to ask and returns.
void SelectAreaRectItem::closeCaptureOverlay()
{
    qDebug() << "[Screenshot] closeCaptureOverlay begin" << "scene=" << scene() << "itemVisible=" << isVisible()
             << "rect=" << rect();
    if (!scene()) {
        qWarning() << "[Screenshot] closeCaptureOverlay aborted: scene is null";
        return;
    }
    if (GraphicsScene* s = graphicsScene())
        s->requestEndCaptureSession();
}
