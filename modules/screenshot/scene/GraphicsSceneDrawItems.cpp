// GraphicsScene's draw items: the list that is the undo history, clear-all, the pen stamps of the
// mosaic and eraser brushes, the text operations, and the composed export of the selection.
#include "GraphicsScene.h"

#include "AnnotationSelectionController.h"
#include "CaptureShadeItem.h"
#include "MosaicRectItem.h"
#include "SelectAreaRectItem.h"
#include "SerialNumberItem.h"
#include "TextItem.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsProxyWidget>
#include <QPainter>
#include <QSet>

namespace {

// An item that was never given a kind reads as 0, because an unset data slot converts to 0; only a
// null pointer gives -1.
int kindOf(const QGraphicsItem* item)
{
    return item ? item->data(kItemKindKey).toInt() : -1;
}

// The flag is shared by all callers in this file, so the first null item logs one line and later
// ones stay quiet for the rest of the process.
void warnNullOnce()
{
    static bool logged = false;
    if (!logged) {
        logged = true;
        qWarning() << "[Screenshot] GraphicsScene: item is null";
    }
}

} // namespace

// The type test guards the cast: null or any other item is ignored.
void GraphicsScene::moveSelectionHandle(QGraphicsItem* selection, const QPointF& delta, int position)
{
    if (selection && selection->type() == SelectAreaRectItem::Type)
        static_cast<SelectAreaRectItem*>(selection)->moveDragEvent(delta, DragEllipseItem::Position(position));
}

QImage GraphicsScene::composeSelectionImage(const QRect& logicalRect)
{
    // A null copy goes back to the caller as it is, and so does a copy whose rectangle misses the
    // desktop; neither reaches the painting below.
    QImage image = desktop.copy(logicalRect);
    if (image.isNull())
        return image;
    const QRect area = logicalRect.intersected(desktop.desktopRect());
    if (area.isEmpty())
        return image;
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Everything that is not an annotation stays out: the desktop (its grabbed pixels are already
    // there), the shade, the selection, the hover frame, the chrome and the text editors. They
    // are made transparent rather than hidden, so an editor keeps its focus.
    QList<QPair<QGraphicsItem*, qreal>> muted;
    for (QGraphicsItem* item : items()) {
        if (!item || m_itemList.contains(item) || mosaicPenStampItems.contains(item) || eraserPenStampItems.contains(item))
            continue;
        // A child fades with its parent, so zeroing the top-level items is normally enough. Proxy
        // widgets are muted one by one because an editor may be the child of an annotation that
        // stays visible.
        if (!item->parentItem() || item->type() == QGraphicsProxyWidget::Type) {
            muted.append({item, item->opacity()});
            item->setOpacity(0);
        }
        // The editor widget is muted, so text still being typed has to be in the item's document
        // before the render, or the export would show an older state. This covers text items
        // outside m_itemList; the loop below does the same for those in it.
        if (item->type() == TextItem::Type && static_cast<TextItem*>(item)->isEditing())
            static_cast<TextItem*>(item)->syncDocumentFromEditor();
    }
    for (QGraphicsItem* entry : m_itemList) {
        if (entry && entry->type() == TextItem::Type && static_cast<TextItem*>(entry)->isEditing())
            static_cast<TextItem*>(entry)->syncDocumentFromEditor();
    }
    // While this is set, unshadedAnnotationArea() returns an empty rectangle. It must span the
    // whole render call and be reset right after it, or normal painting would go on in export
    // mode.
    exportRendering = true;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The source area is stretched over the full image, so when the copy has more pixels than the
    // logical rectangle, the annotations are drawn at the resolution of the image.
    render(&painter, QRectF(image.rect()), QRectF(area), Qt::IgnoreAspectRatio);
    painter.end();
    exportRendering = false;
    // Each item gets back the opacity it had, not 1, so items that were partly transparent before
    // the export stay so.
    for (const auto& entry : muted)
        entry.first->setOpacity(entry.second);
    return image.convertToFormat(QImage::Format_RGB32);
}

// Entries are only compared by address with the items the scene holds and never dereferenced, so a
// pointer to an item that is already gone does no harm here. The order of the survivors is kept,
// because it is the undo order.
void GraphicsScene::pruneStaleItemPointers()
{
    const QList<QGraphicsItem*> all = items();
    const QSet<QGraphicsItem*> live(all.begin(), all.end());
    QList<QGraphicsItem*> kept;
    for (QGraphicsItem* entry : m_itemList) {
        if (entry && live.contains(entry))
            kept.append(entry);
    }
    if (kept.size() != m_itemList.size())
        m_itemList = kept;
}

// The kind range decides, not the class, so an item without a kind or with one outside Rect to
// Eraser does not count.
bool GraphicsScene::isUndoableItem(const QGraphicsItem* item) const
{
    const int kind = kindOf(item);
    return item && kind >= int(AnnotationKind::Rect) && kind <= int(AnnotationKind::Eraser);
}

bool GraphicsScene::hasUndoableItems() const
{
    for (const QGraphicsItem* entry : m_itemList) {
        if (entry && isUndoableItem(entry))
            return true;
    }
    return false;
}

// Call this after every change to m_itemList. The signal goes out only when the answer flips: the
// first annotation emits true, a second one emits nothing, and removing the last emits false.
void GraphicsScene::notifyUndoAvailabilityChanged()
{
    const bool available = hasUndoableItems();
    if (available == undoAvailable)
        return;
    undoAvailable = available;
    emit undoAvailabilityChanged(available);
}

// Pruning comes first so that only items still in the scene are destroyed. The result tells
// whether a list entry was destroyed; pen stamps alone leave it false.
bool GraphicsScene::clearDrawItems()
{
    pruneStaleItemPointers();
    bool destroyed = false;
    // The member list is emptied before the first item is destroyed, so code that runs during the
    // destruction finds no half-valid entries in it. The stamp lists below are handled the same
    // way.
    const QList<QGraphicsItem*> entries = m_itemList;
    m_itemList.clear();
    for (QGraphicsItem* entry : entries) {
        if (!entry) {
            warnNullOnce();
            continue;
        }
        destroyGraphicsItem(entry, this);
        destroyed = true;
    }
    // With all markers gone, numbering starts again at 1, and the recorded moves go too, since the
    // items they were made on no longer exist.
    nextSerialNumber = 1;
    moveHistory.clear();
    clearMosaicPenStampItems();
    const QList<QGraphicsItem*> stamps = eraserPenStampItems;
    eraserPenStampItems.clear();
    for (QGraphicsItem* stamp : stamps) {
        if (stamp)
            destroyGraphicsItem(stamp, this);
    }
    if (selectAreaRectItem)
        selectAreaRectItem->clearToolBarTargets();
    notifyUndoAvailabilityChanged();
    update();
    return destroyed;
}

void GraphicsScene::clearMosaicPenStampItems()
{
    const QList<QGraphicsItem*> stamps = mosaicPenStampItems;
    mosaicPenStampItems.clear();
    for (QGraphicsItem* stamp : stamps) {
        if (!stamp) {
            warnNullOnce();
            continue;
        }
        destroyGraphicsItem(stamp, this);
    }
}

// This and the next five methods only forward to selectionController, without a null check, so the
// controller must exist before any of them is called.
bool GraphicsScene::undoLastDrawItem()
{
    return selectionController->undoLastDrawItem();
}

bool GraphicsScene::deleteSelectedItems()
{
    return selectionController->deleteSelectedItems();
}

QGraphicsItem* GraphicsScene::currentToolBarTargetItem() const
{
    return selectionController->currentToolBarTargetItem();
}

void GraphicsScene::applyExclusiveAnnotationSelection(QGraphicsItem* item)
{
    selectionController->applyExclusiveAnnotationSelection(item);
}

void GraphicsScene::updateToolBarsForTargetItem(QGraphicsItem* item, bool switchToolMode)
{
    selectionController->updateToolBarsForTargetItem(item, switchToolMode);
}

QGraphicsItem* GraphicsScene::pickTopmostDeletableItemAt(const QPointF& scenePos) const
{
    return selectionController->pickTopmostDeletableItemAt(scenePos);
}

void GraphicsScene::addPenStampAt(const QPointF& point, bool eraser)
{
    if (!desktopPixmapItem) {
        qWarning() << (eraser ? "[Screenshot] addEraserPenStampAt aborted: desktopPixmapItem is null"
                              : "[Screenshot] addMosaicPenStampAt aborted: desktopPixmapItem is null");
        return;
    }
    // A reference, so that the size used for this stamp is written back to the matching brush at
    // the end.
    int& stored = eraser ? eraserPenBrushSize : mosaicPenBrushSize;
    int diameter = 0;
    // The selection's brush size wins when there is a selection. Otherwise the stored size is held
    // between 4 and 40: 60 becomes 40, 3 becomes 4 and 12 stays 12.
    if (selectAreaRectItem)
        diameter = eraser ? selectAreaRectItem->eraserBrushSize() : selectAreaRectItem->mosaicBrushSize();
    else
        diameter = std::min(40, stored) < 5 ? 4 : std::min(40, stored);
    auto* stamp = new MosaicRectItem(5);
    // Both brushes use the same item class; an eraser stamp differs by its kind and by the
    // Unprocessed mode over the desktop image.
    if (eraser) {
        stamp->setItemTypeValue(int(AnnotationKind::Eraser));
        stamp->setEffectMode(MosaicRectItem::Unprocessed);
    }
    stamp->setImage(desktopImage);
    if (!eraser) {
        if (selectAreaRectItem)
            selectAreaRectItem->applyMosaicConfigTo(stamp);
        // Set after the mosaic configuration, so the brush diameter has the last word on the tile
        // size.
        stamp->setTileSize(diameter);
    }
    // The stamp is centred on the point: a diameter of 20 at (100, 50) gives a rectangle from (90,
    // 40) to (110, 60).
    stamp->setRect(QRectF(point.x() - diameter / 2.0, point.y() - diameter / 2.0, diameter, diameter));
    stamp->completeCreateEvent();
    // Stamps take no hover, press or selection, so the mouse goes on to whatever lies below them.
    stamp->setAcceptHoverEvents(false);
    stamp->setAcceptedMouseButtons(Qt::NoButton);
    stamp->setFlag(QGraphicsItem::ItemIsSelectable, false);
    stamp->setData(kItemHoverKey, 2);
    addItem(stamp);
    // The stamp goes into its brush's own list; m_itemList is not touched here.
    stored = diameter;
    (eraser ? eraserPenStampItems : mosaicPenStampItems).append(stamp);
}

void GraphicsScene::addMosaicPenStampAt(const QPointF& point)
{
    addPenStampAt(point, false);
}

void GraphicsScene::addEraserPenStampAt(const QPointF& point)
{
    addPenStampAt(point, true);
}

void GraphicsScene::insertAnnotationText(const QString& text, const QPointF& scenePos)
{
    // Text made only of white space is refused, but accepted text is passed on untrimmed.
    if (text.trimmed().isEmpty()) {
        qWarning() << "[Screenshot] insertAnnotationText aborted: text is empty";
        return;
    }
    auto* item = new TextItem(scenePos, text);
    if (selectAreaRectItem)
        selectAreaRectItem->applyTextStyleTo(item);
    addItem(item);
    // Appended last, so it is the newest entry of the undo list; the availability check has to
    // follow the append to see it.
    m_itemList.append(item);
    notifyUndoAvailabilityChanged();
}

QRectF GraphicsScene::annotationBounds() const
{
    // The pointer is looked up among the scene's items before it is used, so a selection that is
    // no longer in the scene gives an empty rectangle.
    if (!selectAreaRectItem || !items().contains(selectAreaRectItem))
        return {};
    return QRectF(selectAreaRectItem->selectedGlobalRect());
}

// An empty result means there is no area to treat apart from the shade: during an export, a long
// screenshot or image editing, or when the shade is missing or hidden.
QRectF GraphicsScene::unshadedAnnotationArea() const
{
    if (exportRendering || longScreenshotActive || imageEditPresentationActive || !shadeItem || !shadeItem->isVisible())
        return {};
    return annotationBounds();
}

QBrush GraphicsScene::annotationShade() const
{
    // Without a shade item this is a default brush, which paints nothing.
    return shadeItem ? shadeItem->brush() : QBrush();
}

// Returns true only when the item was destroyed, and then the caller must not use the pointer
// again. The scene lookup comes before the first access to the item.
bool GraphicsScene::removeEmptyTextItem(TextItem* item)
{
    if (!item) {
        qWarning() << "[Screenshot] removeEmptyTextItem aborted: textItem is null";
        return false;
    }
    if (!items().contains(item)) {
        qWarning() << "[Screenshot] removeEmptyTextItem aborted: textItem not in scene";
        return false;
    }
    if (!item->toPlainText().trimmed().isEmpty())
        return false;
    // Every reference is dropped before the item is destroyed: the undo entry, the item under
    // creation and the tool bar target. If currentCreateItem were kept, the next mouse move or
    // release would work on a deleted item.
    m_itemList.removeOne(item);
    if (currentCreateItem == item) {
        currentCreateItem = nullptr;
        isCreate = false;
    }
    if (selectAreaRectItem)
        selectAreaRectItem->setTextToolBarTarget(nullptr);
    destroyGraphicsItem(item, this);
    notifyUndoAvailabilityChanged();
    update();
    qInfo() << "[Screenshot] removed empty TextItem after edit finished";
    return true;
}

bool GraphicsScene::hasSerialNumberItems() const
{
    for (const QGraphicsItem* entry : m_itemList) {
        if (entry && entry->type() == SerialNumberItem::Type)
            return true;
    }
    return false;
}
