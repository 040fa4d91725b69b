#pragma once

#include <QString>

namespace lmScreenSetup {

// The installer's shell and registry work. On Linux a shortcut is a Desktop Entry file
// (.desktop) and the registry is the shared RegistryStore. Failures come back as false with a
// translated message in `error` (which may be null); registry failures of the uninstall entry
// are also remembered and appended to "lmScreen-setup.log" in the user's cache folder
// (SetupLogFile: a shared temporary folder would let anyone plant a link there).
class WinShellUtil
{
public:
    WinShellUtil() = delete;

    // Writes a Desktop Entry: Name is the link's file name without ".desktop", Comment the
    // description. `arguments` is a command line (split like a shell would, never run by one).
    static bool createShortcut(const QString& linkPath, const QString& targetPath, const QString& arguments,
                               const QString& workingDirectory, const QString& description,
                               const QString& iconPath, QString* error);
    // The same with a "Categories=" line (menus sort entries by it; empty writes none).
    static bool createShortcut(const QString& linkPath, const QString& targetPath, const QString& arguments,
                               const QString& workingDirectory, const QString& description,
                               const QString& iconPath, const QString& categories, QString* error);

    // The per-user entry, then the removal of a machine-wide copy of an earlier install.
    static bool writeUninstallRegistry(const QString& installDir, const QString& version,
                                       const QString& uninstallCommand, qint64 sizeBytes, QString* error);
    static bool writeCurrentUserUninstallKey(const QString& installDir, const QString& version,
                                             const QString& uninstallCommand, qint64 sizeBytes, QString* error);
    static bool removeUninstallRegistry(QString* error);

    // A link is removed itself, never what it points at.
    static bool removeShortcutIfExists(const QString& path);
    // Old-brand folders are removed only when they are real folders, and never through a link.
    static void removeLegacyBrandShortcuts();

    // The program's icon in the user's icon theme ("hicolor"), one PNG per square size that
    // `icoFile` holds, so that entries can name it by `iconThemeName()`. `written` receives
    // each file written, also when a later one fails, and `createdFolders` each folder that was
    // not there before.
    static bool installThemeIcon(const QString& icoFile, QStringList* written, QStringList* createdFolders,
                                 QString* error);
    static QString iconThemeName();
    static QString iconThemeDirectory();
    // A shortcut an install recorded: removed only when it is a plain file (not a link) that
    // is one of ours: a Desktop Entry naming `installDir`, or the theme icon. True when it is
    // gone or was never there.
    static bool removeRecordedShortcut(const QString& path, const QString& installDir);
    // A folder made for shortcuts, when it is a real folder and empty.
    static void removeFolderIfEmpty(const QString& path);

    // The auto-start value "LMKTOpalyn" under the Run key, and the XDG autostart file that
    // desktop sessions actually read.
    static bool setAutoStartEnabled(const QString& exePath, bool enabled, QString* error);
    // The program the auto-start value names (else the one the session starts); empty when none.
    static QString autoStartProgram();

    // Where shortcuts go: the user's applications folder (the Start menu's place) and the
    // desktop (XDG_DESKTOP_DIR, else the desktop of the user's folder settings, else ~/Desktop).
    static QString applicationsDirectory();
    static QString desktopDirectory();
    static QString shortcutSuffix();
    static QString autoStartFilePath();

    // The Exec line of a Desktop Entry: every argument quoted by the Desktop Entry rules,
    // then escaped as a string value.
    static QString desktopExecLine(const QString& program, const QStringList& arguments);

    static QString uninstallRegistryKey();
    static QString runRegistryKey();
    static QString autoStartValueName();
    static QString failureLogPath();
};

} // namespace lmScreenSetup
