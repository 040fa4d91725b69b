#include "DesktopSnapshot.h"

#include "CaptureStartTrace.h"

#include <platform/ScreenGrabber.h>

#include <QGuiApplication>
#include <QPainter>
#include <QRegion>
#include <QScreen>

#include <cmath>

QRect DesktopSnapshot::nativeRectOf(const QRect& logicalGeometry, double devicePixelRatio)
{
    // Qt keeps a screen's origin in native pixels and scales only its extent.
    return QRect(logicalGeometry.topLeft(),
                 QSize(qRound(logicalGeometry.width() * devicePixelRatio),
                       qRound(logicalGeometry.height() * devicePixelRatio)));
}

QList<DesktopSnapshot::Screen> DesktopSnapshot::applicationScreens()
{
    QList<Screen> screens;
    for (QScreen* screen : QGuiApplication::screens()) {
        if (!screen)
            continue;
        const double dpr = screen->devicePixelRatio();
        screens.append({screen->geometry(), dpr, nativeRectOf(screen->geometry(), dpr)});
    }
    return screens;
}

DesktopSnapshot DesktopSnapshot::grab(ScreenGrabber* grabber, const QList<Screen>& screens)
{
    DesktopSnapshot snapshot;
    snapshot.m_screens = screens;
    QRect nativeBounds;
    for (const Screen& screen : screens) {
        snapshot.m_desktopRect |= screen.geometry;
        nativeBounds |= screen.nativeRect;
    }
    if (snapshot.m_desktopRect.isEmpty())
        return snapshot;

    if (grabber && !nativeBounds.isEmpty()) {
        const QRect rootArea = nativeBounds.intersected(QRect(QPoint(0, 0), grabber->rootSize()));
        if (!rootArea.isEmpty()) {
            QImage grabbed = grabber->grab(rootArea);
            CaptureStartTrace::mark("root read");
            if (!grabbed.isNull()) {
                // Keep root coordinates: pixel (x, y) of m_root is root pixel (x, y).
                if (rootArea.topLeft() == QPoint(0, 0)) {
                    snapshot.m_root = grabbed;
                } else {
                    snapshot.m_root = QImage(rootArea.right() + 1, rootArea.bottom() + 1, QImage::Format_RGB32);
                    snapshot.m_root.fill(Qt::black);
                    QPainter p(&snapshot.m_root);
                    p.drawImage(rootArea.topLeft(), grabbed);
                }
            }
        }
    }

    const QRect& desktop = snapshot.m_desktopRect;
    // Screens at their native size that tile the root from its origin show the root as it is:
    // the logical image is the grabbed one, not a second full-screen copy.
    QRegion covered;
    bool unscaled = true;
    for (const Screen& screen : screens) {
        covered += screen.geometry;
        unscaled = unscaled && screen.nativeRect == screen.geometry;
    }
    if (unscaled && desktop.topLeft() == QPoint(0, 0) && covered == QRegion(desktop) && !snapshot.m_root.isNull()
        && snapshot.m_root.size() == desktop.size()) {
        snapshot.m_logical = snapshot.m_root;
        return snapshot;
    }
    snapshot.m_logical = QImage(desktop.size(), QImage::Format_RGB32);
    snapshot.m_logical.fill(Qt::black);
    if (snapshot.m_root.isNull())
        return snapshot;

    QPainter painter(&snapshot.m_logical);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const Screen& screen : screens) {
        const QRect target = screen.geometry.translated(-desktop.topLeft());
        if (screen.nativeRect.size() == screen.geometry.size())
            painter.drawImage(target.topLeft(), snapshot.m_root, screen.nativeRect);
        else
            painter.drawImage(QRectF(target), snapshot.m_root, QRectF(screen.nativeRect));
    }
    return snapshot;
}

QPixmap DesktopSnapshot::sharedPixmap()
{
    if (m_logical.isNull())
        return {};
    const QImage::Format format = m_logical.format();
    const bool rootIsLogical = m_root.cacheKey() == m_logical.cacheKey();
    QImage only = std::move(m_logical);
    m_logical = QImage();
    if (rootIsLogical)
        m_root = QImage();
    const QPixmap pixmap = QPixmap::fromImage(std::move(only));
    m_logical = pixmap.toImage();
    // A display whose pixmaps keep another format gets its own copy; callers read RGB32 here.
    if (m_logical.format() != format)
        m_logical = m_logical.convertToFormat(format);
    if (rootIsLogical)
        m_root = m_logical;
    return pixmap;
}

QImage DesktopSnapshot::copy(const QRect& logicalRect) const
{
    const QRect area = logicalRect.intersected(m_desktopRect);
    if (area.isEmpty() || m_logical.isNull())
        return {};
    if (!m_root.isNull()) {
        for (const Screen& screen : m_screens) {
            if (!screen.geometry.contains(area))
                continue;
            const double dpr = screen.devicePixelRatio;
            // The mapped top-left plus the mapped size: one rounding each, never a pixel more.
            const QPoint origin = screen.nativeRect.topLeft()
                + QPoint(qRound((area.x() - screen.geometry.x()) * dpr), qRound((area.y() - screen.geometry.y()) * dpr));
            const QRect native(origin, QSize(qRound(area.width() * dpr), qRound(area.height() * dpr)));
            const QRect clipped = native.intersected(screen.nativeRect).intersected(m_root.rect());
            if (!clipped.isEmpty())
                return m_root.copy(clipped);
        }
    }
    return m_logical.copy(area.translated(-m_desktopRect.topLeft()));
}

QRectF DesktopSnapshot::dragSelection(const QPointF& from, const QPointF& to) const
{
    const QRectF rect = QRectF(from, to).normalized();
    const QPointF& right = from.x() >= to.x() ? from : to;
    const QPointF& bottom = from.y() >= to.y() ? from : to;
    return reachScreenEnds(reachScreenEnds(rect, right, Qt::RightEdge), bottom, Qt::BottomEdge);
}

QRectF DesktopSnapshot::reachScreenEnds(QRectF rect, const QPointF& end, Qt::Edges edges) const
{
    // Where the dragged end lies on a screen's last column or row, that edge moves past it. A
    // position inside the last logical pixel counts too: at a fractional scale the pointer's
    // last native pixel is a fraction of a logical one.
    const QPoint pixel(int(std::floor(end.x())), int(std::floor(end.y())));
    for (const Screen& screen : m_screens) {
        if (!screen.geometry.contains(pixel))
            continue;
        if ((edges & Qt::RightEdge) && end.x() >= screen.geometry.right())
            rect.setRight(screen.geometry.x() + screen.geometry.width());
        if ((edges & Qt::BottomEdge) && end.y() >= screen.geometry.bottom())
            rect.setBottom(screen.geometry.y() + screen.geometry.height());
        break;
    }
    return rect;
}
