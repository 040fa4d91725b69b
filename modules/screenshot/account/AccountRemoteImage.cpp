/*
 * Downloads an image from an address the server supplied, within a size cap and a time limit.
 * fetch() checks the address, starts the request and ties the limits to the reply as connections
 * and a timer. The caller waits for the reply to finish and then passes it to imageBytes(), which
 * checks the answer and the size once more. The limits are file-wide values that tests can change.
 */
#include "AccountRemoteImage.h"

#include "ApiClient.h"
#include "ScreenNetApiInterface.h"
#include "ScreenNetReply.h"

#include <QDebug>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace {

qint64 s_maxBytes = AccountRemoteImage::kMaxBytes;
int s_timeLimitMs = AccountRemoteImage::kTimeLimitMs;

void stop(QNetworkReply* reply, const char* why)
{
    // Several limits can trip on the same reply; one that has already finished is left alone and
    // logs nothing.
    if (!reply || reply->isFinished())
        return;
    qWarning() << "[Screenshot] remote image aborted:" << why;
    reply->abort();
}

} // namespace

bool AccountRemoteImage::isAllowedUrl(const QUrl& url)
{
    return isAllowedUrlFor(url, ApiClient::apiBaseUrl());
}

bool AccountRemoteImage::isAllowedUrlFor(const QUrl& url, const QUrl& apiBase)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        return true;
    // Plain http is the loopback test server's: a real server never sends us to this machine.
    const bool loopbackBase = apiBase.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0
                              && ApiClient::isPrivateTransport(apiBase);
    // Both ends must be private: with an https base, even a loopback http image is refused.
    return loopbackBase && ApiClient::isPrivateTransport(url);
}

QNetworkReply* AccountRemoteImage::fetch(ScreenNetApiInterface* api, const QString& url)
{
    if (!api)
        return nullptr;
    const QUrl target(url.trimmed(), QUrl::StrictMode);
    if (!isAllowedUrl(target)) {
        qWarning() << "[Screenshot] remote image refused: scheme" << target.scheme() << "is not allowed";
        return nullptr;
    }
    QNetworkReply* reply = api->getUrl(target.toString());
    if (!reply)
        return nullptr;

    // Copied into the handlers, so a later change of the limits does not touch a running fetch.
    const qint64 cap = s_maxBytes;
    QPointer<QNetworkReply> guard(reply);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [guard, cap] {
        bool known = false;
        const qint64 declared = guard->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        // Without a Content-Length header `known` stays false, and the count of received bytes
        // below has to catch the excess. A size equal to the cap passes.
        if (known && declared > cap)
            stop(guard, "declared size over the cap");
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [guard, cap](qint64 received, qint64) {
        if (received > cap)
            stop(guard, "size over the cap");
    });
    // A child of the reply, so it goes when the reply does. It is started once and never
    // restarted, so it limits the whole transfer, not a pause between packets.
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [guard] { stop(guard, "time limit reached"); });
    timer->start(s_timeLimitMs);
    return reply;
}

QByteArray AccountRemoteImage::imageBytes(QNetworkReply* reply)
{
    if (!screenNetAnswered(reply))
        return QByteArray();
    const QByteArray body = screenNetReplyBody(reply);
    if (body.size() > s_maxBytes) {
        qWarning() << "[Screenshot] remote image aborted: size over the cap";
        return QByteArray();
    }
    return body;
}

void AccountRemoteImage::setLimitsForTests(qint64 maxBytes, int timeLimitMs)
{
    s_maxBytes = maxBytes > 0 ? maxBytes : kMaxBytes;
    s_timeLimitMs = timeLimitMs > 0 ? timeLimitMs : kTimeLimitMs;
}
