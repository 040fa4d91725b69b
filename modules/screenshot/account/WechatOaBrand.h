#pragma once

#include <QString>

// The maker's WeChat official account as the settings dialog's card shows it.
struct WechatOaBrand
{
    QString qrcodeUrl;
    QString name;
    QString hint;

    bool hasRemoteText() const { return !name.trimmed().isEmpty() || !hint.trimmed().isEmpty(); }
};
