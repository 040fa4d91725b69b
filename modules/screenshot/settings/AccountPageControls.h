#pragma once

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;
class QWidget;
class SettingsDialog;

namespace SettingsUi {
class AccountTextLinkButton;
class LoginCycleLineEdit;
} // namespace SettingsUi

// One of the profile's e-mail forms (unbinding, binding, password reset): the address, a code with
// its send button, the submit button and its feedback; the reset form also asks for the new
// password twice.
struct AccountEmailCodeForm
{
    SettingsUi::AccountTextLinkButton* back = nullptr;
    QLineEdit* email = nullptr;
    QLineEdit* code = nullptr;
    QPushButton* codeButton = nullptr;
    QLineEdit* password = nullptr;
    QLineEdit* confirm = nullptr;
    QPushButton* submit = nullptr;
    QLabel* feedback = nullptr;
};

// The account page's controls that its handlers reach; all widgets are children of the dialog.
// The handlers share one record, which lives as long as their connections.
struct AccountPageControls
{
    SettingsDialog* d = nullptr;
    QWidget* root = nullptr;
    // E-mail workspace.
    QLabel* hero = nullptr;
    SettingsUi::AccountTextLinkButton* backToLogin = nullptr;
    QWidget* loginForm = nullptr;
    QVBoxLayout* loginFormLayout = nullptr;
    QTabBar* tabBar = nullptr;
    QStackedWidget* fieldStack = nullptr;
    QStackedWidget* optionsStack = nullptr;
    QStackedWidget* buttonStack = nullptr;
    QPushButton* passwordSignIn = nullptr;
    QPushButton* codeSignIn = nullptr;
    QLabel* signInFeedback = nullptr;
    SettingsUi::AccountTextLinkButton* registerLink = nullptr;
    SettingsUi::AccountTextLinkButton* forgotLink = nullptr;
    QWidget* legalRow = nullptr;
    QWidget* registerPanel = nullptr;
    QVBoxLayout* registerPanelLayout = nullptr;
    QStackedWidget* registerSteps = nullptr;
    SettingsUi::LoginCycleLineEdit* registerEmail = nullptr;
    QLineEdit* registerCode = nullptr;
    QPushButton* registerNext = nullptr;
    SettingsUi::LoginCycleLineEdit* registerPassword = nullptr;
    SettingsUi::LoginCycleLineEdit* registerConfirm = nullptr;
    QPushButton* registerBack = nullptr;
    QPushButton* registerSubmit = nullptr;
    QLabel* registerFeedback = nullptr;
    QWidget* forgotPanel = nullptr;
    SettingsUi::LoginCycleLineEdit* forgotEmail = nullptr;
    QLineEdit* forgotCode = nullptr;
    SettingsUi::LoginCycleLineEdit* forgotPassword = nullptr;
    SettingsUi::LoginCycleLineEdit* forgotConfirm = nullptr;
    QPushButton* forgotSubmit = nullptr;
    QLabel* forgotFeedback = nullptr;
    // Profile form pages.
    SettingsUi::AccountTextLinkButton* signOutLink = nullptr;
    QPushButton* resetPasswordRowButton = nullptr;
    AccountEmailCodeForm unbind;
    AccountEmailCodeForm bind;
    AccountEmailCodeForm reset;
};
