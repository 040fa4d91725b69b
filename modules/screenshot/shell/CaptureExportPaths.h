#pragma once

#include <QList>
#include <QString>

// Where the main settings file "config/screenshot.ini" lives, and where screenshots and
// recordings go. Every reader and writer of the file asks here, on every access; nothing is
// cached.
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

    // Capture folders: the stored choice when it is still usable, else the factory folder of
    // the effective language. Resolution repairs stale values but never writes them back.
    static QString keyDefaultScreenshotDirectory();
    static QString keyDefaultRecordingDirectory();
    // `unusable` (optional) receives the stored folder when it was passed over because it
    // cannot take files (removed, below a file): the factory folder stood in for it. It stays
    // empty when the stored folder is used, unset, or a factory folder put right.
    static QString resolveScreenshotDirectory(bool create, QString* unusable = nullptr);
    static QString resolveRecordingDirectory(bool create);
    // "zh_CN", "zh_TW" or "en": the factory folder names know no other languages.
    static QString effectiveCaptureLanguage();
    static QString factoryScreenshotDirectoryForLanguage(const QString& lang);
    static QString factoryRecordingDirectoryForLanguage(const QString& lang);
    // Where factory folders go. On Linux that is the user's home folder: the root of the
    // program's volume is seldom writable, or a user's, here.
    static QString applicationDriveRoot();
    static QList<QString> factoryNamesFor(const QString& name);
    static const QList<QString>& knownFactoryScreenshotDirNames();
    static const QList<QString>& knownFactoryRecordingDirNames();
    static QString normalizeExistingDirectory(const QString& configured, const QString& fallback,
                                              const QString& factoryName, bool create,
                                              QString* unusable = nullptr);
    static bool isLegacyAppRelativeCaptureDir(const QString& path, const QString& factoryName);
    static bool isKnownFactoryCaptureDirectory(const QString& path, const QList<QString>& names);
    static bool directoryMatchesParentName(const QString& path, const QString& parent, const QString& name);
};

// The settings file as the rest of the program uses it: the test root, when one is set,
// replaces the product location.
QString screenshotSettingsPath();
