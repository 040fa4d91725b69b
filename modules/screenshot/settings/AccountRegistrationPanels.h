#pragma once

#include <memory>

class QVBoxLayout;
class QWidget;
struct AccountPageControls;

// Creating an account (e-mail and code, then the password) and resetting a forgotten password:
// two panels in the e-mail sign-in column, each shown in place of the sign-in form.
class AccountRegistrationPanels
{
public:
    AccountRegistrationPanels() = delete;

    static void build(AccountPageControls& p, QWidget* column, QVBoxLayout* columnLayout);
    static void setUpTabOrder(AccountPageControls& p);
    static void connect(const std::shared_ptr<AccountPageControls>& page);
    static void updateRegisterStepOneState(AccountPageControls& p);
    static void updateRegisterStepTwoState(AccountPageControls& p);
    static void updateForgotPasswordState(AccountPageControls& p);
};
