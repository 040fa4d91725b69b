#pragma once

#include "SetupCommandLine.h"

#include <QList>
#include <QString>

#include <functional>

namespace lmScreenSetup {

// Told of each step before it starts, synchronously on the calling thread; may be empty.
using InstallProgress = std::function<void(int step, int total, const QString& text)>;

struct InstallOptions
{
    QString installDir;
    bool createStartMenuFolder = false;
    bool createDesktopShortcut = false;
    InstallProgress progress;
};

struct UninstallOptions
{
    // Empty: the folder recorded in the uninstall entry.
    QString installDir;
    bool deleteUserData = false;
    bool deleteScreenshots = false;
    bool deleteRecordings = false;
    InstallProgress progress;
};

struct InstallResult
{
    bool ok = false;
    // Translated text of the failure that ended the operation; empty on success.
    QString errorMessage;
    // The installation folder as it was used: absolute, links resolved; an install into a
    // folder that held other files went to its "LMScreen" subfolder.
    QString installDir;
    // Install: the uninstall entry names another installation, so this folder became a copy
    // of its own without menu, desktop or uninstall entries.
    bool withoutEntries = false;
    // Uninstall: what stayed in the installation folder (not installed, or changed since),
    // relative to it; folders end in '/'.
    QList<QString> keptPaths;
    // Uninstall: the chosen removals that left nothing behind.
    ExtraChoices removedExtras;
    // Uninstall: chosen capture folders that stayed because they hold files of the user's.
    QList<QString> keptFolders;
};

// Installs the program from the package's "payload" folder and uninstalls it again. No
// windows; every step reports through `progress`, nothing is rolled back after a failure.
// An install records what it put into the folder (InstallManifest); an uninstall removes only
// that, and refuses folders that hold no installation of ours. One install or uninstall runs at
// a time (InstallLock).
class InstallEngine
{
public:
    InstallEngine() = delete;

    static QString defaultInstallDirectory();
    // The "payload" folder beside the program.
    static QString payloadDirectory();
    // Tests point the windows at a package of their own; empty returns to the program's folder.
    static void setPayloadDirectoryOverride(const QString& dir);
    static qint64 payloadByteSize();
    static bool validateInstallDirectory(const QString& dir, QString* error);
    static bool copyDirectoryRecursive(const QString& source, const QString& target, QString* error);
    static bool writeUninstallStub(const QString& installDir, QString* error);
    static void clearReadonlyAttributeRecursive(const QString& dir);
    static bool removeDirectoryRecursive(const QString& dir, QString* error);
    static QString installedDirectoryFromRegistry();
    static QList<QString> userDataDirectories(const QString& installDir);
    static QList<QString> screenshotDirectories(const QString& installDir);
    static QList<QString> recordingDirectories(const QString& installDir);

    // Where an install into `requested` goes: its canonical form, or its "LMScreen" subfolder
    // when it holds files and neither an earlier installation of ours nor what its uninstall kept. False with a message for a
    // protected folder or when the subfolder holds other files too.
    static bool resolveInstallDirectory(const QString& requested, QString* dir, QString* error);
    // Whether `dir` (canonical) holds an installation to install over: our manifest, or our
    // program without one.
    static bool isEarlierInstallation(const QString& dir);
    // Whether `dir` (canonical) holds only what an uninstall keeps: the settings files and
    // empty folders. An install goes there in place and finds those settings again.
    static bool holdsOnlyUninstallLeftovers(const QString& dir);
    // The installation the uninstall entry names, canonical, when it is still there; else empty.
    static QString recordedInstallation();
    // Whether the uninstall entry names an installation other than `dir` (canonical) that is
    // still there: the shared entries (menu, desktop, uninstall, autostart) are that one's.
    static bool entriesBelongToAnotherInstallation(const QString& dir);
    // Whether an uninstall may touch `dir`: it exists, is not protected, and holds our manifest
    // and our program. `canonical` receives the folder as the uninstall uses it.
    static bool checkUninstallDirectory(const QString& dir, QString* canonical, QString* error);
    // Whether the file system that will hold `dir` (its nearest existing folder) has `needed`
    // bytes free; true when that cannot be told.
    static bool checkFreeSpace(const QString& dir, qint64 needed, QString* error);
    // The settings the installed program writes below its folder: an uninstall removes them
    // (when they are plain files) only with the user data. The installer's own files there
    // go with every uninstall.
    static QList<QString> settingsFiles();
    static QList<QString> installerDataFiles();
    // A file the program made in a capture folder, by its name ("截图_…", "录屏_…").
    static bool isOwnCaptureFileName(const QString& name);
    // Removes the program's own files from a capture folder, then the folder when it is empty;
    // the user's files stay. A link is never followed.
    static bool removeOwnCaptureFiles(const QString& dir, QString* error);
    // The command the uninstall entry runs: the uninstaller in `installDir`, quoted, with its
    // arguments.
    static QString uninstallCommand(const QString& installDir);

    // An install into a folder other than the installation the uninstall entry names (while that
    // one is still there) makes a copy of its own: the menu, desktop and uninstall entries can
    // name only one installation, and they stay with that one.
    static InstallResult install(const InstallOptions& options);
    // Puts a shortcut made after the install (the autostart entry) on the installation's record,
    // so that the uninstall removes it too.
    static bool recordShortcut(const QString& installDir, const QString& path);
    static InstallResult uninstall(const UninstallOptions& options);

    // The main program, found by its executable's file name among the user's processes.
    static bool isLmScreenRunning(QString* foundName);
    // Ends every instance but the caller and waits up to `timeoutMs` for them to be gone.
    static bool terminateLmScreenProcesses(int timeoutMs, QString* error);
    // The same for the program of one installation: the instances whose file lies in `dir`.
    // Another installation's program, or a copy elsewhere, runs on. An empty `dir` holds none.
    static bool isLmScreenRunningIn(const QString& dir, QString* foundName);
    static bool terminateLmScreenProcessesIn(const QString& dir, int timeoutMs, QString* error);
    // The main program run from outside `dir` (another copy, which holds the one instance the
    // user may run): the file of the first one found, or its name when the system does not tell
    // the file; empty when none runs. An empty `dir` holds none.
    static QString lmScreenRunningOutside(const QString& dir);
    // Ends those copies, asking each to quit first, and waits up to `timeoutMs` for them to be gone.
    static bool terminateLmScreenProcessesOutside(const QString& dir, int timeoutMs, QString* error);

    // Folders whose removal would take the user's own files with them: the file-system
    // root, the home folder and what holds it, and the standard user and data folders, also
    // when reached through a link (InstallLocation::isProtected).
    static bool isProtectedDirectory(const QString& dir);

    static QString mainProgramName();
    static QString uninstallerName();
    static int progressTotal();
};

} // namespace lmScreenSetup
