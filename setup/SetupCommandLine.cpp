/*
 * Turns the installer's argument list into a run mode, folders, a language code and uninstall
 * choices. The functions scan the list afresh on every call and keep no state, so they can be
 * called in any order and more than once. An option with missing or unusable text yields false,
 * zero or an empty string instead of an error message, and the caller picks the fallback.
 */
#include "SetupCommandLine.h"

#include <velkit/LanguageTable.h>

#include <QFileInfo>

namespace lmScreenSetup {

namespace {

const QString kDirOption = QStringLiteral("--dir");
const QString kDirPrefix = QStringLiteral("--dir=");

} // namespace

bool parseDirArgument(const QList<QString>& args, QString* dir)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString& argument = args.at(i);
        if (argument.startsWith(kDirPrefix, Qt::CaseInsensitive)) {
            const QString value = argument.mid(kDirPrefix.size());
            if (dir)
                *dir = value;
            // The first match ends the search even when its value is empty: with "--dir=" before
            // "--dir=/a" the result is false, `dir` is now empty, and "/a" is not tried.
            return !value.isEmpty();
        }
        if (argument.compare(kDirOption, Qt::CaseInsensitive) == 0) {
            if (i + 1 >= args.size())
                return false;
            const QString value = args.at(i + 1);
            if (dir)
                *dir = value;
            return !value.isEmpty();
        }
    }
    return false;
}

bool hasOption(const QList<QString>& args, const QString& option)
{
    for (const QString& argument : args) {
        if (argument.compare(option, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString languageArgument(const QList<QString>& args)
{
    const QString prefix = QStringLiteral("--language=");
    for (const QString& argument : args) {
        if (!argument.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        const QString language = argument.mid(prefix.size());
        for (int column = 0; column < LanguageTable::kCount; ++column) {
            // The prefix ignores case but the code does not: "--LANGUAGE=de" gives "de", while
            // "--language=DE" equals no table code and gives an empty string.
            if (language == QLatin1String(LanguageTable::code(column)))
                return language;
        }
        return QString();
    }
    return QString();
}

bool isSilentMode(const QList<QString>& args)
{
    return hasOption(args, QStringLiteral("--silent")) || hasOption(args, QStringLiteral("/s"))
           || hasOption(args, QStringLiteral("/silent"));
}

SetupMode selectSetupMode(const QList<QString>& args)
{
    if (args.size() > 1 && args.indexOf(QStringLiteral("--write-user-uninstall"), 1) > 0)
        return SetupMode::UninstallEntry;
    // Uninstalling is tested before upgrading and silence, so "--uninstall --silent" gives
    // Uninstall; whether that run is silent has to be asked separately through isSilentMode().
    const bool runsAsUninstaller = !args.isEmpty() && QFileInfo(args.first()).fileName() == QLatin1String("Uninstall");
    if (runsAsUninstaller || hasOption(args, QStringLiteral("--uninstall")) || hasOption(args, QStringLiteral("/u")))
        return SetupMode::Uninstall;
    if (hasOption(args, QStringLiteral("--upgrade")))
        return SetupMode::Upgrade;
    return isSilentMode(args) ? SetupMode::SilentInstall : SetupMode::Wizard;
}

UninstallEntryArguments parseUninstallEntryArguments(const QList<QString>& args)
{
    const QString versionPrefix = QStringLiteral("--version=");
    const QString bytesPrefix = QStringLiteral("--bytes=");
    const QString resultPrefix = QStringLiteral("--result=");
    UninstallEntryArguments parsed;
    for (const QString& argument : args) {
        if (argument.startsWith(versionPrefix)) {
            parsed.version = argument.mid(versionPrefix.size());
        } else if (argument.startsWith(bytesPrefix)) {
            bool number = false;
            const qint64 bytes = argument.mid(bytesPrefix.size()).toLongLong(&number);
            // Text that is not wholly a number counts as 0: "--bytes=12x" gives 0, and it also
            // replaces a good value from an earlier argument.
            parsed.bytes = number ? bytes : 0;
        } else if (argument.startsWith(resultPrefix)) {
            parsed.resultPath = argument.mid(resultPrefix.size());
        }
    }
    return parsed;
}

ExtraChoices extraChoicesFromArguments(const QList<QString>& args)
{
    ExtraChoices choices;
    choices.deleteUserData = hasOption(args, QStringLiteral("--delete-user-data"));
    choices.deleteScreenshots = hasOption(args, QStringLiteral("--delete-screenshots"));
    choices.deleteRecordings = hasOption(args, QStringLiteral("--delete-recordings"));
    return choices;
}

QString silentInstallDirectoryArgument(const QList<QString>& args)
{
    QString dir;
    if (parseDirArgument(args, &dir))
        return dir;
    for (const QString& argument : args) {
        // Both prefixes are three characters long, hence mid(3): "/D=/opt/x" gives "/opt/x".
        // Reaching this loop means that "--dir" was absent or had no value.
        if (argument.startsWith(QLatin1String("/D="), Qt::CaseInsensitive)
            || argument.startsWith(QLatin1String("-D="), Qt::CaseInsensitive))
            return argument.mid(3);
    }
    return QString();
}

} // namespace lmScreenSetup
