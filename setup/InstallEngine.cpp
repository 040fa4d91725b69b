#include "InstallEngine.h"

#include "InstallLocation.h"
#include "InstallLock.h"
#include "InstallManifest.h"
#include "PayloadArchive.h"
#include "SetupLanguage.h"
#include "SetupLogFile.h"
#include "WinShellUtil.h"

#include <platform/DesktopEntryText.h>
#include <platform/ProcessControl.h>
#include <platform/RegistryStore.h>
#include <platform/SettingsFile.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QThread>

#include <algorithm>
#include <functional>
#include <optional>

namespace lmScreenSetup {

namespace {

constexpr int kTotalSteps = 5;
constexpr int kDeleteAttempts = 8;
constexpr int kDeleteRetryMs = 250;
constexpr int kStopGraceMs = 3000;
constexpr int kStopForceWaitMs = 1000;
constexpr int kPollMs = 200;
constexpr int kTerminateTimeoutMs = 15000;

const QString kMainProgram = QStringLiteral("LMScreen");
const QString kUninstaller = QStringLiteral("Uninstall");

// The main program's factory capture folder names, as its capture paths know them.
const QList<QString> kFactoryScreenshotDirNames{QStringLiteral("Lumaro截图"), QStringLiteral("Lumaro截圖"),
                                                QStringLiteral("LMShot")};
const QList<QString> kFactoryRecordingDirNames{QStringLiteral("Lumaro录屏"), QStringLiteral("Lumaro錄屏"),
                                               QStringLiteral("LMCapture")};

void report(const InstallProgress& progress, int step, const QString& text)
{
    if (progress)
        progress(step, kTotalSteps, text);
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// File names on Linux differ by case: "LMScreen" and "lmscreen" are two folders.
bool samePath(const QString& a, const QString& b)
{
    return QDir::cleanPath(a) == QDir::cleanPath(b);
}

bool isSymbolicLink(const QString& path)
{
    return QFileInfo(path).isSymLink();
}

bool isPlainFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink();
}

bool isRealFolder(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink();
}

bool isEmptyFolder(const QString& dir)
{
    return QDir(dir).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QString nativePath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString nativePaths(const QList<QString>& paths)
{
    QStringList shown;
    for (const QString& path : paths)
        shown << nativePath(path);
    return shown.join(QStringLiteral(", "));
}

// The program keeps its settings in "config" beside itself when that folder is writable, so one
// start of the program in an unpacked package leaves that user's settings in its payload. They
// are nobody else's: an install neither copies nor records them.
const QString kSettingsFolder = QStringLiteral("config");

bool isPayloadSettings(const QString& relative)
{
    return relative == kSettingsFolder || relative.startsWith(kSettingsFolder + QLatin1Char('/'));
}

qint64 directoryFileByteSize(const QString& dir, bool skipSettings = false)
{
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        return 0;
    qint64 total = 0;
    const QDir base(dir);
    // Hidden entries are neither listed nor counted, as they are not copied.
    QDirIterator it(dir, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!skipSettings || !isPayloadSettings(base.relativeFilePath(path)))
            total += it.fileInfo().size();
    }
    return total;
}

void appendUniquePath(QList<QString>* list, const QString& path)
{
    const QString candidate = QDir::cleanPath(path.trimmed());
    if (candidate.isEmpty() || candidate == QLatin1String("."))
        return;
    for (const QString& existing : *list) {
        if (samePath(existing, candidate))
            return;
    }
    list->append(candidate);
}

QList<QString> existingDirectoriesOnly(const QList<QString>& list)
{
    QList<QString> result;
    for (const QString& path : list) {
        if (QFileInfo(path).isDir())
            result << path;
    }
    return result;
}

// The uninstall shortcut and entry open the uninstall window, which asks before it removes.
const QStringList& uninstallArguments()
{
    static const QStringList arguments{QStringLiteral("--uninstall")};
    return arguments;
}

// On Linux the capture folders' "drive root" is the user's home folder.
QString installDriveRoot(const QString& path)
{
    Q_UNUSED(path);
    const QString home = QDir::homePath();
    return home.isEmpty() ? QDir::rootPath() : QDir::cleanPath(home);
}

void readExportDirectoriesFromIni(const QString& installDir, QString* screenshotDir, QString* recordingDir)
{
    if (screenshotDir)
        screenshotDir->clear();
    if (recordingDir)
        recordingDir->clear();
    if (installDir.isEmpty())
        return;
    const QString file = QDir(installDir).filePath(QStringLiteral("config/screenshot.ini"));
    if (!QFileInfo::exists(file))
        return;
    const SettingsFile settings(file);
    if (screenshotDir)
        *screenshotDir = settings.value(QStringLiteral("export/defaultScreenshotDirectory")).toString();
    if (recordingDir)
        *recordingDir = settings.value(QStringLiteral("export/defaultRecordingDirectory")).toString();
}

// Extra folders the user may have the uninstall delete: existing ones that hold none of the
// user's other files by definition (not a root, home or standard folder, not around the
// install folder).
QList<QString> deletableExtraDirectories(const QList<QString>& candidates, const QString& installDir)
{
    QList<QString> result;
    for (const QString& path : existingDirectoriesOnly(candidates)) {
        // A link is never followed: its target may be any folder of the user's.
        if (isSymbolicLink(path) || InstallEngine::isProtectedDirectory(path)
            || (!installDir.isEmpty() && InstallLocation::isInside(installDir, path))) {
            qWarning().noquote() << "[setup] not offering to delete" << path;
            continue;
        }
        result << path;
    }
    return result;
}

QList<QString> captureDirectories(const QString& installDir, const QList<QString>& factoryNames, bool screenshots)
{
    QList<QString> candidates;
    const QDir root(installDriveRoot(installDir));
    for (const QString& name : factoryNames)
        appendUniquePath(&candidates, root.filePath(name));
    QString screenshotDir;
    QString recordingDir;
    readExportDirectoriesFromIni(installDir, &screenshotDir, &recordingDir);
    appendUniquePath(&candidates, screenshots ? screenshotDir : recordingDir);
    return deletableExtraDirectories(candidates, installDir);
}

void makeOwnerWritable(const QString& path, bool directory)
{
    QFileDevice::Permissions permissions = QFile::permissions(path) | QFileDevice::WriteOwner;
    if (directory)
        permissions |= QFileDevice::ReadOwner | QFileDevice::ExeOwner;
    QFile::setPermissions(path, permissions);
}

// Folders first, so that a folder we may not list or enter becomes listable before we look in.
void makeTreeWritable(const QString& dir)
{
    makeOwnerWritable(dir, true);
    const QFileInfoList entries =
        QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink())
            continue;
        if (entry.isDir())
            makeTreeWritable(entry.filePath());
        else
            makeOwnerWritable(entry.filePath(), false);
    }
}

bool isMainProgramName(const QString& name)
{
    return name.toLower() == kMainProgram.toLower();
}

// The copy of copyDirectoryRecursive, noting each file it wrote (relative to `target`).
bool copyTree(const QString& source, const QString& target, bool skipSettings, QStringList* copied, QString* error)
{
    if (!QFileInfo(source).isDir()) {
        setError(error, trSetup("setup.payloadMissingFile").arg(source));
        return false;
    }
    if (!QDir().mkpath(target)) {
        setError(error, trSetup("setup.cannotCreateDir").arg(target));
        return false;
    }
    const QDir sourceDir(source);
    const QDir targetDir(target);
    QDirIterator it(source, QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString entry = it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = sourceDir.relativeFilePath(entry);
        if (skipSettings && isPayloadSettings(relative))
            continue;
        const QString destination = targetDir.filePath(relative);
        if (info.isDir()) {
            // Files are never written through a link to somewhere outside the target.
            if (isSymbolicLink(destination) || !QDir().mkpath(destination)) {
                setError(error, trSetup("setup.cannotCreateDir").arg(destination));
                return false;
            }
            continue;
        }
        QDir().mkpath(QFileInfo(destination).absolutePath());
        const QFileInfo existing(destination);
        if ((existing.exists() || existing.isSymLink()) && !QFile::remove(destination)) {
            setError(error, trSetup("setup.cannotOverwrite").arg(destination));
            return false;
        }
        // QFile::copy keeps the permissions, so programs stay executable.
        if (!QFile::copy(entry, destination)) {
            setError(error, trSetup("setup.copyFailed").arg(entry));
            return false;
        }
        if (copied)
            copied->append(relative);
    }
    return true;
}

// The folders an install is about to create in `dir`: the folder itself and the payload's
// folders it does not have yet. Folders an earlier install created stay recorded.
void noteFoldersToCreate(const QString& payload, const QString& dir, const std::optional<InstallManifest>& previous,
                         InstallManifest* manifest)
{
    if (previous) {
        for (const QString& folder : previous->createdFolders()) {
            if (folder == QLatin1String(".") || isRealFolder(QDir(dir).filePath(folder)))
                manifest->addCreatedFolder(folder);
        }
    }
    const QFileInfo target(dir);
    if (!target.exists() && !target.isSymLink())
        manifest->addCreatedFolder(QStringLiteral("."));
    const QDir payloadDir(payload);
    QDirIterator it(payload, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = payloadDir.relativeFilePath(it.next());
        if (isPayloadSettings(relative))
            continue;
        const QFileInfo destination(QDir(dir).filePath(relative));
        if (!destination.exists() && !destination.isSymLink())
            manifest->addCreatedFolder(relative);
    }
}

void noteLeftoverFolders(const QString& dir, InstallManifest* manifest)
{
    manifest->addCreatedFolder(QStringLiteral("."));
    const QDir base(dir);
    QDirIterator it(dir, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = base.relativeFilePath(it.next());
        if (!it.fileInfo().isSymLink())
            manifest->addCreatedFolder(relative);
    }
}

// What the folder now holds of ours: the files written now, and files of the earlier install
// that are still as it left them.
void noteInstalledFiles(const QString& dir, const QStringList& written, const std::optional<InstallManifest>& previous,
                        InstallManifest* manifest)
{
    for (const QString& relative : written) {
        if (const auto entry = InstallManifest::inspect(dir, relative))
            manifest->addFile(*entry);
    }
    if (!previous)
        return;
    for (const InstallManifest::FileEntry& earlier : previous->files()) {
        if (written.contains(earlier.path))
            continue;
        const auto now = InstallManifest::inspect(dir, earlier.path);
        if (now && now->size == earlier.size && now->sha256 == earlier.sha256)
            manifest->addFile(earlier);
    }
}

// The folder holds files and is not one of ours to install over.
bool holdsOtherFiles(const QString& dir)
{
    const QFileInfo info(dir);
    if (!info.exists())
        return false;
    if (!info.isDir())
        return true;
    return !isEmptyFolder(dir) && !InstallEngine::isEarlierInstallation(dir)
           && !InstallEngine::holdsOnlyUninstallLeftovers(dir);
}

// The program's Desktop Entries sort under these menu categories.
const QString kProgramCategories = DesktopEntryText::programCategories();
const QString kUninstallerCategories = QStringLiteral("Utility;");

// Folders made for shortcuts, when empty, deepest first: anything the user keeps there stays.
void removeEmptyShortcutFolders(QStringList folders)
{
    std::sort(folders.begin(), folders.end(),
              [](const QString& a, const QString& b) { return a.count(QLatin1Char('/')) > b.count(QLatin1Char('/')); });
    for (const QString& folder : std::as_const(folders))
        WinShellUtil::removeFolderIfEmpty(folder);
}

// Shortcuts of the earlier install of this folder: its menu, desktop and icon files carry the
// names of its language, so they go and this install makes its own. Its autostart entry is the
// user's choice and stays. The earlier records stay too: what is gone is skipped later.
void removeEarlierShortcuts(const InstallManifest& previous, const QString& dir)
{
    const QString autoStart = WinShellUtil::autoStartFilePath();
    for (const QString& path : previous.shortcuts()) {
        if (path != autoStart)
            WinShellUtil::removeRecordedShortcut(path, dir);
    }
    removeEmptyShortcutFolders(previous.shortcutFolders());
}

// The theme icon from the package's "app.ico"; entries name it by its theme name. Without it an
// entry names the icon file itself, so a menu still finds a picture.
QString installEntryIcon(const QString& dir, InstallManifest* manifest, QStringList* created)
{
    const QString iconFile = QDir(dir).filePath(QStringLiteral("app.ico"));
    if (!isPlainFile(iconFile))
        return QString();
    QString problem;
    QStringList folders;
    const bool installed = WinShellUtil::installThemeIcon(iconFile, created, &folders, &problem);
    for (const QString& folder : std::as_const(folders))
        manifest->addShortcutFolder(folder);
    if (installed)
        return WinShellUtil::iconThemeName();
    qWarning().noquote() << "[setup] no theme icon:" << problem;
    return iconFile;
}

bool createShortcuts(const InstallOptions& options, const QString& dir, InstallManifest* manifest,
                     QStringList* created, QString* error)
{
    const QDir installDir(dir);
    const QString target = installDir.filePath(kMainProgram);
    const QString icon = installEntryIcon(dir, manifest, created);
    const QString product = productDisplayName();
    const QString suffix = WinShellUtil::shortcutSuffix();
    auto make = [&](const QString& link, const QString& program, const QString& arguments,
                    const QString& description, const QString& categories) {
        if (!WinShellUtil::createShortcut(link, program, arguments, dir, description, icon, categories, error))
            return false;
        created->append(link);
        return true;
    };
    if (options.createStartMenuFolder) {
        const QString folder = WinShellUtil::applicationsDirectory() + QLatin1Char('/') + product;
        if (!isRealFolder(folder) && QDir().mkpath(folder))
            manifest->addShortcutFolder(folder);
        const QString prefix = trSetup("setup.uninstallLinkPrefix");
        if (!make(QDir(folder).filePath(product + suffix), target, QString(), product, kProgramCategories))
            return false;
        if (!make(QDir(folder).filePath(prefix + product + suffix), installDir.filePath(kUninstaller),
                  uninstallArguments().join(QLatin1Char(' ')), prefix + product, kUninstallerCategories))
            return false;
    }
    if (options.createDesktopShortcut
        && !make(QDir(WinShellUtil::desktopDirectory()).filePath(product + suffix), target, QString(), product,
                 kProgramCategories))
        return false;
    return true;
}

} // namespace

QString InstallEngine::mainProgramName()
{
    return kMainProgram;
}

QString InstallEngine::uninstallerName()
{
    return kUninstaller;
}

int InstallEngine::progressTotal()
{
    return kTotalSteps;
}

QString InstallEngine::defaultInstallDirectory()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return QDir::home().filePath(QStringLiteral(".local/share/Programs/LMScreen"));
    return QDir(base).filePath(QStringLiteral("Programs/LMScreen"));
}

namespace {

QString& payloadOverride()
{
    static QString dir;
    return dir;
}

} // namespace

void InstallEngine::setPayloadDirectoryOverride(const QString& dir)
{
    payloadOverride() = dir;
}

QString InstallEngine::payloadDirectory()
{
    if (!payloadOverride().isEmpty())
        return QFileInfo(payloadOverride()).isDir() ? payloadOverride() : QString();
    const QString payload = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("payload"));
    return QFileInfo(payload).isDir() ? payload : QString();
}

qint64 InstallEngine::payloadByteSize()
{
    return directoryFileByteSize(payloadDirectory(), true);
}

bool InstallEngine::validateInstallDirectory(const QString& dir, QString* error)
{
    if (dir.trimmed().isEmpty()) {
        setError(error, trSetup("setup.chooseDir"));
        return false;
    }
    const QFileInfo info(dir);
    if (info.exists() && !info.isDir()) {
        setError(error, trSetup("setup.pathMustBeFolder"));
        return false;
    }
    if (QDir::fromNativeSeparators(dir).contains(QLatin1String(".."))) {
        setError(error, trSetup("setup.pathInvalid"));
        return false;
    }
    return true;
}

bool InstallEngine::copyDirectoryRecursive(const QString& source, const QString& target, QString* error)
{
    return copyTree(source, target, false, nullptr, error);
}

bool InstallEngine::writeUninstallStub(const QString& installDir, QString* error)
{
    const QString target = QDir(installDir).filePath(kUninstaller);
    if (QFileInfo::exists(target) && !QFile::remove(target)) {
        setError(error, trSetup("setup.cannotOverwriteUninstaller").arg(target));
        return false;
    }
    // Without the payload a single-file package carries: the uninstaller needs none.
    if (!PayloadArchive::copyProgram(QCoreApplication::applicationFilePath(), target)) {
        setError(error, trSetup("setup.cannotWriteUninstaller").arg(target));
        return false;
    }
    return true;
}

void InstallEngine::clearReadonlyAttributeRecursive(const QString& dir)
{
    if (QFileInfo(dir).isDir())
        makeTreeWritable(dir);
}

bool InstallEngine::isProtectedDirectory(const QString& dir)
{
    return InstallLocation::isProtected(dir);
}

bool InstallEngine::removeDirectoryRecursive(const QString& dir, QString* error)
{
    if (!QFileInfo(dir).isDir())
        return true;
    // A wrong folder handed to an uninstall must not take the user's files with it; a link would
    // have the removal empty its target.
    if (isSymbolicLink(dir) || isProtectedDirectory(dir)) {
        qWarning().noquote() << "[setup] refusing to delete" << dir;
        setError(error, trSetup("setup.cannotDeleteDir").arg(dir));
        return false;
    }
    for (int attempt = 0; attempt < kDeleteAttempts; ++attempt) {
        clearReadonlyAttributeRecursive(dir);
        if (QDir(dir).removeRecursively())
            return true;
        QThread::msleep(kDeleteRetryMs);
    }
    clearReadonlyAttributeRecursive(dir);
    setError(error, trSetup("setup.cannotDeleteDir").arg(dir));
    return false;
}

QString InstallEngine::installedDirectoryFromRegistry()
{
    RegistryStore& store = RegistryStore::current();
    for (const RegistryStore::Hive hive : {RegistryStore::Hive::CurrentUser, RegistryStore::Hive::LocalMachine}) {
        const QVariant location =
            store.value(hive, WinShellUtil::uninstallRegistryKey(), QStringLiteral("InstallLocation"));
        if (!location.isValid())
            continue;
        // A relative location means a different folder in every working folder.
        const QString path = QDir::fromNativeSeparators(location.toString());
        return QDir::isAbsolutePath(path) ? path : QString();
    }
    return QString();
}

QList<QString> InstallEngine::userDataDirectories(const QString& installDir)
{
    Q_UNUSED(installDir);
    // The update checker's download folder: per user, under the generic cache.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    QList<QString> candidates;
    if (!cache.isEmpty())
        appendUniquePath(&candidates, QDir(cache).filePath(QStringLiteral("LMScreen/opalyn-updates")));
    return existingDirectoriesOnly(candidates);
}

QList<QString> InstallEngine::screenshotDirectories(const QString& installDir)
{
    return captureDirectories(installDir, kFactoryScreenshotDirNames, true);
}

QList<QString> InstallEngine::recordingDirectories(const QString& installDir)
{
    return captureDirectories(installDir, kFactoryRecordingDirNames, false);
}

QList<QString> InstallEngine::settingsFiles()
{
    // The program's settings and its update schedule, kept below the installation folder when it
    // is writable.
    return {QStringLiteral("config/screenshot.ini"), QStringLiteral("config/appupdate.ini")};
}

QList<QString> InstallEngine::installerDataFiles()
{
    return {QStringLiteral("config/upgrade-completed.ini")};
}

bool InstallEngine::isOwnCaptureFileName(const QString& name)
{
    // As the program names what it saves: "截图_20260101_120000.png", "录屏_20260101_120000_2.webm".
    static const QRegularExpression pattern(
        QStringLiteral("^(截图|录屏)_\\d{8}_\\d{6}(_\\d+)?\\.[A-Za-z0-9]{1,5}$"));
    return pattern.match(name).hasMatch();
}

bool InstallEngine::removeOwnCaptureFiles(const QString& dir, QString* error)
{
    const QFileInfo folder(dir);
    if (!folder.exists() && !folder.isSymLink())
        return true;
    if (!isRealFolder(dir) || isProtectedDirectory(dir)) {
        qWarning().noquote() << "[setup] refusing to clean" << dir;
        setError(error, trSetup("setup.cannotDeleteDir").arg(dir));
        return false;
    }
    // Only the folder's own level, where the program saves; links are never followed.
    const QFileInfoList entries = QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    bool removedAll = true;
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink() || !entry.isFile() || !isOwnCaptureFileName(entry.fileName()))
            continue;
        if (!QFile::remove(entry.filePath())) {
            qWarning().noquote() << "[setup] could not remove" << entry.filePath();
            removedAll = false;
        }
    }
    if (!removedAll) {
        setError(error, trSetup("setup.cannotDeleteDir").arg(dir));
        return false;
    }
    QDir().rmdir(dir);
    return true;
}

bool InstallEngine::isEarlierInstallation(const QString& dir)
{
    if (InstallManifest::read(dir))
        return true;
    // Installed without a record (by hand, or before installs kept one): our program is there.
    // The install goes over it in place, replacing only the package's own file names, never
    // into a second copy beside it.
    const QFileInfo program(QDir(dir).filePath(kMainProgram));
    return isPlainFile(program.filePath()) && program.isExecutable();
}

bool InstallEngine::holdsOnlyUninstallLeftovers(const QString& dir)
{
    if (!isRealFolder(dir))
        return false;
    const QStringList kept = settingsFiles() + installerDataFiles();
    const QDir base(dir);
    // Links are listed, never entered: a link is nothing an uninstall leaves.
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink())
            return false;
        if (info.isDir())
            continue;
        if (!info.isFile() || !kept.contains(base.relativeFilePath(path)))
            return false;
    }
    return true;
}

QString InstallEngine::recordedInstallation()
{
    const QString registered = installedDirectoryFromRegistry();
    if (registered.isEmpty())
        return QString();
    const QString dir = InstallLocation::canonicalDirectory(registered);
    // An entry whose folder is gone names nobody: the entries are free to take.
    return !dir.isEmpty() && isRealFolder(dir) && isEarlierInstallation(dir) ? dir : QString();
}

bool InstallEngine::entriesBelongToAnotherInstallation(const QString& dir)
{
    const QString other = recordedInstallation();
    return !other.isEmpty() && other != dir;
}

bool InstallEngine::resolveInstallDirectory(const QString& requested, QString* dir, QString* error)
{
    auto check = [error](const QString& path) {
        if (path.isEmpty()) {
            setError(error, trSetup("setup.pathInvalid"));
            return false;
        }
        if (isProtectedDirectory(path)) {
            setError(error, trSetup("setup.protectedFolder").arg(nativePath(path)));
            return false;
        }
        const QFileInfo info(path);
        if (info.exists() && !info.isDir()) {
            setError(error, trSetup("setup.pathMustBeFolder"));
            return false;
        }
        return true;
    };
    QString target = InstallLocation::canonicalDirectory(requested);
    if (!check(target))
        return false;
    // A folder with the user's files in it gets a folder of its own for the program, so that
    // the program's files never mix with theirs.
    if (holdsOtherFiles(target)) {
        target = InstallLocation::canonicalDirectory(QDir(target).filePath(kMainProgram));
        if (!check(target))
            return false;
        if (holdsOtherFiles(target)) {
            setError(error, trSetup("setup.folderNotEmpty").arg(nativePath(target)));
            return false;
        }
    }
    if (dir)
        *dir = target;
    return true;
}

bool InstallEngine::checkUninstallDirectory(const QString& dir, QString* canonical, QString* error)
{
    const QString path = InstallLocation::canonicalDirectory(dir);
    if (dir.isEmpty() || path.isEmpty() || !QFileInfo(path).isDir()) {
        setError(error, trSetup("setup.installDirMissing"));
        return false;
    }
    if (isProtectedDirectory(path)) {
        setError(error, trSetup("setup.protectedFolder").arg(nativePath(path)));
        return false;
    }
    const std::optional<InstallManifest> manifest = InstallManifest::read(path);
    if (!manifest || !manifest->file(kMainProgram) || !isPlainFile(QDir(path).filePath(kMainProgram))) {
        setError(error, trSetup("setup.notAnInstallation").arg(productDisplayName(), nativePath(path)));
        return false;
    }
    if (canonical)
        *canonical = path;
    return true;
}

bool InstallEngine::checkFreeSpace(const QString& dir, qint64 needed, QString* error)
{
    QString existing = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    while (!existing.isEmpty() && !QFileInfo(existing).isDir()) {
        const QString parent = QFileInfo(existing).absolutePath();
        if (parent == existing)
            return true;
        existing = parent;
    }
    const QStorageInfo storage(existing);
    if (!storage.isValid() || !storage.isReady() || needed <= 0)
        return true;
    const qint64 available = storage.bytesAvailable();
    if (available < 0 || available >= needed)
        return true;
    auto size = [](qint64 bytes) { return QLocale::c().formattedDataSize(bytes, 1); };
    setError(error, trSetup("setup.notEnoughSpace").arg(size(needed), size(available)));
    return false;
}

InstallResult InstallEngine::install(const InstallOptions& options)
{
    InstallResult result;
    auto fail = [&result](const QString& message) {
        result.errorMessage = message;
        return result;
    };

    report(options.progress, 0, trSetup("setup.checkingEnvironment"));
    QString error;
    if (!validateInstallDirectory(options.installDir, &error))
        return fail(error);
    const QString payload = payloadDirectory();
    if (payload.isEmpty())
        return fail(trSetup("setup.payloadDirMissing"));
    // Held until the entry is written, so a second installer never sees half a copy.
    InstallLock lock;
    if (!lock.acquire(InstallLock::defaultWaitMs()))
        return fail(trSetup("setup.installerBusy").arg(productDisplayName()));
    QString dir;
    if (!resolveInstallDirectory(options.installDir, &dir, &error))
        return fail(error);
    // Only the program whose files are replaced has to be closed; another installation runs on.
    if (isLmScreenRunningIn(dir, nullptr))
        return fail(trSetup("setup.closeRunningFirst").arg(kMainProgram));
    result.installDir = dir;

    const std::optional<InstallManifest> previous = InstallManifest::read(dir);
    InstallManifest manifest;
    noteFoldersToCreate(payload, dir, previous, &manifest);
    // What an earlier uninstall left (the settings, empty folders) was ours: the folders go
    // again once they are empty.
    if (!previous && !isEmptyFolder(dir) && holdsOnlyUninstallLeftovers(dir))
        noteLeftoverFolders(dir, &manifest);
    if (previous) {
        for (const QString& path : previous->shortcuts())
            manifest.addShortcut(path);
        for (const QString& folder : previous->shortcutFolders())
            manifest.addShortcutFolder(folder);
    }
    if (!QDir().mkpath(dir))
        return fail(trSetup("setup.cannotCreateInstallDir").arg(dir));

    report(options.progress, 1, trSetup("setup.copying"));
    QStringList written;
    bool copied = copyTree(payload, dir, true, &written, &error);
    if (copied) {
        report(options.progress, 2, trSetup("setup.writingUninstaller"));
        copied = writeUninstallStub(dir, &error);
        if (copied)
            written << kUninstaller;
    }
    // The record goes into the folder last, after a failure too: what was copied stays ours to
    // remove, and a second attempt installs over it instead of beside it.
    noteInstalledFiles(dir, written, previous, &manifest);
    QString manifestProblem;
    const bool recorded = manifest.write(dir, &manifestProblem);
    if (!copied)
        return fail(error);
    if (!recorded) {
        qWarning().noquote() << "[setup]" << manifestProblem;
        return fail(trSetup("setup.cannotOverwrite").arg(QDir(dir).filePath(InstallManifest::fileName())));
    }

    report(options.progress, 3, trSetup("setup.creatingShortcuts"));
    if (entriesBelongToAnotherInstallation(dir)) {
        qInfo().noquote() << "[setup] another installation holds the menu, desktop and uninstall entries;"
                          << nativePath(dir) << "is installed without them";
        report(options.progress, 5, trSetup("setup.almostDone"));
        result.withoutEntries = true;
        result.ok = true;
        return result;
    }
    WinShellUtil::removeLegacyBrandShortcuts();
    if (previous)
        removeEarlierShortcuts(*previous, dir);
    // Every shortcut goes on record as soon as it exists, also when a later one fails, so that
    // the uninstall finds each one whatever its language then.
    QStringList created;
    auto record = [&]() {
        for (const QString& path : std::as_const(created))
            manifest.addShortcut(path);
        QString problem;
        if (!manifest.write(dir, &problem))
            qWarning().noquote() << "[setup]" << problem;
    };
    if (!createShortcuts(options, dir, &manifest, &created, &error)) {
        record();
        return fail(error);
    }
    record();

    report(options.progress, 4, trSetup("setup.writingRegistry"));
    if (!WinShellUtil::writeUninstallRegistry(dir, installerVersion(), uninstallCommand(dir),
                                              directoryFileByteSize(dir), &error))
        return fail(error);

    report(options.progress, 5, trSetup("setup.almostDone"));
    result.ok = true;
    return result;
}

bool InstallEngine::recordShortcut(const QString& installDir, const QString& path)
{
    const QString dir = InstallLocation::canonicalDirectory(installDir);
    std::optional<InstallManifest> manifest = dir.isEmpty() ? std::nullopt : InstallManifest::read(dir);
    if (!manifest)
        return false;
    manifest->addShortcut(QDir::cleanPath(path));
    QString problem;
    if (manifest->write(dir, &problem))
        return true;
    qWarning().noquote() << "[setup]" << problem;
    return false;
}

QString InstallEngine::uninstallCommand(const QString& installDir)
{
    return QStringLiteral("\"%1\" ").arg(QDir(installDir).filePath(kUninstaller))
           + uninstallArguments().join(QLatin1Char(' '));
}

InstallResult InstallEngine::uninstall(const UninstallOptions& options)
{
    InstallResult result;
    auto fail = [&result](const QString& message) {
        result.errorMessage = message;
        return result;
    };

    const QString requested =
        QDir::fromNativeSeparators(options.installDir.isEmpty() ? installedDirectoryFromRegistry() : options.installDir);
    if (requested.isEmpty())
        return fail(trSetup("setup.installDirMissing"));
    InstallLock lock;
    if (!lock.acquire(InstallLock::defaultWaitMs()))
        return fail(trSetup("setup.installerBusy").arg(productDisplayName()));
    // Whatever the caller says, only a folder with our record of an installation is touched.
    QString dir;
    QString error;
    if (!checkUninstallDirectory(requested, &dir, &error))
        return fail(error);
    const std::optional<InstallManifest> manifest = InstallManifest::read(dir);
    if (!manifest)
        return fail(trSetup("setup.notAnInstallation").arg(productDisplayName(), nativePath(dir)));
    result.installDir = dir;

    // The entries a copy beside another installation never made are that one's; they stay.
    const bool ownsEntries = !entriesBelongToAnotherInstallation(dir);
    auto removeOwnEntry = [ownsEntries](QString* problem) {
        return !ownsEntries || WinShellUtil::removeUninstallRegistry(problem);
    };

    report(options.progress, 0, trSetup("setup.closingApp"));
    if (!terminateLmScreenProcessesIn(dir, kTerminateTimeoutMs, &error))
        return fail(error);

    // Collected before anything is deleted: the configured folders are read from the
    // settings file inside the install folder. The download folder is wholly ours; in capture
    // folders only the files the program named go, as the user may keep their own files there.
    struct ExtraFolder
    {
        QString path;
        bool ownFilesOnly;
    };
    QList<ExtraFolder> extra;
    auto collect = [&extra](const QList<QString>& paths, bool ownFilesOnly) {
        for (const QString& path : paths) {
            const bool known = std::any_of(extra.begin(), extra.end(),
                                           [&path](const ExtraFolder& folder) { return samePath(folder.path, path); });
            if (!known)
                extra.append({QDir::cleanPath(path), ownFilesOnly});
        }
        return paths;
    };
    const QList<QString> userData =
        options.deleteUserData ? collect(userDataDirectories(dir), false) : QList<QString>();
    const QList<QString> screenshots =
        options.deleteScreenshots ? collect(screenshotDirectories(dir), true) : QList<QString>();
    const QList<QString> recordings =
        options.deleteRecordings ? collect(recordingDirectories(dir), true) : QList<QString>();

    report(options.progress, 1, trSetup("setup.removingShortcuts"));
    // Exactly the shortcuts the install recorded, whatever the language now.
    for (const QString& path : manifest->shortcuts())
        WinShellUtil::removeRecordedShortcut(path, dir);
    const QString product = productDisplayName();
    const QString suffix = WinShellUtil::shortcutSuffix();
    const QString folder = WinShellUtil::applicationsDirectory() + QLatin1Char('/') + product;
    // Installs that kept no record of their shortcuts: the names of the current language.
    for (const QString& path : {QDir(folder).filePath(product + suffix),
                                QDir(folder).filePath(trSetup("setup.uninstallLinkPrefix") + product + suffix),
                                QDir(WinShellUtil::desktopDirectory()).filePath(product + suffix)})
        WinShellUtil::removeRecordedShortcut(path, dir);
    removeEmptyShortcutFolders(QStringList(manifest->shortcutFolders()) << folder);
    WinShellUtil::removeLegacyBrandShortcuts();
    const QString autoStarted = WinShellUtil::autoStartProgram();
    if (autoStarted.isEmpty() || InstallLocation::isInside(autoStarted, dir))
        WinShellUtil::setAutoStartEnabled(QDir(dir).filePath(kMainProgram), false, nullptr);

    report(options.progress, 2, trSetup("setup.deletingFiles"));
    // The settings stay for a later install unless the user asked for their data to go.
    QStringList ownFiles = installerDataFiles();
    if (options.deleteUserData)
        ownFiles << settingsFiles();
    const InstallManifest::Removal removal = manifest->removeInstalled(dir, ownFiles, {QStringLiteral("config")});
    result.keptPaths = removal.kept;
    if (!removal.failed.isEmpty()) {
        qWarning().noquote() << "[setup] could not remove" << removal.failed.join(QStringLiteral(", "));
        return fail(trSetup("setup.cannotDeleteDir").arg(dir));
    }

    report(options.progress, 3, trSetup("setup.cleaningData"));
    for (const ExtraFolder& folder : std::as_const(extra)) {
        // What stayed in the installation folder is the user's, whatever the settings say.
        if (InstallLocation::canonicalDirectory(folder.path) == dir)
            continue;
        report(options.progress, 3, trSetup("setup.deletingPath").arg(QDir::toNativeSeparators(folder.path)));
        const bool removed = folder.ownFilesOnly ? removeOwnCaptureFiles(folder.path, &error)
                                                 : removeDirectoryRecursive(folder.path, &error);
        if (!removed) {
            result.errorMessage = trSetup("setup.dataDeleteFailed").arg(error);
            removeOwnEntry(nullptr);
            return result;
        }
    }

    // The window names only what is really gone: a capture folder that holds the user's files
    // stays, and is named as kept.
    auto gone = [](const QString& path) { return !QFileInfo::exists(path) && !isSymbolicLink(path); };
    auto allGone = [&gone](const QList<QString>& paths) {
        return !paths.isEmpty() && std::all_of(paths.begin(), paths.end(), gone);
    };
    const QList<QString> settings = settingsFiles();
    const bool settingsKept = std::any_of(settings.begin(), settings.end(), [&dir](const QString& file) {
        return QFileInfo::exists(QDir(dir).filePath(file));
    });
    result.removedExtras.deleteUserData =
        options.deleteUserData && !settingsKept && std::all_of(userData.begin(), userData.end(), gone);
    result.removedExtras.deleteScreenshots = allGone(screenshots);
    result.removedExtras.deleteRecordings = allGone(recordings);
    for (const QString& path : screenshots + recordings) {
        if (!gone(path) && !result.keptFolders.contains(path))
            result.keptFolders << path;
    }
    if (!result.keptFolders.isEmpty())
        SetupLogFile::warn(trSetup("setup.keptFolders").arg(nativePaths(result.keptFolders)));

    report(options.progress, 4, trSetup("setup.cleaningRegistry"));
    if (!removeOwnEntry(&error))
        return fail(error);

    report(options.progress, 5, trSetup("setup.uninstallDone"));
    result.ok = true;
    return result;
}

namespace {

using ProcessFilter = std::function<bool(const ProcessEntry&)>;

// The main program among the user's processes; with a folder, only a program whose file lies
// in it (an installation elsewhere, another copy, is not this folder's). A process whose file
// the system does not name counts as this folder's: its files may be the ones replaced.
ProcessFilter mainProgramIn(const QString& dir)
{
    return [dir](const ProcessEntry& process) {
        if (!isMainProgramName(process.executableName))
            return false;
        return dir.isEmpty() || process.executablePath.isEmpty()
               || InstallLocation::isInside(process.executablePath, dir);
    };
}

// The main program run from anywhere but `dir`: another copy, which holds the one instance the
// user may run. A process whose file the system does not name may be such a copy too.
ProcessFilter mainProgramOutside(const QString& dir)
{
    return [dir](const ProcessEntry& process) {
        return isMainProgramName(process.executableName)
               && (process.executablePath.isEmpty() || !InstallLocation::isInside(process.executablePath, dir));
    };
}

std::optional<ProcessEntry> firstRunning(const ProcessFilter& wanted)
{
    const auto processes = ProcessControl::current().snapshot();
    if (!processes)
        return std::nullopt;
    for (const ProcessEntry& process : *processes) {
        if (wanted(process))
            return process;
    }
    return std::nullopt;
}

bool running(const ProcessFilter& wanted, QString* foundName)
{
    const std::optional<ProcessEntry> found = firstRunning(wanted);
    if (found && foundName)
        *foundName = found->executableName.toLower();
    return found.has_value();
}

bool terminate(const ProcessFilter& wanted, int timeoutMs, QString* error)
{
    ProcessControl& control = ProcessControl::current();
    const qint64 own = control.currentProcessId();
    const auto processes = control.snapshot();
    if (!processes) {
        setError(error, trSetup("setup.enumProcessFailed"));
        return false;
    }
    QList<qint64> pids;
    for (const ProcessEntry& process : *processes) {
        if (process.pid != own && wanted(process))
            pids << process.pid;
    }
    // Asked to quit first, so that the program can save what it holds; forced after the grace.
    for (const qint64 pid : pids)
        control.stop(pid, kStopGraceMs, kStopForceWaitMs);

    for (int waited = 0; running(wanted, nullptr) && waited < timeoutMs; waited += kPollMs)
        control.pause(kPollMs);
    if (running(wanted, nullptr)) {
        setError(error, trSetup("setup.cannotCloseNamed").arg(kMainProgram));
        return false;
    }
    return true;
}

} // namespace

bool InstallEngine::isLmScreenRunning(QString* foundName)
{
    return running(mainProgramIn(QString()), foundName);
}

bool InstallEngine::terminateLmScreenProcesses(int timeoutMs, QString* error)
{
    return terminate(mainProgramIn(QString()), timeoutMs, error);
}

bool InstallEngine::isLmScreenRunningIn(const QString& dir, QString* foundName)
{
    return !dir.isEmpty() && running(mainProgramIn(dir), foundName);
}

bool InstallEngine::terminateLmScreenProcessesIn(const QString& dir, int timeoutMs, QString* error)
{
    if (dir.isEmpty())
        return true;
    return terminate(mainProgramIn(dir), timeoutMs, error);
}

QString InstallEngine::lmScreenRunningOutside(const QString& dir)
{
    if (dir.isEmpty())
        return QString();
    const std::optional<ProcessEntry> found = firstRunning(mainProgramOutside(dir));
    if (!found)
        return QString();
    return found->executablePath.isEmpty() ? found->executableName : found->executablePath;
}

bool InstallEngine::terminateLmScreenProcessesOutside(const QString& dir, int timeoutMs, QString* error)
{
    if (dir.isEmpty())
        return true;
    return terminate(mainProgramOutside(dir), timeoutMs, error);
}

} // namespace lmScreenSetup
