/*
 * Starts the installer's windows and turns their outcome into the process exit code. run() first
 * makes sure that a window can be shown, creates the application object, gives it names, font and
 * icon for the mode, and then hands over to the wizard, the upgrade window or the uninstall code.
 * The wizard and the upgrade window prepare the embedded payload before they open and end with 1
 * when that fails. The uninstall path gets its failure message and its window as callbacks, and
 * failures of the work itself also go to the setup log.
 */
#include "SetupWindowedEntry.h"

#include "EmbeddedPayload.h"
#include "InstallEngine.h"
#include "InstallerLook.h"
#include "SetupEntry.h"
#include "SetupLanguage.h"
#include "SetupLogFile.h"
#include "SetupWizard.h"
#include "UninstallDialog.h"
#include "UpgradeDialog.h"
#include "UpgradeMode.h"

#include <platform/DescriptorReserve.h>

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QIcon>
#include <QMessageBox>
#include <QTimer>

namespace lmScreenSetup {

namespace {

// One of the three variables is enough. QT_QPA_PLATFORM counts as well because it can name a
// platform that needs no display server, such as "offscreen".
bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
           || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

int SetupWindowedEntry::run(int& argc, char** argv, SetupMode mode)
{
    // Qt would abort without a display; a user starting it from a terminal gets a reason instead.
    if (!hasDisplay()) {
        SetupLogFile::warn(QStringLiteral("no display to show the installer's window on; run with --silent"));
        return 1;
    }
    // QApplication keeps a reference to argc, which is why run() takes it by reference. The font,
    // the icon and the windows below need this object to exist.
    QApplication app(argc, argv);
    // Held back so that a message can still be shown when the installer runs out of them.
    DescriptorReserve::hold();
    const QFont general = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // A system font without a family name is not applied; Qt's default font then stays.
    if (!general.family().trimmed().isEmpty())
        QApplication::setFont(general);
    QApplication::setOrganizationName(QStringLiteral("Opalyn"));
    QApplication::setApplicationVersion(installerVersion());
    const QString product = productDisplayName();
    switch (mode) {
    case SetupMode::Uninstall:
        QApplication::setApplicationName(uninstallWindowTitle());
        QApplication::setApplicationDisplayName(uninstallWindowTitle());
        break;
    case SetupMode::Upgrade:
        QApplication::setApplicationName(product);
        QApplication::setApplicationDisplayName(trSetup("setup.upgradeProgramTitle").arg(product, installerVersion()));
        break;
    default:
        QApplication::setApplicationName(product);
        QApplication::setApplicationDisplayName(trSetup("setup.installerTitle").arg(product, installerVersion()));
        break;
    }
    QApplication::setWindowIcon(InstallerLook::appIcon());

    // Read from the application object, which has already taken out the options Qt handles itself.
    const QStringList args = QApplication::arguments();
    switch (mode) {
    case SetupMode::Uninstall: {
        UninstallFrontEnd frontEnd;
        frontEnd.showFailure = &SetupWindowedEntry::showCritical;
        frontEnd.runDialog = &SetupWindowedEntry::runUninstallWindow;
        return SetupEntry::runUninstallMode(args, false, frontEnd);
    }
    case SetupMode::Upgrade:
        return runUpgradeWindow(args);
    default:
        return runWizard();
    }
}

int SetupWindowedEntry::runWizard()
{
    EmbeddedPayload payload;
    QString error;
    if (!payload.prepare(&error) || InstallEngine::payloadDirectory().isEmpty()) {
        // The error text of prepare() is shown when it left no payload directory and gave a
        // reason; in the other cases the general "not found" text is used.
        const QString reason = InstallEngine::payloadDirectory().isEmpty() && !error.isEmpty()
                                   ? error
                                   : trSetup("setup.payloadNotFound");
        SetupLogFile::warn(reason);
        showCritical(trSetup("setup.install"), reason);
        return 1;
    }
    // Declared after the payload, so the window is destroyed before the payload object is.
    SetupWizard wizard;
    wizard.show();
    const int loop = QApplication::exec();
    // A failed install never ends with 0, however the wizard was closed afterwards.
    return wizard.exitCode() != 0 ? wizard.exitCode() : loop;
}

int SetupWindowedEntry::runUpgradeWindow(const QList<QString>& args)
{
    const QString dir = upgradeDirectory(args);
    EmbeddedPayload payload;
    QString error;
    if (!payload.prepare(&error)) {
        showCritical(trSetup("setup.upgradeFailed"), error);
        return 1;
    }
    UpgradeDialog dialog(dir, !hasOption(args, QStringLiteral("--no-launch")));
    // Posted, so the work starts from the event loop that exec() runs, when the dialog is already
    // open. Calling it directly would start the upgrade before exec() was reached.
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.startUpgradeWork(); });
    dialog.exec();
    if (dialog.exitCode() != 0)
        SetupLogFile::warn(trSetup("setup.upgradeFailed") + QStringLiteral(": ") + dialog.resultDetail());
    return dialog.exitCode();
}

int SetupWindowedEntry::runUninstallWindow(const QString& installDir)
{
    UninstallDialog dialog(installDir);
    // The worker holds its own copy of the folder. It logs a failure here and still returns the
    // result, so the dialog can show it as well.
    const int code = dialog.execWithWorker([installDir](const ExtraChoices& choices, const InstallProgress& progress) {
        const InstallResult result = SetupEntry::runUninstall(installDir, choices, progress);
        if (!result.ok)
            SetupLogFile::warn(trSetup("setup.uninstallFailed") + QStringLiteral(": ") + result.errorMessage);
        return result;
    });
    return code;
}

void SetupWindowedEntry::showCritical(const QString& title, const QString& text)
{
    QMessageBox::critical(nullptr, title, text, QMessageBox::Ok);
}

} // namespace lmScreenSetup
