#pragma once

#include <QGraphicsView>

class GraphicsScene;

// The frameless, top-most overlay window that shows a capture scene over the whole desktop.
class GraphicsView : public QGraphicsView
{
    Q_OBJECT
public:
    explicit GraphicsView(GraphicsScene* scene, QWidget* parent = nullptr);
    ~GraphicsView() override;

    // Covers rect (the union of the screens), shows, raises and focuses the overlay.
    void setViewRect(const QRect& rect);
};
