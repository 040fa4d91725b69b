#pragma once

#include "StateMachine.h"

class QBrush;
class QGraphicsItem;
class QGraphicsScene;
class QPointF;
class QRectF;
class TextItem;

// The capture scene as the annotation items see it: the few calls they make back into the scene
// that owns and routes them. Items on any other scene find no host and skip those calls.
class AnnotationSceneHost
{
public:
    static AnnotationSceneHost* of(QGraphicsScene* scene);
    // The scene is rendering an export: items leave out their editing chrome.
    static bool isExportRendering(const QGraphicsScene* scene);

    virtual bool isRenderingExport() const = 0;
    virtual void setIsAllowDraw(StateMachine::SceneStatus value) = 0;
    virtual void hideCaptureCursorWidget() = 0;
    virtual bool isCreatingDrawItem() const = 0;
    virtual bool removeEmptyTextItem(TextItem* item) = 0;
    // Where annotations are kept when copied or saved (the selection, in scene coordinates);
    // empty when there is no such bound.
    virtual QRectF annotationBounds() const = 0;
    // Where annotations show bright on the overlay: what is copied and saved. Outside it they
    // lie under annotationShade(), like the desktop. Empty when nothing is shaded.
    virtual QRectF unshadedAnnotationArea() const = 0;
    virtual QBrush annotationShade() const = 0;
    // A drag on one of the selection's own handles; position is a DragEllipseItem::Position.
    virtual void moveSelectionHandle(QGraphicsItem* selection, const QPointF& delta, int position) = 0;

protected:
    ~AnnotationSceneHost() = default;
};
