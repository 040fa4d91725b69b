/*
 * Walks the stored array of items and returns the shortcut of the one with the matching name; if
 * several match, the last one wins.
 */
#include "ShortcutSettingsFile.h"

#include <QSettings>

QString ShortcutSettingsFile::screenshotShortcut(const QString& path)
{
    QSettings settings(path, QSettings::IniFormat);
    QString shortcut;
    const int count = settings.beginReadArray("shortcutActions/items");
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        if (settings.value("name").toString() == QString::fromUtf8("截图"))
            shortcut = settings.value("shortcut").toString();
    }
    settings.endArray();
    return shortcut;
}
