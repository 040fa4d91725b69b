/*
 * Shades a desktop rectangle except for one hole, which setHole() clips to the desktop and paint()
 * leaves out of the exposed region.
 */
#include "CaptureShadeItem.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>

CaptureShadeItem::CaptureShadeItem(const QRectF& desktop, QGraphicsItem* parent)
    : QGraphicsItem(parent)
    , m_desktop(desktop)
    , m_brush(QColor(0, 0, 0, 100))
{
    // Without this flag exposedRect is the whole bounding rectangle, and paint() would fill the
    // entire desktop for each small move of the hole.
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
}

void CaptureShadeItem::setDesktopRect(const QRectF& desktop)
{
    if (desktop == m_desktop)
        return;
    prepareGeometryChange();
    m_desktop = desktop;
    update();
}

void CaptureShadeItem::setHole(const QRectF& hole)
{
    const QRectF next = hole.normalized().intersected(m_desktop);
    if (next == m_hole)
        return;
    // Both areas change between shaded and clear; a pixel of slack covers antialiased edges.
    update(m_hole.adjusted(-1, -1, 1, 1));
    update(next.adjusted(-1, -1, 1, 1));
    m_hole = next;
}

QPainterPath CaptureShadeItem::shape() const
{
    QPainterPath path;
    // Odd-even filling makes the second rectangle cut the hole out of the first.
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(m_desktop);
    if (!m_hole.isEmpty())
        path.addRect(m_hole);
    return path;
}

void CaptureShadeItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    // Rounding outwards keeps partly exposed edge pixels in the fill.
    const QRect exposed = option->exposedRect.toAlignedRect().intersected(m_desktop.toAlignedRect());
    QRegion shaded(exposed);
    if (!m_hole.isEmpty())
        shaded -= QRegion(m_hole.toRect());
    for (const QRect& r : shaded)
        painter->fillRect(r, m_brush);
}
