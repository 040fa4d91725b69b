// The image-editing window offscreen, on a capture scene over the fake desktop: the status
// bar's figures, the canvas's zoom / rotation / fit, the option bars docked over the canvas,
// copies that carry the rotation, and who deletes the scene.
#include "CaptureSceneFixture.h"
#include "GraphicsScene.h"
#include "GraphicsView.h"
#include "ImageEditWindow.h"
#include "MainToolBar.h"
#include "ScreenshotLanguage.h"
#include "SelectAreaRectItem.h"

#include <QApplication>
#include <QClipboard>
#include <QGraphicsSceneMouseEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Tests get a window from openOn, act through tool-bar buttons or mouse events sent to the scene,
// and read the result from the view, the status label and the scene. initTestCase has to run
// first, because it installs the fake grabber and fixes the language that the expected texts are
// written in.
class tst_ImageEditWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    QTemporaryDir m_appRoot;
    // Holding a share here keeps the fake grabber alive for the whole run.
    std::shared_ptr<FakeScreenGrabber> m_grabber;
    // Scenes get a pointer to this object, so it is a member and outlives the scenes that the
    // tests create.
    FakeDetectService m_detect;

    // A capture scene with a selection, as the overlay hands it over.
    GraphicsScene* newCapture(const QRectF& selection)
    {
        // The caller becomes the owner: openOn passes the scene on to its window, and two tests
        // keep theirs in a unique_ptr.
        auto* scene = new GraphicsScene(nullptr, &m_detect);
        scene->captureDesktop();
        scene->applyPresetSelectionRect(selection, false);
        return scene;
    }

    // The window as the shell opens it: built on the scene, then the owner of it, shown.
    std::unique_ptr<ImageEditWindow> openOn(const QRectF& selection, QPointer<GraphicsScene>* scene = nullptr)
    {
        GraphicsScene* capture = newCapture(selection);
        // The out parameter is a QPointer, so a test can see when the window has deleted the
        // scene.
        if (scene)
            *scene = capture;
        auto window = std::make_unique<ImageEditWindow>(capture);
        // The scene leaves the overlay before the window adopts it; from then on closing the
        // window deletes it. The window is returned hidden, and tests that need its geometry or a
        // viewport show it themselves.
        capture->detachFromCaptureOverlay();
        window->adoptOwnedScene(capture);
        return window;
    }

    // Presses a tool-bar button by object name. isVisibleTo asks about visibility within the tool
    // bar, so it also works while the window is hidden. A failed check records the failure but
    // returns only from this helper, not from the calling test.
    static void click(ImageEditWindow& window, const char* name)
    {
        auto* button = window.mainToolBar()->findChild<QPushButton*>(QLatin1String(name));
        QVERIFY2(button && button->isVisibleTo(window.mainToolBar()), name);
        button->click();
    }

    static QString status(const ImageEditWindow& window) { return window.statusLabel()->text(); }

    // Delivers the event to the scene itself and bypasses the view. Positions are scene
    // coordinates, so zoom, rotation and scrolling have no influence on where a stroke lands.
    static void sendMouse(QGraphicsScene* scene, QEvent::Type type, const QPointF& at, Qt::MouseButtons buttons)
    {
        QGraphicsSceneMouseEvent event(type);
        event.setScenePos(at);
        event.setScreenPos(at.toPoint());
        // No button causes a move event; which ones are held during it is told by setButtons.
        event.setButton(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : Qt::LeftButton);
        event.setButtons(buttons);
        event.setButtonDownScenePos(Qt::LeftButton, at);
        // sendEvent returns only after the event is handled, so an event on the stack is enough.
        QApplication::sendEvent(scene, &event);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid() && m_appRoot.isValid());
        // HOME and the application root point into temporary directories, which keeps the user's
        // own settings and pictures out of the tests.
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("OPALYN_CI_TEST_APP_ROOT", m_appRoot.path().toUtf8());
        QStandardPaths::setTestModeEnabled(true);
        // The expected status texts are English literals such as "Zoom 800%", so the language
        // cannot be left to the system.
        ScreenshotLanguage::applyPreference(QStringLiteral("en"));
        m_grabber = installFakeScreenGrabber(QSize(1920, 1080));
    }

    void statusBarShowsSizeAndMemory_data()
    {
        QTest::addColumn<QRectF>("selection");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("memory");
        // Memory is width × height × 4 bytes: 16 × 15 × 4 = 960, still shown in bytes.
        QTest::newRow("240 px") << QRectF(100, 100, 16, 15) << "16 × 15 px" << "960 B";
        // 16 × 16 × 4 = 1024 is the first size shown in KB.
        QTest::newRow("256 px") << QRectF(100, 100, 16, 16) << "16 × 16 px" << "1.0 KB";
        QTest::newRow("512 × 512") << QRectF(100, 100, 512, 512) << "512 × 512 px" << "1.0 MB";
        // 1920 × 1080 × 4 = 8,294,400 bytes, and divided by 1,048,576 that is 7.91, shown with one
        // decimal.
        QTest::newRow("whole screen") << QRectF(0, 0, 1920, 1080) << "1920 × 1080 px" << "7.9 MB";
    }

    void statusBarShowsSizeAndMemory()
    {
        QFETCH(QRectF, selection);
        QFETCH(QString, size);
        QFETCH(QString, memory);
        auto window = openOn(selection);
        QVERIFY2(status(*window).startsWith("Size " + size), qPrintable(status(*window)));
        // The leading spaces separate the fields of the status text. With them the whole figure is
        // compared, so "1960 B" would not pass for "960 B".
        QVERIFY2(status(*window).endsWith("    " + memory), qPrintable(status(*window)));
    }

    void withoutASceneNothingIsShownOrAdopted()
    {
        ImageEditWindow window(nullptr);
        QCOMPARE(status(window), QStringLiteral("Size 0 × 0 px    Zoom 100%    Rotation 0°    32-bit RGB    0 B"));
        // Adopting null must leave the window without a scene and without ownership, not mark it
        // as the owner of nothing.
        window.adoptOwnedScene(nullptr);
        QVERIFY(!window.ownsScene());
        QVERIFY(!window.scene());
    }

    // The first show fits the crop (never enlarged) and resets the rotation; a later show does
    // not fit again.
    void firstShowFitsTheSelection_data()
    {
        QTest::addColumn<QRectF>("selection");
        // Compared with expected < 1.0 below, so true marks the crop that has to be shrunk to fit.
        QTest::addColumn<bool>("enlargedIfItFitted");
        QTest::newRow("small crop at its own size") << QRectF(100, 100, 300, 200) << false;
        QTest::newRow("whole screen shrunk") << QRectF(0, 0, 1920, 1080) << true;
    }

    void firstShowFitsTheSelection()
    {
        QFETCH(QRectF, selection);
        QFETCH(bool, enlargedIfItFitted);
        auto window = openOn(selection);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        GraphicsView* view = window->canvasView();
        const QSize port = view->viewport()->size();
        // The fit leaves 64 pixels free on each axis and stops at 100%. In a viewport of 1000 ×
        // 700, say, the whole screen gives min(936 / 1920, 636 / 1080) = 0.4875, while a 300 × 200
        // crop stays at 1.0.
        const double expected = std::min({1.0, (port.width() - 64.0) / selection.width(),
                                          (port.height() - 64.0) / selection.height()});
        QCOMPARE(view->canvasScale(), expected);
        QCOMPARE(expected < 1.0, enlargedIfItFitted);
        const QPointF centre = view->viewportTransform().map(selection.center());
        // The view scrolls by whole pixels, so the centre may be off by up to one.
        QVERIFY(qAbs(centre.x() - port.width() / 2.0) <= 1 && qAbs(centre.y() - port.height() / 2.0) <= 1);

        // Moves the scale away from the fitted value first. Without this, a second fit on the next
        // show would give the same number and go unnoticed.
        click(*window, "canvasZoomInButton");
        const double zoomed = view->canvasScale();
        window->hide();
        window->show();
        QCOMPARE(view->canvasScale(), zoomed);
    }

    void canvasZoomStaysWithinItsLimits()
    {
        auto window = openOn(QRectF(100, 100, 300, 200));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        GraphicsView* view = window->canvasView();
        // More clicks than the limit needs, so the last ones have to leave the scale at 8.0.
        for (int i = 0; i < 20; ++i)
            click(*window, "canvasZoomInButton");
        QCOMPARE(view->canvasScale(), 8.0);
        QVERIFY2(status(*window).contains("Zoom 800%"), qPrintable(status(*window)));
        // From 8.0 down to 0.1 is a factor of 80, a longer way than the climb, hence more clicks.
        for (int i = 0; i < 30; ++i)
            click(*window, "canvasZoomOutButton");
        QCOMPARE(view->canvasScale(), 0.1);
        QVERIFY2(status(*window).contains("Zoom 10%"), qPrintable(status(*window)));
        click(*window, "canvasOriginalSizeButton");
        QCOMPARE(view->canvasScale(), 1.0);

        // The expected warning has to be announced before the call, and the test fails if it does
        // not come. A factor of 0 would collapse the canvas, so it is refused and the scale stays.
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] zoomCanvasBy aborted: invalid factor");
        view->zoomCanvasBy(0);
        QCOMPARE(view->canvasScale(), 1.0);
    }

    void rotationTurnsTheCanvasAndWhatLeavesIt_data()
    {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<int>("rotation");
        QTest::addColumn<QString>("size");
        // A quarter turn swaps the sides in the status text; a half or full turn keeps them.
        QTest::newRow("clockwise") << QStringList{"canvasRotateCwButton"} << 90 << "200 × 300 px";
        // One step back from 0 is reported as 270 and not -90: the angle stays within 0 to 359.
        QTest::newRow("counter-clockwise from 0") << QStringList{"canvasRotateCcwButton"} << 270 << "200 × 300 px";
        QTest::newRow("half turn") << QStringList(2, "canvasRotateCwButton") << 180 << "300 × 200 px";
        QTest::newRow("full turn") << QStringList(4, "canvasRotateCwButton") << 0 << "300 × 200 px";
    }

    void rotationTurnsTheCanvasAndWhatLeavesIt()
    {
        QFETCH(QStringList, clicks);
        QFETCH(int, rotation);
        QFETCH(QString, size);
        const QRectF selection(100, 100, 300, 200);
        QPointer<GraphicsScene> scene;
        auto window = openOn(selection, &scene);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        GraphicsView* view = window->canvasView();
        const QPointF centreBefore = view->viewportTransform().map(selection.center());
        for (const QString& name : clicks)
            click(*window, qPrintable(name));
        QCOMPARE(view->canvasRotation(), rotation);
        // The angle is kept by the view and by the scene, and the two have to agree after each
        // turn.
        QCOMPARE(scene->imageEditCanvasRotation, rotation);
        QVERIFY2(status(*window).startsWith("Size " + size) && status(*window).contains(QStringLiteral("Rotation %1°").arg(rotation)),
                 qPrintable(status(*window)));
        const QPointF centreAfter = view->viewportTransform().map(selection.center());
        // Rotation turns about the middle of the selection, so that point stays where it was on
        // the viewport, give or take a pixel of rounding.
        QVERIFY(qAbs(centreAfter.x() - centreBefore.x()) <= 1 && qAbs(centreAfter.y() - centreBefore.y()) <= 1);

        // The copy carries the rotation and the window stays open.
        QApplication::clipboard()->clear();
        // The clipboard was emptied just before, so an image left by an earlier row cannot pass
        // for this copy.
        click(*window, "pushButton_19");
        const QImage copied = QApplication::clipboard()->image();
        const QImage upright = scene->composeSelectionImage(selection.toRect());
        // composeSelectionImage is taken as the unrotated crop here. Turning it with the same
        // angle and the same smooth mode gives the image that the copy must equal.
        const QImage expected = upright.transformed(QTransform().rotate(rotation), Qt::SmoothTransformation);
        QCOMPARE(copied.size(), expected.size());
        // Both sides are brought to one pixel format, so only the picture counts and not how it is
        // stored.
        QCOMPARE(copied.convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
        QVERIFY(window->isVisible());
        QVERIFY(scene);
    }

    void toolOptionBarsDockOverTheCanvas()
    {
        QPointer<GraphicsScene> scene;
        auto window = openOn(QRectF(100, 100, 400, 300), &scene);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(!window->subBarHost()->isVisible());

        click(*window, "rectButton");
        QWidget* host = window->subBarHost();
        QTRY_VERIFY(host->isVisible());
        // The host can hold several bars at once; the docked one is its direct child that is not
        // hidden.
        const QList<QWidget*> docked = host->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        QWidget* bar = nullptr;
        for (QWidget* child : docked) {
            if (child->isVisibleTo(host))
                bar = child;
        }
        QVERIFY(bar);
        const int centre = qRound(window->mainToolBar()->rectButtonCenterX());
        // The bar starts 20 pixels left of the button's centre but stays inside the host. With a
        // host 800 wide and a bar 300 wide, a centre at 600 asks for 580 and gets 500. A bar wider
        // than the host starts at 0.
        QCOMPARE(bar->x(), std::max(0, std::min(centre - 20, host->width() - bar->width())));
        QCOMPARE(host->height(), bar->sizeHint().height());
        // A picture of the window with a docked option bar, when asked for.
        if (!qEnvironmentVariableIsEmpty("LM_SHOT_DIR"))
            window->grab().save(qEnvironmentVariable("LM_SHOT_DIR") + "/image-edit-docked.png");

        // Drawing on the canvas reaches the scene; undo follows it on the window's tool bar.
        QVERIFY(!window->mainToolBar()->findChild<QPushButton*>("pushButton_18")->isEnabled());
        // A stroke is press, move and release. The release comes with no button held any more.
        sendMouse(scene, QEvent::GraphicsSceneMousePress, QPointF(150, 150), Qt::LeftButton);
        sendMouse(scene, QEvent::GraphicsSceneMouseMove, QPointF(250, 220), Qt::LeftButton);
        sendMouse(scene, QEvent::GraphicsSceneMouseRelease, QPointF(250, 220), Qt::NoButton);
        QVERIFY(scene->hasUndoableItems());
        QVERIFY(window->mainToolBar()->findChild<QPushButton*>("pushButton_18")->isEnabled());
        click(*window, "pushButton_18");
        QVERIFY(!scene->hasUndoableItems());

        // A click on the tool that is already on turns it off, and its option bar goes with it.
        click(*window, "rectButton");
        QTRY_VERIFY(!host->isVisible());
    }

    // Picking an annotation turns the drawing tool off on the window's own tool bar too: one
    // click on the tool then draws again.
    void toolButtonsFollowAPickedItem()
    {
        QPointer<GraphicsScene> scene;
        auto window = openOn(QRectF(100, 100, 400, 300), &scene);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const auto button = [&](const char* name) { return window->mainToolBar()->findChild<QPushButton*>(name); };
        // Draws one item with an 80 × 60 drag starting at the given scene point.
        const auto drawFrom = [&](const QPointF& from) {
            sendMouse(scene, QEvent::GraphicsSceneMousePress, from, Qt::LeftButton);
            sendMouse(scene, QEvent::GraphicsSceneMouseMove, from + QPointF(80, 60), Qt::LeftButton);
            sendMouse(scene, QEvent::GraphicsSceneMouseRelease, from + QPointF(80, 60), Qt::NoButton);
        };
        click(*window, "ellipseButton");
        drawFrom(QPointF(150, 150));
        QCOMPARE(scene->m_itemList.size(), 1);
        QGraphicsItem* ellipse = scene->m_itemList.first();
        click(*window, "rectButton");
        QVERIFY(button("rectButton")->isChecked());

        // Calls the scene's own update for the picked ellipse directly, in place of clicking on
        // the item.
        scene->updateToolBarsForTargetItem(ellipse, true);
        QVERIFY(!button("rectButton")->isChecked());
        QVERIFY(button("ellipseButton")->isChecked());

        // Were the rectangle button still checked, this click would switch the tool off and the
        // drag would draw nothing, leaving one item instead of two.
        click(*window, "rectButton");
        // The drag covers (300, 250) to (380, 310): inside the selection and clear of the ellipse,
        // which ends at (230, 210), so it cannot grab that item.
        drawFrom(QPointF(300, 250));
        QCOMPARE(scene->m_itemList.size(), 2);
    }

    // Esc does nothing in the editing window: it neither closes it nor drops what was drawn.
    void escapeKeepsTheWindowAndItsAnnotations()
    {
        QPointer<GraphicsScene> scene;
        auto window = openOn(QRectF(100, 100, 400, 300), &scene);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        click(*window, "rectButton");
        sendMouse(scene, QEvent::GraphicsSceneMousePress, QPointF(150, 150), Qt::LeftButton);
        sendMouse(scene, QEvent::GraphicsSceneMouseMove, QPointF(250, 220), Qt::LeftButton);
        sendMouse(scene, QEvent::GraphicsSceneMouseRelease, QPointF(250, 220), Qt::NoButton);
        QVERIFY(scene->hasUndoableItems());
        // The key goes to the canvas and to the window, because either could react to it.
        QTest::keyClick(window->canvasView(), Qt::Key_Escape);
        QTest::keyClick(window.get(), Qt::Key_Escape);
        // Lets posted events run before the checks, so that a reaction put off to the event loop
        // is not missed.
        QCoreApplication::processEvents();
        QVERIFY(window->isVisible());
        QVERIFY(scene);
        QVERIFY(scene->hasUndoableItems());
    }

    void panTakesTheMouseFromTheTools()
    {
        auto window = openOn(QRectF(100, 100, 400, 300));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        GraphicsView* view = window->canvasView();
        click(*window, "canvasPanButton");
        QCOMPARE(view->dragMode(), QGraphicsView::ScrollHandDrag);
        // A view that is not interactive passes no mouse input to its scene, so dragging scrolls
        // and cannot draw.
        QVERIFY(!view->isInteractive());
        click(*window, "canvasPanButton");
        QCOMPARE(view->dragMode(), QGraphicsView::NoDrag);
        QVERIFY(view->isInteractive());
    }

    void closingDeletesTheWindowAndItsScene()
    {
        QPointer<GraphicsScene> scene;
        auto owned = openOn(QRectF(100, 100, 400, 300), &scene);
        // The window deletes itself on close, so the unique_ptr has to give it up first, or it
        // would be deleted twice.
        QPointer<ImageEditWindow> window = owned.release();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.data()));
        // Another capture meanwhile is not affected.
        std::unique_ptr<GraphicsScene> other(newCapture(QRectF(10, 10, 50, 50)));
        window->close();
        // Both deletions may take a pass through the event loop, hence the waiting checks.
        QTRY_VERIFY(!window);
        QTRY_VERIFY(!scene);
        QVERIFY(other->selectionItem() && other->selectionItem()->hasSelection());
    }

    void aWindowThatOwnsNothingEndsTheCaptureOnClose()
    {
        // The scene stays with the test and is never adopted, so closing the window may only
        // report the end of the capture.
        std::unique_ptr<GraphicsScene> scene(newCapture(QRectF(100, 100, 400, 300)));
        int ended = 0;
        scene->setSessionEndHandler([&ended] { ++ended; });
        {
            ImageEditWindow window(scene.get());
            window.show();
            window.close();
            // The second close must not report again: the capture ends once however often the
            // window is closed.
            window.close();
        }
        QTRY_COMPARE(ended, 1);
    }
};

QTEST_MAIN(tst_ImageEditWindow)
#include "tst_ImageEditWindow.moc"
