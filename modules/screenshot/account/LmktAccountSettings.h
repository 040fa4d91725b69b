#pragma once

#include <QString>
#include <QStringList>

// The account group of "config/screenshot.ini". Secret and personal values go through here:
// they are stored encrypted (LmktAccountCrypto), plain values found in the file are encrypted
// on their first read, and a tagged value that no longer decrypts is removed. Every call opens
// the file afresh; nothing is cached.
class LmktAccountSettings
{
public:
    LmktAccountSettings() = delete;

    static constexpr const char* kToken = "account/lmktToken";
    static constexpr const char* kUserName = "account/lmktUserName";
    static constexpr const char* kNickname = "account/lmktNickname";
    static constexpr const char* kEmail = "account/lmktEmail";
    static constexpr const char* kMobile = "account/lmktMobile";
    static constexpr const char* kPhoto = "account/lmktPhoto";
    static constexpr const char* kAvatarData = "account/lmktAvatarData";
    static constexpr const char* kLoginEmailHistory = "account/loginEmailHistory";
    static constexpr const char* kLastLoginEmail = "account/lastLoginEmail";

    static QString settingsPath();

    static QString getSecret(const char* key);
    // An empty value removes the key; any other is stored encrypted, untrimmed.
    static void setSecret(const char* key, const QString& value);
    static void removeSecret(const char* key);
    static QStringList getSecretList(const char* key);
    // Entries are trimmed, empty ones dropped; the list is written even when nothing is left.
    static void setSecretList(const char* key, const QStringList& values);

    // The signed-in state: what the API client's bearer-token provider sends.
    static QString token();
    static bool hasWechatBound();
};
