// The input half of GraphicsScene: modes, the left button's routing and the selection shade.
#include "GraphicsScene.h"

#include "LongScreenshotSceneHooks.h"

#include "AnnotationDrawController.h"
#include "CaptureChromeOverlay.h"
#include "HoverWindowDetectionController.h"
#include "SelectAreaRectItem.h"

#include "CaptureShadeItem.h"
#include <QGraphicsProxyWidget>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QLineF>

namespace {

constexpr double kHoverClickSlop = 4.0;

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

} // namespace

void GraphicsScene::cancelHoverClick()
{
    hoverClickPending = false;
    hoverClickRect = QRectF();
    hoverClickPressPoint = QPointF();
}

void GraphicsScene::requestDrawMode(int isAllow, int type)
{
    onDrawEvent(static_cast<StateMachine::SceneStatus>(isAllow), static_cast<StateMachine::SceneStatus>(type));
}

void GraphicsScene::onDrawEvent(StateMachine::SceneStatus isAllow, StateMachine::SceneStatus type)
{
    pressPoint = QPointF();
    isAllowDraw = isAllow;
    drawType = type;
    if (selectAreaRectItem)
        selectAreaRectItem->setFlag(QGraphicsItem::ItemIsMovable, false);
}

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
    drawType = (value >= StateMachine::Idle && value <= StateMachine::ReservedTool) ? value : StateMachine::Idle;
    if (drawType != StateMachine::SelectArea) {
        cancelHoverClick();
        if (hoverController)
            hoverController->hideHoverWindowFrame();
    }
}

bool GraphicsScene::isSelectArea() const
{
    if (!selectAreaRectItem || !selectAreaRectItem->hasSelection())
        return false;
    return selectAreaRectItem->sceneSelectionRect().contains(pressPoint);
}

QRectF GraphicsScene::selectNewRect(const QRectF& rect) const
{
    if (selectAreaRectItem && selectAreaRectItem->hasSelection() && currentCreateItem != selectAreaRectItem) {
        const QRectF selection = selectAreaRectItem->sceneSelectionRect();
        if (!selection.contains(rect))
            return rect.intersected(selection);
    }
    return rect;
}

bool GraphicsScene::isAnnotationTextEditing() const
{
    // Text items arrive with the annotation tools; until then nothing edits text here.
    return false;
}

bool GraphicsScene::pressHitsToolWidget(const QPointF& point) const
{
    for (QGraphicsItem* item : items(point)) {
        if (auto* proxy = dynamic_cast<QGraphicsProxyWidget*>(item)) {
            if (proxy->widget() && toolWidgetNames().contains(proxy->widget()->objectName()))
                return true;
        }
    }
    return false;
}

void GraphicsScene::applyPresetSelectionRect(const QRectF& rect, bool lockAspectRatio)
{
    if (rect.width() < minimumItemSide || rect.height() < minimumItemSide)
        return;
    cancelHoverClick();
    hoverController->hideHoverWindowFrame();
    clearCaptureSessionItems(false, nullptr);
    captureChrome->hideCaptureCursorWidget();

    auto* selection = new SelectAreaRectItem(rect.normalized(), nullptr);
    selection->setZValue(9);
    selectAreaRectItem = selection;
    addItem(selection);
    bindSelectAreaLongScreenshotHooks(this, selection);
    if (lockAspectRatio && rect.height() > 1e-6)
        selection->setAspectRatioLocked(true, rect.width() / rect.height());
    selectAreaChangeEvent();
    selection->completeCreateEvent();
    currentCreateItem = nullptr;
    isCreate = false;
    setIsAllowDraw(StateMachine::Idle);
    setDrawType(StateMachine::Idle);
}

void GraphicsScene::selectAreaChangeEvent()
{
    if (sceneDestroying)
        return;
    if (!captureChrome) {
        qWarning() << "[Screenshot] selectAreaChangeEvent aborted: captureChrome is null";
        return;
    }
    if (shadeItem && shadeItem->scene() == this && !longScreenshotActive)
        shadeItem->setHole(selectAreaRectItem && selectAreaRectItem->hasSelection() ? selectAreaRectItem->sceneSelectionRect()
                                                                                    : QRectF());
    captureChrome->updateSelectionSizeBadge();
}

void GraphicsScene::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QGraphicsScene::mousePressEvent(event);
        return;
    }
    pressPoint = event->scenePos();
    if (pressHitsToolWidget(pressPoint)) {
        cancelHoverClick();
        QGraphicsScene::mousePressEvent(event);
        return;
    }
    cancelHoverClick();
    if (hoverController->isWindowHoverDetectionEnabled()) {
        hoverController->updateHoverWindowFrame(pressPoint);
        if (hoverWindowFrameShown && hoverWindowRect.contains(pressPoint)) {
            hoverClickPending = true;
            hoverClickPressPoint = pressPoint;
            hoverClickRect = hoverWindowRect;
        }
        hoverController->hideHoverWindowFrame();
    }
    // Before the region is chosen a press starts it; afterwards presses go to the items (the
    // selection's handles and its move).
    if (!isCreate && isAllowDraw != StateMachine::Idle && drawType != StateMachine::Idle)
        drawController->createItem();
    QGraphicsScene::mousePressEvent(event);
}

void GraphicsScene::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    movePoint = event->scenePos();
    const bool leftHeld = event->buttons() & Qt::LeftButton;
    if (hoverClickPending && leftHeld && QLineF(movePoint, hoverClickPressPoint).length() > kHoverClickSlop)
        cancelHoverClick();
    if (!leftHeld) {
        if (hoverController->isWindowHoverDetectionEnabled())
            hoverController->updateHoverWindowFrame(movePoint);
        else
            hoverController->hideHoverWindowFrameIfShown();
    } else if (isAllowDraw != StateMachine::Idle && isCreate) {
        drawController->moveCreateItem();
    }
    if (isAllowDraw == StateMachine::AllowDraw && drawType == StateMachine::SelectArea)
        captureChrome->showCursorProxyWidget(event->screenPos());
    QGraphicsScene::mouseMoveEvent(event);
}

void GraphicsScene::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QGraphicsScene::mouseReleaseEvent(event);
        return;
    }
    releasePoint = event->scenePos();
    if (hoverClickPending) {
        const QRectF rect = hoverClickRect;
        const bool isClick = QLineF(releasePoint, hoverClickPressPoint).length() <= kHoverClickSlop;
        cancelHoverClick();
        if (isClick && rect.width() > 0 && rect.height() > 0) {
            // The press began a selection drag; the click takes the framed window instead.
            if (currentCreateItem == selectAreaRectItem)
                currentCreateItem = nullptr;
            isCreate = false;
            currentCreateItem = nullptr;
            applyPresetSelectionRect(rect, false);
            event->accept();
            return;
        }
    }
    if (drawType != StateMachine::Idle && isCreate)
        drawController->completeCreateItem();
    QGraphicsScene::mouseReleaseEvent(event);
}
