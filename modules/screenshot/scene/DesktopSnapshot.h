#pragma once

#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QRect>
#include <QRectF>

class ScreenGrabber;

// The frozen desktop of one capture: the root window's pixels as grabbed, and the screens that
// show them. The scene works in logical desktop coordinates; exported pixels are the grabbed
// ones. Every conversion between the two lives here, so nothing is ever scaled twice.
class DesktopSnapshot
{
public:
    struct Screen {
        QRect geometry;     // logical, as QScreen::geometry()
        double devicePixelRatio = 1.0;
        QRect nativeRect;   // the same area in grabbed pixels
    };

    // Grabs the root once and keeps the screens of this moment. An unusable grabber gives a
    // snapshot whose images are black.
    static DesktopSnapshot grab(ScreenGrabber* grabber, const QList<Screen>& screens);
    // The screens of the running application, with their areas in grabbed pixels.
    static QList<Screen> applicationScreens();
    static QRect nativeRectOf(const QRect& logicalGeometry, double devicePixelRatio);

    bool isNull() const { return m_logical.isNull(); }
    QRect desktopRect() const { return m_desktopRect; }
    const QList<Screen>& screens() const { return m_screens; }
    // The desktop in logical pixels, RGB32, desktopRect()'s size; what no screen covers is black.
    const QImage& logicalImage() const { return m_logical; }
    // The area rect (logical, scene coordinates) as grabbed pixels. Within one screen these are
    // that screen's own pixels; a rectangle across screens of different scale factors is taken
    // from the logical image.
    QImage copy(const QRect& logicalRect) const;
    // The rectangle a drag between two points selects, in logical pixels. An end on the last
    // column or row of a screen takes that column or row in: the pointer cannot pass the edge,
    // so a drag to it would otherwise always leave the screen's last pixels out.
    QRectF dragSelection(const QPointF& from, const QPointF& to) const;
    // The rule of dragSelection for the edges a drag moves: a right (bottom) edge whose dragged
    // end lies on a screen's last column (row) takes that column (row) in.
    QRectF reachScreenEnds(QRectF rect, const QPointF& end, Qt::Edges edges) const;
    // The logical image as a pixmap that shares its pixels: a raster pixmap takes over an image
    // no one else holds without copying it, and the images here then point at its pixels.
    QPixmap sharedPixmap();

private:
    QRect m_desktopRect;
    QList<Screen> m_screens;
    QImage m_root;      // grabbed pixels of the root window
    QImage m_logical;
};
