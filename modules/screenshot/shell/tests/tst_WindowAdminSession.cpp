// Capture sessions of the window administrator: restart, the session end (exactly once, never
// for a replaced scene), the windows a capture leaves behind and the teardown.

#include "BarcodeResultPanel.h"
#include "FakeHotkeyPart.h"
#include "FormulaResultPanel.h"
#include "GraphicsScene.h"
#include "GraphicsView.h"
#include "LogLineCounter.h"
#include "OcrResultPanel.h"
#include "ImageEditWindow.h"
#include "PinImageWindow.h"
#include "RecordingReadyToast.h"
#include "ScreenshotLanguage.h"
#include "SelectAreaAspectRatioToolBar.h"
#include "TableResultPanel.h"
#include "WindowAdmin.h"

#include <corelith/AppEventBus.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Counts the visible top-level GraphicsView widgets. An overlay prepared for the next capture is a
// hidden one, so zero here means that no overlay is on the screen, not that none exists.
int visibleOverlays()
{
    int overlays = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        overlays += qobject_cast<GraphicsView*>(widget) && widget->isVisible() ? 1 : 0;
    return overlays;
}

// A non-null pixmap with some content: showPinImageWindow turns a null one away, so a test that
// expects a window has to pass a real image.
QPixmap capture(const QSize& size = QSize(120, 80))
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    painter.fillRect(QRect(10, 10, 40, 40), Qt::black);
    return pixmap;
}

// Runs three passes, because work handled in one pass may post more for the next. A test that
// claims something does not happen uses this; one that waits for something to happen can use the
// QTRY macros instead.
void drainEventLoop()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

// Each test builds its own WindowAdmin on the shared bus and hotkeys, and destroying that admin is
// the shutdown. Session ends, edit windows and cascades are queued, so the tests look once right
// after the call, to show that nothing ran inside it, and again after the event loop has turned.
// QPointers tell when an object is really gone.
class tst_WindowAdminSession : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    // Shared by the tests. Callbacks that an admin failed to give back would still be here for the
    // next one and upset the count in hotkeysAreReleasedAtShutdown.
    FakeHotkeys m_hotkeys;
    // Outlives the admins built on it, so a subscription that one of them leaves behind shows up
    // in subscriptionCount.
    AppEventBus m_bus;

private slots:
    void initTestCase()
    {
        // Qt needs this call when resources come from a static library, where nothing else
        // registers them. It has to run before the first admin builds its widgets.
        Q_INIT_RESOURCE(screenshot_resources);
        QVERIFY(m_root.isValid());
        // Set before the first admin is built, so that whatever reads the variable finds the
        // temporary directory, which is removed together with the test object.
        qputenv("OPALYN_CI_TEST_APP_ROOT", m_root.path().toUtf8());
        // Must come before the first WindowAdmin, whose hotkeys are expected to arrive in this
        // object's callbacks.
        m_hotkeys.install();
    }

    // Runs after each test function and each data row, with the admin of that test already
    // destroyed.
    void cleanup()
    {
        // Windows of a finished test go before the next one counts windows.
        QTRY_COMPARE(visibleOverlays(), 0);
    }

    // No events are processed between the second startCapture and the checks, so null QPointers
    // prove that the old scene and view were deleted inside that call and not by a later
    // deleteLater.
    void restartKeepsOneSession()
    {
        WindowAdmin admin(&m_bus, nullptr, nullptr, nullptr, [] {});
        QVERIFY(!admin.hasCaptureSession());
        admin.startCapture("tray");
        QPointer<GraphicsScene> firstScene = admin.captureScene();
        QPointer<GraphicsView> firstView = admin.captureView();
        QVERIFY(firstScene && firstView);
        QCOMPARE(firstView->scene(), firstScene.data());

        admin.startCapture("tray");
        // The old overlay is deleted at once, before the new grab, and never shown again.
        QVERIFY(!firstScene);
        QVERIFY(!firstView);
        QVERIFY(admin.hasCaptureSession());
        QCOMPARE(visibleOverlays(), 1);
    }

    void sessionEndsExactlyOnce_data()
    {
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("restartBetween"); // a new capture starts before the end runs
        QTest::addColumn<bool>("sessionAfter");
        QTest::addColumn<int>("sessionEndLines");
        QTest::newRow("one end request") << 1 << false << false << 1;
        QTest::newRow("Escape twice") << 2 << false << false << 1;
        QTest::newRow("three requests") << 3 << false << false << 1;
        // The request names the first scene, and startCapture then deletes that scene. When the
        // queued end runs, its scene is gone: the new session stays and no session-end line is
        // written, hence true and 0.
        QTest::newRow("end of a replaced scene leaves the new one") << 1 << true << true << 0;
        QTest::newRow("two ends of a replaced scene") << 2 << true << true << 0;
    }

    void sessionEndsExactlyOnce()
    {
        QFETCH(int, requests);
        QFETCH(bool, restartBetween);
        QFETCH(bool, sessionAfter);
        QFETCH(int, sessionEndLines);

        WindowAdmin admin(&m_bus, nullptr, nullptr, nullptr, [] {});
        admin.startCapture("shortcut");
        QPointer<GraphicsScene> scene = admin.captureScene();
        // Made after the first capture has started, so that only lines written from the end
        // requests onwards count.
        LogLineCounter ends("reason= session-end");
        for (int i = 0; i < requests; ++i)
            admin.onSessionEndRequested(scene.data());
        // The request comes from the scene itself, which may still be on the call stack. Ending
        // the session here would delete the object whose code is running, so the end has to wait
        // for the event loop.
        QVERIFY2(admin.hasCaptureSession(), "ended inside the caller's stack");
        if (restartBetween)
            admin.startCapture("tray");
        // Taken after the possible restart and before the drain. With a restart it is the new
        // scene, and finding the same one afterwards shows that the late end neither removed nor
        // replaced it.
        QPointer<GraphicsScene> current = admin.captureScene();
        drainEventLoop();
        QCOMPARE(admin.hasCaptureSession(), sessionAfter);
        if (sessionAfter)
            QCOMPARE(admin.captureScene(), current.data());
        // True in each row: either the queued end or the restart has deleted the first scene.
        QVERIFY(!scene);
        QCOMPARE(ends.count(), sessionEndLines);
        QCOMPARE(visibleOverlays(), sessionAfter ? 1 : 0);
    }

    // The next capture's overlay is made once a capture has ended. A capture on it starts as
    // fresh as one on an overlay made at the hotkey; one made before a language change is left
    // for a new one in the new language.
    void nextOverlayIsPreparedAndStartsFresh_data()
    {
        QTest::addColumn<QString>("languageAfter");
        QTest::newRow("same language") << QString("en");
        QTest::newRow("language changed since") << QString("de");
    }
    void nextOverlayIsPreparedAndStartsFresh()
    {
        QFETCH(QString, languageAfter);
        // Chosen before the first capture, so the overlay prepared after it has English texts in
        // both rows.
        ScreenshotLanguage::applyPreference("en");
        WindowAdmin admin(&m_bus, nullptr, nullptr, nullptr, [] {});
        admin.startCapture("tray");
        QPointer<GraphicsScene> first = admin.captureScene();
        // Leaves a selection in the first capture, so that finding none in the second one shows a
        // fresh start.
        first->applyPresetSelectionRect(QRectF(40, 30, 120, 80), false);
        {
            LogLineCounter prepared("next capture overlay prepared");
            admin.onSessionEndRequested(first.data());
            QTRY_VERIFY(!first);
            // The overlay is prepared from the event loop after the session has ended, so the test
            // waits for the log line. Starting the next capture earlier could find nothing
            // prepared.
            QTRY_COMPARE(prepared.count(), 1);
        }
        // The prepared overlay exists by now but must stay hidden and must not pass for a running
        // session.
        QCOMPARE(visibleOverlays(), 0);
        QVERIFY(!admin.hasCaptureSession());

        ScreenshotLanguage::applyPreference(languageAfter);
        {
            LogLineCounter usedPrepared("prepared= true");
            admin.startCapture("shortcut");
            // In the "en" row the prepared overlay is used, which gives one line. In the "de" row
            // its texts are in the wrong language, so a new overlay is made and the count is 0.
            QCOMPARE(usedPrepared.count(), languageAfter == QLatin1String("en") ? 1 : 0);
        }
        GraphicsScene* scene = admin.captureScene();
        QVERIFY(scene && admin.captureView());
        QCOMPARE(admin.captureView()->scene(), scene);
        QCOMPARE(visibleOverlays(), 1);
        QVERIFY(!scene->selectionItem());
        // The first capture came from "tray". The source has to be that of the capture now
        // running, also on an overlay made before this source was known.
        QCOMPARE(scene->currentCaptureSource(), QString("shortcut"));
        QAbstractButton* free = nullptr;
        // Looks for the button with preset id 0, whose tooltip shows the language the toolbar was
        // built in.
        for (QAbstractButton* button : scene->aspectRatioToolBar->findChildren<QAbstractButton*>())
            free = button->property("aspectPresetId").toInt() == 0 ? button : free;
        QVERIFY(free);
        // The expected text is looked up in the language set now, so a toolbar still carrying
        // texts of the former language does not match it.
        QCOMPARE(free->toolTip(), ScreenshotLanguage::trSettings("toolbar.aspectFree"));

        // It ends like any other, once.
        LogLineCounter ends("reason= session-end");
        admin.onSessionEndRequested(scene);
        QTRY_VERIFY(!admin.hasCaptureSession());
        drainEventLoop();
        QCOMPARE(ends.count(), 1);
        // The language outlives the admin, so it is put back for the tests that follow.
        ScreenshotLanguage::applyPreference("en");
    }

    // A null scene must not be read as "whichever session is running": the request is dropped and
    // the current capture goes on.
    void endRequestOfAGoneSceneIsIgnored()
    {
        WindowAdmin admin(&m_bus, nullptr, nullptr, nullptr, [] {});
        admin.startCapture("tray");
        admin.onSessionEndRequested(nullptr);
        drainEventLoop();
        QVERIFY(admin.hasCaptureSession());
    }

    // The admin is made with new so that it can be deleted while the end is still queued. If that
    // queued call survived its admin, the drain would run it on a destroyed object.
    void pendingEndDiesWithTheAdmin()
    {
        auto* admin = new WindowAdmin(&m_bus, nullptr, nullptr, nullptr, [] {});
        admin->startCapture("tray");
        admin->onSessionEndRequested(admin->captureScene());
        delete admin; // the shutdown ends the session; the queued end must find nothing
        drainEventLoop();
        QCOMPARE(visibleOverlays(), 0);
    }

    // The windows are counted right after each emit, without an event loop pass, so the admin has
    // to open and list them inside the signal.
    void sceneRequestsReachTheShell()
    {
        WindowAdmin admin(&m_bus, nullptr, nullptr, nullptr, [] {});
        admin.startCapture("tray");
        GraphicsScene* scene = admin.captureScene();
        emit scene->barcodeWindowRequested(capture());
        QCOMPARE(admin.barcodeWindows().size(), 1);
        emit scene->pinWindowRequested(capture(), QRect(40, 30, 120, 80));
        QCOMPARE(admin.pinWindows().size(), 1);
        QVERIFY(admin.pinWindows().first()->isVisible());
    }

    // The edit request hands the scene over once the click that asked for it has unwound: a
    // second request meanwhile opens nothing more; later captures get scenes of their own.
    void imageEditTakesTheSceneOver()
    {
        // Declared outside the admin's block, so it can still be read after the admin's destructor
        // has run.
        QPointer<ImageEditWindow> kept;
        {
            WindowAdmin admin(&m_bus, nullptr, nullptr, nullptr, [] {});
            admin.startCapture("tray");
            QPointer<GraphicsScene> scene = admin.captureScene();
            scene->applyPresetSelectionRect(QRectF(40, 30, 120, 80), false);
            emit scene->imageEditWindowRequested();
            // Announced only after the first request, which should pass without the warning.
            // QtTest also fails the test if the announced message never comes.
            QTest::ignoreMessage(QtWarningMsg, "[Screenshot] showImageEditWindow ignored: already scheduled");
            emit scene->imageEditWindowRequested();
            QVERIFY(admin.hasCaptureSession());
            QTRY_COMPARE(admin.imageEditWindows().size(), 1);
            ImageEditWindow* window = admin.imageEditWindows().first();
            // The session is over for the admin, but its scene lives on: ownership has moved to
            // the edit window, which must now delete it.
            QVERIFY(!admin.hasCaptureSession());
            QVERIFY(!admin.captureView());
            QVERIFY(window->isVisible() && window->ownsScene());
            QCOMPARE(window->scene(), scene.data());

            // The old scene is still alive in its window, so a different pointer really means a
            // second scene.
            admin.startCapture("tray");
            QVERIFY(admin.captureScene() && admin.captureScene() != scene);
            window->close();
            // Closing the window deletes the scene it took over. The capture started meanwhile has
            // to survive that.
            QTRY_VERIFY(!scene);
            QTRY_VERIFY(admin.imageEditWindows().isEmpty());
            QVERIFY(admin.hasCaptureSession());

            // Shutdown closes the windows still open.
            admin.startCapture("tray");
            admin.captureScene()->applyPresetSelectionRect(QRectF(40, 30, 120, 80), false);
            emit admin.captureScene()->imageEditWindowRequested();
            QTRY_COMPARE(admin.imageEditWindows().size(), 1);
            kept = admin.imageEditWindows().first();
        }
        QTRY_VERIFY(!kept);
    }

    // Every recognition request of a capture or of a pin window opens its own window, deleted on
    // close, the later ones cascaded.
    void recognitionRequestsOpenTheirWindows()
    {
        WindowAdmin admin(&m_bus, nullptr, nullptr, nullptr, [] {});
        admin.startCapture("tray");
        GraphicsScene* scene = admin.captureScene();
        emit scene->ocrWindowRequested(capture());
        emit scene->tableWindowRequested(capture());
        emit scene->formulaWindowRequested(capture());
        QCOMPARE(admin.ocrWindows().size(), 1);
        QCOMPARE(admin.tableWindows().size(), 1);
        QCOMPARE(admin.formulaWindows().size(), 1);
        QVERIFY(admin.ocrWindows().first()->isVisible());
        QVERIFY(admin.ocrWindows().first()->testAttribute(Qt::WA_DeleteOnClose));

        emit scene->pinWindowRequested(capture(), QRect(40, 30, 120, 80));
        PinImageWindow* pin = admin.pinWindows().first();
        emit pin->ocrRequested(capture());
        emit pin->tableOcrRequested(capture());
        emit pin->formulaOcrRequested(capture());
        emit pin->barcodeOcrRequested(capture());
        // The capture asked for one window of each of these kinds and the pin window for another,
        // so 1 + 1 = 2. For barcodes only the pin window asked, hence 1 below.
        QCOMPARE(admin.ocrWindows().size(), 2);
        QCOMPARE(admin.tableWindows().size(), 2);
        QCOMPARE(admin.formulaWindows().size(), 2);
        QCOMPARE(admin.barcodeWindows().size(), 1);

        admin.ocrWindows().first()->close();
        QTRY_COMPARE(admin.ocrWindows().size(), 1);
    }

    void cascadeMovesFromTheWindowsOwnPlace_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QPoint>("offset");
        QTest::newRow("first of its kind stays") << 0 << QPoint(0, 0);
        QTest::newRow("second moves 32") << 1 << QPoint(32, 32);
        QTest::newRow("third moves 64") << 2 << QPoint(64, 64);
        // The offset is 32 pixels per index in both directions, so index 2 gives 64. An index
        // below zero counts as zero and does not pull the window up and left.
        QTest::newRow("negative index stays") << -1 << QPoint(0, 0);
    }

    void cascadeMovesFromTheWindowsOwnPlace()
    {
        QFETCH(int, index);
        QFETCH(QPoint, offset);
        WindowAdmin admin(&m_bus, nullptr, nullptr, nullptr, [] {});
        QWidget window;
        window.resize(300, 200); // room on the screen for every offset
        window.move(100, 50);
        admin.cascadeResultWindow(&window, index);
        QCOMPARE(window.pos(), QPoint(100, 50)); // after the current event, not inside it
        // A place the window chooses for itself before the cascade runs is kept.
        window.move(120, 60);
        drainEventLoop();
        // The offset is added to the position found when the timer runs. For index 1 that is (120,
        // 60) + (32, 32) = (152, 92), not the (132, 82) that the position at the time of the call
        // would give.
        QCOMPARE(window.pos(), QPoint(120, 60) + offset);
    }

    // Covers both ways a window can be missing: null at the call, which is logged and ignored, and
    // deleted between the call and the queued move.
    void cascadeOfAGoneWindow()
    {
        WindowAdmin admin(&m_bus, nullptr, nullptr, nullptr, [] {});
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] cascadeResultWindow aborted: window is null");
        admin.cascadeResultWindow(nullptr, 1);
        auto* window = new QWidget;
        admin.cascadeResultWindow(window, 1);
        delete window; // the timer goes with its window
        drainEventLoop();
    }

    void resultWindowsAreTrackedPerKind()
    {
        WindowAdmin admin(&m_bus, nullptr, nullptr, nullptr, [] {});
        admin.showBarcodeResultWindow(capture());
        admin.showBarcodeResultWindow(capture());
        // A copy of the list, so windows[1] can still be compared after the admin has dropped the
        // closed window from its own. The entries are QPointers and turn null when their windows
        // are deleted.
        const QList<QPointer<BarcodeResultPanel>> windows = admin.barcodeWindows();
        QCOMPARE(windows.size(), 2);
        QVERIFY(windows[0]->isVisible() && windows[1]->isVisible());
        QVERIFY(windows[0]->testAttribute(Qt::WA_DeleteOnClose));

        // A pin window's recognition request opens the same kind, tracked with the others.
        admin.showPinImageWindow(capture(), QRect(100, 100, 120, 80));
        PinImageWindow* pin = admin.pinWindows().first();
        emit pin->barcodeOcrRequested(capture());
        QCOMPARE(admin.barcodeWindows().size(), 3);

        // Closing one drops it from the list; the others keep their order.
        windows[0]->close();
        QTRY_COMPARE(admin.barcodeWindows().size(), 2);
        QCOMPARE(admin.barcodeWindows().first(), windows[1]);
    }

    void nullPinCaptureOpensNothing()
    {
        WindowAdmin admin(&m_bus, nullptr, nullptr, nullptr, [] {});
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] showPinImageWindow aborted: pixmap is null");
        admin.showPinImageWindow(QPixmap(), QRect(0, 0, 10, 10));
        QVERIFY(admin.pinWindows().isEmpty());
    }

    // The window carries the capture shortcuts as actions of its own. The comparison is ordered,
    // and PortableText keeps it independent of platform and language.
    void windowsGetTheCaptureShortcuts()
    {
        WindowAdmin admin(&m_bus, nullptr, nullptr, nullptr, [] {});
        admin.showBarcodeResultWindow(capture());
        QStringList shortcuts;
        for (QAction* action : admin.barcodeWindows().first()->actions())
            shortcuts << action->shortcut().toString(QKeySequence::PortableText);
        QCOMPARE(shortcuts, (QStringList{"Alt+Q", "Alt+W"}));
    }

    void shutdownClosesEverythingFromTheEventLoop()
    {
        auto* admin = new WindowAdmin(&m_bus, nullptr, nullptr, nullptr, [] {});
        admin->showBarcodeResultWindow(capture());
        admin->showPinImageWindow(capture(), QRect(10, 10, 120, 80));
        // Brings up the toast, so that the shutdown below meets one window of each sort along with
        // a running capture.
        admin->deliverAppAlreadyRunning();
        admin->startCapture("tray");
        QPointer<BarcodeResultPanel> barcode = admin->barcodeWindows().first();
        QPointer<PinImageWindow> pin = admin->pinWindows().first();
        QPointer<RecordingReadyToast> toast = admin->recordingReadyToast();
        QPointer<GraphicsView> view = admin->captureView();
        QVERIFY(barcode && pin && toast && view);

        delete admin;
        QVERIFY(!view); // the session goes at once
        // The windows are closed now and deleted later, never synchronously.
        QVERIFY(barcode && pin && toast);
        QVERIFY(!barcode->isVisible());
        QVERIFY(!pin->isVisible());
        QVERIFY(!toast->isVisible());
        // Waits because the deletions are queued. Deleting a window synchronously could destroy it
        // while one of its own handlers is still running.
        QTRY_VERIFY(!barcode && !pin && !toast);
        // The bus is shared by the tests, so zero also shows that the admins of earlier tests have
        // unsubscribed.
        QCOMPARE(m_bus.subscriptionCount(), 0);
    }

    void hotkeysAreReleasedAtShutdown()
    {
        {
            WindowAdmin admin(&m_bus, nullptr, nullptr, nullptr, [] {});
            // One callback for each of the two capture shortcuts.
            QCOMPARE(m_hotkeys.callbacks.size(), 2);
        }
        // The admin's destructor has to empty the list, since a callback left behind could call
        // into the destroyed admin.
        QVERIFY(m_hotkeys.callbacks.isEmpty());
    }
};

QTEST_MAIN(tst_WindowAdminSession)
#include "tst_WindowAdminSession.moc"
