#pragma once

#include <QString>

// The capture actions' shortcuts as a settings file holds them, read back by tests that check
// what the settings window or the hotkey service stored.
class ShortcutSettingsFile
{
public:
    ShortcutSettingsFile() = delete;

    // The shortcut stored for the screenshot action ("截图"); empty when the file holds none.
    static QString screenshotShortcut(const QString& path);
};
