#pragma once

class GraphicsScene;
class SelectAreaRectItem;

// Owns the life of one selection's tool bars: creates the main tool bar (once) and each
// option bubble (when first needed), each in a hidden proxy under the selection, binds their
// signals to the selection and the scene, and tears all of them down at once.
class AnnotationToolBarHost
{
public:
    explicit AnnotationToolBarHost(SelectAreaRectItem* item);

    void ensureToolBarsCreated();
    void ensureRectToolBarCreated();
    void ensureEllipseToolBarCreated();
    void ensureArrowToolBarCreated();
    void ensurePenToolBarCreated();
    void ensureTextToolBarCreated();
    void ensureSerialToolBarCreated();
    void ensureMosaicToolBarCreated();
    void ensureEraserToolBarCreated();

    void bindRectToolBarSignals();
    void bindSerialToolBarCallbacks();
    void bindMosaicToolBarCallbacks();
    void bindEraserToolBarCallbacks();
    void clearToolBarCallbacks();
    void destroyToolBarsNow(GraphicsScene* scene);

private:
    void connectLayoutChanged(int tool);
    void commitText();
    void commitSerial(bool sizeChanged, int receivedSize);
    void clearAllAnnotations();

    SelectAreaRectItem* m_item;
};
