// The window administrator's tray menu, its actions, the capture hotkeys read from the
// settings file and the capture trigger sources, offscreen with a fake hotkey service.

#include "CustomCaptureDialog.h"
#include "CustomCaptureLauncher.h"
#include "FakeHotkeyPart.h"
#include "HotkeyKeyText.h"
#include "LogLineCounter.h"
#include "RecordingReadyToast.h"
#include "GraphicsScene.h"
#include "GraphicsView.h"
#include "ScreenshotLanguage.h"
#include "ScreenshotTrayIcon.h"
#include "WindowAdmin.h"
#include "SettingsDialog.h"

#include <contracts/EventTopics.h>
#include <corelith/AppEventBus.h>
#include <corelith/EventHandler.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>

namespace {

// Searches all top-level widgets by object name, since the tests have no direct access to the
// menu. Null stands for no such menu as well as for more than one, so tests that dereference the
// result need exactly one living WindowAdmin.
QMenu* trayMenu()
{
    QMenu* found = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("screenshotTrayMenu")) {
            if (found)
                return nullptr; // more than one menu would be a leak
            found = qobject_cast<QMenu*>(widget);
        }
    }
    return found;
}

// The entries a user sees, in order.
QList<QAction*> visibleActions()
{
    // Separators stay in the list because they are visible actions too. That is why Quit sits at
    // index 5 after four entries and the separator, as long as the kept-recording entry is hidden.
    QList<QAction*> visible;
    if (QMenu* menu = trayMenu())
        for (QAction* action : menu->actions())
            if (action->isVisible())
                visible << action;
    return visible;
}

QAction* menuAction(int index)
{
    // QList::value() returns a null action for an index past the end instead of asserting. The
    // index counts visible actions only, so an entry that becomes visible can shift those behind
    // it.
    return visibleActions().value(index);
}

// Every event on the topic, kept.
class TopicLog : public EventHandler
{
public:
    // Subscribes while being built, so an event published earlier is not recorded. The destructor
    // takes the subscription back; left in place, the bus would call a dead object and
    // menuGoesWithTheAdmin would count it.
    TopicLog(AppEventBus* bus, const char* topic) : m_bus(bus) { bus->subscribe(this, {QString::fromLatin1(topic)}); }
    ~TopicLog() override { m_bus->unsubscribeAll(this); }
    void handleEvent(const Event& event) override { events << event; }
    QList<Event> events;

private:
    // Not owned; the bus has to outlive the log because the destructor still calls it.
    AppEventBus* m_bus;
};

// Returns the first message box that is on screen, or null. Null while nothing is shown lets
// callers poll with QTRY_VERIFY until a box opened from the event loop appears.
QMessageBox* visibleMessageBox()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

// Unlike visibleMessageBox(), this also lists hidden dialogs. Tests can therefore count how many
// exist at all, and cleanup() can delete one that was closed but not destroyed.
QList<CustomCaptureDialog*> customCaptureDialogs()
{
    QList<CustomCaptureDialog*> dialogs;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<CustomCaptureDialog*>(widget))
            dialogs << dialog;
    }
    return dialogs;
}

} // namespace

// Each test builds its own WindowAdmin on the stack, while the temporary directory, the fake
// hotkey service and the event bus are shared by the whole run. init() resets the settings file
// and the fake before each test, so a test writes its settings first and constructs the
// administrator afterwards.
class tst_WindowAdminTray : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    FakeHotkeys m_hotkeys;
    // Never reset between tests, so every administrator and log has to remove its own
    // subscriptions when it goes.
    AppEventBus m_bus;

    // The single file through which tests and administrator exchange settings: tests prepare it
    // before construction and read back what was written. It lies under the temporary root that
    // initTestCase() exports in the environment.
    QString settingsPath() const { return m_root.filePath("config/screenshot.ini"); }

private slots:
    void initTestCase()
    {
        // Registers the compiled-in resources explicitly, which is needed when they come from a
        // static library, where the linker may drop the automatic registration. The menu test
        // requires a non-null icon on each entry.
        Q_INIT_RESOURCE(screenshot_resources);
        QVERIFY(m_root.isValid());
        // Has to be set before the first administrator is built, so that stored settings are
        // looked for under the temporary root and not in a user's own configuration.
        qputenv("OPALYN_CI_TEST_APP_ROOT", m_root.path().toUtf8());
        m_hotkeys.install();
    }

    void init()
    {
        // Starts each test without the shortcut rows or custom capture values of the one before.
        // On the first run there is no file and remove() just returns false.
        QFile::remove(settingsPath());
        // The administrator applies the stored language when it starts.
        QSettings(settingsPath(), QSettings::IniFormat).setValue("settings/language", "zh_CN");
        // Replaces the fake's whole state, so keys registered, taken or missing in an earlier test
        // do not carry over. It is installed again before any administrator registers its keys.
        m_hotkeys = FakeHotkeys();
        m_hotkeys.install();
    }

    void cleanup()
    {
        // Runs after a failed test too, since a failing QCOMPARE only returns from the test
        // function. A dialog left behind would upset later tests that expect exactly one.
        for (CustomCaptureDialog* dialog : customCaptureDialogs())
            delete dialog;
    }

    void menuHasFiveEntriesAndOneSeparator()
    {
        // The three null arguments and the empty callback are enough for tests that neither use
        // those collaborators nor look at quitting.
        WindowAdmin admin(&m_bus, nullptr, nullptr, nullptr, [] {});
        QMenu* menu = trayMenu();
        QVERIFY(menu);
        const QList<QAction*> actions = visibleActions();
        QCOMPARE(actions.size(), 6);
        // The empty string at index 4 stands for the separator and keeps the texts aligned with
        // the action indexes.
        const QStringList texts{"截图", "自定义截图", "设置", "检查更新", QString(), "退出"};
        int separators = 0;
        for (int i = 0; i < actions.size(); ++i) {
            QCOMPARE(actions[i]->isSeparator(), i == 4);
            separators += actions[i]->isSeparator() ? 1 : 0;
            if (actions[i]->isSeparator())
                continue;
            QCOMPARE(actions[i]->text(), texts[i]);
            QVERIFY2(!actions[i]->icon().isNull(), qPrintable(texts[i]));
            // Only the entries at 2 and 3 are expected to carry an object name. For the others the
            // name must be empty, so naming one of them means changing this line as well.
            const QString name = i == 2 ? "screenshotTraySettingsAction" : (i == 3 ? "screenshotTrayCheckUpdateAction" : "");
            QCOMPARE(actions[i]->objectName(), name);
        }
        QCOMPARE(separators, 1);
        for (QAction* action : actions)
            QVERIFY(action->isSeparator() || action->isEnabled());
        // Parenting ties the tray icon's lifetime to the administrator, which deletes it as a
        // QObject child.
        QCOMPARE(admin.trayIcon()->parent(), &admin);
    }

    void menuGoesWithTheAdmin()
    {
        {
            // The inner block ends the administrator's life before the checks below, which look at
            // what it leaves behind.
            WindowAdmin admin(&m_bus, nullptr, nullptr, nullptr, [] {});
            QVERIFY(trayMenu());
        }
        QVERIFY(!trayMenu());
        // Zero on the shared bus means this administrator removed every subscription it made, and
        // that no earlier test left one either.
        QCOMPARE(m_bus.subscriptionCount(), 0);
    }

    void retranslate_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("texts");
        // The stored language differs from the target in each row, so the expected texts can only
        // come from the switch and not from the start.
        QTest::newRow("to en") << "zh_CN" << "en"
                               << QStringList{"Screenshot", "Custom Screenshot", "Settings", "Check for Updates", "Quit"};
        QTest::newRow("to zh_CN") << "en" << "zh_CN" << QStringList{"截图", "自定义截图", "设置", "检查更新", "退出"};
    }

    void retranslate()
    {
        QFETCH(QString, stored);
        QFETCH(QString, language);
        QFETCH(QStringList, texts);
        // The temporary QSettings is destroyed at the end of the statement, which writes the value
        // to the file before the administrator reads it.
        QSettings(settingsPath(), QSettings::IniFormat).setValue("settings/language", stored);
        WindowAdmin admin(&m_bus, nullptr, nullptr, nullptr, [] {});
        ScreenshotLanguage::applyPreference(language);
        // The menu texts are compared only after both steps: first the language is switched, then
        // the menu is asked to take its texts from it.
        admin.retranslateTrayMenu();
        QStringList shown;
        for (QAction* action : visibleActions()) {
            if (!action->isSeparator())
                shown << action->text();
        }
        QCOMPARE(shown, texts);
    }

    void storedLanguageAppliesAtStart()
    {
        QSettings(settingsPath(), QSettings::IniFormat).setValue("settings/language", "en");
        // Sets the running language to the opposite of the stored one. With zh_CN active and "en"
        // in the file, finding "en" afterwards shows that construction applied the stored value.
        ScreenshotLanguage::applyPreference("zh_CN");
        WindowAdmin admin(&m_bus, nullptr, nullptr, nullptr, [] {});
        QCOMPARE(ScreenshotLanguage::currentUiLanguage(), QString("en"));
        QCOMPARE(menuAction(5)->text(), QString("Quit"));
    }

    void quitIsRequestedOnce_data()
    {
        QTest::addColumn<int>("triggers");
        QTest::newRow("one click") << 1;
        QTest::newRow("two quick clicks") << 2;
        QTest::newRow("five quick clicks") << 5;
    }

    void quitIsRequestedOnce()
    {
        QFETCH(int, triggers);
        // Declared before the administrator because the quit callback holds a reference to it and
        // must not outlive it.
        int quits = 0;
        WindowAdmin admin(&m_bus, nullptr, nullptr, nullptr, [&quits] { ++quits; });
        // trigger() runs its slots at once and the event loop does not turn between the rounds, so
        // all clicks arrive before the first deferred quit can run.
        for (int i = 0; i < triggers; ++i)
            menuAction(5)->trigger();
        QCOMPARE(quits, 0); // never inside the menu's own signal
        QTRY_COMPARE(quits, 1);
        // One more pass gives a second queued quit the chance to show itself. With five clicks the
        // count must still be 1.
        QCoreApplication::processEvents();
        QCOMPARE(quits, 1);
    }

    // A recording kept after a failed export: its card closed with its x comes back from the tray,
    // and Quit asks about it; what the user answers is what happens to it.
    void aKeptRecordingIsNeverDroppedUnasked_data()
    {
        // The button is kept as an int, which QTest can store without registering the enum as a
        // metatype, and is cast back before the click. The other two columns are independent:
        // Ignore quits without discarding, Discard does both, Cancel does neither.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("quits");
        QTest::addColumn<bool>("discarded");
        QTest::newRow("keep for later") << int(QMessageBox::Ignore) << true << false;
        QTest::newRow("discard") << int(QMessageBox::Discard) << true << true;
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << false << false;
    }
    void aKeptRecordingIsNeverDroppedUnasked()
    {
        QFETCH(int, answer);
        QFETCH(bool, quits);
        QFETCH(bool, discarded);
        QSettings(settingsPath(), QSettings::IniFormat).setValue("settings/language", "en");
        int quitCount = 0;
        WindowAdmin admin(&m_bus, nullptr, nullptr, nullptr, [&quitCount] { ++quitCount; });
        // Listens on the same bus as the administrator, so it sees the discard request that would
        // reach a recorder. Being declared later, it is destroyed before the administrator.
        TopicLog discards(&m_bus, RecorderTopic::DiscardKeptRecordingTopic);
        QAction* keptEntry = trayMenu()->findChild<QAction*>("screenshotTrayKeptRecordingAction");
        QVERIFY(keptEntry);
        // The entry exists from the start but stays hidden until there is a kept recording, which
        // is why the menu normally shows six actions.
        QVERIFY(!keptEntry->isVisible());

        admin.deliverRecordingFailed("/r/a.gif", "The GIF could not be saved.", "/r/a.gif", "gif");
        QVERIFY(keptEntry->isVisible());
        QCOMPARE(admin.keptRecordings(), QStringList{"/r/a.gif"});
        RecordingReadyToast* toast = admin.recordingReadyToast();
        QVERIFY(toast && toast->isVisible());
        // The same toast pointer is used again after this click, so closing the card has to hide
        // it rather than delete it.
        toast->findChild<QPushButton*>("recordingReadyClose")->click();
        QVERIFY(!toast->isVisible());
        keptEntry->trigger();
        QVERIFY(toast->isVisible());
        QVERIFY(toast->findChild<QPushButton*>("recordingKeptDiscard")->isVisible());
        QCOMPARE(toast->findChild<QLabel*>("recordingReadyFile")->text(), QString("The GIF could not be saved."));

        // Quit is taken as the last visible action here instead of index 5, because the
        // kept-recording entry is now visible and makes the list one longer.
        menuAction(visibleActions().size() - 1)->trigger();
        QMessageBox* box = nullptr;
        // The question opens from the event loop and not within trigger(). The assignment sits
        // inside the polled condition so that box holds the dialog once the wait succeeds.
        QTRY_VERIFY((box = visibleMessageBox()) != nullptr);
        QCOMPARE(quitCount, 0);
        QVERIFY(box->text().contains("/r/a.gif"));
        // Save is checked only for being offered; the rows answer with Ignore, Discard and Cancel.
        QVERIFY(box->button(QMessageBox::Save) && box->button(QMessageBox::Discard) && box->button(QMessageBox::Ignore));
        box->button(QMessageBox::StandardButton(answer))->click();
        if (quits)
            QTRY_COMPARE(quitCount, 1);
        // Something that must not happen cannot be polled for, so the loop runs for 50 ms. After
        // Cancel the count has to stay 0, and after the other answers no second quit may follow
        // the first.
        QTest::qWait(50);
        QCOMPARE(quitCount, quits ? 1 : 0);
        QCOMPARE(discards.events.size(), discarded ? 1 : 0);
        if (discarded)
            QCOMPARE(discards.events.first().getProperty(RecorderProps::KeptPath).toString(), QString("/r/a.gif"));
        // Only discarding ends the wait. After Ignore or Cancel the recording is still kept, so
        // its tray entry has to stay reachable.
        QCOMPARE(keptEntry->isVisible(), !discarded);
    }

    // The card's heading says what happened: a recording that failed, a kept recording whose save
    // failed, or a kept recording offered again (at the next start, or brought back from the tray)
    // where nothing failed now.
    void aKeptRecordingCardIsHeadedByWhatHappened_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("heading");
        // An empty kind is the plain failure; the other two rows pass a named kind and expect a
        // heading of their own.
        QTest::newRow("recording failed") << QString() << "Recording failed";
        QTest::newRow("save failed") << QString(RecorderErrorKind::SaveFailed) << "Recording not saved";
        QTest::newRow("offered again at start") << QString(RecorderErrorKind::KeptOffered) << "Unsaved recording";
    }
    void aKeptRecordingCardIsHeadedByWhatHappened()
    {
        QFETCH(QString, kind);
        QFETCH(QString, heading);
        QSettings(settingsPath(), QSettings::IniFormat).setValue("settings/language", "en");
        WindowAdmin admin(&m_bus, nullptr, nullptr, nullptr, [] {});
        admin.deliverRecordingFailed("/r/a.gif", "The GIF could not be saved.", "/r/a.gif", "gif", kind);
        RecordingReadyToast* toast = admin.recordingReadyToast();
        QVERIFY(toast && toast->isVisible());
        QCOMPARE(toast->findChild<QLabel*>("recordingReadyTitle")->text(), heading);
        // Closing and reopening is done for all three kinds. A card first headed "Recording
        // failed" must come back as "Unsaved recording", while the message below it stays the
        // same.
        toast->findChild<QPushButton*>("recordingReadyClose")->click();
        // Brought back from the tray, it is the recording that waits, whatever happened first.
        trayMenu()->findChild<QAction*>("screenshotTrayKeptRecordingAction")->trigger();
        QVERIFY(toast->isVisible());
        QCOMPARE(toast->findChild<QLabel*>("recordingReadyTitle")->text(), QString("Unsaved recording"));
        QCOMPARE(toast->findChild<QLabel*>("recordingReadyFile")->text(), QString("The GIF could not be saved."));
    }

    // A kept recording that could not be noted for later is not promised for later by Quit.
    void quitSaysWhichRecordingsLastOnlyWhileTheProgramRuns()
    {
        QSettings(settingsPath(), QSettings::IniFormat).setValue("settings/language", "en");
        WindowAdmin admin(&m_bus, nullptr, nullptr, nullptr, [] {});
        admin.deliverRecordingFailed("/r/noted.gif", "kept", "/r/noted.gif", "gif");
        // The last argument marks this recording as one that could not be noted. The call before
        // leaves it at its default, so the question has one recording of each sort to list.
        admin.deliverRecordingFailed("/r/unnoted.gif", "kept", "/r/unnoted.gif", "gif", QString(), true);
        menuAction(visibleActions().size() - 1)->trigger();
        QMessageBox* box = nullptr;
        QTRY_VERIFY((box = visibleMessageBox()) != nullptr);
        // Split into lines because QStringList::contains() matches whole strings. "/r/noted.gif"
        // is found only if its line has no suffix, which a substring search would not prove.
        const QStringList lines = box->text().split('\n');
        QVERIFY2(lines.contains("/r/unnoted.gif (lasts only while the program runs)"), qPrintable(box->text()));
        QVERIFY2(lines.contains("/r/noted.gif"), qPrintable(box->text()));
        // Cancel closes the box, so it is not left visible for the next test that looks for a
        // message box.
        box->button(QMessageBox::Cancel)->click();
    }

    void captureSourceFollowsTheTrigger_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("sources");
        // The two-step rows run in both orders within one administrator, so a source remembered
        // from the first capture would show up as a wrong value for the second.
        QTest::newRow("hotkey then tray entry") << QStringList{"hotkey", "entry"} << QStringList{"shortcut", "tray"};
        QTest::newRow("tray entry then hotkey") << QStringList{"entry", "hotkey"} << QStringList{"tray", "shortcut"};
        QTest::newRow("tray click") << QStringList{"click"} << QStringList{"tray"};
        // An empty source means that the step must not start a capture.
        QTest::newRow("right click starts nothing") << QStringList{"context"} << QStringList{QString()};
        QTest::newRow("double click starts nothing") << QStringList{"double"} << QStringList{QString()};
    }

    void captureSourceFollowsTheTrigger()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, sources);
        WindowAdmin admin(&m_bus, nullptr, nullptr, nullptr, [] {});
        for (int i = 0; i < steps.size(); ++i) {
            // Hiding leaves the session and its scene in place, so the next step still has an old
            // scene to replace. A visible overlay would make the hotkey be ignored.
            if (admin.captureView())
                admin.captureView()->hide(); // the overlay is gone, so the hotkey counts
            const QString step = steps[i];
            // The QPointer turns null when the scene is deleted. On the first step it is null
            // already; on the second, null proves that the previous scene was destroyed and not
            // just replaced in the administrator.
            QPointer<GraphicsScene> before = admin.captureScene();
            if (step == "hotkey")
                QVERIFY(m_hotkeys.press("Alt+Q"));
            else if (step == "entry")
                menuAction(0)->trigger();
            else if (step == "click")
                admin.trayIcon()->notifyActivated(ScreenshotTrayIcon::Trigger);
            else if (step == "context")
                admin.trayIcon()->notifyActivated(ScreenshotTrayIcon::Context);
            else if (step == "double")
                admin.trayIcon()->notifyActivated(ScreenshotTrayIcon::DoubleClick);
            if (sources[i].isEmpty()) {
                // The start of a capture is deferred to the event loop, so a wrong one would be
                // missing right after the activation too. Two passes let queued work run before
                // its absence is checked.
                QCoreApplication::processEvents();
                QCoreApplication::processEvents();
                QVERIFY(!admin.hasCaptureSession());
                continue;
            }
            QTRY_VERIFY(admin.captureScene() && !before); // a new session, the old one gone
            QCOMPARE(admin.captureScene()->currentCaptureSource(), sources[i]);
        }
    }

    void hotkeyWhileOverlayVisibleIsIgnored()
    {
        WindowAdmin admin(&m_bus, nullptr, nullptr, nullptr, [] {});
        QVERIFY(m_hotkeys.press("Alt+Q"));
        QTRY_VERIFY(admin.hasCaptureSession());
        QVERIFY(admin.captureView()->isVisible());
        // QPointers serve both halves of the test: they must still match the administrator's
        // objects after the ignored presses, and must be null once the tray entry has replaced
        // them.
        QPointer<GraphicsScene> scene = admin.captureScene();
        QPointer<GraphicsView> view = admin.captureView();

        {
            // The counter lives only in this block, so it counts lines from the ten presses and
            // not from the first one that opened the overlay.
            LogLineCounter ignored("hotkey ignored: overlay visible");
            for (int i = 0; i < 5; ++i) {
                QVERIFY(m_hotkeys.press("Alt+Q"));
                // press() still succeeds because the key stays registered; it is the administrator
                // that drops the request. The custom key is pressed too, since its dialog must not
                // open over an overlay.
                QVERIFY(m_hotkeys.press("Alt+W"));
            }
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            QCOMPARE(admin.captureScene(), scene.data());
            QCOMPARE(admin.captureView(), view.data());
            QVERIFY(customCaptureDialogs().isEmpty());
            // Ten presses, one line: a hammered key stays quiet.
            QCOMPARE(ignored.count(), 1);
        }

        // The tray entry restarts the capture: one session, a fresh scene.
        menuAction(0)->trigger();
        // Checked without running the event loop, so the old scene and view have to be destroyed,
        // and the new session started, by the time trigger() returns.
        QVERIFY(!scene);
        QVERIFY(!view);
        QVERIFY(admin.hasCaptureSession());
        int overlays = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            overlays += qobject_cast<GraphicsView*>(widget) && widget->isVisible() ? 1 : 0;
        QCOMPARE(overlays, 1);
    }

    void hotkeysFromSettings_data()
    {
        // Each row is itself a list. An invalid QVariant in the third place makes the test leave
        // the "enabled" key out of the file, which differs from storing false.
        QTest::addColumn<QVariantList>("rows"); // name, shortcut, enabled (invalid: key absent)
        QTest::addColumn<QStringList>("registered");
        QTest::addColumn<QString>("screenshotShortcut");
        QTest::addColumn<QString>("customShortcut");

        QTest::newRow("no rows: defaults") << QVariantList{} << QStringList{"Alt+Q", "Alt+W"} << "Alt+Q" << "Alt+W";
        QTest::newRow("stored keys") << QVariantList{QVariantList{"截图", "Ctrl+Shift+A", true},
                                                     QVariantList{"自定义截图", "Ctrl+Shift+B", true}}
                                     << QStringList{"Ctrl+Shift+A", "Ctrl+Shift+B"} << "Ctrl+Shift+A" << "Ctrl+Shift+B";
        // The older name still selects the custom capture entry: its Alt+E replaces Alt+W, while
        // the screenshot key falls back to Alt+Q because it has no row.
        QTest::newRow("older custom name") << QVariantList{QVariantList{"自定义/延时截图", "Alt+E", true}}
                                           << QStringList{"Alt+Q", "Alt+E"} << "Alt+Q" << "Alt+E";
        // A disabled row keeps its place with an empty key instead of falling back to the default:
        // the registered list is "" followed by Alt+W, and the menu shows no shortcut.
        QTest::newRow("disabled row registers nothing")
            << QVariantList{QVariantList{"截图", "Alt+Z", false}} << QStringList{QString(), "Alt+W"} << QString() << "Alt+W";
        QTest::newRow("enabled absent counts as on") << QVariantList{QVariantList{"截图", "Alt+Z", QVariant()}}
                                                     << QStringList{"Alt+Z", "Alt+W"} << "Alt+Z" << "Alt+W";
        // Two rows share a name with Alt+1 and Alt+2; the one with the lower array index decides
        // and the later one is ignored.
        QTest::newRow("first match wins") << QVariantList{QVariantList{"截图", "Alt+1", true}, QVariantList{"截图", "Alt+2", true}}
                                          << QStringList{"Alt+1", "Alt+W"} << "Alt+1" << "Alt+W";
    }

    void hotkeysFromSettings()
    {
        QFETCH(QVariantList, rows);
        QFETCH(QStringList, registered);
        QFETCH(QString, screenshotShortcut);
        QFETCH(QString, customShortcut);
        {
            // The block closes QSettings, and with that writes the file, before the administrator
            // is constructed.
            QSettings settings(settingsPath(), QSettings::IniFormat);
            settings.beginWriteArray("shortcutActions/items", int(rows.size()));
            for (int i = 0; i < rows.size(); ++i) {
                const QVariantList row = rows[i].toList();
                settings.setArrayIndex(i);
                settings.setValue("name", row[0]);
                settings.setValue("shortcut", row[1]);
                if (row[2].isValid())
                    settings.setValue("enabled", row[2]);
            }
            settings.endArray();
        }
        // Registering an empty key logs a warning. It has to be announced before the administrator
        // is built, and only for rows that expect it, because QTest also fails a test whose
        // announced message never comes.
        if (registered.contains(QString()))
            QTest::ignoreMessage(QtWarningMsg, "[Screenshot] 注册全局快捷键失败: \"\"");
        WindowAdmin admin(&m_bus, nullptr, nullptr, nullptr, [] {});
        // Compares order as well as content: the screenshot key is registered first, the custom
        // key second.
        QCOMPARE(m_hotkeys.registered, registered);
        QCOMPARE(menuAction(0)->shortcut().toString(QKeySequence::PortableText), screenshotShortcut);
        QCOMPARE(menuAction(1)->shortcut().toString(QKeySequence::PortableText), customShortcut);
    }

    void storedKeysAreMendedOnce_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("registered");
        QTest::addColumn<bool>("notice");
        // The notice column separates two kinds of mending. A key that is merely spelled
        // differently is rewritten silently, while one that cannot be used is replaced by Alt+Q
        // and the user is told.
        QTest::newRow("portable form stays") << "Ctrl+Shift+A" << "Ctrl+Shift+A" << false;
        QTest::newRow("lower case") << "ctrl+shift+a" << "Ctrl+Shift+A" << false;
        // Modifier names of another language are understood: "Strg+Alt+L" is registered and stored
        // as "Ctrl+Alt+L", with no notice since it is still the same key.
        QTest::newRow("German words") << "Strg+Alt+L" << "Ctrl+Alt+L" << false;
        QTest::newRow("French words") << "Maj+F12" << "Shift+F12" << false;
        QTest::newRow("German Print") << "Druck" << "Print" << false;
        QTest::newRow("Ctrl+Alt+letter stays") << "Ctrl+Alt+X" << "Ctrl+Alt+X" << false;
        QTest::newRow("Meta+letter stays") << "Meta+X" << "Meta+X" << false;
        QTest::newRow("F-key alone stays") << "F9" << "F9" << false;
        QTest::newRow("bare letter") << "X" << "Alt+Q" << true;
        // Shift does not make a letter, digit or punctuation key usable, as such a global hotkey
        // would swallow ordinary typing. An F-key is accepted even alone, as the F9 row shows.
        QTest::newRow("Shift+letter") << "Shift+X" << "Alt+Q" << true;
        QTest::newRow("Shift+digit") << "Shift+5" << "Alt+Q" << true;
        QTest::newRow("Shift+punctuation") << "Shift+`" << "Alt+Q" << true;
        QTest::newRow("NumLock alone") << "NumLock" << "Alt+Q" << true;
        QTest::newRow("arrow key") << "Ctrl+Left" << "Alt+Q" << true;
        QTest::newRow("unparsable") << "Foo+Bar" << "Alt+Q" << true;
    }

    void storedKeysAreMendedOnce()
    {
        QFETCH(QString, stored);
        QFETCH(QString, registered);
        QFETCH(bool, notice);
        {
            QSettings settings(settingsPath(), QSettings::IniFormat);
            settings.setValue("settings/language", "en");
            settings.beginWriteArray("shortcutActions/items", 1);
            settings.setArrayIndex(0);
            settings.setValue("name", "截图");
            settings.setValue("shortcut", stored);
            settings.setValue("enabled", true);
            settings.endArray();
        }
        WindowAdmin admin(&m_bus, nullptr, nullptr, nullptr, [] {});
        QCOMPARE(m_hotkeys.registered.value(0), registered);
        QCOMPARE(admin.activeScreenshotHotkey(), registered);
        // Written back in portable form, so the next start and any language read it alike.
        QSettings settings(settingsPath(), QSettings::IniFormat);
        // QSettings numbers array entries from 1 in the file, so the row written with
        // setArrayIndex(0) is read back under items/1.
        QCOMPARE(settings.value("shortcutActions/items/1/shortcut").toString(), registered);
        QCOMPARE(settings.value("shortcutActions/items/1/name").toString(), QString("截图"));
        QCoreApplication::processEvents();
        RecordingReadyToast* toast = admin.recordingReadyToast();
        // The toast may be null when there was nothing to tell, and it also serves recordings, so
        // existence, visibility and mode are all needed to count as a hotkey notice.
        const bool told = toast && toast->isVisible() && toast->mode() == RecordingReadyToast::HotkeyNotice;
        QCOMPARE(told, notice);
        if (notice) {
            const QString body = toast->findChild<QLabel*>("recordingReadyFile")->text();
            // The notice has to name both the stored key that was given up and the default now in
            // use. For a stored "X" the text contains "X" and "Alt+Q".
            QVERIFY2(body.contains(stored) && body.contains("Alt+Q"), qPrintable(body));
            // A key that is a key says what works, as the settings page does.
            if (!HotkeyKeyText::portableFromStored(stored).isEmpty())
                QVERIFY2(body.contains(ScreenshotLanguage::trSettings("shortcuts.unusableKey")), qPrintable(body));
        }
    }

    void unheldKeyIsMarkedAndToldOnce_data()
    {
        QTest::addColumn<QString>("why");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("germanEntry");
        QTest::addColumn<QString>("notice");
        // Each row gives the same marked entry in English and German, so the mark itself is shown
        // to be translated along with the entry's name.
        QTest::newRow("held by another program") << "taken" << "Screenshot (shortcut taken)"
                                                 << QString::fromUtf8("Bildschirmfoto (Tastenkürzel belegt)")
                                                 << "Alt+Q is used by another program";
        QTest::newRow("not on this keyboard") << "missing" << "Screenshot (key not on keyboard)"
                                              << "Bildschirmfoto (Taste fehlt)"
                                              << "Alt+Q needs a key this keyboard does not have";
    }

    // A capture key that another program holds, or that the keyboard lacks, is dead: the tray
    // entry says so instead of showing the key, and a notice tells it once.
    void unheldKeyIsMarkedAndToldOnce()
    {
        QFETCH(QString, why);
        QFETCH(QString, entry);
        QFETCH(QString, germanEntry);
        QFETCH(QString, notice);
        QSettings(settingsPath(), QSettings::IniFormat).setValue("settings/language", "en");
        (why == QLatin1String("taken") ? m_hotkeys.taken : m_hotkeys.missing) = QStringList{"Alt+Q"};
        // A failing QCOMPARE leaves the function early, and the guard still clears both lists
        // then. Being created before the administrator, it runs after the administrator is
        // destroyed.
        const auto reset = qScopeGuard([this] {
            m_hotkeys.taken.clear();
            m_hotkeys.missing.clear();
        });
        // Started before the administrator so that a notice logged at any moment, even during
        // construction, is counted.
        LogLineCounter notices("[Screenshot] shown hotkey notice");
        WindowAdmin admin(&m_bus, nullptr, nullptr, nullptr, [] {});
        QCOMPARE(why == QLatin1String("taken") ? admin.takenHotkeys() : admin.missingHotkeys(), QStringList{"Alt+Q"});
        QCOMPARE(menuAction(0)->text(), entry);
        // Only Alt+Q is unavailable, so the custom entry must stay unmarked; the mark belongs to a
        // single key and not to registration as a whole.
        QCOMPARE(menuAction(1)->text(), QString("Custom Screenshot"));
        QCoreApplication::processEvents();
        RecordingReadyToast* toast = admin.recordingReadyToast();
        QVERIFY(toast && toast->isVisible());
        QCOMPARE(toast->mode(), RecordingReadyToast::HotkeyNotice);
        const QString body = toast->findChild<QLabel*>("recordingReadyFile")->text();
        QVERIFY2(body.contains(notice), qPrintable(body));
        QCOMPARE(notices.count(), 1);

        // Registering again (a save in the settings window) keeps the mark, not the toast.
        toast->hide();
        // Alt+Q is still unavailable when the keys are registered again, so the entry stays
        // marked. The count of 1 below shows that the same key is not announced twice.
        admin.onShortcutSettingsSaved();
        QCoreApplication::processEvents();
        QCOMPARE(notices.count(), 1);
        QCOMPARE(menuAction(0)->text(), entry);
        // A language change keeps it too.
        ScreenshotLanguage::applyPreference("de");
        // The mark is not part of a fixed text: retranslating has to rebuild it from the
        // remembered hotkey state in the new language.
        admin.retranslateTrayMenu();
        QCOMPARE(menuAction(0)->text(), germanEntry);
        ScreenshotLanguage::applyPreference("zh_CN");

        // Held after all and registered again: the entry reads as usual.
        m_hotkeys.taken.clear();
        m_hotkeys.missing.clear();
        // No retranslateTrayMenu() follows the switch back to zh_CN, so after this call the entry
        // must show the current language and have lost its mark.
        admin.onShortcutSettingsSaved();
        QCOMPARE(menuAction(0)->text(), QString("截图"));
    }

    void settingsWindowComesBackRestoredAndRaised()
    {
        WindowAdmin admin(&m_bus, nullptr, nullptr, nullptr, [] {});
        // This indexes all actions, hidden ones included, unlike menuAction(). Settings at 2 and
        // the update check at 3 hold because the hidden kept-recording entry does not come before
        // them.
        QAction* settings = trayMenu()->actions().at(2);
        settings->trigger();
        QPointer<SettingsDialog> dialog = admin.settingsDialog();
        QVERIFY(dialog);
        dialog->showMinimized();
        // A window system may report the minimized state only through an event, so it is awaited.
        // Without it the checks after the next trigger would pass for a window that was never
        // minimized.
        QTRY_VERIFY(dialog->isMinimized());
        settings->trigger();
        QVERIFY(!dialog->isMinimized());
        QVERIFY(dialog->isVisible());
        // The update entry brings it back the same way.
        dialog->showMinimized();
        QTRY_VERIFY(dialog->isMinimized());
        trayMenu()->actions().at(3)->trigger();
        QVERIFY(!dialog->isMinimized());
        delete dialog.data();
    }

    void settingsEntryOpensOneSettingsWindow()
    {
        WindowAdmin admin(&m_bus, nullptr, nullptr, nullptr, [] {});
        QAction* settings = trayMenu()->actions().at(2);
        settings->trigger();
        QPointer<SettingsDialog> dialog = admin.settingsDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        settings->trigger();
        // The second request has to hand back the same window; the pointer comparison rules out a
        // replacement that looks alike.
        QCOMPARE(admin.settingsDialog(), dialog.data());
        // Closing deletes it; the next request makes a new one.
        dialog->close();
        // Deferred deletes are sent explicitly, because processEvents() does not carry out those
        // posted outside a running event loop. Only then can the QPointer show that closing
        // destroyed the dialog.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!dialog);
        settings->trigger();
        QVERIFY(admin.settingsDialog());
        delete admin.settingsDialog();
    }

    void checkUpdateEntryOpensTheUpdatePage()
    {
        WindowAdmin admin(&m_bus, nullptr, nullptr, nullptr, [] {});
        trayMenu()->actions().at(3)->trigger();
        SettingsDialog* dialog = admin.settingsDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        // The update entry opens the ordinary settings window and selects a page in its stack, so
        // the current page is what tells it apart from the settings entry.
        QCOMPARE(dialog->findChild<QStackedWidget*>("settingsStack")->currentWidget()->objectName(),
                 QString("settingsUpdatePage"));
        delete dialog;
    }

    void savedShortcutsAreRegisteredAgain()
    {
        WindowAdmin admin(&m_bus, nullptr, nullptr, nullptr, [] {});
        QVERIFY(m_hotkeys.callbacks.contains("Alt+Q"));
        trayMenu()->actions().at(2)->trigger();
        SettingsDialog* dialog = admin.settingsDialog();
        QLineEdit* edit = dialog->shortcutActionRows().at(0).shortcutEdit;
        // The key press goes straight to the edit field with sendEvent(), which needs neither
        // focus nor an active window and therefore works offscreen.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F8, Qt::NoModifier);
        QApplication::sendEvent(edit, &press);
        // No save button is pressed and no event loop runs: the key press alone must store the
        // key, register it and update the tray before sendEvent() returns.
        QCOMPARE(admin.activeScreenshotHotkey(), QString("F8"));
        QVERIFY(m_hotkeys.callbacks.contains("F8"));
        // The old key has to be released when the new one is taken, while Alt+W, which was not
        // edited, must still have its callback.
        QVERIFY(!m_hotkeys.callbacks.contains("Alt+Q"));
        QVERIFY(m_hotkeys.callbacks.contains("Alt+W"));
        QCOMPARE(trayMenu()->actions().at(0)->shortcut(), QKeySequence("F8"));
        delete dialog;
    }

    void languageChosenInSettingsRetranslatesTheTray()
    {
        WindowAdmin admin(&m_bus, nullptr, nullptr, nullptr, [] {});
        QCOMPARE(trayMenu()->actions().at(2)->text(), QString("设置"));
        trayMenu()->actions().at(2)->trigger();
        SettingsDialog* dialog = admin.settingsDialog();
        auto* combo = dialog->findChild<QComboBox*>("settingsLanguageCombo");
        // The entry is found by its language code and not by its shown name. Changing the index
        // emits the combo box's signal at once, so tray and dialog texts are checked without
        // waiting.
        combo->setCurrentIndex(combo->findData("en"));
        QCOMPARE(trayMenu()->actions().at(2)->text(), QString("Settings"));
        QCOMPARE(dialog->windowTitle(), QString("Settings"));
        delete dialog;
        // The language belongs to the process and outlives this administrator, so it is set back
        // to the one the other tests start from.
        ScreenshotLanguage::applyPreference("zh_CN");
    }

    void customCaptureOpensOneDialog()
    {
        WindowAdmin admin(&m_bus, nullptr, nullptr, nullptr, [] {});
        // The dialog is requested once by hotkey and once from the tray, so both paths have to
        // share the same check for a dialog that is already open.
        QVERIFY(m_hotkeys.press("Alt+W"));
        QTRY_COMPARE(customCaptureDialogs().size(), 1);
        QVERIFY(!admin.hasCaptureSession()); // the dialog comes first
        menuAction(1)->trigger();
        QCoreApplication::processEvents();
        QCOMPARE(customCaptureDialogs().size(), 1);
        QVERIFY(customCaptureDialogs().first()->isVisible());
    }

    void customCaptureDialogOutcome_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<bool>("atRightEdge"); // the region mostly lies off the desktop
        QTest::addColumn<bool>("captures");
        // Rejecting the dialog does not abandon the capture: it leads to a session where the
        // region is selected by hand, so this row expects a capture too.
        QTest::newRow("cancel selects by hand") << false << false << true;
        QTest::newRow("accepted region") << true << false << true;
        QTest::newRow("accepted region clipped too narrow") << true << true << false;
    }

    void customCaptureDialogOutcome()
    {
        QFETCH(bool, accept);
        QFETCH(bool, atRightEdge);
        QFETCH(bool, captures);
        WindowAdmin admin(&m_bus, nullptr, nullptr, nullptr, [] {});
        menuAction(1)->trigger();
        QTRY_COMPARE(customCaptureDialogs().size(), 1);
        CustomCaptureDialog* dialog = customCaptureDialogs().first();
        const QRect desktop = CustomCaptureLauncher::virtualDesktop();
        CustomCaptureDialog::CaptureOptions options;
        // QRect::right() is the last column inside the rectangle, so starting 9 before it leaves
        // 10 columns on the desktop. On a desktop spanning 0 to 1919, x is 1910 and of the 300
        // columns only 1910 to 1919 remain.
        options.x = atRightEdge ? desktop.right() - 9 : desktop.left();
        options.y = desktop.top();
        options.width = 300;
        options.height = 200;
        options.lockAspectRatio = false;
        dialog->setOptions(options);
        if (accept)
            dialog->accept();
        else
            dialog->reject();
        if (captures) {
            QTRY_VERIFY(admin.hasCaptureSession());
            // The source is "custom" whether the region came from the dialog or is to be selected
            // by hand, because the custom capture entry started both.
            QCOMPARE(admin.captureScene()->currentCaptureSource(), QString("custom"));
        } else {
            QMessageBox* refusal = nullptr;
            QTRY_VERIFY((refusal = visibleMessageBox()) != nullptr);
            QCOMPARE(refusal->text(), QString("截图区域无效，请调整后重试。"));
            QCoreApplication::processEvents();
            QVERIFY(!admin.hasCaptureSession()); // no timer was started for it
            // Removes the box, so a later search for a visible message box does not find this one.
            delete refusal;
        }
        // The values are kept for the next time, whatever the region.
        if (accept)
            QCOMPARE(QSettings(settingsPath(), QSettings::IniFormat).value("customCapture/x").toInt(), options.x);
    }
};

// Builds the main function around a QApplication, which the widgets need, and runs the private
// slots as tests. The moc output is included below because a Q_OBJECT class defined in a source
// file needs its meta-object code in the same translation unit.
QTEST_MAIN(tst_WindowAdminTray)
#include "tst_WindowAdminTray.moc"
