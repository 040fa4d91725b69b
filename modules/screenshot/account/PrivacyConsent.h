#pragma once

class ScreenNetApiInterface;

// Which privacy-policy version the user accepted by signing in: kept in the settings file
// ("compliance/privacyPolicyVersionAccepted") and reported to the web API.
class PrivacyConsent
{
public:
    PrivacyConsent() = delete;

    // After every successful sign-in. The local record is written first and always; the
    // report is sent once and its answer is not read.
    static void recordConsentOnLogin(ScreenNetApiInterface* api);
    static bool hasAcceptedCurrentPolicy();
};
