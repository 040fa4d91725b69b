#pragma once

#include "BoxItemHandles.h"

#include <QGraphicsRectItem>
#include <QImage>
#include <QList>

// Hides or restores part of the frozen desktop: inside its rectangle it shows a pixelated, blurred
// or unchanged copy of the scene's background (mosaic, blur, eraser). The processed background is
// made once per setting and shared through a small process-wide cache; painting samples it under the
// item's own (possibly rotated) area, so moving or resizing never reprocesses. The setters only note
// the change: the background is processed when it is first shown or asked for, once for the final
// setting, not once per setter (a brush stamp gets four settings in a row).
class MosaicRectItem : public QGraphicsRectItem
{
public:
    enum { Type = QGraphicsItem::UserType + 8 };
    enum EffectMode { Pixelate = 0, Blur = 1, Unprocessed = 2 };

    explicit MosaicRectItem(int tileSize, QGraphicsItem* parent = nullptr);
    MosaicRectItem(int tileSize, const QRectF& rect, QGraphicsItem* parent = nullptr);

    int type() const override { return Type; }
    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    bool contains(const QPointF& point) const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    void setImage(const QImage& image);
    void setTileSize(int size);
    void setEffectMode(EffectMode mode);
    void setBlurStrength(int strength);
    void setItemTypeValue(int kind);
    int tileSizeValue() const { return tileSize; }
    EffectMode effectModeValue() const { return effectMode; }
    int blurStrengthValue() const { return blurStrength; }
    const QImage& processedImageValue() const;

    // Processes the background for the current setting now.
    void calculateMosaic();
    QColor calculateAverageColor(const QRect& rect) const;

    void updateDragItem();
    void setDragHandleCursors();
    void completeCreateEvent();
    void showResizeRotateHandles();
    void hideResizeRotateHandles();
    bool hasVisibleEditHandles() const;
    void setCreationBorderActive(bool active);
    void setDraggingCreationActive(bool active);
    void beginHandleResize(DragEllipseItem::Position position, const QPointF& scenePoint);
    void preferHandleResizeOverRotation();
    void moveDragEvent(const QPointF& delta, DragEllipseItem::Position position);
    bool hitTestEditRegion(const QPointF& scenePoint);
    void edgeCheckEvent(MouseEventType type, const QPointF& scenePoint);
    const QList<DragEllipseItem*>& dragHandles() const { return handles.handles(); }

    static bool isInteriorQuadrantForHandle(int handle, double dx, double dy);
    static double toDegree(double radians);
    static double normalizeDeltaDegree(double degrees);
    // Entries of the process-wide cache of processed backgrounds; released when a capture ends
    // (items keep the images they use).
    static int processedCacheSize();
    static void releaseProcessedCache();

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    void initInteraction();
    bool ringHolds(const DragEllipseItem* handle, const QPointF& p) const;
    void setViewsCursor(const QCursor& cursor);
    void markProcessedStale();

    int tileSize = 1;
    EffectMode effectMode = Pixelate;
    int blurStrength = 12;
    QImage sourceImage;
    QImage processedImage;
    bool processedStale = false;
    // The handles, their rotation gesture and the grab radius are the rectangle's and ellipse's.
    BoxItemHandles handles;
    bool handleResizeActive = false;
    DragEllipseItem::Position resizeHandle = DragEllipseItem::TopLeft;
    QPointF lastResizeScenePoint;
    double edgeBand = BoxItemHandles::hitTolerance;
    bool hovered = false;
    bool creationBorderActive = false;
};
