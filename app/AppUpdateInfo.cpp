/*
 * Turns the update check's JSON object into an AppUpdateInfo, one typed read per key. Each helper
 * falls back to false, an empty string or 0 instead of reporting an error, so the result alone
 * does not tell a missing key from a mistyped one.
 */
#include "AppUpdateInfo.h"

#include <ScreenNetReply.h>

#include <QJsonValue>

#include <cmath>
#include <limits>

namespace {

bool boolField(const QJsonObject& object, const char* key)
{
    // No conversion takes place: the string "true" or the number 1 reads as false.
    return object.value(QLatin1String(key)).toBool(false);
}

// The server's texts are shown and kept only this long.
constexpr int kMaxVersionChars = 64;
constexpr int kMaxUrlChars = 2048;
constexpr int kMaxDigestChars = 128;
constexpr int kMaxMessageChars = 4000;

QString stringField(const QJsonObject& object, const char* key, int maxChars)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? screenNetCapped(value.toString(), maxChars) : QString();
}

// JSON numbers are doubles; a fractional size is cut, not rounded.
quint64 sizeField(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble())
        return 0;
    const double number = std::trunc(value.toDouble());
    // Written as !(number > 0) so that NaN is refused along with zero and negatives. The largest
    // quint64 rounds up to 2^64 as a double, hence >=: converting that value would overflow. For
    // example, 1536.9 gives 1536, and 0.5 is cut to 0.
    if (!(number > 0) || number >= double(std::numeric_limits<quint64>::max()))
        return 0;
    return quint64(number);
}

} // namespace

AppUpdateInfo AppUpdateInfo::fromJson(const QJsonObject& app)
{
    AppUpdateInfo info;
    info.blocked = boolField(app, "blocked");
    info.forceUpgrade = boolField(app, "forceUpgrade");
    info.upgradable = boolField(app, "upgradable");
    info.minSupportedVersion = stringField(app, "minSupportedVersion", kMaxVersionChars);
    info.latestVersion = stringField(app, "latestVersion", kMaxVersionChars);
    info.downloadUrl = stringField(app, "downloadUrl", kMaxUrlChars);
    info.baiduUrl = stringField(app, "baiduUrl", kMaxUrlChars);
    info.xunleiUrl = stringField(app, "xunleiUrl", kMaxUrlChars);
    info.sha256 = stringField(app, "sha256", kMaxDigestChars);
    info.message = stringField(app, "message", kMaxMessageChars);
    info.fileSize = sizeField(app, "fileSize");
    return info;
}
