#pragma once

#include <QString>

namespace lmScreenSetup {

// The installer's log "lmScreen-setup.log" in the user's cache folder: failures of the uninstall
// entry, refusals, and what an uninstall left in place. A detached uninstaller has no terminal,
// so this file is where its outcome can be read. The file is never opened through a link and
// never grows past its limit: the older half goes first.
class SetupLogFile
{
public:
    SetupLogFile() = delete;

    static QString path();
    static qint64 sizeLimit();
    // Appends the text and a line end; false when the file cannot be opened as a plain file.
    static bool append(const QString& text);
    // A warning on the Qt log with the "[setup]" prefix, and the same text in the file: silent
    // runs, upgrades and the detached uninstaller often have no terminal to show it.
    static void warn(const QString& text);
};

} // namespace lmScreenSetup
