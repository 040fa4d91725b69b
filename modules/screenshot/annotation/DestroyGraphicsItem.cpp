#include "DestroyGraphicsItem.h"

#include <QGraphicsItem>
#include <QGraphicsScene>

void destroyGraphicsItem(QGraphicsItem* item, QGraphicsScene* scene)
{
    if (!item) {
        qWarning() << "[Screenshot] destroyGraphicsItem aborted: item is null";
        return;
    }
    if (scene && (item->scene() != scene || !scene->items().contains(item))) {
        qWarning() << "[Screenshot] destroyGraphicsItem aborted: item not in live scene";
        return;
    }
    // Deleted in place, the item and each of its children leave the scene's index by identity.
    // QGraphicsScene::removeItem instead takes the children out by the bounds they have once
    // their parent has left: for the child of an item drawn through a graphics effect those
    // differ from the bounds it was indexed under (Qt widens them to whole device pixels only
    // while the parent is in a scene with views), and the child stays in the index for the next
    // paint to meet after the delete.
    delete item;
}
