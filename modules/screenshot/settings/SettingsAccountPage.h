#pragma once

#include <QString>

class QWidget;
class SettingsDialog;

// Builds the settings window's account page in one call: the sign-in surfaces (e-mail and
// WeChat QR), the profile, and the binding and password pages. The controls are stored in the
// dialog's members and connected to the dialog's account methods.
class SettingsAccountPage
{
public:
    SettingsAccountPage() = delete;

    static QWidget* build(SettingsDialog* dialog);
    // "Welcome to <product>" with the version, the sign-in column's title.
    static QString welcomeTitle();
    // Where the legal links of the agreement sentence lead.
    static QString legalLinkTarget(const QString& link);
};
