/*
 * Walks the stored settings array once and turns each usable row into an Entry. Skipped rows leave
 * no gap, so a position in the result need not match the row's array index.
 */
#include "StoredShortcutActions.h"

#include "ScreenshotLanguage.h"
#include "SettingsFileLimits.h"

#include <QSettings>

QList<StoredShortcutActions::Entry> StoredShortcutActions::read(QSettings& settings)
{
    QList<Entry> entries;
    const int count =
        SettingsFileLimits::boundedArraySize(settings.beginReadArray(QStringLiteral("shortcutActions/items")));
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        if (settings.value(QStringLiteral("userAdded"), false).toBool())
            continue;
        Entry entry;
        entry.actionKey =
            ScreenshotLanguage::normalizeShortcutActionKey(settings.value(QStringLiteral("name")).toString());
        if (entry.actionKey.isEmpty())
            continue;
        entry.shortcut = settings.value(QStringLiteral("shortcut")).toString();
        entry.enabled = settings.value(QStringLiteral("enabled"), false).toBool();
        entries.append(entry);
    }
    // Closes the array opened above; otherwise the caller's next keys would be looked up inside
    // it.
    settings.endArray();
    return entries;
}
