#pragma once

class QWidget;
struct AccountPageControls;

// The WeChat QR sign-in surface of the account page: the QR panel with its expired and scanned
// states, the hint row and the way back to the e-mail sign-in.
class AccountWechatWorkspace
{
public:
    AccountWechatWorkspace() = delete;

    static QWidget* build(AccountPageControls& p);
};
