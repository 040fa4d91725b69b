#pragma once

#include <QPushButton>

namespace SettingsUi {

// The get-code button inside a verification-code field. It asks for the width of the widest of
// its texts ("Get code", the count-down "Retry in 60s"), so the field's input and the form
// around it keep their size while the count-down runs: a form whose width hint changes lays
// its wrapped rows out anew and moves.
class CodeActionButton : public QPushButton
{
    Q_OBJECT
public:
    using QPushButton::QPushButton;
    ~CodeActionButton() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

} // namespace SettingsUi
