/*
 * Carries out the runs that need no wizard: writing the uninstall entry, uninstalling, and
 * installing silently. A run settles its folder first, lets the engine or the shell helper do the
 * work, and turns the outcome into an exit code: 0 for success, 1 for failure, or whatever the
 * uninstall dialog returns. An uninstall started from inside the folder it removes only starts a
 * copy of the program and ends; the copy is given the folder and choices as arguments and does the
 * removal.
 */
#include "SetupEntry.h"

#include "DetachedUninstaller.h"
#include "EmbeddedPayload.h"
#include "InstallLocation.h"
#include "InstallManifest.h"
#include "SetupLanguage.h"
#include "SetupLogFile.h"
#include "UpgradeMode.h"
#include "WinShellUtil.h"

#include <platform/DetachedStart.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace lmScreenSetup {

namespace {

constexpr int kKeptListedAtMost = 50;

// Keeps the log line short when many paths stay behind: 53 paths give the first 50 and then
// "(+3)".
QString keptNote(const QList<QString>& kept)
{
    QStringList shown = kept.mid(0, kKeptListedAtMost);
    if (kept.size() > kKeptListedAtMost)
        shown << QStringLiteral("(+%1)").arg(kept.size() - kKeptListedAtMost);
    return trSetup("setup.keptList").arg(shown.join(QStringLiteral(", ")));
}

// The uninstaller an installation holds belongs to that folder. A copy installed beside the one
// the uninstall entry names has no entry of its own, and must not reach for that one.
QString ownInstallationDirectory()
{
    const QFileInfo self(QCoreApplication::applicationFilePath());
    if (self.fileName() != InstallEngine::uninstallerName())
        return QString();
    const QString dir = InstallLocation::canonicalDirectory(self.absolutePath());
    // The file name alone is not enough: the folder must also hold a manifest that lists the
    // uninstaller. Otherwise the result is empty and runUninstallMode() turns to the registered
    // folder.
    const std::optional<InstallManifest> manifest = dir.isEmpty() ? std::nullopt : InstallManifest::read(dir);
    return manifest && manifest->file(InstallEngine::uninstallerName()) ? dir : QString();
}

} // namespace

int SetupEntry::runUninstallEntryMode(const QList<QString>& args)
{
    const UninstallEntryArguments parsed = parseUninstallEntryArguments(args);
    // The returns below all go through here, so a refusal reaches the result file as well as a
    // success. The exit code stays right even when that file cannot be opened.
    auto finish = [&parsed](bool ok) {
        if (!parsed.resultPath.isEmpty()) {
            QFile result(parsed.resultPath);
            if (result.open(QIODevice::WriteOnly | QIODevice::Truncate))
                result.write(ok ? "0" : "1");
        }
        return ok ? 0 : 1;
    };

    QString given;
    if (!parseDirArgument(args, &given)) {
        qWarning() << "[setup] write-user-uninstall missing dir";
        return finish(false);
    }
    // Stored as every reader needs it: absolute and with its links resolved.
    const QString dir = InstallLocation::canonicalDirectory(given);
    if (dir.isEmpty()) {
        qWarning().noquote() << "[setup]" << trSetup("setup.pathInvalid");
        return finish(false);
    }
    // Tested on the resolved path, so that a link leading to a protected folder is refused too.
    if (InstallEngine::isProtectedDirectory(dir)) {
        qWarning().noquote() << "[setup]" << trSetup("setup.protectedFolder").arg(QDir::toNativeSeparators(dir));
        return finish(false);
    }
    const QString version = parsed.version.isEmpty() ? installerVersion() : parsed.version;
    const QString command = InstallEngine::uninstallCommand(dir);
    QString error;
    const bool ok = WinShellUtil::writeCurrentUserUninstallKey(dir, version, command, parsed.bytes, &error);
    if (!ok)
        qWarning().noquote() << "[setup]" << error;
    return finish(ok);
}

InstallResult SetupEntry::runUninstall(const QString& installDir, const ExtraChoices& choices,
                                       const InstallProgress& progress)
{
    UninstallOptions options;
    options.installDir = installDir;
    options.deleteUserData = choices.deleteUserData;
    options.deleteScreenshots = choices.deleteScreenshots;
    options.deleteRecordings = choices.deleteRecordings;
    options.progress = progress;
    const InstallResult result = InstallEngine::uninstall(options);
    // Paths left in place are logged whether or not the uninstall succeeded, since a success can
    // still leave some behind.
    if (!result.keptPaths.isEmpty())
        SetupLogFile::warn(QDir::toNativeSeparators(result.installDir) + QStringLiteral(": ")
                           + keptNote(result.keptPaths));
    // Also after a failure: nothing else would ever remove the temporary copy.
    removeOwnUninstallTempFolder();
    return result;
}

int SetupEntry::runUninstallMode(const QList<QString>& args, bool silent, const UninstallFrontEnd& frontEnd)
{
    const bool windowed = !silent && frontEnd.runDialog;
    // A copy in the temporary folder removes itself however its run ends: cancelled in the
    // window, refused, failed or done. Nothing else would ever remove it.
    struct TemporaryCopyCleanup
    {
        // A silent uninstall in place gets here after runUninstall() has already made the same
        // call, so the removal must tolerate being asked for twice.
        ~TemporaryCopyCleanup() { removeOwnUninstallTempFolder(); }
    } cleanup;
    // Logged always (a detached copy has no terminal); shown when there is a window.
    auto fail = [&](const QString& text) {
        SetupLogFile::warn(text);
        if (windowed && frontEnd.showFailure)
            frontEnd.showFailure(trSetup("setup.uninstallFailed"), text);
        return 1;
    };
    ExtraChoices choices = extraChoicesFromArguments(args);
    QString dir;
    // The return value is not needed: a missing or empty "--dir" leaves `dir` empty, and that is
    // what starts the two fallbacks below.
    parseDirArgument(args, &dir);
    if (dir.isEmpty())
        dir = ownInstallationDirectory();
    if (dir.isEmpty())
        dir = InstallEngine::installedDirectoryFromRegistry();
    dir = QDir::fromNativeSeparators(dir);
    if (dir.isEmpty())
        return fail(trSetup("setup.installDirMissing"));
    // Checked here already, so that a refusal reaches the user, and the copy gets the folder in
    // a form that does not depend on the working folder.
    QString error;
    // `dir` is both input and output: from here on it holds the checked form, which the path
    // comparison, the copy's arguments and the engine all use.
    if (!InstallEngine::checkUninstallDirectory(dir, &dir, &error))
        return fail(error);
    // Without a dialog nobody can confirm the removal, so a run that was not asked to be silent
    // stops before anything is deleted.
    if (!silent && !windowed) {
        qWarning() << "[setup] no uninstall window in this run; run with --silent";
        return 1;
    }

    // The second test ends the chain: a copy already running from the temporary folder has to do
    // the work itself instead of starting yet another copy.
    if (isPathInsideDirectory(QCoreApplication::applicationFilePath(), dir) && !isRunningFromUninstallTemp()) {
        QString copied;
        if (!prepareDetachedUninstaller(&copied, &error))
            return fail(error.isEmpty() ? trSetup("setup.cannotPrepareUninstaller") : error);
        const QStringList arguments = detachedUninstallArguments(dir, silent, choices);
        if (!startDetachedProcess(copied, arguments, QFileInfo(copied).absolutePath()))
            return fail(trSetup("setup.cannotStartUninstaller"));
        // Zero means here that the copy was started, not that the uninstall succeeded; this
        // process does not wait for that outcome.
        return 0;
    }

    // The dialog receives the folder alone; `choices` serves the handover above and the silent
    // path below.
    if (windowed)
        return frontEnd.runDialog(dir);
    // A choice is dropped when the engine names no folder for it, so the options passed on ask
    // only for removals that have a target.
    if (choices.deleteScreenshots && InstallEngine::screenshotDirectories(dir).isEmpty())
        choices.deleteScreenshots = false;
    if (choices.deleteRecordings && InstallEngine::recordingDirectories(dir).isEmpty())
        choices.deleteRecordings = false;
    const InstallResult result = runUninstall(dir, choices, {});
    if (!result.ok)
        SetupLogFile::warn(trSetup("setup.uninstallFailed") + QStringLiteral(": ") + result.errorMessage);
    return result.ok ? 0 : 1;
}

int SetupEntry::runSilentInstall(const QList<QString>& args)
{
    QString dir = silentInstallDirectoryArgument(args);
    if (dir.isEmpty())
        dir = InstallEngine::defaultInstallDirectory();
    // The payload has to be ready before the engine installs, and the object stays in this scope
    // so that it outlives the install call.
    EmbeddedPayload payload;
    QString error;
    if (!payload.prepare(&error)) {
        SetupLogFile::warn(trSetup("setup.installFailedDetail").arg(error));
        return 1;
    }
    InstallOptions options;
    options.installDir = dir;
    // Nobody is there to choose in a silent run, so both shortcuts are requested.
    options.createStartMenuFolder = true;
    options.createDesktopShortcut = true;
    const InstallResult result = InstallEngine::install(options);
    if (!result.ok) {
        SetupLogFile::warn(trSetup("setup.installFailedDetail").arg(result.errorMessage));
        return 1;
    }
    qInfo().noquote() << "[setup] installed to" << QDir::toNativeSeparators(result.installDir);
    return 0;
}

} // namespace lmScreenSetup
