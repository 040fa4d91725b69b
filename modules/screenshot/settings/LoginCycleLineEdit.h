#pragma once

#include <QLineEdit>

#include <functional>

namespace SettingsUi {

// A line edit whose Tab and Shift+Tab ask the form first: the handler moves the focus itself
// and answers true, or declines and Qt's focus chain applies.
class LoginCycleLineEdit : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;
    ~LoginCycleLineEdit() override;

    std::function<bool(bool forward)> tabFocusHandler;

protected:
    bool event(QEvent* e) override;
    bool focusNextPrevChild(bool next) override;
};

} // namespace SettingsUi
