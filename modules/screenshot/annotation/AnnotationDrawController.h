#pragma once

class GraphicsScene;

// Turns one left-button gesture on the capture scene into one item: the selection itself (draw
// type 102) or an annotation of the chosen tool, or a brush stroke of the mosaic and eraser.
class AnnotationDrawController
{
public:
    explicit AnnotationDrawController(GraphicsScene* scene);

    void createItem();
    void moveCreateItem();
    void completeCreateItem();

private:
    void layBrushStamps(bool eraser);

    GraphicsScene* m_scene;
};
