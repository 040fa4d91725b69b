#pragma once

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
};

// Installs the program from the package's "payload" folder and uninstalls it again. No
// windows; every step reports through `progress`, nothing is rolled back after a failure.
class InstallEngine
{
public:
    InstallEngine() = delete;

    static QString defaultInstallDirectory();
    static QString payloadDirectory();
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

    static InstallResult install(const InstallOptions& options);
    static InstallResult uninstall(const UninstallOptions& options);

    // The main program, found by its executable's file name among the user's processes.
    static bool isLmScreenRunning(QString* foundName);
    // Ends every instance but the caller and waits up to `timeoutMs` for them to be gone.
    static bool terminateLmScreenProcesses(int timeoutMs, QString* error);

    // Folders whose removal would take the user's own files with them: the file-system
    // root, the home folder and what holds it, and the standard user and data folders.
    static bool isProtectedDirectory(const QString& dir);

    static QString mainProgramName();
    static QString uninstallerName();
    static int progressTotal();
};

} // namespace lmScreenSetup
