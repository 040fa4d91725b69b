#pragma once

#include "InstallEngine.h"

#include <QList>
#include <QString>

namespace lmScreenSetup {

// "config/upgrade-completed.ini" below the install folder, "upgrade/version" = the installer
// version; the main program shows a one-time notice when it finds the file at start-up.
QString upgradeCompletedMarkerPath(const QString& installDir);
void writeUpgradeCompletedMarker(const QString& installDir);
void clearUpgradeCompletedMarker(const QString& installDir);

// The folder an upgrade goes to: "--dir", else the uninstall entry's, else the default.
QString upgradeDirectory(const QList<QString>& args);

// An upgrade works on the installation it finds in the folder. A folder beside the installation
// the uninstall entry names (a copy unpacked by hand and updated from there) becomes a recorded
// copy of its own and leaves that installation's menu, desktop and uninstall entries alone.
InstallOptions upgradeInstallOptions(const QString& installDir, const InstallProgress& progress);

// The argument that hands an upgrade's failure to the program the installer starts again:
// "--upgrade-failed=" and the reason, in the language the program asked for ("--language=").
QString upgradeFailedArgument();

// Ends the running main program, unpacks the payload the package carries (when it has no
// payload folder beside it), installs over the folder and leaves the marker; with "--launch" it
// starts the program, which then shows the upgrade notice. A failure with "--launch" starts the
// installed program again with the reason, so that an update never leaves the user without
// the program. Exit code: 0 installed, 1 install failed (also: the package could not be
// unpacked), 2 the running program could not be ended (nothing installed).
int runSilentUpgrade(const QList<QString>& args);

} // namespace lmScreenSetup
