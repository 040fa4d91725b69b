#pragma once

class GraphicsScene;

// Creates what a drag on the capture scene draws. The selection of the region is drawn here;
// the annotation items join when the annotation tools do.
class AnnotationDrawController
{
public:
    explicit AnnotationDrawController(GraphicsScene* scene);

    void createItem();
    void moveCreateItem();
    void completeCreateItem();

private:
    GraphicsScene* m_scene;
};
