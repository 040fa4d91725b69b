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
    SettingsUi::AccountTextLinkButton* unbindBack = nullptr;
    QLineEdit* unbindEmail = nullptr;
    QLineEdit* unbindCode = nullptr;
    QPushButton* unbindCodeButton = nullptr;
    QPushButton* unbindSubmit = nullptr;
    QLabel* unbindFeedback = nullptr;
    SettingsUi::AccountTextLinkButton* bindBack = nullptr;
    QLineEdit* bindEmail = nullptr;
    QLineEdit* bindCode = nullptr;
    QPushButton* bindCodeButton = nullptr;
    QPushButton* bindSubmit = nullptr;
    QLabel* bindFeedback = nullptr;
    SettingsUi::AccountTextLinkButton* resetBack = nullptr;
    QLineEdit* resetEmail = nullptr;
    QLineEdit* resetCode = nullptr;
    QPushButton* resetCodeButton = nullptr;
    QLineEdit* resetPassword = nullptr;
    QLineEdit* resetConfirm = nullptr;
    QPushButton* resetSubmit = nullptr;
    QLabel* resetFeedback = nullptr;
};
