/*
 * Lets the uninstaller work from a private copy of itself in the temporary folder. In the
 * installed program, prepareDetachedUninstaller makes the copy and detachedUninstallArguments
 * builds its command line. In the copy, isRunningFromUninstallTemp recognises the situation by the
 * folder's place, name, owner and mode, and removeOwnUninstallTempFolder deletes nothing unless
 * that test passes. Creation and recognition share the name prefix and the 0700 mode, so both
 * sides must change together.
 */
#include "DetachedUninstaller.h"

#include "InstallLocation.h"
#include "InstallManifest.h"
#include "SetupLanguage.h"

#include <platform/PrivateFiles.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace lmScreenSetup {

namespace {

const QString kTempPrefix = QStringLiteral("lmScreen-uninstall-");

// Qt plug-in folders looked for beside the program. One that is not there is no error, because
// copyPathRecursive counts a missing source as copied.
const QStringList& kPluginDirs()
{
    static const QStringList dirs{QStringLiteral("platforms"),    QStringLiteral("styles"),
                                  QStringLiteral("imageformats"), QStringLiteral("iconengines"),
                                  QStringLiteral("tls"),          QStringLiteral("generic"),
                                  QStringLiteral("networkinformation")};
    return dirs;
}

} // namespace

bool isPathInsideDirectory(const QString& path, const QString& directory)
{
    return InstallLocation::isInside(path, directory);
}

bool isRunningFromUninstallTemp()
{
    const QString programDir = InstallLocation::canonicalDirectory(QCoreApplication::applicationDirPath());
    const QString temp = InstallLocation::canonicalDirectory(QDir::tempPath());
    // The folder must be a direct child of the temporary folder: with /tmp,
    // "/tmp/lmScreen-uninstall-ab" passes and "/tmp/x/lmScreen-uninstall-ab" does not. Both paths
    // are canonical, so a linked temporary folder still compares equal.
    if (programDir.isEmpty() || temp.isEmpty() || QFileInfo(programDir).path() != temp
        || !QFileInfo(programDir).fileName().startsWith(kTempPrefix))
        return false;
    // The copy's folder removes itself when done: an installation that merely looks like one
    // must never be taken for it.
    struct stat info {};
    // lstat looks at the entry itself and not at a link's target. The mask 07777 takes in the
    // set-id and sticky bits, so a mode of 02700 fails as well.
    if (::lstat(QFile::encodeName(programDir).constData(), &info) != 0 || !S_ISDIR(info.st_mode)
        || info.st_uid != ::getuid() || (info.st_mode & 07777) != 0700)
        return false;
    // An install record in the folder marks a real installation, whatever its name and mode.
    return !QFileInfo::exists(QDir(programDir).filePath(InstallManifest::fileName()));
}

// Walks a folder depth first and stops at the first failure, leaving what was copied so far in
// place for the caller. `error` may be null.
bool copyPathRecursive(const QString& source, const QString& destination, QString* error)
{
    const QFileInfo info(source);
    if (!info.exists())
        return true;
    if (info.isDir()) {
        if (!QDir().mkpath(destination)) {
            if (error)
                *error = trSetup("setup.cannotCreateDir").arg(destination);
            return false;
        }
        // Leaving out "." and ".." keeps the recursion from entering the same folder or its parent
        // without end.
        const QStringList entries =
            QDir(source).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& entry : entries) {
            if (!copyPathRecursive(QDir(source).filePath(entry), QDir(destination).filePath(entry), error))
                return false;
        }
        return true;
    }
    // QFile::copy refuses to overwrite, so an existing destination file goes first; if it cannot
    // be removed, the copy fails and reports it.
    QFile::remove(destination);
    if (!QFile::copy(source, destination)) {
        if (error)
            *error = trSetup("setup.cannotCopy").arg(source);
        return false;
    }
    return true;
}

bool prepareDetachedUninstaller(QString* copiedProgram, QString* error)
{
    const QDir sourceDir(QCoreApplication::applicationDirPath());
    const QString programName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // A new folder, 0700, under a name nobody could prepare a link for.
    const QString folder = PrivateFiles::createUniqueFolder(QDir::tempPath(), kTempPrefix);
    if (folder.isEmpty()) {
        if (error)
            *error = trSetup("setup.cannotCreateTempUninstall").arg(QDir::tempPath());
        return false;
    }
    const QDir target(folder);
    QStringList names{programName};
    // The shared libraries beside the program take the place of the DLLs.
    names << sourceDir.entryList({QStringLiteral("*.so"), QStringLiteral("*.so.*")}, QDir::Files);
    names << kPluginDirs();
    for (const QString& name : names) {
        if (!copyPathRecursive(sourceDir.filePath(name), target.filePath(name), error))
            return false;
    }
    const QString copied = target.filePath(programName);
    // The path is handed out before the last check, so the caller must go by the return value and
    // not by a filled path. That check is needed because a program file missing at the source
    // would have counted as copied.
    if (copiedProgram)
        *copiedProgram = copied;
    return QFileInfo::exists(copied);
}

QStringList detachedUninstallArguments(const QString& installDir, bool silent, const ExtraChoices& choices)
{
    // "--dir=" and the folder form one argument, so a path with spaces stays whole. A silent run
    // that removes only screenshots gets "--uninstall", "--dir=...", "--silent" and
    // "--delete-screenshots".
    QStringList arguments{QStringLiteral("--uninstall"), QStringLiteral("--dir=") + installDir};
    if (silent) {
        arguments << QStringLiteral("--silent");
        if (choices.deleteUserData)
            arguments << QStringLiteral("--delete-user-data");
        if (choices.deleteScreenshots)
            arguments << QStringLiteral("--delete-screenshots");
        if (choices.deleteRecordings)
            arguments << QStringLiteral("--delete-recordings");
    }
    return arguments;
}

void removeOwnUninstallTempFolder()
{
    if (!isRunningFromUninstallTemp())
        return;
    const QString programDir = InstallLocation::canonicalDirectory(QCoreApplication::applicationDirPath());
    if (programDir.trimmed().isEmpty())
        return;
    // Only the real folder of this user that the copy runs from, never through a link.
    const QFileInfo folder(programDir);
    // The uninstall itself is over by now, so a failure here is only logged.
    if (!PrivateFiles::removeOwnedFolder(folder.absolutePath(), folder.fileName()))
        qWarning().noquote() << "[setup] could not remove the temporary uninstaller" << programDir;
}

} // namespace lmScreenSetup
