// The whole update, as a user meets it: a program installed from the single-file package the
// build makes (in a private HOME) checks the loopback update server, downloads the package it
// offers, verifies it and, when the user presses Enter on the update window, hands over to it.
// The installer upgrades the installation and starts the new program, which says it was
// updated. A package that fails (cut short, or carrying the wrong payload) ends with the old
// program running again and saying why, in the user's language. Screenshots go to the build
// folder (e2e-shots/).

#include "E2eDesktop.h"
#include "InstallerTestFiles.h"
#include "PayloadArchive.h"

#include "support/LoopbackApiServer.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

namespace {

const QString kCheckPath = QStringLiteral("/api/v1/front/app/check_update");

// The processes running `program`, by their executable.
QList<qint64> processesOf(const QString& program)
{
    QList<qint64> found;
    const QString wanted = QFileInfo(program).canonicalFilePath();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == wanted)
            found << pid;
    }
    return found;
}

QStringList commandLineOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList arguments;
    for (const QByteArray& part : file.readAll().split('\0')) {
        if (!part.isEmpty())
            arguments << QString::fromUtf8(part);
    }
    return arguments;
}

// Programs the installer started are not the desktop's: they are ended here, by their id.
struct StartedElsewhere
{
    QList<qint64> pids;
    ~StartedElsewhere()
    {
        for (const qint64 pid : pids) {
            ::kill(pid_t(pid), SIGTERM);
            for (int i = 0; i < 50 && ::kill(pid_t(pid), 0) == 0; ++i)
                QTest::qWait(100);
            ::kill(pid_t(pid), SIGKILL);
        }
    }
};

} // namespace

class tst_E2eUpdate : public QObject, private InstallerTestFiles
{
    Q_OBJECT

    QString m_shots;
    QByteArray m_package;

    struct Installation
    {
        QString root;
        QString dir;
        QProcessEnvironment environment;
    };

    void shoot(E2eDesktop& desktop, const QString& name)
    {
        desktop.grabStillScreen().save(m_shots + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    // Installs the build's package silently into the desktop's private HOME, as a user would
    // have it before the update, with automatic upgrades on and the UI language `language`.
    bool install(E2eDesktop& desktop, LoopbackApiServer& server, const QString& language, Installation* out)
    {
        const QString home = desktop.homePath();
        out->root = QFileInfo(home).absolutePath();
        out->dir = out->root + QStringLiteral("/data/Programs/LMScreen");
        QDir().mkpath(out->root + QStringLiteral("/tmp"));
        QProcessEnvironment& extra = out->environment;
        extra.insert(QStringLiteral("XDG_DESKTOP_DIR"), home + QStringLiteral("/Desktop"));
        extra.insert(QStringLiteral("TMPDIR"), out->root + QStringLiteral("/tmp"));
        // Only programs inside this test's folder are the installer's to end.
        extra.insert(QStringLiteral("OPALYN_CI_TEST_ROOT"), out->root);
        extra.insert(QStringLiteral("OPALYN_API_BASE"), server.apiBase());
        extra.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        extra.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        extra.insert(QStringLiteral("LANGUAGE"), QString());
        extra.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=false;default.debug=true"));

        const QString package = out->root + QStringLiteral("/downloads/lmScreenSetup");
        if (!writeFile(package, m_package) || !QFile::setPermissions(package, QFile::Permissions(0x7700)))
            return false;
        QProcess* setup = desktop.startProgram(package, {QStringLiteral("--silent")}, extra);
        if (!setup->waitForFinished(120000) || setup->exitCode() != 0) {
            qWarning() << "silent install failed:" << desktop.output(setup);
            return false;
        }
        // Automatic upgrades on.
        QSettings settings(out->dir + QStringLiteral("/config/screenshot.ini"), QSettings::IniFormat);
        settings.setValue(QStringLiteral("settings/autoUpgrade"), true);
        settings.setValue(QStringLiteral("settings/language"), language);
        settings.sync();
        return settings.status() == QSettings::NoError;
    }

    // The update server: version 9.9.9, offered as `package`.
    static void offer(LoopbackApiServer& server, const QByteArray& package)
    {
        const QString sha256 =
            QString::fromLatin1(QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex());
        server.routeEnvelope(kCheckPath, 0,
                             {{"app", QJsonObject{{"latestVersion", "9.9.9"},
                                                  {"downloadUrl", server.url("/dl/lmScreenSetup").toString()},
                                                  {"sha256", sha256},
                                                  {"fileSize", double(package.size())}}}});
        server.route(QStringLiteral("/dl/lmScreenSetup"), [package](const LoopbackApiServer::Request&) {
            LoopbackApiServer::Reply reply;
            reply.contentType = "application/octet-stream";
            reply.body = package;
            return reply;
        });
    }

    // Starts the installed program, lets it find the update and download it, and presses Enter
    // on the update window's ready page. Returns the program's process id; 0 on failure.
    qint64 updateFromTheProgram(E2eDesktop& desktop, const Installation& installation, const QString& shot)
    {
        // The daily check, due a few seconds after the start.
        {
            QSettings daily(installation.dir + QStringLiteral("/config/appupdate.ini"), QSettings::IniFormat);
            const QDateTime now = QDateTime::currentDateTime();
            daily.setValue(QStringLiteral("check/lastCheckDate"), now.date().toString(Qt::ISODate));
            daily.setValue(QStringLiteral("check/nextCheckAt"), now.addSecs(12));
        }
        QProcess* old = desktop.startProgram(installation.dir + QStringLiteral("/LMScreen"), {},
                                             installation.environment);
        // The server answers only while this process runs its event loop.
        const bool ready = QTest::qWaitFor(
            [&] {
                return desktop.output(old).contains("[Screenshot] update ready to install: 9.9.9")
                       || old->state() == QProcess::NotRunning;
            },
            90000);
        if (!ready || old->state() == QProcess::NotRunning) {
            qWarning() << "no ready update:" << desktop.output(old).right(4000);
            return 0;
        }
        const qint64 pid = E2eDesktop::processId(old);
        const quint32 window = desktop.waitForVisibleWindow(
            pid, [](const E2eDesktop::Window& w) { return w.geometry.width() >= 400; }, 10000);
        if (!window)
            return 0;
        desktop.xdotool({"windowactivate", "--sync", QString::number(window)});
        shoot(desktop, shot);
        desktop.xdotool({"key", "Return"});
        // The program hands over and ends.
        if (!QTest::qWaitFor([old] { return old->state() == QProcess::NotRunning; }, 60000)) {
            qWarning() << "the program did not end:" << desktop.output(old).right(4000);
            return 0;
        }
        return pid;
    }

    // The program the installer started in the installation, once it shows a window; 0 (and the
    // installer's log) when none comes.
    static qint64 waitForRestartedProgram(E2eDesktop& desktop, const Installation& installation, qint64 old)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 90000) {
            for (const qint64 pid : processesOf(installation.dir + QStringLiteral("/LMScreen"))) {
                if (pid != old && desktop.waitForVisibleWindow(pid, [](const E2eDesktop::Window&) { return true; }, 200))
                    return pid;
            }
            QTest::qWait(200);
        }
        qWarning().noquote() << "setup log:\n"
                             << readFile(installation.root + QStringLiteral("/cache/LMScreen/lmScreen-setup.log"));
        return 0;
    }

private slots:
    void initTestCase()
    {
        m_shots = qEnvironmentVariable("LM_BUILD_BIN_DIR") + QStringLiteral("/../e2e-shots");
        QDir().mkpath(m_shots);
        m_package = readFile(QStringLiteral(LM_E2E_PACKAGE));
        QVERIFY2(lmScreenSetup::PayloadArchive::locate(QStringLiteral(LM_E2E_PACKAGE)), LM_E2E_PACKAGE);
    }

    void updateInstallsAndStartsTheNewProgram()
    {
        E2eDesktop desktop;
        QVERIFY2(desktop.start(), qPrintable(desktop.errorString()));
        LoopbackApiServer server;
        QVERIFY(server.listen());
        Installation installation;
        QVERIFY(install(desktop, server, QStringLiteral("en"), &installation));
        const QString dir = installation.dir;
        // The uninstaller is the installer without the payload.
        QVERIFY(QFileInfo(dir + QStringLiteral("/Uninstall")).size() < m_package.size() / 2);
        // A file the update must bring back as the package has it.
        const QByteArray icon = readFile(dir + QStringLiteral("/app.ico"));
        QVERIFY(!icon.isEmpty());
        QVERIFY(writeFile(dir + QStringLiteral("/app.ico"), "stale"));
        offer(server, m_package);

        StartedElsewhere restarted;
        const qint64 old = updateFromTheProgram(desktop, installation, QStringLiteral("update-1-ready-en"));
        QVERIFY(old);
        const qint64 fresh = waitForRestartedProgram(desktop, installation, old);
        QVERIFY2(fresh, "the installer started no program");
        restarted.pids << fresh;

        QCOMPARE(readFile(dir + QStringLiteral("/app.ico")), icon);
        QVERIFY(!commandLineOf(fresh).join(' ').contains(QStringLiteral("--upgrade-failed")));
        // The upgraded program says it was updated, once.
        QVERIFY(desktop.waitForVisibleWindow(
            fresh, [](const E2eDesktop::Window& w) { return w.name.contains("Software Updates"); }, 20000));
        shoot(desktop, QStringLiteral("update-2-upgraded-en"));
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(dir + QStringLiteral("/config/upgrade-completed.ini")), 10000);

        // The download folder is this user's alone, and the installed package is gone from it; the
        // unpacked payload is gone.
        const QString cache = installation.root + QStringLiteral("/cache/LMScreen");
        struct stat info;
        QCOMPARE(::lstat(QFile::encodeName(cache + QStringLiteral("/opalyn-updates")).constData(), &info), 0);
        QCOMPARE(int(info.st_mode & 07777), 0700);
        QCOMPARE(QDir(cache + QStringLiteral("/opalyn-updates"))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList());
        QCOMPARE(QDir(cache + QStringLiteral("/setup-payload")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // A second copy, installed from the package into a folder of another name while the first
    // installation holds the menu and uninstall entries, updates itself: the copy the user runs
    // is replaced in its folder and started again with its own settings and language; the other
    // installation is neither replaced nor started.
    void updatingASecondCopyLeavesTheOtherInstallationAlone()
    {
        E2eDesktop desktop;
        QVERIFY2(desktop.start(), qPrintable(desktop.errorString()));
        LoopbackApiServer server;
        QVERIFY(server.listen());
        Installation first;
        QVERIFY(install(desktop, server, QStringLiteral("de"), &first));
        QVERIFY(writeFile(first.dir + QStringLiteral("/app.ico"), "first installation's"));

        Installation copy = first;
        copy.dir = first.root + QStringLiteral("/Werkzeuge/Bildschirmfoto");
        QProcess* setup = desktop.startProgram(first.root + QStringLiteral("/downloads/lmScreenSetup"),
                                               {QStringLiteral("--silent"), QStringLiteral("--dir"), copy.dir},
                                               copy.environment);
        QVERIFY2(setup->waitForFinished(120000) && setup->exitCode() == 0, qPrintable(desktop.output(setup)));
        QVERIFY(QFileInfo(copy.dir + QStringLiteral("/LMScreen")).isFile());
        const QByteArray icon = readFile(copy.dir + QStringLiteral("/app.ico"));
        QVERIFY(writeFile(copy.dir + QStringLiteral("/app.ico"), "stale"));
        {
            QSettings settings(copy.dir + QStringLiteral("/config/screenshot.ini"), QSettings::IniFormat);
            settings.setValue(QStringLiteral("settings/autoUpgrade"), true);
            settings.setValue(QStringLiteral("settings/language"), QStringLiteral("en"));
        }
        offer(server, m_package);

        StartedElsewhere restarted;
        const qint64 old = updateFromTheProgram(desktop, copy, QStringLiteral("update-copy-1-ready-en"));
        QVERIFY(old);
        const qint64 fresh = waitForRestartedProgram(desktop, copy, old);
        QVERIFY2(fresh, "the installer did not start the copy again");
        restarted.pids << fresh;
        for (const qint64 pid : processesOf(first.dir + QStringLiteral("/LMScreen")))
            restarted.pids << pid;

        // The copy is the new package, and says so in its own language.
        QCOMPARE(readFile(copy.dir + QStringLiteral("/app.ico")), icon);
        QVERIFY(!commandLineOf(fresh).join(' ').contains(QStringLiteral("--upgrade-failed")));
        QVERIFY(desktop.waitForVisibleWindow(
            fresh, [](const E2eDesktop::Window& w) { return w.name.contains("Software Updates"); }, 20000));
        shoot(desktop, QStringLiteral("update-copy-2-upgraded-en"));
        // The first installation: not started, not replaced (its changed file stays), no notice.
        QCOMPARE(processesOf(first.dir + QStringLiteral("/LMScreen")), QList<qint64>());
        QCOMPARE(readFile(first.dir + QStringLiteral("/app.ico")), QByteArray("first installation's"));
        QVERIFY(!QFileInfo::exists(first.dir + QStringLiteral("/config/upgrade-completed.ini")));
    }

    void failedUpdateLeavesTheProgramRunningAndSaysWhy_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("reason");
        QTest::newRow("cut archive, German") << "cut" << "de"
                                             << QStringLiteral("Das Update-Paket ist beschädigt oder unvollständig.");
        QTest::newRow("wrong payload, English") << "wrong payload" << "en"
                                                << QStringLiteral("The update package does not contain the program.");
    }

    void failedUpdateLeavesTheProgramRunningAndSaysWhy()
    {
        QFETCH(QString, damage);
        QFETCH(QString, language);
        QFETCH(QString, reason);
        E2eDesktop desktop;
        QVERIFY2(desktop.start(), qPrintable(desktop.errorString()));
        LoopbackApiServer server;
        QVERIFY(server.listen());
        Installation installation;
        QVERIFY(install(desktop, server, language, &installation));
        const QString dir = installation.dir;
        const QByteArray program = readFile(dir + QStringLiteral("/LMScreen"));

        QByteArray offered;
        if (damage == "cut") {
            // The archive's end and its trailer lost on the way; the digest is the cut file's.
            offered = m_package.left(m_package.size() - 4096);
        } else {
            // A well-formed package whose payload holds no program.
            const QString work = installation.root + QStringLiteral("/wrong");
            QVERIFY(writeFile(work + QStringLiteral("/payload/readme.txt"), "not the program"));
            const std::optional<lmScreenSetup::PayloadArchive::Location> location =
                lmScreenSetup::PayloadArchive::locate(QStringLiteral(LM_E2E_PACKAGE));
            QVERIFY(location);
            QVERIFY(writeFile(work + QStringLiteral("/installer"), m_package.left(location->offset)));
            QString error;
            QVERIFY2(lmScreenSetup::PayloadArchive::write(work + QStringLiteral("/installer"),
                                                          work + QStringLiteral("/payload"), {"readme.txt"},
                                                          work + QStringLiteral("/package"), &error),
                     qPrintable(error));
            offered = readFile(work + QStringLiteral("/package"));
        }
        offer(server, offered);

        StartedElsewhere restarted;
        const qint64 old =
            updateFromTheProgram(desktop, installation, QStringLiteral("update-failed-1-ready-%1").arg(language));
        QVERIFY(old);
        const qint64 fresh = waitForRestartedProgram(desktop, installation, old);
        QVERIFY2(fresh, "the installer did not start the program again");
        restarted.pids << fresh;

        // The old program, unchanged, told why in the user's language.
        QCOMPARE(readFile(dir + QStringLiteral("/LMScreen")), program);
        QVERIFY2(commandLineOf(fresh).contains(QStringLiteral("--upgrade-failed=") + reason),
                 qPrintable(commandLineOf(fresh).join(' ')));
        QVERIFY(desktop.waitForVisibleWindow(
            fresh, [](const E2eDesktop::Window& w) { return w.geometry.width() > 100; }, 20000));
        shoot(desktop, QStringLiteral("update-failed-2-reason-%1").arg(language));
        QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/config/upgrade-completed.ini")));
        QCOMPARE(QDir(installation.root + QStringLiteral("/cache/LMScreen/setup-payload"))
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
    }
};

QTEST_GUILESS_MAIN(tst_E2eUpdate)
#include "tst_E2eUpdate.moc"
