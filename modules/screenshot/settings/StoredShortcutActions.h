#pragma once

#include <QList>
#include <QString>

class QSettings;

// The built-in actions' shortcuts as "config/screenshot.ini" stores them ("shortcutActions/items",
// at most the settings file's array limit): in stored order, rows the user added and rows whose
// name is no known action left out.
class StoredShortcutActions
{
public:
    struct Entry
    {
        QString actionKey; // normalised: earlier versions' names read as today's
        QString shortcut;  // as stored, possibly in an earlier version's words
        bool enabled = false;
    };

    static QList<Entry> read(QSettings& settings);
};
