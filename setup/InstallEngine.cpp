#include "InstallEngine.h"

#include "SetupLanguage.h"
#include "WinShellUtil.h"

#include <platform/ProcessControl.h>
#include <platform/RegistryStore.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>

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

bool samePath(const QString& a, const QString& b)
{
    return QDir::cleanPath(a).compare(QDir::cleanPath(b), Qt::CaseInsensitive) == 0;
}

// Whether `inner` lies strictly below `outer`.
bool isBelow(const QString& inner, const QString& outer)
{
    const QString cleanOuter = QDir::cleanPath(QFileInfo(outer).absoluteFilePath());
    const QString cleanInner = QDir::cleanPath(QFileInfo(inner).absoluteFilePath());
    const QString prefix = cleanOuter.endsWith(QLatin1Char('/')) ? cleanOuter : cleanOuter + QLatin1Char('/');
    return cleanInner.startsWith(prefix);
}

qint64 directoryFileByteSize(const QString& dir)
{
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        return 0;
    qint64 total = 0;
    // Hidden entries are neither listed nor counted, as they are not copied.
    QDirIterator it(dir, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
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
    const QSettings settings(file, QSettings::IniFormat);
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
        if (InstallEngine::isProtectedDirectory(path) || (!installDir.isEmpty() && isBelow(installDir, path))) {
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

QString InstallEngine::payloadDirectory()
{
    const QString payload = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("payload"));
    return QFileInfo(payload).isDir() ? payload : QString();
}

qint64 InstallEngine::payloadByteSize()
{
    return directoryFileByteSize(payloadDirectory());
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
        const QString destination = targetDir.filePath(sourceDir.relativeFilePath(entry));
        if (info.isDir()) {
            if (!QDir().mkpath(destination)) {
                setError(error, trSetup("setup.cannotCreateDir").arg(destination));
                return false;
            }
            continue;
        }
        QDir().mkpath(QFileInfo(destination).absolutePath());
        if (QFileInfo::exists(destination) && !QFile::remove(destination)) {
            setError(error, trSetup("setup.cannotOverwrite").arg(destination));
            return false;
        }
        // QFile::copy keeps the permissions, so programs stay executable.
        if (!QFile::copy(entry, destination)) {
            setError(error, trSetup("setup.copyFailed").arg(entry));
            return false;
        }
    }
    return true;
}

bool InstallEngine::writeUninstallStub(const QString& installDir, QString* error)
{
    const QString target = QDir(installDir).filePath(kUninstaller);
    if (QFileInfo::exists(target) && !QFile::remove(target)) {
        setError(error, trSetup("setup.cannotOverwriteUninstaller").arg(target));
        return false;
    }
    if (!QFile::copy(QCoreApplication::applicationFilePath(), target)) {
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
    if (dir.trimmed().isEmpty())
        return true;
    const QString path = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    if (path == QDir::rootPath())
        return true;
    const QString home = QDir::cleanPath(QDir::homePath());
    if (path == home || isBelow(home, path))
        return true;
    const QList<QStandardPaths::StandardLocation> standard{
        QStandardPaths::DesktopLocation,       QStandardPaths::DocumentsLocation,
        QStandardPaths::MusicLocation,         QStandardPaths::MoviesLocation,
        QStandardPaths::PicturesLocation,      QStandardPaths::DownloadLocation,
        QStandardPaths::ApplicationsLocation,  QStandardPaths::GenericDataLocation,
        QStandardPaths::GenericConfigLocation, QStandardPaths::GenericCacheLocation,
        QStandardPaths::TempLocation,
    };
    for (const QStandardPaths::StandardLocation location : standard) {
        const QString standardPath = QStandardPaths::writableLocation(location);
        if (!standardPath.isEmpty() && QDir::cleanPath(standardPath) == path)
            return true;
    }
    return QDir::cleanPath(WinShellUtil::desktopDirectory()) == path;
}

bool InstallEngine::removeDirectoryRecursive(const QString& dir, QString* error)
{
    if (!QFileInfo(dir).isDir())
        return true;
    // A wrong folder handed to an uninstall must not take the user's files with it.
    if (isProtectedDirectory(dir)) {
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
        if (location.isValid())
            return QDir::fromNativeSeparators(location.toString());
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
    if (isLmScreenRunning(nullptr))
        return fail(trSetup("setup.closeRunningFirst").arg(kMainProgram));
    const QString dir = QDir::fromNativeSeparators(options.installDir);
    if (!QDir().mkpath(dir))
        return fail(trSetup("setup.cannotCreateInstallDir").arg(dir));

    report(options.progress, 1, trSetup("setup.copying"));
    if (!copyDirectoryRecursive(payload, dir, &error))
        return fail(error);

    report(options.progress, 2, trSetup("setup.writingUninstaller"));
    if (!writeUninstallStub(dir, &error))
        return fail(error);

    report(options.progress, 3, trSetup("setup.creatingShortcuts"));
    WinShellUtil::removeLegacyBrandShortcuts();
    const QDir installDir(dir);
    const QString target = installDir.filePath(kMainProgram);
    const QString iconFile = installDir.filePath(QStringLiteral("app.ico"));
    const QString icon = QFileInfo::exists(iconFile) ? iconFile : target;
    const QString product = productDisplayName();
    const QString suffix = WinShellUtil::shortcutSuffix();
    if (options.createStartMenuFolder) {
        const QString folder = WinShellUtil::applicationsDirectory() + QLatin1Char('/') + product;
        QDir().mkpath(folder);
        const QString prefix = trSetup("setup.uninstallLinkPrefix");
        if (!WinShellUtil::createShortcut(QDir(folder).filePath(product + suffix), target, QString(), dir, product,
                                          icon, &error))
            return fail(error);
        if (!WinShellUtil::createShortcut(QDir(folder).filePath(prefix + product + suffix),
                                          installDir.filePath(kUninstaller), QStringLiteral("--uninstall"), dir,
                                          prefix + product, icon, &error))
            return fail(error);
    }
    if (options.createDesktopShortcut) {
        if (!WinShellUtil::createShortcut(QDir(WinShellUtil::desktopDirectory()).filePath(product + suffix), target,
                                          QString(), dir, product, icon, &error))
            return fail(error);
    }

    report(options.progress, 4, trSetup("setup.writingRegistry"));
    const QString uninstallCommand = QStringLiteral("\"%1\" --uninstall").arg(installDir.filePath(kUninstaller));
    if (!WinShellUtil::writeUninstallRegistry(dir, installerVersion(), uninstallCommand, directoryFileByteSize(dir),
                                              &error))
        return fail(error);

    report(options.progress, 5, trSetup("setup.almostDone"));
    result.ok = true;
    return result;
}

InstallResult InstallEngine::uninstall(const UninstallOptions& options)
{
    InstallResult result;
    auto fail = [&result](const QString& message) {
        result.errorMessage = message;
        return result;
    };

    const QString dir =
        QDir::fromNativeSeparators(options.installDir.isEmpty() ? installedDirectoryFromRegistry() : options.installDir);
    if (dir.isEmpty())
        return fail(trSetup("setup.installDirMissing"));

    report(options.progress, 0, trSetup("setup.closingApp"));
    QString error;
    if (!terminateLmScreenProcesses(kTerminateTimeoutMs, &error))
        return fail(error);

    // Collected before anything is deleted: the configured folders are read from the
    // settings file inside the install folder.
    QList<QString> extra;
    if (options.deleteUserData) {
        for (const QString& path : userDataDirectories(dir))
            appendUniquePath(&extra, path);
    }
    if (options.deleteScreenshots) {
        for (const QString& path : screenshotDirectories(dir))
            appendUniquePath(&extra, path);
    }
    if (options.deleteRecordings) {
        for (const QString& path : recordingDirectories(dir))
            appendUniquePath(&extra, path);
    }

    report(options.progress, 1, trSetup("setup.removingShortcuts"));
    const QString product = productDisplayName();
    const QString suffix = WinShellUtil::shortcutSuffix();
    const QString folder = WinShellUtil::applicationsDirectory() + QLatin1Char('/') + product;
    WinShellUtil::removeShortcutIfExists(QDir(folder).filePath(product + suffix));
    WinShellUtil::removeShortcutIfExists(QDir(folder).filePath(trSetup("setup.uninstallLinkPrefix") + product + suffix));
    if (QFileInfo(folder).isDir() && !isProtectedDirectory(folder))
        QDir(folder).removeRecursively();
    WinShellUtil::removeShortcutIfExists(QDir(WinShellUtil::desktopDirectory()).filePath(product + suffix));
    WinShellUtil::removeLegacyBrandShortcuts();
    WinShellUtil::setAutoStartEnabled(QDir(dir).filePath(kMainProgram), false, nullptr);

    report(options.progress, 2, trSetup("setup.deletingFiles"));
    if (!removeDirectoryRecursive(dir, &error))
        return fail(error);

    report(options.progress, 3, trSetup("setup.cleaningData"));
    for (const QString& path : extra) {
        if (samePath(path, dir))
            continue;
        report(options.progress, 3, trSetup("setup.deletingPath").arg(QDir::toNativeSeparators(path)));
        if (!removeDirectoryRecursive(path, &error)) {
            result.errorMessage = trSetup("setup.dataDeleteFailed").arg(error);
            WinShellUtil::removeUninstallRegistry(nullptr);
            return result;
        }
    }

    report(options.progress, 4, trSetup("setup.cleaningRegistry"));
    if (!WinShellUtil::removeUninstallRegistry(&error))
        return fail(error);

    report(options.progress, 5, trSetup("setup.uninstallDone"));
    result.ok = true;
    return result;
}

bool InstallEngine::isLmScreenRunning(QString* foundName)
{
    const auto processes = ProcessControl::current().snapshot();
    if (!processes)
        return false;
    for (const ProcessEntry& process : *processes) {
        if (isMainProgramName(process.executableName)) {
            if (foundName)
                *foundName = process.executableName.toLower();
            return true;
        }
    }
    return false;
}

bool InstallEngine::terminateLmScreenProcesses(int timeoutMs, QString* error)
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
        if (process.pid != own && isMainProgramName(process.executableName))
            pids << process.pid;
    }
    // Asked to quit first, so that the program can save what it holds; forced after the grace.
    for (const qint64 pid : pids)
        control.stop(pid, kStopGraceMs, kStopForceWaitMs);

    for (int waited = 0; isLmScreenRunning(nullptr) && waited < timeoutMs; waited += kPollMs)
        control.pause(kPollMs);
    if (isLmScreenRunning(nullptr)) {
        setError(error, trSetup("setup.cannotCloseNamed").arg(kMainProgram));
        return false;
    }
    return true;
}

} // namespace lmScreenSetup
