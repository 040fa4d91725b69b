#pragma once

#include <QList>

#include <memory>

class QWidget;
struct AccountPageControls;

// The signed-in side of the account page: the profile with its rows, the WeChat binding QR
// page, and the form pages that bind or unbind an e-mail address and reset the password.
class AccountProfilePages
{
public:
    AccountProfilePages() = delete;

    // The pages in the order the account page stacks them: profile, WeChat binding, e-mail
    // unbinding, e-mail binding, password reset.
    static QList<QWidget*> build(AccountPageControls& p);
    static void connect(const std::shared_ptr<AccountPageControls>& page);
};
