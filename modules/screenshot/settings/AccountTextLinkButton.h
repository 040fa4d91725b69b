#pragma once

#include <QPushButton>

namespace SettingsUi {

// A push button drawn as a text link: dark text, blue and underlined while the mouse is over
// it. It never takes the keyboard focus, so tabbing through a form skips it.
class AccountTextLinkButton : public QPushButton
{
public:
    explicit AccountTextLinkButton(const QString& text, QWidget* parent = nullptr);
    ~AccountTextLinkButton() override;

    void applyHovered(bool hovered);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

} // namespace SettingsUi
