#pragma once

#include <memory>

class QWidget;
struct AccountPageControls;

// The e-mail sign-in surface of the account page: the welcome title, the password and code
// forms with the e-mail history, the agreement row and the page's feedback line. The
// registration and password-reset panels share its column.
class AccountEmailWorkspace
{
public:
    AccountEmailWorkspace() = delete;

    static QWidget* build(AccountPageControls& p);
    static void connect(const std::shared_ptr<AccountPageControls>& page);
    // Back to the sign-in form from registration or password reset.
    static void showLoginForm(AccountPageControls& pp);
    static void updateCodeSignInState(AccountPageControls& p);
    static void updatePasswordSignInState(AccountPageControls& p);
};
