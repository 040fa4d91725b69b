#include "DetachedUninstaller.h"

#include "SetupLanguage.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace lmScreenSetup {

namespace {

const QString kTempPrefix = QStringLiteral("lmScreen-uninstall-");

const QStringList& kPluginDirs()
{
    static const QStringList dirs{QStringLiteral("platforms"),    QStringLiteral("styles"),
                                  QStringLiteral("imageformats"), QStringLiteral("iconengines"),
                                  QStringLiteral("tls"),          QStringLiteral("generic"),
                                  QStringLiteral("networkinformation")};
    return dirs;
}

// Symbolic links in the temporary folder's path (a linked /tmp) would otherwise make the
// program's own, resolved folder look like it lies elsewhere.
QString resolvedPath(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return QDir::cleanPath(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
}

} // namespace

bool isPathInsideDirectory(const QString& path, const QString& directory)
{
    if (path.isEmpty() || directory.isEmpty())
        return false;
    const QString cleanPath = resolvedPath(QDir::fromNativeSeparators(path));
    QString cleanDirectory = resolvedPath(QDir::fromNativeSeparators(directory));
    if (cleanPath.isEmpty() || cleanDirectory.isEmpty())
        return false;
    if (cleanPath.compare(cleanDirectory, Qt::CaseInsensitive) == 0)
        return true;
    if (!cleanDirectory.endsWith(QLatin1Char('/')))
        cleanDirectory += QLatin1Char('/');
    return cleanPath.startsWith(cleanDirectory, Qt::CaseInsensitive);
}

bool isRunningFromUninstallTemp()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    return isPathInsideDirectory(programDir, QDir::tempPath())
           && QFileInfo(programDir).fileName().startsWith(kTempPrefix, Qt::CaseInsensitive);
}

QString uninstallTempFolder()
{
    return QDir(QDir::tempPath()).filePath(kTempPrefix + QString::number(QCoreApplication::applicationPid()));
}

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
        const QStringList entries =
            QDir(source).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& entry : entries) {
            if (!copyPathRecursive(QDir(source).filePath(entry), QDir(destination).filePath(entry), error))
                return false;
        }
        return true;
    }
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
    const QString folder = uninstallTempFolder();

    QDir(folder).removeRecursively();
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = trSetup("setup.cannotCreateTempUninstall").arg(folder);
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
    if (copiedProgram)
        *copiedProgram = copied;
    return QFileInfo::exists(copied);
}

QStringList detachedUninstallArguments(const QString& installDir, bool silent, const ExtraChoices& choices)
{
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
    const QString programDir = QCoreApplication::applicationDirPath();
    if (programDir.trimmed().isEmpty())
        return;
    if (!QDir(programDir).removeRecursively())
        qWarning().noquote() << "[setup] could not remove the temporary uninstaller" << programDir;
}

} // namespace lmScreenSetup
