// The input half of GraphicsScene: modes, the left button's routing, the edit checks of the
// annotation items, the hit tests the draw controller asks, the selection shade and the cursors.
#include "GraphicsScene.h"

#include "LongScreenshotSceneHooks.h"

#include "AnnotationDrawController.h"
#include "AnnotationSelectionController.h"
#include "ArrowItem.h"
#include "CaptureChromeOverlay.h"
#include "CaptureShadeItem.h"
#include "DragEllipseItem.h"
#include "EllipseItem.h"
#include "HoverWindowDetectionController.h"
#include "MosaicRectItem.h"
#include "PathItem.h"
#include "SelectAreaAspectRatioToolBar.h"
#include "RectItem.h"
#include "SelectAreaRectItem.h"
#include "SerialNumberItem.h"
#include "TextItem.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QLineF>
#include <QPainter>
#include <QScopeGuard>

namespace {

// The slop is measured in scene units and used by both move and release: a drag of (3, 4) is 5
// long and cancels the click, one of exactly 4 still counts as a click.
constexpr double kHoverClickSlop = 4.0;
// A point so far out that no item's hit test can match it; itemEdgeCheck() hands it to the items a
// press did not mean.
const QPointF kMissPoint(-1e12, -1e12);

// These must equal the object names set on the embedded widgets. A tool widget missing here would
// let a press on it go through to the drawing code.
const QStringList& toolWidgetNames()
{
    static const QStringList names = {
        QStringLiteral("screenshotMainToolBar"),   QStringLiteral("screenshotRectToolBar"),
        QStringLiteral("screenshotTextToolBar"),   QStringLiteral("screenshotEllipseToolBar"),
        QStringLiteral("screenshotArrowToolBar"),  QStringLiteral("screenshotSerialToolBar"),
        QStringLiteral("screenshotMosaicToolBar"), QStringLiteral("screenshotEraserToolBar"),
        QStringLiteral("screenshotPenToolBar"),    QStringLiteral("screenshotAspectRatioToolBar"),
        QStringLiteral("SelectAreaSizeBadge"),
    };
    return names;
}

// The flag belongs to the caller, so each call site with its own static logs once, independently
// of the others.
void warnOnce(bool& logged, const char* text)
{
    if (!logged) {
        logged = true;
        qWarning() << text;
    }
}

// Null gives -1 and an item without a kind gives 0; neither matches an annotation kind in
// edgeCheckAllowed().
int kindOf(const QGraphicsItem* item)
{
    return item ? item->data(kItemKindKey).toInt() : -1;
}

// The annotation kind a tool draws; -1 for the region tools (mosaic, eraser) and the rest.
int toolKind(int drawType)
{
    // The tool and kind numbers run in parallel, 101 apart: the rectangle tool 103 gives kind 2
    // and the serial tool 108 gives kind 7. New tools in this range must keep that distance.
    return drawType >= StateMachine::RectTool && drawType <= StateMachine::SerialTool ? drawType - 101 : -1;
}

// Decides which items may react to the mouse under the current tool. Region selection allows none,
// a drawing tool only its own kind, the mosaic and eraser tools both of their kinds, and any other
// mode every annotation kind.
bool edgeCheckAllowed(int drawType, int kind)
{
    if (drawType == StateMachine::SelectArea)
        return false;
    if (drawType >= StateMachine::RectTool && drawType <= StateMachine::SerialTool)
        return kind == toolKind(drawType);
    if (drawType == StateMachine::EraserTool || drawType == StateMachine::MosaicTool)
        return kind == int(AnnotationKind::Mosaic) || kind == int(AnnotationKind::Eraser);
    return kind >= int(AnnotationKind::Rect) && kind <= int(AnnotationKind::Eraser);
}

void setInteractionCursorOnViews(const QList<QGraphicsView*>& views, Qt::CursorShape shape)
{
    for (QGraphicsView* view : views) {
        if (!view) {
            qWarning() << "[Screenshot] setInteractionCursorOnViews skipped: null view";
            continue;
        }
        view->setCursor(shape);
        // The viewport is set as well, since it is the widget under the pointer and a cursor of
        // its own would hide the one set on the view.
        if (view->viewport())
            view->viewport()->setCursor(shape);
    }
}

} // namespace

// The three fields are one state and are reset together, so anyone who still needs the rectangle
// must copy it first, as mouseReleaseEvent() does.
void GraphicsScene::cancelHoverClick()
{
    hoverClickPending = false;
    hoverClickRect = QRectF();
    hoverClickPressPoint = QPointF();
}

// Without a selection this is false even with the eraser tool active, so a press then goes to the
// box eraser branch instead of laying stamps.
bool GraphicsScene::inEraserPenMode() const
{
    return drawType == StateMachine::EraserTool && selectAreaRectItem && selectAreaRectItem->eraserShapeMode() == 1;
}

bool GraphicsScene::inMosaicPenMode() const
{
    return drawType == StateMachine::MosaicTool && selectAreaRectItem && selectAreaRectItem->mosaicShapeMode() == 1;
}

// Takes plain integers and casts them unchecked; unlike setDrawType(), it does not turn a value
// out of range into Idle.
void GraphicsScene::requestDrawMode(int isAllow, int type)
{
    onDrawEvent(static_cast<StateMachine::SceneStatus>(isAllow), static_cast<StateMachine::SceneStatus>(type));
}

// Stores the new mode, then points the tool bars at the items that are already selected. Without a
// selection item only the mode and the cleared press point remain.
void GraphicsScene::onDrawEvent(StateMachine::SceneStatus isAllow, StateMachine::SceneStatus type)
{
    pressPoint = QPointF();
    isAllowDraw = isAllow;
    drawType = type;
    SelectAreaRectItem* selection = selectAreaRectItem;
    if (!selection)
        return;
    selection->setFlag(QGraphicsItem::ItemIsMovable, false);

    // The first selected item of each kind, oldest first; it counts only when its class fits.
    const int kinds[7] = {2, 3, 4, 6, 7, 8, 5};
    // Indexed by the kind number itself, 2 to 8, so the unused slots stay null.
    QGraphicsItem* found[10] = {};
    for (int kind : kinds) {
        for (QGraphicsItem* entry : m_itemList) {
            if (!entry) {
                static bool logged = false;
                warnOnce(logged, "[Screenshot] GraphicsScene: item is null");
                continue;
            }
            if (!entry->isSelected() || kindOf(entry) != kind)
                continue;
            // The class is checked here because the tool bar calls below cast these pointers
            // statically. The search for a kind ends at its first selected item, even when the
            // class does not fit and the slot stays null.
            const int expected = kind == 8 ? MosaicRectItem::Type : QGraphicsItem::UserType + kind;
            found[kind] = entry->type() == expected ? entry : nullptr;
            break;
        }
    }
    const bool on = isAllow == StateMachine::AllowDraw;
    auto* mosaic = static_cast<MosaicRectItem*>(found[8]);
    // A mosaic can still show its edit handles without being selected. The first such item in the
    // list then becomes the tool bar target.
    if (on && type == StateMachine::MosaicTool && !mosaic) {
        qWarning() << "[Screenshot] unknown aborted: selectedMosaic is null";
        for (QGraphicsItem* entry : m_itemList) {
            if (entry && kindOf(entry) == 8 && entry->type() == MosaicRectItem::Type
                && static_cast<MosaicRectItem*>(entry)->hasVisibleEditHandles()) {
                mosaic = static_cast<MosaicRectItem*>(entry);
                break;
            }
        }
        if (mosaic) {
            // Makes the found mosaic the only selected one among kinds 2 to 8, so the selection
            // agrees with the tool bar target.
            for (QGraphicsItem* entry : m_itemList) {
                if (entry && kindOf(entry) >= 2 && kindOf(entry) <= 8)
                    entry->setSelected(entry == mosaic);
            }
        }
    }
    // At most one tool matches, so the calls below show one tool bar and switch the others off
    // with a null target. When drawing is not allowed, every call gets false or null.
    const auto show = [on, type](int tool) { return on && type == tool; };
    selection->setRectToolBarVisibleForRectTool(show(103));
    selection->setRectToolBarTarget(show(103) ? static_cast<RectItem*>(found[2]) : nullptr);
    selection->setEllipseToolBarVisibleForEllipseTool(show(104));
    selection->setEllipseToolBarTarget(show(104) ? static_cast<EllipseItem*>(found[3]) : nullptr);
    selection->setArrowToolBarVisibleForArrowTool(show(105));
    selection->setArrowToolBarTarget(show(105) ? static_cast<ArrowItem*>(found[4]) : nullptr);
    selection->setTextToolBarVisibleForTextTool(show(107));
    selection->setTextToolBarTarget(show(107) ? static_cast<TextItem*>(found[6]) : nullptr);
    selection->setSerialToolBarVisibleForSerialTool(show(108));
    selection->setSerialToolBarTarget(show(108) ? static_cast<SerialNumberItem*>(found[7]) : nullptr);
    selection->setMosaicToolBarVisibleForMosaicTool(show(110));
    selection->setMosaicToolBarTarget(show(110) ? mosaic : nullptr);
    selection->setEraserToolBarVisibleForEraserTool(show(109));
    selection->setPenToolBarVisibleForPenTool(show(106));
    selection->setPenToolBarTarget(show(106) ? static_cast<PathItem*>(found[5]) : nullptr);
}

// Leaving AllowDraw also drops a pending window click and the hover frame, since neither may
// outlive the mode that offered them.
void GraphicsScene::setIsAllowDraw(StateMachine::SceneStatus value)
{
    isAllowDraw = value;
    if (value != StateMachine::AllowDraw) {
        cancelHoverClick();
        if (hoverController)
            hoverController->hideHoverWindowFrame();
    }
}

void GraphicsScene::setDrawType(StateMachine::SceneStatus value)
{
    // Anything outside Idle to ReservedTool falls back to Idle, so the tool comparisons elsewhere
    // never meet an unknown number.
    drawType = (value >= StateMachine::Idle && value <= StateMachine::ReservedTool) ? value : StateMachine::Idle;
    if (drawType != StateMachine::SelectArea) {
        cancelHoverClick();
        if (hoverController)
            hoverController->hideHoverWindowFrame();
    }
}

void GraphicsScene::createItem()
{
    // Creation, its moves and its completion are run by drawController, which is used without a
    // null check here and in the next two methods.
    drawController->createItem();
}

void GraphicsScene::moveCreateItem()
{
    drawController->moveCreateItem();
}

void GraphicsScene::completeCreateItem()
{
    drawController->completeCreateItem();
}

// Tests pressPoint, not the current pointer position, so it is only meaningful after a press has
// stored that point.
bool GraphicsScene::isSelectArea() const
{
    if (!selectAreaRectItem || !selectAreaRectItem->hasSelection())
        return false;
    return selectAreaRectItem->sceneSelectionRect().contains(pressPoint);
}

DragEllipseItem* GraphicsScene::selectionHandleAt(const QPointF& point) const
{
    if (!selectAreaRectItem || !selectAreaRectItem->isVisible())
        return nullptr;
    DragEllipseItem* nearest = nullptr;
    double nearestDistance = std::numeric_limits<double>::max();
    for (DragEllipseItem* handle : selectAreaRectItem->dragHandles()) {
        // Only visible handles that allow dragging count, and the point is mapped into the
        // handle's own coordinates because contains() works in those.
        if (!handle || !handle->isVisible() || handle->dragStatus() != StateMachine::DragAllowed
            || !handle->contains(handle->mapFromScene(point)))
            continue;
        // Handles of a tiny selection overlap: the one whose centre is nearest wins.
        const double distance = QLineF(handle->scenePos(), point).length();
        // With two overlapping handles at x = 0 and x = 6 and a press at x = 2, the distances are
        // 2 and 4, so the first is taken.
        if (distance < nearestDistance) {
            nearestDistance = distance;
            nearest = handle;
        }
    }
    return nearest;
}

// Keeps a new rectangle inside the selection: with a selection from (0, 0) to (100, 100), one from
// (80, 80) to (130, 130) is cut to (80, 80) to (100, 100), and one wholly outside becomes empty.
// While the selection itself is being drawn nothing is cut, or it could never grow.
QRectF GraphicsScene::selectNewRect(const QRectF& rect) const
{
    if (selectAreaRectItem && selectAreaRectItem->hasSelection() && currentCreateItem != selectAreaRectItem) {
        const QRectF selection = selectAreaRectItem->sceneSelectionRect();
        if (!selection.contains(rect))
            return rect.intersected(selection);
    }
    return rect;
}

// This and the following edge tests read pressPoint, so the press must be stored first. The type
// test makes the cast valid, and null or another class simply answers false.
bool GraphicsScene::isSelectedRectEdge(QGraphicsItem* item) const
{
    return item && item->type() == RectItem::Type && static_cast<RectItem*>(item)->hitTestEditRegion(pressPoint);
}

bool GraphicsScene::isSelectedEllipseEdge(QGraphicsItem* item) const
{
    return item && item->type() == EllipseItem::Type && static_cast<EllipseItem*>(item)->hitTestEditRegion(pressPoint);
}

bool GraphicsScene::isSelectedArrowEdge(QGraphicsItem* item) const
{
    return item && item->type() == ArrowItem::Type && static_cast<ArrowItem*>(item)->hitTestEditRegion(pressPoint);
}

bool GraphicsScene::isSelectedSerialRegion(QGraphicsItem* item) const
{
    return item && item->type() == SerialNumberItem::Type && static_cast<SerialNumberItem*>(item)->hitTestRegion(pressPoint);
}

bool GraphicsScene::isSelectedMosaicRegion(QGraphicsItem* item) const
{
    return item && item->type() == MosaicRectItem::Type
        && static_cast<MosaicRectItem*>(item)->hitTestEditRegion(pressPoint);
}

bool GraphicsScene::isSelectedText(QGraphicsItem* item) const
{
    // The whole bounding rectangle counts as a hit, including the gaps between letters.
    auto* text = dynamic_cast<QGraphicsTextItem*>(item);
    return text && text->boundingRect().contains(text->mapFromScene(pressPoint));
}

bool GraphicsScene::isSelectedPath(QGraphicsItem* item) const
{
    auto* path = dynamic_cast<QGraphicsPathItem*>(item);
    if (!path)
        return false;
    const QPointF p = path->mapFromScene(pressPoint);
    const QPainterPath stroke = path->path();
    // contains() covers the enclosed area, so a press inside a closed loop hits the path, not only
    // one on its line.
    if (stroke.contains(p))
        return true;
    // This cheap test also keeps an empty path away from the sampling below, since its bounding
    // rectangle contains no point.
    if (!stroke.boundingRect().contains(p))
        return false;
    double nearest = std::numeric_limits<double>::max();
    // Measures the distance to 101 points spread along the length in steps of one percent. On a
    // path 500 long they lie 5 apart, so the result is close to the true distance but not exact.
    for (int i = 0; i <= 100; ++i)
        nearest = std::min(nearest, QLineF(stroke.pointAtPercent(i / 100.0), p).length());
    return nearest <= pathHitTolerance;
}

// Text can be edited in two places, in a text item and in the label editor of a serial marker, and
// both are searched.
bool GraphicsScene::isAnnotationTextEditing() const
{
    for (QGraphicsItem* item : items()) {
        if (!item) {
            qWarning() << "[Screenshot] focus text item search skipped: item is null";
            continue;
        }
        if (item->type() == TextItem::Type && static_cast<TextItem*>(item)->isEditing())
            return true;
        if (item->type() == SerialNumberItem::Type && static_cast<SerialNumberItem*>(item)->isTextEditorVisible())
            return true;
    }
    return false;
}

// Closes at most one editor, the first open one found with an empty label, and returns true only
// then. Focus is cleared as well, so that no item goes on receiving keys.
bool GraphicsScene::closeEmptyMarkerLabelEditor()
{
    for (QGraphicsItem* item : items()) {
        if (!item || item->type() != SerialNumberItem::Type)
            continue;
        auto* marker = static_cast<SerialNumberItem*>(item);
        if (!marker->isTextEditorVisible() || !marker->suffixTextIsEmpty())
            continue;
        marker->hideTextEditor();
        setFocusItem(nullptr);
        return true;
    }
    return false;
}

bool GraphicsScene::pressHitsToolWidget(const QPointF& point) const
{
    for (QGraphicsItem* item : items(point)) {
        // The name is compared on the widget the proxy embeds, so a press on a button inside a
        // tool bar is recognised through the tool bar's own name.
        if (auto* proxy = dynamic_cast<QGraphicsProxyWidget*>(item)) {
            if (!proxy->widget()) {
                static bool logged = false;
                warnOnce(logged, "[Screenshot] GraphicsScene: widget is null");
                continue;
            }
            if (toolWidgetNames().contains(proxy->widget()->objectName()))
                return true;
        }
    }
    return false;
}

void GraphicsScene::applyPresetSelectionRect(const QRectF& rect, bool lockAspectRatio)
{
    // A rectangle below the minimum side is refused before anything is cleared, so the present
    // selection survives a useless request.
    if (rect.width() < minimumItemSide || rect.height() < minimumItemSide)
        return;
    cancelHoverClick();
    hoverController->hideHoverWindowFrame();
    // The old session items go before the new selection exists; in the other order this call could
    // take the new one with it.
    clearCaptureSessionItems(false, nullptr);
    captureChrome->hideCaptureCursorWidget();

    auto* selection = new SelectAreaRectItem(rect.normalized(), nullptr);
    selection->setZValue(9);
    // The member is set before the item joins the scene and the hooks are bound, so code that runs
    // from those calls already finds the new selection.
    selectAreaRectItem = selection;
    addItem(selection);
    bindSelectAreaLongScreenshotHooks(this, selection);
    currentAspectPreset = 0;
    // The height test keeps the division away from zero. A rectangle of 1600 by 900 locks the
    // ratio at about 1.78, and the preset is then looked up from the ratio the item reports back.
    if (lockAspectRatio && rect.height() > 1e-6) {
        selection->setAspectRatioLocked(true, rect.width() / rect.height());
        currentAspectPreset = CaptureChromeOverlay::presetForLockedRatio(selection->aspectRatio());
        if (aspectRatioToolBar)
            aspectRatioToolBar->setCurrentPreset(currentAspectPreset);
    }
    // Opens the hole in the shade for the new rectangle and updates the size badge, neither of
    // which has seen the new selection yet.
    selectAreaChangeEvent();
    selection->completeCreateEvent();
    // The rectangle is final, so no creation may stay open: otherwise the next mouse move would go
    // on resizing it as if it were being dragged.
    currentCreateItem = nullptr;
    isCreate = false;
    setIsAllowDraw(StateMachine::Idle);
    setDrawType(StateMachine::Idle);
}

void GraphicsScene::selectAreaChangeEvent()
{
    // During teardown the shade and the chrome may already be going away, so nothing is touched.
    if (sceneDestroying)
        return;
    if (!captureChrome) {
        qWarning() << "[Screenshot] selectAreaChangeEvent aborted: captureChrome is null";
        return;
    }
    // The hole follows the selection and becomes empty without one, which closes the shade again.
    // During a long screenshot the hole is left as it is.
    if (shadeItem && shadeItem->scene() == this && !longScreenshotActive)
        shadeItem->setHole(selectAreaRectItem && selectAreaRectItem->hasSelection() ? selectAreaRectItem->sceneSelectionRect()
                                                                                    : QRectF());
    captureChrome->updateSelectionSizeBadge();
}

// Offers one mouse event to every annotation. Pruning comes first because each entry is
// dereferenced below.
void GraphicsScene::itemEdgeCheck(MouseEventType type, const QPointF& point)
{
    pruneStaleItemPointers();
    QGraphicsItem* target = nullptr;
    if (type == MouseEventType::Press) {
        target = pickTopmostDeletableItemAt(point);
        // With no target the press goes to all entries at its real position, and the filter in
        // dispatchEdgeCheckToItem() decides alone. That is also the case when the topmost item is
        // not one the current tool may edit.
        if (target && (isCreate || drawType == StateMachine::SelectArea || !edgeCheckAllowed(drawType, kindOf(target))))
            target = nullptr;
    }
    // Works on a copy, so an item's handler may change m_itemList without upsetting the loop.
    const QList<QGraphicsItem*> entries = m_itemList;
    for (QGraphicsItem* entry : entries) {
        if (!entry) {
            static bool logged = false;
            warnOnce(logged, "[Screenshot] GraphicsScene: item is null");
            continue;
        }
        // A press reaches only the topmost suitable item; every other one learns it missed.
        const bool miss = type == MouseEventType::Press && target && entry != target;
        dispatchEdgeCheckToItem(entry, type, miss ? kMissPoint : point);
    }
}

void GraphicsScene::dispatchEdgeCheckToItem(QGraphicsItem* item, MouseEventType type, const QPointF& point)
{
    if (!item) {
        qWarning() << "[Screenshot] dispatchEdgeCheckToItem aborted: item is null";
        return;
    }
    if (isCreate || !edgeCheckAllowed(drawType, kindOf(item)))
        return;
    // Kind and class must both agree before the cast, so an item tagged with the wrong kind is
    // skipped, not misread. During a creation no item gets this far.
    switch (kindOf(item)) {
    case 2:
        if (item->type() == RectItem::Type)
            static_cast<RectItem*>(item)->edgeCheckEvent(type, point);
        break;
    case 3:
        if (item->type() == EllipseItem::Type)
            static_cast<EllipseItem*>(item)->edgeCheckEvent(type, point);
        break;
    case 4:
        if (item->type() == ArrowItem::Type)
            static_cast<ArrowItem*>(item)->edgeCheckEvent(type, point);
        break;
    case 5:
        if (item->type() == PathItem::Type)
            static_cast<PathItem*>(item)->edgeCheckEvent(type, point);
        break;
    case 6:
        if (item->type() == TextItem::Type)
            static_cast<TextItem*>(item)->edgeCheckEvent(type, point);
        break;
    case 7:
        if (item->type() == SerialNumberItem::Type)
            static_cast<SerialNumberItem*>(item)->edgeCheckEvent(type, point);
        break;
    case 8:
    case 9:
        // Mosaic and eraser items share one class, so both kinds end in the same call.
        if (item->type() == MosaicRectItem::Type)
            static_cast<MosaicRectItem*>(item)->edgeCheckEvent(type, point);
        break;
    default:
        break;
    }
}

// The same filter as in dispatchEdgeCheckToItem(), for callers that know only the kind.
bool GraphicsScene::shouldDispatchItemEdgeCheckForType(int kind) const
{
    return !isCreate && edgeCheckAllowed(drawType, kind);
}

// The order of the checks decides who gets the press: tool widgets first, then the selection's
// handles, then the pen brushes and the eraser box, and only after them picking or creating an
// annotation.
void GraphicsScene::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QGraphicsScene::mousePressEvent(event);
        return;
    }
    // Stored before everything else, since the hit tests of this class read pressPoint rather than
    // take a point.
    pressPoint = event->scenePos();
    // Must run before any item can react, so that the positions it starts from are those before
    // the drag; endGesture() in the release closes the step.
    moveHistory.beginGesture(m_itemList);
    if (pressHitsToolWidget(pressPoint)) {
        cancelHoverClick();
        QGraphicsScene::mousePressEvent(event);
        return;
    }
    // A press on a handle of the selection drags that handle alone. The picked annotation
    // nearby is left as it is: its rotate ring reaches past its corners and a finished text
    // may lie above the selection, yet the user pressed the handle shown under the pointer.
    if (DragEllipseItem* handle = selectionHandleAt(pressPoint)) {
        cancelHoverClick();
        selectionHandleDragActive = true;
        // The event is sent to the handle directly, without the scene's own delivery, so its local
        // position has to be filled in here.
        event->setPos(handle->mapFromScene(pressPoint));
        sendEvent(handle, event);
        // The moves and the release go to the handle until it lets go in mouseReleaseEvent.
        handle->grabMouse();
        event->accept();
        return;
    }
    if (aspectRatioToolBarOpen)
        captureChrome->dismissAspectRatioToolBar();
    cancelHoverClick();
    // The window under the pointer is only remembered now. Whether this is a click on it or the
    // start of a drag is known at the release, or once the pointer moves more than the slop.
    if (hoverController->isWindowHoverDetectionEnabled()) {
        hoverController->updateHoverWindowFrame(pressPoint);
        if (hoverWindowFrameShown && hoverWindowRect.contains(pressPoint)) {
            hoverClickPending = true;
            hoverClickPressPoint = pressPoint;
            hoverClickRect = hoverWindowRect;
        }
        // Hidden at once, so the frame is not in the way of a selection drag; the rectangle lives
        // on in hoverClickRect.
        hoverController->hideHoverWindowFrame();
    }
    // Worked out before the calls below, some of which can change the mode; the picking branch
    // therefore reads the two members again.
    const bool drawing = isAllowDraw != StateMachine::Idle && drawType != StateMachine::Idle;
    const bool insideSelection = selectAreaRectItem && selectAreaRectItem->sceneSelectionRect().contains(pressPoint);
    QGraphicsItem* picked = nullptr;
    if (inEraserPenMode() && insideSelection) {
        isCreate = true;
        // The first stamp is laid on the press itself, so a click without any movement still
        // leaves one dot. The stroke has no single item under creation, hence the null
        // currentCreateItem while isCreate is true.
        eraserPenStrokeActive = true;
        lastEraserPenStampPoint = pressPoint;
        addEraserPenStampAt(pressPoint);
        currentCreateItem = nullptr;
        event->accept();
        return;
    }
    if (inMosaicPenMode()) {
        // The mosaic pen stamps only inside the selection; a press outside goes to createItem()
        // instead, provided a tool is active.
        if (insideSelection) {
            isCreate = true;
            mosaicPenStrokeActive = true;
            lastMosaicPenStampPoint = pressPoint;
            addMosaicPenStampAt(pressPoint);
            currentCreateItem = nullptr;
            event->accept();
            return;
        }
        if (drawing) {
            createItem();
            event->accept();
            return;
        }
    } else if (isCreate || inEraserPenMode()) {
        // Reached when a creation is already open or when the eraser pen is pressed outside the
        // selection.
        if (drawing) {
            createItem();
            if (inEraserPenMode()) {
                event->accept();
                return;
            }
        }
    } else if (drawType == StateMachine::EraserTool) {
        // The eraser only erases: wherever the drag starts, on a mosaic or any other item, it
        // draws the eraser box. No item is picked, moved or resized by it, so nothing a mosaic
        // hides can come out from under it; the items' own press handling is left out too.
        applyExclusiveAnnotationSelection(nullptr);
        if (drawing)
            createItem();
        event->accept();
        return;
    } else {
        picked = pickTopmostDeletableItemAt(pressPoint);
        if (picked && drawType == StateMachine::EraserTool && kindOf(picked) != int(AnnotationKind::Eraser))
            picked = nullptr;
        if (picked) {
            // The item hears of the press before it is selected and the tool bars follow. The last
            // of these calls may switch the tool to suit the item, which is why the mode is tested
            // again after it.
            itemEdgeCheck(MouseEventType::Press, pressPoint);
            applyExclusiveAnnotationSelection(picked);
            updateToolBarsForTargetItem(picked, true);
            if (isAllowDraw != StateMachine::Idle && drawType != StateMachine::Idle)
                createItem();
        } else {
            // The marker code can ask that this blank click start nothing; the press is still
            // delivered to the items, but nothing is deselected or created.
            if (selectAreaRectItem && selectAreaRectItem->shouldSuppressSerialBlankClick()) {
                event->accept();
                QGraphicsScene::mousePressEvent(event);
                return;
            }
            // Must be read before the targets are detached below, as it is what tells a press that
            // ends an edit from one that starts a new item.
            const bool hadTarget = currentToolBarTargetItem() != nullptr;
            itemEdgeCheck(MouseEventType::Press, pressPoint);
            for (QGraphicsItem* entry : m_itemList) {
                if (!entry)
                    continue;
                entry->setSelected(false);
                entry->setData(kItemHoverKey, 2);
            }
            if (selectAreaRectItem) {
                // The tool bars lose their item but stay on screen, and the tool whose bar is
                // visible becomes the active one again, so the user can go on drawing with it. A
                // number outside 100 to 111 falls back to Idle.
                selectAreaRectItem->detachToolBarTargetsKeepingVisible();
                const int tool = selectAreaRectItem->currentVisibleDrawToolType();
                if (tool != StateMachine::Idle) {
                    isAllowDraw = StateMachine::AllowDraw;
                    drawType = tool >= 100 && tool <= 111 ? StateMachine::SceneStatus(tool) : StateMachine::Idle;
                    if (drawType != StateMachine::SelectArea) {
                        cancelHoverClick();
                        hoverController->hideHoverWindowFrame();
                    }
                }
            }
            // A press that only ends the editing of a picked item creates nothing.
            bool create = isAllowDraw != StateMachine::Idle && drawType != StateMachine::Idle;
            // Example: with an item picked and the rectangle tool's bar visible, the mode is
            // AllowDraw and a new rectangle is begun at once. With no drawing tool, or with region
            // selection, the press only lets go of the item.
            if (hadTarget && (isAllowDraw != StateMachine::AllowDraw || drawType == StateMachine::SelectArea))
                create = false;
            if (create)
                createItem();
        }
    }
    QGraphicsScene::mousePressEvent(event);
    // The scene's own press handling may have changed the selection, so the picked item and its
    // tool bars are set once more. The list is asked first because the item may have been removed
    // meanwhile.
    if (!isCreate && selectAreaRectItem) {
        if (picked && m_itemList.contains(picked)) {
            applyExclusiveAnnotationSelection(picked);
            updateToolBarsForTargetItem(picked, true);
        } else if (QGraphicsItem* target = currentToolBarTargetItem()) {
            updateToolBarsForTargetItem(target, true);
        } else {
            selectAreaRectItem->detachToolBarTargetsKeepingVisible();
        }
    }
}

void GraphicsScene::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    movePoint = event->scenePos();
    const bool leftHeld = event->buttons() & Qt::LeftButton;
    // Once cancelled the click does not come back, even if the pointer returns to the place of the
    // press.
    if (hoverClickPending && leftHeld && QLineF(movePoint, hoverClickPressPoint).length() > kHoverClickSlop)
        cancelHoverClick();
    if (!leftHeld) {
        if (hoverController->isWindowHoverDetectionEnabled())
            hoverController->updateHoverWindowFrame(movePoint);
        else
            hoverController->hideHoverWindowFrameIfShown();
        // The cursor of the last move is cleared before the items are asked, so one set by an item
        // below is not wiped out and an old one does not linger.
        for (QGraphicsView* view : views()) {
            if (!view || !view->viewport()) {
                static bool logged = false;
                warnOnce(logged, "[Screenshot] GraphicsScene: view is null");
                continue;
            }
            view->viewport()->unsetCursor();
        }
        itemEdgeCheck(MouseEventType::Move, movePoint);
    } else if ((isAllowDraw != StateMachine::Idle || inEraserPenMode()) && isCreate) {
        // isCreate also covers the pen strokes, so this call serves both growing items and
        // stamping brushes.
        moveCreateItem();
        // A stroke of the eraser pen ends here, so the items under the pointer do not see the
        // move.
        if (inEraserPenMode() && eraserPenStrokeActive) {
            event->accept();
            return;
        }
    } else if (!isCreate && !selectionHandleDragActive) {
        // A held button without a creation means an annotation is being moved or resized. A drag
        // of a selection handle is excluded, as that handle holds the mouse and no annotation may
        // follow along.
        itemEdgeCheck(MouseEventType::Move, movePoint);
    }
    if (isAllowDraw == StateMachine::AllowDraw && drawType == StateMachine::SelectArea)
        captureChrome->showCursorProxyWidget(event->screenPos());
    applyMosaicPenCursorIfNeeded(movePoint);
    QGraphicsScene::mouseMoveEvent(event);
    // The resting cursors below are for a free pointer; during a drag they would replace the
    // cursor that belongs to it.
    if (leftHeld || isCreate)
        return;
    if (drawType == StateMachine::SerialTool || (drawType == StateMachine::Idle && topmostSerialAt(movePoint))) {
        applySerialMoveCursorIfNeeded(movePoint);
    } else {
        serialMoveCursorShown = false;
        applyIdleSelectionCursorIfNeeded(movePoint);
    }
}

void GraphicsScene::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QGraphicsScene::mouseReleaseEvent(event);
        return;
    }
    releasePoint = event->scenePos();
    // Whatever the drag moved, resized or turned is one step that undo takes back.
    const auto recordMoves = qScopeGuard([this] {
        if (moveHistory.endGesture(m_itemList))
            notifyUndoAvailabilityChanged();
    });
    if (selectionHandleDragActive) {
        // The flag is cleared first, then the release is delivered while the handle still holds
        // the mouse. Only after that is the grab taken back; a grab left behind would send all
        // later events to the handle.
        selectionHandleDragActive = false;
        QGraphicsScene::mouseReleaseEvent(event);
        if (QGraphicsItem* grabber = mouseGrabberItem())
            grabber->ungrabMouse();
        if (selectAreaRectItem)
            selectAreaRectItem->flushOverlayLayout();
        return;
    }
    // The eraser pen keeps the items out of its stroke, so they get no release either.
    if (!inEraserPenMode())
        itemEdgeCheck(MouseEventType::Release, releasePoint);
    // A handle or move drag ends with its tool bars laid out, not 16 ms later.
    if (selectAreaRectItem && !isCreate)
        selectAreaRectItem->flushOverlayLayout();
    if (hoverClickPending) {
        // Copied because cancelHoverClick() resets the rectangle and the press point; the
        // distance, too, is measured before that call.
        const QRectF rect = hoverClickRect;
        const bool isClick = QLineF(releasePoint, hoverClickPressPoint).length() <= kHoverClickSlop;
        cancelHoverClick();
        if (isClick && rect.width() > 0 && rect.height() > 0) {
            // The press began a selection drag; the click takes the framed window instead.
            isCreate = false;
            currentCreateItem = nullptr;
            applyPresetSelectionRect(rect, false);
            event->accept();
            return;
        }
    }
    if (drawType != StateMachine::Idle && isCreate) {
        // Read before the creation is completed, since completing it may change the mode this
        // depends on.
        const bool eraserStroke = inEraserPenMode();
        completeCreateItem();
        if (eraserStroke) {
            event->accept();
            return;
        }
    }
    QGraphicsScene::mouseReleaseEvent(event);
}

// items() lists the topmost first, and each hit climbs to its parents, so a press on a part of a
// marker finds the marker itself. Markers that are not in m_itemList or report themselves unsafe
// for interaction are passed over.
SerialNumberItem* GraphicsScene::topmostSerialAt(const QPointF& point) const
{
    for (QGraphicsItem* item : items(point)) {
        QGraphicsItem* at = item;
        while (at && at->type() != SerialNumberItem::Type)
            at = at->parentItem();
        if (at && m_itemList.contains(at) && static_cast<SerialNumberItem*>(at)->isInteractionSafe())
            return static_cast<SerialNumberItem*>(at);
    }
    return nullptr;
}

void GraphicsScene::applySerialMoveCursorIfNeeded(const QPointF& point)
{
    if (drawType != StateMachine::Idle && drawType != StateMachine::SerialTool)
        return;
    pruneStaleItemPointers();
    SerialNumberItem* marker = topmostSerialAt(point);
    // Only the drag region of the marker shows the move cursor; the rest of it keeps the arrow.
    const bool onDrag = marker && marker->isInteractionSafe() && marker->hitTestDragRegion(point);
    // Every other marker drops its move feedback, so two of them never show it at once when the
    // pointer passes from one to the next.
    for (QGraphicsItem* entry : m_itemList) {
        if (!entry || entry->type() != SerialNumberItem::Type || (onDrag && entry == marker))
            continue;
        auto* other = static_cast<SerialNumberItem*>(entry);
        if (!other->isInteractionSafe()) {
            qWarning() << "[Screenshot] resetMoveCursorFeedback skipped: serial interaction unsafe";
            continue;
        }
        other->resetMoveCursorFeedback();
    }
    setInteractionCursorOnViews(views(), onDrag ? Qt::SizeAllCursor : Qt::ArrowCursor);
    serialMoveCursorShown = onDrag;
}

void GraphicsScene::applyIdleSelectionCursorIfNeeded(const QPointF& point)
{
    if (!selectAreaRectItem || !selectAreaRectItem->hasSelection())
        return; // before a region is chosen this is every move: nothing worth a log line
    // With a visible tool bar or an item under the pointer the cursor belongs to those, so the
    // arrow is set only over empty ground.
    if (selectAreaRectItem->currentVisibleDrawToolType() != StateMachine::Idle || topmostSerialAt(point)
        || pickTopmostDeletableItemAt(point))
        return;
    setInteractionCursorOnViews(views(), Qt::ArrowCursor);
}

// Makes the same choice as the end of mouseMoveEvent(), for when the situation changes while the
// pointer stands still. During a creation the cursor is left alone.
void GraphicsScene::refreshInteractionCursor(const QPointF& point)
{
    if (isCreate)
        return;
    if (drawType == StateMachine::SerialTool || (drawType == StateMachine::Idle && topmostSerialAt(point))) {
        applySerialMoveCursorIfNeeded(point);
    } else {
        serialMoveCursorShown = false;
        applyIdleSelectionCursorIfNeeded(point);
    }
}

QCursor GraphicsScene::buildMosaicPenCursor(int d) const
{
    // The circle is held between 8 and 40, so a brush of 4 is still drawn 8 wide and stays
    // visible.
    const int diameter = std::max(8, std::min(40, d) < 9 ? 8 : std::min(40, d));
    // Four pixels are left free on each side for the outline. A diameter of 20 gives a pixmap of
    // 28 with the circle from 4 to 24, and the hot spot at 14 is its centre, the point on which a
    // stamp is centred.
    const int side = diameter + 8;
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 0, 0, 220), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(QColor(255, 255, 255, 90));
    painter.drawEllipse(QRectF(4, 4, diameter, diameter));
    painter.end();
    return QCursor(pixmap, side / 2, side / 2);
}

void GraphicsScene::applyMosaicPenCursorIfNeeded(const QPointF& point)
{
    const bool eraser = inEraserPenMode();
    const bool inside = (eraser || inMosaicPenMode()) && isAllowDraw == StateMachine::AllowDraw && selectAreaRectItem
        && selectAreaRectItem->sceneSelectionRect().contains(point);
    // Runs on each move inside the selection and once more after leaving it. That last pass
    // removes the circle; afterwards mosaicPenCursorShown is false and other cursors are left in
    // peace.
    if (inside || mosaicPenCursorShown) {
        const QCursor cursor = inside ? buildMosaicPenCursor(eraser ? effectiveEraserBrushSize() : effectiveMosaicPenBrushSize())
                                      : QCursor();
        for (QGraphicsView* view : views()) {
            if (!view || !view->viewport()) {
                static bool logged = false;
                warnOnce(logged, "[Screenshot] GraphicsScene: view viewport is null");
                continue;
            }
            if (inside)
                view->viewport()->setCursor(cursor);
            else
                view->viewport()->unsetCursor();
        }
    }
    mosaicPenCursorShown = inside;
}

void GraphicsScene::setMosaicPenCursorBrushSize(int size)
{
    // Keeps the stored size between 4 and 40: 50 becomes 40, 2 becomes 4. The size is used only
    // while there is no selection item to ask.
    mosaicPenBrushSize = std::min(40, size) < 5 ? 4 : std::min(40, size);
}

void GraphicsScene::refreshMosaicPenCursorNow()
{
    for (QGraphicsView* view : views()) {
        if (!view || !view->viewport()) {
            static bool logged = false;
            warnOnce(logged, "[Screenshot] GraphicsScene: view viewport is null");
            continue;
        }
        // One usable view is enough: it serves to turn the global pointer position into a scene
        // point, and the call then updates all views itself.
        applyMosaicPenCursorIfNeeded(view->mapToScene(view->viewport()->mapFromGlobal(QCursor::pos())));
        return;
    }
}

int GraphicsScene::effectiveMosaicPenBrushSize() const
{
    // The selection's value is taken as it is; only the stored fallback is clamped, the same order
    // of preference as in addPenStampAt(), so the cursor and the stamp agree on their source.
    return selectAreaRectItem ? selectAreaRectItem->mosaicBrushSize() : std::clamp(mosaicPenBrushSize, 4, 40);
}

int GraphicsScene::effectiveEraserBrushSize() const
{
    return selectAreaRectItem ? selectAreaRectItem->eraserBrushSize() : std::clamp(eraserPenBrushSize, 4, 40);
}
