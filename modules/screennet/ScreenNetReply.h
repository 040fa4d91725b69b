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
