/*
 * Paints the white body of a settings window and keeps a border widget stretched over it. The
 * border is a child on top rather than part of the body's painting, so content reaching the edge
 * cannot cover it. Both paint handlers ask screenshotTranslucencyAvailable() and so agree on round
 * or square corners.
 */
#include "SettingsWindowSurface.h"

#include "ScreenshotTranslucency.h"

#include <QPainter>
#include <QPainterPath>

namespace SettingsUi {

SettingsWindowSurface::BorderOverlay::BorderOverlay(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("settingsWindowBorderOverlay"));
    // The overlay covers the whole surface, so without this it would take the clicks meant for the
    // widgets beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

SettingsWindowSurface::BorderOverlay::~BorderOverlay() = default;

void SettingsWindowSurface::BorderOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(0xbd, 0xbd, 0xbd), 1, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The line runs half a pixel inside the edge, so its radius is 7.5 where the body's is 8.
    const QRectF edge(0.5, 0.5, width() - 1, height() - 1);
    if (screenshotTranslucencyAvailable())
        painter.drawRoundedRect(edge, 7.5, 7.5);
    else
        painter.drawRect(edge);
}

SettingsWindowSurface::SettingsWindowSurface(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("settingsWindowSurface"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(false);
    // Owned by the surface as its child.
    m_overlay = new BorderOverlay(this);
    placeOverlay();
}

SettingsWindowSurface::~SettingsWindowSurface() = default;

void SettingsWindowSurface::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before QFrame::paintEvent() opens its own; a widget
        // takes one active painter at a time.
        QPainter painter(this);
        if (screenshotTranslucencyAvailable()) {
            painter.setRenderHint(QPainter::Antialiasing);
            // Source mode overwrites the pixels, alpha included; blending a transparent colour
            // over them would change nothing. SourceOver is then restored so the smoothed corners
            // blend.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(rect(), Qt::transparent);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            QPainterPath body;
            body.addRoundedRect(QRectF(0, 0, width(), height()), 8, 8);
            painter.fillPath(body, QColor(0xff, 0xff, 0xff));
        } else {
            // Without a compositor the window is opaque: "transparent" corners would show black.
            painter.fillRect(rect(), QColor(0xff, 0xff, 0xff));
        }
    }
    QFrame::paintEvent(event);
}

void SettingsWindowSurface::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    placeOverlay();
}

void SettingsWindowSurface::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    placeOverlay();
}

void SettingsWindowSurface::placeOverlay()
{
    if (!m_overlay)
        return;
    m_overlay->setGeometry(rect());
    // Children added after the constructor stack above the overlay, so it is raised again on each
    // show and resize.
    m_overlay->raise();
}

} // namespace SettingsUi
