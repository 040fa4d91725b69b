// The installer program itself, run as a child process against a package made here, with its
// home, XDG folders and temporary folder inside a test folder.
#include "DesktopEntryReader.h"

#include <platform/linux/IniRegistryStore.h>

#include "PayloadArchive.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>

namespace {

using Hive = RegistryStore::Hive;
// A key path in Windows form, although the store behind it is an INI file in the user's
// configuration folder; entryValue() reads the uninstall entry from here.
const QString kUninstallKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\lmScreen");

// Creates the parent folders and replaces a file that is already there, which the tests use to
// alter installed files. It returns true only when the file opened and took the whole content.
bool writeFile(const QString& path, const QByteArray& content = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A file that is missing or can't be opened reads as empty, so a check that must tell "absent"
// from "empty" has to ask QFileInfo::exists() instead.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hidden files are not counted, because the filter lacks QDir::Hidden. The sum is in bytes; the
// install test turns it into the entry's unit.
qint64 treeSize(const QString& dir)
{
    qint64 total = 0;
    QDirIterator it(dir, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

QString sha256Hex(const QByteArray& content)
{
    return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
}

// Every entry below `dir` with its content, to show that a refused run changed nothing.
QStringList snapshot(const QString& dir)
{
    // One line for an entry: a folder is its relative path, a file adds " = " and its SHA-256, a
    // link adds " -> " and its target. Two equal lists thus mean the same names, contents and link
    // targets, but times and permissions are not compared.
    QStringList entries;
    // Hidden files have to be listed, since much of what the installer touches lies below .cache,
    // .config and .local. QDir::System brings in links whose target is gone.
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        QString line = QDir(dir).relativeFilePath(path);
        // Links are asked about first: isFile() follows a link, so a link to a file would
        // otherwise be recorded as if it were the file itself.
        if (info.isSymLink())
            line += QStringLiteral(" -> ") + info.symLinkTarget();
        else if (info.isFile())
            line += QStringLiteral(" = ") + sha256Hex(readFile(path));
        entries << line;
    }
    // QDirIterator promises no order, so without sorting two snapshots of the same folder could
    // differ.
    entries.sort();
    return entries;
}

// The event loop may have collected the process already.
bool ended(QProcess* process)
{
    // waitForFinished() returns false for a process that is no longer running, so the state has to
    // be asked first. A process that is still running gets 30 seconds.
    return process->state() == QProcess::NotRunning || process->waitForFinished(30000);
}

// What run() brings back. The exit code is the child's own if it ended by itself, -2 if it crashed
// or was killed by a signal, and -1 if it didn't start or ran out of time. In the -1 case the
// errors stay empty.
struct Run
{
    int exitCode = -1;
    QByteArray errors;
};

} // namespace

// Tests share one package, built once in initTestCase(), but each test, and each data row of a
// test, gets a home folder of its own in init(). That keeps installations, registry files and logs
// apart, so no test may count on what another one installed. Child processes see the current home
// through environment(), and the path helpers point the checks at the same places.
class tst_SetupProgram : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    // The folder with the installer and its payload folder beside it. It outlives the single test,
    // so a test that adds files to it must take them out again before it can return.
    QString m_package;
    QString m_setup;
    // Started fakes, ended at clean-up whatever happened.
    QList<qint64> m_launched;

    // One user per test: home, XDG folders and temporary folder of its own.
    QString m_home;

    // Without an argument this is the home folder itself, with no slash at the end.
    QString home(const QString& relative = QString()) const
    {
        return relative.isEmpty() ? m_home : m_home + QLatin1Char('/') + relative;
    }
    QString tempFolder() const { return m_home + QStringLiteral("/tmp"); }
    QString runtimeFolder() const { return m_home + QStringLiteral("/runtime"); }
    // The paths from here on must agree with environment(), which sets the XDG folders to .config,
    // .local/share, .cache and Desktop in the same home. If one side changes alone, the checks
    // look where the child doesn't write.
    QString setupLog() const { return home(QStringLiteral(".cache/LMScreen/lmScreen-setup.log")); }
    QString registryFile() const { return home(QStringLiteral(".config/opalyn/registry.ini")); }
    QString applications() const { return home(QStringLiteral(".local/share/applications")); }
    QString desktop() const { return home(QStringLiteral("Desktop")); }
    QString downloads() const { return home(QStringLiteral(".cache/LMScreen/opalyn-updates")); }

    QProcessEnvironment environment() const
    {
        // It starts from the surrounding environment, so that PATH and the like still reach the
        // child, and then replaces what would lead to the real user's folders.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home(QStringLiteral(".local/share")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home(QStringLiteral(".cache")));
        env.insert(QStringLiteral("XDG_DESKTOP_DIR"), desktop());
        env.insert(QStringLiteral("TMPDIR"), tempFolder());
        // The installer lock of this user alone.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
        // Only programs below the test folder are ours to end.
        env.insert(QStringLiteral("OPALYN_CI_TEST_ROOT"), m_root.path());
        // Many checks compare message texts in English, and this locale makes the installer choose
        // English.
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        // LANGUAGE can name other languages than the locale does, so an inherited value could
        // change the texts.
        env.remove(QStringLiteral("LANGUAGE"));
        // An inherited value would make every fake program ignore the request to end. startFake()
        // sets it again for the tests that want that.
        env.remove(QStringLiteral("LM_FAKE_IGNORE_TERM"));
        return env;
    }

    // Runs a program to its end and blocks meanwhile. Standard error is collected for the message
    // checks. What the program started in turn may go on running after this returns, as with an
    // uninstaller that continues from its temporary copy, so callers poll for such results.
    Run run(const QString& program, const QStringList& args, qint64* pid = nullptr,
            const QString& workingDirectory = QString())
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        if (!workingDirectory.isEmpty())
            process.setWorkingDirectory(workingDirectory);
        process.start(program, args);
        Run result;
        if (!process.waitForStarted())
            return result;
        // The number has to be fetched now: once the process has finished, processId() gives 0.
        if (pid)
            *pid = process.processId();
        // After two minutes the child is killed and then waited for, so that it is gone before the
        // QProcess object is destroyed.
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.errors = process.readAllStandardError();
        // exitCode() means something only after a normal end, so a crash gets the distinct value
        // -2 and can't be mistaken for an ordinary failure with 1.
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
        return result;
    }

    // The plain silent install that most tests begin with. On failure the installer's messages go
    // to the test log, since a caller's QVERIFY would show no more than "false".
    bool install(const QString& dir)
    {
        const Run result = run(m_setup, {QStringLiteral("--silent"), QStringLiteral("--dir=") + dir});
        if (result.exitCode != 0)
            qWarning() << result.errors;
        return result.exitCode == 0;
    }

    // Opens the store afresh at each call, so it sees what the child processes have written since
    // the last one. A value that isn't there becomes an empty string through toString(), which is
    // how the tests see that the entry is gone.
    QVariant entryValue(const char* name) const
    {
        const IniRegistryStore store(registryFile(), QString());
        return store.value(Hive::CurrentUser, kUninstallKey, QLatin1String(name));
    }

    // Gives the command of a desktop entry as separate arguments with the quoting undone. A
    // reading problem comes back as a single "<problem> …" item, so the caller's comparison fails
    // and prints the reason.
    static QStringList execOf(const QString& desktopFile)
    {
        QString problem;
        const auto keys = DesktopEntryReader::read(desktopFile, &problem);
        const QStringList exec = DesktopEntryReader::execArguments(keys.value(QStringLiteral("Exec")), &problem);
        if (!problem.isEmpty())
            return {QStringLiteral("<problem> ") + problem};
        return exec;
    }

    // The fake program writes its log into the folder it is installed in. A log that doesn't exist
    // yet gives an empty list, which startFake() takes to mean that the program isn't up.
    static QStringList fakeLog(const QString& installDir)
    {
        return QString::fromUtf8(readFile(installDir + QStringLiteral("/fake-lmscreen.log")))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Starts the installed fake main program as a child and waits until it runs.
    bool startFake(QProcess* fake, const QString& installDir, bool ignoreTerm)
    {
        QProcessEnvironment env = environment();
        if (ignoreTerm)
            env.insert(QStringLiteral("LM_FAKE_IGNORE_TERM"), QStringLiteral("1"));
        fake->setProcessEnvironment(env);
        fake->start(installDir + QStringLiteral("/LMScreen"), {});
        if (!fake->waitForStarted())
            return false;
        // Noted before the wait below, so that cleanup() ends the program even when its log never
        // appears.
        m_launched << fake->processId();
        // Waits for the first log line, at most 200 times 50 ms, about 10 seconds. A started
        // process may not have reached its own code yet. The log must be empty beforehand: lines
        // of an earlier run in the same folder would end the wait at once.
        for (int i = 0; i < 200 && fakeLog(installDir).isEmpty(); ++i)
            QTest::qWait(50);
        return !fakeLog(installDir).isEmpty();
    }

private slots:
    // Builds the package that the tests install from: the real installer from the build folder,
    // and a payload whose main program is a small fake that logs its start, its end and some
    // arguments. QtTest runs this once before the tests; if a step here fails, the tests are
    // skipped.
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        const QString bin = qEnvironmentVariable("LM_BUILD_BIN_DIR");
        QVERIFY2(!bin.isEmpty(), "LM_BUILD_BIN_DIR is not set");
        m_package = m_root.filePath(QStringLiteral("package"));
        m_setup = m_package + QStringLiteral("/lmScreenSetup");
        QVERIFY(QDir().mkpath(m_package + QStringLiteral("/payload/lib")));
        // QFile::copy() carries the permissions over, so the installer stays executable. It
        // doesn't create folders, hence the mkpath() before it.
        QVERIFY(QFile::copy(bin + QStringLiteral("/lmScreenSetup"), m_setup));
        const QString payload = m_package + QStringLiteral("/payload");
        QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/fake_LMScreen"),
                            payload + QStringLiteral("/LMScreen")));
        // 2000 bytes of 'i' stand in for the icon.
        // uninstallRemovesWhatItInstalledAndSaysWhatStayed() builds a file with this same content,
        // so the two must stay equal.
        QVERIFY(writeFile(payload + QStringLiteral("/app.ico"), QByteArray(2000, 'i')));
        QVERIFY(writeFile(payload + QStringLiteral("/lib/data.txt"), "data"));
        // A hidden file in the payload; the install tests check that it doesn't reach the
        // installed folder.
        QVERIFY(writeFile(payload + QStringLiteral("/.hidden"), "not shipped"));
    }

    void init()
    {
        // The installer stores folders with links resolved, and the tests compare those paths as
        // text. If the temporary folder itself lay behind a link, an unresolved home would never
        // match.
        m_home = QFileInfo(m_root.path()).canonicalFilePath() + QStringLiteral("/users/")
                 + QLatin1String(QTest::currentTestFunction());
        // Rows of one test need separate homes too. The tags hold blanks, commas and apostrophes,
        // so a number made from the tag goes into the folder name instead.
        if (QTest::currentDataTag())
            m_home += QLatin1Char('-') + QString::number(qHash(QLatin1String(QTest::currentDataTag())));
        QVERIFY(QDir().mkpath(tempFolder()));
        QVERIFY(QDir().mkpath(runtimeFolder()));
        // The XDG rules want the runtime folder open to its owner alone.
        QVERIFY(QFile::setPermissions(runtimeFolder(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        // The log's folder exists from the start, so that a refused run leaves the home as it was.
        QVERIFY(QDir().mkpath(QFileInfo(setupLog()).absolutePath()));
    }

    void cleanup()
    {
        // This works by process number because some of these programs were started by the
        // installer, and no QProcess here owns them. SIGKILL is needed for the fakes that ignore
        // the polite request.
        for (const qint64 pid : std::as_const(m_launched))
            ::kill(pid_t(pid), SIGKILL);
        m_launched.clear();
    }

    void silentInstallWritesFilesShortcutsAndEntry()
    {
        // Blanks, double quotes and a dollar sign in the folder name: desktop entries need special
        // quoting for them in the Exec line, and a slip there would show when execOf() takes the
        // command apart again.
        const QString dir = home(QStringLiteral("Program Files/LM \"Screen\" $1"));
        QVERIFY(install(dir));

        QCOMPARE(readFile(dir + QStringLiteral("/lib/data.txt")), QByteArray("data"));
        QVERIFY(QFileInfo(dir + QStringLiteral("/LMScreen")).isExecutable());
        QVERIFY(QFileInfo(dir + QStringLiteral("/Uninstall")).isExecutable());
        // The uninstaller is the installer under another name, byte for byte.
        QCOMPARE(readFile(dir + QStringLiteral("/Uninstall")), readFile(m_setup));
        QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/.hidden")));

        QCOMPARE(execOf(applications() + QStringLiteral("/LMScreen/LMScreen.desktop")),
                 QStringList{dir + QStringLiteral("/LMScreen")});
        // The uninstall window asks before anything is removed.
        QCOMPARE(execOf(applications() + QStringLiteral("/LMScreen/Uninstall LMScreen.desktop")),
                 (QStringList{dir + QStringLiteral("/Uninstall"), QStringLiteral("--uninstall")}));
        QCOMPARE(execOf(desktop() + QStringLiteral("/LMScreen.desktop")), QStringList{dir + QStringLiteral("/LMScreen")});

        QCOMPARE(entryValue("DisplayName").toString(), QStringLiteral("LMScreen"));
        QCOMPARE(entryValue("DisplayVersion").toString(), QStringLiteral("1.0.5"));
        QCOMPARE(entryValue("InstallLocation").toString(), dir);
        QCOMPARE(entryValue("UninstallString").toString(),
                 QStringLiteral("\"%1/Uninstall\" --uninstall").arg(dir));
        QCOMPARE(entryValue("DisplayIcon").toString(), dir + QStringLiteral("/LMScreen,0"));
        QCOMPARE(entryValue("InstallDate").toString(), QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
        // The entry counts in units of 1024 bytes and rounds up: 2049 bytes give (2049 + 1023) /
        // 1024 = 3.
        QCOMPARE(entryValue("EstimatedSize").toLongLong(), (treeSize(dir) + 1023) / 1024);
        QCOMPARE(entryValue("NoModify").toInt(), 1);
        QCOMPARE(entryValue("NoRepair").toInt(), 1);
        // The record of what was installed, written last.
        QStringList record = QString::fromUtf8(readFile(dir + QStringLiteral("/install-manifest.txt")))
                                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Takes the heading off the list, so that what is left is one line for each recorded item.
        QCOMPARE(record.takeFirst(), QStringLiteral("LMScreen install manifest 1"));
        // The fields of a record line are parted by tabs. Keeping the first and the last reduces
        // it to kind and path, as in "file app.ico", whatever stands between them.
        for (QString& line : record)
            line = line.section(QLatin1Char('\t'), 0, 0) + QLatin1Char(' ') + line.section(QLatin1Char('\t'), -1);
        // Both lists are sorted before the comparison, so the order of lines in the record is not
        // part of the check.
        record.sort();
        // Every shortcut is on record too, so that an uninstall in any language finds it.
        QStringList expected{"file LMScreen", "file Uninstall", "file app.ico", "file lib/data.txt", "folder .",
                             "folder lib", "shortcut " + applications() + "/LMScreen/LMScreen.desktop",
                             "shortcut " + applications() + "/LMScreen/Uninstall LMScreen.desktop",
                             "shortcut " + desktop() + "/LMScreen.desktop",
                             "shortcut-folder " + applications() + "/LMScreen"};
        expected.sort();
        QCOMPARE(record, expected);
        // "Not older" rather than "newer", because both files may carry the same time stamp.
        QVERIFY(QFileInfo(dir + QStringLiteral("/install-manifest.txt")).lastModified()
                >= QFileInfo(dir + QStringLiteral("/Uninstall")).lastModified());
        // A silent install leaves auto-start alone.
        const IniRegistryStore store(registryFile(), QString());
        // The value that starts the program at sign-in must not exist after a silent install.
        QVERIFY(!store.value(Hive::CurrentUser, QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
                             QStringLiteral("LMKTOpalyn"))
                     .isValid());
    }

    void silentInstallIntoAnInvalidFolderFails()
    {
        // Uses the short option forms /S and /D= together with a path that holds "..", which the
        // installer must turn down. The missing registry file shows that it stopped before it
        // wrote an entry.
        const Run result = run(m_setup, {QStringLiteral("/S"), QStringLiteral("/D=") + home(QStringLiteral("a/../b"))});
        QCOMPARE(result.exitCode, 1);
        QVERIFY(!QFileInfo::exists(registryFile()));
    }

    void uninstallEntryMode_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("result");
        QTest::addColumn<QString>("version");
        // The prefix is matched with its case, so "--Version=9" goes unused and the installer's
        // own version is written. "abc" is no number, so no size may be written.
        QTest::newRow("written, version prefix in other case ignored")
            << QStringList{"--write-user-uninstall", "--dir", "/opt/LM", "--Version=9", "--bytes=abc"} << 0
            << QByteArray("0") << "1.0.5";
        QTest::newRow("version and size") << QStringList{"--dir=/opt/LM", "--version=2.0", "--bytes=2049",
                                                         "--write-user-uninstall"}
                                          << 0 << QByteArray("0") << "2.0";
        // Without a folder nothing may be written. The exit code and the content of the result
        // file both say 1.
        QTest::newRow("no folder") << QStringList{"--write-user-uninstall", "--version=2.0"} << 1 << QByteArray("1")
                                   << "";
    }

    // Runs the mode that writes just the uninstall entry and reports through a result file as well
    // as its exit code. The folder /opt/LM need not exist, as nothing is installed there.
    void uninstallEntryMode()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, result);
        QFETCH(QString, version);
        const QString resultFile = home(QStringLiteral("result.txt"));
        QFile::remove(resultFile);
        const Run outcome = run(m_setup, args + QStringList{QStringLiteral("--result=") + resultFile});
        QCOMPARE(outcome.exitCode, exitCode);
        QCOMPARE(readFile(resultFile), result);
        // In the failing row the expected version is empty, which is also how a value that was not
        // written reads, so this line covers both outcomes.
        QCOMPARE(entryValue("DisplayVersion").toString(), version);
        if (exitCode == 0) {
            QCOMPARE(entryValue("UninstallString").toString(),
                     QStringLiteral("\"/opt/LM/Uninstall\" --uninstall"));
            // The size must be there exactly when a usable byte count was given, which among these
            // rows is the one with 2049.
            QCOMPARE(entryValue("EstimatedSize").isValid(), args.contains(QStringLiteral("--bytes=2049")));
        } else {
            QVERIFY(outcome.errors.contains("[setup] write-user-uninstall missing dir"));
        }
        QFile::remove(registryFile());
    }

    void uninstallEntryModeWithAnUnwritableResultStillWrites()
    {
        // The folder "none" doesn't exist, so the result file can't be created. The entry is the
        // real work of this mode, and losing the report must not turn it into a failure.
        const Run outcome = run(m_setup, {QStringLiteral("--write-user-uninstall"), QStringLiteral("--dir=/opt/LM"),
                                          QStringLiteral("--result=") + home(QStringLiteral("none/result.txt"))});
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(entryValue("InstallLocation").toString(), QStringLiteral("/opt/LM"));
    }

    // An uninstaller started inside the folder it has to remove copies itself to the temporary
    // folder and goes on from there. The first process therefore ends early, and the test follows
    // the copy from its appearance to its removal before it looks at the outcome.
    void uninstallFromInsideRunsFromATemporaryCopy()
    {
        const QString dir = home(QStringLiteral(".local/share/Programs/LMScreen"));
        QVERIFY(install(dir));
        // One file of each kind of user data. The run below asks for the screenshots alone to be
        // deleted, so the recording and the download have to survive.
        QVERIFY(writeFile(home(QStringLiteral("LMShot/截图_20260101_120000.png"))));
        QVERIFY(writeFile(home(QStringLiteral("LMCapture/rec.webm"))));
        QVERIFY(writeFile(downloads() + QStringLiteral("/setup.bin")));
        // A running program that ignores the polite request keeps the copy busy for a while,
        // so the copy's folder is surely there when the first process has ended.
        QProcess fake;
        QVERIFY(startFake(&fake, dir, true));

        qint64 pid = 0;
        const Run result = run(dir + QStringLiteral("/Uninstall"), {QStringLiteral("--silent"),
                                                                    QStringLiteral("--delete-screenshots")},
                               &pid);
        QCOMPARE(result.exitCode, 0);
        const QStringList copies =
            QDir(tempFolder()).entryList({QStringLiteral("lmScreen-uninstall-*")}, QDir::Dirs | QDir::Hidden);
        QCOMPARE(copies.size(), 1);
        const QString copy = tempFolder() + QLatin1Char('/') + copies.first();
        // A fresh private folder whose name nobody could guess and prepare a link for.
        QVERIFY(copy != tempFolder() + QStringLiteral("/lmScreen-uninstall-") + QString::number(pid));
        // On Unix, Qt reports the rights of the current user besides those of the owner. Masking
        // them out leaves the owner's read, write and execute rights, and the comparison fails if
        // group or others have a right too.
        QCOMPARE(QFileInfo(copy).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY(QFileInfo(copy + QStringLiteral("/Uninstall")).isExecutable());

        // The copy's folder disappears as its last step, so this is the sign that the uninstall is
        // finished. The checks below would come too early without the wait.
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(copy), 60000);
        QVERIFY(ended(&fake));
        // The program's own log is not ours to remove: it stays, and the log says so.
        QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("fake-lmscreen.log")});
        QVERIFY2(readFile(setupLog()).contains("Kept (not installed by this setup, or changed since): fake-lmscreen.log"),
                 readFile(setupLog()).constData());
        QVERIFY(entryValue("InstallLocation").toString().isEmpty());
        QVERIFY(!QFileInfo::exists(applications() + QStringLiteral("/LMScreen")));
        QVERIFY(!QFileInfo::exists(desktop() + QStringLiteral("/LMScreen.desktop")));
        QVERIFY(!QFileInfo::exists(home(QStringLiteral("LMShot"))));
        QVERIFY(QFileInfo::exists(home(QStringLiteral("LMCapture/rec.webm"))));
        QVERIFY(QFileInfo::exists(downloads() + QStringLiteral("/setup.bin")));
    }

    void uninstallFromThePackageRunsInPlace()
    {
        // This folder is passed to the install but not to the uninstall below, which has to find
        // it from what the install recorded.
        const QString dir = home(QStringLiteral("apps/LMScreen"));
        QVERIFY(install(dir));
        QVERIFY(writeFile(downloads() + QStringLiteral("/setup.bin")));
        QVERIFY(writeFile(home(QStringLiteral("LMShot/shot.png"))));

        // The options come in other case and short form, and must still be understood. User data
        // and recordings are chosen but not screenshots, so the downloads go and the picture
        // stays.
        const Run result = run(m_setup, {QStringLiteral("--UNINSTALL"), QStringLiteral("/s"),
                                         QStringLiteral("--delete-user-data"), QStringLiteral("--delete-recordings")});
        QCOMPARE(result.exitCode, 0);
        QVERIFY(!QFileInfo::exists(dir));
        QVERIFY(!QFileInfo::exists(downloads()));
        QVERIFY(QFileInfo::exists(home(QStringLiteral("LMShot/shot.png"))));
        // The installer runs from the package, outside the folder it removes, so it needs no
        // temporary copy and everything is finished when run() returns. That is why this test
        // polls for nothing.
        QVERIFY(QDir(tempFolder()).entryList({QStringLiteral("lmScreen-uninstall-*")}, QDir::Dirs).isEmpty());
        QVERIFY(entryValue("InstallLocation").toString().isEmpty());
    }

    void uninstallWithoutAnInstallationFails()
    {
        // The home is fresh, with no entry and no installed files, and no folder is named, so
        // there is nothing to work on and the run must fail.
        const Run result = run(m_setup, {QStringLiteral("--uninstall"), QStringLiteral("--silent")});
        QCOMPARE(result.exitCode, 1);
    }

    void upgradeEndsTheProgramInstallsAndStartsItAgain()
    {
        const QString dir = home(QStringLiteral("Programs/LMScreen"));
        QVERIFY(install(dir));
        // Stale content, so that finding "data" afterwards proves the upgrade replaced the file.
        QVERIFY(writeFile(dir + QStringLiteral("/lib/data.txt"), "old"));
        QProcess fake;
        QVERIFY(startFake(&fake, dir, false));

        // As the update checker starts it.
        const Run result = run(m_setup, {QStringLiteral("--upgrade"), QStringLiteral("--silent"),
                                         QStringLiteral("--launch"), QStringLiteral("--dir"), dir});
        QCOMPARE(result.exitCode, 0);
        QVERIFY(ended(&fake));
        // A normal exit means the program ended itself when asked.
        // upgradeForcesAProgramThatIgnoresTheRequest() has the opposite case.
        QCOMPARE(fake.exitStatus(), QProcess::NormalExit);
        QCOMPARE(readFile(dir + QStringLiteral("/lib/data.txt")), QByteArray("data"));
        // The program it starts tells the user the update is installed.
        QVERIFY(QFileInfo::exists(dir + QStringLiteral("/config/upgrade-completed.ini")));
        // The three lines are the first start, the stop and the new start. The installer doesn't
        // wait for the program it launches, so the last line may come after the installer has
        // ended.
        QTRY_COMPARE_WITH_TIMEOUT(fakeLog(dir).size(), 3, 30000);
        const QStringList log = fakeLog(dir);
        QVERIFY(log.at(0).startsWith(QLatin1String("started ")));
        QCOMPARE(log.at(1), QStringLiteral("stopped"));
        QVERIFY(log.at(2).startsWith(QLatin1String("started ")));
        // "started " is 8 characters long and the process number follows it: "started 4711" gives
        // 4711. This program is no child of the test, so it has to be noted for cleanup().
        m_launched << log.at(2).mid(8).toLongLong();
    }

    // An upgrade that cannot install starts the installed program again, and hands it the
    // reason in the language the program asked for.
    void failedUpgradeStartsTheProgramAgainWithTheReason_data()
    {
        QTest::addColumn<QString>("package");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("reason");
        // The name "lone installer" matches no branch in the test below, so the download stays the
        // bare installer with no payload in it or beside it.
        QTest::newRow("no payload, German") << "lone installer" << "de"
                                            << QStringLiteral("Dem Paket fehlt der Ordner „payload“.");
        QTest::newRow("cut package, English") << "cut package" << "en"
                                              << QStringLiteral("The update package is damaged or incomplete.");
        QTest::newRow("payload without the program, English")
            << "no program" << "en" << QStringLiteral("The update package does not contain the program.");
    }

    // Puts an unusable package where the program keeps its downloads, starts the installed fake,
    // and lets that package try the upgrade. The fake's log then shows the order of events: ended,
    // started again, and given the reason as an argument.
    void failedUpgradeStartsTheProgramAgainWithTheReason()
    {
        QFETCH(QString, package);
        QFETCH(QString, language);
        QFETCH(QString, reason);
        const QString dir = home(QStringLiteral("Programs/LMScreen"));
        QVERIFY(install(dir));
        // Kept to compare after the failed upgrade, which must leave the installed program as it
        // was.
        const QByteArray program = readFile(dir + QStringLiteral("/LMScreen"));
        const QString downloaded = home(QStringLiteral(".cache/LMScreen/opalyn-updates/lmScreenSetup"));
        QVERIFY(writeFile(downloaded, readFile(m_setup)));
        if (package == "cut package") {
            const QString whole = home(QStringLiteral("whole"));
            // Writes the installer with the listed payload files joined to it as one file. The
            // paths in the list are relative to the payload folder.
            QVERIFY(lmScreenSetup::PayloadArchive::write(m_setup, m_package + QStringLiteral("/payload"),
                                                         {QStringLiteral("LMScreen"), QStringLiteral("lib/data.txt")},
                                                         whole, nullptr));
            // Cutting the last 100 bytes off a whole package imitates a download that broke off.
            QVERIFY(writeFile(downloaded, readFile(whole).chopped(100)));
        } else if (package == "no program") {
            // A package that is whole in itself but holds no main program, so it has to be refused
            // for its contents and not for damage.
            QVERIFY(lmScreenSetup::PayloadArchive::write(m_setup, m_package + QStringLiteral("/payload"),
                                                         {QStringLiteral("lib/data.txt")}, downloaded, nullptr));
        }
        // writeFile() gives ordinary file rights, and the download has to be run. In Qt's flags
        // this value is read, write and execute for owner and user.
        QVERIFY(QFile::setPermissions(downloaded, QFile::Permissions(0x7700)));
        QProcess fake;
        QVERIFY(startFake(&fake, dir, false));

        const Run result = run(downloaded, {QStringLiteral("--upgrade"), QStringLiteral("--silent"),
                                            QStringLiteral("--launch"), QStringLiteral("--dir"), dir,
                                            QStringLiteral("--language=") + language});
        // The run counts as failed although the old program was started again.
        QCOMPARE(result.exitCode, 1);
        QVERIFY(ended(&fake));
        // Four lines this time: the restarted program also logs the argument with the reason.
        QTRY_COMPARE_WITH_TIMEOUT(fakeLog(dir).size(), 4, 30000);
        const QStringList log = fakeLog(dir);
        QCOMPARE(log.at(1), QStringLiteral("stopped"));
        QVERIFY(log.at(2).startsWith(QLatin1String("started ")));
        m_launched << log.at(2).mid(8).toLongLong();
        QCOMPARE(log.at(3), QStringLiteral("argument --upgrade-failed=") + reason);
        // The refused package the program downloaded is gone with the failed upgrade.
        QVERIFY(!QFileInfo::exists(downloaded));
        // Nothing was installed over it, and nothing unpacked is left.
        QCOMPARE(readFile(dir + QStringLiteral("/LMScreen")), program);
        QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/config/upgrade-completed.ini")));
        QCOMPARE(QDir(home(QStringLiteral(".cache/LMScreen/setup-payload"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // The single-file package installs from its own file alone; the uninstaller it leaves is
    // the installer without the payload.
    void singleFilePackageInstallsFromItsOwnFile()
    {
        // Nothing lies beside this file, so the payload can come from nowhere but the file itself.
        const QString lone = home(QStringLiteral("download/lmScreenSetup"));
        QVERIFY(QDir().mkpath(QFileInfo(lone).absolutePath()));
        QVERIFY(lmScreenSetup::PayloadArchive::write(m_setup, m_package + QStringLiteral("/payload"),
                                                     {QStringLiteral("LMScreen"), QStringLiteral("app.ico"),
                                                      QStringLiteral("lib/data.txt")},
                                                     lone, nullptr));
        const QString dir = home(QStringLiteral("Programs/LMScreen"));
        const Run result = run(lone, {QStringLiteral("--silent"), QStringLiteral("--dir=") + dir});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(readFile(dir + QStringLiteral("/lib/data.txt")), QByteArray("data"));
        QCOMPARE(readFile(dir + QStringLiteral("/LMScreen")), readFile(m_package + QStringLiteral("/payload/LMScreen")));
        // m_setup is the installer before the payload was joined to it, so equality here shows
        // that the payload was taken off again.
        QCOMPARE(readFile(dir + QStringLiteral("/Uninstall")), readFile(m_setup));
        QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/.hidden")));
        // The payload was unpacked into this folder on the way, and a finished install must leave
        // nothing in it.
        QCOMPARE(QDir(home(QStringLiteral(".cache/LMScreen/setup-payload"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // An installer killed while it unpacks leaves its unpack folder; the next install and the
    // program's next start remove it. What a running installer holds, and a link planted beside
    // it, stay.
    void killedUnpackIsRemovedAtTheNextStart_data()
    {
        QTest::addColumn<bool>("programStart"); // else the next install
        QTest::newRow("the next install") << false;
        QTest::newRow("the program's start") << true;
    }

    // Kills an installer in the middle of its unpacking, then sets two more folders beside the
    // leftover: one held by a running process and one that is a link. The following start must
    // remove the leftover alone.
    void killedUnpackIsRemovedAtTheNextStart()
    {
        QFETCH(bool, programStart);
        // Enough to unpack that the kill comes while it is written.
        const QString payload = home(QStringLiteral("kit/payload"));
        QVERIFY(QDir().mkpath(payload));
        QVERIFY(QFile::copy(m_package + QStringLiteral("/payload/LMScreen"), payload + QStringLiteral("/LMScreen")));
        {
            QFile big(payload + QStringLiteral("/big.bin"));
            QVERIFY(big.open(QIODevice::WriteOnly));
            QByteArray block(1024 * 1024, Qt::Uninitialized);
            // 96 blocks of 1 MiB. Random bytes can't be squeezed smaller, so the package keeps its
            // size and unpacking takes long enough to be interrupted.
            for (int i = 0; i < 96; ++i) {
                // Fills the block four bytes at a time, 262144 numbers in all; the block was
                // created without initial content.
                for (int j = 0; j < block.size(); j += 4)
                    *reinterpret_cast<quint32*>(block.data() + j) = QRandomGenerator::global()->generate();
                QCOMPARE(big.write(block), block.size());
            }
        }
        const QString lone = home(QStringLiteral("download/lmScreenSetup"));
        QVERIFY(QDir().mkpath(QFileInfo(lone).absolutePath()));
        QVERIFY(lmScreenSetup::PayloadArchive::write(m_setup, payload, {QStringLiteral("LMScreen"), QStringLiteral("big.bin")},
                                                     lone, nullptr));
        const QString unpack = home(QStringLiteral(".cache/LMScreen/setup-payload"));
        // Lists the unpack folders. Links to folders are included, and QDir sorts by name unless
        // told otherwise, so the comparisons below can rely on run-heldAb coming before
        // run-linkAb.
        const auto runs = [&unpack] {
            return QDir(unpack).entryList({QStringLiteral("run-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
        };

        // run() waits for the end of its process, but this one has to be caught while it works, so
        // it is handled by hand.
        QProcess killed;
        killed.setProcessEnvironment(environment());
        killed.start(lone, {QStringLiteral("--silent"), QStringLiteral("--dir=") + home(QStringLiteral("Programs/LMScreen"))});
        QVERIFY(killed.waitForStarted());
        QElapsedTimer timer;
        timer.start();
        // Looks every 0.2 ms, to strike soon after the folder appears. The loop also ends if the
        // installer stops by itself or a minute has passed, and the checks below then fail.
        while (runs().isEmpty() && killed.state() == QProcess::Running && timer.elapsed() < 60000)
            QThread::usleep(200);
        ::kill(pid_t(killed.processId()), SIGKILL);
        QVERIFY(killed.waitForFinished());
        // Ended by the signal, and not finished before it: otherwise no leftover would be there to
        // test with.
        QCOMPARE(killed.exitStatus(), QProcess::CrashExit);
        QCOMPARE(runs().size(), 1);

        // A running installer's folder: held by another process, as the installer holds its own.
        const QString held = unpack + QStringLiteral("/run-heldAb");
        QVERIFY(QDir().mkpath(held));
        QProcess holder;
        // flock takes a lock on the folder and holds it while cat waits for input. With -o the
        // lock is not passed on to cat, so it belongs to flock alone and ends when the holder is
        // killed.
        holder.start(QStringLiteral("flock"), {QStringLiteral("-o"), held, QStringLiteral("cat")});
        QVERIFY(holder.waitForStarted());
        // waitForStarted() says that flock runs, not that it has the lock yet; this pause gives it
        // time to take it.
        QTest::qWait(300);
        const QString elsewhere = home(QStringLiteral("elsewhere"));
        // A file behind the link. If the removal followed the link, this file would be lost.
        QVERIFY(writeFile(elsewhere + QStringLiteral("/keep.txt"), "keep"));
        QVERIFY(QFile::link(elsewhere, unpack + QStringLiteral("/run-linkAb")));

        if (programStart) {
            QProcess program;
            QProcessEnvironment env = environment();
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            env.insert(QStringLiteral("OPALYN_RECORDER_HEADLESS_CI"), QStringLiteral("1"));
            env.insert(QStringLiteral("OPALYN_CI_TEST_APP_ROOT"), home(QStringLiteral("app")));
            program.setProcessEnvironment(env);
            // The real program from the build folder, not the fake, since the clean-up at start is
            // its own code.
            program.start(qEnvironmentVariable("LM_BUILD_BIN_DIR") + QStringLiteral("/LMScreen"), {});
            QVERIFY(program.waitForStarted());
            // The program goes on running, so the test has to poll until the leftover is gone and
            // the other two remain.
            QTRY_COMPARE_WITH_TIMEOUT(runs(), QStringList({QStringLiteral("run-heldAb"), QStringLiteral("run-linkAb")}),
                                      20000);
            ::kill(pid_t(program.processId()), SIGTERM);
            QVERIFY(program.waitForFinished(20000));
        } else {
            const Run result = run(lone, {QStringLiteral("--silent"), QStringLiteral("--dir=") + home(QStringLiteral("Programs/LMScreen"))});
            QCOMPARE(result.exitCode, 0);
            // No polling here: the installer has ended, so its clean-up is over.
            QCOMPARE(runs(), QStringList({QStringLiteral("run-heldAb"), QStringLiteral("run-linkAb")}));
        }
        QVERIFY(QFileInfo::exists(held));
        QCOMPARE(readFile(elsewhere + QStringLiteral("/keep.txt")), QByteArray("keep"));
        holder.kill();
        holder.waitForFinished();
    }

    void upgradeWithoutLaunchLeavesTheMarker()
    {
        const QString dir = home(QStringLiteral("Programs/LMScreen"));
        QVERIFY(install(dir));
        // Without --launch the program is not started, and the marker stays in place for its next
        // start. The options are in other case and short form again, and the folder comes from the
        // earlier install.
        const Run result = run(m_setup, {QStringLiteral("--UPGRADE"), QStringLiteral("/silent")});
        QCOMPARE(result.exitCode, 0);
        const QSettings marker(dir + QStringLiteral("/config/upgrade-completed.ini"), QSettings::IniFormat);
        QCOMPARE(marker.value(QStringLiteral("upgrade/version")).toString(), QStringLiteral("1.0.5"));
        // The log is written by the fake when it starts, so an empty one shows that it wasn't
        // started.
        QVERIFY(fakeLog(dir).isEmpty());
    }

    void upgradeForcesAProgramThatIgnoresTheRequest()
    {
        const QString dir = home(QStringLiteral("Programs/LMScreen"));
        QVERIFY(install(dir));
        QProcess fake;
        QVERIFY(startFake(&fake, dir, true));
        const Run result = run(m_setup, {QStringLiteral("--upgrade"), QStringLiteral("--silent"),
                                         QStringLiteral("--dir=") + dir});
        QCOMPARE(result.exitCode, 0);
        QVERIFY(ended(&fake));
        // A crash exit here means that a signal ended the program, as it would not go by itself.
        QCOMPARE(fake.exitStatus(), QProcess::CrashExit);
        // The line shows that the polite request came first and force followed.
        QVERIFY(fakeLog(dir).contains(QStringLiteral("term ignored")));
        QVERIFY(QFileInfo::exists(dir + QStringLiteral("/config/upgrade-completed.ini")));
    }

    // Two folders hold the program: a regular installation and a copy without a record. Upgrading
    // and then uninstalling the copy must leave the menu, desktop, icons and registry of the
    // installation as they were, and the installation must still be removable afterwards.
    void upgradeOfAnUnrecordedCopyLeavesTheInstallationItsEntries()
    {
        // The regular installation, started at sign-in.
        const QString dir = home(QStringLiteral(".local/share/Programs/LMScreen"));
        QVERIFY(install(dir));
        {
            // The braces close this store before the installer runs, so the two don't have the
            // registry file in use at the same time.
            IniRegistryStore store(registryFile(), QString());
            QVERIFY(store.setValue(Hive::CurrentUser, QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
                                   QStringLiteral("LMKTOpalyn"), QStringLiteral("\"%1/LMScreen\"").arg(dir)));
        }
        // What belongs to the installation outside its own folder, as one comparable list: menu
        // entries, desktop, icons and the full text of the registry file.
        auto entries = [this] {
            return QStringList{snapshot(applications()) + snapshot(desktop()) + snapshot(home(QStringLiteral(".local/share/icons")))}
                   << QString::fromUtf8(readFile(registryFile()));
        };
        const QStringList installed = entries();

        // A copy unpacked by hand and updated from there: our program, no record of an install.
        const QString copy = home(QStringLiteral("Downloads/LMScreen"));
        QVERIFY(QDir().mkpath(copy));
        QVERIFY(QFile::copy(m_package + QStringLiteral("/payload/LMScreen"), copy + QStringLiteral("/LMScreen")));
        QVERIFY(writeFile(copy + QStringLiteral("/lib/data.txt"), "old"));
        const Run upgraded = run(m_setup, {QStringLiteral("--upgrade"), QStringLiteral("--silent"),
                                           QStringLiteral("--dir"), copy});
        QCOMPARE(upgraded.exitCode, 0);
        QCOMPARE(readFile(copy + QStringLiteral("/lib/data.txt")), QByteArray("data"));
        // The upgrade gives the copy a record of its own, which its uninstaller relies on; a
        // folder with the program but no record is refused, as a later test shows.
        QVERIFY(QFileInfo::exists(copy + QStringLiteral("/install-manifest.txt")));
        QCOMPARE(entries(), installed);

        // The copy's own uninstaller removes the copy and nothing of the installation.
        QCOMPARE(run(copy + QStringLiteral("/Uninstall"), {QStringLiteral("--silent")}).exitCode, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(copy + QStringLiteral("/LMScreen")), 60000);
        // The program file may be gone while the temporary copy is still at work. The entries can
        // be compared once that copy has removed itself too.
        QTRY_VERIFY_WITH_TIMEOUT(
            QDir(tempFolder()).entryList({QStringLiteral("lmScreen-uninstall-*")}, QDir::Dirs | QDir::Hidden).isEmpty(),
            60000);
        QVERIFY(QFileInfo(dir + QStringLiteral("/LMScreen")).isExecutable());
        QCOMPARE(entries(), installed);

        // The installation's uninstall command, as its menu entry holds it, still removes it all.
        const QStringList command = execOf(applications() + QStringLiteral("/LMScreen/Uninstall LMScreen.desktop"));
        // The entry must still name the installation's own uninstaller, not the one of the removed
        // copy.
        QCOMPARE(command, (QStringList{dir + QStringLiteral("/Uninstall"), QStringLiteral("--uninstall")}));
        QCOMPARE(run(command.first(), command.mid(1) << QStringLiteral("--silent")).exitCode, 0);
        QTRY_VERIFY_WITH_TIMEOUT(entryValue("InstallLocation").toString().isEmpty(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(dir + QStringLiteral("/LMScreen")), 60000);
        QVERIFY(!QFileInfo::exists(applications() + QStringLiteral("/LMScreen")));
        QVERIFY(!QFileInfo::exists(desktop() + QStringLiteral("/LMScreen.desktop")));
        const IniRegistryStore store(registryFile(), QString());
        // The sign-in value written at the beginning points to this installation, so it has to go
        // with it.
        QVERIFY(!store.value(Hive::CurrentUser, QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
                             QStringLiteral("LMKTOpalyn"))
                     .isValid());
    }

    void installedUninstallerWorksOnItsOwnFolderWithoutAnEntry()
    {
        // An entry lost to another copy's uninstall: the installed uninstaller still knows its folder.
        const QString dir = home(QStringLiteral(".local/share/Programs/LMScreen"));
        QVERIFY(install(dir));
        // The whole registry file goes, so the uninstaller can't look its folder up and has to use
        // the place it runs from, together with the record there.
        QVERIFY(QFile::remove(registryFile()));
        QCOMPARE(run(dir + QStringLiteral("/Uninstall"), {QStringLiteral("--uninstall"), QStringLiteral("--silent")})
                     .exitCode,
                 0);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(dir + QStringLiteral("/LMScreen")), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(applications() + QStringLiteral("/LMScreen")), 60000);
    }

    void uninstallRefusesAFolderWithoutOurInstallation_data()
    {
        QTest::addColumn<QString>("case_");
        QTest::addColumn<QByteArray>("message");
        const QByteArray notOurs = "No installation of LMScreen was found in ";
        const QByteArray personal = "is a personal or system folder";
        QTest::newRow("a folder of the user's") << "work" << notOurs;
        QTest::newRow("a folder of the user's, given relative") << "relative" << notOurs;
        QTest::newRow("a folder with our program but no record") << "program only" << notOurs;
        QTest::newRow("the installed uninstaller pointed at another folder") << "other dir" << notOurs;
        // The folder's name contains the text of an option. It must be taken as a path and not
        // switch the installer into the mode that writes an entry.
        QTest::newRow("the word of the uninstall-entry mode inside the path") << "entry word" << notOurs;
        QTest::newRow("the same name in other case") << "other case" << notOurs;
        QTest::newRow("the home folder") << "home" << personal;
        QTest::newRow("a link to the home folder") << "home link" << personal;
        QTest::newRow("the desktop through a link") << "desktop link" << personal;
    }

    // Lays out some user files, prepares the case, and takes a snapshot of the home. After the
    // uninstall the snapshot must be the same, and the reason has to be in both the error output
    // and the log. The cases differ in the program that is run, the folder it is given, or the
    // working directory.
    void uninstallRefusesAFolderWithoutOurInstallation()
    {
        QFETCH(QString, case_);
        QFETCH(QByteArray, message);
        QVERIFY(writeFile(home(QStringLiteral("thesis.odt")), "thesis"));
        QVERIFY(writeFile(home(QStringLiteral("work/notes.txt")), "notes"));
        QVERIFY(writeFile(home(QStringLiteral("work/sub/data.csv")), "1,2"));
        QVERIFY(writeFile(desktop() + QStringLiteral("/todo.txt"), "todo"));
        // These are the values for the plain "work" row; the branches below change what their row
        // needs.
        QString program = m_setup;
        QString dir = home(QStringLiteral("work"));
        QString workingDirectory;
        if (case_ == QLatin1String("relative")) {
            dir = QStringLiteral("work");
            workingDirectory = home();
        } else if (case_ == QLatin1String("program only")) {
            // Program and uninstaller lie there under their right names, but without the install
            // record, and names alone must not be enough.
            QVERIFY(QFile::copy(m_setup, dir + QStringLiteral("/Uninstall")));
            QVERIFY(QFile::copy(m_package + QStringLiteral("/payload/LMScreen"), dir + QStringLiteral("/LMScreen")));
        } else if (case_ == QLatin1String("other dir")) {
            QVERIFY(install(home(QStringLiteral("apps/LMScreen"))));
            program = home(QStringLiteral("apps/LMScreen/Uninstall"));
        } else if (case_ == QLatin1String("entry word")) {
            dir = home(QStringLiteral("x--write-user-uninstall"));
            QVERIFY(writeFile(dir + QStringLiteral("/notes.txt"), "notes"));
        } else if (case_ == QLatin1String("other case")) {
            QVERIFY(install(home(QStringLiteral("apps/LMScreen"))));
            // Differs from the installed folder in case alone. Linux tells the two apart, so the
            // installer must not take one for the other.
            dir = home(QStringLiteral("apps/lmscreen"));
            QVERIFY(writeFile(dir + QStringLiteral("/notes.txt"), "notes"));
        } else if (case_ == QLatin1String("home")) {
            dir = home();
        } else if (case_ == QLatin1String("home link")) {
            dir = home(QStringLiteral("work/me"));
            QVERIFY(QFile::link(home(), dir));
        } else if (case_ == QLatin1String("desktop link")) {
            dir = home(QStringLiteral("work/desk"));
            QVERIFY(QFile::link(desktop(), dir));
        }
        // Taken after the preparations, so that an installation made for the row counts as part of
        // the state to be kept.
        const QVariant entryBefore = entryValue("InstallLocation");
        const QStringList before = snapshot(home());

        // Deleting the user data is asked for as well, so a refusal that came too late would show
        // up in the snapshot.
        const Run result = run(program, {QStringLiteral("--uninstall"), QStringLiteral("--silent"),
                                         QStringLiteral("--delete-user-data"), QStringLiteral("--dir=") + dir},
                               nullptr, workingDirectory);
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.errors.contains(message), result.errors.constData());
        QVERIFY2(readFile(setupLog()).contains(message), readFile(setupLog()).constData());
        // The refused run is expected to leave this log, so it is taken away before the home is
        // compared.
        QFile::remove(setupLog());
        QCOMPARE(snapshot(home()), before);
        QCOMPARE(entryValue("InstallLocation"), entryBefore);
        QVERIFY(QDir(tempFolder()).entryList({QStringLiteral("lmScreen-uninstall-*")}, QDir::Dirs).isEmpty());
    }

    // Installs, then changes the folder in several ways: a new file, an altered one, a settings
    // file, and a link in place of an installed file. The uninstall must leave these, remove the
    // rest, and name what it kept.
    void uninstallRemovesWhatItInstalledAndSaysWhatStayed()
    {
        const QString dir = home(QStringLiteral("apps/LMScreen"));
        QVERIFY(install(dir));
        QVERIFY(writeFile(dir + QStringLiteral("/notes.txt"), "mine"));
        QVERIFY(writeFile(dir + QStringLiteral("/lib/data.txt"), "changed"));
        QVERIFY(writeFile(dir + QStringLiteral("/config/screenshot.ini"), "[export]\n"));
        // The link's target has the same content as the installed icon. Comparing contents alone
        // would find no change, so the uninstaller has to notice the link itself.
        QVERIFY(writeFile(home(QStringLiteral("elsewhere/app.ico")), QByteArray(2000, 'i')));
        QVERIFY(QFile::remove(dir + QStringLiteral("/app.ico")));
        QVERIFY(QFile::link(home(QStringLiteral("elsewhere/app.ico")), dir + QStringLiteral("/app.ico")));

        const Run result = run(m_setup, {QStringLiteral("--uninstall"), QStringLiteral("--silent")});
        // Kept files are not a failure: the run still reports success.
        QCOMPARE(result.exitCode, 0);
        // The settings stay as well: the user data was not chosen.
        QCOMPARE(snapshot(dir), (QStringList{
                                    QStringLiteral("app.ico -> ") + home(QStringLiteral("elsewhere/app.ico")),
                                    QStringLiteral("config"),
                                    QStringLiteral("config/screenshot.ini = ") + sha256Hex("[export]\n"),
                                    QStringLiteral("lib"),
                                    QStringLiteral("lib/data.txt = ") + sha256Hex("changed"),
                                    QStringLiteral("notes.txt = ") + sha256Hex("mine"),
                                }));
        QCOMPARE(readFile(home(QStringLiteral("elsewhere/app.ico"))), QByteArray(2000, 'i'));
        const QByteArray note = "Kept (not installed by this setup, or changed since): app.ico, config/screenshot.ini, "
                                "lib/data.txt, notes.txt";
        QVERIFY2(result.errors.contains(note), result.errors.constData());
        QVERIFY2(readFile(setupLog()).contains(note), readFile(setupLog()).constData());
        QVERIFY(entryValue("InstallLocation").toString().isEmpty());
    }

    void installIntoAFolderWithFilesUsesASubfolder()
    {
        const QString work = home(QStringLiteral("work"));
        QVERIFY(writeFile(work + QStringLiteral("/thesis.odt"), "thesis"));
        // run() is used in place of install() because the messages are needed: they tell which
        // folder was really used.
        const Run first = run(m_setup, {QStringLiteral("--silent"), QStringLiteral("--dir=") + work});
        QCOMPARE(first.exitCode, 0);
        const QString dir = work + QStringLiteral("/LMScreen");
        QVERIFY2(first.errors.contains(QByteArray("installed to " + dir.toUtf8())), first.errors.constData());
        QVERIFY(QFileInfo(dir + QStringLiteral("/LMScreen")).isExecutable());
        QVERIFY(!QFileInfo::exists(work + QStringLiteral("/Uninstall")));
        QCOMPARE(entryValue("InstallLocation").toString(), dir);

        // The same folder again: the subfolder is ours now, and the install goes there.
        QVERIFY(install(work));
        // If the second run didn't recognise the subfolder, it would nest another one inside it.
        QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/LMScreen/LMScreen")));
        QCOMPARE(entryValue("InstallLocation").toString(), dir);

        const Run removal = run(m_setup, {QStringLiteral("--uninstall"), QStringLiteral("--silent")});
        QCOMPARE(removal.exitCode, 0);
        QVERIFY(!QFileInfo::exists(dir));
        // The user's file is all that is left in the chosen folder.
        QCOMPARE(snapshot(work), QStringList{QStringLiteral("thesis.odt = ") + sha256Hex("thesis")});
    }

    void installRefusesWhenTheSubfolderHoldsOtherFilesToo()
    {
        const QString work = home(QStringLiteral("work"));
        QVERIFY(writeFile(work + QStringLiteral("/thesis.odt"), "thesis"));
        // The chosen folder holds other files, and so does the subfolder the installer would turn
        // to, which leaves it no place to go.
        QVERIFY(writeFile(work + QStringLiteral("/LMScreen/old-notes.txt"), "notes"));
        const QStringList before = snapshot(home());
        const Run result = run(m_setup, {QStringLiteral("--silent"), QStringLiteral("--dir=") + work});
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.errors.contains("already holds other files"), result.errors.constData());
        QFile::remove(setupLog());
        QCOMPARE(snapshot(home()), before);
    }

    void installOverAnEarlierInstallationWithoutARecord()
    {
        // As the first builds left it: program and uninstaller, the entry, no record.
        const QString dir = home(QStringLiteral("Programs/LMScreen"));
        QVERIFY(install(dir));
        // Without the record the folder must still be recognised, from the program files and the
        // entry. Otherwise the second install would go into a new subfolder.
        QVERIFY(QFile::remove(dir + QStringLiteral("/install-manifest.txt")));
        QVERIFY(writeFile(dir + QStringLiteral("/config/screenshot.ini"), "[export]\n"));
        QVERIFY(install(dir));
        QVERIFY(QFileInfo::exists(dir + QStringLiteral("/install-manifest.txt")));
        QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/LMScreen/LMScreen")));
        QCOMPARE(entryValue("InstallLocation").toString(), dir);
    }

    void installOverAnInstallationKeepsItsRecord()
    {
        const QString dir = home(QStringLiteral("Programs/LMScreen"));
        // Two extras for the first install, a file in a known folder and a file in a folder of its
        // own. They are put into the shared package and taken out again straight after.
        const QString onlyOld = m_package + QStringLiteral("/payload/lib/old-only.txt");
        const QString oldFolder = m_package + QStringLiteral("/payload/plugins");
        QVERIFY(writeFile(onlyOld, "old"));
        QVERIFY(writeFile(oldFolder + QStringLiteral("/p.txt"), "p"));
        // The result is kept and checked after the clean-up below. A failing QVERIFY leaves the
        // function at once, and the extras would then stay in the package for the following tests.
        const bool installed = install(dir);
        QFile::remove(onlyOld);
        QDir(oldFolder).removeRecursively();
        QVERIFY(installed);
        QVERIFY(writeFile(dir + QStringLiteral("/lib/mine.txt"), "mine"));

        // The newer package has neither file; they stay ours to remove.
        QVERIFY(install(dir));
        // Installing over it doesn't delete files that the new package lacks.
        QCOMPARE(readFile(dir + QStringLiteral("/lib/old-only.txt")), QByteArray("old"));
        const Run removal = run(m_setup, {QStringLiteral("--uninstall"), QStringLiteral("--silent")});
        QCOMPARE(removal.exitCode, 0);
        // The old file and the plugins folder are gone, so the second install must have carried
        // their record over. The lib folder stays, because the user's file is in it.
        QCOMPARE(snapshot(dir), (QStringList{QStringLiteral("lib"), QStringLiteral("lib/mine.txt = ") + sha256Hex("mine")}));
    }

    void installNeverWritesThroughALinkInItsFolder()
    {
        const QString dir = home(QStringLiteral("Programs/LMScreen"));
        QVERIFY(install(dir));
        const QString outside = home(QStringLiteral("outside"));
        QVERIFY(QDir().mkpath(outside));
        // A link takes the place of the installed lib folder, so copying lib/data.txt the simple
        // way would land in the folder outside.
        QVERIFY(QDir(dir + QStringLiteral("/lib")).removeRecursively());
        QVERIFY(QFile::link(outside, dir + QStringLiteral("/lib")));

        // The failure is expected, and install() would only report that it happened; the message
        // has to be checked too.
        const Run again = run(m_setup, {QStringLiteral("--silent"), QStringLiteral("--dir=") + dir});
        QCOMPARE(again.exitCode, 1);
        QVERIFY2(again.errors.contains(QByteArray("Couldn't create the folder: " + dir.toUtf8() + "/lib")),
                 again.errors.constData());
        QVERIFY(QDir(outside).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

        // What the failed run copied is on record: a retry goes into the same folder, and the
        // uninstall removes it all.
        QVERIFY(QFile::remove(dir + QStringLiteral("/lib")));
        QVERIFY(install(dir));
        QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/LMScreen/LMScreen")));
        const Run removal = run(m_setup, {QStringLiteral("--uninstall"), QStringLiteral("--silent")});
        QCOMPARE(removal.exitCode, 0);
        // Nothing is left over, so the files from the failed run and from the retry are all on
        // record.
        QVERIFY(!QFileInfo::exists(dir));
    }

    void installFoldersAreStoredAbsoluteWithLinksResolved()
    {
        QVERIFY(QDir().mkpath(home(QStringLiteral("here"))));
        // The relative folder counts from the working directory of the installer, here "here", and
        // the entry must hold the full path.
        const Run relative = run(m_setup, {QStringLiteral("--silent"), QStringLiteral("--dir=rel/LMScreen")}, nullptr,
                                 home(QStringLiteral("here")));
        QCOMPARE(relative.exitCode, 0);
        const QString dir = home(QStringLiteral("here/rel/LMScreen"));
        QCOMPARE(entryValue("InstallLocation").toString(), dir);
        QCOMPARE(execOf(applications() + QStringLiteral("/LMScreen/LMScreen.desktop")),
                 QStringList{dir + QStringLiteral("/LMScreen")});

        // A folder of the same relative name elsewhere is never the one an uninstall removes.
        const QString twin = home(QStringLiteral("elsewhere/rel/LMScreen"));
        QVERIFY(writeFile(twin + QStringLiteral("/notes.txt"), "mine"));
        // Started from "elsewhere" on purpose: had the entry kept "rel/LMScreen" as given, it
        // would now mean the twin folder with the user's notes.
        const Run removal = run(m_setup, {QStringLiteral("--uninstall"), QStringLiteral("--silent")}, nullptr,
                                home(QStringLiteral("elsewhere")));
        QCOMPARE(removal.exitCode, 0);
        QVERIFY(!QFileInfo::exists(dir));
        QCOMPARE(readFile(twin + QStringLiteral("/notes.txt")), QByteArray("mine"));

        QVERIFY(QDir().mkpath(home(QStringLiteral("real"))));
        QVERIFY(QFile::link(home(QStringLiteral("real")), home(QStringLiteral("linked"))));
        QVERIFY(install(home(QStringLiteral("linked/LMScreen"))));
        // Given through the link, stored under the real name.
        QCOMPARE(entryValue("InstallLocation").toString(), home(QStringLiteral("real/LMScreen")));
    }

    void installRefusesPersonalAndSystemFolders_data()
    {
        QTest::addColumn<QString>("case_");
        QTest::newRow("the home folder") << "home";
        QTest::newRow("a link to the home folder") << "home link";
        QTest::newRow("the folder that holds the home folder") << "above home";
        QTest::newRow("the desktop") << "desktop";
        QTest::newRow("a link to the documents folder") << "documents link";
        QTest::newRow("the documents folder, given relative") << "documents relative";
        QTest::newRow("the root") << "root";
    }

    // Each row names a folder that must not be installed into, directly, through a link or by a
    // relative path. The message must give the reason, and neither the home nor the registry may
    // change.
    void installRefusesPersonalAndSystemFolders()
    {
        QFETCH(QString, case_);
        QVERIFY(writeFile(home(QStringLiteral("thesis.odt")), "thesis"));
        QVERIFY(writeFile(desktop() + QStringLiteral("/todo.txt"), "todo"));
        QVERIFY(writeFile(home(QStringLiteral("Documents/letter.txt")), "letter"));
        QVERIFY(QDir().mkpath(home(QStringLiteral("links"))));
        QString dir;
        QString workingDirectory;
        if (case_ == QLatin1String("home")) {
            dir = home();
        } else if (case_ == QLatin1String("home link")) {
            dir = home(QStringLiteral("links/me"));
            QVERIFY(QFile::link(home(), dir));
        } else if (case_ == QLatin1String("above home")) {
            // The folder that holds the homes of the other tests as well.
            dir = QFileInfo(home()).absolutePath();
        } else if (case_ == QLatin1String("desktop")) {
            dir = desktop();
        } else if (case_ == QLatin1String("documents link")) {
            dir = home(QStringLiteral("links/docs"));
            QVERIFY(QFile::link(home(QStringLiteral("Documents")), dir));
        } else if (case_ == QLatin1String("documents relative")) {
            dir = QStringLiteral("Documents");
            workingDirectory = home();
        } else if (case_ == QLatin1String("root")) {
            dir = QStringLiteral("/");
        }
        const QStringList before = snapshot(home());
        const Run result =
            run(m_setup, {QStringLiteral("--silent"), QStringLiteral("--dir=") + dir}, nullptr, workingDirectory);
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.errors.contains("is a personal or system folder"), result.errors.constData());
        QFile::remove(setupLog());
        QCOMPARE(snapshot(home()), before);
        // Matters for the root row alone: the installer must not have made its subfolder there.
        // For the other rows the second half makes the check pass.
        QVERIFY(!QFileInfo::exists(QStringLiteral("/LMScreen")) || case_ != QLatin1String("root"));
        QVERIFY(!QFileInfo::exists(registryFile()));
    }

    void secondInstallerIsRefusedWhileOneRuns()
    {
        const QString dir = home(QStringLiteral("apps/LMScreen"));
        QVERIFY(install(dir));
        QVERIFY(writeFile(dir + QStringLiteral("/lib/data.txt"), "data"));
        const QStringList before = snapshot(home(QStringLiteral("apps")));
        {
            // Another installer of this user, running now.
            QLockFile running(runtimeFolder() + QStringLiteral("/lmscreen-setup.lock"));
            // The test itself takes the lock that installers of this user share, without waiting
            // for it. environment() points the children to the same runtime folder, so they find
            // it held.
            QVERIFY(running.tryLock(0));
            const Run second =
                run(m_setup, {QStringLiteral("--silent"), QStringLiteral("--dir=") + home(QStringLiteral("other"))});
            QCOMPARE(second.exitCode, 1);
            QVERIFY2(second.errors.contains("Another installer or uninstaller of LMScreen is running"),
                     second.errors.constData());
            QVERIFY(!QFileInfo::exists(home(QStringLiteral("other"))));
            const Run removal = run(m_setup, {QStringLiteral("--uninstall"), QStringLiteral("--silent")});
            QCOMPARE(removal.exitCode, 1);
            // Neither run may have touched the installed files. The uninstall is shut out by the
            // same lock as the install.
            QCOMPARE(snapshot(home(QStringLiteral("apps"))), before);
            QCOMPARE(entryValue("InstallLocation").toString(), dir);
        }
        // Once it is done, the next one runs.
        QVERIFY(install(home(QStringLiteral("other"))));
    }

    void menuEntryAndUninstallEntryOpenTheUninstallWindow_data()
    {
        QTest::addColumn<bool>("fromMenu");
        QTest::newRow("the menu entry") << true;
        QTest::newRow("the uninstall entry") << false;
    }

    // Both run the installed uninstaller in its windowed mode (the window itself is driven in the
    // end-to-end test); the same command made silent uninstalls, from its temporary copy.
    void menuEntryAndUninstallEntryOpenTheUninstallWindow()
    {
        QFETCH(bool, fromMenu);
        const QString dir = home(QStringLiteral("Programs/LMScreen"));
        QVERIFY(install(dir));
        const QStringList command =
            fromMenu ? execOf(applications() + QStringLiteral("/LMScreen/Uninstall LMScreen.desktop"))
                     : QProcess::splitCommand(entryValue("UninstallString").toString());
        QCOMPARE(command, (QStringList{dir + QStringLiteral("/Uninstall"), QStringLiteral("--uninstall")}));
        const Run result = run(command.first(), command.mid(1) << QStringLiteral("--silent"));
        QCOMPARE(result.exitCode, 0);
        // The command runs the uninstaller from inside its folder, so the removal goes on in the
        // temporary copy after run() has returned.
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(dir), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(
            QDir(tempFolder()).entryList({QStringLiteral("lmScreen-uninstall-*")}, QDir::Dirs).isEmpty(), 60000);
        QVERIFY(entryValue("InstallLocation").toString().isEmpty());
        QVERIFY(!QFileInfo::exists(applications() + QStringLiteral("/LMScreen")));
    }

    void windowedStartWithoutADisplaySaysSo_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("wizard") << QStringList{};
        QTest::newRow("uninstall") << QStringList{QStringLiteral("--uninstall")};
        QTest::newRow("upgrade") << QStringList{QStringLiteral("--upgrade")};
    }

    // Starts each windowed mode without a way to open a window. The installer must end with a
    // message and code 1, not crash or hang. The process is set up by hand, because run() offers
    // no way to change the environment.
    void windowedStartWithoutADisplaySaysSo()
    {
        QFETCH(QStringList, args);
        QProcess process;
        QProcessEnvironment env = environment();
        // A platform set from outside, such as offscreen, would let the window open without a
        // display and spoil the test.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        process.setProcessEnvironment(env);
        process.start(m_setup, args);
        QVERIFY(process.waitForFinished(60000));
        // Qt's usual answer to a missing display is to abort the program, so a normal exit shows
        // that the installer checked for it first.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        QVERIFY2(process.readAllStandardError().contains("no display"), "no reason given");
        QVERIFY(!QFileInfo::exists(registryFile()));
    }
};

// The test program has no window of its own and needs no display either. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_SetupProgram)
#include "tst_SetupProgram.moc"
