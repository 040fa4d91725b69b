// The window administrator's two update reactions: the automatic upgrade prompt after a
// successful check, and the one-time notice of a completed upgrade.

#include "AppUpdateChecker.h"
#include "FakeHotkeyPart.h"
#include "LogLineCounter.h"
#include "ScreenshotLanguage.h"
#include "WindowAdmin.h"
#include "AppUpdateDialog.h"
#include "SettingsDialog.h"

#include <ApiClient.h>
#include <corelith/AppEventBus.h>

#include "support/LoopbackApiServer.h"

#include <QApplication>
#include <QMessageBox>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Tests register handlers for these paths on the loopback server; the download path is also the
// prefix by which download requests are counted.
const QString kCheckPath = QStringLiteral("/api/v1/front/app/check_update");
const QString kDownloadPath = QStringLiteral("/downloads/lmScreenSetup");

// The update dialog that a successful check with automatic upgrades on brought up, if any.
AppUpdateDialog* shownUpdateDialog(const WindowAdmin& admin)
{
    // The update dialog is reached through the settings dialog, so no settings dialog already
    // means no prompt. A dialog that exists but is hidden counts as not shown.
    SettingsDialog* settings = admin.settingsDialog();
    AppUpdateDialog* dialog = settings ? settings->appUpdateDialog() : nullptr;
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

// The tests hold no pointer to a notice, so it is searched for among the application's top-level
// windows. Hidden boxes are passed over, and with several visible ones the first in Qt's list is
// returned.
QMessageBox* visibleMessageBox()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

// Deletes hidden boxes as well as visible ones. topLevelWidgets() returns its list by value, so
// deleting a box does not disturb the loop.
void closeMessageBoxes()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMessageBox*>(widget))
            delete widget;
    }
}

} // namespace

// Runs WindowAdmin against a loopback server and a temporary application root. Both live for the
// whole run, so routes and saved settings carry over from one test to the next; a test that
// depends on a setting has to write it first.
class tst_WindowAdminUpdate : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    FakeHotkeys m_hotkeys;
    LoopbackApiServer m_server;

    // An invalid version writes an unrelated key instead, which leaves a marker file without
    // upgrade/version. An empty string is still a valid QVariant and is stored as such.
    void writeMarker(const QVariant& version)
    {
        const QString path = WindowAdmin::upgradeCompletedMarkerPath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        // The file is written when this local object is destroyed, so the marker is on disk once
        // the function returns.
        QSettings marker(path, QSettings::IniFormat);
        if (version.isValid())
            marker.setValue("upgrade/version", version);
        else
            marker.setValue("other/key", 1);
    }

    // Makes the check endpoint answer with code 0 and the given app object. The handler runs after
    // this function has returned, so it captures the finished body by value.
    void serveCheck(const QJsonObject& app)
    {
        const QByteArray body = LoopbackApiServer::envelope(0, {{"app", app}});
        m_server.route(kCheckPath, [body](const LoopbackApiServer::Request&) {
            LoopbackApiServer::Reply reply;
            reply.body = body;
            return reply;
        });
    }

private slots:
    void initTestCase()
    {
        // Registers the compiled-in resources explicitly, which Qt needs when they come from a
        // static library.
        Q_INIT_RESOURCE(screenshot_resources);
        QVERIFY(m_root.isValid());
        QStandardPaths::setTestModeEnabled(true);
        qputenv("OPALYN_CI_TEST_APP_ROOT", m_root.path().toUtf8());
        // The server listens before its address is exported on the next line, and both happen
        // before the first ApiClient is created.
        QVERIFY(m_server.listen());
        qputenv("OPALYN_API_BASE", m_server.apiBase().toUtf8());
        // The running version for all tests: a marker without a version is announced as 1.0.5, and
        // a check that answers 1.0.5 offers nothing.
        QCoreApplication::setApplicationVersion("1.0.5");
        // The expected texts are English, so the language is fixed before the first WindowAdmin
        // exists. The temporary QSettings writes the file at the end of the statement.
        QSettings(m_root.filePath("config/screenshot.ini"), QSettings::IniFormat).setValue("settings/language", "en");
        m_hotkeys.install();
    }

    // Runs after each data row. A failed check returns from the test at once and skips the test's
    // own closing call, so leftover boxes are removed here.
    void cleanup() { closeMessageBoxes(); }

    void upgradeNotice_data()
    {
        QTest::addColumn<QVariant>("version"); // invalid: no marker file at all
        QTest::addColumn<bool>("marker");
        QTest::addColumn<QString>("message");  // empty: no notice
        QTest::newRow("marker names the version") << QVariant("2.0.0") << true << QString("The software has been upgraded to 2.0.0.");
        QTest::newRow("version is trimmed") << QVariant("  2.1.3 ") << true << QString("The software has been upgraded to 2.1.3.");
        QTest::newRow("marker without version names the running one")
            << QVariant() << true << QString("The software has been upgraded to 1.0.5.");
        QTest::newRow("empty version names the running one") << QVariant("") << true << QString("The software has been upgraded to 1.0.5.");
        // Writes no marker and relies on the earlier rows having used theirs up, which
        // upgradeNotice() checks.
        QTest::newRow("no marker") << QVariant() << false << QString();
        // Of the 100,000 nines, 39 remain and the ellipsis makes 40 characters; the full stop
        // belongs to the sentence.
        QTest::newRow("a version of 100,000 characters ends in an ellipsis")
            << QVariant(QString(100000, QLatin1Char('9'))) << true
            << QString("The software has been upgraded to %1\u2026.").arg(QString(39, QLatin1Char('9')));
    }

    // Calls the notice directly instead of waiting for the one that follows construction, then
    // builds a second WindowAdmin to show that the marker is spent.
    void upgradeNotice()
    {
        QFETCH(QVariant, version);
        QFETCH(bool, marker);
        QFETCH(QString, message);
        if (marker)
            writeMarker(version);
        AppEventBus bus;
        WindowAdmin admin(&bus, nullptr, nullptr, nullptr, [] {});
        admin.maybeShowUpgradeCompletedNotice();
        QMessageBox* box = visibleMessageBox();
        if (message.isEmpty()) {
            QVERIFY(!box);
            return;
        }
        QVERIFY(box);
        QCOMPARE(box->text(), message);
        QCOMPARE(box->windowTitle(), QString("Software Updates"));
        QVERIFY(!box->isModal());
        // The box is still open at this point, so the marker has to be removed when the notice is
        // shown, not when it is closed.
        QVERIFY(!QFileInfo::exists(WindowAdmin::upgradeCompletedMarkerPath()));
        // The first box has to go before the second start, or visibleMessageBox() would find it
        // and the last check would fail.
        closeMessageBoxes();

        // Once per marker: the next start shows nothing.
        WindowAdmin next(&bus, nullptr, nullptr, nullptr, [] {});
        next.maybeShowUpgradeCompletedNotice();
        QVERIFY(!visibleMessageBox());
    }

    // Started again by an installer that could not upgrade: the reason it hands over is shown
    // once, in a warning; a start without it shows nothing.
    void upgradeFailedNotice_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message"); // empty: no notice
        QTest::newRow("the installer's reason")
            << QStringList{"LMScreen", "--upgrade-failed=The update package is damaged or incomplete."}
            << QString("The update was not installed: The update package is damaged or incomplete.");
        // The expected text is HTML itself: the reason is escaped and wrapped in a paragraph, so
        // its tags appear as typed. The plain reason in the row above comes back without a
        // wrapper.
        QTest::newRow("markup shown as text")
            << QStringList{"LMScreen", "--upgrade-failed=<b>bold</b>"}
            << QString("<p>The update was not installed: &lt;b&gt;bold&lt;/b&gt;</p>");
        QTest::newRow("plain start") << QStringList{"LMScreen"} << QString();
    }

    // The reason travels in the argument list, program name first, so neither a marker nor a
    // server answer is prepared.
    void upgradeFailedNotice()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        AppEventBus bus;
        WindowAdmin admin(&bus, nullptr, nullptr, nullptr, [] {});
        admin.maybeShowUpgradeFailedNotice(arguments);
        QMessageBox* box = visibleMessageBox();
        if (message.isEmpty()) {
            QVERIFY(!box);
            return;
        }
        QVERIFY(box);
        QCOMPARE(box->text(), message);
        QCOMPARE(box->windowTitle(), QString("Software Updates"));
        QCOMPARE(box->icon(), QMessageBox::Warning);
    }

    // The notice function is not called here. The marker is written before construction, and the
    // box has to appear once the event loop runs.
    void upgradeNoticeComesByItselfAfterStart()
    {
        writeMarker("3.0.0");
        AppEventBus bus;
        WindowAdmin admin(&bus, nullptr, nullptr, nullptr, [] {});
        QVERIFY(!visibleMessageBox()); // never inside the constructor
        // QTRY_VERIFY processes events while it waits, which lets work deferred by the constructor
        // run.
        QTRY_VERIFY(visibleMessageBox());
        QCOMPARE(visibleMessageBox()->text(), QString("The software has been upgraded to 3.0.0."));
    }

    void autoUpgradePrompt_data()
    {
        QTest::addColumn<QVariant>("autoUpgrade"); // invalid: not stored
        QTest::addColumn<QJsonObject>("app");
        QTest::addColumn<bool>("offered");
        // 1.0.9 is above the running 1.0.5. The address can be taken from the server because data
        // functions run after initTestCase().
        const QJsonObject newer{{"latestVersion", "1.0.9"}, {"downloadUrl", m_server.url(kDownloadPath).toString()}};
        QTest::newRow("off by default") << QVariant() << newer << false;
        QTest::newRow("switched off") << QVariant(false) << newer << false;
        QTest::newRow("on with an update") << QVariant(true) << newer << true;
        QTest::newRow("on without a newer version") << QVariant(true) << QJsonObject{{"latestVersion", "1.0.5"}} << false;
        QTest::newRow("on without a download address")
            << QVariant(true) << QJsonObject{{"latestVersion", "1.0.9"}} << false;
    }

    // Sends a real check through ApiClient to the loopback server, then looks at which windows
    // WindowAdmin has brought up.
    void autoUpgradePrompt()
    {
        QFETCH(QVariant, autoUpgrade);
        QFETCH(QJsonObject, app);
        QFETCH(bool, offered);
        {
            // The enclosing block ends this object's life, which writes the file before
            // WindowAdmin is built.
            QSettings settings(m_root.filePath("config/screenshot.ini"), QSettings::IniFormat);
            // The rows share one ini file; without the removal, a row that stores nothing would
            // inherit the value of the row before.
            settings.remove("settings/autoUpgrade");
            if (autoUpgrade.isValid())
                settings.setValue("settings/autoUpgrade", autoUpgrade);
        }
        serveCheck(app);
        ApiClient client;
        // client, checker and bus are declared before admin, so they outlive it; it is handed
        // plain pointers to them.
        AppUpdateChecker checker(&client, nullptr);
        AppEventBus bus;
        WindowAdmin admin(&bus, &client, nullptr, &checker, [] {});
        // Attached before the check starts, so the signal cannot be missed, and after admin is
        // built. Direct connections run in connection order, so a reaction connected that way in
        // the constructor runs before the spy records the signal.
        QSignalSpy done(&checker, &AppUpdateChecker::checkCompleted);
        checker.checkForUpdates(true);
        QVERIFY(done.wait(10000));
        // The first signal argument tells whether the check succeeded. It is true in the rows
        // without an offer too: finding no update is not a failure.
        QCOMPARE(done.first().value(0).toBool(), true);
        // Automatic upgrades open the update dialog on its download page; the settings window
        // stays hidden.
        AppUpdateDialog* update = shownUpdateDialog(admin);
        QCOMPARE(update != nullptr, offered);
        if (update)
            QCOMPARE(update->currentPage(), AppUpdateDialog::Page::Download);
        // The settings dialog may exist, since the update dialog is reached through it; it just
        // must not be visible.
        QVERIFY(!admin.settingsDialog() || !admin.settingsDialog()->isVisible());
    }

    void failedCheckOffersNothing()
    {
        // With automatic upgrades on, a missing dialog is due to the failed check and not to the
        // setting.
        QSettings(m_root.filePath("config/screenshot.ini"), QSettings::IniFormat).setValue("settings/autoUpgrade", true);
        m_server.route(kCheckPath, [](const LoopbackApiServer::Request&) {
            LoopbackApiServer::Reply reply;
            reply.body = LoopbackApiServer::envelope(5001, {}, "busy");
            return reply;
        });
        ApiClient client;
        AppUpdateChecker checker(&client, nullptr);
        AppEventBus bus;
        WindowAdmin admin(&bus, &client, nullptr, &checker, [] {});
        QSignalSpy done(&checker, &AppUpdateChecker::checkCompleted);
        checker.checkForUpdates(true);
        QVERIFY(done.wait(10000));
        QCOMPARE(done.first().value(0).toBool(), false);
        QVERIFY(!shownUpdateDialog(admin));
    }

    // Starts a download that the server holds back, then reports a second completed check while it
    // is running. The number of requests on the server shows whether a second download was
    // started.
    void runningDownloadIsNotOfferedAgain()
    {
        QSettings(m_root.filePath("config/screenshot.ini"), QSettings::IniFormat).setValue("settings/autoUpgrade", true);
        serveCheck({{"latestVersion", "1.0.9"},
                    {"downloadUrl", m_server.url(kDownloadPath).toString()},
                    {"sha256", QString(64, QLatin1Char('a'))},
                    {"fileSize", 1000}});
        m_server.route(kDownloadPath, [](const LoopbackApiServer::Request&) {
            LoopbackApiServer::Reply reply;
            reply.contentType = "application/octet-stream";
            reply.body = QByteArray(1000, 'x');
            reply.delayMs = 20000; // still running when the next check answers
            return reply;
        });
        ApiClient client;
        AppUpdateChecker checker(&client, nullptr);
        AppEventBus bus;
        WindowAdmin admin(&bus, &client, nullptr, &checker, [] {});
        QSignalSpy done(&checker, &AppUpdateChecker::checkCompleted);
        checker.checkForUpdates(true);
        QVERIFY(done.wait(10000));
        // Started directly, and confirmed on the next line, so that the second completion is sure
        // to meet a running download.
        checker.startAutoUpgrade();
        QVERIFY(checker.isDownloadInProgress());
        // With the first dialog hidden, one found visible later must have been brought up again by
        // the second completion.
        if (AppUpdateDialog* first = shownUpdateDialog(admin))
            first->hide();
        // Emitted by hand to act as a second successful check, without another request to the
        // check endpoint.
        emit checker.checkCompleted(true, QString());
        // The shell offers nothing new; the settings page may bring the running download back
        // into view, but nothing starts a second one.
        QTest::qWait(200);
        // The wait above ran the event loop for 200 ms, giving a second request time to arrive.
        // Matching by prefix also counts a target with a query appended.
        int downloads = 0;
        for (const LoopbackApiServer::Request& request : m_server.requests())
            downloads += request.target.startsWith(kDownloadPath.toUtf8()) ? 1 : 0;
        QCOMPARE(downloads, 1);
        if (AppUpdateDialog* shown = shownUpdateDialog(admin))
            QCOMPARE(shown->currentPage(), AppUpdateDialog::Page::Download);
        // Ends the transfer that the server is still holding back before the checker and its
        // client are destroyed.
        checker.cancelDownload();
    }
};

// Creates a QApplication, which the dialogs and message boxes need.
QTEST_MAIN(tst_WindowAdminUpdate)
#include "tst_WindowAdminUpdate.moc"
