/*
 * Reads and changes whether the program starts at sign-in, by one of two routes: a packaged
 * installation uses its start-up task, any other the registered command line together with the
 * session's entry. Reading compares resolved file paths, so an entry that names another copy of
 * the program counts as off.
 */
#include "SettingsAutoStart.h"

#include "ScreenshotLanguage.h"
#include "WindowsStoreStartupTask.h"

#include "platform/AutoStartRegistration.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

namespace {

const char* startupTaskFailureKey(int outcome)
{
    // Outcome 0 is success for the caller below and never gets here. Codes other than 2 and 3
    // share the general text.
    switch (outcome) {
    case 2: return "system.autoStartBlockedByUser";
    case 3: return "system.autoStartBlockedByPolicy";
    default: return "system.autoStartFailed";
    }
}

QString canonicalProgram(const QString& path)
{
    // canonicalFilePath() resolves symbolic links and gives an empty string for a file that does
    // not exist. An entry left from a removed program therefore comes back empty, and the callers
    // count empty as not enabled.
    return path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
}

} // namespace

bool SettingsAutoStart::windowsAutoStartEnabled()
{
    if (isWindowsPackagedApp())
        return windowsStoreStartupTaskEnabled();

    const AutoStartRegistration& registration = AutoStartRegistration::current();
    const QString stored = registration.storedCommandLine().trimmed();
    if (stored.isEmpty())
        return false;
    const QString own = canonicalProgram(QCoreApplication::applicationFilePath());
    const QString named = canonicalProgram(AutoStartRegistration::programPathFromCommandLine(stored));
    // Linux file names are case-sensitive: a path differing in letter case is another file.
    if (named.isEmpty() || named != own)
        return false;
    // The value itself starts nothing here; the session's entry has to run this program too.
    const QString started = canonicalProgram(registration.sessionStartProgram());
    return !started.isEmpty() && started == own;
}

bool SettingsAutoStart::setWindowsAutoStartEnabled(bool enabled, bool showFailureMessage)
{
    if (isWindowsPackagedApp()) {
        const int outcome = applyWindowsStoreStartupTask(enabled);
        if (outcome != 0 && showFailureMessage) {
            QMessageBox box(QMessageBox::Warning, ScreenshotLanguage::trSettings("window.title"),
                            ScreenshotLanguage::trSettings(startupTaskFailureKey(outcome)), QMessageBox::Ok);
            box.exec();
        }
        return outcome == 0;
    }

    AutoStartRegistration& registration = AutoStartRegistration::current();
    return enabled ? registration.enable(QCoreApplication::applicationFilePath()) : registration.disable();
}
