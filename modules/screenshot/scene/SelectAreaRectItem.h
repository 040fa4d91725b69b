#pragma once

#include "DragEllipseItem.h"

#include <QGraphicsRectItem>
#include <QList>
#include <QPixmap>

class GraphicsScene;

// The capture selection: the region the user picked, with eight round resize handles; it can
// be moved inside the scene and locked to an aspect ratio. The copy leaves with the grabbed
// pixels of the region.
class SelectAreaRectItem : public QGraphicsRectItem
{
public:
    enum { Type = QGraphicsItem::UserType + 1 };

    explicit SelectAreaRectItem(const QRectF& rect, QGraphicsItem* parent = nullptr);
    ~SelectAreaRectItem() override;

    int type() const override { return Type; }
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    bool hasSelection() const;
    // The selection in scene coordinates, normalised.
    QRectF sceneSelectionRect() const;
    // The selection on the desktop: the mapped top-left plus the rounded mapped size.
    QRect selectedGlobalRect() const;
    // The selected region's grabbed pixels, with no device pixel ratio set.
    QPixmap effectiveCapturePixmap() const;

    void prepareForReuse(const QRectF& rect);
    // The selection is final: its handles can be dragged from now on.
    void completeCreateEvent();
    void teardownBeforeSceneRemoval(GraphicsScene* scene);

    void updateDragItem();
    void syncSelectionHandlesVisibility();
    void moveDragEvent(const QPointF& delta, DragEllipseItem::Position position);
    void setAspectRatioLocked(bool locked, double ratio);
    void applySelectionAspectRatio(bool lock, double ratio);
    bool isAspectRatioLocked() const { return m_aspectLocked; }
    double aspectRatio() const { return m_aspectRatio; }
    const QList<DragEllipseItem*>& dragHandles() const { return m_dragHandles; }

    // Copies the region to the clipboard, reports it and ends the capture.
    void handleMainToolBarCopy();

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    GraphicsScene* graphicsScene() const;
    void placeHandles();

    QList<DragEllipseItem*> m_dragHandles;
    qreal m_handleDiameter = 8.0;
    int m_aspectMinSide = 20;
    bool m_aspectLocked = false;
    double m_aspectRatio = 1.0;
    bool m_toolBarsDestroyed = false;
    QRectF m_lastLaidOutRect;
};
