/*
 * Computes rectangles and positions from the current screen layout and a selection, and moves no
 * window itself. Nothing is stored: the screens are read again on each call, so results follow a
 * changed monitor setup. The union of the screens limits the selection, is the starting size of
 * the overlay and is the last resort for the tool bar's bounds. QRect's right() and bottom() name
 * the last pixel inside, which explains the +1 terms.
 */
#include "RecorderWindowGeometry.h"

#include <QDebug>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace {
constexpr int kMinRegionSide = 20;
constexpr int kToolbarGap = 5;
} // namespace

QRect RecorderWindowGeometry::desktopUnionRect()
{
    // A null QRect adds nothing to a union, so the origin is not forced in and screens at negative
    // coordinates work.
    QRect united;
    for (QScreen* screen : QGuiApplication::screens())
        united = united.united(screen->geometry());
    return united;
}

QRect RecorderWindowGeometry::normalizeCaptureRegion(const QRect& requested)
{
    const QRect desktop = desktopUnionRect();
    if (desktop.isEmpty()) {
        qWarning() << "QRect RecorderWindowAdmin::normalizeCaptureRegion(const QRect &) const"
                   << "desktop union rect is empty, cannot normalize capture region";
        return QRect();
    }
    // A selection dragged up or to the left has negative sides; normalized() swaps its corners
    // before the size test.
    QRect rect = requested.normalized();
    if (!rect.isValid() || rect.width() < kMinRegionSide || rect.height() < kMinRegionSide) {
        const int width = std::max(desktop.width() / 3, 320);
        const int height = std::max(desktop.height() / 3, 200);
        // Summed in 64 bits so that large coordinates cannot overflow. On a 1920x1080 desktop the
        // fallback is 640x360 at (639, 359).
        const int cx = int((qint64(desktop.left()) + desktop.right()) / 2);
        const int cy = int((qint64(desktop.top()) + desktop.bottom()) / 2);
        rect = QRect(cx - width / 2, cy - height / 2, width, height);
    }
    // A rectangle wholly outside the desktop comes back empty.
    return rect.intersected(desktop);
}

QRect RecorderWindowGeometry::overlayGeometryForRegion(const QRect& region)
{
    QRect united = desktopUnionRect();
    if (united.isEmpty() || region.isEmpty())
        return united;
    const QRect r = region.normalized();
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect geometry = screen->geometry();
        const QRect available = screen->availableGeometry();
        if (!geometry.intersects(r) || available == geometry)
            continue;
        // An edge moves in only when the selection stays clear of the reserved strip. With a 40
        // pixel bar under a 1080 pixel high screen, a selection ending at 900 gives an overlay
        // ending at 1039; one ending at 1060 leaves it at 1079.
        if (r.bottom() <= available.bottom() && available.bottom() < geometry.bottom() && united.bottom() > available.bottom())
            united.setBottom(available.bottom());
        if (r.top() >= available.top() && available.top() > geometry.top() && united.top() < available.top())
            united.setTop(available.top());
        if (r.right() <= available.right() && available.right() < geometry.right() && united.right() > available.right())
            united.setRight(available.right());
        if (r.left() >= available.left() && available.left() > geometry.left() && united.left() < available.left())
            united.setLeft(available.left());
    }
    return united;
}

QRect RecorderWindowGeometry::toolbarPlacementBounds(const QRect& selection)
{
    // The centre can fall in a gap between screens of different size, where screenAt() finds none.
    QScreen* screen = QGuiApplication::screenAt(selection.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect bounds = screen ? screen->availableGeometry() : QRect();
    return bounds.isEmpty() ? desktopUnionRect() : bounds;
}

QPoint RecorderWindowGeometry::toolbarPosition(const QRect& s, const QSize& toolbar, const QRect& b)
{
    const int w = toolbar.width();
    const int h = toolbar.height();
    int x = s.right() - w + 1;
    x = std::max(b.left(), std::min(x, std::max(b.left(), b.right() - w + 1)));
    // With bounds ending at 1039 and a bar 48 high, a selection ending at 899 puts it at 904; one
    // ending at 1000 would need 1053, so it goes to 986, over the selection.
    int y = s.bottom() + h + kToolbarGap <= b.bottom() ? s.bottom() + kToolbarGap : b.bottom() - h - kToolbarGap;
    if (y < b.top())
        y = s.top() - h - kToolbarGap;
    // The inner max keeps the upper limit from dropping under the lower one: a bar taller than the
    // bounds sits at their top.
    y = std::max(b.top(), std::min(y, std::max(b.top(), b.bottom() - h + 1)));
    return QPoint(x, y);
}
