/*
 * Paints a title bar button entirely by itself, without the base class's painting, so the push
 * button contributes behaviour but no look. The colours depend on underMouse(), isDown() and
 * whether the window is active, and the mouse handlers therefore let the base update its state
 * first and then ask for a repaint.
 */
#include "SettingsTitleBarButton.h"

#include <QPainter>

namespace SettingsUi {

SettingsTitleBarButton::SettingsTitleBarButton(Kind kind, QWidget* parent)
    : QPushButton(parent),
      m_kind(kind)
{
    setFlat(true);
    // A click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(32, 32);
    setCursor(Qt::PointingHandCursor);
    setObjectName(kind == Kind::Close ? QStringLiteral("settingsTitleCloseButton")
                                      : QStringLiteral("settingsTitleMinimizeButton"));
}

SettingsTitleBarButton::~SettingsTitleBarButton() = default;

void SettingsTitleBarButton::mousePressEvent(QMouseEvent* event)
{
    QPushButton::mousePressEvent(event);
    update();
}

void SettingsTitleBarButton::mouseReleaseEvent(QMouseEvent* event)
{
    QPushButton::mouseReleaseEvent(event);
    update();
}

void SettingsTitleBarButton::enterEvent(QEnterEvent* event)
{
    QPushButton::enterEvent(event);
    update();
}

void SettingsTitleBarButton::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    update();
}

void SettingsTitleBarButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the 1 px border falls on whole pixels: 0.5 to 31.5 at the fixed
    // size of 32.
    const QRectF r(0.5, 0.5, width() - 1, height() - 1);
    const bool active = window() && window()->isActiveWindow();
    QColor glyph = active ? QColor(0x5a, 0x62, 0x6e) : QColor(0x96, 0x9c, 0xa6);
    // Hover and press look the same and override the active or inactive glyph colour.
    if (underMouse() || isDown()) {
        const bool close = m_kind == Kind::Close;
        painter.setPen(QPen(close ? QColor(0xc4, 0x2b, 0x1c) : QColor(0xce, 0xd2, 0xd8), 1));
        painter.setBrush(close ? QColor(0xc4, 0x2b, 0x1c) : QColor(0xf5, 0xf6, 0xf8));
        painter.drawRoundedRect(r, 5, 5);
        glyph = close ? QColor(0xfa, 0xee, 0xed) : QColor(0x37, 0x41, 0x51);
    }
    painter.setPen(QPen(glyph, 1.05, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    const qreal w = width();
    const qreal h = height();
    if (m_kind == Kind::Close) {
        // At 32 px the inset is 11.52, so the cross spans 11.52 to 20.48 both ways.
        const qreal i = 0.36 * w;
        painter.drawLine(QPointF(i, i), QPointF(w - i, h - i));
        painter.drawLine(QPointF(w - i, i), QPointF(i, h - i));
    } else {
        // At 32 px y is 16.5, the middle of a pixel row, which keeps the thin line crisp.
        painter.drawLine(QPointF(0.36 * w, 0.5 * h + 0.5), QPointF(0.64 * w, 0.5 * h + 0.5));
    }
}

} // namespace SettingsUi
