#include "SetupCommandLine.h"
#include "SetupEntry.h"
#include "SetupLanguage.h"
#include "SetupWindowedEntry.h"
#include "UpgradeMode.h"

#include <QCoreApplication>
#include <QStringList>

using namespace lmScreenSetup;

int main(int argc, char** argv)
{
    // The uninstall-entry mode is chosen from the arguments as given, before anything else.
    QStringList given;
    for (int i = 0; i < argc; ++i)
        given << QString::fromLocal8Bit(argv[i]);
    if (selectSetupMode(given) == SetupMode::UninstallEntry) {
        QCoreApplication app(argc, argv);
        return SetupEntry::runUninstallEntryMode(QCoreApplication::arguments());
    }

    const SetupMode mode = selectSetupMode(given);
    // The program that starts an upgrade says which language its user reads.
    if (const QString language = languageArgument(given); !language.isEmpty())
        setSetupUiLanguageOverride(language);
    if (!isSilentMode(given))
        return SetupWindowedEntry::run(argc, argv, mode);

    // Silent runs show nothing, so they need no display: a core application serves them.
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Opalyn"));
    QCoreApplication::setApplicationVersion(installerVersion());
    const QStringList args = QCoreApplication::arguments();
    QCoreApplication::setApplicationName(mode == SetupMode::Uninstall ? uninstallWindowTitle() : productDisplayName());

    switch (mode) {
    case SetupMode::Uninstall:
        return SetupEntry::runUninstallMode(args, true);
    case SetupMode::Upgrade:
        return runSilentUpgrade(args);
    default:
        return SetupEntry::runSilentInstall(args);
    }
}
