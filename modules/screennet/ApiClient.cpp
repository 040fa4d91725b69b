#include "ApiClient.h"

#include "CaptureExportPaths.h"
#include "ScreenNetReply.h"

#include <corelith/TestRoots.h>

#include <platform/SettingsFile.h>

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QHostAddress>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>

#include <memory>

namespace {

// The maker's host is not ours to name: nothing leaves the machine until one is configured.
const QString kDefaultApiBase = QStringLiteral("https://api.lmscreen.invalid/api/v1/front");
const QString kTokenKey = QStringLiteral("account/lmktToken");
const QString kEncryptedTokenPrefix = QStringLiteral("gmc1:");
const char kBodyProperty[] = "_screenNetBody";

bool isLoopbackHost(const QUrl& url)
{
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool isPlainHttp(const QUrl& url)
{
    return url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0;
}

bool isHttps(const QUrl& url)
{
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

int portOf(const QUrl& url)
{
    return url.port(isHttps(url) ? 443 : 80);
}

} // namespace

bool ApiClient::isPrivateTransport(const QUrl& url)
{
    return isHttps(url) || (isPlainHttp(url) && isLoopbackHost(url));
}

bool ApiClient::isAcceptedRedirect(const QUrl& origin, const QUrl& target, bool carriesToken)
{
    if (!target.isValid() || target.host().isEmpty())
        return false;
    // Plain http stays for tests on this machine: never to another host, and never from a real
    // server to a service on this machine.
    const bool transport =
        isHttps(target) || (isPlainHttp(target) && isLoopbackHost(target) && isPlainHttp(origin) && isLoopbackHost(origin));
    if (!transport)
        return false;
    if (!carriesToken)
        return true;
    return target.scheme().compare(origin.scheme(), Qt::CaseInsensitive) == 0
           && target.host().compare(origin.host(), Qt::CaseInsensitive) == 0 && portOf(target) == portOf(origin);
}

bool ApiClient::isLoopbackHttpBase()
{
    const QUrl base = apiBaseUrl();
    return isPlainHttp(base) && isLoopbackHost(base);
}

void ApiClient::setRequestTimeLimitMs(int ms)
{
    m_requestTimeLimitMs = ms > 0 ? ms : kRequestTimeLimitMs;
}

ApiClient::ApiClient(QObject* parent) : QObject(parent), m_manager(new QNetworkAccessManager(this))
{
    // Every redirect is judged by attachRedirectCheck; POSTs ask for none to be followed.
    m_manager->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
}

ApiClient::~ApiClient() = default;

QUrl ApiClient::apiBaseUrl()
{
    static const QUrl base = [] {
        const QString configured = qEnvironmentVariable("OPALYN_API_BASE").trimmed();
        if (!configured.isEmpty()) {
            QUrl url(configured, QUrl::StrictMode);
            if (url.isValid() && !url.host().isEmpty() && isPrivateTransport(url)) {
                url.setPath(url.path().endsWith(QLatin1Char('/')) ? url.path().chopped(1) : url.path());
                return url;
            }
            qWarning() << "[ScreenNet] OPALYN_API_BASE ignored: only https, or http to loopback, is accepted";
        }
        return QUrl(kDefaultApiBase);
    }();
    return base;
}

QUrl ApiClient::apiHostRootUrl()
{
    QUrl root = apiBaseUrl();
    root.setPath(QStringLiteral("/"));
    root.setQuery(QString());
    return root;
}

QString ApiClient::storedToken() const
{
    const QString testRoot = opalyn::core::ciTestAppRootFromEnvironment();
    QString path;
    if (!testRoot.isEmpty()) {
        const QString configDir = QDir(testRoot).filePath(QStringLiteral("config"));
        QDir().mkpath(configDir);
        path = QDir(configDir).filePath(QStringLiteral("screenshot.ini"));
    } else {
        path = CaptureExportPaths::productSettingsIniPath();
    }
    const SettingsFile settings(path);
    const QString token = settings.value(kTokenKey).toString().trimmed();
    if (token.startsWith(kEncryptedTokenPrefix)) {
        qWarning() << "[ScreenNet] jsonRequest skipped Authorization: token is at-rest ciphertext without provider";
        return QString();
    }
    return token;
}

QNetworkRequest ApiClient::jsonRequest(const QString& path, AuthMode mode) const
{
    QString relative = path.trimmed();
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    const QUrl url(QStringLiteral("%1/%2").arg(apiBaseUrl().toString(), relative), QUrl::TolerantMode);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));

    if (mode == Bearer) {
        const QString token = m_tokenProvider ? m_tokenProvider().trimmed() : storedToken();
        if (!token.isEmpty() && isPrivateTransport(url))
            request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    }
    return request;
}

QNetworkReply* ApiClient::postJson(const QString& path, const QJsonObject& body, AuthMode mode)
{
    const QByteArray bytes = body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
    QNetworkRequest request = jsonRequest(path, mode);
    // A redirected POST would re-send its body to wherever the answer points: the caller gets
    // the redirect status instead.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = m_manager->post(request, bytes);
    attachTimingLog(reply, path, mode);
    attachLimits(reply, path);
    return reply;
}

QNetworkReply* ApiClient::getJson(const QString& path, AuthMode mode)
{
    QNetworkReply* reply = m_manager->get(jsonRequest(path, mode));
    attachTimingLog(reply, path, mode);
    attachRedirectCheck(reply, path);
    attachLimits(reply, path);
    return reply;
}

QNetworkReply* ApiClient::getUrl(const QString& url)
{
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setRawHeader("Referer", apiHostRootUrl().toString().toUtf8());
    QNetworkReply* reply = m_manager->get(request);
    attachTimingLog(reply, QStringLiteral("external_get"), Anonymous);
    attachRedirectCheck(reply, QStringLiteral("external_get"));
    return reply;
}

QNetworkReply* ApiClient::postMultipart(const QString& path, QHttpMultiPart* multiPart, AuthMode mode)
{
    QNetworkRequest request = jsonRequest(path, mode);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QVariant());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = m_manager->post(request, multiPart);
    attachTimingLog(reply, path, mode);
    attachLimits(reply, path);
    return reply;
}

bool ApiClient::readResponse(const QByteArray& bytes, QJsonObject& data, QString& message, bool& businessFailure)
{
    return screenNetReadJsonResponse(bytes, data, message, businessFailure);
}

void ApiClient::warmupHost()
{
    const QUrl base = apiBaseUrl();
    // No host configured yet: the reserved name would only cost a DNS round trip.
    if (!m_manager || base.host().endsWith(QLatin1String(".invalid")))
        return;
    if (base.scheme() == QLatin1String("https"))
        m_manager->connectToHostEncrypted(base.host(), quint16(base.port(443)),
                                          QSslConfiguration::defaultConfiguration());
    else
        m_manager->connectToHost(base.host(), quint16(base.port(80)));
}

void ApiClient::setBearerTokenProvider(std::function<QString()> provider)
{
    m_tokenProvider = std::move(provider);
}

void ApiClient::attachTimingLog(QNetworkReply* reply, const QString& path, AuthMode mode)
{
    if (!reply) {
        qWarning() << "[ScreenNet] attachTimingLog skipped: reply is null for" << path;
        return;
    }
    const qint64 started = QDateTime::currentMSecsSinceEpoch();
    QPointer<QNetworkReply> guard(reply);
    connect(reply, &QNetworkReply::finished, this, [guard, path, mode, started] {
        if (!guard)
            return;
        const int status = guard->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // An aborted reply is closed and has no body to keep.
        const QByteArray body = guard->isOpen() ? guard->readAll() : QByteArray();
        guard->setProperty(kBodyProperty, body);
        int jsonCode = -1;
        const QJsonDocument document = QJsonDocument::fromJson(body);
        if (document.isObject())
            jsonCode = document.object().value(QLatin1String("code")).toInt(-1);
        qInfo() << "[ScreenNet]" << "path=" << path.section(QLatin1Char('?'), 0, 0) << "auth="
                << (mode == Bearer ? "bearer" : "none") << "status=" << status
                << "networkError=" << int(guard->error()) << "jsonCode=" << jsonCode
                << "elapsedMs=" << (QDateTime::currentMSecsSinceEpoch() - started);
    });
}

void ApiClient::attachRedirectCheck(QNetworkReply* reply, const QString& path)
{
    if (!reply)
        return;
    const QUrl origin = reply->url();
    const bool carriesToken = reply->request().hasRawHeader("Authorization");
    // The address that sent the redirect being judged: each hop is judged by itself, so that
    // a chain cannot lead from a real server back to plain http on this machine. A token is
    // judged against the address it was meant for.
    auto hop = std::make_shared<QUrl>(origin);
    QPointer<QNetworkReply> guard(reply);
    connect(reply, &QNetworkReply::redirected, this, [guard, origin, hop, carriesToken, path](const QUrl& to) {
        if (!guard)
            return;
        const QUrl target = hop->resolved(to);
        if (isAcceptedRedirect(*hop, target, false) && (!carriesToken || isAcceptedRedirect(origin, target, true))) {
            *hop = target;
            emit guard->redirectAllowed();
            return;
        }
        // Only the scheme: the rest of the address is the server's word and may carry secrets.
        qWarning() << "[ScreenNet] redirect refused:" << path.section(QLatin1Char('?'), 0, 0) << "->"
                   << target.scheme();
        screenNetMarkStopped(guard, ScreenNetStop::RedirectRefused);
        guard->abort();
    });
}

void ApiClient::attachLimits(QNetworkReply* reply, const QString& path)
{
    if (!reply)
        return;
    const QString where = path.section(QLatin1Char('?'), 0, 0);
    QPointer<QNetworkReply> guard(reply);
    const auto stop = [guard, where](ScreenNetStop reason, const char* why) {
        if (!guard || guard->isFinished())
            return;
        qWarning() << "[ScreenNet] request stopped:" << where << why;
        screenNetMarkStopped(guard, reason);
        guard->abort();
    };
    // A server that never answers must not keep the caller waiting: the whole request, not
    // only a silence, is bounded, so a trickle cannot hold it either.
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, reply, [stop] { stop(ScreenNetStop::TimedOut, "time limit reached"); });
    timer->start(m_requestTimeLimitMs);
    connect(reply, &QNetworkReply::finished, timer, &QTimer::stop);

    // The answer is checked as it arrives and stopped as soon as it passes the cap, so an
    // oversized answer never holds more than the cap and one network read. (A read buffer of
    // the cap's size would stall an answer without a length just short of it instead.)
    connect(reply, &QNetworkReply::metaDataChanged, reply, [guard, stop] {
        bool known = false;
        const qint64 announced = guard->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && announced > kMaxJsonReplyBytes)
            stop(ScreenNetStop::TooLarge, "announced answer over the size cap");
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, [stop](qint64 received, qint64) {
        if (received > kMaxJsonReplyBytes)
            stop(ScreenNetStop::TooLarge, "answer over the size cap");
    });
    connect(reply, &QNetworkReply::readyRead, reply, [guard, stop] {
        if (guard->bytesAvailable() > kMaxJsonReplyBytes)
            stop(ScreenNetStop::TooLarge, "answer over the size cap");
    });
}
