#pragma once

#include <QPixmap>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <functional>

class QPainter;
class QWidget;

// How an image pane shows its capture: turned in quarter turns, scaled from 10 % to 800 % and
// panned, always keeping part of the image inside the widget. Maps source rectangles to widget
// coordinates. The text and barcode image views each own one. Every change repaints the widget;
// a change of scale or rotation also calls the scale callback.
class ImageViewport
{
public:
    // logName is the word in the warnings: "OCR", "barcode".
    ImageViewport(QWidget* widget, const char* logName);

    void setOnScaleChanged(std::function<void()> callback) { m_onScaleChanged = std::move(callback); }
    void notifyScaleChanged() const;

    // A new image at 100 %, unturned and centred.
    void setSource(const QPixmap& pixmap);
    // Shows the whole image: shrunk to the widget where it is larger, else at 100 %. The image
    // keeps fitting through resizes and quarter turns until the scale is chosen (zoom, actual
    // size, a percentage).
    void fitToWidget();
    bool isFitting() const { return m_fitting; }
    // The scale at which the turned image fits inside the widget's border, at most 1.
    double fitScale() const;
    // The widget was resized: a fitting image fits again, any other keeps part of it inside.
    void widgetResized();
    const QPixmap& source() const { return m_source; }
    // The source turned by the rotation; cached until the next turn.
    const QPixmap& displayPixmap() const;

    double effectiveScale() const;
    int rotationDegrees() const { return m_rotation; }
    QPointF pan() const { return m_pan; }

    // Zooms by factor keeping the image point under anchor (the widget's centre for zoomBy) in place.
    void zoomBy(double factor);
    void zoomAt(double factor, const QPoint& anchor);
    void resetToOriginalScale();
    // Sets the scale (clamped to 10 %..800 %) and centres the image.
    void setScalePercent(int percent);
    void rotateBy(int degrees);
    // Moves the image by a drag step.
    void panBy(const QPointF& delta);
    void clampPan();

    // Top-left corner, in widget coordinates, of the image at the given scaled size.
    QPointF imageTopLeft(const QSizeF& scaled) const;
    // A source rectangle in the turned image's coordinates.
    QRectF rotateSourceBox(const QRectF& rect) const;
    // A source rectangle in widget coordinates; empty without an image.
    QRectF mapBox(const QRectF& sourceRect) const;
    // Of the count source boxes (sourceBoxOf(i)) holding the widget point once mapped, edges
    // included, the smallest (area at least 1): a box drawn inside another stays reachable. The
    // lower index wins a tie; -1 when none holds it.
    int smallestBoxAt(int count, const std::function<QRectF(int)>& sourceBoxOf, const QPointF& point) const;
    // Draws the turned, scaled image inside the widget's 1-pixel border; false without an image.
    bool paintImage(QPainter& painter) const;

private:
    bool hasImage(const char* action) const;
    void applyScale(double scale);
    void applyFit();

    QWidget* m_widget;
    const char* m_logName;
    QPixmap m_source;
    mutable QPixmap m_rotatedCache;
    double m_scale = 1.0;
    QPointF m_pan;
    int m_rotation = 0;
    bool m_fitting = false;
    std::function<void()> m_onScaleChanged;
};
