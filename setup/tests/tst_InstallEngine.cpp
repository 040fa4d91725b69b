#include "InstallEngine.h"
#include "SetupEntry.h"
#include "UpgradeMode.h"
#include "WinShellUtil.h"

#include <platform/fake/FakeProcessControl.h>
#include <platform/fake/FakeRegistryStore.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace lmScreenSetup;

namespace {

using Hive = RegistryStore::Hive;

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

struct ProgressStep
{
    int step;
    int total;
    QString text;
};

} // namespace

class tst_InstallEngine : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_home;
    FakeRegistryStore m_registry;
    FakeProcessControl m_processes;

    QString path(const QString& relative) const { return m_root.filePath(relative); }

    // An installed folder as the engine leaves it, with its shortcuts and entry.
    QString fakeInstallation(const QString& name)
    {
        const QString dir = path(name);
        writeFile(dir + QStringLiteral("/LMScreen"));
        writeFile(dir + QStringLiteral("/Uninstall"));
        writeFile(dir + QStringLiteral("/config/screenshot.ini"), "[export]\n");
        const QString folder = WinShellUtil::applicationsDirectory() + QStringLiteral("/LMScreen");
        writeFile(folder + QStringLiteral("/LMScreen.desktop"));
        writeFile(folder + QStringLiteral("/Uninstall LMScreen.desktop"));
        writeFile(WinShellUtil::desktopDirectory() + QStringLiteral("/LMScreen.desktop"));
        WinShellUtil::writeUninstallRegistry(dir, QStringLiteral("1.0.5"), QStringLiteral("x"), 1, nullptr);
        WinShellUtil::setAutoStartEnabled(dir + QStringLiteral("/LMScreen"), true, nullptr);
        return dir;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        m_home = m_root.filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(m_home));
        qputenv("HOME", m_home.toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_home + QStringLiteral("/.config")).toUtf8());
        qputenv("XDG_DATA_HOME", (m_home + QStringLiteral("/.local/share")).toUtf8());
        qputenv("XDG_CACHE_HOME", (m_home + QStringLiteral("/.cache")).toUtf8());
        qputenv("XDG_DESKTOP_DIR", (m_home + QStringLiteral("/Desktop")).toUtf8());
        qputenv("TMPDIR", m_root.filePath(QStringLiteral("tmp")).toUtf8());
        QVERIFY(QDir().mkpath(m_root.filePath(QStringLiteral("tmp"))));
        QStandardPaths::setTestModeEnabled(true);
    }

    void init()
    {
        m_registry = FakeRegistryStore();
        m_processes = FakeProcessControl();
        m_processes.ownPid = 4242;
        RegistryStore::setCurrent(&m_registry);
        ProcessControl::setCurrent(&m_processes);
    }

    void cleanup()
    {
        RegistryStore::setCurrent(nullptr);
        ProcessControl::setCurrent(nullptr);
    }

    void validation_data()
    {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("error");
        QTest::newRow("blanks only") << "   " << "Choose an install folder.";
        QTest::newRow("an existing file") << "<file>" << "The install path must be a folder.";
        QTest::newRow("a .. step") << "/opt/x/../y" << "The install path is invalid.";
        QTest::newRow("two dots inside a name") << "/opt/x..y/LMScreen" << "The install path is invalid.";
        QTest::newRow("a folder not there yet") << "/opt/not/there/yet" << "";
    }

    void validation()
    {
        QFETCH(QString, dir);
        QFETCH(QString, error);
        if (dir == QLatin1String("<file>")) {
            dir = path(QStringLiteral("a-file"));
            QVERIFY(writeFile(dir));
        }
        QString message = QStringLiteral("<untouched>");
        QCOMPARE(InstallEngine::validateInstallDirectory(dir, &message), error.isEmpty());
        QCOMPARE(message, error.isEmpty() ? QStringLiteral("<untouched>") : error);
    }

    void copyReplacesKeepsAndSkipsHidden()
    {
        const QString source = path(QStringLiteral("copy/source"));
        const QString target = path(QStringLiteral("copy/target"));
        QVERIFY(writeFile(source + QStringLiteral("/LMScreen"), "new"));
        QVERIFY(writeFile(source + QStringLiteral("/ocr/models/det.onnx"), "model"));
        QVERIFY(writeFile(source + QStringLiteral("/.hidden"), "secret"));
        QVERIFY(writeFile(target + QStringLiteral("/LMScreen"), "old"));
        QVERIFY(writeFile(target + QStringLiteral("/config/screenshot.ini"), "kept"));
        QFile::setPermissions(source + QStringLiteral("/LMScreen"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);

        QVERIFY(InstallEngine::copyDirectoryRecursive(source, target, nullptr));
        QCOMPARE(readFile(target + QStringLiteral("/LMScreen")), QByteArray("new"));
        QVERIFY(QFileInfo(target + QStringLiteral("/LMScreen")).permissions() & QFileDevice::ExeOwner);
        QCOMPARE(readFile(target + QStringLiteral("/ocr/models/det.onnx")), QByteArray("model"));
        QCOMPARE(readFile(target + QStringLiteral("/config/screenshot.ini")), QByteArray("kept"));
        QVERIFY(!QFileInfo::exists(target + QStringLiteral("/.hidden")));

        QString error;
        QVERIFY(!InstallEngine::copyDirectoryRecursive(path(QStringLiteral("copy/none")), target, &error));
        QCOMPARE(error, QStringLiteral("Payload not found: ") + path(QStringLiteral("copy/none")));
    }

    void readOnlyTreeIsRemoved()
    {
        const QString dir = path(QStringLiteral("readonly"));
        QVERIFY(writeFile(dir + QStringLiteral("/sub/file")));
        QFile::setPermissions(dir + QStringLiteral("/sub/file"), QFileDevice::ReadOwner);
        QFile::setPermissions(dir + QStringLiteral("/sub"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QVERIFY(InstallEngine::removeDirectoryRecursive(dir, nullptr));
        QVERIFY(!QFileInfo::exists(dir));
        // A folder that is not there is removed already.
        QVERIFY(InstallEngine::removeDirectoryRecursive(dir, nullptr));
    }

    void userFoldersAreNeverRemoved_data()
    {
        QTest::addColumn<QString>("dir");
        QTest::newRow("home") << "<home>";
        QTest::newRow("root") << "/";
        QTest::newRow("desktop") << "<desktop>";
        QTest::newRow("above home") << "<above home>";
    }

    void userFoldersAreNeverRemoved()
    {
        QFETCH(QString, dir);
        if (dir == QLatin1String("<home>"))
            dir = m_home;
        else if (dir == QLatin1String("<desktop>"))
            dir = WinShellUtil::desktopDirectory();
        else if (dir == QLatin1String("<above home>"))
            dir = m_root.path();
        QDir().mkpath(dir);
        QString error;
        QVERIFY(!InstallEngine::removeDirectoryRecursive(dir, &error));
        QCOMPARE(error, QStringLiteral("Couldn't delete the folder: ") + dir);
        QVERIFY(QFileInfo(dir).isDir());
    }

    void extraFoldersOfAnInstallation()
    {
        const QString install = path(QStringLiteral("extras/LMScreen"));
        const QString configured = path(QStringLiteral("extras/My Shots"));
        QVERIFY(QDir().mkpath(install));
        QVERIFY(QDir().mkpath(configured));
        QVERIFY(QDir().mkpath(m_home + QStringLiteral("/LMShot")));
        QVERIFY(QDir().mkpath(m_home + QStringLiteral("/Lumaro录屏")));
        {
            QSettings ini(install + QStringLiteral("/config/screenshot.ini"), QSettings::IniFormat);
            ini.setValue(QStringLiteral("export/defaultScreenshotDirectory"), QString(configured + QLatin1Char('/')));
            // A folder around the installation is never offered.
            ini.setValue(QStringLiteral("export/defaultRecordingDirectory"), path(QStringLiteral("extras")));
        }
        QCOMPARE(InstallEngine::screenshotDirectories(install),
                 (QList<QString>{m_home + QStringLiteral("/LMShot"), configured}));
        QCOMPARE(InstallEngine::recordingDirectories(install), QList<QString>{m_home + QStringLiteral("/Lumaro录屏")});

        {
            QSettings ini(install + QStringLiteral("/config/screenshot.ini"), QSettings::IniFormat);
            // The user's pictures folder itself holds more than our screenshots.
            ini.setValue(QStringLiteral("export/defaultScreenshotDirectory"), m_home);
        }
        QCOMPARE(InstallEngine::screenshotDirectories(install), QList<QString>{m_home + QStringLiteral("/LMShot")});

        QVERIFY(InstallEngine::userDataDirectories(install).isEmpty());
        const QString downloads = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                                  + QStringLiteral("/LMScreen/opalyn-updates");
        QVERIFY(QDir().mkpath(downloads));
        QCOMPARE(InstallEngine::userDataDirectories(install), QList<QString>{downloads});

        QDir(m_home + QStringLiteral("/LMShot")).removeRecursively();
        QDir(m_home + QStringLiteral("/Lumaro录屏")).removeRecursively();
        QDir(downloads).removeRecursively();
    }

    void detection_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("running");
        QTest::newRow("LMScreen") << "LMScreen" << true;
        QTest::newRow("LMSCREEN") << "LMSCREEN" << true;
        QTest::newRow("LMScreen2") << "LMScreen2" << false;
        QTest::newRow("LMScreen.bak") << "LMScreen.bak" << false;
    }

    void detection()
    {
        QFETCH(QString, name);
        QFETCH(bool, running);
        m_processes.add(100, name);
        QString found = QStringLiteral("<untouched>");
        QCOMPARE(InstallEngine::isLmScreenRunning(&found), running);
        QCOMPARE(found, running ? name.toLower() : QStringLiteral("<untouched>"));
    }

    void terminationEndsEveryInstanceButTheCaller()
    {
        m_processes.add(100, QStringLiteral("LMScreen"));
        m_processes.add(101, QStringLiteral("bash"));
        m_processes.add(102, QStringLiteral("lmscreen"));
        m_processes.add(4242, QStringLiteral("LMScreen"));
        InstallEngine::terminateLmScreenProcesses(15000, nullptr);
        QCOMPARE(m_processes.stopRequests, (QList<qint64>{100, 102}));
    }

    void terminationSucceedsWhenNoneIsLeft()
    {
        m_processes.add(100, QStringLiteral("LMScreen"));
        m_processes.add(102, QStringLiteral("LMScreen"));
        QString error = QStringLiteral("<untouched>");
        QVERIFY(InstallEngine::terminateLmScreenProcesses(15000, &error));
        QCOMPARE(error, QStringLiteral("<untouched>"));
        QCOMPARE(m_processes.elapsedMs, 0);
    }

    void instanceThatCannotBeEndedFailsAfterTheTimeout()
    {
        m_processes.add(100, QStringLiteral("LMScreen"), false);
        QString error;
        QVERIFY(!InstallEngine::terminateLmScreenProcesses(15000, &error));
        QCOMPARE(error, QStringLiteral("Couldn't close the running LMScreen."));
        QCOMPARE(m_processes.elapsedMs, 15000);

        m_processes.elapsedMs = 0;
        QVERIFY(!InstallEngine::terminateLmScreenProcesses(0, nullptr));
        QCOMPARE(m_processes.elapsedMs, 0);
    }

    void noProcessListMeansNotRunningButNoTermination()
    {
        m_processes.snapshotFails = true;
        QVERIFY(!InstallEngine::isLmScreenRunning(nullptr));
        QString error;
        QVERIFY(!InstallEngine::terminateLmScreenProcesses(15000, &error));
        QCOMPARE(error, QStringLiteral("Couldn't list running processes."));
    }

    void uninstallWithoutAFolderFailsBeforeAnyProgress()
    {
        int calls = 0;
        UninstallOptions options;
        options.progress = [&calls](int, int, const QString&) { ++calls; };
        const InstallResult result = InstallEngine::uninstall(options);
        QVERIFY(!result.ok);
        QCOMPARE(result.errorMessage, QStringLiteral("The install folder was not found."));
        QCOMPARE(calls, 0);
    }

    void uninstallRemovesEverythingAndChosenExtras()
    {
        const QString dir = fakeInstallation(QStringLiteral("full/LMScreen"));
        const QString downloads = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                                  + QStringLiteral("/LMScreen/opalyn-updates");
        const QString factoryShots = m_home + QStringLiteral("/LMShot");
        const QString factoryRecordings = m_home + QStringLiteral("/LMCapture");
        QVERIFY(writeFile(downloads + QStringLiteral("/setup.bin")));
        QVERIFY(writeFile(factoryShots + QStringLiteral("/a.png")));
        QVERIFY(writeFile(factoryRecordings + QStringLiteral("/a.webm")));
        {
            // The configured folder equals the install folder: skipped, not deleted twice.
            QSettings ini(dir + QStringLiteral("/config/screenshot.ini"), QSettings::IniFormat);
            ini.setValue(QStringLiteral("export/defaultScreenshotDirectory"), QString(dir.toUpper() + QLatin1Char('/')));
        }
        m_processes.add(100, QStringLiteral("LMScreen"));

        QList<ProgressStep> steps;
        UninstallOptions options;
        options.installDir = dir;
        options.deleteScreenshots = true;
        options.deleteUserData = true;
        options.progress = [&steps](int step, int total, const QString& text) { steps.append({step, total, text}); };
        const InstallResult result = InstallEngine::uninstall(options);
        QVERIFY2(result.ok, qPrintable(result.errorMessage));
        QVERIFY(result.errorMessage.isEmpty());

        QVERIFY(m_processes.processes.isEmpty());
        QVERIFY(!QFileInfo::exists(dir));
        QVERIFY(!QFileInfo::exists(downloads));
        QVERIFY(!QFileInfo::exists(factoryShots));
        QVERIFY(QFileInfo::exists(factoryRecordings));
        QVERIFY(!QFileInfo::exists(WinShellUtil::applicationsDirectory() + QStringLiteral("/LMScreen")));
        QVERIFY(!QFileInfo::exists(WinShellUtil::desktopDirectory() + QStringLiteral("/LMScreen.desktop")));
        QVERIFY(!QFileInfo::exists(WinShellUtil::autoStartFilePath()));
        QVERIFY(!m_registry.value(Hive::CurrentUser, WinShellUtil::runRegistryKey(), QStringLiteral("LMKTOpalyn")).isValid());
        QVERIFY(InstallEngine::installedDirectoryFromRegistry().isEmpty());

        QStringList texts;
        for (const ProgressStep& step : steps) {
            QCOMPARE(step.total, 5);
            texts << QString::number(step.step) + QLatin1Char(' ') + step.text;
        }
        QCOMPARE(texts, (QStringList{
                            QStringLiteral("0 Closing the app…"),
                            QStringLiteral("1 Removing shortcuts…"),
                            QStringLiteral("2 Removing program files…"),
                            QStringLiteral("3 Cleaning extra data…"),
                            QStringLiteral("3 Deleting: ") + downloads,
                            QStringLiteral("3 Deleting: ") + factoryShots,
                            QStringLiteral("4 Cleaning registry entries…"),
                            QStringLiteral("5 Uninstall complete"),
                        }));
        QDir(factoryRecordings).removeRecursively();
    }

    void uninstallThatCannotEndTheProgramTouchesNothing()
    {
        const QString dir = fakeInstallation(QStringLiteral("busy/LMScreen"));
        m_processes.add(100, QStringLiteral("LMScreen"), false);
        UninstallOptions options;
        options.installDir = dir;
        const InstallResult result = InstallEngine::uninstall(options);
        QVERIFY(!result.ok);
        QCOMPARE(result.errorMessage, QStringLiteral("Couldn't close the running LMScreen."));
        QVERIFY(QFileInfo::exists(dir + QStringLiteral("/LMScreen")));
        QCOMPARE(InstallEngine::installedDirectoryFromRegistry(), dir);
    }

    void uninstallEntryThatCannotBeRemovedFailsAtTheEnd()
    {
        const QString dir = fakeInstallation(QStringLiteral("stuck/LMScreen"));
        m_registry.readOnly = true;
        UninstallOptions options;
        options.installDir = dir;
        const InstallResult result = InstallEngine::uninstall(options);
        QVERIFY(!result.ok);
        QCOMPARE(result.errorMessage, QStringLiteral("Couldn't delete the uninstall registry key."));
        QVERIFY(!QFileInfo::exists(dir));
    }

    void installRefusesWhileTheProgramRuns()
    {
        m_processes.add(100, QStringLiteral("LMScreen"));
        InstallOptions options;
        options.installDir = path(QStringLiteral("refused/LMScreen"));
        const InstallResult result = InstallEngine::install(options);
        QVERIFY(!result.ok);
        // The test binary's folder has no payload; either way nothing may be written.
        QVERIFY(!QFileInfo::exists(options.installDir));
        QVERIFY(InstallEngine::installedDirectoryFromRegistry().isEmpty());
    }

    void silentUpgradeThatCannotEndTheProgramExitsWith2()
    {
        m_processes.add(100, QStringLiteral("LMScreen"), false);
        const QString dir = path(QStringLiteral("upgrade/LMScreen"));
        const int code = SetupEntry::runUpgradeMode(
            {QStringLiteral("lmScreenSetup"), QStringLiteral("--upgrade"), QStringLiteral("--silent"),
             QStringLiteral("--launch"), QStringLiteral("--dir"), dir},
            true);
        QCOMPARE(code, 2);
        QVERIFY(!QFileInfo::exists(dir));
        QVERIFY(!QFileInfo::exists(upgradeCompletedMarkerPath(dir)));
    }

    void upgradeMarker()
    {
        const QString dir = path(QStringLiteral("marker"));
        writeUpgradeCompletedMarker(dir);
        const QSettings marker(dir + QStringLiteral("/config/upgrade-completed.ini"), QSettings::IniFormat);
        QCOMPARE(marker.value(QStringLiteral("upgrade/version")).toString(), QStringLiteral("1.0.5"));
        clearUpgradeCompletedMarker(dir);
        QVERIFY(!QFileInfo::exists(upgradeCompletedMarkerPath(dir)));
    }

    void upgradeDirectoryFallsBackToEntryThenDefault()
    {
        const QStringList noDir{QStringLiteral("lmScreenSetup"), QStringLiteral("--upgrade")};
        QCOMPARE(upgradeDirectory(noDir), InstallEngine::defaultInstallDirectory());
        QVERIFY(InstallEngine::defaultInstallDirectory().endsWith(QLatin1String("/Programs/LMScreen")));
        QVERIFY(m_registry.setValue(Hive::CurrentUser, WinShellUtil::uninstallRegistryKey(),
                                    QStringLiteral("InstallLocation"), QStringLiteral("/opt/LM")));
        QCOMPARE(upgradeDirectory(noDir), QStringLiteral("/opt/LM"));
        QCOMPARE(upgradeDirectory(noDir + QStringList{QStringLiteral("--dir=/x")}), QStringLiteral("/x"));
    }
};

QTEST_GUILESS_MAIN(tst_InstallEngine)
#include "tst_InstallEngine.moc"
