#include "GraphicsView.h"

#include "GraphicsScene.h"

GraphicsView::GraphicsView(GraphicsScene* scene, QWidget* parent)
    : QGraphicsView(scene, parent)
{
}

GraphicsView::~GraphicsView() = default;

void GraphicsView::setViewRect(const QRect& rect)
{
    setGeometry(rect);
    show();
}
