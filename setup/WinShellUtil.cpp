/*
 * Enters an installation into the user's Linux desktop and takes it out again: Desktop Entry
 * shortcuts, theme icons, the uninstall key and autostart. Windows notions are kept in form only,
 * since the uninstall key lives in RegistryStore and a shortcut is a ".desktop" file. The
 * uninstall functions share g_uninstallKeyFailure: a failing store call records its text there,
 * and setUninstallError() adds it to the message for the caller. Removal is guarded by lstat and
 * by checks of name or content, so that links and files of the user's are left alone.
 */
#include "WinShellUtil.h"

#include "SetupLanguage.h"
#include "SetupLogFile.h"

#include <platform/AutoStartRegistration.h>
#include <platform/DesktopEntryText.h>
#include <platform/RegistryStore.h>
#include <platform/UserFileReader.h>
#include <platform/linux/XdgAutoStartRegistration.h>

#include <QDate>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace lmScreenSetup {

namespace {

using Hive = RegistryStore::Hive;

const QString kUninstallParent = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
const QString kUninstallName = QStringLiteral("lmScreen");
const QString kPublisher = QStringLiteral("Opalyn");
const QString kIconName = DesktopEntryText::programIconName();
// The largest value a Windows DWORD holds, which is the type of EstimatedSize there.
constexpr qint64 kMaxDword = 4294967295LL;
// Desktop Entries of ours are small; anything larger is not read to decide.
constexpr qint64 kMaxEntryBytes = 64 * 1024;

// Text of the latest failure. It is replaced but never cleared, so a failing path records its own
// text before it calls setUninstallError().
QString g_uninstallKeyFailure;

QString uninstallRegistrySubKey()
{
    return kUninstallParent + QLatin1Char('\\') + kUninstallName;
}

// The store reports success or failure only; errno, when the file layer left one, says more.
int lastErrorCode()
{
    // EIO stands in when errno is 0. Callers set errno to 0 before the store call, or a code left
    // by some earlier call would be reported.
    return errno != 0 ? errno : EIO;
}

void rememberUninstallFailure(const QString& text)
{
    g_uninstallKeyFailure = text;
    SetupLogFile::warn(text);
}

void setUninstallError(QString* error)
{
    if (!error)
        return;
    *error = trSetup("setup.cannotWriteUninstallKey");
    // Gives, for example, the translated sentence followed by "write uninstall value NoModify 13".
    if (!g_uninstallKeyFailure.isEmpty())
        *error += QLatin1Char(' ') + g_uninstallKeyFailure;
}

// The machine hive is read-only for us: a refused removal there counts as done, as a denied
// removal does on Windows, so that a user can always remove the per-user entry.
bool deleteUninstallKey(Hive hive)
{
    RegistryStore& store = RegistryStore::current();
    errno = 0;
    if (store.removeKey(hive, uninstallRegistrySubKey()))
        return true;
    if (hive == Hive::LocalMachine)
        return true;
    rememberUninstallFailure(QStringLiteral("delete uninstall key %1").arg(lastErrorCode()));
    return false;
}

// Writes the keys in the order given and the values as they are: callers escape them first, since
// a raw line break in a value would start a new line of the entry. QSaveFile replaces the target
// only in commit(), so a failed write leaves an earlier entry intact.
bool writeDesktopEntry(const QString& path, const QList<QPair<QString, QString>>& keys)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray content = "[Desktop Entry]\n";
    for (const auto& [key, value] : keys)
        content += key.toUtf8() + '=' + value.toUtf8() + '\n';
    if (file.write(content) != content.size() || !file.commit())
        return false;
    // Desktops launch entries on the desktop only when they are marked executable.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                    | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                    | QFileDevice::ExeOther);
    // The entry counts as written once commit() has succeeded; the outcome of setPermissions()
    // does not change that.
    return true;
}

// What lstat says, without following a link in the last step.
bool statNoFollow(const QString& path, struct stat* info)
{
    // removeRecordedShortcut() reads the errno that a failure leaves here.
    return ::lstat(QFile::encodeName(path).constData(), info) == 0;
}

bool isRealFolder(const QString& path)
{
    struct stat info {};
    return statNoFollow(path, &info) && S_ISDIR(info.st_mode);
}

// A Desktop Entry of ours for this installation: it starts a program inside the installation
// folder (the program, or the uninstaller).
bool isOurDesktopEntry(const QString& path, const QString& installDir)
{
    // An empty folder would make the prefix below just "/", which every absolute program path
    // starts with.
    if (installDir.isEmpty())
        return false;
    const std::optional<QByteArray> bytes = UserFileReader::readOrDefaults(path, kMaxEntryBytes);
    if (!bytes)
        return false;
    const QHash<QString, QString> entry = DesktopEntryText::parseEntry(*bytes);
    const QString program = DesktopEntryText::execProgram(entry.value(QStringLiteral("Exec")));
    // The added slash keeps neighbours apart: "/opt/app2/run" does not start with "/opt/app/".
    // cleanPath() resolves ".." first, so "/opt/app/../other/run" does not match either. The
    // comparison is of text only; links are not followed.
    return QDir::cleanPath(program).startsWith(QDir::cleanPath(installDir) + QLatin1Char('/'));
}

} // namespace

QString WinShellUtil::uninstallRegistryKey()
{
    return uninstallRegistrySubKey();
}

QString WinShellUtil::runRegistryKey()
{
    return AutoStartRegistration::runKey();
}

QString WinShellUtil::autoStartValueName()
{
    return AutoStartRegistration::valueName();
}

QString WinShellUtil::failureLogPath()
{
    return SetupLogFile::path();
}

QString WinShellUtil::shortcutSuffix()
{
    return QStringLiteral(".desktop");
}

QString WinShellUtil::applicationsDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
}

// The environment variable wins, then Qt's answer, then "Desktop" in the home folder. A variable
// of blanks only counts as not set.
QString WinShellUtil::desktopDirectory()
{
    const QString fromEnvironment = qEnvironmentVariable("XDG_DESKTOP_DIR").trimmed();
    if (!fromEnvironment.isEmpty())
        return QDir::cleanPath(fromEnvironment);
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return desktop.isEmpty() ? QDir::home().filePath(QStringLiteral("Desktop")) : desktop;
}

QString WinShellUtil::autoStartFilePath()
{
    return XdgAutoStartRegistration().desktopFilePath();
}

// Quoting works on each argument, so that the spaces joining them stay separators. Escaping covers
// the whole value and comes last, because a reader of the entry undoes it first.
QString WinShellUtil::desktopExecLine(const QString& program, const QStringList& arguments)
{
    QStringList parts{DesktopEntryText::quoteExecArgument(program)};
    for (const QString& argument : arguments)
        parts << DesktopEntryText::quoteExecArgument(argument);
    return DesktopEntryText::escapeStringValue(parts.join(QLatin1Char(' ')));
}

bool WinShellUtil::createShortcut(const QString& linkPath, const QString& targetPath, const QString& arguments,
                                  const QString& workingDirectory, const QString& description,
                                  const QString& iconPath, QString* error)
{
    // Empty categories leave the Categories key out.
    return createShortcut(linkPath, targetPath, arguments, workingDirectory, description, iconPath, QString(), error);
}

bool WinShellUtil::createShortcut(const QString& linkPath, const QString& targetPath, const QString& arguments,
                                  const QString& workingDirectory, const QString& description,
                                  const QString& iconPath, const QString& categories, QString* error)
{
    const QFileInfo link(linkPath);
    // The order matters: mkpath() creates the parent folder only once both paths are known to be
    // non-empty.
    if (linkPath.isEmpty() || targetPath.isEmpty() || !QDir().mkpath(link.absolutePath())) {
        if (error)
            *error = trSetup("setup.cannotCreateShortcut").arg(linkPath);
        return false;
    }
    // The visible name is the file name without its suffix: "Editor.desktop" becomes "Editor".
    QString name = link.fileName();
    if (name.endsWith(shortcutSuffix(), Qt::CaseInsensitive))
        name.chop(shortcutSuffix().size());
    // Without an icon of its own the entry names the target program as its icon.
    const QString icon = iconPath.isEmpty() ? targetPath : iconPath;

    QList<QPair<QString, QString>> keys{
        {QStringLiteral("Type"), QStringLiteral("Application")},
        {QStringLiteral("Version"), QStringLiteral("1.0")},
        {QStringLiteral("Name"), DesktopEntryText::escapeStringValue(name)},
    };
    if (!description.isEmpty())
        keys.append({QStringLiteral("Comment"), DesktopEntryText::escapeStringValue(description)});
    // The arguments arrive as one command line, so they are split before each is quoted anew:
    // --dir "/opt/my apps" becomes two arguments, the second with its space. desktopExecLine() has
    // already escaped the value; escaping it again here would double its backslashes.
    keys.append({QStringLiteral("Exec"), desktopExecLine(targetPath, QProcess::splitCommand(arguments))});
    if (!workingDirectory.isEmpty())
        keys.append({QStringLiteral("Path"), DesktopEntryText::escapeStringValue(workingDirectory)});
    keys.append({QStringLiteral("Icon"), DesktopEntryText::escapeStringValue(icon)});
    keys.append({QStringLiteral("Terminal"), QStringLiteral("false")});
    if (!categories.isEmpty())
        keys.append({QStringLiteral("Categories"), DesktopEntryText::escapeStringValue(categories)});

    if (!writeDesktopEntry(linkPath, keys)) {
        if (error)
            *error = trSetup("setup.cannotSaveShortcut").arg(linkPath);
        return false;
    }
    return true;
}

// Stops at the first text value that fails, with `error` filled. The values written so far stay in
// the key until the next call, which starts by removing it.
bool WinShellUtil::writeCurrentUserUninstallKey(const QString& installDir, const QString& version,
                                                const QString& uninstallCommand, qint64 sizeBytes, QString* error)
{
    RegistryStore& store = RegistryStore::current();
    const QString key = uninstallRegistrySubKey();

    // Writing afresh: values of an earlier version must not linger.
    errno = 0;
    if (!store.removeKey(Hive::CurrentUser, key)) {
        // Kept in a variable because the logging in between may change errno, and both the
        // remembered text and the EACCES test need the same code.
        const int code = lastErrorCode();
        rememberUninstallFailure(QStringLiteral("delete current uninstall key %1").arg(code));
        qWarning().noquote() << "[setup] could not reset uninstall key" << (code == EACCES ? "true" : "false");
        setUninstallError(error);
        return false;
    }

    const QString nativeDir = QDir::toNativeSeparators(installDir);
    // DisplayIcon follows the Windows form of path, comma and icon index: a folder "/opt/app"
    // gives "/opt/app/LMScreen,0".
    const QList<QPair<QString, QVariant>> texts{
        {QStringLiteral("DisplayName"), productDisplayName()},
        {QStringLiteral("DisplayVersion"), version},
        {QStringLiteral("Publisher"), kPublisher},
        {QStringLiteral("InstallLocation"), nativeDir},
        {QStringLiteral("UninstallString"), QDir::toNativeSeparators(uninstallCommand)},
        {QStringLiteral("DisplayIcon"),
         QString(QDir::toNativeSeparators(QDir(installDir).filePath(QStringLiteral("LMScreen"))) + QStringLiteral(",0"))},
        {QStringLiteral("InstallDate"), QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))},
    };
    auto write = [&](const QString& name, const QVariant& value) {
        errno = 0;
        if (store.setValue(Hive::CurrentUser, key, name, value))
            return true;
        // Remembered, so that the message names this failure and not an older one.
        rememberUninstallFailure(QStringLiteral("write uninstall value %1 %2").arg(name).arg(lastErrorCode()));
        return false;
    };
    for (const auto& [name, value] : texts) {
        if (!write(name, value)) {
            setUninstallError(error);
            return false;
        }
    }
    // With a size of zero or less the value is left out; the removal above has already dropped an
    // old one.
    if (sizeBytes > 0) {
        // EstimatedSize counts KiB, rounded up: 1024 bytes give 1, 1025 give 2. Larger results are
        // capped at what a DWORD holds.
        const qint64 kib = std::min((sizeBytes + 1023) / 1024, kMaxDword);
        if (!write(QStringLiteral("EstimatedSize"), QVariant::fromValue<qint64>(kib))) {
            setUninstallError(error);
            return false;
        }
    }
    // Both are tried before either result is looked at, so one failure does not skip the other.
    // When both fail, the message names NoRepair, the later one.
    const bool noModify = write(QStringLiteral("NoModify"), 1);
    const bool noRepair = write(QStringLiteral("NoRepair"), 1);
    if (!noModify || !noRepair) {
        setUninstallError(error);
        return false;
    }
    return true;
}

bool WinShellUtil::writeUninstallRegistry(const QString& installDir, const QString& version,
                                          const QString& uninstallCommand, qint64 sizeBytes, QString* error)
{
    if (!writeCurrentUserUninstallKey(installDir, version, uninstallCommand, sizeBytes, error))
        return false;
    // Only after the per-user entry is complete, so that a failed write does not also cost the
    // machine-wide entry. The result does not matter: deleteUninstallKey() reports success for
    // this hive either way.
    deleteUninstallKey(Hive::LocalMachine);
    return true;
}

bool WinShellUtil::removeUninstallRegistry(QString* error)
{
    // The machine-wide removal always reports success, so the per-user one decides the outcome.
    if (deleteUninstallKey(Hive::LocalMachine) && deleteUninstallKey(Hive::CurrentUser))
        return true;
    if (error)
        *error = trSetup("setup.cannotDeleteUninstallKey");
    return false;
}

bool WinShellUtil::removeShortcutIfExists(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows links and is false for a link whose target is gone; isSymLink() catches
    // that one. QFile::remove() takes away the link, not its target. A path with nothing there
    // counts as removed.
    if (info.exists() || info.isSymLink())
        return QFile::remove(path);
    return true;
}

void WinShellUtil::removeLegacyBrandShortcuts()
{
    const QDir programs(applicationsDirectory());
    for (const QString& folder : {QStringLiteral("Opalyn Recorder"), QStringLiteral("OpalynRecorder")}) {
        const QString path = programs.filePath(folder);
        // A link by that name may lead to any folder of the user's: emptying it would take their
        // files. removeRecursively() itself removes links inside without entering them.
        if (isRealFolder(path))
            QDir(path).removeRecursively();
    }
    const QDir desktop(desktopDirectory());
    for (const QString& link : {QStringLiteral("Opalyn Recorder"), QStringLiteral("OpalynRecorder")}) {
        const QString path = desktop.filePath(link + shortcutSuffix());
        struct stat info {};
        // Only a plain file goes; a link or a folder by that name stays.
        if (statNoFollow(path, &info) && S_ISREG(info.st_mode))
            QFile::remove(path);
    }
}

QString WinShellUtil::iconThemeName()
{
    return kIconName;
}

QString WinShellUtil::iconThemeDirectory()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Falls back to ".local/share" in the home folder when Qt names no data folder. "hicolor" is
    // the theme that others fall back to.
    return QDir(data.isEmpty() ? QDir::home().filePath(QStringLiteral(".local/share")) : data)
        .filePath(QStringLiteral("icons/hicolor"));
}

// Writes each square image of the icon file as a PNG into the theme folder of its size. The two
// lists grow as the work proceeds, so after a failure they still name what was made up to then.
bool WinShellUtil::installThemeIcon(const QString& icoFile, QStringList* written, QStringList* createdFolders,
                                    QString* error)
{
    auto fail = [error](const QString& path) {
        if (error)
            *error = trSetup("setup.cannotSaveShortcut").arg(path);
        return false;
    };
    QImageReader reader(icoFile);
    QList<QImage> sizes;
    // imageCount() is 0 when the format cannot tell; qMax() still allows one read. The first image
    // is read without a jump, which not every format supports.
    for (int i = 0; i < qMax(1, reader.imageCount()); ++i) {
        if (i > 0 && !reader.jumpToImage(i))
            break;
        // An image that cannot be read comes back null and is skipped, so one bad size does not
        // stop the others.
        const QImage image = reader.read();
        // The theme's folders are named by square sizes.
        if (!image.isNull() && image.width() == image.height())
            sizes << image;
    }
    if (sizes.isEmpty())
        return fail(icoFile);
    const QDir theme(iconThemeDirectory());
    for (const QImage& image : std::as_const(sizes)) {
        // arg() fills both places: a 48 pixel image goes to "48x48/apps". Two images of one size
        // share a path, and the later replaces the earlier.
        const QString folder = theme.filePath(QStringLiteral("%1x%1/apps").arg(image.width()));
        const QString path = QDir(folder).filePath(kIconName + QStringLiteral(".png"));
        QStringList missing;
        // Must run before mkpath(), which would make all of them exist. Walking up lists the
        // deepest folder first, such as "48x48/apps" before "48x48", so removing in list order
        // empties children before parents. Folders above the theme folder are not listed.
        for (QString step = folder; !QFileInfo::exists(step) && step.startsWith(theme.absolutePath());
             step = QFileInfo(step).absolutePath())
            missing << step;
        if (!QDir().mkpath(folder))
            return fail(path);
        if (createdFolders)
            *createdFolders << missing;
        // Written beside and renamed over, so a menu never reads half an icon.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit())
            return fail(path);
        if (written)
            written->append(path);
    }
    return true;
}

bool WinShellUtil::removeRecordedShortcut(const QString& path, const QString& installDir)
{
    struct stat info {};
    // A file that is already gone counts as removed; a failure to look at it for another reason
    // does not.
    if (!statNoFollow(path, &info))
        return errno == ENOENT;
    const QFileInfo file(path);
    // An entry proves itself by the program it starts. An icon holds no such hint, so its file
    // name and a parent folder named "apps" must do. A link is never a regular file for lstat and
    // so never ours.
    const bool ours = S_ISREG(info.st_mode)
                      && ((file.fileName().endsWith(shortcutSuffix()) && isOurDesktopEntry(path, installDir))
                          || (file.fileName() == kIconName + QStringLiteral(".png")
                              && file.dir().dirName() == QLatin1String("apps")));
    if (!ours) {
        qWarning().noquote() << "[setup] leaving" << path << "in place: it is not a shortcut of this installation";
        return false;
    }
    return QFile::remove(path);
}

// Does its work silently: a folder that still holds something stays, and the caller is not told.
void WinShellUtil::removeFolderIfEmpty(const QString& path)
{
    // rmdir() removes only an empty folder, and never one reached through a link.
    if (isRealFolder(path))
        ::rmdir(QFile::encodeName(path).constData());
}

bool WinShellUtil::setAutoStartEnabled(const QString& exePath, bool enabled, QString* error)
{
    AutoStartRegistration& registration = AutoStartRegistration::current();
    // Switching off does not use exePath.
    if (enabled ? registration.enable(exePath) : registration.disable())
        return true;
    if (error)
        *error = trSetup("setup.cannotUpdateStartup");
    return false;
}

QString WinShellUtil::autoStartProgram()
{
    const AutoStartRegistration& registration = AutoStartRegistration::current();
    const QString stored = AutoStartRegistration::programPathFromCommandLine(registration.storedCommandLine());
    // The stored command line comes first; the session's start entry answers only when no program
    // can be read from that.
    return stored.isEmpty() ? registration.sessionStartProgram() : stored;
}

} // namespace lmScreenSetup
