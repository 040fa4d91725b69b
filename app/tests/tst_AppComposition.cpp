/*
 * Runs the real application composition through start, stop and restart, and checks which parts
 * exist at each stage. Each test builds its own composition, while all of them share one temporary
 * application root set up before the first. The headless switch is read from the environment, so
 * tests set it before starting a composition and the cleanup clears it. Events posted on the bus
 * and a triggered tray action stand in for the outside world.
 */
#include "AppComposition.h"

#include "AppUpdateChecker.h"

#include <RecordingReadyToast.h>
#include <WindowAdmin.h>
#include <contracts/EventTopics.h>
#include <corelith/AppEventBus.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class tst_AppComposition : public QObject
{
    Q_OBJECT

    QTemporaryDir m_appRoot;

private slots:
    void initTestCase()
    {
        // Must be set before the first composition starts, so that its files, such as the update
        // settings checked below, land in the temporary folder.
        qputenv("OPALYN_CI_TEST_APP_ROOT", m_appRoot.path().toUtf8());
        qunsetenv("DISPLAY"); // no global hotkeys on the developer's desktop
    }

    // Runs after every test and every data row, so a headless value cannot leak into the next one.
    void cleanup() { qunsetenv("OPALYN_RECORDER_HEADLESS_CI"); }

    void startsOnceAndStopsCleanly()
    {
        AppComposition composition;
        // The bus exists only between start and stop: null here, set after start, null again after
        // stop.
        QVERIFY(!composition.eventBus());
        QVERIFY(composition.start([] {}));
        AppEventBus* bus = composition.eventBus();
        QVERIFY(bus);
        QVERIFY(composition.screenDetect());
        QVERIFY(composition.start([] {}));
        QCOMPARE(composition.eventBus(), bus); // nothing created the second time

        // The update checker runs its daily schedule from the start.
        AppUpdateChecker* checker = composition.appUpdateChecker();
        QVERIFY(checker);
        QVERIFY(QFileInfo::exists(m_appRoot.filePath("config/appupdate.ini")));

        composition.stop();
        QVERIFY(!composition.eventBus());
        QVERIFY(!composition.appUpdateChecker());
        QVERIFY(!composition.screenDetect());
        QVERIFY(!composition.isStarted());
        // A repeated stop must do no harm.
        composition.stop();
        QVERIFY(composition.start([] {})); // may start again after a stop
    }

    void desktopModulesFollowTheHeadlessSwitch_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("desktop");
        // The null value marks the row where the variable stays unset; the other rows show that
        // "1" alone switches the desktop modules off.
        QTest::newRow("unset") << QByteArray() << true;
        QTest::newRow("1 is headless") << QByteArray("1") << false;
        QTest::newRow("2 is a normal run") << QByteArray("2") << true;
        QTest::newRow("yes is a normal run") << QByteArray("yes") << true;
    }

    void desktopModulesFollowTheHeadlessSwitch()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, desktop);
        if (!value.isNull())
            qputenv("OPALYN_RECORDER_HEADLESS_CI", value);
        AppComposition composition;
        QVERIFY(composition.start([] {}));
        // Both window admins must follow the switch together, and with it on nothing subscribes to
        // the bus.
        QCOMPARE(composition.screenshotWindowAdmin() != nullptr, desktop);
        QCOMPARE(composition.recorderWindowAdmin() != nullptr, desktop);
        // Screenshot: ready, processing, failed, already running; recorder: start and stop requests,
        // a kept recording's save, discard and search again.
        QCOMPARE(composition.eventBus()->subscriptionCount(), desktop ? 10 : 0);
        composition.stop();
        QVERIFY(!composition.screenshotWindowAdmin());
        QVERIFY(!composition.recorderWindowAdmin());
    }

    void secondInstanceNoticeReachesTheToast()
    {
        AppComposition composition;
        QVERIFY(composition.start([] {}));
        WindowAdmin* admin = composition.screenshotWindowAdmin();
        QVERIFY(admin);
        // What the entry function posts when a second start reports itself.
        composition.eventBus()->postEvent(Event(RecorderTopic::AlreadyRunningTopic));
        // The toast may not exist yet when the event is posted, so the pointer is tested before
        // its visibility, repeatedly until the wait times out.
        QTRY_VERIFY(admin->recordingReadyToast() && admin->recordingReadyToast()->isVisible());
        QCOMPARE(admin->recordingReadyToast()->mode(), RecordingReadyToast::AppAlreadyRunning);
    }

    void trayQuitCallsTheQuitCallbackOnce()
    {
        int quits = 0;
        AppComposition composition;
        QVERIFY(composition.start([&quits] { ++quits; }));
        QMenu* menu = nullptr;
        // The tray menu has no accessor here, so it is found by object name among the top-level
        // widgets.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String("screenshotTrayMenu"))
                menu = qobject_cast<QMenu*>(widget);
        }
        QVERIFY(menu);
        // Relies on quit being the last entry of the menu.
        QAction* quit = menu->actions().last();
        quit->trigger();
        quit->trigger();
        QTRY_COMPARE(quits, 1);
        // The wait above ends as soon as the count is 1; handling pending events once more gives a
        // late second call the chance to show up.
        QCoreApplication::processEvents();
        QCOMPARE(quits, 1);
    }
};

QTEST_MAIN(tst_AppComposition)
#include "tst_AppComposition.moc"
