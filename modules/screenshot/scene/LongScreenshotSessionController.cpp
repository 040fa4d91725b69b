/*
 * Runs a long screenshot on a selection: it grabs the selected area again and again while the
 * window below scrolls, and passes the frames to a stitcher. Switching the mode on takes a first
 * frame and checks it for a while. After that, wheel turns by hand lead to throttled grabs and a
 * final look, while automatic scrolling alternates between sending wheel notches and grabbing the
 * result; both add frames through appendLongScreenshotSnapshotAuto. The state is kept in the
 * owning selection. Delayed steps hold a weak token of it and test the mode or a generation
 * number, so that outdated ones do nothing.
 */
#include "LongScreenshotSessionController.h"

#include "GraphicsScene.h"
#include "LongScreenshotWheelHook.h"
#include "LongScreenshotToolBarWidget.h"
#include "LongScreenshotWheelInjector.h"
#include "MainToolBar.h"
#include "SelectAreaRectItem.h"

#include <ScreenshotLanguage.h>

#include <QApplication>
#include <QDateTime>
#include <QGraphicsProxyWidget>
#include <QGraphicsView>
#include <QPushButton>
#include <QTimer>
#include <QWheelEvent>

#include <opencv2/core/version.hpp>

namespace {

using Result = LongScreenshotStitchService::Result;

// Null when the item is in no scene or its scene has no view; callers have to test for it.
QGraphicsView* firstView(const SelectAreaRectItem* item)
{
    if (!item->scene() || item->scene()->views().isEmpty())
        return nullptr;
    return item->scene()->views().first();
}

void clearWidgetSubtreeFocusOnly(QWidget* widget)
{
    if (!widget) {
        qWarning() << "[Screenshot] clearWidgetSubtreeFocusOnly aborted: widget is null";
        return;
    }
    // Focus held by a widget outside this subtree is not taken away.
    if (QWidget* focus = QApplication::focusWidget(); focus && (focus == widget || widget->isAncestorOf(focus)))
        focus->clearFocus();
    widget->clearFocus();
}

} // namespace

LongScreenshotSessionController::LongScreenshotSessionController(SelectAreaRectItem* owner)
    : m_owner(owner)
{
}

void LongScreenshotSessionController::logOpenCvVersionOnce() const
{
    // A static local, so the version is logged once per process and not once per selection.
    static bool logged = false;
    if (logged)
        return;
    logged = true;
    qDebug() << "[Screenshot] OpenCV version:" << CV_VERSION;
}

// Switches the mode in either direction. The order matters both ways: the flag changes first,
// because the helpers called afterwards and the delayed callbacks decide by it.
void LongScreenshotSessionController::setLongScreenshotMode(bool on)
{
    SelectAreaRectItem* item = m_owner;
    if (on) {
        item->longScreenshotActive = true;
        // The selection must cover the same area in each frame, so it can be neither moved nor
        // clicked while the mode lasts.
        item->setFlag(QGraphicsItem::ItemIsMovable, false);
        item->setAcceptedMouseButtons(Qt::NoButton);
        item->syncSelectionHandlesVisibility();
        // The capture tool bar and its bubbles make way for the long-screenshot windows; its
        // button keeps the checked look while the mode lasts.
        const AnnotationToolStyle& style = item->toolStyle;
        for (QGraphicsProxyWidget* proxy :
             {style.rectToolBarProxyWidget, style.ellipseToolBarProxyWidget, style.arrowToolBarProxyWidget,
              style.textToolBarProxyWidget, style.serialToolBarProxyWidget, style.mosaicToolBarProxyWidget,
              style.penToolBarProxyWidget, item->mainToolBarProxy()}) {
            if (proxy)
                proxy->hide();
        }
        if (MainToolBar* bar = item->ownMainToolBar()) {
            bar->setLongScreenshotButtonCheckedVisual(true);
            bar->hide();
        }
        ensureLongPreviewWidget();
        ensureLongScreenshotToolBar();
        updateLongScreenshotToolBarPosition();
        // Called twice, before and after the scene's hooks have run, so that the tool bar ends up
        // shown and on top. While liveGrabDepth is above 0 it is not shown from here.
        const auto showToolBar = [item] {
            if (item->longScreenshotToolBar && item->liveGrabDepth <= 0) {
                item->longScreenshotToolBar->show();
                item->longScreenshotToolBar->raise();
            }
        };
        showToolBar();
        setLongScreenshotWheelHookTarget(item);
        // Old parts and frames have to go before the baseline: the next grab must count as a first
        // frame and must not be compared with a picture of an earlier run.
        item->stitchService.reset();
        item->longLastCapturedFrame = QImage();
        item->longAutoStepStartFrame = QImage();
        item->longLastScrollDelta = 0;
        item->longLastManualSnapshotMs = 0;
        resetManualBurst();
        item->update();
        if (item->scene())
            item->scene()->update();
        updateLongPreview();
        if (item->sceneHooks.longScreenshotActiveChanged)
            item->sceneHooks.longScreenshotActiveChanged(true, item);
        if (item->sceneHooks.longScreenshotModeChanged)
            item->sceneHooks.longScreenshotModeChanged(true);
        if (item->m_longPreviewPanel && item->liveGrabDepth <= 0)
            item->m_longPreviewPanel->show();
        updateLongScreenshotToolBarPosition();
        showToolBar();
        updateLongPreviewPosition();
        item->updateToolBar();
        item->syncSelectionHandlesVisibility();
        // The baseline comes near the end, after the capture tool bar, its bubbles and the handles
        // have been hidden and the hooks have told the scene about the mode.
        item->longBaselineSettled = false;
        captureLongScreenshotBaselineOnce();
        updateLongSizeBadge();
        return;
    }

    // Cleared before automatic scrolling is stopped: with the flag still set,
    // setLongAutoScrollActive would show the long-screenshot tool bar again. Delayed grabs also
    // see it and give up.
    item->longScreenshotActive = false;
    item->setFlag(QGraphicsItem::ItemIsMovable, true);
    item->setAcceptedMouseButtons(Qt::LeftButton);
    item->syncSelectionHandlesVisibility();
    setLongAutoScrollActive(false);
    if (item->longScreenshotToolBar)
        item->longScreenshotToolBar->hide();
    // Makes a final manual grab that is still waiting on its timer outdated, even if the mode is
    // switched on again before it fires.
    ++item->longCaptureGeneration;
    item->longLastScrollDelta = 0;
    item->longLastManualSnapshotMs = 0;
    resetManualBurst();
    removeLongScreenshotWheelHook();
    LongScreenshotWheelInjector::instance()->release();
    item->stitchService.reset();
    item->longLastCapturedFrame = QImage();
    item->longAutoStepStartFrame = QImage();
    updateLongPreview();
    if (item->sceneHooks.longScreenshotActiveChanged)
        item->sceneHooks.longScreenshotActiveChanged(false, item);
    if (item->sceneHooks.longScreenshotModeChanged)
        item->sceneHooks.longScreenshotModeChanged(false);
    if (item->m_longPreviewPanel)
        item->m_longPreviewPanel->hide();
    if (item->longEndTip)
        item->longEndTip->hide();
    if (item->longScreenshotToolBar)
        item->longScreenshotToolBar->hide();
    if (MainToolBar* bar = item->ownMainToolBar()) {
        bar->setLongScreenshotButtonCheckedVisual(false);
        bar->show();
    }
    item->updateToolBar();
    item->syncSelectionHandlesVisibility();
    // Makes the selection's handles draggable again.
    for (DragEllipseItem* handle : item->dragHandles())
        handle->setIsAllowDrag(StateMachine::DragAllowed);
}

// Takes the first frame, the top of the long image. When that fails, the baseline counts as
// settled, so that automatic scrolling does not wait for a confirmation.
void LongScreenshotSessionController::captureLongScreenshotBaselineOnce()
{
    SelectAreaRectItem* item = m_owner;
    if (!item->longScreenshotActive || !item->scene()) {
        qWarning() << "[Screenshot] captureLongScreenshotBaselineOnce aborted: mode/scene unavailable";
        item->longBaselineSettled = true;
        return;
    }
    item->syncSelectionHandlesVisibility();
    item->setCacheMode(QGraphicsItem::NoCache);
    item->update();
    // repaint draws at once, whereas the update above merely asks for a later paint; the grab
    // below needs the handles gone by then.
    for (QGraphicsView* view : item->scene()->views()) {
        if (view && view->viewport())
            view->viewport()->repaint();
    }
    // Lets pending window-system events through before the grab, but holds back clicks and keys,
    // which could change the mode in the middle of this method.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const int result = appendLongScreenshotSnapshotAuto();
    qDebug() << "[Screenshot][LongStitch] baseline capture (handles hidden once)" << "result=" << result;
    if (result == Result::FirstFrame)
        scheduleLongBaselineConfirm(kBaselineConfirmTries);
    else
        item->longBaselineSettled = true;
}

void LongScreenshotSessionController::scheduleLongBaselineConfirm(int triesLeft)
{
    SelectAreaRectItem* item = m_owner;
    ensureLongScreenshotToolBar();
    if (!item->longScreenshotToolBar) {
        item->longBaselineSettled = true;
        return;
    }
    // Two guards: the tool bar as context cancels the timer if it is deleted, and the token tells
    // whether the selection still exists before it is touched.
    const QWeakPointer<int> alive = item->layoutAliveToken();
    QTimer::singleShot(kBaselineConfirmMs, item->longScreenshotToolBar, [this, alive, triesLeft] {
        if (!alive.isNull())
            confirmLongBaseline(triesLeft);
    });
}

// One of a chain of looks at the first frame. Started with 3 tries it grabs for 3, 2 and 1 and
// then ends; scrolling of either kind or a second part ends it earlier.
void LongScreenshotSessionController::confirmLongBaseline(int triesLeft)
{
    SelectAreaRectItem* item = m_owner;
    // Once the window scrolls, a new grab would no longer show the top the user started from.
    if (!item->longScreenshotActive || item->longAutoScrollActive || item->longManualBurstOpen
        || item->stitchService.parts.size() != 1)
        return;
    if (refreshLongBaseline())
        item->longBaselineSettled = true;
    // A window that has not drawn itself yet grabs the same twice as well: keep looking a while.
    if (triesLeft > 1)
        scheduleLongBaselineConfirm(triesLeft - 1);
}

// Grabs again and replaces the first frame if the picture changed. True means there is nothing to
// wait for: the frames agree, the grab failed or more than one part exists. False means the frame
// was replaced and another look is needed.
bool LongScreenshotSessionController::refreshLongBaseline()
{
    SelectAreaRectItem* item = m_owner;
    const QImage frame = longStitchSnapshotFromPixmap(item->captureSelectedPixmap());
    if (frame.isNull() || item->stitchService.parts.size() != 1)
        return true;
    item->longLastCapturedFrame = frame;
    // QImage compares contents, so a single changed pixel makes the frames differ.
    if (frame == item->stitchService.parts.first())
        return true;
    // The window under the selection was still drawing itself: this grab is the newer picture.
    qDebug() << "[Screenshot][LongStitch] baseline replaced: the window under the selection changed";
    // Emptying the stitcher before adding the frame keeps the number of parts at one, which the
    // confirmation and the automatic scrolling both test.
    item->stitchService.reset();
    item->stitchService.appendFirstFrame(frame);
    updateLongPreview();
    return false;
}

QImage LongScreenshotSessionController::longStitchSnapshotFromPixmap(const QPixmap& pixmap)
{
    QImage image = pixmap.toImage();
    if (image.isNull())
        return {};
    // Frames are compared and stitched with each other, so formats other than these two are
    // brought to one 32-bit format. A null image was already returned as null.
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    return image;
}

// True once the stitcher is full. It may switch automatic scrolling off from within a grab, so
// code that grabs during automatic scrolling has to look at longAutoScrollActive again afterwards.
bool LongScreenshotSessionController::stopForSizeLimit()
{
    SelectAreaRectItem* item = m_owner;
    if (!item->stitchService.sizeLimitReached())
        return false;
    // Not the end of the page: the user must not take a cut-off image for a whole one.
    if (item->longAutoScrollActive)
        setLongAutoScrollActive(false);
    showLongEndTip(ScreenshotLanguage::trSettings("ui.longSizeLimit"));
    updateLongSizeBadge();
    return true;
}

// The common path for automatic and manual frames. It returns the stitcher's code, or 0 when the
// grab failed; in that case the last frame and the stitcher are unchanged.
int LongScreenshotSessionController::appendLongScreenshotSnapshotAuto()
{
    SelectAreaRectItem* item = m_owner;
    const QPixmap pixmap = item->captureSelectedPixmap();
    if (pixmap.isNull())
        return 0;
    const QImage image = longStitchSnapshotFromPixmap(pixmap);
    if (image.isNull())
        return 0;
    // Stored whatever the stitcher makes of it, because callers compare this frame with an earlier
    // one to tell whether the window moved.
    item->longLastCapturedFrame = image;
    // The last wheel delta goes along with the frame, so longLastScrollDelta must be set before
    // the grab.
    const int code = item->stitchService.appendAutoSnapshot(image, item->longLastScrollDelta);
    switch (code) {
    case Result::FirstFrame:
    case Result::Appended:
    case Result::Prepended:
        // The image has grown, so a message that the end was reached no longer holds.
        if (item->longEndTip)
            item->longEndTip->hide();
        updateLongPreview();
        break;
    case Result::EndOfScroll:
        // Whether this is the end of the page is for the caller to say: a frame like the last
        // one may only have been grabbed before the window moved, or after it had settled.
        if (stopForSizeLimit())
            break;
        updateLongSizeBadge();
        break;
    case Result::NoOverlap:
        updateLongSizeBadge();
        break;
    default:
        break;
    }
    return code;
}

// Takes note of the turn without consuming it: the event is ignored and the result is false in
// each case, so the wheel stays available to others.
bool LongScreenshotSessionController::handleWheelForLongScreenshot(QWheelEvent* event)
{
    if (!event)
        return false;
    const int delta = event->angleDelta().y();
    if (delta == 0)
        return false;
    event->ignore();
    processLongScreenshotDelta(delta);
    return false;
}

// Handles a wheel turn by hand. A turn may start one delayed grab, to catch rows in passing, and
// it restarts the wait for the final grab. During automatic scrolling just the delta is noted.
void LongScreenshotSessionController::processLongScreenshotDelta(int delta)
{
    SelectAreaRectItem* item = m_owner;
    if (delta == 0 || !item->longScreenshotActive) {
        qWarning() << "[Screenshot] processLongScreenshotDelta aborted: longScreenshotMode is null";
        return;
    }
    item->longLastScrollDelta = delta;
    if (item->longAutoScrollActive)
        return;
    // From now on the window may have left its top, so the first frame must no longer be replaced.
    item->longBaselineSettled = true;
    // The first turn of a burst keeps the frame from before it; takeManualFinalSnapshot compares
    // it with the last one to see whether the turns moved anything.
    if (!item->longManualBurstOpen) {
        item->longManualBurstOpen = true;
        item->longManualBurstStartFrame = item->longLastCapturedFrame;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Quick turns share a grab: after one has been scheduled, turns within the next
    // kManualThrottleMs schedule no other. The grab itself is delayed by the same time, which lets
    // the window scroll first.
    if (now - item->longLastManualSnapshotMs >= kManualThrottleMs) {
        item->longLastManualSnapshotMs = now;
        ensureLongScreenshotToolBar();
        if (item->longScreenshotToolBar) {
            const QWeakPointer<int> alive = item->layoutAliveToken();
            QTimer::singleShot(kManualThrottleMs, item->longScreenshotToolBar, [this, item, alive] {
                if (alive.isNull() || !item->longScreenshotActive)
                    return;
                appendLongScreenshotSnapshotAuto();
            });
        }
    }
    // Runs for throttled turns too, so that the last turn of a burst is still followed by a grab.
    scheduleLongScreenshotAutoCapture(kManualFinalDelayMs);
}

void LongScreenshotSessionController::scheduleLongScreenshotAutoCapture(int delayMs)
{
    SelectAreaRectItem* item = m_owner;
    if (!item->longScreenshotActive) {
        qWarning() << "[Screenshot] scheduleLongScreenshotAutoCapture aborted: longScreenshotMode is null";
        return;
    }
    ensureLongScreenshotToolBar();
    if (!item->longScreenshotToolBar) {
        qWarning() << "[Screenshot] scheduleLongScreenshotAutoCapture aborted: longScreenshotToolBar is null";
        return;
    }
    // Each call outdates the timers before it: after three turns numbered 5, 6 and 7, just the
    // callback holding 7 goes on to grab.
    const int generation = ++item->longCaptureGeneration;
    const QWeakPointer<int> alive = item->layoutAliveToken();
    QTimer::singleShot(std::max(0, delayMs), item->longScreenshotToolBar,
                       [this, item, alive, generation] {
                           if (alive.isNull())
                               return;
                           if (item->longScreenshotActive && item->longCaptureGeneration == generation)
                               takeManualFinalSnapshot(generation, kManualConfirmTries);
                           else
                               qWarning() << "[Screenshot] singleShot aborted: longScreenshotMode is null";
                       });
}

// Grabs after the wheel has gone quiet and repeats itself until two frames agree or the tries run
// out. Then it closes the burst and decides whether the bottom of the page was reached.
void LongScreenshotSessionController::takeManualFinalSnapshot(int generation, int confirmsLeft)
{
    SelectAreaRectItem* item = m_owner;
    // Kept before the grab, which replaces longLastCapturedFrame.
    const QImage previous = item->longLastCapturedFrame;
    const int code = appendLongScreenshotSnapshotAuto();
    // After a failed grab or a full stitcher there is nothing more to confirm, so the burst ends
    // without a message about the bottom.
    if (code == 0 || item->stitchService.sizeLimitReached()) {
        resetManualBurst();
        return;
    }
    // The window may still be moving (an application slow to scroll, a smooth scroll): look
    // again until two grabs agree, so that the rows it still brings are added, the stitcher can
    // take a small last shift, and a still window can be told from one that has not moved yet.
    const bool atRest = !previous.isNull() && previous == item->longLastCapturedFrame;
    // With 2 confirms left, a window that keeps changing is grabbed three times in all: for 2, 1
    // and 0.
    if (!atRest && confirmsLeft > 0 && item->longScreenshotToolBar) {
        const QWeakPointer<int> alive = item->layoutAliveToken();
        // A new turn, the end of the mode or the start of automatic scrolling in the meantime
        // makes this look pointless.
        QTimer::singleShot(kManualConfirmMs, item->longScreenshotToolBar, [this, item, alive, generation, confirmsLeft] {
            if (!alive.isNull() && item->longScreenshotActive && !item->longAutoScrollActive
                && item->longCaptureGeneration == generation)
                takeManualFinalSnapshot(generation, confirmsLeft - 1);
        });
        return;
    }
    // The end of the page: turns down after which the window, at rest, still shows what it
    // showed before them.
    const bool unmoved = item->longManualBurstOpen && !item->longManualBurstStartFrame.isNull()
        && item->longManualBurstStartFrame == item->longLastCapturedFrame;
    // Qt reports a negative vertical delta when the wheel is turned towards the user, which
    // scrolls down.
    const bool down = item->longLastScrollDelta < 0;
    // Has to follow the reading of the start frame above, as it clears that frame.
    resetManualBurst();
    if (code == Result::EndOfScroll && atRest && unmoved && down && !item->longAutoScrollActive)
        showLongEndTip(ScreenshotLanguage::trSettings("ui.reachedBottom"));
}

void LongScreenshotSessionController::resetManualBurst()
{
    m_owner->longManualBurstOpen = false;
    m_owner->longManualBurstStartFrame = QImage();
}

// Starts or stops automatic scrolling. The flag changes before anything else is called, so a
// nested call with false, made when starting fails or the size limit is met, passes the equality
// test and does the full stop.
void LongScreenshotSessionController::setLongAutoScrollActive(bool active)
{
    SelectAreaRectItem* item = m_owner;
    if (item->longAutoScrollActive == active) {
        if (item->longAutoScrollButton && item->longAutoScrollButton->isChecked() != active) {
            // setChecked would otherwise emit the button's signals, as if the user had clicked it.
            const QSignalBlocker blocker(item->longAutoScrollButton);
            item->longAutoScrollButton->setChecked(active);
        }
        return;
    }
    item->longAutoScrollActive = active;
    // Leftovers of an earlier run would hold up the first step or use up its retries.
    item->longAutoScrollSettling = false;
    item->longSettleRetryCount = 0;
    item->longNoProgressCount = 0;
    clearWidgetSubtreeFocusOnly(item->longScreenshotToolBar);
    if (item->longAutoScrollButton) {
        const QSignalBlocker blocker(item->longAutoScrollButton);
        item->longAutoScrollButton->setChecked(active);
        item->longAutoScrollButton->setToolTip(
            ScreenshotLanguage::trSettings(active ? "ui.stopScroll" : "ui.autoScrollDown"));
    }
    if (item->sceneHooks.longAutoScrollChanged)
        item->sceneHooks.longAutoScrollChanged(active);
    if (active) {
        if (!item->longScreenshotActive || !item->longAutoScrollTimer) {
            qWarning() << "[Screenshot] setLongAutoScrollActive aborted: longScreenshotMode/timer unavailable";
            // Undoes a start that cannot go on: this call resets the flag and the button and tells
            // the hook that scrolling is off.
            setLongAutoScrollActive(false);
            return;
        }
        // Scrolling needs a first frame to attach to, so one is taken now if the baseline grab
        // failed.
        if (item->stitchService.parts.isEmpty()) {
            const int result = appendLongScreenshotSnapshotAuto();
            qDebug() << "[Screenshot][LongStitch] auto scroll baseline" << "result=" << result;
        }
        // The baseline may already find the long image at its size limit.
        if (!item->longAutoScrollActive)
            return;
        item->longLastScrollDelta = kAutoNotchDelta;
        // While there is just one part, the first step confirms it again before it sends a notch.
        // With more parts the page has already scrolled and the top cannot be taken anew.
        if (item->stitchService.parts.size() == 1)
            item->longBaselineSettled = false;
        item->longAutoScrollTimer->start(0);
        return;
    }
    if (item->longAutoScrollTimer)
        item->longAutoScrollTimer->stop();
    // Automatic scrolling holds the XTest connection only while it runs.
    LongScreenshotWheelInjector::instance()->release();
    // False when the whole mode is ending, so the tool bar comes back only if just the scrolling
    // stopped.
    if (item->longScreenshotActive) {
        updateLongScreenshotToolBarPosition();
        if (item->longScreenshotToolBar && item->liveGrabDepth <= 0) {
            item->longScreenshotToolBar->show();
            item->longScreenshotToolBar->raise();
        }
    }
}

// One round of automatic scrolling: confirm the first frame if that is still open, send two
// notches at the selection's centre, then leave the window time before finishLongAutoScrollCapture
// grabs it.
void LongScreenshotSessionController::runLongAutoScrollStep()
{
    SelectAreaRectItem* item = m_owner;
    if (!item->longAutoScrollActive || !item->longScreenshotActive || item->longAutoScrollSettling) {
        qWarning() << "[Screenshot] runLongAutoScrollStep aborted: longAutoScrollActive is null";
        return;
    }
    // Before the first notch, the first frame is grabbed again until two grabs agree: the
    // window under the selection may have drawn itself only after the first grab.
    // A window whose picture never stops changing is scrolled all the same after a while.
    if (!item->longBaselineSettled) {
        // The order of the tests counts: a grab is made only while there is one part, and the
        // retry counter rises only when that grab differed.
        item->longBaselineSettled = item->stitchService.parts.size() != 1 || refreshLongBaseline()
            || ++item->longSettleRetryCount >= kBaselineConfirmTries;
        if (!item->longBaselineSettled) {
            item->longAutoScrollTimer->start(kBaselineConfirmMs);
            return;
        }
        // The same counter serves the retries in finishLongAutoScrollCapture, so it has to start
        // there from zero.
        item->longSettleRetryCount = 0;
    }
    QGraphicsView* view = firstView(item);
    if (!view || !view->viewport()) {
        qWarning() << "[Screenshot] runLongAutoScrollStep aborted: view viewport is null";
        setLongAutoScrollActive(false);
        return;
    }
    // From item to scene, then to view and to global coordinates, since the injector sends the
    // wheel to a point on the screen.
    const QPointF centre = item->mapRectToScene(item->rect().normalized()).center();
    const QPoint target = view->viewport()->mapToGlobal(view->mapFromScene(centre));
    // The picture before the notches; finding it again afterwards shows that they moved nothing.
    item->longAutoStepStartFrame = item->longLastCapturedFrame;
    const std::shared_ptr<LongScreenshotWheelInjector> injector = LongScreenshotWheelInjector::instance();
    for (int notch = 0; notch < 2; ++notch) {
        // A notch that cannot be sent ends the scrolling at once; going on would grab the same
        // picture again and mistake it for the end of the page.
        if (!injector->sendWheel(target, kAutoNotchDelta)) {
            qWarning() << "[Screenshot][LongStitch] auto scroll wheel injection failed" << "target=" << target;
            setLongAutoScrollActive(false);
            return;
        }
        qDebug() << "[Screenshot][LongStitch] auto scroll wheel ok delta=" << kAutoNotchDelta;
    }
    // A turn by hand during automatic scrolling overwrites this field, so it is set again before
    // the grab uses it.
    item->longLastScrollDelta = kAutoNotchDelta;
    // Keeps another step from sending notches until finishLongAutoScrollCapture has judged this
    // one.
    item->longAutoScrollSettling = true;
    const QWeakPointer<int> alive = item->layoutAliveToken();
    QTimer::singleShot(kAutoSettleMs, item->longAutoScrollTimer, [this, alive] {
        if (!alive.isNull())
            finishLongAutoScrollCapture();
    });
}

// Grabs the window after the notches and chooses what follows: the next step, another look without
// new notches, or the end.
void LongScreenshotSessionController::finishLongAutoScrollCapture()
{
    SelectAreaRectItem* item = m_owner;
    if (!item->longAutoScrollActive || !item->longScreenshotActive) {
        item->longAutoScrollSettling = false;
        return;
    }
    int c = appendLongScreenshotSnapshotAuto();
    item->longAutoScrollSettling = false;
    if (!item->longAutoScrollActive)
        return; // the size limit ended it
    // The last rows of a page can scroll in by less than the stitcher will match (it refuses an
    // overlap of nearly the whole frame); after that the window stops moving, and a frame equal
    // to the one before the notches is the end of the page, not a frame that failed to match.
    if (c == Result::NoOverlap && !item->longAutoStepStartFrame.isNull()
        && item->longAutoStepStartFrame == item->longLastCapturedFrame) {
        qDebug() << "[Screenshot][LongStitch] auto scroll: the window no longer scrolls";
        c = Result::EndOfScroll;
    }
    // Progress clears both counters, so failures have to come in a row to stop the scrolling.
    if (c == Result::FirstFrame || c == Result::Appended || c == Result::Prepended) {
        item->longSettleRetryCount = 0;
        item->longNoProgressCount = 0;
        item->longAutoScrollTimer->start(kAutoNextStepMs);
        return;
    }
    // The window may just be slow. With the counter at 0 and then 1, up to two more grabs are made
    // without sending notches, and the third is final. A failed grab, code 0, is not retried here
    // but counted below.
    if ((c == Result::EndOfScroll || c == Result::NoOverlap) && item->longSettleRetryCount <= 1) {
        ++item->longSettleRetryCount;
        qDebug() << "[Screenshot][LongStitch] auto scroll settle retry" << item->longSettleRetryCount << "result=" << c;
        if (!item->longAutoScrollTimer) {
            qWarning() << "[Screenshot][LongStitch] auto scroll settle aborted: timer is null";
            setLongAutoScrollActive(false);
            return;
        }
        item->longAutoScrollSettling = true;
        const QWeakPointer<int> alive = item->layoutAliveToken();
        QTimer::singleShot(kAutoSettleMs, item->longAutoScrollTimer, [this, alive] {
            if (!alive.isNull())
                finishLongAutoScrollCapture();
        });
        return;
    }
    item->longSettleRetryCount = 0;
    // Counts whole steps, not single grabs. With frames that do not match, counts 1 and 2 lead to
    // another step with new notches and the third stops; EndOfScroll stops at the first.
    ++item->longNoProgressCount;
    qWarning() << "[Screenshot][LongStitch] auto scroll no progress" << item->longNoProgressCount << "result=" << c;
    if (c != Result::EndOfScroll && item->longNoProgressCount < 3) {
        item->longAutoScrollTimer->start(kAutoNextStepMs);
        return;
    }
    // The end of the page says so; so does a page whose frames never matched, so that the user
    // does not take the short image for a whole one.
    setLongAutoScrollActive(false);
    showLongEndTip(ScreenshotLanguage::trSettings(c == Result::EndOfScroll ? "ui.reachedBottom" : "ui.longNoMatch"));
}
