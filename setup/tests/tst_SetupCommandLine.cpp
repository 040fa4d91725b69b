/*
 * Pins down how the installer reads its command line: which mode a list of arguments selects,
 * which folder it names, and what is passed on to the detached uninstaller. Nearly all tests are
 * tables that feed a plain list to one function and compare the result, so no window opens and
 * nothing is installed. Only the path test touches the disk, since links have to be resolved
 * there. The rules differ between options in letter case and in whether the first or the last
 * match wins, and the rows record these differences.
 */
#include "DetachedUninstaller.h"
#include "SetupCommandLine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace lmScreenSetup;

// Needed for the `mode` column of modeSelection_data(). At global scope the macro wants the full
// name, so that it does not depend on the using directive.
Q_DECLARE_METATYPE(lmScreenSetup::SetupMode)

namespace {

const QString kProgram = QStringLiteral("/opt/pkg/lmScreenSetup");

// The parsers expect the whole argument list with the program's path in front, as
// QCoreApplication::arguments() returns it. Without it, the first real argument would stand in the
// program's place.
QStringList withProgram(const QStringList& args)
{
    return QStringList{kProgram} + args;
}

} // namespace

class tst_SetupCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void dirArgument_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("dir");
        // A marker that no row passes as a folder. It tells an output left alone apart from one
        // set to an empty string, which a plain "" could not.
        const QString untouched = QStringLiteral("<untouched>");
        QTest::newRow("--dir=path") << QStringList{"--dir=/a b"} << true << "/a b";
        QTest::newRow("--DIR=path") << QStringList{"--DIR=/a"} << true << "/a";
        QTest::newRow("--dir path") << QStringList{"--silent", "--dir", "/a"} << true << "/a";
        QTest::newRow("--Dir path") << QStringList{"--Dir", "/a"} << true << "/a";
        // The argument after "--dir" is taken as the path whatever it looks like, so a forgotten
        // path swallows the next option.
        QTest::newRow("--dir then an option as its path") << QStringList{"--dir", "--silent"} << true << "--silent";
        QTest::newRow("--dir as last argument") << QStringList{"--silent", "--dir"} << false << untouched;
        // An empty "--dir=" ends the search: the output becomes empty, the result is false, and
        // the later "--dir /b" is not considered. Compare the row without any dir option, where
        // the output stays untouched.
        QTest::newRow("empty --dir= wins over a later --dir")
            << QStringList{"--dir=", "--dir", "/b"} << false << "";
        QTest::newRow("first match decides") << QStringList{"--dir=/a", "--dir=/b"} << true << "/a";
        // "/D=" belongs to silentInstallDirectoryArgument() and is ignored here.
        QTest::newRow("no dir") << QStringList{"--silent", "/D=/x"} << false << untouched;
        QTest::newRow("--directory is no dir option") << QStringList{"--directory", "/x"} << false << untouched;
    }

    void dirArgument()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, found);
        QFETCH(QString, dir);
        // Must be the same marker as in the data function, or the rows that expect an untouched
        // output would fail.
        QString parsed = QStringLiteral("<untouched>");
        QCOMPARE(parseDirArgument(withProgram(args), &parsed), found);
        QCOMPARE(parsed, dir);
    }

    // An argument has to match as a whole, in any letter case and at any position. The single-dash
    // "-s" and a form with a value, "--silent=1", don't count.
    void silentMode_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("silent");
        QTest::newRow("--silent") << QStringList{"--silent"} << true;
        QTest::newRow("--SILENT") << QStringList{"--SILENT"} << true;
        QTest::newRow("/s") << QStringList{"/s"} << true;
        QTest::newRow("/S") << QStringList{"/S"} << true;
        QTest::newRow("/silent") << QStringList{"--upgrade", "/silent"} << true;
        QTest::newRow("/Silent") << QStringList{"/Silent"} << true;
        QTest::newRow("-s") << QStringList{"-s"} << false;
        QTest::newRow("--silent=1") << QStringList{"--silent=1"} << false;
        QTest::newRow("none") << QStringList{"--upgrade"} << false;
    }

    void silentMode()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, silent);
        QCOMPARE(isSilentMode(withProgram(args)), silent);
    }

    // The rows fix an order of precedence: uninstall entry, uninstall, upgrade, silent install,
    // and the wizard when nothing else matches. "--upgrade --uninstall --silent" therefore
    // uninstalls, and "--Upgrade --silent" upgrades.
    void modeSelection_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<SetupMode>("mode");
        QTest::newRow("uninstall-entry argument")
            << kProgram << QStringList{"--dir=/opt/LM", "--write-user-uninstall"} << SetupMode::UninstallEntry;
        QTest::newRow("uninstall-entry argument beats uninstall")
            << kProgram << QStringList{"--uninstall", "--write-user-uninstall"} << SetupMode::UninstallEntry;
        // Only an argument equal to the word counts. A search for the word anywhere in the command
        // line would take this path for the option and select the wrong mode.
        QTest::newRow("uninstall-entry word inside a path is a path")
            << kProgram << QStringList{"--uninstall", "/tmp/x--write-user-uninstall/y"} << SetupMode::Uninstall;
        QTest::newRow("uninstall-entry word inside --dir=")
            << kProgram << QStringList{"--silent", "--dir=/tmp/--write-user-uninstall"} << SetupMode::SilentInstall;
        QTest::newRow("uninstall-entry word with more after it")
            << kProgram << QStringList{"--write-user-uninstall=1"} << SetupMode::Wizard;
        // The program's own path is not an argument, so the word in it selects nothing.
        QTest::newRow("uninstall-entry word as the program path")
            << "/tmp/--write-user-uninstall" << QStringList{} << SetupMode::Wizard;
        // Unlike the other mode options, this one is compared with its exact case.
        QTest::newRow("uninstall-entry needs its exact case")
            << kProgram << QStringList{"--Write-User-Uninstall"} << SetupMode::Wizard;
        QTest::newRow("--UNINSTALL") << kProgram << QStringList{"--UNINSTALL"} << SetupMode::Uninstall;
        QTest::newRow("/U") << kProgram << QStringList{"/U"} << SetupMode::Uninstall;
        // The installed uninstaller is started without arguments, so the program's file name alone
        // selects the mode. The whole name has to match exactly: "UNINSTALL" and "Uninstall.sh"
        // both open the wizard.
        QTest::newRow("runs as Uninstall") << "/opt/LMScreen/Uninstall" << QStringList{} << SetupMode::Uninstall;
        QTest::newRow("UNINSTALL is another program") << "/opt/LMScreen/UNINSTALL" << QStringList{} << SetupMode::Wizard;
        QTest::newRow("uninstall beats upgrade")
            << kProgram << QStringList{"--upgrade", "--uninstall", "--silent"} << SetupMode::Uninstall;
        QTest::newRow("--Upgrade") << kProgram << QStringList{"--Upgrade", "--silent"} << SetupMode::Upgrade;
        QTest::newRow("silent install") << kProgram << QStringList{"/s", "--dir=/x"} << SetupMode::SilentInstall;
        QTest::newRow("wizard") << kProgram << QStringList{"--dir=/x"} << SetupMode::Wizard;
        QTest::newRow("Uninstall.sh is no uninstaller") << "/opt/Uninstall.sh" << QStringList{} << SetupMode::Wizard;
    }

    void modeSelection()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(SetupMode, mode);
        // Builds its own list instead of using withProgram(), because here the program's path is
        // part of what is tested.
        QCOMPARE(selectSetupMode(QStringList{program} + args), mode);
    }

    void uninstallEntryArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("version");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("result");
        QTest::newRow("all three") << QStringList{"--version=2.1", "--bytes=4096", "--result=/r"} << "2.1" << qint64(4096)
                                   << "/r";
        // The prefixes are case-sensitive here, unlike "--dir=". An option that isn't recognised
        // leaves its default: an empty text or 0.
        QTest::newRow("prefix in other case ignored") << QStringList{"--Version=2.1", "--BYTES=9"} << "" << qint64(0) << "";
        // The last value wins for these options, whereas for "--dir" the first one decides.
        QTest::newRow("later replaces earlier") << QStringList{"--version=1", "--version=2", "--bytes=5", "--bytes=7"}
                                                << "2" << qint64(7) << "";
        // The value must be a number as a whole: "12kB" gives 0 and not 12.
        QTest::newRow("bytes not a number") << QStringList{"--bytes=12kB"} << "" << qint64(0) << "";
        // The later value replaces the 5 even though it can't be read, so the result is 0 and not
        // the last good number.
        QTest::newRow("later bad bytes give 0") << QStringList{"--bytes=5", "--bytes=x"} << "" << qint64(0) << "";
        // 8589934592 is 2 to the power of 33, which a 32-bit number can't hold.
        QTest::newRow("64-bit bytes") << QStringList{"--bytes=8589934592"} << "" << qint64(8589934592LL) << "";
    }

    void uninstallEntryArguments()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, version);
        QFETCH(qint64, bytes);
        QFETCH(QString, result);
        const UninstallEntryArguments parsed = parseUninstallEntryArguments(withProgram(args));
        // QCOMPARE treats a null QString and an empty one as equal, so the rows with "" also
        // accept a field that was not set at all.
        QCOMPARE(parsed.version, version);
        QCOMPARE(parsed.bytes, bytes);
        QCOMPARE(parsed.resultPath, result);
    }

    // "--dir" is asked first, wherever it stands. Only if it yields nothing do the short forms
    // count, "/D=" or "-D=" in either letter case, and of these the first one wins.
    void silentInstallDirectory_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("dir");
        QTest::newRow("--dir= beats /D=") << QStringList{"/D=/b", "--dir=/a"} << "/a";
        QTest::newRow("lower-case -d=") << QStringList{"-d=/c"} << "/c";
        QTest::newRow("first /D= counts") << QStringList{"/D=/b", "-D=/c"} << "/b";
        // The empty "--dir=" ends the search for that option, so "/x" is passed over as well, and
        // the short form "/d=/y" supplies the folder.
        QTest::newRow("empty --dir= falls back to /D=") << QStringList{"--dir=", "--dir", "/x", "/d=/y"} << "/y";
        QTest::newRow("nothing") << QStringList{"--silent"} << "";
    }

    void silentInstallDirectory()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, dir);
        QCOMPARE(silentInstallDirectoryArgument(withProgram(args)), dir);
    }

    // All three choices delete personal files, so each stays off unless its own option is given.
    // Letter case doesn't matter.
    void extraChoices()
    {
        const ExtraChoices none = extraChoicesFromArguments(withProgram({"--uninstall"}));
        QVERIFY(!none.deleteUserData && !none.deleteScreenshots && !none.deleteRecordings);
        const ExtraChoices all = extraChoicesFromArguments(
            withProgram({"--DELETE-USER-DATA", "--delete-screenshots", "--Delete-Recordings"}));
        QVERIFY(all.deleteUserData && all.deleteScreenshots && all.deleteRecordings);
    }

    // The lists are compared in order and item by item. "--dir=/x y" stays one argument with its
    // space and without quotes, because a list of arguments doesn't pass through a shell.
    void detachedCopyArguments_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<bool>("recordings");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("silent with recordings")
            << true << true << QStringList{"--uninstall", "--dir=/x y", "--silent", "--delete-recordings"};
        QTest::newRow("silent") << true << false << QStringList{"--uninstall", "--dir=/x y", "--silent"};
        // Only a silent run passes the choices on. The recordings flag is set here and still
        // doesn't appear in the expected list.
        QTest::newRow("windowed passes no choices") << false << true << QStringList{"--uninstall", "--dir=/x y"};
    }

    void detachedCopyArguments()
    {
        QFETCH(bool, silent);
        QFETCH(bool, recordings);
        QFETCH(QStringList, expected);
        ExtraChoices choices;
        choices.deleteRecordings = recordings;
        QCOMPARE(detachedUninstallArguments(QStringLiteral("/x y"), silent, choices), expected);
    }

    // "<root>" stands for a temporary folder whose name is known only when the test runs; the test
    // function replaces it in both columns.
    void pathInsideDirectory_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("directory");
        QTest::addColumn<bool>("inside");
        QTest::newRow("the directory itself") << "<root>/LMScreen" << "<root>/LMScreen" << true;
        QTest::newRow("below") << "<root>/LMScreen/Uninstall" << "<root>/LMScreen" << true;
        // A plain comparison of the beginnings would accept this, since "LMScreen2" starts with
        // "LMScreen". The match has to end at a separator.
        QTest::newRow("sibling with a longer name") << "<root>/LMScreen2/Uninstall" << "<root>/LMScreen" << false;
        // The test creates both spellings as separate folders, so it needs a file system that
        // tells letter case apart.
        QTest::newRow("other case is another folder") << "<root>/lmscreen/Uninstall" << "<root>/LMScreen" << false;
        QTest::newRow("trailing separator and double slashes")
            << "<root>//LMScreen/Uninstall" << "<root>/LMScreen/" << true;
        // The path begins with the directory's name but leads to "Other/x", so the step has to be
        // resolved before comparing.
        QTest::newRow("dot-dot step out") << "<root>/LMScreen/../Other/x" << "<root>/LMScreen" << false;
        QTest::newRow("through a link to the directory") << "<root>/link/Uninstall" << "<root>/LMScreen" << true;
        QTest::newRow("the directory given as a link") << "<root>/LMScreen/Uninstall" << "<root>/link" << true;
        // "innerlink" points to deep/inner, so going up from it leads to "deep", and the path
        // means deep/x, which is inside. Removing "innerlink/.." as text would give <root>/x,
        // which is outside. Links therefore have to be followed before the step up is applied.
        QTest::newRow("dot-dot after a link goes up from its target")
            << "<root>/innerlink/../x" << "<root>/deep" << true;
        // An empty directory contains nothing. Without a rule of its own, it could be taken for
        // the current folder or for a prefix of every path.
        QTest::newRow("empty directory") << "<root>/LMScreen" << "" << false;
    }

    // Only folders and links are created, not the files named at the end of the paths, so the
    // function also has to give the right answer for a path that doesn't exist yet.
    void pathInsideDirectory()
    {
        QFETCH(QString, path);
        QFETCH(QString, directory);
        QFETCH(bool, inside);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("LMScreen")));
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("lmscreen")));
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("LMScreen2")));
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("Other")));
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("deep/inner")));
        // QFile::link() takes the existing target first and the name of the new link second.
        QVERIFY(QFile::link(root.filePath(QStringLiteral("LMScreen")), root.filePath(QStringLiteral("link"))));
        QVERIFY(QFile::link(root.filePath(QStringLiteral("deep/inner")), root.filePath(QStringLiteral("innerlink"))));
        path.replace(QLatin1String("<root>"), root.path());
        directory.replace(QLatin1String("<root>"), root.path());
        QCOMPARE(isPathInsideDirectory(path, directory), inside);
    }
};

// Nothing here needs a display, so a QCoreApplication is enough and the test also runs on a
// machine without a screen.
QTEST_GUILESS_MAIN(tst_SetupCommandLine)
#include "tst_SetupCommandLine.moc"
