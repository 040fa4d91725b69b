#pragma once

#include <QGraphicsView>

#include <functional>

class GraphicsScene;

// Shows a capture scene. Without a parent it is the capture overlay: a frameless, top-most
// tool window over the whole desktop that takes the capture's keys.
class GraphicsView : public QGraphicsView
{
    Q_OBJECT
public:
    explicit GraphicsView(QGraphicsScene* scene, QWidget* parent = nullptr);
    ~GraphicsView() override;

    // Covers rect (the union of the screens), shows, raises and focuses the overlay.
    void setViewRect(const QRect& rect);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void init();
    GraphicsScene* captureScene() const;

    bool embeddedCanvas = false;
};
