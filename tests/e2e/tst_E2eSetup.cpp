// The real installer, windowed, on a private X desktop: a user goes through the setup wizard
// with the keyboard into a private HOME, the program starts, and the uninstall window opened by
// the menu entry's command removes exactly what was installed. The kit the build assembles is
// installed the same way in one language and uninstalled in another. Screenshots of each window
// go to the build folder (e2e-shots/) for a person to look at.

#include "E2eDesktop.h"
#include "DesktopEntryReader.h"
#include "InstallerTestFiles.h"

#include <platform/linux/IniRegistryStore.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QTest>

#include <csignal>

namespace {

// The uninstall entry as the installer keeps it for this user.
QString registryValue(const QString& root, const QString& name)
{
    const IniRegistryStore store(root + QStringLiteral("/config/opalyn/registry.ini"), QString());
    return store
        .value(RegistryStore::Hive::CurrentUser,
               QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\lmScreen"), name)
        .toString();
}

// The processes of this user whose program file is `program`.
QList<qint64> processesOf(const QString& program)
{
    QList<qint64> found;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        if (number && QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)) == program)
            found << pid;
    }
    return found;
}

} // namespace

class tst_E2eSetup : public QObject, private InstallerTestFiles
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
        desktop.grabStillScreen().save(m_shots + QLatin1Char('/') + name + QStringLiteral(".png"));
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

        // Exactly what was installed is gone; the program's own log stays, as it is not ours, and
        // so do its settings, as the user data was not chosen.
        QCOMPARE(snapshot(dir), (QStringList{QStringLiteral("config"), QStringLiteral("config/screenshot.ini"),
                                             QStringLiteral("fake-lmscreen.log")}));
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

    void kitInstalledInChineseIsRemovedInEnglish()
    {
        // The kit as the build assembles it: the installer beside its payload.
        const QString kit = QStringLiteral(LM_E2E_KIT_DIR);
        for (const char* file : {"lmScreenSetup", "payload/LMScreen", "payload/app.ico", "payload/libVelkit.so.1",
                                 "payload/libCorelith.so.1"})
            QVERIFY2(QFileInfo(kit + QLatin1Char('/') + QLatin1String(file)).isFile(), file);

        E2eDesktop desktop;
        QVERIFY2(desktop.start(), qPrintable(desktop.errorString()));
        const QString home = desktop.homePath();
        const QString root = QFileInfo(home).absolutePath();
        const QString tmp = root + QStringLiteral("/tmp");
        QDir().mkpath(tmp);
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("XDG_DESKTOP_DIR"), home + QStringLiteral("/Desktop"));
        extra.insert(QStringLiteral("TMPDIR"), tmp);
        extra.insert(QStringLiteral("OPALYN_CI_TEST_ROOT"), root);
        extra.insert(QStringLiteral("LANGUAGE"), QString());
        QProcessEnvironment chinese = extra;
        chinese.insert(QStringLiteral("LC_ALL"), QStringLiteral("zh_CN.UTF-8"));
        chinese.insert(QStringLiteral("LANG"), QStringLiteral("zh_CN.UTF-8"));
        QProcessEnvironment english = extra;
        english.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        english.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));

        // A user's own file that no uninstall may take.
        QVERIFY(writeFile(home + QStringLiteral("/Documents/design.psd"), "psd"));

        QProcess* setup = desktop.startProgram(kit + QStringLiteral("/lmScreenSetup"), {}, chinese);
        const quint32 wizard = waitForWindowNamed(desktop, QStringLiteral("Lumaro截图 1.0.5").toUtf8());
        QVERIFY2(wizard, desktop.output(setup).constData());
        desktop.xdotool({"windowactivate", "--sync", QString::number(wizard)});
        shoot(desktop, QStringLiteral("kit-1-folder-zh"));
        desktop.xdotool({"key", "Return"});
        desktop.xdotool({"key", "Return"});
        const QString dir = root + QStringLiteral("/data/Programs/LMScreen");
        QTRY_VERIFY_WITH_TIMEOUT(!registryValue(root, QStringLiteral("InstallLocation")).isEmpty(), 60000);
        shoot(desktop, QStringLiteral("kit-2-finished-zh"));
        // Finish, with the launch and auto-start boxes ticked: the installed program starts.
        desktop.xdotool({"key", "Return"});
        QVERIFY2(setup->waitForFinished(20000), desktop.output(setup).constData());
        QCOMPARE(setup->exitCode(), 0);

        // The installed program finds every library it needs, ours beside it.
        QVERIFY(QFileInfo(dir + QStringLiteral("/libVelkit.so.1")).isFile());
        QProcess ldd;
        ldd.start(QStringLiteral("ldd"), {dir + QStringLiteral("/LMScreen")});
        QVERIFY(ldd.waitForFinished(20000));
        const QByteArray libraries = ldd.readAllStandardOutput();
        QVERIFY2(!libraries.contains("not found"), libraries.constData());

        // Menu, desktop and autostart entries with the Chinese names, each with the theme icon.
        const QString applications = root + QStringLiteral("/data/applications");
        const QStringList menu = filesEndingIn(applications, QStringLiteral(".desktop"));
        QCOMPARE(menu, (QStringList{applications + QStringLiteral("/Lumaro截图/Lumaro截图.desktop"),
                                    applications + QStringLiteral("/Lumaro截图/卸载 Lumaro截图.desktop")}));
        QCOMPARE(filesEndingIn(home + QStringLiteral("/Desktop"), QStringLiteral(".desktop")),
                 QStringList{home + QStringLiteral("/Desktop/Lumaro截图.desktop")});
        QCOMPARE(filesEndingIn(root + QStringLiteral("/config/autostart"), QStringLiteral(".desktop")).size(), 1);
        QString uninstallEntry;
        for (const QString& entry : menu + filesEndingIn(home + QStringLiteral("/Desktop"), QStringLiteral(".desktop"))
                 + filesEndingIn(root + QStringLiteral("/config/autostart"), QStringLiteral(".desktop"))) {
            QString problem;
            const auto keys = DesktopEntryReader::read(entry, &problem);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            QCOMPARE(keys.value(QStringLiteral("Icon")), QStringLiteral("lmscreen"));
            QVERIFY2(!keys.value(QStringLiteral("Categories")).isEmpty(), qPrintable(entry));
            if (keys.value(QStringLiteral("Exec")).contains(QStringLiteral("--uninstall")))
                uninstallEntry = entry;
        }
        const QString icons = root + QStringLiteral("/data/icons/hicolor");
        const QStringList iconFiles = filesEndingIn(icons, QStringLiteral("/apps/lmscreen.png"));
        QVERIFY2(iconFiles.contains(icons + QStringLiteral("/48x48/apps/lmscreen.png")), qPrintable(iconFiles.join(' ')));
        QCOMPARE(QImage(icons + QStringLiteral("/48x48/apps/lmscreen.png")).size(), QSize(48, 48));
        QVERIFY(writeFile(dir + QStringLiteral("/notes.txt"), "mine"));

        // The menu's uninstall entry, run in English as the desktop would.
        QString problem;
        const auto keys = DesktopEntryReader::read(uninstallEntry, &problem);
        const QStringList command = DesktopEntryReader::execArguments(keys.value(QStringLiteral("Exec")), &problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        auto openUninstallWindow = [&]() -> quint32 {
            QProcess* first = desktop.startProgram(command.first(), command.mid(1), english);
            if (!first->waitForFinished(20000) || first->exitCode() != 0)
                return 0;
            const quint32 window = waitForWindowNamed(desktop, "LMScreen Uninstaller 1.0.5");
            if (window)
                desktop.xdotool({"windowactivate", "--sync", QString::number(window)});
            return window;
        };
        auto temporaryCopies = [&tmp] {
            return QDir(tmp).entryList({QStringLiteral("lmScreen-uninstall-*")}, QDir::Dirs | QDir::Hidden);
        };

        // Cancelled: nothing is removed, and the temporary copy of the uninstaller goes too.
        QVERIFY(openUninstallWindow());
        QCOMPARE(temporaryCopies().size(), 1);
        shoot(desktop, QStringLiteral("kit-3-uninstall-en"));
        desktop.xdotool({"key", "Escape"});
        QTRY_VERIFY_WITH_TIMEOUT(temporaryCopies().isEmpty(), 20000);
        QVERIFY(QFileInfo::exists(dir + QStringLiteral("/LMScreen")));
        QCOMPARE(filesEndingIn(applications, QStringLiteral(".desktop")), menu);

        // Uninstalled: Cancel has the focus; the next button is Uninstall.
        QVERIFY(openUninstallWindow());
        desktop.xdotool({"key", "Tab", "space"});
        QTRY_VERIFY_WITH_TIMEOUT(registryValue(root, QStringLiteral("InstallLocation")).isEmpty(), 60000);
        shoot(desktop, QStringLiteral("kit-4-uninstalled-en"));
        desktop.xdotool({"key", "Return"});
        QTRY_VERIFY_WITH_TIMEOUT(temporaryCopies().isEmpty(), 20000);

        // No entry is left anywhere, nor the icon; the user's files and settings stay.
        QCOMPARE(filesEndingIn(applications, QStringLiteral(".desktop")), QStringList());
        QCOMPARE(filesEndingIn(home + QStringLiteral("/Desktop"), QStringLiteral(".desktop")), QStringList());
        QCOMPARE(filesEndingIn(root + QStringLiteral("/config/autostart"), QStringLiteral(".desktop")), QStringList());
        QVERIFY(!QFileInfo::exists(applications + QStringLiteral("/Lumaro截图")));
        QCOMPARE(filesEndingIn(icons, QStringLiteral(".png")), QStringList());
        QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/LMScreen")));
        QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/libVelkit.so.1")));
        QCOMPARE(QFile(dir + QStringLiteral("/notes.txt")).size(), 4);
        QVERIFY(QFileInfo(dir + QStringLiteral("/config/screenshot.ini")).isFile());
        QCOMPARE(QFile(home + QStringLiteral("/Documents/design.psd")).size(), 3);
    }

    // The program runs once per user: with a copy of it running from another folder, Finish asks,
    // ends that copy, and the program just installed is the one running afterwards.
    void installedProgramReplacesACopyRunningElsewhere()
    {
        const QString kit = QStringLiteral(LM_E2E_KIT_DIR);
        E2eDesktop desktop;
        QVERIFY2(desktop.start(), qPrintable(desktop.errorString()));
        const QString home = desktop.homePath();
        const QString root = QFileInfo(home).absolutePath();
        QDir().mkpath(root + QStringLiteral("/tmp"));
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("XDG_DESKTOP_DIR"), home + QStringLiteral("/Desktop"));
        extra.insert(QStringLiteral("TMPDIR"), root + QStringLiteral("/tmp"));
        extra.insert(QStringLiteral("OPALYN_CI_TEST_ROOT"), root);
        extra.insert(QStringLiteral("OPALYN_API_BASE"), QStringLiteral("http://127.0.0.1:9/api/v1/front"));
        extra.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        extra.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        extra.insert(QStringLiteral("LANGUAGE"), QString());

        // A copy unpacked by hand into a folder of its own, running.
        const QString payload = kit + QStringLiteral("/payload");
        const QString portable = root + QStringLiteral("/portable");
        QDirIterator files(payload, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            const QString relative = QDir(payload).relativeFilePath(file);
            if (relative.startsWith(QLatin1String("ocr/")))
                continue; // not needed to start, and large
            QVERIFY(QDir().mkpath(QFileInfo(portable + QLatin1Char('/') + relative).absolutePath()));
            QVERIFY2(QFile::copy(file, portable + QLatin1Char('/') + relative), qPrintable(relative));
        }
        QProcessEnvironment logged = extra;
        logged.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=false;default.debug=true"));
        QProcess* copy = desktop.startProgram(portable + QStringLiteral("/LMScreen"), {}, logged);
        QVERIFY2(desktop.waitForOutput(copy, "[Screenshot] module started", 30000), desktop.output(copy).constData());

        QProcess* setup = desktop.startProgram(kit + QStringLiteral("/lmScreenSetup"), {}, extra);
        const quint32 wizard = waitForWindowNamed(desktop, "LMScreen 1.0.5 Setup");
        QVERIFY2(wizard, desktop.output(setup).constData());
        desktop.xdotool({"windowactivate", "--sync", QString::number(wizard)});
        // The copy elsewhere does not hold up the install.
        desktop.xdotool({"key", "Return"});
        desktop.xdotool({"key", "Return"});
        const QString dir = root + QStringLiteral("/data/Programs/LMScreen");
        const QString installed = dir + QStringLiteral("/LMScreen");
        // Started detached by the installer, it is not the desktop's to stop.
        const auto stopInstalled = qScopeGuard([&installed] {
            for (const qint64 pid : processesOf(installed))
                ::kill(pid_t(pid), SIGKILL);
        });
        QTRY_VERIFY_WITH_TIMEOUT(!registryValue(root, QStringLiteral("InstallLocation")).isEmpty(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(installed).isExecutable(), 20000);

        // Finish with the launch box ticked: the question names the copy; its default closes it.
        QTest::qWait(500);
        desktop.xdotool({"key", "Return"});
        // The question carries the wizard's title: a second window of that name.
        const auto titled = [&desktop] {
            int count = 0;
            for (const E2eDesktop::Window& window : desktop.windows())
                count += window.viewable && window.name.startsWith("LMScreen 1.0.5 Setup") ? 1 : 0;
            return count;
        };
        QTRY_COMPARE_WITH_TIMEOUT(titled(), 2, 20000);
        shoot(desktop, QStringLiteral("setup-other-copy-question"));
        desktop.xdotool({"key", "Return"});
        QVERIFY2(setup->waitForFinished(30000), desktop.output(setup).constData());
        QCOMPARE(setup->exitCode(), 0);
        QVERIFY2(copy->waitForFinished(20000), desktop.output(copy).constData());

        // The installed program runs, and keeps running: it is the one instance.
        QTRY_VERIFY_WITH_TIMEOUT(!processesOf(installed).isEmpty(), 20000);
        QTest::qWait(3000);
        const QList<qint64> running = processesOf(installed);
        QCOMPARE(running.size(), 1);
        QVERIFY(processesOf(portable + QStringLiteral("/LMScreen")).isEmpty());
        ::kill(pid_t(running.first()), SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(processesOf(installed).isEmpty(), 20000);
    }
};

QTEST_GUILESS_MAIN(tst_E2eSetup)
#include "tst_E2eSetup.moc"
