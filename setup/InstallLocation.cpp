/*
 * Turns a folder name into one absolute text with links resolved, and answers by comparing such
 * texts whether a folder may be touched and whether one path lies in another. The protection check
 * and the inside test both go through the canonical form first, because two spellings of one
 * folder would otherwise compare as different. An empty canonical form means the path could not be
 * settled; the protection check takes it as protected, the inside test as not inside.
 */
#include "InstallLocation.h"

#include "WinShellUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

namespace lmScreenSetup {

namespace {

const QString kRoot = QStringLiteral("/");

// The root already ends in a slash: "/" and "opt" give "/opt", not "//opt", which the prefix test
// would not match.
QString joined(const QString& folder, const QString& name)
{
    return folder == kRoot ? QString(kRoot + name) : QString(folder + QLatin1Char('/') + name);
}

// Every folder whose loss takes the user's own files with it, each made canonical.
QStringList guardedFolders()
{
    QStringList candidates{QDir::homePath(), WinShellUtil::desktopDirectory()};
    const QList<QStandardPaths::StandardLocation> locations{
        QStandardPaths::HomeLocation,          QStandardPaths::DesktopLocation,
        QStandardPaths::DocumentsLocation,     QStandardPaths::DownloadLocation,
        QStandardPaths::MusicLocation,         QStandardPaths::MoviesLocation,
        QStandardPaths::PicturesLocation,      QStandardPaths::FontsLocation,
        QStandardPaths::ApplicationsLocation,  QStandardPaths::GenericDataLocation,
        QStandardPaths::GenericConfigLocation, QStandardPaths::GenericCacheLocation,
        QStandardPaths::ConfigLocation,        QStandardPaths::TempLocation,
    };
    for (const QStandardPaths::StandardLocation location : locations) {
        candidates << QStandardPaths::writableLocation(location);
        // writableLocation names one folder of the user's; standardLocations adds the system-wide
        // ones, so both are asked.
        candidates << QStandardPaths::standardLocations(location);
    }
    // Asked only when set: without it Qt makes up a folder and warns on every call.
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        candidates << QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    QStringList guarded;
    for (const QString& candidate : std::as_const(candidates)) {
        // An unset location comes back empty and would otherwise stand in the list as a folder.
        if (candidate.trimmed().isEmpty())
            continue;
        const QString canonical = InstallLocation::canonicalDirectory(candidate);
        if (!canonical.isEmpty() && !guarded.contains(canonical))
            guarded << canonical;
    }
    return guarded;
}

} // namespace

QString InstallLocation::canonicalDirectory(const QString& dir)
{
    if (dir.isEmpty())
        return QString();
    const QString separated = QDir::fromNativeSeparators(dir);
    const QString absolute =
        QDir::isAbsolutePath(separated) ? separated : QDir::currentPath() + QLatin1Char('/') + separated;

    // ".." steps of the existing part are left to the file system: after a link they lead
    // somewhere else than the text says.
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString existing = kRoot;
    int missingFrom = 0;
    // Walks down to the first step that does not exist. For "/opt/app/new" with only "/opt"
    // present it stops at "app", leaving two parts to append.
    for (; missingFrom < parts.size(); ++missingFrom) {
        const QString next = joined(existing, parts.at(missingFrom));
        const QFileInfo info(next);
        // exists() follows links, so a dangling link looks missing; taken as a new folder name, it
        // would hide where the link leads.
        if (info.isSymLink() && !info.exists())
            return QString();
        if (!info.exists())
            break;
        existing = next;
    }
    QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty())
        return QString();
    for (int i = missingFrom; i < parts.size(); ++i) {
        const QString& part = parts.at(i);
        // With no folder there to resolve the step, "/opt/none/../x" has no certain meaning and is
        // refused.
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return QString();
        canonical = joined(canonical, part);
    }
    return canonical;
}

bool InstallLocation::isProtected(const QString& dir)
{
    if (dir.trimmed().isEmpty())
        return true;
    const QString path = canonicalDirectory(dir);
    if (path.isEmpty() || path == kRoot)
        return true;
    for (const QString& guarded : guardedFolders()) {
        // The guarded folder is the first argument: the question is whether it lies in `path`.
        // With the home folder "/home/u", "/home" is protected, while "/home/u/apps" is not unless
        // it holds another guarded folder.
        if (isInsideCanonical(guarded, path))
            return true;
    }
    return false;
}

bool InstallLocation::isInside(const QString& path, const QString& directory)
{
    if (path.isEmpty() || directory.isEmpty())
        return false;
    return isInsideCanonical(canonicalDirectory(path), canonicalDirectory(directory));
}

bool InstallLocation::isInsideCanonical(const QString& path, const QString& directory)
{
    if (path.isEmpty() || directory.isEmpty())
        return false;
    if (path == directory || directory == kRoot)
        return true;
    // The added slash keeps siblings apart: "/opt/app2" starts with "/opt/app" but does not lie in
    // it.
    return path.startsWith(directory + QLatin1Char('/'));
}

} // namespace lmScreenSetup
