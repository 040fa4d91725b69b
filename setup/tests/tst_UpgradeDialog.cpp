// The upgrade window offscreen: it ends the running program and installs on its work thread,
// cannot be closed before the outcome shows, and exits with 0, 1 or 2.
#include "InstallerTestHome.h"

#include "SetupLanguage.h"
#include "UpgradeDialog.h"
#include "UpgradeMode.h"

#include <QCheckBox>
#include <QLockFile>
#include <QPushButton>
#include <QTest>

using namespace lmScreenSetup;

// Each case points an UpgradeDialog at its own folder in the test home, shows it, calls
// startUpgradeWork and then polls isFinished. The polling macros keep the event loop turning,
// which lets the dialog take in the worker's result, so a plain blocking wait would not do here.
class tst_UpgradeDialog : public QObject
{
    Q_OBJECT

    InstallerTestHome m_home;

private slots:
    void initTestCase()
    {
        // The cases compare titles and messages with literal English text, so the language is
        // fixed before any dialog is built.
        setSetupUiLanguageOverride(QStringLiteral("en"));
        QVERIFY(m_home.setUp());
    }

    void init() { m_home.reset(); }
    void cleanup() { m_home.tearDown(); }

    void upgradeSucceeds_data()
    {
        QTest::addColumn<bool>("launchByDefault");
        // The tag doubles as the install folder's name, giving Programs/launch and
        // Programs/--no-launch, so the two rows never share files or a marker.
        QTest::newRow("launch") << true;
        QTest::newRow("--no-launch") << false;
    }

    void upgradeSucceeds()
    {
        QFETCH(bool, launchByDefault);
        const QString dir = m_home.home(QStringLiteral("Programs/") + QLatin1String(QTest::currentDataTag()));
        // Process 100 runs from the folder being upgraded and 101 from another one. The stop
        // requests must end up as exactly {100}, which shows that programs are chosen by path and
        // not by file name.
        m_home.processes.addProgram(100, dir + QStringLiteral("/LMScreen"));
        // The user's other installation runs on.
        m_home.processes.addProgram(101, m_home.home(QStringLiteral("Other/LMScreen/LMScreen")));
        UpgradeDialog dialog(dir, launchByDefault);
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Upgrade LMScreen"));
        dialog.startUpgradeWork();
        QTRY_VERIFY_WITH_TIMEOUT(dialog.isFinished(), 20000);
        QCOMPARE(dialog.exitCode(), 0);
        QCOMPARE(m_home.processes.stopRequests, QList<qint64>{100});
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Upgrade complete"));
        QCOMPARE(dialog.resultTitle(), QStringLiteral("Upgrade successful"));
        QCOMPARE(dialog.resultDetail(),
                 QStringLiteral("LMScreen was upgraded to 1.0.5.\n\nInstall folder:\n") + dir);
        QCOMPARE(dialog.launchOffered(), launchByDefault);
        QVERIFY(dialog.findChild<QCheckBox*>()->isVisible());
        // The marker is already there when the result shows. What becomes of it depends on the
        // button click below, so this has to be checked before the click.
        QVERIFY(QFileInfo::exists(upgradeCompletedMarkerPath(dir)));
        QCOMPARE(InstallerTestHome::readFile(dir + QStringLiteral("/lib/data.txt")), QByteArray("data"));

        dialog.findChild<QPushButton*>()->click();
        QVERIFY(!dialog.isVisible());
        if (launchByDefault) {
            // Started by the installer itself: no notice for the program to show.
            QVERIFY(!QFileInfo::exists(upgradeCompletedMarkerPath(dir)));
            // The program runs as a separate process and leaves launched.txt some time after the
            // click, hence the polling.
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(dir + QStringLiteral("/launched.txt")), 10000);
        } else {
            QVERIFY(QFileInfo::exists(upgradeCompletedMarkerPath(dir)));
            // An absence cannot be polled for, so a wrongly started program gets a moment to leave
            // its file first.
            QTest::qWait(200);
            QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/launched.txt")));
        }
    }

    void programThatCannotBeEndedExitsWith2()
    {
        const QString dir = m_home.home(QStringLiteral("Stuck/LMScreen"));
        // The last argument makes this a process that does not end when asked to.
        m_home.processes.addProgram(100, dir + QStringLiteral("/LMScreen"), false);
        UpgradeDialog dialog(dir, true);
        dialog.show();
        dialog.startUpgradeWork();
        QTRY_VERIFY_WITH_TIMEOUT(dialog.isFinished(), 20000);
        QCOMPARE(dialog.exitCode(), 2);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Upgrade failed"));
        QCOMPARE(dialog.resultTitle(), QStringLiteral("The upgrade did not start"));
        QCOMPARE(dialog.resultDetail(), QStringLiteral("Couldn't close the running LMScreen."));
        QVERIFY(!dialog.findChild<QCheckBox*>()->isVisible());
        // The folder was never created, so ending the program comes before any file is installed.
        // That is what sets code 2 apart from code 1, where the install itself failed.
        QVERIFY(!QFileInfo::exists(dir));
        // Closing the window after the outcome starts nothing and keeps the code.
        QVERIFY(dialog.close());
        QCOMPARE(dialog.exitCode(), 2);
    }

    void failedInstallExitsWith1AndSaysWhy()
    {
        const QString dir = m_home.home(QStringLiteral("Broken/LMScreen"));
        // The payload folder is not put back here, although the next case needs a working package;
        // that rests with cleanup and init.
        InstallEngine::setPayloadDirectoryOverride(m_home.path(QStringLiteral("package/gone")));
        UpgradeDialog dialog(dir, true);
        dialog.show();
        dialog.startUpgradeWork();
        QTRY_VERIFY_WITH_TIMEOUT(dialog.isFinished(), 20000);
        QCOMPARE(dialog.exitCode(), 1);
        QCOMPARE(dialog.resultTitle(), QStringLiteral("Upgrade failed"));
        QVERIFY(!dialog.resultDetail().isEmpty());
        QVERIFY(!dialog.findChild<QCheckBox*>()->isVisible());
        QVERIFY(!QFileInfo::exists(upgradeCompletedMarkerPath(dir)));
    }

    void cannotBeClosedWhileItWorks()
    {
        const QString dir = m_home.home(QStringLiteral("Waiting/LMScreen"));
        // Holding the install lock keeps the worker waiting, so the dialog stays in its working
        // state for as long as the checks need, without depending on timing.
        QLockFile other(lmScreenSetup::InstallLock::lockFilePath());
        QVERIFY(other.tryLock(0));
        UpgradeDialog dialog(dir, true);
        dialog.show();
        dialog.startUpgradeWork();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Upgrading"));
        // Three ways out are tried: the Escape key, close() and a direct reject(). All must leave
        // the window visible and the work unfinished.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.close());
        dialog.reject();
        QVERIFY(dialog.isVisible());
        QVERIFY(!dialog.isFinished());
        // Releasing the lock lets the install go on. Code 0 then shows that neither the wait nor
        // the refused attempts to close spoiled the upgrade.
        other.unlock();
        QTRY_VERIFY_WITH_TIMEOUT(dialog.isFinished(), 20000);
        QCOMPARE(dialog.exitCode(), 0);
    }
};

QTEST_MAIN(tst_UpgradeDialog)
#include "tst_UpgradeDialog.moc"
