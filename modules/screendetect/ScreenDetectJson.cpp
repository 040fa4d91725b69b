/*
 * Converts detection results to JSON objects or compact text and back. Writers and readers mirror
 * each other key by key, so a key must change in both. Ids travel as decimal strings because a
 * JSON number read as a double is exact only up to 2^53. Reading is lenient: a missing or mistyped
 * field falls back to a default value instead of failing the whole result.
 */
#include "ScreenDetectJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace ScreenDetectJson {

namespace {

// Only plain unsigned decimal text counts: no sign, no blanks, no JSON numbers.
quint64 readId(const QJsonValue& value)
{
    // Every refusal returns 0, so a reader cannot tell a bad id from a written 0.
    if (!value.isString())
        return 0;
    const QString text = value.toString();
    if (text.isEmpty() || !std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return 0;
    bool ok = false;
    const quint64 id = text.toULongLong(&ok, 10);
    // Digits alone can still overflow: 18446744073709551615 is the largest id accepted, and one
    // more gives 0.
    return ok ? id : 0;
}

} // namespace

QJsonObject rectFToJson(const QRectF& rect)
{
    QJsonObject o;
    o.insert(QStringLiteral("x"), rect.x());
    o.insert(QStringLiteral("y"), rect.y());
    o.insert(QStringLiteral("w"), rect.width());
    o.insert(QStringLiteral("h"), rect.height());
    return o;
}

QJsonObject candidateToJson(const ScreenDetectCandidate& candidate)
{
    QJsonObject o;
    o.insert(QStringLiteral("sceneRect"), rectFToJson(candidate.sceneRect));
    o.insert(QStringLiteral("source"), candidate.source);
    o.insert(QStringLiteral("score"), candidate.score);
    o.insert(QStringLiteral("depth"), candidate.depth);
    o.insert(QStringLiteral("topLevelFallback"), candidate.topLevelFallback);
    o.insert(QStringLiteral("nativeWindow"), QString::number(candidate.nativeWindow));
    return o;
}

QJsonObject resultToJson(const ScreenDetectResult& result)
{
    QJsonObject o;
    o.insert(QStringLiteral("sessionId"), QString::number(result.sessionId));
    o.insert(QStringLiteral("generation"), QString::number(result.generation));
    o.insert(QStringLiteral("scenePosX"), result.scenePos.x());
    o.insert(QStringLiteral("scenePosY"), result.scenePos.y());
    o.insert(QStringLiteral("stage"),
             result.stage == ScreenDetectResultStage::Fast ? QStringLiteral("Fast") : QStringLiteral("Fine"));
    QJsonArray candidates;
    // List order is kept, so a list sorted best first arrives that way.
    for (const ScreenDetectCandidate& c : result.candidates)
        candidates.append(candidateToJson(c));
    o.insert(QStringLiteral("candidates"), candidates);
    return o;
}

QString resultToPayload(const ScreenDetectResult& result)
{
    return QString::fromUtf8(QJsonDocument(resultToJson(result)).toJson(QJsonDocument::Compact));
}

QRectF rectFFromJson(const QJsonObject& object)
{
    return QRectF(object.value(QStringLiteral("x")).toDouble(), object.value(QStringLiteral("y")).toDouble(),
                  object.value(QStringLiteral("w")).toDouble(), object.value(QStringLiteral("h")).toDouble());
}

ScreenDetectCandidate candidateFromJson(const QJsonObject& object)
{
    ScreenDetectCandidate c;
    const QJsonValue rect = object.value(QStringLiteral("sceneRect"));
    // Anything but an object leaves the rectangle at its default, and the other fields are still
    // read.
    if (rect.isObject())
        c.sceneRect = rectFFromJson(rect.toObject());
    c.source = object.value(QStringLiteral("source")).toString();
    c.score = object.value(QStringLiteral("score")).toDouble();
    // toInt gives 0 for a number that is not whole, such as 2.5, as well as for a missing value.
    c.depth = object.value(QStringLiteral("depth")).toInt();
    // Only a JSON true counts; the number 1 or the text "true" reads as false.
    c.topLevelFallback = object.value(QStringLiteral("topLevelFallback")).toBool();
    c.nativeWindow = readId(object.value(QStringLiteral("nativeWindow")));
    return c;
}

ScreenDetectResult resultFromJson(const QJsonObject& object)
{
    ScreenDetectResult r;
    r.sessionId = readId(object.value(QStringLiteral("sessionId")));
    r.generation = readId(object.value(QStringLiteral("generation")));
    r.scenePos = QPointF(object.value(QStringLiteral("scenePosX")).toDouble(),
                         object.value(QStringLiteral("scenePosY")).toDouble());
    const QJsonValue stage = object.value(QStringLiteral("stage"));
    // Only the exact text "Fast" selects that stage. A missing, misspelled or non-text value
    // becomes Fine.
    r.stage = stage.isString() && stage.toString() == QLatin1String("Fast") ? ScreenDetectResultStage::Fast
                                                                             : ScreenDetectResultStage::Fine;
    // A value that is not an array turns into an empty one, so the loop does not run. Elements
    // that are not objects are skipped, and the rest keep their order.
    for (const QJsonValue& element : object.value(QStringLiteral("candidates")).toArray()) {
        if (element.isObject())
            r.candidates.append(candidateFromJson(element.toObject()));
    }
    return r;
}

ScreenDetectResult resultFromPayload(const QString& payload)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload.toUtf8(), &error);
    // Broken text and valid JSON with another top level, such as an array, both give a default
    // result. The caller receives no error, so it cannot tell the two apart.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return ScreenDetectResult{};
    return resultFromJson(document.object());
}

} // namespace ScreenDetectJson
