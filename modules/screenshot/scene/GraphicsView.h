#pragma once

#include <QGraphicsView>
#include <QRectF>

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

    // The image-editing window's canvas: the crop on a grey ground, zoomed, rotated in steps
    // of 90 degrees and panned, while the annotation tools keep working on the scene.
    void configureAsEmbeddedCanvas();
    bool isEmbeddedCanvas() const { return embeddedCanvas; }
    void setCanvasViewChangedCallback(std::function<void()> callback);
    void fitEmbeddedCanvas(const QRectF& crop);
    // anchor: viewport coordinates kept in place; null means the viewport's centre.
    void zoomCanvasBy(double factor, const QPoint* anchor = nullptr);
    void resetCanvasToOriginalSize();
    void rotateCanvas(int degrees);
    void setCanvasPanEnabled(bool enabled);
    double canvasScale() const { return canvasZoom; }
    int canvasRotation() const { return m_canvasRotation; }
    QRectF visibleCropRect() const;

    static constexpr double kMinCanvasZoom = 0.1;
    static constexpr double kMaxCanvasZoom = 8.0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void drawBackground(QPainter* painter, const QRectF& exposed) override;
    void drawForeground(QPainter* painter, const QRectF& exposed) override;

private:
    void init();
    GraphicsScene* captureScene() const;
    // The event's region one rectangle at a time, each under a clip of its own.
    void paintRectByRect(QPaintEvent* event);
    bool hasCrop() const { return cropRect.width() > 0 && cropRect.height() > 0; }
    void expandSceneRectForPan();
    void centerCanvasOnCrop();
    void applyCanvasViewTransform();
    void notifyCanvasViewChanged();
    bool handleCanvasWheel(QWheelEvent* event);
    // Scrolls so that the scene point shown at `was` shows there again.
    void keepUnder(const QPointF& was, const QPointF& scenePoint);

    bool embeddedCanvas = false;
    QRectF cropRect;
    double canvasZoom = 1.0;
    int m_canvasRotation = 0;
    std::function<void()> canvasViewChangedCallback;
};
