/*
 * Paints the whole button from m_look, without calling QPushButton's own painting: first the
 * plate, if any, then the text over it.
 */
#include <velkit/VelkitPillButton.h>

#include <QPainter>

VelkitPillButton::VelkitPillButton(const QString& text, const Look& look, QWidget* parent)
    : QPushButton(text, parent)
    , m_look(look)
{
}

// A flat button does not repaint on enter and leave by itself; the plate follows the mouse.
void VelkitPillButton::enterEvent(QEnterEvent* event)
{
    QPushButton::enterEvent(event);
    update();
}

void VelkitPillButton::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    update();
}

void VelkitPillButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Keyboard focus can count as hovering when the look asks for it.
    const bool hovered = testAttribute(Qt::WA_UnderMouse) || (m_look.focusShowsHover && hasFocus());
    if (isChecked() || hovered) {
        painter.setPen(Qt::NoPen);
        // A checked button keeps its checked plate under the mouse.
        painter.setBrush(isChecked() ? m_look.checkedPlate : m_look.hoverPlate);
        painter.drawRoundedRect(QRectF(0.5, 0.5, width() - 1, height() - 1), 4, 4);
    }
    QFont f = font();
    f.setPixelSize(12);
    painter.setFont(f);
    painter.setPen(isChecked() ? m_look.checkedText : m_look.text);
    // The inset comes off both sides: a width of 80 with inset 6 leaves 68 for the text.
    painter.drawText(QRectF(m_look.textInset, 0, width() - 2 * m_look.textInset, height()), Qt::AlignCenter, text());
}
