/*
 * Keeps a program's auto-start state in two places, a value in the registry store and a desktop
 * entry in the user's autostart folder. Enabling writes the entry first and takes it away again
 * when the value cannot be stored; disabling deals with the entry first and goes on to the value
 * only once that has worked. What the session would start is worked out from the desktop files
 * alone, the user's before the system-wide ones, so the answer can differ from the stored command
 * line. Folders and store not given to the constructor are looked up again on each call.
 */
#include "XdgAutoStartRegistration.h"

#include "platform/DesktopEntryText.h"
#include "platform/RegistryStore.h"
#include "platform/UserFileReader.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

const QString kFileName = QStringLiteral("LMKTOpalyn.desktop");
const QString kGroup = QStringLiteral("[Desktop Entry]");
// Ours are a few lines; anything larger is not read to decide.
constexpr qint64 kMaxEntryBytes = 64 * 1024;

// When the read gives no bytes the result is an empty hash, which programStartedBy sees as an
// entry without a Type, so it starts nothing.
QHash<QString, QString> readDesktopEntry(const QString& path)
{
    const std::optional<QByteArray> bytes = UserFileReader::readOrDefaults(path, kMaxEntryBytes);
    return bytes ? DesktopEntryText::parseEntry(*bytes) : QHash<QString, QString>();
}

// A missing key arrives here as an empty string and is not true; isFalse treats it the same way,
// so neither switch takes effect unless it is spelled out.
bool isTrue(const QString& value)
{
    return value.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

bool isFalse(const QString& value)
{
    return value.trimmed().compare(QLatin1String("false"), Qt::CaseInsensitive) == 0;
}

// What the session would start for this file; empty when it starts nothing.
QString programStartedBy(const QString& desktopFile)
{
    const QHash<QString, QString> entry = readDesktopEntry(desktopFile);
    // Type has to match exactly, so an entry without one starts nothing. The other two keys only
    // count when they are written out: without Hidden and X-GNOME-Autostart-enabled the entry is
    // still started.
    if (entry.value(QStringLiteral("Type")) != QLatin1String("Application") ||
        isTrue(entry.value(QStringLiteral("Hidden"))) ||
        isFalse(entry.value(QStringLiteral("X-GNOME-Autostart-enabled"))))
        return QString();
    const QString program = DesktopEntryText::execProgram(entry.value(QStringLiteral("Exec")));
    // An absolute path is returned without checking that the file exists. A bare name is searched
    // for in PATH, and one that is not found gives an empty string, the same answer as for an
    // entry that starts nothing.
    if (program.isEmpty() || QDir::isAbsolutePath(program))
        return program;
    return QStandardPaths::findExecutable(program);
}

bool writeFile(const QString& path, const QByteArray& content)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves the previous entry whole. It also remembers a write error and makes commit return
    // false, which is why the result of write is not looked at here.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(content);
    return file.commit();
}

} // namespace

XdgAutoStartRegistration::XdgAutoStartRegistration(RegistryStore* store, const QString& userDir,
                                                   const QStringList& systemDirs)
    : m_store(store), m_userDir(userDir), m_systemDirs(systemDirs)
{
}

RegistryStore& XdgAutoStartRegistration::store() const
{
    return m_store ? *m_store : RegistryStore::current();
}

QString XdgAutoStartRegistration::userDir() const
{
    return m_userDir.isEmpty() ? userAutostartDir() : m_userDir;
}

QStringList XdgAutoStartRegistration::systemDirs() const
{
    return m_systemDirs.isEmpty() ? systemAutostartDirs() : m_systemDirs;
}

QString XdgAutoStartRegistration::desktopFilePath() const
{
    return QDir(userDir()).filePath(kFileName);
}

QString XdgAutoStartRegistration::systemDesktopFile() const
{
    // The order of the folders is their priority: the first one that holds the file wins and later
    // ones are not looked at.
    for (const QString& dir : systemDirs()) {
        const QString path = QDir(dir).filePath(kFileName);
        if (QFileInfo::exists(path))
            return path;
    }
    return QString();
}

QString XdgAutoStartRegistration::userAutostartDir()
{
    const QString configHome = QFile::decodeName(qgetenv("XDG_CONFIG_HOME"));
    // An unset variable gives an empty string, which is not absolute, so it falls through just as
    // a relative path does. This comes before the test-mode check, so an absolute XDG_CONFIG_HOME
    // wins in test mode too.
    if (QDir::isAbsolutePath(configHome))
        return QDir(configHome).filePath(QStringLiteral("autostart"));
    if (QStandardPaths::isTestModeEnabled())
        return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
            .filePath(QStringLiteral("autostart"));
    return QDir::homePath() + QStringLiteral("/.config/autostart");
}

QStringList XdgAutoStartRegistration::systemAutostartDirs()
{
    QStringList dirs;
    const QString configDirs = QFile::decodeName(qgetenv("XDG_CONFIG_DIRS"));
    // Relative and empty parts are dropped: "/a:rel::/b" gives "/a/autostart" and "/b/autostart".
    // When nothing is left, the default below applies, also if the variable was set.
    for (const QString& dir : configDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(dir))
            dirs << QDir(dir).filePath(QStringLiteral("autostart"));
    }
    if (dirs.isEmpty())
        dirs << QStringLiteral("/etc/xdg/autostart");
    return dirs;
}

QByteArray XdgAutoStartRegistration::desktopFileFor(const QString& programPath)
{
    const QFileInfo program(programPath);
    QString text;
    text += kGroup + QLatin1Char('\n');
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Version=1.5\n");
    // Only the last suffix is cut from the name: "tool-1.2.bin" is shown as "tool-1.2".
    text += QStringLiteral("Name=") + DesktopEntryText::escapeStringValue(program.completeBaseName()) + QLatin1Char('\n');
    // Two layers, and their order matters: the path is first quoted as an argument of the command
    // line, then the whole command line is escaped as a string value. A reader undoes them the
    // other way round.
    text += QStringLiteral("Exec=") + DesktopEntryText::escapeStringValue(DesktopEntryText::quoteExecArgument(program.absoluteFilePath())) +
            QLatin1Char('\n');
    text += QStringLiteral("Icon=") + DesktopEntryText::programIconName() + QLatin1Char('\n');
    text += QStringLiteral("Categories=") + DesktopEntryText::programCategories() + QLatin1Char('\n');
    text += QStringLiteral("Terminal=false\n");
    text += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

QString XdgAutoStartRegistration::storedCommandLine() const
{
    return store().value(RegistryStore::Hive::CurrentUser, runKey(), valueName()).toString();
}

QString XdgAutoStartRegistration::sessionStartProgram() const
{
    // A file of the user's hides a system-wide one of the same name, also when it is switched off.
    const QString user = desktopFilePath();
    if (QFileInfo::exists(user))
        return programStartedBy(user);
    const QString system = systemDesktopFile();
    return system.isEmpty() ? QString() : programStartedBy(system);
}

bool XdgAutoStartRegistration::enable(const QString& programPath)
{
    if (programPath.trimmed().isEmpty()) {
        qWarning() << "[Platform] auto-start enable aborted: program path is empty";
        return false;
    }
    // Made absolute once, so that the desktop entry and the stored command line name the same file
    // whatever the working directory is later.
    const QString program = QFileInfo(programPath).absoluteFilePath();
    const QString desktopFile = desktopFilePath();
    if (!writeFile(desktopFile, desktopFileFor(program))) {
        qWarning() << "[Platform] auto-start enable failed: cannot write" << desktopFile;
        return false;
    }
    if (!store().setValue(RegistryStore::Hive::CurrentUser, runKey(), valueName(), commandLineFor(program))) {
        // Without the value the program counts as not starting; keep the session from starting it.
        QFile::remove(desktopFile);
        qWarning() << "[Platform] auto-start enable failed: cannot store the auto-start value";
        return false;
    }
    return true;
}

bool XdgAutoStartRegistration::disable()
{
    // The desktop file goes first: a file left behind would start the program while the value
    // said it does not.
    const QString desktopFile = desktopFilePath();
    // Stays true when there is no file to remove, so disabling what is already off goes on to the
    // value instead of failing.
    bool removed = true;
    // Deleting the user's file would not be enough here, as sessionStartProgram would then fall
    // back to the system-wide entry. With the override in place it finds the user's file, reads
    // Hidden=true and returns nothing.
    if (!systemDesktopFile().isEmpty()) {
        // A system-wide entry is switched off by a user file of the same name.
        removed = writeFile(desktopFile, QByteArray("[Desktop Entry]\nType=Application\nHidden=true\n"));
    } else if (QFileInfo::exists(desktopFile) || QFileInfo(desktopFile).isSymLink()) {
        // A link whose target is gone does not count as existing, hence the separate link check
        // above; remove takes away the link itself.
        removed = QFile::remove(desktopFile);
    }
    if (!removed) {
        qWarning() << "[Platform] auto-start disable failed: cannot remove" << desktopFile;
        return false;
    }
    if (!store().removeValue(RegistryStore::Hive::CurrentUser, runKey(), valueName())) {
        qWarning() << "[Platform] auto-start disable failed: cannot remove the auto-start value";
        return false;
    }
    return true;
}
