/*
 * Drives a capture scene through a session and checks the frozen desktop, the selection, the copy
 * and the end. A test builds its own scene, calls captureDesktop(), then selects by a preset
 * rectangle or by mouse events sent to a view. Known pixels come from the fake grabber, so a copy
 * can be compared with the pattern at the same global position. The end of a session and the start
 * of detection under a view arrive through the event loop, so the tests check that nothing has
 * happened yet, then wait, and at times wait longer to catch a second call.
 */
#include "CaptureOverlayFixture.h"
#include "CaptureSceneFixture.h"
#include "CaptureSessionCoordinator.h"
#include "GraphicsScene.h"
#include "ScreenshotLanguage.h"
#include "GraphicsView.h"
#include "HoverWindowDetectionController.h"
#include "MainToolBar.h"
#include "SelectAreaAspectRatioToolBar.h"
#include "SelectAreaRectItem.h"

#include <contracts/EventTopics.h>
#include <corelith/AppEventBus.h>
#include <corelith/Event.h>

#include <QClipboard>
#include <QCursor>
#include "CaptureShadeItem.h"
#include <QGraphicsPixmapItem>
#include <QGraphicsProxyWidget>
#include <QGraphicsRectItem>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <support/ThreadStartFailure.h>

// The capture scene over the fake grabber's pattern on the offscreen platform's one screen.
class tst_GraphicsScene : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeScreenGrabber> m_grabber;

    // Walks all items of the scene, children included, and adds the result of the comparison as 0
    // or 1. Only an exact type() match counts, so a subclass that reports its own type is left
    // out.
    static int countItems(QGraphicsScene& scene, int type)
    {
        int n = 0;
        for (QGraphicsItem* item : scene.items())
            n += item->type() == type;
        return n;
    }

private slots:
    void initTestCase()
    {
        // Sends QStandardPaths to its test locations, so a run does not touch the user's own
        // settings and data.
        QStandardPaths::setTestModeEnabled(true);
        // Has to happen before the first captureDesktop(): the pixel checks below compare against
        // this grabber's pattern, not a real screen.
        m_grabber = installFakeScreenGrabber();
    }

    void captureFreezesAndShades()
    {
        // Declared before the scene, so it is destroyed after it; the scene is handed a bare
        // pointer to it. No view is attached here, so detection begins within captureDesktop()
        // instead of waiting for a first paint.
        FakeDetectService detect;
        GraphicsScene scene(nullptr, &detect);
        const QRect desktop = scene.captureDesktop();
        QCOMPARE(desktop, QGuiApplication::primaryScreen()->geometry());
        QCOMPARE(scene.sceneRect(), QRectF(desktop));
        QCOMPARE(scene.desktopImage.format(), QImage::Format_RGB32);
        // The mask drops the alpha byte, so that only red, green and blue are compared.
        QCOMPARE(scene.desktopImage.pixel(37, 501) & 0xffffff, FakeScreenGrabber::patternPixel(37, 501) & 0xffffff);
        QVERIFY(scene.shadeItem);
        QCOMPARE(scene.shadeItem->brush().color(), QColor(0, 0, 0, 100));
        // The shade at -1 lies over the desktop picture at -2, and both stay below items left at
        // the default z value of 0.
        QCOMPARE(scene.desktopPixmapItem->zValue(), -2.0);
        QCOMPARE(scene.shadeItem->zValue(), -1.0);
        // The detection session opens with id 1 on the frozen desktop.
        QCOMPARE(detect.begun, QList<quint64>{1});

        // A second capture reuses the items.
        const int before = scene.items().size();
        // Same count before and after means that neither the picture nor the shade was added
        // twice; a leftover picture would also show up in the count by type.
        scene.captureDesktop();
        QCOMPARE(scene.items().size(), before);
        QCOMPARE(countItems(scene, QGraphicsPixmapItem::Type), 1);
    }

    // With no thread to be had, the desktop is still frozen and shown: the overlay's buffers are
    // made ready on the capture's own thread.
    void captureGoesOnWithoutThreads()
    {
        FakeDetectService detect;
        GraphicsScene scene(nullptr, &detect);
        GraphicsView view(&scene);
        // The view is up before the capture, so the scene has a window whose buffers need
        // preparing when threads are refused.
        view.setViewRect(QGuiApplication::primaryScreen()->geometry());
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QRect desktop;
        {
            // Thread starts are refused only while this object lives, so the braces keep the
            // failure to the capture itself.
            ThreadStartFailure noThreads;
            desktop = scene.captureDesktop();
            // Shows that the capture did ask for a thread. Without this check the test would also
            // pass if the fallback had not been used at all.
            QVERIFY(ThreadStartFailure::refusedStarts() > 0);
        }
        QCOMPARE(desktop, QGuiApplication::primaryScreen()->geometry());
        QCOMPARE(scene.desktopImage.pixel(37, 501) & 0xffffff, FakeScreenGrabber::patternPixel(37, 501) & 0xffffff);
        QVERIFY(scene.desktopPixmapItem && scene.desktopPixmapItem->isVisible());
    }

    void selectionCopiesExactlyTheSelectedPixels_data()
    {
        QTest::addColumn<QRectF>("preset");
        QTest::addColumn<QRect>("global");
        // Each row gives a rectangle in scene coordinates and the whole-pixel rectangle that must
        // be copied for it.
        QTest::newRow("whole pixels") << QRectF(10, 20, 100, 100) << QRect(10, 20, 100, 100);
        // Position and size are rounded separately: left 10.5 becomes 11 and width 99.5 becomes
        // 100, so the right edge goes from 110 to 111. Rounding the two edges instead would give
        // 110 - 11 = 99 pixels.
        QTest::newRow("both edges round outwards") << QRectF(10.5, 20.5, 99.5, 99.5) << QRect(11, 21, 100, 100);
        // Again size by itself: width 50.4 becomes 50, though the rounded edges 3 and 54 (from
        // 53.8) would lie 51 apart.
        QTest::newRow("fractional size") << QRectF(3.4, 4.6, 50.4, 60.6) << QRect(3, 5, 50, 61);
        QTest::newRow("at the desktop's corner") << QRectF(0, 0, 4, 4) << QRect(0, 0, 4, 4);
    }
    void selectionCopiesExactlyTheSelectedPixels()
    {
        QFETCH(QRectF, preset);
        QFETCH(QRect, global);
        // A null detection service is allowed; selecting and copying do not depend on it.
        GraphicsScene scene(nullptr, nullptr);
        scene.captureDesktop();
        scene.applyPresetSelectionRect(preset, false);
        QVERIFY(scene.selectAreaRectItem);
        QCOMPARE(scene.selectAreaRectItem->selectedGlobalRect(), global);
        const QImage copy = scene.selectAreaRectItem->effectiveCapturePixmap().toImage();
        QCOMPARE(copy.size(), global.size());
        QCOMPARE(copy.pixel(0, 0) & 0xffffff, FakeScreenGrabber::patternPixel(global.x(), global.y()) & 0xffffff);
        // QRect::right() and bottom() name the last pixel inside. In the first row that is 10 +
        // 100 - 1 = 109 and 20 + 100 - 1 = 119, which must match pixel (99, 99) of the copy.
        // Together with the first pixel this catches a shift as well as a wrong size.
        QCOMPARE(copy.pixel(copy.width() - 1, copy.height() - 1) & 0xffffff,
                 FakeScreenGrabber::patternPixel(global.right(), global.bottom()) & 0xffffff);
        // The badge shows the rounded rectangle, not the preset: the second row reads "11,21
        // 100*100", with two spaces between position and size.
        QCOMPARE(scene.selectionSizeBadgeLabel->text(),
                 QStringLiteral("%1,%2  %3*%4").arg(global.x()).arg(global.y()).arg(global.width()).arg(global.height()));
    }

    void presetSelection_data()
    {
        QTest::addColumn<QRectF>("preset");
        QTest::addColumn<bool>("lock");
        QTest::addColumn<bool>("accepted");
        // One short side is enough to refuse a preset, however long the other is. The next row
        // shows that 4 units is already enough.
        QTest::newRow("3 x 100 is too thin") << QRectF(10, 10, 3, 100) << false << false;
        QTest::newRow("4 x 4 is accepted") << QRectF(10, 10, 4, 4) << false << true;
        QTest::newRow("locked keeps the preset's ratio") << QRectF(10, 10, 300, 100) << true << true;
    }
    void presetSelection()
    {
        QFETCH(QRectF, preset);
        QFETCH(bool, lock);
        QFETCH(bool, accepted);
        GraphicsScene scene(nullptr, nullptr);
        scene.captureDesktop();
        scene.applyPresetSelectionRect(preset, lock);
        // A refused preset leaves no selection item behind, so nothing further can be checked for
        // that row.
        QCOMPARE(scene.selectAreaRectItem != nullptr, accepted);
        if (!accepted)
            return;
        QCOMPARE(scene.selectAreaRectItem->isAspectRatioLocked(), lock);
        // The locked ratio is width over height, here 300 / 100 = 3.0.
        if (lock)
            QCOMPARE(scene.selectAreaRectItem->aspectRatio(), 3.0);
        QCOMPARE(int(scene.isAllowDraw), int(StateMachine::Idle));
        // The shade has a hole over the selection.
        QVERIFY(!scene.shadeItem->contains(preset.center()));
        // A point 20 units beyond the lower right corner is still shaded, so the hole did not
        // swallow the surroundings. For the 4 x 4 preset that point is (34, 34).
        QVERIFY(scene.shadeItem->contains(preset.bottomRight() + QPointF(20, 20)));
        // The handles can be dragged at once; a preset needs no mouse release to finish the
        // selection.
        for (DragEllipseItem* handle : scene.selectAreaRectItem->dragHandles())
            QCOMPARE(int(handle->dragStatus()), int(StateMachine::DragAllowed));
    }

    void sessionEndRunsOnceFromTheEventLoop()
    {
        GraphicsScene scene(nullptr, nullptr);
        int ended = 0;
        scene.setSessionEndHandler([&ended]() { ++ended; });
        // Two requests before the event loop runs must merge into one call of the handler.
        scene.requestEndCaptureSession();
        scene.requestEndCaptureSession();
        // Still 0: the handler is not called from inside the request, so a caller can finish its
        // own work on the scene before the session is taken down.
        QCOMPARE(ended, 0);
        QTRY_COMPARE(ended, 1);
        // QTRY_COMPARE stops as soon as the count is 1. The extra wait gives a second queued call
        // time to appear.
        QTest::qWait(20);
        QCOMPARE(ended, 1);
        // Once the handler has run, a new request counts again; the merging covers only requests
        // that are still pending.
        scene.requestEndCaptureSession();
        QTRY_COMPARE(ended, 2);
    }

    void sessionEndAfterTheSceneIsGoneDoesNothing()
    {
        int ended = 0;
        auto* scene = new GraphicsScene(nullptr, nullptr);
        scene->setSessionEndHandler([&ended]() { ++ended; });
        scene->requestEndCaptureSession();
        // The end is queued but not yet delivered. Deleting the scene must cancel it, or the
        // handler would run for a session whose scene no longer exists.
        delete scene;
        QTest::qWait(20);
        QCOMPARE(ended, 0);
    }

    void preparedSceneNoLongerEndsOrSignals()
    {
        FakeDetectService detect;
        GraphicsScene scene(nullptr, &detect);
        scene.captureDesktop();
        scene.applyPresetSelectionRect(QRectF(10, 10, 50, 50), false);
        int ended = 0;
        scene.setSessionEndHandler([&ended]() { ++ended; });
        QSignalSpy completed(&scene, &GraphicsScene::screenshotCompleted);
        // Closes detection session 1 and detaches the handler, though a selection is still on the
        // scene.
        scene.prepareForSessionDestroy();
        QCOMPARE(detect.ended, QList<quint64>{1});
        // Has to be set before the request below. QTest also fails the test if this warning does
        // not come, so the message text is part of what is checked.
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] requestEndCaptureSession aborted: session end handler is null");
        scene.requestEndCaptureSession();
        // Completion must stay silent too: a scene being taken down emits no screenshotCompleted.
        scene.notifyScreenshotCompleted(QStringLiteral("copy"), QString());
        QTest::qWait(10);
        QCOMPARE(ended, 0);
        QCOMPARE(completed.count(), 0);
    }

    // The overlay's first paint waits for nothing but the desktop: the detection session and
    // the first hover frame come after it, without a mouse move.
    void windowDetectionFollowsTheFirstPaint_data()
    {
        QTest::addColumn<bool>("endBeforePaint");
        QTest::newRow("capture goes on") << false;
        QTest::newRow("capture ended before its first paint") << true;
    }
    void windowDetectionFollowsTheFirstPaint()
    {
        QFETCH(bool, endBeforePaint);
        FakeDetectService detect;
        detect.windows = {QRectF(200, 150, 300, 200)};
        // The cursor is placed inside the window, which spans 200 to 500 by 150 to 350, before the
        // capture. No mouse move is sent later, so the first hover frame has to come from this
        // position.
        QCursor::setPos(300, 200);
        GraphicsScene scene(nullptr, &detect);
        int ended = 0;
        // As the shell does: the scene is taken down when its session ends.
        scene.setSessionEndHandler([&ended, &scene] {
            ++ended;
            scene.prepareForSessionDestroy();
        });
        // With the view attached before the capture, captureDesktop() leaves detection for later;
        // the checks below find neither a session nor a request.
        GraphicsView view(&scene);
        scene.captureDesktop();
        view.setViewRect(scene.desktopRect);
        QVERIFY(detect.begun.isEmpty());
        QVERIFY(detect.fastRequests.isEmpty());
        QVERIFY(!scene.hoverWindowFrameShown);
        // The request is only queued here, so it competes with the first paint once the event loop
        // runs.
        if (endBeforePaint)
            scene.requestEndCaptureSession();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        if (endBeforePaint) {
            QTRY_COMPARE(ended, 1);
            // Time for a late start of detection to show itself. The scene has been taken down by
            // now, so no session may open on it.
            QTest::qWait(20);
            QVERIFY(detect.begun.isEmpty());
            QVERIFY(detect.fastRequests.isEmpty());
            return;
        }
        QTRY_COMPARE(detect.begun, QList<quint64>{1});
        QTRY_VERIFY(scene.hoverWindowFrameShown);
        QCOMPARE(scene.hoverWindowRect, QRectF(200, 150, 300, 200));
        // Later paints start nothing again.
        view.viewport()->repaint();
        // repaint() paints at once, but a detection start that it caused might be queued, so the
        // loop runs a little before the count is read.
        QTest::qWait(20);
        QCOMPARE(detect.begun, QList<quint64>{1});
    }

    // A scene made ahead of its capture hears no events until it starts.
    void standbySceneHearsNoEvents()
    {
        // The bus is declared first and so outlives the scene that listens to it.
        AppEventBus bus;
        GraphicsScene scene(&bus, nullptr);
        QSignalSpy states(&scene, &GraphicsScene::recorderStateChanged);
        const Event stopped(RecorderTopic::StateChangedTopic,
                            {{RecorderProps::State, 0}, {RecorderProps::Message, QStringLiteral("recording_stopped")}});
        scene.setStandby(true);
        bus.postEvent(stopped);
        // Gives the posted event time to be delivered; a check made straight after posting would
        // prove nothing.
        QTest::qWait(20);
        QCOMPARE(states.count(), 0);
        scene.setStandby(false);
        // The same event is posted again, now that the scene listens, which shows that standby
        // alone kept the first one out.
        bus.postEvent(stopped);
        QTRY_COMPARE(states.count(), 1);
    }

    void clearKeepsDesktopAndDropsSelections()
    {
        GraphicsScene scene(nullptr, nullptr);
        scene.captureDesktop();
        scene.applyPresetSelectionRect(QRectF(10, 10, 50, 50), false);
        // An orphan selection nobody tracks.
        auto* orphan = new SelectAreaRectItem(QRectF(100, 100, 20, 20));
        // The scene now owns the item, while selectAreaRectItem still points to the preset's one.
        // Clearing must therefore reach beyond the selection it tracks.
        scene.addItem(orphan);
        scene.clearCaptureSessionItems(false, nullptr);
        QCOMPARE(countItems(scene, SelectAreaRectItem::Type), 0);
        QVERIFY(!scene.selectAreaRectItem);
        QVERIFY(scene.desktopPixmapItem && scene.shadeItem);
        QCOMPARE(int(scene.isAllowDraw), int(StateMachine::Idle));
        QCOMPARE(int(scene.drawType), int(StateMachine::Idle));
    }

    void copyPutsThePixelsOnTheClipboardAndEnds()
    {
        GraphicsScene scene(nullptr, nullptr);
        // The spaces are there on purpose: the completion signal below must carry the trimmed
        // source, "shortcut".
        scene.setCurrentCaptureSource(QStringLiteral("  shortcut "));
        scene.captureDesktop();
        int ended = 0;
        scene.setSessionEndHandler([&ended]() { ++ended; });
        QSignalSpy completed(&scene, &GraphicsScene::screenshotCompleted);
        // With no selection the copy returns false and announces nothing; the single completion
        // counted below belongs to the second call.
        QVERIFY(!scene.copySelectionToClipboardAndFinish());
        scene.applyPresetSelectionRect(QRectF(40, 30, 64, 48), false);
        QVERIFY(scene.copySelectionToClipboardAndFinish());
        const QImage clip = QGuiApplication::clipboard()->image();
        QCOMPARE(clip.size(), QSize(64, 48));
        // Pixel (5, 6) of the copy lies at 40 + 5 = 45 and 30 + 6 = 36 on the desktop.
        QCOMPARE(clip.pixel(5, 6) & 0xffffff, FakeScreenGrabber::patternPixel(45, 36) & 0xffffff);
        QCOMPARE(completed.count(), 1);
        QCOMPARE(completed.first().at(0).toString(), QStringLiteral("shortcut"));
        QCOMPARE(completed.first().at(1).toString(), QStringLiteral("copy"));
        // The completion signal is already out when the copy returns, but the end of the session
        // still comes through the event loop.
        QTRY_COMPARE(ended, 1);
    }

    void escapeEndsTheSessionOnce()
    {
        GraphicsScene scene(nullptr, nullptr);
        scene.captureDesktop();
        int ended = 0;
        scene.setSessionEndHandler([&ended]() { ++ended; });
        GraphicsView view(&scene);
        view.setViewRect(scene.desktopRect);
        QCOMPARE(int(scene.isAllowDraw), int(StateMachine::AllowDraw));
        QCOMPARE(int(scene.drawType), int(StateMachine::SelectArea));
        // The first key hides the view, and the second arrives before the queued end has run.
        // Neither may add another call of the handler.
        QTest::keyClick(&view, Qt::Key_Escape);
        QTest::keyClick(&view, Qt::Key_Escape);
        QVERIFY(!view.isVisible());
        QTRY_COMPARE(ended, 1);
        QTest::qWait(20);
        QCOMPARE(ended, 1);
    }

    void dragSelectsAndClickTakesTheHoveredWindow()
    {
        FakeDetectService detect;
        detect.windows = {QRectF(200, 150, 300, 200)};
        GraphicsScene scene(nullptr, &detect);
        scene.captureDesktop();
        GraphicsView view(&scene);
        view.setViewRect(scene.desktopRect);
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        // Hovering frames the window under the cursor.
        QTest::mouseMove(view.viewport(), QPoint(300, 200));
        QTRY_VERIFY(scene.hoverWindowFrameShown);
        QCOMPARE(scene.hoverWindowRect, QRectF(200, 150, 300, 200));
        // A click takes it.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(301, 201));
        QVERIFY(scene.selectAreaRectItem);
        QCOMPARE(scene.selectAreaRectItem->selectedGlobalRect(), QRect(200, 150, 300, 200));
    }

    void dragDrawsTheSelection()
    {
        GraphicsScene scene(nullptr, nullptr);
        scene.captureDesktop();
        GraphicsView view(&scene);
        view.setViewRect(scene.desktopRect);
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, QPoint(50, 60));
        // Built by hand to state that the left button is held during the move, which makes it a
        // drag. sendEvent() delivers it before the release follows.
        QMouseEvent move(QEvent::MouseMove, QPointF(150, 160), view.viewport()->mapToGlobal(QPointF(150, 160)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &move);
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, QPoint(150, 160));
        QVERIFY(scene.selectAreaRectItem);
        // The size is the distance between the two points, 150 - 50 and 160 - 60. The pixel under
        // the release point is not added, so it is 100 and not 101.
        QCOMPARE(scene.selectAreaRectItem->selectedGlobalRect(), QRect(50, 60, 100, 100));
        QVERIFY(scene.selectionSizeBadgeProxy->isVisible());
        QCOMPARE(scene.selectionSizeBadgeLabel->text(), QStringLiteral("50,60  100*100"));
    }

    void aTinyDragIsNoSelection()
    {
        GraphicsScene scene(nullptr, nullptr);
        scene.captureDesktop();
        GraphicsView view(&scene);
        view.setViewRect(scene.desktopRect);
        // The same kind of click as on a hovered window, but there is no detection service and so
        // no frame to take. The scene stays in SelectArea, ready for another try.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(50, 60));
        QVERIFY(!scene.selectAreaRectItem);
        QCOMPARE(int(scene.drawType), int(StateMachine::SelectArea));
    }

    // A preset chosen on the aspect-ratio bar leaves the drawing tools as they were: no tool is
    // chosen, and none looks chosen (the selected look is also the one of keyboard focus).
    void aspectPresetLeavesNoToolLookingChosen_data()
    {
        // The numbers are the preset ids that the option buttons carry in their aspectPresetId
        // property.
        QTest::addColumn<int>("preset");
        QTest::newRow("16:9") << 1;
        QTest::newRow("1:1") << 3;
        QTest::newRow("free") << 0;
    }

    void aspectPresetLeavesNoToolLookingChosen()
    {
        QFETCH(int, preset);
        CaptureOverlayFixture session(QRectF(600, 400, 500, 300));
        GraphicsView* view = session.view;
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
        // Keyboard focus needs an active window, and a focused tool button would look chosen.
        // Without activation that case could pass unnoticed.
        view->activateWindow();
        QCoreApplication::processEvents();
        // Maps the widget's centre to its proxy, then to the scene, then to the viewport, and
        // clicks there. The click thus travels through view and scene as a user's would, with its
        // effects on focus, which a click sent straight to the widget would bypass.
        const auto clickOn = [view](QGraphicsProxyWidget* proxy, QWidget* widget) {
            const QPointF inProxy = widget->mapTo(proxy->widget(), widget->rect().center());
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(proxy->mapToScene(inProxy)));
            QCoreApplication::processEvents();
        };
        auto* trigger = session.scene.selectionSizeBadgeWidget->findChild<QPushButton*>(
            QStringLiteral("SelectAreaAspectRatioButton"));
        QVERIFY(trigger && trigger->isVisible());
        clickOn(session.scene.selectionSizeBadgeProxy, trigger);
        QVERIFY(session.scene.aspectRatioToolBarProxy->isVisible());
        QPushButton* option = nullptr;
        // Finds the option by its id, so neither the order of the buttons nor their translated
        // text matters. Null entries in the list are skipped.
        for (QPushButton* button : session.scene.aspectRatioToolBar->optionButtons())
            if (button && button->property("aspectPresetId").toInt() == preset)
                option = button;
        QVERIFY(option);
        clickOn(session.scene.aspectRatioToolBarProxy, option);
        QVERIFY(!session.scene.aspectRatioToolBarProxy->isVisible());
        QCOMPARE(session.scene.currentAspectPreset, preset);

        MainToolBar* tools = session.item->mainToolBar();
        QVERIFY(tools && tools->isVisible());
        const QColor chosenLook(QStringLiteral("#eaf3ff"));
        for (const char* name : {"rectButton", "ellipseButton", "arrowButton", "penButton", "textButton",
                                 "serialButton", "mosaicButton", "eraserButton"}) {
            auto* button = tools->findChild<QPushButton*>(QLatin1String(name));
            QVERIFY(button);
            QVERIFY2(!button->isChecked(), name);
            // isChecked() cannot reveal a look that comes from focus, so the button is drawn and
            // one pixel near its left edge, halfway down, is compared with the chosen colour.
            const QImage look = button->grab().toImage();
            QVERIFY2(look.pixelColor(3, look.height() / 2) != chosenLook, name);
        }
    }

    // A custom region with its ratio locked names that ratio on the badge, not "free".
    void lockedCustomRegionNamesItsRatio_data()
    {
        QTest::addColumn<QRectF>("region");
        QTest::addColumn<bool>("lock");
        QTest::addColumn<QString>("shown");
        // Both sides are divided by their greatest common divisor: 1600 and 900 by 100 gives 16:9.
        QTest::newRow("1600x900 locked") << QRectF(100, 100, 1600, 900) << true << "16:9";
        QTest::newRow("400x300 locked") << QRectF(100, 100, 400, 300) << true << "4:3";
        QTest::newRow("500x500 locked") << QRectF(300, 200, 500, 500) << true << "1:1";
        QTest::newRow("700x300 locked") << QRectF(100, 100, 700, 300) << true << "7:3";
        // 1000 and 101 share no divisor, so the badge falls back to the quotient with two
        // decimals: 1000 / 101 = 9.900..., shown as 9.90:1.
        QTest::newRow("1000x101 locked") << QRectF(100, 100, 1000, 101) << true << "9.90:1";
        QTest::newRow("1600x900 free") << QRectF(100, 100, 1600, 900) << false << ""; // the word for it
    }
    void lockedCustomRegionNamesItsRatio()
    {
        QFETCH(QRectF, region);
        QFETCH(bool, lock);
        QFETCH(QString, shown);
        // The word for a free ratio depends on the language, so it is looked up instead of being
        // written into the table.
        if (shown.isEmpty())
            shown = ScreenshotLanguage::trSettings("toolbar.aspectFree");
        GraphicsScene scene(nullptr, nullptr);
        scene.captureDesktop();
        scene.applyPresetSelectionRect(region, lock);
        auto* trigger = scene.selectionSizeBadgeWidget->findChild<QPushButton*>(QStringLiteral("SelectAreaAspectRatioButton"));
        QVERIFY(trigger);
        QCOMPARE(trigger->text(), shown);
        // The whole name fits its button.
        QVERIFY(trigger->fontMetrics().horizontalAdvance(shown) < trigger->width());
        QCOMPARE(scene.selectAreaRectItem->isAspectRatioLocked(), lock);
    }
};

// QTest finds the slots, and the _data slots that go with them by name, through the meta-object.
// As the class is defined in a .cpp file, its moc output must be included here.
QTEST_MAIN(tst_GraphicsScene)
#include "tst_GraphicsScene.moc"
