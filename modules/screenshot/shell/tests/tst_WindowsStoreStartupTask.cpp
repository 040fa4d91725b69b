/*
 * Checks how the startup task is queried, switched and brought in line with the saved autoStart
 * setting, with a fake runtime in place of the platform's except where a test removes it. init()
 * gives each test a new temporary root and a new fake; a test sets the fake's answers, calls a
 * function under test and compares the result, the fake's state or the log lines. Those lines
 * arrive through a global message handler that puts them in a list under a mutex, because the
 * runtime is used on a worker thread. Reading the list with takeLines() also empties it.
 */
#include "WindowsStoreStartupTask.h"

#include "FakeStartupTaskRuntime.h"

#include <QDir>
#include <QMutex>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Status = StartupTaskRuntime::AsyncStatus;

// Guards g_lines, which the message handler may fill from the worker thread while the test thread
// reads it.
QMutex g_linesMutex;
QStringList g_lines;
// The handler active before initTestCase(); it receives the messages that are not collected, and
// cleanupTestCase() puts it back.
QtMessageHandler g_previous = nullptr;

// Diverts the startup task's lines from the normal output into g_lines. A warning gets the prefix
// "W " and other types get "I ", so an expected line also checks the severity.
void collectStartupTaskLines(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("[Screenshot] store startup task"))) {
        const QMutexLocker lock(&g_linesMutex);
        g_lines.append((type == QtWarningMsg ? QLatin1String("W ") : QLatin1String("I ")) + message);
        return;
    }
    g_previous(type, context, message);
}

} // namespace

class tst_WindowsStoreStartupTask : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeStartupTaskRuntime> m_fake;
    // Replaced in init(), so that a preference saved by one test is not there for the next.
    std::unique_ptr<QTemporaryDir> m_root;

    // Built anew on each call because m_root changes from test to test.
    QString settingsFile() const { return m_root->path() + "/config/screenshot.ini"; }

    // Hands over the collected lines and leaves the list empty in one step under the lock, so a
    // line is compared once and does not turn up in a later comparison.
    QStringList takeLines()
    {
        const QMutexLocker lock(&g_linesMutex);
        return std::exchange(g_lines, {});
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        g_previous = qInstallMessageHandler(collectStartupTaskLines);
    }

    void cleanupTestCase() { qInstallMessageHandler(g_previous); }

    void init()
    {
        // The new directory is created before the old one is released, so the two paths differ;
        // the old one is deleted together with its settings file.
        m_root = std::make_unique<QTemporaryDir>();
        qputenv("OPALYN_CI_TEST_APP_ROOT", m_root->path().toUtf8());
        m_fake = std::make_shared<FakeStartupTaskRuntime>();
        StartupTaskRuntime::setInstanceForTesting(m_fake);
        // Drops lines that the previous test logged but did not read; syncFollowsTheStoredWish(),
        // for one, reads them in some rows only.
        takeLines();
    }

    void cleanup()
    {
        StartupTaskRuntime::setInstanceForTesting(nullptr);
        qunsetenv("OPALYN_CI_TEST_APP_ROOT");
    }

    void linuxInstallationIsNeverPackaged()
    {
        StartupTaskRuntime::setInstanceForTesting(nullptr); // the platform's own runtime
        QVERIFY(!isWindowsPackagedApp());
        QVERIFY(!windowsStoreStartupTaskEnabled());
        // Not being packaged gives the general failure code 1 for both wishes, even for switching
        // off a task that cannot be on.
        QCOMPARE(applyWindowsStoreStartupTask(true), 1);
        QCOMPARE(applyWindowsStoreStartupTask(false), 1);
        syncWindowsStoreAutoStartFromSettings();
        QCOMPARE(takeLines(), QStringList({"W [Screenshot] store startup task skipped: process is not packaged",
                                           "W [Screenshot] store startup task skipped: process is not packaged"}));
        // A refusal by the user or by policy makes the sync save false. An unpackaged process must
        // not be treated that way, so the key stays absent.
        QVERIFY(!QSettings(settingsFile(), QSettings::IniFormat).contains("settings/autoStart"));
    }

    void applyingTheTask_data()
    {
        // States are plain numbers, named in query_data(): 0 Disabled, 1 DisabledByUser, 2
        // Enabled, 3 DisabledByPolicy, 4 EnabledByPolicy.
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("enable");
        // The state that the fake reports after an enable request. Rows that expect no request
        // carry 2, which then has no effect on the outcome.
        QTest::addColumn<int>("answerToEnable");
        QTest::addColumn<qint32>("disableResult");
        // 0 means that nothing is left to do, 2 that the user's choice stands in the way, 3 that a
        // policy does, and 1 stands for the other failures in these tables.
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("finalState");
        QTest::addColumn<int>("enableRequests");
        QTest::addColumn<QStringList>("lines");

        // The code has its top bit set and does not fit a positive qint32; the cast keeps the
        // bits, so the log shows 80070005 again.
        const qint32 accessDenied = static_cast<qint32>(0x80070005u);
        // Read across: state 0, wish on, the request is answered with 2, disabling would return 0;
        // expected are code 0, final state 2, one request and one info line.
        QTest::newRow("disabled, enable") << 0 << true << 2 << 0 << 0 << 2 << 1
                                          << QStringList{"I [Screenshot] store startup task enabled state Enabled"};
        QTest::newRow("enabled, enable: unchanged, quiet") << 2 << true << 2 << 0 << 0 << 2 << 0 << QStringList();
        QTest::newRow("enabled by policy, enable: unchanged") << 4 << true << 2 << 0 << 0 << 4 << 0 << QStringList();
        // The state alone decides: a task that the user switched off is not requested again, so
        // the request count stays 0.
        QTest::newRow("disabled by the user, enable: refused")
            << 1 << true << 2 << 0 << 2 << 1 << 0
            << QStringList{"W [Screenshot] store startup task enable rejected step state state DisabledByUser hr=0x 0"};
        QTest::newRow("disabled by policy, enable: refused")
            << 3 << true << 2 << 0 << 3 << 3 << 0
            << QStringList{"W [Screenshot] store startup task enable rejected step state state DisabledByPolicy hr=0x 0"};
        // A request can go through without an error, hence hr 0, and still leave the task off. The
        // answer decides the code: 0 gives 1, while 1 in the next row gives 2.
        QTest::newRow("enable answered with Disabled")
            << 0 << true << 0 << 0 << 1 << 0 << 1
            << QStringList{"W [Screenshot] store startup task enable rejected step state state Disabled hr=0x 0"};
        QTest::newRow("enable answered with DisabledByUser")
            << 0 << true << 1 << 0 << 2 << 1 << 1
            << QStringList{"W [Screenshot] store startup task enable rejected step state state DisabledByUser hr=0x 0"};
        QTest::newRow("enable answered with EnabledByPolicy")
            << 0 << true << 4 << 0 << 0 << 4 << 1
            << QStringList{"I [Screenshot] store startup task enabled state EnabledByPolicy"};
        // Numbers outside 0 to 4 are logged as Unknown. The unknown state 7 does not prevent a
        // request, but the unknown answer 9 does not count as enabled.
        QTest::newRow("unknown state, enable answered with an unknown state")
            << 7 << true << 9 << 0 << 1 << 9 << 1
            << QStringList{"W [Screenshot] store startup task enable rejected step state state Unknown hr=0x 0"};
        QTest::newRow("enabled, disable") << 2 << false << 2 << 0 << 0 << 0 << 0
                                          << QStringList{"I [Screenshot] store startup task disabled state Disabled"};
        QTest::newRow("disabled, disable: unchanged, quiet") << 0 << false << 2 << 0 << 0 << 0 << 0 << QStringList();
        // Being off is enough: the state stays 1 and does not become a plain 0, which keeps the
        // record that the user made the choice.
        QTest::newRow("disabled by the user, disable: unchanged") << 1 << false << 2 << 0 << 0 << 1 << 0
                                                                  << QStringList();
        // Two warnings are expected, one for the call that failed and one for the wish that was
        // not met, both with the same code.
        QTest::newRow("enabled by policy, disable fails")
            << 4 << false << 2 << accessDenied << 1 << 4 << 0
            << QStringList{"W [Screenshot] store startup task Disable failed hr=0x 80070005",
                           "W [Screenshot] store startup task disable rejected step Disable state EnabledByPolicy "
                           "hr=0x 80070005"};
    }

    void applyingTheTask()
    {
        QFETCH(int, state);
        QFETCH(bool, enable);
        QFETCH(int, answerToEnable);
        QFETCH(qint32, disableResult);
        QFETCH(int, code);
        QFETCH(int, finalState);
        QFETCH(int, enableRequests);
        QFETCH(QStringList, lines);

        m_fake->taskState = state;
        m_fake->answerToEnable = answerToEnable;
        m_fake->disableResult = disableResult;
        QCOMPARE(applyWindowsStoreStartupTask(enable), code);
        QCOMPARE(m_fake->taskState, finalState);
        // A count of 0 shows that the outcome was settled from the state that was read, without
        // asking the system to enable anything.
        QCOMPARE(m_fake->enableRequests, enableRequests);
        QCOMPARE(takeLines(), lines);
        // Windows finds a startup task by the id declared in the app package, so a changed id
        // would no longer reach the task.
        QCOMPARE(m_fake->lastTaskId, QStringLiteral("LMScreenStartup"));
        // The runtime is only ever touched on the worker thread.
        QVERIFY(m_fake->callThread != QThread::currentThread());
    }

    // Each row breaks one step between looking up the task and reading its state. The last log
    // line names the step that failed and gives the state as Unknown.
    void failuresOnTheWayToTheTask_data()
    {
        QTest::addColumn<qint32>("getTaskResult");
        // Uses the numbers of Windows' AsyncStatus: 1 completed, 2 cancelled, 3 error.
        QTest::addColumn<int>("lookupStatus");
        QTest::addColumn<qint32>("lookupError");
        QTest::addColumn<qint32>("stateResult");
        QTest::addColumn<bool>("throws");
        QTest::addColumn<QStringList>("lines");

        const qint32 notFound = static_cast<qint32>(0x80070490u);
        // Here the call that starts the lookup fails, so the step is GetAsync; in the next row the
        // lookup starts and then ends in an error, which is reported as GetAsync.GetResults.
        QTest::newRow("lookup refused") << notFound << 1 << 0 << 0 << false
                                        << QStringList{"W [Screenshot] store startup task GetAsync failed hr=0x 80070490",
                                                       "W [Screenshot] store startup task enable rejected step GetAsync "
                                                       "state Unknown hr=0x 80070490"};
        QTest::newRow("lookup ends in an error") << 0 << 3 << notFound << 0 << false
                                                 << QStringList{"W [Screenshot] store startup task async status 3 hr=0x "
                                                                "80070490",
                                                                "W [Screenshot] store startup task enable rejected step "
                                                                "GetAsync.GetResults state Unknown hr=0x 80070490"};
        // The cancelled lookup supplies error code 0, which would read as success, so the general
        // failure code 80004005 is reported instead.
        QTest::newRow("lookup cancelled without a code")
            << 0 << 2 << 0 << 0 << false
            << QStringList{"W [Screenshot] store startup task async status 2 hr=0x 80004005",
                           "W [Screenshot] store startup task enable rejected step GetAsync.GetResults state Unknown "
                           "hr=0x 80004005"};
        QTest::newRow("state unreadable") << 0 << 1 << 0 << notFound << false
                                          << QStringList{"W [Screenshot] store startup task get_State failed hr=0x "
                                                         "80070490",
                                                         "W [Screenshot] store startup task enable rejected step "
                                                         "get_State state Unknown hr=0x 80070490"};
        // The exception must not leave the worker: its text is logged, and the caller sees an
        // ordinary failure at the step "worker".
        QTest::newRow("exception in the worker")
            << 0 << 1 << 0 << 0 << true
            << QStringList{"W [Screenshot] store startup task worker exception lookup exploded",
                           "W [Screenshot] store startup task enable rejected step worker state Unknown hr=0x 80004005"};
    }

    void failuresOnTheWayToTheTask()
    {
        QFETCH(qint32, getTaskResult);
        QFETCH(int, lookupStatus);
        QFETCH(qint32, lookupError);
        QFETCH(qint32, stateResult);
        QFETCH(bool, throws);
        QFETCH(QStringList, lines);

        m_fake->getTaskResult = getTaskResult;
        m_fake->lookupStatus = Status(lookupStatus);
        m_fake->lookupError = lookupError;
        m_fake->stateResult = stateResult;
        m_fake->throwOnLookup = throws;
        QCOMPARE(applyWindowsStoreStartupTask(true), 1);
        QCOMPARE(takeLines(), lines);
        // The state is not known in these rows, so the task must not be asked to turn on.
        QCOMPARE(m_fake->enableRequests, 0);
    }

    // The lookup stays at Started, so only the time limit of the wait can end the call. The test
    // therefore lasts as long as that limit.
    void hangingLookupIsAbandoned()
    {
        m_fake->lookupStatus = Status::Started; // never finishes on its own
        QCOMPARE(applyWindowsStoreStartupTask(true), 1);
        // Giving up is not enough: the pending operation has to be cancelled as well.
        QVERIFY(m_fake->lookup->cancelled);
        // 800705b4 is Windows' timeout code; the unfinished lookup has no error of its own to
        // report.
        QCOMPARE(takeLines(),
                 QStringList({"W [Screenshot] store startup task async timed out",
                              "W [Screenshot] store startup task enable rejected step GetAsync.GetResults state Unknown "
                              "hr=0x 800705b4"}));
    }

    void query_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("Disabled") << 0 << false;
        QTest::newRow("DisabledByUser") << 1 << false;
        QTest::newRow("Enabled") << 2 << true;
        QTest::newRow("DisabledByPolicy") << 3 << false;
        QTest::newRow("EnabledByPolicy") << 4 << true;
    }

    // Asking must leave no trace: the task keeps its state and a successful query logs nothing.
    void query()
    {
        QFETCH(int, state);
        QFETCH(bool, enabled);
        m_fake->taskState = state;
        QCOMPARE(windowsStoreStartupTaskEnabled(), enabled);
        QCOMPARE(m_fake->taskState, state);
        QCOMPARE(takeLines(), QStringList());
    }

    void failedQueryCountsAsOff()
    {
        // State 2 would read as enabled, so the false result can come only from the failed read.
        m_fake->taskState = 2;
        m_fake->stateResult = StartupTaskRuntime::kFail;
        QVERIFY(!windowsStoreStartupTaskEnabled());
        QCOMPARE(takeLines(), QStringList({"W [Screenshot] store startup task get_State failed hr=0x 80004005",
                                           "W [Screenshot] store startup task query failed step get_State hr=0x "
                                           "80004005"}));
    }

    void syncFollowsTheStoredWish_data()
    {
        QTest::addColumn<QVariant>("stored"); // invalid: no key
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("finalState");
        QTest::addColumn<QVariant>("finalStored");

        // A missing key counts as a wish to start with the system: the task goes from 0 to 2, yet
        // the key is still not written.
        QTest::newRow("no key, disabled: enabled") << QVariant() << 0 << 2 << QVariant();
        QTest::newRow("on, disabled: enabled") << QVariant(true) << 0 << 2 << QVariant(true);
        // The refusal replaces the saved true with false, so the setting matches what the system
        // allows.
        QTest::newRow("on, disabled by the user: wish cleared") << QVariant(true) << 1 << 1 << QVariant(false);
        QTest::newRow("no key, disabled by policy: wish cleared") << QVariant() << 3 << 3 << QVariant(false);
        // The sync works in one direction: a stored false leaves an enabled task at 2.
        QTest::newRow("off never disables") << QVariant(false) << 2 << 2 << QVariant(false);
    }

    void syncFollowsTheStoredWish()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, state);
        QFETCH(int, finalState);
        QFETCH(QVariant, finalStored);

        QVERIFY(QDir().mkpath(m_root->path() + "/config"));
        // The temporary object writes the file at the end of the statement, before the sync reads
        // it.
        if (stored.isValid())
            QSettings(settingsFile(), QSettings::IniFormat).setValue("settings/autoStart", stored);
        m_fake->taskState = state;
        syncWindowsStoreAutoStartFromSettings();
        QCOMPARE(m_fake->taskState, finalState);

        const QSettings settings(settingsFile(), QSettings::IniFormat);
        // Checked apart from the value, because a missing key would also read as false below.
        QCOMPARE(settings.contains("settings/autoStart"), finalStored.isValid());
        if (finalStored.isValid())
            QCOMPARE(settings.value("settings/autoStart").toBool(), finalStored.toBool());
        // The line is expected only where the sync itself changed the wish, not where false was
        // stored from the start. The refused request logs a line too, so the list is searched and
        // not compared as a whole.
        if (finalStored == QVariant(false) && stored != QVariant(false))
            QVERIFY(takeLines().contains(
                "W [Screenshot] store startup task saved preference cleared after enable failed"));
    }
};

// Runs on a QCoreApplication: nothing here needs a window or a display.
QTEST_GUILESS_MAIN(tst_WindowsStoreStartupTask)
#include "tst_WindowsStoreStartupTask.moc"
