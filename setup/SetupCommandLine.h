#pragma once

#include <QList>
#include <QString>

namespace lmScreenSetup {

// The ways the installer runs, chosen from its command line.
enum class SetupMode { UninstallEntry, Uninstall, Upgrade, SilentInstall, Wizard };

// The three optional removals of an uninstall.
struct ExtraChoices
{
    bool deleteUserData = false;
    bool deleteScreenshots = false;
    bool deleteRecordings = false;
};

// What the uninstall-entry mode reads: prefixes compared with case, a later one wins.
struct UninstallEntryArguments
{
    QString version;
    qint64 bytes = 0;
    QString resultPath;
};

// The first argument that begins with "--dir=" or equals "--dir" decides (case ignored): the
// text after "--dir=", or the argument after "--dir". True when that gives a non-empty path;
// `dir` is left alone when no argument matches.
bool parseDirArgument(const QList<QString>& args, QString* dir);
bool isSilentMode(const QList<QString>& args);
// Whether an argument equals `option`, case ignored.
bool hasOption(const QList<QString>& args, const QString& option);

// `args` includes the program path first. The uninstall-entry mode is chosen before anything
// else by an argument that is exactly "--write-user-uninstall": a path that merely contains the
// word selects nothing. The program runs as the uninstaller when its file is named "Uninstall",
// with case.
SetupMode selectSetupMode(const QList<QString>& args);

// "--language=CODE": the language the program that started the installer shows, one of the seven
// table codes ("zh_CN", "en", "de", ...); empty when absent or not one of them.
QString languageArgument(const QList<QString>& args);

UninstallEntryArguments parseUninstallEntryArguments(const QList<QString>& args);
ExtraChoices extraChoicesFromArguments(const QList<QString>& args);
// A silent install's folder: "--dir", else the first "/D=" or "-D=" argument; empty when neither.
QString silentInstallDirectoryArgument(const QList<QString>& args);

} // namespace lmScreenSetup
