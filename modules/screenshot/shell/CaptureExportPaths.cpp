/*
 * Works out the path of the settings file and the folders that captures are saved to. The settings
 * path comes first: a test root wins, otherwise the installation folder is used, or a per-user
 * folder when the installation cannot be written. Folder resolution then reads the stored folder
 * and the language through that path, derives the factory folder for the language and lets
 * normalizeExistingDirectory() decide between the two. Screenshots and recordings take the same
 * route and differ in their key and factory name.
 */
#include "CaptureExportPaths.h"

#include <corelith/TestRoots.h>

#include <platform/SettingsFile.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

#include <atomic>

namespace {

// A store path is recognised by its text alone; other folders are looked up on disk. A folder that
// does not exist counts as not relocated, so productWritableRootDirFor() hands it back unchanged.
bool isRelocatedInstallDir(const QString& installDir)
{
    if (CaptureExportPaths::isWindowsStoreInstallDir(installDir))
        return true;
    const QFileInfo info(installDir);
    return info.exists() && !info.isWritable();
}

struct FactoryNames
{
    QString screenshots;
    QString recordings;
};

// Any tag other than the two Chinese ones gets the Latin names, so the function has an answer for
// every input.
FactoryNames factoryNamesForLanguage(const QString& lang)
{
    if (lang == QLatin1String("zh_CN"))
        return {QStringLiteral("Lumaro截图"), QStringLiteral("Lumaro录屏")};
    if (lang == QLatin1String("zh_TW"))
        return {QStringLiteral("Lumaro截圖"), QStringLiteral("Lumaro錄屏")};
    return {QStringLiteral("LMShot"), QStringLiteral("LMCapture")};
}

// Reduces the system locale to one of the three tags with factory names. For Chinese, either the
// script or the territory is enough to choose traditional: Hong Kong gives "zh_TW" whatever its
// script, Singapore with simplified script gives "zh_CN".
QString captureLanguageForSystem()
{
    const QLocale locale = QLocale::system();
    if (locale.language() != QLocale::Chinese)
        return QStringLiteral("en");
    const bool traditional = locale.script() == QLocale::TraditionalHanScript
                             || locale.territory() == QLocale::Taiwan || locale.territory() == QLocale::HongKong
                             || locale.territory() == QLocale::Macau;
    return traditional ? QStringLiteral("zh_TW") : QStringLiteral("zh_CN");
}

// Compares cleaned text without regard to case and never looks at the disk. "/home/u/LMShot/"
// equals "/home/u/lmshot"; symbolic links are not followed and neither folder has to exist.
bool sameDirectory(const QString& a, const QString& b)
{
    return QDir::cleanPath(a).compare(QDir::cleanPath(b), Qt::CaseInsensitive) == 0;
}

// The settings dialog stores the folders through screenshotSettingsPath(), so they are read
// back the same way: under a test root both sides then agree on one file.
QString storedValue(const QString& key, const QString& defaultValue)
{
    const SettingsFile settings(screenshotSettingsPath());
    return settings.value(key, defaultValue).toString();
}

} // namespace

const QString& CaptureExportPaths::settingsIniRelativePath()
{
    static const QString path = QStringLiteral("config/screenshot.ini");
    return path;
}

// The slash after the name is part of the test, so a folder below WindowsApps matches while
// WindowsApps itself, whose trailing slash cleanPath() removes, does not.
bool CaptureExportPaths::isWindowsStoreInstallDir(const QString& dir)
{
    const QString clean = QDir::fromNativeSeparators(QDir::cleanPath(dir));
    return clean.contains(QLatin1String("/WindowsApps/"), Qt::CaseInsensitive);
}

QString CaptureExportPaths::windowsStorePackageFamilyName(const QString& installDir)
{
    QString p = QDir::cleanPath(installDir);
    for (int round = 0; round < 8; ++round) {
        const QDir parent = QFileInfo(p).dir();
        if (parent.dirName().compare(QLatin1String("WindowsApps"), Qt::CaseInsensitive) == 0) {
            const QStringList parts = QFileInfo(p).fileName().split(QLatin1Char('_'));
            if (parts.size() > 1)
                return parts.first() + QLatin1Char('_') + parts.last();
            return QString();
        }
        const QString up = QDir::cleanPath(parent.absolutePath());
        // The top folder is its own parent, so climbing further would not get anywhere.
        if (up.isEmpty() || up == p)
            return QString();
        p = up;
    }
    return QString();
}

// Tries the places in order: the installation folder if it can be written, the package's
// LocalState folder, the application's own data folder, then a named folder below the shared data
// location.
QString CaptureExportPaths::productWritableRootDirFor(const QString& installDir)
{
    if (!isRelocatedInstallDir(installDir))
        return installDir;

    const QString family =
        isWindowsStoreInstallDir(installDir) ? windowsStorePackageFamilyName(installDir) : QString();
    const QString generic =
        QDir::fromNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    if (!family.isEmpty() && !generic.isEmpty())
        return QDir(generic).filePath(QStringLiteral("Packages/") + family + QStringLiteral("/LocalState"));

    QString root;
    const QString appLocal = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // The application folder equals the shared one when it adds no name of its own. Using it then
    // would put "config" straight into a folder shared by all programs, so the next branch adds a
    // name.
    if (!appLocal.isEmpty() && QDir::cleanPath(appLocal) != QDir::cleanPath(generic)) {
        root = appLocal;
    } else if (!generic.isEmpty()) {
        const QString name = QCoreApplication::applicationName().trimmed();
        root = QDir(generic).filePath(name.isEmpty() ? QStringLiteral("lmScreen") : name);
    }
    // With no per-user location at all, the installation folder is returned even though it was
    // found unsuitable; callers always get a path for a non-empty input.
    return root.isEmpty() ? installDir : root;
}

// Returns the path whether or not the file exists, and the results of creating the folder and
// copying the old file are not reported.
QString CaptureExportPaths::productSettingsIniPath()
{
    const QString installDir = QCoreApplication::applicationDirPath();
    const QString root = productWritableRootDirFor(installDir);
    const QString configDir = QDir(root).filePath(QStringLiteral("config"));
    QDir().mkpath(configDir);
    const QString path = QDir(configDir).filePath(QStringLiteral("screenshot.ini"));

    // One-time copy of a file left beside a relocated installation.
    if (isRelocatedInstallDir(installDir) && !QFileInfo::exists(path)) {
        // Runs as long as the new file is missing. Once it exists the old one is no longer looked
        // at, so later edits there have no effect.
        const QString legacy = QDir(installDir).filePath(settingsIniRelativePath());
        if (QFileInfo::exists(legacy)
            && QDir::cleanPath(legacy).compare(QDir::cleanPath(path), Qt::CaseInsensitive) != 0)
            QFile::copy(legacy, path);
    }
    return path;
}

// The test root is checked before the product path is computed, so a test run neither creates the
// product "config" folder nor triggers the copy of an old file.
QString screenshotSettingsPath()
{
    const QString testRoot = opalyn::core::ciTestAppRootFromEnvironment();
    if (!testRoot.isEmpty()) {
        const QString dir = testRoot + QStringLiteral("/config");
        QDir().mkpath(dir);
        return dir + QStringLiteral("/screenshot.ini");
    }
    const QString path = CaptureExportPaths::productSettingsIniPath();
    static std::atomic<bool> logged{false};
    // exchange() returns the previous value, so a single caller logs the path even when several
    // threads arrive together.
    if (!logged.exchange(true))
        qInfo() << "[Screenshot] settings ini" << path;
    return path;
}

QString CaptureExportPaths::keyDefaultScreenshotDirectory()
{
    return QStringLiteral("export/defaultScreenshotDirectory");
}

QString CaptureExportPaths::keyDefaultRecordingDirectory()
{
    return QStringLiteral("export/defaultRecordingDirectory");
}

// Maps the stored setting, which may be a tag or a language's displayed name, to a factory name
// tag. Empty, "system" and unrecognised values all follow the system locale; Japanese, Korean,
// French and German share the names used for "en".
QString CaptureExportPaths::effectiveCaptureLanguage()
{
    const QString value = storedValue(QStringLiteral("settings/language"), QStringLiteral("system")).trimmed();
    if (value.isEmpty() || value == QLatin1String("system") || value == QStringLiteral("跟随系统"))
        return captureLanguageForSystem();
    if (value == QLatin1String("zh") || value == QLatin1String("zh_CN") || value == QStringLiteral("简体中文"))
        return QStringLiteral("zh_CN");
    if (value == QLatin1String("zh_TW") || value == QStringLiteral("繁體中文") || value == QStringLiteral("繁体中文"))
        return QStringLiteral("zh_TW");

    static const QList<QString> exactLatin = {
        QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("日文"), QStringLiteral("日本語"),
        QStringLiteral("ko"), QStringLiteral("韩文"), QStringLiteral("韓文"), QStringLiteral("한국어"),
        QStringLiteral("fr"), QStringLiteral("法文"), QStringLiteral("de"), QStringLiteral("德文"),
    };
    static const QList<QString> namedLatin = {
        QStringLiteral("English"), QStringLiteral("Français"), QStringLiteral("French"),
        QStringLiteral("Deutsch"), QStringLiteral("German"),
    };
    // Short tags must match exactly while the spelled-out names ignore case: "FRENCH" gives "en",
    // but "FR" matches neither list and falls through to the system locale.
    if (exactLatin.contains(value) || namedLatin.contains(value, Qt::CaseInsensitive))
        return QStringLiteral("en");
    return captureLanguageForSystem();
}

QString CaptureExportPaths::applicationDriveRoot()
{
    QString root = QDir::homePath();
    if (root.isEmpty())
        root = QDir::rootPath();
    if (root.isEmpty())
        root = QStringLiteral("/");
    return QDir::cleanPath(root);
}

QString CaptureExportPaths::factoryScreenshotDirectoryForLanguage(const QString& lang)
{
    return QDir(applicationDriveRoot()).filePath(factoryNamesForLanguage(lang).screenshots);
}

QString CaptureExportPaths::factoryRecordingDirectoryForLanguage(const QString& lang)
{
    return QDir(applicationDriveRoot()).filePath(factoryNamesForLanguage(lang).recordings);
}

// Holds the names of all three languages, so that a factory folder chosen under another language
// is still recognised after a switch.
const QList<QString>& CaptureExportPaths::knownFactoryScreenshotDirNames()
{
    static const QList<QString> names = {factoryNamesForLanguage(QStringLiteral("zh_CN")).screenshots,
                                         factoryNamesForLanguage(QStringLiteral("zh_TW")).screenshots,
                                         factoryNamesForLanguage(QStringLiteral("en")).screenshots};
    return names;
}

const QList<QString>& CaptureExportPaths::knownFactoryRecordingDirNames()
{
    static const QList<QString> names = {factoryNamesForLanguage(QStringLiteral("zh_CN")).recordings,
                                         factoryNamesForLanguage(QStringLiteral("zh_TW")).recordings,
                                         factoryNamesForLanguage(QStringLiteral("en")).recordings};
    return names;
}

// Widens one factory name to its whole family. A name from neither family is returned alone, which
// limits the later comparison to that name.
QList<QString> CaptureExportPaths::factoryNamesFor(const QString& name)
{
    if (knownFactoryScreenshotDirNames().contains(name))
        return knownFactoryScreenshotDirNames();
    if (knownFactoryRecordingDirNames().contains(name))
        return knownFactoryRecordingDirNames();
    return {name};
}

bool CaptureExportPaths::directoryMatchesParentName(const QString& path, const QString& parent, const QString& name)
{
    // An empty name would make filePath() return the parent itself, and the parent would then pass
    // for a factory folder.
    if (path.trimmed().isEmpty() || name.isEmpty())
        return false;
    return QDir::cleanPath(path).compare(QDir(parent).filePath(name), Qt::CaseInsensitive) == 0;
}

// Tries every name both below the home folder and beside the program, the two places where a
// factory folder may have been stored.
bool CaptureExportPaths::isKnownFactoryCaptureDirectory(const QString& path, const QList<QString>& names)
{
    const QString driveRoot = applicationDriveRoot();
    const QString appDir = QCoreApplication::applicationDirPath();
    for (const QString& name : names) {
        if (directoryMatchesParentName(path, driveRoot, name) || directoryMatchesParentName(path, appDir, name))
            return true;
    }
    return false;
}

bool CaptureExportPaths::isLegacyAppRelativeCaptureDir(const QString& path, const QString& factoryName)
{
    return sameDirectory(path, QDir(QCoreApplication::applicationDirPath()).filePath(factoryName));
}

// Picks the stored folder or the fallback. Empty values and factory folders other than the current
// one give way to the fallback, even if they exist: with the home folder /home/u and English in
// effect, "/home/u/Lumaro截图" becomes "/home/u/LMShot". Any other stored path stays if it is a
// directory; if not, it is replaced and reported through `unusable`.
QString CaptureExportPaths::normalizeExistingDirectory(const QString& configured, const QString& fallback,
                                                       const QString& factoryName, bool create, QString* unusable)
{
    const QString path = configured.trimmed();
    const bool legacy = isLegacyAppRelativeCaptureDir(path, factoryName);
    const bool known = isKnownFactoryCaptureDirectory(path, factoryNamesFor(factoryName));
    const bool differs = !sameDirectory(path, fallback);

    QString chosen = path;
    if (legacy || path.isEmpty()) {
        chosen = fallback;
    } else if (known && differs) {
        chosen = fallback;
    } else if (!QFileInfo(path).isDir()) {
        chosen = fallback;
        // The factory folder of this language, missing, is simply made: nothing stood in for it.
        if (unusable && differs)
            *unusable = QDir(path).absolutePath();
    }

    // A failure here is not reported; the path is returned even if no folder could be made.
    if (create)
        QDir().mkpath(chosen);
    return QDir(chosen).absolutePath();
}

// `unusable` is written in the replaced case alone and never cleared, so the caller should pass an
// empty string.
QString CaptureExportPaths::resolveScreenshotDirectory(bool create, QString* unusable)
{
    const QString value = storedValue(keyDefaultScreenshotDirectory(), QString());
    const QString lang = effectiveCaptureLanguage();
    return normalizeExistingDirectory(value, factoryScreenshotDirectoryForLanguage(lang),
                                      factoryNamesForLanguage(lang).screenshots, create, unusable);
}

QString CaptureExportPaths::resolveRecordingDirectory(bool create)
{
    const QString value = storedValue(keyDefaultRecordingDirectory(), QString());
    const QString lang = effectiveCaptureLanguage();
    return normalizeExistingDirectory(value, factoryRecordingDirectoryForLanguage(lang),
                                      factoryNamesForLanguage(lang).recordings, create);
}
