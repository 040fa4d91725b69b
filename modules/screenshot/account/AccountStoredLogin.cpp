/*
 * Writes, clears and reads the account values in the settings file. Saving takes each field from
 * the reply, cuts it to its cap and stores it either through LmktAccountSettings::setSecret() or
 * as a plain value. Signing out and dropping the cache share one removal routine and differ by a
 * flag. The product id is only read here, and neither removal touches it.
 */
#include "AccountStoredLogin.h"

#include "LmktAccountSettings.h"
#include "ScreenNetReply.h"

#include <platform/SettingsFile.h>

#include <QJsonArray>
#include <QStringList>
#include <QVariant>

namespace {

const QString kUserId = QStringLiteral("account/lmktUserId");
const QString kAvatarPhotoUrl = QStringLiteral("account/lmktAvatarPhotoUrl");
const QString kPrimaryLoginType = QStringLiteral("account/lmktPrimaryLoginType");
const QString kLoginMethods = QStringLiteral("account/lmktLoginMethods");
const QString kProductId = QStringLiteral("account/lmktProductId");

// The server's values are stored only this long: a reply cannot grow the settings file (and
// with it every request that reads the token) without bound.
constexpr int kMaxTokenChars = 4096;
constexpr int kMaxUrlChars = 2048;
constexpr int kMaxTextChars = 256;
constexpr int kMaxLoginMethods = 16;

QString text(const QJsonObject& data, const char* field, int maxChars = kMaxTextChars)
{
    return screenNetText(data, field, maxChars);
}

// A key added to saveWechatLogin() must be removed here as well, or it outlives signing out. The
// flag is true for signing out and false for dropping the cache.
void clearStoredLogin(bool withLoginMethods)
{
    SettingsFile settings(LmktAccountSettings::settingsPath());
    settings.remove(QLatin1String(LmktAccountSettings::kToken));
    settings.remove(kUserId);
    settings.remove(QLatin1String(LmktAccountSettings::kUserName));
    settings.remove(QLatin1String(LmktAccountSettings::kNickname));
    settings.remove(QLatin1String(LmktAccountSettings::kEmail));
    settings.remove(QLatin1String(LmktAccountSettings::kMobile));
    if (withLoginMethods) {
        settings.remove(kPrimaryLoginType);
        settings.remove(kLoginMethods);
    }
    settings.remove(QLatin1String(LmktAccountSettings::kPhoto));
    settings.remove(kAvatarPhotoUrl);
    settings.remove(QLatin1String(LmktAccountSettings::kAvatarData));
    settings.sync();
}

} // namespace

void AccountStoredLogin::saveWechatLogin(const QJsonObject& data)
{
    QString photo;
    // The first field that is not blank wins, in this order: "avatar" counts only when "photo" is
    // missing or blank.
    for (const char* field : {"photo", "avatar", "avatarUrl", "headImgUrl"}) {
        photo = text(data, field, kMaxUrlChars).trimmed();
        if (!photo.isEmpty())
            break;
    }
    const QString storedPhoto = LmktAccountSettings::getSecret(LmktAccountSettings::kPhoto);
    // Unlike the other fields, a reply without a photo keeps the stored one, and the cached avatar
    // with it.
    if (photo.isEmpty())
        photo = storedPhoto;

    // The cached avatar image belongs to the old photo.
    if (photo != storedPhoto) {
        SettingsFile settings(LmktAccountSettings::settingsPath());
        settings.remove(kAvatarPhotoUrl);
        settings.remove(QLatin1String(LmktAccountSettings::kAvatarData));
        settings.sync();
    }

    LmktAccountSettings::setSecret(LmktAccountSettings::kToken, text(data, "token", kMaxTokenChars));
    {
        SettingsFile settings(LmktAccountSettings::settingsPath());
        // The JSON value as it came: a numeric id stays a number, a text id is capped.
        const QJsonValue userId = data.value(QLatin1String("userId"));
        // A numeric 42 is stored as a number, while "42" goes through text() and is stored as a
        // string.
        settings.setValue(kUserId, userId.isDouble() ? userId.toVariant() : QVariant(text(data, "userId")));
        settings.sync();
    }
    LmktAccountSettings::setSecret(LmktAccountSettings::kUserName, text(data, "userName"));
    LmktAccountSettings::setSecret(LmktAccountSettings::kNickname, text(data, "nickname"));
    LmktAccountSettings::setSecret(LmktAccountSettings::kEmail, text(data, "email").trimmed());
    LmktAccountSettings::setSecret(LmktAccountSettings::kMobile, text(data, "mobile").trimmed());

    QStringList methods;
    const QJsonArray methodArray = data.value(QLatin1String("loginMethods")).toArray();
    for (const QJsonValue& element : methodArray) {
        // The limit counts methods kept, so blanks and duplicates in the reply use up none of the
        // 16 places.
        if (methods.size() >= kMaxLoginMethods)
            break;
        // Numbers are accepted too: 3 becomes "3". An object or nested array has no string form,
        // comes out empty and is skipped.
        const QString method = screenNetCapped(element.toVariant().toString().trimmed(), kMaxTextChars);
        if (!method.isEmpty() && !methods.contains(method))
            methods << method;
    }
    {
        SettingsFile settings(LmktAccountSettings::settingsPath());
        settings.setValue(kPrimaryLoginType, text(data, "primaryLoginType").trimmed());
        settings.setValue(kLoginMethods, methods);
        settings.sync();
    }
    // Stored last: if saving breaks off earlier, the old photo is still on record, so the next
    // login sees the difference and drops the cached avatar again.
    LmktAccountSettings::setSecret(LmktAccountSettings::kPhoto, photo);
}

void AccountStoredLogin::clearWechatLogin()
{
    clearStoredLogin(true);
}

void AccountStoredLogin::clearAccountCache()
{
    clearStoredLogin(false);
}

int AccountStoredLogin::lmktProductId()
{
    const SettingsFile settings(LmktAccountSettings::settingsPath());
    bool ok = false;
    const int id = settings.value(kProductId, 1).toInt(&ok);
    // Text that is no number clears `ok` and gives 1, as do 0 and negative values; a stored 7
    // gives 7.
    return ok && id >= 2 ? id : 1;
}
