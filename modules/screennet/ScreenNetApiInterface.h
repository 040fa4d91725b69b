#pragma once

#include <QJsonObject>
#include <QNetworkRequest>
#include <QObject>
#include <QString>

#include <functional>

class QNetworkReply;

// 0 sends no Authorization header, 1 sends the bearer token when one is available.
enum AuthMode { Anonymous = 0, Bearer = 1 };

// The web API as the modules see it. Replies belong to the caller.
class ScreenNetApiInterface
{
public:
    virtual ~ScreenNetApiInterface() = default;
    virtual QNetworkReply* postJson(const QString& path, const QJsonObject& body, AuthMode mode) = 0;
    virtual QNetworkReply* getJson(const QString& path, AuthMode mode) = 0;
    virtual QNetworkReply* getUrl(const QString& url) = 0;
    virtual QNetworkRequest jsonRequest(const QString& path, AuthMode mode) const = 0;
    virtual void warmupHost() = 0;
    virtual void setBearerTokenProvider(std::function<QString()> provider) = 0;
};

#define ScreenNetApiInterface_iid "screennet.api"
Q_DECLARE_INTERFACE(ScreenNetApiInterface, ScreenNetApiInterface_iid)
