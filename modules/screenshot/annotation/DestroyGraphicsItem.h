#pragma once

#include <QDebug>

class QGraphicsItem;
class QGraphicsScene;

// The one way an item leaves a scene: deleted where it is, with its children, and only while
// it is an item of scene, so nothing is deleted twice. A null scene takes the item from
// whichever scene holds it.
void destroyGraphicsItem(QGraphicsItem* item, QGraphicsScene* scene);

template <typename T>
void destroyGraphicsItem(T*& item, QGraphicsScene* scene)
{
    if (!item) {
        qWarning() << "[Screenshot] destroyGraphicsItem(template) skipped: item is null";
        return;
    }
    destroyGraphicsItem(static_cast<QGraphicsItem*>(item), scene);
    item = nullptr;
}
