/*
 * Restyles a flat push button whenever the mouse enters or leaves it. Both event handlers go
 * through one method, which the constructor calls as well, so that the button has its resting look
 * before any mouse event arrives.
 */
#include "AccountTextLinkButton.h"

#include <QColor>
#include <QEnterEvent>
#include <QPalette>

namespace SettingsUi {

AccountTextLinkButton::AccountTextLinkButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    applyHovered(false);
}

AccountTextLinkButton::~AccountTextLinkButton() = default;

void AccountTextLinkButton::applyHovered(bool hovered)
{
    const QString colour = hovered ? QStringLiteral("#0067c0") : QStringLiteral("#0f172a");
    const QString decoration = hovered ? QStringLiteral("underline") : QStringLiteral("none");
    setStyleSheet(QStringLiteral("QPushButton {border: none;border-radius: 0px;background: transparent;"
                                 "padding: 0 2px;min-height: 24px;color: %1;font: 400 13px;text-decoration: %2;}")
                      .arg(colour, decoration));
    // The palette gets the same colour as the style sheet, for code that draws with the palette.
    // Disabled is included, so a disabled link is not greyed by it.
    QPalette pal = palette();
    const QBrush brush{QColor(colour)};
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setBrush(group, QPalette::ButtonText, brush);
        pal.setBrush(group, QPalette::WindowText, brush);
    }
    setPalette(pal);
    update();
}

void AccountTextLinkButton::enterEvent(QEnterEvent* event)
{
    // The base class handles the event first, so its own hover state is current before the
    // restyling.
    QPushButton::enterEvent(event);
    applyHovered(true);
}

void AccountTextLinkButton::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    applyHovered(false);
}

} // namespace SettingsUi
