#pragma once

#include "SetupCommandLine.h"

namespace lmScreenSetup {

// The installer's windowed runs: the setup wizard, the uninstall window and the upgrade window.
// It makes the application object they need (names, font, icon); silent runs never come here.
class SetupWindowedEntry
{
public:
    SetupWindowedEntry() = delete;

    // The process exit code. Refused with a message when there is no display to show a window on.
    static int run(int& argc, char** argv, SetupMode mode);

    static int runWizard();
    static int runUpgradeWindow(const QList<QString>& args);
    static int runUninstallWindow(const QString& installDir);
    // A critical message box without parent, one OK button.
    static void showCritical(const QString& title, const QString& text);
};

} // namespace lmScreenSetup
