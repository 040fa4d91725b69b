#pragma once

#include <QString>

// Where the main settings file "config/screenshot.ini" lives. Every reader and writer of the
// file asks here, on every access; nothing is cached.
class CaptureExportPaths
{
public:
    CaptureExportPaths() = delete;

    // The product location under the writable root; creates the "config" folder.
    static QString productSettingsIniPath();
    // The installation folder itself, unless it cannot take our files: a store package
    // folder or a folder this user cannot write, which move the root to per-user data.
    static QString productWritableRootDirFor(const QString& installDir);
    static bool isWindowsStoreInstallDir(const QString& dir);
    static QString windowsStorePackageFamilyName(const QString& installDir);
    static const QString& settingsIniRelativePath();
};

// The settings file as the rest of the program uses it: the test root, when one is set,
// replaces the product location.
QString screenshotSettingsPath();
