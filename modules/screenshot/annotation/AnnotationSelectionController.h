#pragma once

class GraphicsScene;
class QGraphicsItem;
class QPointF;

// The capture scene's companion for annotations that already exist: picks the topmost item a
// point acts on, deletes and undoes items, and points the option bubbles at an item.
class AnnotationSelectionController
{
public:
    explicit AnnotationSelectionController(GraphicsScene* scene);

    QGraphicsItem* pickTopmostDeletableItemAt(const QPointF& scenePos) const;
    bool deleteSelectedItems();
    bool undoLastDrawItem();
    QGraphicsItem* currentToolBarTargetItem() const;
    void applyExclusiveAnnotationSelection(QGraphicsItem* item);
    void updateToolBarsForTargetItem(QGraphicsItem* item, bool switchToolMode);

private:
    void clearTargetOfKind(int kind, bool includeEraser);
    QGraphicsItem* listedOwner(QGraphicsItem* item) const;

    GraphicsScene* m_s;
};
