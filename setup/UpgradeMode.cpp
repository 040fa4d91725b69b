#include "UpgradeMode.h"

#include "DetachedStart.h"
#include "InstallEngine.h"
#include "SetupCommandLine.h"
#include "SetupLanguage.h"
#include "SetupLogFile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace lmScreenSetup {

namespace {

constexpr int kTerminateTimeoutMs = 15000;

} // namespace

QString upgradeCompletedMarkerPath(const QString& installDir)
{
    return QDir(installDir).filePath(QStringLiteral("config/upgrade-completed.ini"));
}

void writeUpgradeCompletedMarker(const QString& installDir)
{
    const QString path = upgradeCompletedMarkerPath(installDir);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings marker(path, QSettings::IniFormat);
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

    if (InstallEngine::isLmScreenRunning(nullptr)) {
        QString error;
        if (!InstallEngine::terminateLmScreenProcesses(kTerminateTimeoutMs, &error)) {
            SetupLogFile::warn(QStringLiteral("upgrade stopped: ") + error);
            return 2;
        }
    }

    const InstallResult result = InstallEngine::install(upgradeInstallOptions(dir, {}));
    if (!result.ok) {
        SetupLogFile::warn(trSetup("setup.upgradeFailed") + QStringLiteral(": ") + result.errorMessage);
        return 1;
    }

    // The engine may have chosen the folder's "LMScreen" subfolder.
    const QString installed = result.installDir;
    writeUpgradeCompletedMarker(installed);
    if (launch) {
        // The installer starts the program itself, so the program need not announce the upgrade.
        clearUpgradeCompletedMarker(installed);
        startDetachedProcess(QDir(installed).filePath(InstallEngine::mainProgramName()), {}, QString());
    }
    return 0;
}

} // namespace lmScreenSetup
