#pragma once

#include "InstallEngine.h"
#include "SetupCommandLine.h"

#include <QList>
#include <QString>

namespace lmScreenSetup {

// The installer's ways to run, each returning the process exit code. The entry function
// creates the application object and picks one of them.
class SetupEntry
{
public:
    SetupEntry() = delete;

    // Writes only the per-user uninstall entry; "--result=" receives "0" or "1".
    static int runUninstallEntryMode(const QList<QString>& args);
    // Uninstalls in place, or hands over to a temporary copy when the program lies inside the
    // folder it removes.
    static int runUninstallMode(const QList<QString>& args, bool silent);
    static int runSilentInstall(const QList<QString>& args);
    static int runUpgradeMode(const QList<QString>& args, bool silent);

    // The uninstall work: the engine, then the temporary copy's removal of itself.
    static InstallResult runUninstall(const QString& installDir, const ExtraChoices& choices,
                                      const InstallProgress& progress);

    // Logged and refused until the installer's windows are part of the build.
    static int refuseWindowedRun(SetupMode mode);
};

} // namespace lmScreenSetup
