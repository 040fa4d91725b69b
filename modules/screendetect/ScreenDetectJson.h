#pragma once

#include "ScreenDetectTypes.h"

#include <QJsonObject>

// Detection results as the compact JSON text that travels on the event bus. 64-bit ids are
// decimal strings; reading never fails: missing or mistyped members take their defaults.
namespace ScreenDetectJson {

QString resultToPayload(const ScreenDetectResult& result);
QJsonObject resultToJson(const ScreenDetectResult& result);
QJsonObject candidateToJson(const ScreenDetectCandidate& candidate);
QJsonObject rectFToJson(const QRectF& rect);

ScreenDetectResult resultFromPayload(const QString& payload);
ScreenDetectResult resultFromJson(const QJsonObject& object);
ScreenDetectCandidate candidateFromJson(const QJsonObject& object);
QRectF rectFFromJson(const QJsonObject& object);

} // namespace ScreenDetectJson
