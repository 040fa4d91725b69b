#pragma once

#include "SetupCommandLine.h"

#include <QStringList>

namespace lmScreenSetup {

// An uninstaller inside the folder it removes runs from a copy of itself in the temporary
// folder ("lmScreen-uninstall-<pid>"); the copy deletes its own folder when it is done.

// Whether `path` is `directory` or lies below it; case and separators do not matter.
bool isPathInsideDirectory(const QString& path, const QString& directory);
bool isRunningFromUninstallTemp();
QString uninstallTempFolder();
// Copies the program, the shared libraries beside it and its Qt plug-in folders into a fresh
// temporary folder. True when the copied program exists.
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
