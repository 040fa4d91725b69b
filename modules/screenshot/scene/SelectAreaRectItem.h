#pragma once

#include "AnnotationToolStyle.h"
#include "AnnotationToolStyleState.h"
#include "DragEllipseItem.h"

#include <QGraphicsRectItem>
#include <QList>
#include <QPixmap>

#include <memory>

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

    // The annotation tools of this selection.
    AnnotationToolStyle toolStyle;
    bool longScreenshotModeActive = false;
    bool floatingToolbarModeActive = false;
    bool toolBarsDestroyed() const { return m_toolBarsDestroyed; }
    // The main tool bar and the bubbles arrive with the tool-bar host; until then there is none.
    QWidget* ownMainToolBar() const { return nullptr; }
    void updateToolBar() {}
    AnnotationToolStyleState* styleState() const { return m_styleState.get(); }

    void syncToolBarState() { m_styleState->syncToolBarState(); }
    void detachToolBarTargetsKeepingVisible() { m_styleState->detachToolBarTargetsKeepingVisible(); }
    void clearToolBarTargets() { m_styleState->clearToolBarTargets(); }
    int currentVisibleDrawToolType() const { return m_styleState->currentVisibleDrawToolType(); }
    void setRectToolBarVisibleForRectTool(bool v) { m_styleState->setRectToolBarVisibleForRectTool(v); }
    void setEllipseToolBarVisibleForEllipseTool(bool v) { m_styleState->setEllipseToolBarVisibleForEllipseTool(v); }
    void setArrowToolBarVisibleForArrowTool(bool v) { m_styleState->setArrowToolBarVisibleForArrowTool(v); }
    void setTextToolBarVisibleForTextTool(bool v) { m_styleState->setTextToolBarVisibleForTextTool(v); }
    void setSerialToolBarVisibleForSerialTool(bool v) { m_styleState->setSerialToolBarVisibleForSerialTool(v); }
    void setMosaicToolBarVisibleForMosaicTool(bool v) { m_styleState->setMosaicToolBarVisibleForMosaicTool(v); }
    void setEraserToolBarVisibleForEraserTool(bool v) { m_styleState->setEraserToolBarVisibleForEraserTool(v); }
    void setPenToolBarVisibleForPenTool(bool v) { m_styleState->setPenToolBarVisibleForPenTool(v); }
    void setRectToolBarTarget(RectItem* item) { m_styleState->setRectToolBarTarget(item); }
    void setEllipseToolBarTarget(EllipseItem* item) { m_styleState->setEllipseToolBarTarget(item); }
    void setArrowToolBarTarget(ArrowItem* item) { m_styleState->setArrowToolBarTarget(item); }
    void setTextToolBarTarget(TextItem* item) { m_styleState->setTextToolBarTarget(item); }
    void setSerialToolBarTarget(SerialNumberItem* item) { m_styleState->setSerialToolBarTarget(item); }
    void setMosaicToolBarTarget(MosaicRectItem* item) { m_styleState->setMosaicToolBarTarget(item); }
    void setPenToolBarTarget(PathItem* item) { m_styleState->setPenToolBarTarget(item); }
    void applyRectStrokeTo(RectItem* item) const { m_styleState->applyRectStrokeTo(item); }
    void applyEllipseStrokeTo(EllipseItem* item) const { m_styleState->applyEllipseStrokeTo(item); }
    void applyArrowStrokeTo(ArrowItem* item) const { m_styleState->applyArrowStrokeTo(item); }
    void applyPenStrokeTo(PathItem* item) const { m_styleState->applyPenStrokeTo(item); }
    void applyTextStyleTo(TextItem* item) const { m_styleState->applyTextStyleTo(item); }
    void applySerialStyleTo(SerialNumberItem* item) const { m_styleState->applySerialStyleTo(item); }
    void applyMosaicConfigTo(MosaicRectItem* item) const { m_styleState->applyMosaicConfigTo(item); }
    SerialNumberItem* resolveSerialStyleTarget() const { return m_styleState->resolveSerialStyleTarget(); }
    bool shouldSuppressSerialBlankClick() const { return m_styleState->shouldSuppressSerialBlankClick(); }
    int mosaicShapeMode() const { return m_styleState->mosaicShapeMode(); }
    int mosaicBrushSize() const { return m_styleState->mosaicBrushSize(); }
    int eraserShapeMode() const { return m_styleState->eraserShapeMode(); }
    int eraserBrushSize() const { return m_styleState->eraserBrushSize(); }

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
    std::unique_ptr<AnnotationToolStyleState> m_styleState;
};
