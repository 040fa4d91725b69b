#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

class QNetworkReply;

// The longest envelope message kept; a longer one is cut (a message is a sentence, not a page).
constexpr int kScreenNetMaxMessageChars = 500;

// Reads the API's reply envelope {code, message, data}. True for code 0 with `data` filled;
// false with `message` set otherwise, `businessFailure` telling a refusal by the service
// from a malformed reply.
bool screenNetReadJsonResponse(const QByteArray& body, QJsonObject& data, QString& message,
                               bool& businessFailure);

// The body of a finished reply, also when the client's timing log has consumed it.
QByteArray screenNetReplyBody(QNetworkReply* reply);

// True for a reply that came back without a transport error and with a 2xx status: a redirect,
// a refusal or an error page is no answer, whatever its body says.
bool screenNetAnswered(QNetworkReply* reply);

// Reads a finished API reply: only a 2xx answer without a transport error can succeed; any
// other status is a failure whatever its body says (an error envelope's message is kept).
bool screenNetReadReply(QNetworkReply* reply, QJsonObject& data, QString& message, bool& businessFailure);

// Why the client stopped a reply itself; the reply then finished with OperationCanceledError.
enum class ScreenNetStop { None, RedirectRefused, TimedOut, TooLarge };
ScreenNetStop screenNetStopReason(QNetworkReply* reply);
void screenNetMarkStopped(QNetworkReply* reply, ScreenNetStop reason);

// True when the client stopped the reply because it was redirected somewhere it may not go.
bool screenNetRedirectRefused(QNetworkReply* reply);

// A text field of server data, at most `maxChars` long (a string, or a number as text; anything
// else is empty). The server's word is stored and shown, so it never grows without bound.
QString screenNetText(const QJsonObject& data, const char* field, int maxChars);
QString screenNetCapped(const QString& text, int maxChars);
