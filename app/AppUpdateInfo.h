#pragma once

#include <QJsonObject>
#include <QString>

// The object "app" of an update-check answer. A missing or mistyped key reads as false, an
// empty string or 0.
struct AppUpdateInfo
{
    bool blocked = false;
    bool forceUpgrade = false;
    bool upgradable = false;
    QString minSupportedVersion;
    QString latestVersion;
    QString downloadUrl;
    QString baiduUrl;
    QString xunleiUrl;
    QString sha256;
    QString message;
    quint64 fileSize = 0;

    static AppUpdateInfo fromJson(const QJsonObject& app);
};
