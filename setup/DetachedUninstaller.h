#pragma once

#include "SetupCommandLine.h"

#include <QStringList>

namespace lmScreenSetup {

// An uninstaller inside the folder it removes runs from a copy of itself in a private folder
// created fresh in the temporary folder ("lmScreen-uninstall-" and a random part, mode 0700);
// the copy deletes its own folder when it is done.

// Whether `path` is `directory` or lies below it; both are made absolute with their links
// resolved, and compared with case.
bool isPathInsideDirectory(const QString& path, const QString& directory);
// Whether this program runs from such a copy: its folder lies directly in the temporary folder,
// is named with the prefix, belongs to this user alone (0700) and holds no installation.
bool isRunningFromUninstallTemp();
// Copies the program, the shared libraries beside it and its Qt plug-in folders into a fresh
// private folder. True when the copied program exists.
bool prepareDetachedUninstaller(QString* copiedProgram, QString* error);
// One file or one folder tree; a missing source counts as copied.
bool copyPathRecursive(const QString& source, const QString& destination, QString* error);
// The copy's command line: "--uninstall", "--dir=<dir>", and in a silent run "--silent" and
// the chosen removals.
QStringList detachedUninstallArguments(const QString& installDir, bool silent, const ExtraChoices& choices);
// In the copy, after the uninstall: removes the copy's own folder. A running program may
// delete its own file on Linux, so no helper process is needed.
void removeOwnUninstallTempFolder();

} // namespace lmScreenSetup
