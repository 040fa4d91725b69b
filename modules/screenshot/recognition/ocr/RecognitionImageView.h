#pragma once

#include "ImageViewport.h"

#include <QColor>
#include <QPoint>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>

class QKeyEvent;
class QPainter;

// What the text and barcode image panes share: the capture on a grey card in an ImageViewport
// (zoom, pan by dragging, quarter turns), and the look of a numbered hit box, blue or, when
// selected, red, with its caption tab.
class RecognitionImageView : public QWidget
{
public:
    void setOnScaleChanged(std::function<void()> callback) { m_viewport.setOnScaleChanged(std::move(callback)); }

    double effectiveScale() const { return m_viewport.effectiveScale(); }
    int rotationDegrees() const { return m_viewport.rotationDegrees(); }
    void zoomBy(double factor) { m_viewport.zoomBy(factor); }
    void zoomAt(double factor, const QPoint& anchor) { m_viewport.zoomAt(factor, anchor); }
    void resetToOriginalScale() { m_viewport.resetToOriginalScale(); }
    // The whole capture in the pane, shrunk where it is larger (ImageViewport::fitToWidget).
    void fitToView() { m_viewport.fitToWidget(); }
    bool isFitting() const { return m_viewport.isFitting(); }
    void rotateBy(int degrees) { m_viewport.rotateBy(degrees); }
    void rotateClockwise() { rotateBy(90); }
    // One step of the zoom buttons.
    void zoomIn() { zoomBy(1.25); }
    void zoomOut() { zoomBy(0.8); }
    // Ctrl with +, = or - zooms one step; false, doing nothing, for any other key.
    bool zoomByKey(const QKeyEvent* event);

    static QColor hitColor(bool selected);

    // Where a caption tab of the given width goes for a box (both in widget coordinates): above
    // its top-left corner; where that is above y = 2, inside the box's top or, with
    // belowWhenClipped, under the box. The tab of a box that shows inside `inside` is kept
    // within it, so a box at the pane's edge keeps its number readable.
    static QRectF captionTabRect(const QRectF& box, double width, const QRectF& inside, bool belowWhenClipped);

protected:
    // logName is the word in the viewport's warnings: "OCR", "barcode".
    RecognitionImageView(QWidget* parent, const char* objectName, const char* logName);

    void resizeEvent(QResizeEvent* event) override;

    // Dragging the image: a press starts, each move pans by its step.
    void startPan(const QPoint& position);
    void panTo(const QPoint& position);
    void stopPan() { m_panning = false; }
    bool isPanning() const { return m_panning; }

    // A hit's rounded box, blue or, when selected, red and thicker.
    static void paintHitBox(QPainter& painter, const QRectF& box, bool selected);
    // The caption tab of a box, placed by captionTabRect inside the widget's border.
    void paintCaptionTab(QPainter& painter, const QRectF& box, const QString& text, const QColor& fill,
                         bool belowWhenClipped) const;

    ImageViewport m_viewport;

private:
    bool m_panning = false;
    QPoint m_lastPanPosition;
};
