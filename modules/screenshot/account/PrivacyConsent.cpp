/*
 * Stores the current policy version at sign-in, then posts the same version to the web API. The
 * later check reads only the stored value, so a report that fails or is skipped does not change
 * its outcome.
 */
#include "PrivacyConsent.h"

#include "CaptureExportPaths.h"
#include "ScreenNetApiInterface.h"

#include <platform/SettingsFile.h>

#include <QDebug>
#include <QNetworkReply>

namespace {

// Changing this text makes every earlier acceptance stop matching in hasAcceptedCurrentPolicy().
const QString kPolicyVersion = QStringLiteral("v1.7");
const QString kAcceptedKey = QStringLiteral("compliance/privacyPolicyVersionAccepted");

} // namespace

void PrivacyConsent::recordConsentOnLogin(ScreenNetApiInterface* api)
{
    {
        SettingsFile settings(screenshotSettingsPath());
        settings.setValue(kAcceptedKey, kPolicyVersion);
        settings.sync();
    }
    if (!api) {
        qWarning() << "[Screenshot] reportConsentToServer aborted: api is null";
        return;
    }
    // The product of this program, not the stored product id of the login requests.
    const QJsonObject body{
        {QStringLiteral("productId"), 1},
        {QStringLiteral("policyType"), QStringLiteral("privacy")},
        {QStringLiteral("policyVersion"), kPolicyVersion},
    };
    QNetworkReply* reply = api->postJson(QStringLiteral("/privacy/consent"), body, Anonymous);
    // The reply is its own receiver, so it is freed after finishing without any caller keeping it.
    if (reply)
        QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

bool PrivacyConsent::hasAcceptedCurrentPolicy()
{
    const SettingsFile settings(screenshotSettingsPath());
    return settings.value(kAcceptedKey).toString().trimmed() == kPolicyVersion;
}
