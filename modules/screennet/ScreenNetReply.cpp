/*
 * Turns a finished reply into envelope data or a message fit to show. screenNetReadReply rules out
 * transport failures first, then parses the body, and lets the HTTP status decide last, so an
 * error envelope keeps its own message. Two dynamic properties on the reply carry state between
 * callers: a stored copy of the body and the reason for a stop.
 */
#include "ScreenNetReply.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkReply>

namespace {
const QString kRequestFailed = QStringLiteral("Service request failed. Please try again later.");
const char kStopProperty[] = "_screenNetStop";
const QString kUnreachable = QStringLiteral("无法连接到服务器，请检查网络后重试");

// No answer came at all (refused, host unknown, timed out, TLS or proxy failure), as opposed
// to an answer that is not what we expect.
bool isTransportFailure(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    // Qt numbers connection errors 1 to 99 and proxy errors 101 to 199. Content errors start at
    // 201 (a 404 gives 203) and fall through, since their body may hold an envelope. A cancelled
    // request is left out because the client's own stops end that way.
    return (code > 0 && code < 100 && error != QNetworkReply::OperationCanceledError) || (code > 100 && code < 200);
}
} // namespace

bool screenNetReadJsonResponse(const QByteArray& body, QJsonObject& data, QString& message,
                               bool& businessFailure)
{
    businessFailure = false;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        const QString reason =
            error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not a JSON object");
        qWarning() << "[Recorder] screenNetReadJsonResponse: JSON parse failed:" << reason;
        message = QStringLiteral("Service response format error. Please try again later.");
        return false;
    }
    const QJsonObject root = document.object();
    // Only a numeric 0 is success: a missing code or the text "0" becomes -1 and counts as a
    // business failure.
    const int code = root.value(QLatin1String("code")).toInt(-1);
    if (code != 0) {
        businessFailure = true;
        message = screenNetCapped(root.value(QLatin1String("message")).toString(), kScreenNetMaxMessageChars);
        qWarning() << "[Recorder] screenNetReadJsonResponse: business failure, code =" << code << "message:" << message;
        if (message.isEmpty())
            message = kRequestFailed;
        return false;
    }
    // Missing or non-object data gives an empty object, and the call still succeeds.
    data = root.value(QLatin1String("data")).toObject();
    return true;
}

QByteArray screenNetReplyBody(QNetworkReply* reply)
{
    if (!reply) {
        qWarning() << "[Recorder] screenNetReplyBody aborted: reply is null";
        return QByteArray();
    }
    // Validity, not length, decides: a stored empty body is returned as it is. Without a stored
    // copy readAll consumes the bytes, so a second call would find none.
    const QVariant stored = reply->property("_screenNetBody");
    if (stored.isValid())
        return stored.toByteArray();
    return reply->readAll();
}

bool screenNetAnswered(QNetworkReply* reply)
{
    if (!reply)
        return false;
    // A reply without a status reads as 0 and so fails the 2xx test.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return reply->error() == QNetworkReply::NoError && status >= 200 && status <= 299;
}

bool screenNetReadReply(QNetworkReply* reply, QJsonObject& data, QString& message, bool& businessFailure)
{
    if (reply && isTransportFailure(reply->error())) {
        qWarning() << "[ScreenNet] no answer from the server:" << int(reply->error()) << reply->errorString();
        businessFailure = false;
        message = kUnreachable;
        return false;
    }
    // Parsed into a local, so the caller's data stays untouched when the status is refused below.
    QJsonObject read;
    const bool envelope = screenNetReadJsonResponse(screenNetReplyBody(reply), read, message, businessFailure);
    if (!reply)
        return false;
    if (envelope && screenNetAnswered(reply)) {
        data = read;
        return true;
    }
    if (envelope) {
        qWarning() << "[ScreenNet] reply refused: HTTP status"
                   << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() << "networkError"
                   << int(reply->error());
        // The parser sets no message for code 0, so a refused status has to supply one.
        message = kRequestFailed;
    }
    return false;
}

ScreenNetStop screenNetStopReason(QNetworkReply* reply)
{
    // An unset property converts to 0, which is None.
    return reply ? ScreenNetStop(reply->property(kStopProperty).toInt()) : ScreenNetStop::None;
}

void screenNetMarkStopped(QNetworkReply* reply, ScreenNetStop reason)
{
    // The first reason stands: the abort it causes must not be taken for another.
    if (reply && screenNetStopReason(reply) == ScreenNetStop::None)
        reply->setProperty(kStopProperty, int(reason));
}

bool screenNetRedirectRefused(QNetworkReply* reply)
{
    return screenNetStopReason(reply) == ScreenNetStop::RedirectRefused;
}

QString screenNetCapped(const QString& text, int maxChars)
{
    if (text.size() <= maxChars)
        return text;
    // Never half a surrogate pair.
    int end = maxChars;
    // With a cap of 8 and a high surrogate at index 7, the cut moves back to 7.
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
}

QString screenNetText(const QJsonObject& data, const char* field, int maxChars)
{
    const QJsonValue value = data.value(QLatin1String(field));
    if (value.isString())
        return screenNetCapped(value.toString(), maxChars);
    if (value.isDouble())
        return screenNetCapped(value.toVariant().toString(), maxChars);
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString();
}
