#include "AppUpdateInfo.h"

#include <QJsonValue>

#include <cmath>
#include <limits>

namespace {

bool boolField(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toBool(false);
}

QString stringField(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toString();
}

// JSON numbers are doubles; a fractional size is cut, not rounded.
quint64 sizeField(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble())
        return 0;
    const double number = std::trunc(value.toDouble());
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
    info.minSupportedVersion = stringField(app, "minSupportedVersion");
    info.latestVersion = stringField(app, "latestVersion");
    info.downloadUrl = stringField(app, "downloadUrl");
    info.baiduUrl = stringField(app, "baiduUrl");
    info.xunleiUrl = stringField(app, "xunleiUrl");
    info.sha256 = stringField(app, "sha256");
    info.message = stringField(app, "message");
    info.fileSize = sizeField(app, "fileSize");
    return info;
}
