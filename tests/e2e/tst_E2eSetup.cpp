// The real installer, windowed, on a private X desktop: a user goes through the setup wizard
// with the keyboard into a private HOME, the program starts, and the uninstall window opened by
// the menu entry's command removes exactly what was installed. Screenshots of each window go to
// the build folder (e2e-shots/) for a person to look at.

#include "E2eDesktop.h"
#include "DesktopEntryReader.h"

#include <platform/linux/IniRegistryStore.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTest>

namespace {

bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QStringList tree(const QString& dir)
{
    QStringList entries;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(dir).relativeFilePath(it.next());
    entries.sort();
    return entries;
}

// The uninstall entry as the installer keeps it for this user.
QString registryValue(const QString& root, const QString& name)
{
    const IniRegistryStore store(root + QStringLiteral("/config/opalyn/registry.ini"), QString());
    return store
        .value(RegistryStore::Hive::CurrentUser,
               QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\lmScreen"), name)
        .toString();
}

} // namespace

class tst_E2eSetup : public QObject
{
    Q_OBJECT

    QString m_shots;

    // The first viewable top-level window whose title begins with `name`, of any process (Qt adds
    // the application display name to titles that differ from it).
    static quint32 waitForWindowNamed(E2eDesktop& desktop, const QByteArray& name, int timeoutMs = 20000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            for (const E2eDesktop::Window& window : desktop.windows()) {
                if (window.viewable && window.name.startsWith(name) && window.geometry.width() > 300)
                    return window.id;
            }
            QTest::qWait(100);
        }
        return 0;
    }

    void shoot(E2eDesktop& desktop, const QString& name)
    {
        // The window has painted its new page by the time the screen is read twice alike.
        QImage last;
        for (int i = 0; i < 20; ++i) {
            QTest::qWait(150);
            const QImage now = desktop.grabScreen();
            if (now == last)
                break;
            last = now;
        }
        last.save(m_shots + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

private slots:
    void initTestCase()
    {
        m_shots = qEnvironmentVariable("LM_BUILD_BIN_DIR") + QStringLiteral("/../e2e-shots");
        QDir().mkpath(m_shots);
    }

    void installWithTheWizardThenUninstallFromTheMenu()
    {
        E2eDesktop desktop;
        QVERIFY2(desktop.start(), qPrintable(desktop.errorString()));
        const QString home = desktop.homePath();
        const QString root = QFileInfo(home).absolutePath();

        // The package a user unpacks: the installer and its payload.
        const QString bin = qEnvironmentVariable("LM_BUILD_BIN_DIR");
        const QString package = root + QStringLiteral("/package");
        QVERIFY(QDir().mkpath(package + QStringLiteral("/payload")));
        QVERIFY(QFile::copy(bin + QStringLiteral("/lmScreenSetup"), package + QStringLiteral("/lmScreenSetup")));
        QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/fake_LMScreen"),
                            package + QStringLiteral("/payload/LMScreen")));
        QVERIFY(writeFile(package + QStringLiteral("/payload/lib/data.txt"), "data"));

        QProcessEnvironment extra;
        extra.insert(QStringLiteral("XDG_DESKTOP_DIR"), home + QStringLiteral("/Desktop"));
        extra.insert(QStringLiteral("TMPDIR"), root + QStringLiteral("/tmp"));
        QDir().mkpath(root + QStringLiteral("/tmp"));
        // Only programs inside this test's folder are the installer's to end.
        extra.insert(QStringLiteral("OPALYN_CI_TEST_ROOT"), root);
        extra.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        extra.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        extra.insert(QStringLiteral("LANGUAGE"), QString());

        // Double-clicked: no arguments.
        QProcess* setup = desktop.startProgram(package + QStringLiteral("/lmScreenSetup"), {}, extra);
        const quint32 wizard = waitForWindowNamed(desktop, "LMScreen 1.0.5 Setup");
        QVERIFY2(wizard, desktop.output(setup).constData());
        desktop.xdotool({"windowactivate", "--sync", QString::number(wizard)});
        shoot(desktop, QStringLiteral("setup-1-folder"));

        // Next (the default button) to the confirmation, Next again to install.
        desktop.xdotool({"key", "Return"});
        shoot(desktop, QStringLiteral("setup-2-confirm"));
        desktop.xdotool({"key", "Return"});
        const QString dir = root + QStringLiteral("/data/Programs/LMScreen");
        QTRY_VERIFY_WITH_TIMEOUT(!registryValue(root, QStringLiteral("InstallLocation")).isEmpty(), 30000);
        QCOMPARE(registryValue(root, QStringLiteral("InstallLocation")), dir);
        shoot(desktop, QStringLiteral("setup-3-finished"));

        // Finish, with the launch and auto-start boxes ticked.
        desktop.xdotool({"key", "Return"});
        QVERIFY2(setup->waitForFinished(20000), desktop.output(setup).constData());
        QCOMPARE(setup->exitStatus(), QProcess::NormalExit);
        QCOMPARE(setup->exitCode(), 0);

        QVERIFY(QFileInfo(dir + QStringLiteral("/LMScreen")).isExecutable());
        QCOMPARE(QFile(dir + QStringLiteral("/lib/data.txt")).size(), 4);
        const QString menuEntry = root + QStringLiteral("/data/applications/LMScreen/LMScreen.desktop");
        const QString uninstallEntry = root + QStringLiteral("/data/applications/LMScreen/Uninstall LMScreen.desktop");
        QVERIFY(QFileInfo::exists(menuEntry));
        QVERIFY(QFileInfo::exists(uninstallEntry));
        QVERIFY(QFileInfo::exists(home + QStringLiteral("/Desktop/LMScreen.desktop")));
        QVERIFY(!QDir(root + QStringLiteral("/config/autostart")).isEmpty(QDir::Files));
        QCOMPARE(registryValue(root, QStringLiteral("UninstallString")),
                 QStringLiteral("\"%1/Uninstall\" --uninstall").arg(dir));
        // The program was started by Finish.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(dir + QStringLiteral("/fake-lmscreen.log")), 10000);

        // An update hands over to the installer: the upgrade window ends the running program and
        // installs over the folder.
        QProcess* upgrade = desktop.startProgram(
            package + QStringLiteral("/lmScreenSetup"),
            {QStringLiteral("--upgrade"), QStringLiteral("--no-launch"), QStringLiteral("--dir"), dir}, extra);
        const quint32 updater = waitForWindowNamed(desktop, "Upgrade complete");
        QVERIFY2(updater, desktop.output(upgrade).constData());
        desktop.xdotool({"windowactivate", "--sync", QString::number(updater)});
        shoot(desktop, QStringLiteral("upgrade-1-finished"));
        desktop.xdotool({"key", "Return"});
        QVERIFY2(upgrade->waitForFinished(20000), desktop.output(upgrade).constData());
        QCOMPARE(upgrade->exitCode(), 0);
        QTRY_VERIFY(QFile::exists(dir + QStringLiteral("/config/upgrade-completed.ini")));
        {
            QFile log(dir + QStringLiteral("/fake-lmscreen.log"));
            QVERIFY(log.open(QIODevice::ReadOnly));
            QVERIFY(log.readAll().contains("stopped"));
        }

        // The menu's uninstall entry, run as the desktop would.
        QString problem;
        const auto keys = DesktopEntryReader::read(uninstallEntry, &problem);
        const QStringList command = DesktopEntryReader::execArguments(keys.value(QStringLiteral("Exec")), &problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(command, (QStringList{dir + QStringLiteral("/Uninstall"), QStringLiteral("--uninstall")}));
        QProcess* first = desktop.startProgram(command.first(), command.mid(1), extra);
        // It hands over to its temporary copy and ends; the copy shows the window.
        QVERIFY2(first->waitForFinished(20000), desktop.output(first).constData());
        QCOMPARE(first->exitCode(), 0);
        const quint32 uninstaller = waitForWindowNamed(desktop, "LMScreen Uninstaller 1.0.5");
        QVERIFY2(uninstaller, desktop.output(first).constData());
        desktop.xdotool({"windowactivate", "--sync", QString::number(uninstaller)});
        shoot(desktop, QStringLiteral("uninstall-1-confirm"));
        // Cancel has the focus; the next button is Uninstall.
        desktop.xdotool({"key", "Tab", "space"});
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(dir + QStringLiteral("/LMScreen")), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(registryValue(root, QStringLiteral("InstallLocation")).isEmpty(), 30000);
        shoot(desktop, QStringLiteral("uninstall-2-finished"));

        // Exactly what was installed is gone; the program's own log stays, as it is not ours.
        QCOMPARE(tree(dir), QStringList{QStringLiteral("fake-lmscreen.log")});
        QVERIFY(!QFileInfo::exists(root + QStringLiteral("/data/applications/LMScreen")));
        QVERIFY(!QFileInfo::exists(home + QStringLiteral("/Desktop/LMScreen.desktop")));
        QVERIFY(QDir(root + QStringLiteral("/config/autostart")).isEmpty(QDir::Files));

        // OK closes the window; the copy removes its own folder.
        desktop.xdotool({"key", "Return"});
        QTRY_VERIFY_WITH_TIMEOUT(
            QDir(root + QStringLiteral("/tmp")).entryList({QStringLiteral("lmScreen-uninstall-*")}, QDir::Dirs).isEmpty(),
            20000);
        QTRY_VERIFY_WITH_TIMEOUT(!waitForWindowNamed(desktop, "LMScreen Uninstaller 1.0.5", 200), 10000);
    }
};

QTEST_GUILESS_MAIN(tst_E2eSetup)
#include "tst_E2eSetup.moc"
