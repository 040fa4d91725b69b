#include "SettingsFileLimits.h"

#include <QFileInfo>

#include <algorithm>

int SettingsFileLimits::boundedArraySize(int storedSize)
{
    // Far above any list the program writes (two hotkey rows, a short e-mail history).
    constexpr int kMaxEntries = 256;
    return std::clamp(storedSize, 0, kMaxEntries);
}

QString SettingsFileLimits::problem(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {}; // absent, or a dangling link that QSettings writes a new file through
    if (info.isFile())
        return {};
    return info.isDir() ? QStringLiteral("a folder") : QStringLiteral("not a regular file");
}
