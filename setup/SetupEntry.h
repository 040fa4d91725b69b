#pragma once

#include "InstallEngine.h"
#include "SetupCommandLine.h"

#include <QList>
#include <QString>

#include <functional>

namespace lmScreenSetup {

// What a windowed uninstall shows, given by the windowed entry; the engine side stays free of
// widgets. `showFailure` gets a title and a text; `runDialog` runs the uninstall window for a
// folder and returns the exit code.
struct UninstallFrontEnd
{
    std::function<void(const QString& title, const QString& text)> showFailure;
    std::function<int(const QString& installDir)> runDialog;
};

// The installer's ways to run, each returning the process exit code. The entry function
// creates the application object and picks one of them.
class SetupEntry
{
public:
    SetupEntry() = delete;

    // Writes only the per-user uninstall entry; "--result=" receives "0" or "1".
    static int runUninstallEntryMode(const QList<QString>& args);
    // Uninstalls in place, or hands over to a temporary copy when the program lies inside the
    // folder it removes. Without `silent` the front end shows failures and runs the window.
    static int runUninstallMode(const QList<QString>& args, bool silent, const UninstallFrontEnd& frontEnd = {});
    static int runSilentInstall(const QList<QString>& args);

    // The uninstall work: the engine, then the temporary copy's removal of itself.
    static InstallResult runUninstall(const QString& installDir, const ExtraChoices& choices,
                                      const InstallProgress& progress);
};

} // namespace lmScreenSetup
