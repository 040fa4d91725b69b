#pragma once

class SelectAreaRectItem;
class RectItem;
class EllipseItem;
class ArrowItem;
class TextItem;
class SerialNumberItem;
class MosaicRectItem;
class PathItem;
class QGraphicsProxyWidget;

// Keeps the per-tool state of one selection in its AnnotationToolStyle record: which tool is
// chosen, which item each option bubble edits, and the style new items get.
class AnnotationToolStyleState
{
public:
    enum class Tool { Rect, Ellipse, Arrow, Text, Serial, Mosaic, Eraser, Pen };

    explicit AnnotationToolStyleState(SelectAreaRectItem* item);

    void syncToolBarState();
    void setRectToolBarVisibleForRectTool(bool visible);
    void setEllipseToolBarVisibleForEllipseTool(bool visible);
    void setArrowToolBarVisibleForArrowTool(bool visible);
    void setTextToolBarVisibleForTextTool(bool visible);
    void setSerialToolBarVisibleForSerialTool(bool visible);
    void setMosaicToolBarVisibleForMosaicTool(bool visible);
    void setEraserToolBarVisibleForEraserTool(bool visible);
    void setPenToolBarVisibleForPenTool(bool visible);

    void setRectToolBarTarget(RectItem* item);
    void setEllipseToolBarTarget(EllipseItem* item);
    void setArrowToolBarTarget(ArrowItem* item);
    void setTextToolBarTarget(TextItem* item);
    void setSerialToolBarTarget(SerialNumberItem* item);
    void setMosaicToolBarTarget(MosaicRectItem* item);
    void setPenToolBarTarget(PathItem* item);

    void detachToolBarTargetsKeepingVisible();
    void clearToolBarTargets();
    int currentVisibleDrawToolType() const;

    void applyRectStrokeTo(RectItem* item) const;
    void applyEllipseStrokeTo(EllipseItem* item) const;
    void applyArrowStrokeTo(ArrowItem* item) const;
    void applyPenStrokeTo(PathItem* item) const;
    void applyTextStyleTo(TextItem* item) const;
    void applySerialStyleTo(SerialNumberItem* item) const;
    void applyMosaicConfigTo(MosaicRectItem* item) const;
    SerialNumberItem* resolveSerialStyleTarget() const;
    bool shouldSuppressSerialBlankClick() const;
    int mosaicShapeMode() const;
    int mosaicBrushSize() const;
    int eraserShapeMode() const;
    int eraserBrushSize() const;

private:
    // The show rule and the proxy step every bubble shares; false when there is no bubble.
    bool showBubble(const char* operation, const char* proxyName, Tool tool, bool wanted, bool loadWhenHidden);
    bool showRule(bool wanted) const;

    SelectAreaRectItem* m_item;
};
