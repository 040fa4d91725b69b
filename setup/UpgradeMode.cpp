#include "UpgradeMode.h"

#include "EmbeddedPayload.h"
#include "InstallEngine.h"
#include "SetupCommandLine.h"
#include "SetupLanguage.h"
#include "SetupLogFile.h"

#include <platform/DetachedStart.h>
#include <platform/SettingsFile.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace lmScreenSetup {

namespace {

constexpr int kTerminateTimeoutMs = 15000;

// The installed program: in the folder itself, or in its "LMScreen" subfolder where the engine
// puts it for a folder of another name.
QString installedProgram(const QString& dir)
{
    const QDir folder(dir);
    for (const QString& candidate : {folder.filePath(InstallEngine::mainProgramName()),
                                     folder.filePath(QStringLiteral("LMScreen/") + InstallEngine::mainProgramName())}) {
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return QString();
}

// The upgrade did not happen: the user gets the program back, and it says why. The package
// the program downloaded for it goes: the program downloads anew for another try.
int failUpgrade(const QString& dir, bool launch, const QString& reason)
{
    SetupLogFile::warn(trSetup("setup.upgradeFailed") + QStringLiteral(": ") + reason);
    EmbeddedPayload::removeInstalledPackage(QCoreApplication::applicationFilePath());
    if (!launch)
        return 1;
    const QString program = installedProgram(dir);
    if (program.isEmpty() || !startDetachedProcess(program, {upgradeFailedArgument() + reason}, QString()))
        SetupLogFile::warn(QStringLiteral("could not start the installed program again in ") + dir);
    return 1;
}

} // namespace

QString upgradeFailedArgument()
{
    return QStringLiteral("--upgrade-failed=");
}

QString upgradeCompletedMarkerPath(const QString& installDir)
{
    return QDir(installDir).filePath(QStringLiteral("config/upgrade-completed.ini"));
}

void writeUpgradeCompletedMarker(const QString& installDir)
{
    const QString path = upgradeCompletedMarkerPath(installDir);
    QDir().mkpath(QFileInfo(path).absolutePath());
    SettingsFile marker(path);
    marker.setValue(QStringLiteral("upgrade/version"), installerVersion());
    marker.sync();
}

void clearUpgradeCompletedMarker(const QString& installDir)
{
    QFile::remove(upgradeCompletedMarkerPath(installDir));
}

QString upgradeDirectory(const QList<QString>& args)
{
    QString dir;
    if (parseDirArgument(args, &dir) && !dir.isEmpty())
        return dir;
    dir = InstallEngine::installedDirectoryFromRegistry();
    if (dir.isEmpty())
        dir = InstallEngine::defaultInstallDirectory();
    return dir;
}

InstallOptions upgradeInstallOptions(const QString& installDir, const InstallProgress& progress)
{
    InstallOptions options;
    options.installDir = installDir;
    options.createStartMenuFolder = true;
    options.createDesktopShortcut = true;
    options.progress = progress;
    return options;
}

int runSilentUpgrade(const QList<QString>& args)
{
    const QString dir = upgradeDirectory(args);
    const bool launch = hasOption(args, QStringLiteral("--launch"));

    // The program of this folder, the one that asked for the update; another installation of
    // the user's runs on untouched.
    if (InstallEngine::isLmScreenRunningIn(dir, nullptr)) {
        QString error;
        if (!InstallEngine::terminateLmScreenProcessesIn(dir, kTerminateTimeoutMs, &error)) {
            // The program still runs, so it is not started again: a second start would only
            // hand over to it.
            SetupLogFile::warn(QStringLiteral("upgrade stopped: ") + error);
            EmbeddedPayload::removeInstalledPackage(QCoreApplication::applicationFilePath());
            return 2;
        }
    }

    // Unpacked only now that the program has ended: a failure starts it again at once.
    EmbeddedPayload payload;
    QString error;
    if (!payload.prepare(&error))
        return failUpgrade(dir, launch, error);

    const InstallResult result = InstallEngine::install(upgradeInstallOptions(dir, {}));
    if (!result.ok) {
        return failUpgrade(result.installDir.isEmpty() ? dir : result.installDir, launch,
                           result.errorMessage.isEmpty() ? trSetup("setup.tryAgain") : result.errorMessage);
    }

    // The engine may have chosen the folder's "LMScreen" subfolder. The marker stays also when
    // the installer starts the program: the user who asked for the update is told it is done.
    const QString installed = result.installDir;
    writeUpgradeCompletedMarker(installed);
    EmbeddedPayload::removeInstalledPackage(QCoreApplication::applicationFilePath());
    if (launch)
        startDetachedProcess(QDir(installed).filePath(InstallEngine::mainProgramName()), {}, QString());
    return 0;
}

} // namespace lmScreenSetup
