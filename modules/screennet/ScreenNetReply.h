#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

class QNetworkReply;

// Reads the API's reply envelope {code, message, data}. True for code 0 with `data` filled;
// false with `message` set otherwise, `businessFailure` telling a refusal by the service
// from a malformed reply.
bool screenNetReadJsonResponse(const QByteArray& body, QJsonObject& data, QString& message,
                               bool& businessFailure);

// The body of a finished reply, also when the client's timing log has consumed it.
QByteArray screenNetReplyBody(QNetworkReply* reply);

// Reads a finished API reply: only a 2xx answer without a transport error can succeed; any
// other status is a failure whatever its body says (an error envelope's message is kept).
bool screenNetReadReply(QNetworkReply* reply, QJsonObject& data, QString& message, bool& businessFailure);

// True when the client stopped the reply because it was redirected somewhere it may not go.
bool screenNetRedirectRefused(QNetworkReply* reply);
