// The installer program itself, run as a child process against a package made here, with its
// home, XDG folders and temporary folder inside a test folder.
#include "DesktopEntryReader.h"

#include <platform/linux/IniRegistryStore.h>

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

using Hive = RegistryStore::Hive;
const QString kUninstallKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\lmScreen");

bool writeFile(const QString& path, const QByteArray& content = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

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

// The event loop may have collected the process already.
bool ended(QProcess* process)
{
    return process->state() == QProcess::NotRunning || process->waitForFinished(30000);
}

struct Run
{
    int exitCode = -1;
    QByteArray errors;
};

} // namespace

class tst_SetupProgram : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_package;
    QString m_setup;
    // Started fakes, ended at clean-up whatever happened.
    QList<qint64> m_launched;

    // One user per test: home, XDG folders and temporary folder of its own.
    QString m_home;

    QString home(const QString& relative = QString()) const
    {
        return relative.isEmpty() ? m_home : m_home + QLatin1Char('/') + relative;
    }
    QString tempFolder() const { return m_home + QStringLiteral("/tmp"); }
    QString registryFile() const { return home(QStringLiteral(".config/opalyn/registry.ini")); }
    QString applications() const { return home(QStringLiteral(".local/share/applications")); }
    QString desktop() const { return home(QStringLiteral("Desktop")); }
    QString downloads() const { return home(QStringLiteral(".cache/LMScreen/opalyn-updates")); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home(QStringLiteral(".local/share")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home(QStringLiteral(".cache")));
        env.insert(QStringLiteral("XDG_DESKTOP_DIR"), desktop());
        env.insert(QStringLiteral("TMPDIR"), tempFolder());
        // Only programs below the test folder are ours to end.
        env.insert(QStringLiteral("OPALYN_CI_TEST_ROOT"), m_root.path());
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        env.remove(QStringLiteral("LANGUAGE"));
        env.remove(QStringLiteral("LM_FAKE_IGNORE_TERM"));
        return env;
    }

    Run run(const QString& program, const QStringList& args, qint64* pid = nullptr)
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(program, args);
        Run result;
        if (!process.waitForStarted())
            return result;
        if (pid)
            *pid = process.processId();
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.errors = process.readAllStandardError();
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
        return result;
    }

    bool install(const QString& dir)
    {
        const Run result = run(m_setup, {QStringLiteral("--silent"), QStringLiteral("--dir=") + dir});
        if (result.exitCode != 0)
            qWarning() << result.errors;
        return result.exitCode == 0;
    }

    QVariant entryValue(const char* name) const
    {
        const IniRegistryStore store(registryFile(), QString());
        return store.value(Hive::CurrentUser, kUninstallKey, QLatin1String(name));
    }

    static QStringList execOf(const QString& desktopFile)
    {
        QString problem;
        const auto keys = DesktopEntryReader::read(desktopFile, &problem);
        const QStringList exec = DesktopEntryReader::execArguments(keys.value(QStringLiteral("Exec")), &problem);
        if (!problem.isEmpty())
            return {QStringLiteral("<problem> ") + problem};
        return exec;
    }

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
        m_launched << fake->processId();
        for (int i = 0; i < 200 && fakeLog(installDir).isEmpty(); ++i)
            QTest::qWait(50);
        return !fakeLog(installDir).isEmpty();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        const QString bin = qEnvironmentVariable("LM_BUILD_BIN_DIR");
        QVERIFY2(!bin.isEmpty(), "LM_BUILD_BIN_DIR is not set");
        m_package = m_root.filePath(QStringLiteral("package"));
        m_setup = m_package + QStringLiteral("/lmScreenSetup");
        QVERIFY(QDir().mkpath(m_package + QStringLiteral("/payload/lib")));
        QVERIFY(QFile::copy(bin + QStringLiteral("/lmScreenSetup"), m_setup));
        const QString payload = m_package + QStringLiteral("/payload");
        QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/fake_LMScreen"),
                            payload + QStringLiteral("/LMScreen")));
        QVERIFY(writeFile(payload + QStringLiteral("/app.ico"), QByteArray(2000, 'i')));
        QVERIFY(writeFile(payload + QStringLiteral("/lib/data.txt"), "data"));
        QVERIFY(writeFile(payload + QStringLiteral("/.hidden"), "not shipped"));
    }

    void init()
    {
        m_home = m_root.filePath(QStringLiteral("users/") + QLatin1String(QTest::currentTestFunction()));
        QVERIFY(QDir().mkpath(tempFolder()));
    }

    void cleanup()
    {
        for (const qint64 pid : std::as_const(m_launched))
            ::kill(pid_t(pid), SIGKILL);
        m_launched.clear();
    }

    void silentInstallWritesFilesShortcutsAndEntry()
    {
        const QString dir = home(QStringLiteral("Program Files/LM \"Screen\" $1"));
        QVERIFY(install(dir));

        QCOMPARE(readFile(dir + QStringLiteral("/lib/data.txt")), QByteArray("data"));
        QVERIFY(QFileInfo(dir + QStringLiteral("/LMScreen")).isExecutable());
        QVERIFY(QFileInfo(dir + QStringLiteral("/Uninstall")).isExecutable());
        QCOMPARE(readFile(dir + QStringLiteral("/Uninstall")), readFile(m_setup));
        QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/.hidden")));

        QCOMPARE(execOf(applications() + QStringLiteral("/LMScreen/LMScreen.desktop")),
                 QStringList{dir + QStringLiteral("/LMScreen")});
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
        QCOMPARE(entryValue("EstimatedSize").toLongLong(), (treeSize(dir) + 1023) / 1024);
        QCOMPARE(entryValue("NoModify").toInt(), 1);
        QCOMPARE(entryValue("NoRepair").toInt(), 1);
        // A silent install leaves auto-start alone.
        const IniRegistryStore store(registryFile(), QString());
        QVERIFY(!store.value(Hive::CurrentUser, QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
                             QStringLiteral("LMKTOpalyn"))
                     .isValid());
    }

    void silentInstallIntoAnInvalidFolderFails()
    {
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
        QTest::newRow("written, version prefix in other case ignored")
            << QStringList{"--write-user-uninstall", "--dir", "/opt/LM", "--Version=9", "--bytes=abc"} << 0
            << QByteArray("0") << "1.0.5";
        QTest::newRow("version and size") << QStringList{"--dir=/opt/LM", "--version=2.0", "--bytes=2049",
                                                         "--write-user-uninstall"}
                                          << 0 << QByteArray("0") << "2.0";
        QTest::newRow("no folder") << QStringList{"--write-user-uninstall", "--version=2.0"} << 1 << QByteArray("1")
                                   << "";
    }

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
        QCOMPARE(entryValue("DisplayVersion").toString(), version);
        if (exitCode == 0) {
            QCOMPARE(entryValue("UninstallString").toString(), QStringLiteral("\"/opt/LM/Uninstall\" --uninstall"));
            QCOMPARE(entryValue("EstimatedSize").isValid(), args.contains(QStringLiteral("--bytes=2049")));
        } else {
            QVERIFY(outcome.errors.contains("[setup] write-user-uninstall missing dir"));
        }
        QFile::remove(registryFile());
    }

    void uninstallEntryModeWithAnUnwritableResultStillWrites()
    {
        const Run outcome = run(m_setup, {QStringLiteral("--write-user-uninstall"), QStringLiteral("--dir=/opt/LM"),
                                          QStringLiteral("--result=") + home(QStringLiteral("none/result.txt"))});
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(entryValue("InstallLocation").toString(), QStringLiteral("/opt/LM"));
    }

    void uninstallFromInsideRunsFromATemporaryCopy()
    {
        const QString dir = home(QStringLiteral(".local/share/Programs/LMScreen"));
        QVERIFY(install(dir));
        QVERIFY(writeFile(home(QStringLiteral("LMShot/shot.png"))));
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
        const QString copy = tempFolder() + QStringLiteral("/lmScreen-uninstall-") + QString::number(pid);
        QVERIFY(QFileInfo(copy + QStringLiteral("/Uninstall")).isExecutable());

        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(copy), 60000);
        QVERIFY(!QFileInfo::exists(dir));
        QVERIFY(ended(&fake));
        QVERIFY(entryValue("InstallLocation").toString().isEmpty());
        QVERIFY(!QFileInfo::exists(applications() + QStringLiteral("/LMScreen")));
        QVERIFY(!QFileInfo::exists(desktop() + QStringLiteral("/LMScreen.desktop")));
        QVERIFY(!QFileInfo::exists(home(QStringLiteral("LMShot"))));
        QVERIFY(QFileInfo::exists(home(QStringLiteral("LMCapture/rec.webm"))));
        QVERIFY(QFileInfo::exists(downloads() + QStringLiteral("/setup.bin")));
    }

    void uninstallFromThePackageRunsInPlace()
    {
        const QString dir = home(QStringLiteral("apps/LMScreen"));
        QVERIFY(install(dir));
        QVERIFY(writeFile(downloads() + QStringLiteral("/setup.bin")));
        QVERIFY(writeFile(home(QStringLiteral("LMShot/shot.png"))));

        const Run result = run(m_setup, {QStringLiteral("--UNINSTALL"), QStringLiteral("/s"),
                                         QStringLiteral("--delete-user-data"), QStringLiteral("--delete-recordings")});
        QCOMPARE(result.exitCode, 0);
        QVERIFY(!QFileInfo::exists(dir));
        QVERIFY(!QFileInfo::exists(downloads()));
        QVERIFY(QFileInfo::exists(home(QStringLiteral("LMShot/shot.png"))));
        QVERIFY(QDir(tempFolder()).entryList({QStringLiteral("lmScreen-uninstall-*")}, QDir::Dirs).isEmpty());
        QVERIFY(entryValue("InstallLocation").toString().isEmpty());
    }

    void uninstallWithoutAnInstallationFails()
    {
        const Run result = run(m_setup, {QStringLiteral("--uninstall"), QStringLiteral("--silent")});
        QCOMPARE(result.exitCode, 1);
    }

    void upgradeEndsTheProgramInstallsAndStartsItAgain()
    {
        const QString dir = home(QStringLiteral("Programs/LMScreen"));
        QVERIFY(install(dir));
        QVERIFY(writeFile(dir + QStringLiteral("/lib/data.txt"), "old"));
        QProcess fake;
        QVERIFY(startFake(&fake, dir, false));

        // As the update checker starts it.
        const Run result = run(m_setup, {QStringLiteral("--upgrade"), QStringLiteral("--silent"),
                                         QStringLiteral("--launch"), QStringLiteral("--dir"), dir});
        QCOMPARE(result.exitCode, 0);
        QVERIFY(ended(&fake));
        QCOMPARE(fake.exitStatus(), QProcess::NormalExit);
        QCOMPARE(readFile(dir + QStringLiteral("/lib/data.txt")), QByteArray("data"));
        // Started by the installer itself: no notice for the program to show.
        QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/config/upgrade-completed.ini")));
        QTRY_COMPARE_WITH_TIMEOUT(fakeLog(dir).size(), 3, 30000);
        const QStringList log = fakeLog(dir);
        QVERIFY(log.at(0).startsWith(QLatin1String("started ")));
        QCOMPARE(log.at(1), QStringLiteral("stopped"));
        QVERIFY(log.at(2).startsWith(QLatin1String("started ")));
        m_launched << log.at(2).mid(8).toLongLong();
    }

    void upgradeWithoutLaunchLeavesTheMarker()
    {
        const QString dir = home(QStringLiteral("Programs/LMScreen"));
        QVERIFY(install(dir));
        const Run result = run(m_setup, {QStringLiteral("--UPGRADE"), QStringLiteral("/silent")});
        QCOMPARE(result.exitCode, 0);
        const QSettings marker(dir + QStringLiteral("/config/upgrade-completed.ini"), QSettings::IniFormat);
        QCOMPARE(marker.value(QStringLiteral("upgrade/version")).toString(), QStringLiteral("1.0.5"));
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
        QCOMPARE(fake.exitStatus(), QProcess::CrashExit);
        QVERIFY(fakeLog(dir).contains(QStringLiteral("term ignored")));
        QVERIFY(QFileInfo::exists(dir + QStringLiteral("/config/upgrade-completed.ini")));
    }

    void windowedStartIsRefusedForNow()
    {
        const Run result = run(m_setup, {});
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.errors.contains("[setup]") && result.errors.contains("not part of this build"),
                 result.errors.constData());
    }
};

QTEST_GUILESS_MAIN(tst_SetupProgram)
#include "tst_SetupProgram.moc"
