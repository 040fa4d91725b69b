#pragma once

#include "ScreenNetApiInterface.h"

#include <QObject>
#include <QUrl>

class QHttpMultiPart;
class QNetworkAccessManager;

// The one client of the maker's web API. It builds requests, adds the bearer token where
// asked (only over HTTPS, or to loopback in tests), and logs each finished request with its
// timing. It never parses replies for its callers. Every API request has a time limit and its
// answer a size cap; a request that breaks one is stopped and finishes with
// OperationCanceledError, the reason readable with screenNetStopReason. Plain GETs of absolute
// addresses (downloads, images) carry neither: their callers know what they fetch.
class ApiClient : public QObject, public ScreenNetApiInterface
{
    Q_OBJECT
    Q_INTERFACES(ScreenNetApiInterface)
public:
    explicit ApiClient(QObject* parent = nullptr);
    ~ApiClient() override;

    QNetworkReply* postJson(const QString& path, const QJsonObject& body, AuthMode mode) override;
    QNetworkReply* getJson(const QString& path, AuthMode mode) override;
    QNetworkReply* getUrl(const QString& url) override;
    QNetworkRequest jsonRequest(const QString& path, AuthMode mode) const override;
    void warmupHost() override;
    void setBearerTokenProvider(std::function<QString()> provider) override;

    QNetworkReply* postMultipart(const QString& path, QHttpMultiPart* multiPart, AuthMode mode);
    static bool readResponse(const QByteArray& bytes, QJsonObject& data, QString& message, bool& businessFailure);

    // "https://<api host>/api/v1/front", or "OPALYN_API_BASE" when that is a valid https
    // URL or an http URL to a loopback address.
    static QUrl apiBaseUrl();
    static QUrl apiHostRootUrl();
    // What may carry a token or a program: https anywhere, plain http only to loopback.
    static bool isPrivateTransport(const QUrl& url);
    // Where a GET sent to `origin` may be redirected: https, or plain http from loopback to
    // loopback (tests); a request carrying a token only to the same scheme, host and port.
    // POSTs are never redirected.
    static bool isAcceptedRedirect(const QUrl& origin, const QUrl& target, bool carriesToken);
    // True when the API base itself is plain http to this machine (the tests' loopback server).
    static bool isLoopbackHttpBase();

    static constexpr int kRequestTimeLimitMs = 15000;
    static constexpr qint64 kMaxJsonReplyBytes = 1024 * 1024;
    // Tests: a shorter limit; 0 or less restores the default.
    void setRequestTimeLimitMs(int ms);
    int requestTimeLimitMs() const { return m_requestTimeLimitMs; }

private:
    QString storedToken() const;
    void attachTimingLog(QNetworkReply* reply, const QString& path, AuthMode mode);
    void attachRedirectCheck(QNetworkReply* reply, const QString& path);
    void attachLimits(QNetworkReply* reply, const QString& path);

    QNetworkAccessManager* m_manager = nullptr;
    std::function<QString()> m_tokenProvider;
    int m_requestTimeLimitMs = kRequestTimeLimitMs;
};
