/*
 * Turns one drag on the capture scene into the selection rectangle. The first step puts a
 * zero-size item at the press point, the second stretches it towards the current point, and the
 * last keeps it or removes it when it is too small. The steps share currentCreateItem on the
 * scene, which the first sets and the last clears, so they have to run in that order.
 */
#include "AnnotationDrawController.h"

#include "CaptureChromeOverlay.h"
#include "GraphicsScene.h"
#include "LongScreenshotSceneHooks.h"
#include "SelectAreaRectItem.h"

AnnotationDrawController::AnnotationDrawController(GraphicsScene* scene)
    : m_scene(scene)
{
}

void AnnotationDrawController::createItem()
{
    GraphicsScene* s = m_scene;
    if (s->drawType != StateMachine::SelectArea)
        return; // annotation tools are not available yet
    s->isCreate = true;
    s->currentCreateItem = nullptr;
    s->hideHoverWindowFrame();
    s->hideCaptureCursorWidget();

    const QRectF rect(s->pressPoint, QSizeF(0, 0));
    auto* selection = new SelectAreaRectItem(rect, nullptr);
    selection->setZValue(9);
    s->addItem(selection);
    bindSelectAreaLongScreenshotHooks(s, selection);
    selection->prepareForReuse(rect);
    s->selectAreaRectItem = selection;
    s->currentCreateItem = selection;
}

void AnnotationDrawController::moveCreateItem()
{
    GraphicsScene* s = m_scene;
    // Comparing addresses is enough to know that the item being drawn is the selection; otherwise
    // the move changes nothing.
    auto* selection = s->currentCreateItem && s->currentCreateItem == s->selectAreaRectItem ? s->selectAreaRectItem
                                                                                             : nullptr;
    if (!selection)
        return;
    // A drag up or to the left gives negative sizes, and normalized() swaps the corners: a press
    // at 300,200 moved to 100,50 becomes 100,50 with 200 by 150.
    QRectF rect = QRectF(s->pressPoint, s->movePoint).normalized();
    // Keep the drag on the desktop; the selection never reaches past it.
    rect = rect.intersected(s->sceneRect());
    selection->setRect(rect);
    s->selectAreaChangeEvent();
}

void AnnotationDrawController::completeCreateItem()
{
    GraphicsScene* s = m_scene;
    QGraphicsItem* created = s->currentCreateItem;
    if (!created) {
        qWarning() << "[Screenshot] completeCreateItem aborted: currentCreateItem is null";
        s->isCreate = false;
        return;
    }
    auto* selection = created == s->selectAreaRectItem ? s->selectAreaRectItem : nullptr;
    if (selection) {
        const QRectF rect = selection->rect().normalized();
        if (rect.width() < s->minimumItemSide || rect.height() < s->minimumItemSide) {
            // Too small to be meant: back to choosing, with the hover frame.
            s->selectAreaRectItem = nullptr;
            selection->teardownBeforeSceneRemoval(s);
            destroyGraphicsItem(selection, s);
            s->isCreate = false;
            s->currentCreateItem = nullptr;
            // Both scene pointers are null by now, so the update finds no trace of the removed
            // item.
            s->selectAreaChangeEvent();
            return;
        }
        s->setIsAllowDraw(StateMachine::Idle);
        s->setDrawType(StateMachine::Idle);
        selection->completeCreateEvent();
        s->selectAreaChangeEvent();
    }
    s->isCreate = false;
    s->currentCreateItem = nullptr;
}
