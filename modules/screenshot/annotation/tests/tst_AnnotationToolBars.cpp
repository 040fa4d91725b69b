// The selection's tool bars offscreen: the main tool bar's signals, where the bars go near
// every edge, bubbles that stack and flip, option changes that persist to the next session,
// and what each action does with the selected pixels.
#include "AnnotationSceneFixture.h"
#include "FontSizeOptionBar.h"
#include "MainToolBar.h"
#include "MosaicToolBar.h"
#include "RectToolBar.h"
#include "ScreenshotLanguage.h"
#include "ScreenshotToolSettings.h"
#include "SelectAreaAspectRatioToolBar.h"
#include "SelectionToolBarPlacement.h"
#include "SerialToolBar.h"
#include "TextItem.h"
#include "TextToolBar.h"
#include "CaptureImageSaver.h"
#include "CaptureExportPaths.h"

#include "RectItem.h"
#include "support/DescriptorRoom.h"
#include <platform/DescriptorReserve.h>
#include "support/FileSizeLimit.h"

#include <QClipboard>
#include <QImageReader>
#include <QSet>
#include <QSettings>
#include <QFileDialog>
#include <QGraphicsProxyWidget>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTest>
#include <QToolButton>

#include <optional>
#include <unistd.h>

using Placement = SelectionToolBarPlacement;
using Arrow = OptionBubbleBar::BubbleArrowPlacement;

namespace {

// Finds the save dialog among the application's windows, since the code that opens it hands the
// test no pointer. The object name keeps other file dialogs out, and the visibility check skips
// one that is closed but not yet deleted. Null means not open yet, so callers poll inside
// QTRY_VERIFY until the event loop has shown it.
QFileDialog* openSaveDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()
            && dialog->objectName() == QLatin1String("screenshotNonModalFileDialog"))
            return dialog;
    }
    return nullptr;
}

// Takes the first visible message box, whoever opened it. This only identifies the right box while
// no earlier one is still open, which is why cleanup() closes leftover dialogs after each test and
// why the tests dismiss a box before waiting for the next.
QMessageBox* openMessageBox()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            return box;
    }
    return nullptr;
}

} // namespace

// Most cases build an AnnotationScene around a given selection, click the real tool bar buttons
// and read the outcome from scene geometry, signal spies, the clipboard or files on disk. Scenes
// are local to a case, but the settings file, the UI language, the clipboard and the top-level
// windows belong to the whole process. A case that changes one of these must leave it as later
// cases expect it.
class tst_AnnotationToolBars : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Like m_home, removed with its content when the test object is destroyed, so both folders
    // outlive every case that reads the paths from the environment.
    QTemporaryDir m_appRoot;
    // Held as a member so that the fake grabber lives at least as long as the cases that build
    // scenes.
    std::shared_ptr<FakeScreenGrabber> m_grabber;

    // Needs a scene that has a selection: selectAreaRectItem is dereferenced unchecked. In the
    // case that starts without one, the item is read only after the drag.
    static MainToolBar* barOf(AnnotationScene& f) { return f.scene.selectAreaRectItem->ownMainToolBar(); }

private slots:
    // Runs once, before every other slot. The environment and the standard paths are redirected
    // here, ahead of the first scene or settings access, so that settings and pictures do not land
    // in the real user's folders.
    void initTestCase()
    {
        QVERIFY(m_home.isValid() && m_appRoot.isValid());
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("OPALYN_CI_TEST_APP_ROOT", m_appRoot.path().toUtf8());
        QStandardPaths::setTestModeEnabled(true);
        m_grabber = installFakeScreenGrabber(QSize(1920, 1080));
    }

    // Qt Test calls this after each test function and each data row, also when a check failed
    // halfway. QFileDialog and QMessageBox both derive from QDialog, so one cast catches both.
    // topLevelWidgets() returns a list of its own, so closing windows inside the loop does not
    // disturb the iteration.
    void cleanup()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog*>(w))
                w->close();
        }
    }

    // --- main tool bar -----------------------------------------------------------------

    void toolClicksRequestDrawModes_data()
    {
        QTest::addColumn<QStringList>("clicks");
        // The two arguments of the last drawModeRequested: first whether drawing is allowed (101)
        // or not (100), then the tool. Switching a tool off sends 100 for both, as the "rectangle
        // twice" row shows.
        QTest::addColumn<QList<int>>("lastRequest");
        QTest::addColumn<QStringList>("checked");

        QTest::newRow("rectangle on") << QStringList{"rectButton"} << QList<int>{101, 103} << QStringList{"rectButton"};
        QTest::newRow("rectangle twice is off") << QStringList{"rectButton", "rectButton"} << QList<int>{100, 100}
                                                << QStringList{};
        QTest::newRow("pen then rectangle") << QStringList{"penButton", "rectButton"} << QList<int>{101, 103}
                                            << QStringList{"rectButton"};
        QTest::newRow("text") << QStringList{"textButton"} << QList<int>{101, 107} << QStringList{"textButton"};
        QTest::newRow("marker") << QStringList{"serialButton"} << QList<int>{101, 108} << QStringList{"serialButton"};
        QTest::newRow("eraser") << QStringList{"eraserButton"} << QList<int>{101, 109} << QStringList{"eraserButton"};
        QTest::newRow("mosaic") << QStringList{"mosaicButton"} << QList<int>{101, 110} << QStringList{"mosaicButton"};
        // The recognition button sends no draw-mode request, so the last one recorded is still the
        // arrow's {101, 105}, although the arrow button itself is no longer checked.
        QTest::newRow("recognition unchecks the tool") << QStringList{"arrowButton", "ocrButton"} << QList<int>{101, 105}
                                                       << QStringList{"ocrButton"};
    }

    // Clicks the buttons in the row's order on a bar that has no scene, then checks the number of
    // requests, the last request and the buttons left checked. "pen then rectangle" gives two
    // requests, {101, 103} as the last, and only rectButton checked: choosing a tool releases the
    // one before.
    void toolClicksRequestDrawModes()
    {
        QFETCH(QStringList, clicks);
        QFETCH(QList<int>, lastRequest);
        QFETCH(QStringList, checked);
        MainToolBar bar;
        QSignalSpy requests(&bar, &MainToolBar::drawModeRequested);
        int expectedRequests = 0;
        for (const QString& name : clicks) {
            // The names in the rows are widget object names. A renamed button makes findChild
            // return null, and the click then crashes instead of reporting a failed comparison.
            bar.findChild<QPushButton*>(name)->click();
            if (name != "ocrButton")
                ++expectedRequests;
        }
        QCOMPARE(requests.count(), expectedRequests);
        // The extra parentheses keep the commas inside the braces from being read as separate
        // macro arguments.
        QCOMPARE((QList<int>{requests.last().at(0).toInt(), requests.last().at(1).toInt()}), lastRequest);
        QStringList nowChecked;
        // Looks at every push button of the bar, not only the clicked ones, so a button that stays
        // checked by mistake shows up as an extra name.
        for (QPushButton* button : bar.findChildren<QPushButton*>()) {
            if (button->isChecked())
                nowChecked << button->objectName();
        }
        QCOMPARE(nowChecked, checked);
    }

    // Switches from capture to image editing and back. The final comparison with the first list
    // proves that the switch leaves nothing behind: no button stays hidden, none stays added.
    void chromeModesShowTheirButtons()
    {
        MainToolBar bar;
        // isVisible() is false for every child of a window that was never shown, so without this
        // call each list would be empty.
        bar.show();
        const auto visible = [&bar] {
            QStringList names;
            for (QPushButton* button : bar.findChildren<QPushButton*>()) {
                if (button->isVisible())
                    names << button->objectName();
            }
            return names;
        };
        const QStringList capture = visible();
        QVERIFY(capture.contains("pinButton") && capture.contains("pushButton_20"));
        QVERIFY(!capture.contains("canvasZoomInButton"));
        bar.setChromeMode(MainToolBar::ChromeMode::ImageEdit);
        const QStringList edit = visible();
        // pushButton_19, the copy button, has to remain in the image editor, while pushButton_20
        // belongs to a capture only.
        QVERIFY(edit.contains("canvasZoomInButton") && edit.contains("canvasPanButton") && edit.contains("pushButton_19"));
        QVERIFY(!edit.contains("pinButton") && !edit.contains("pushButton_20") && !edit.contains("recordButton"));
        bar.setChromeMode(MainToolBar::ChromeMode::Capture);
        QCOMPARE(visible(), capture);
    }

    // A capture opened while a recording runs offers no second one, and says why; the end of a
    // recognition (which turns the buttons back on) does not bring Record back.
    void recordIsOffWhileARecordingRuns()
    {
        MainToolBar bar;
        QPushButton* record = bar.form()->recordButton;
        bar.setRecordBlocked(true);
        QVERIFY(!record->isEnabled());
        QCOMPARE(record->toolTip(), ScreenshotLanguage::trSettings("toolbar.recordingRunning"));
        // Going busy and back is the step that could wrongly re-enable Record. The block has to be
        // remembered apart from the button's enabled state, because only setRecordBlocked(false)
        // may lift it.
        bar.setOcrBusy(true);
        bar.setOcrBusy(false);
        QVERIFY(!record->isEnabled());
        bar.setRecordBlocked(false);
        QVERIFY(record->isEnabled());
        QCOMPARE(record->toolTip(), ScreenshotLanguage::trSettings("toolbar.record"));
    }

    // The "visual" setters bring the buttons in line with a state that was decided elsewhere. If
    // they emitted, the receiver would take the update for a user's click and request the mode a
    // second time. The record button's tip still has to change to "stop" along with its look.
    void checkedLooksEmitNothing()
    {
        MainToolBar bar;
        QSignalSpy draw(&bar, &MainToolBar::drawModeRequested);
        QSignalSpy record(&bar, &MainToolBar::recordToggled);
        bar.setRectButtonCheckedVisual(true);
        bar.setRecordButtonCheckedVisual(true);
        QVERIFY(bar.form()->rectButton->isChecked());
        QCOMPARE(bar.form()->recordButton->toolTip(), ScreenshotLanguage::trSettings("toolbar.stop"));
        QCOMPARE(draw.count(), 0);
        QCOMPARE(record.count(), 0);
        // pushButton_18 is the undo button. It starts disabled and follows setUndoEnabled().
        QVERIFY(!bar.form()->pushButton_18->isEnabled());
        bar.setUndoEnabled(true);
        QVERIFY(bar.form()->pushButton_18->isEnabled());
    }

    // --- placement ---------------------------------------------------------------------

    void mainToolBarPlacement_data()
    {
        QTest::addColumn<QRectF>("selection");
        QTest::addColumn<int>("index");
        QTest::addColumn<QPointF>("position");
        const QSizeF bar(600, 32);
        Q_UNUSED(bar);
        // Scene 1920 x 1080, bar 600 x 32, no bubble yet (39 px reserved).
        QTest::newRow("middle: below, right-aligned") << QRectF(700, 300, 400, 300) << int(Placement::BelowRight)
                                                      << QPointF(500, 605);
        QTest::newRow("bottom edge: above, right-aligned") << QRectF(700, 700, 400, 380) << int(Placement::AboveRight)
                                                           << QPointF(500, 663);
        // The selection ends at 1030, leaving 50 px. Gap and bar need only 37, but the 39 px kept
        // for a bubble make it 76, so the bar goes above at 500 - 37 = 463.
        QTest::newRow("50 px above the bottom is too little room") << QRectF(700, 500, 400, 530)
                                                                  << int(Placement::AboveRight) << QPointF(500, 463);
        // Right-aligned, the bar would start at 300 - 600 = -300, off the scene, so it takes the
        // selection's left edge instead.
        QTest::newRow("left edge: below, left-aligned") << QRectF(0, 300, 300, 200) << int(Placement::BelowLeft)
                                                        << QPointF(0, 505);
        QTest::newRow("left and bottom edges: above, left-aligned") << QRectF(0, 800, 300, 280)
                                                                    << int(Placement::AboveLeft) << QPointF(0, 763);
        QTest::newRow("right edge: below, right-aligned") << QRectF(1600, 300, 320, 200) << int(Placement::BelowRight)
                                                          << QPointF(1320, 505);
        QTest::newRow("top edge: below") << QRectF(700, 0, 400, 200) << int(Placement::BelowRight) << QPointF(500, 205);
        // With no room on any side the bar goes into the selection, 5 px from its corner: x = 1920
        // - 600 - 5 = 1315, y = 1080 - 32 - 5 = 1043.
        QTest::newRow("full screen: inside, bottom-right") << QRectF(0, 0, 1920, 1080) << int(Placement::Inside)
                                                           << QPointF(1315, 1043);
        // Centred on a selection 100 px wide, the bar would start at 50 - 300 = -250. Keeping it
        // in the scene moves it to 0.
        QTest::newRow("narrow full height: inside, centred then kept in the scene")
            << QRectF(0, 0, 100, 1080) << int(Placement::Inside) << QPointF(0, 1043);
    }

    // Tests the placement as plain arithmetic, without widgets or a scene. The 0 passed is the
    // bubble height: no bubble is open, yet room for one is still reserved, as the "50 px" row
    // depends on.
    void mainToolBarPlacement()
    {
        QFETCH(QRectF, selection);
        QFETCH(int, index);
        QFETCH(QPointF, position);
        const Placement::Result placed =
            Placement::placeMainToolBar(selection, QSizeF(600, 32), 0, QRectF(0, 0, 1920, 1080));
        QCOMPARE(placed.index, index);
        QCOMPARE(placed.position, position);
    }

    // On a desktop of two screens the bar stays on the screen that shows the selection, never in
    // the part of the desktop rectangle that no screen shows.
    void barStaysOnTheSelectionsScreen_data()
    {
        QTest::addColumn<QRectF>("selection");
        QTest::addColumn<QRectF>("screen");
        QTest::addColumn<int>("index");
        // The small screen ends at 1024 while the desktop is 1080 high, so 56 px below it belong
        // to the desktop rectangle but to no screen. A bar placed by the desktop alone could end
        // up there.
        const QRectF big(0, 0, 1920, 1080), small(1920, 0, 1280, 1024);
        QTest::newRow("bottom-right of the smaller screen: above") << QRectF(2900, 800, 300, 224) << small
                                                                   << int(Placement::AboveRight);
        QTest::newRow("middle of the smaller screen: below") << QRectF(2500, 300, 300, 200) << small
                                                             << int(Placement::BelowRight);
        // 220 of the selection's 300 px lie on the big screen, so that screen counts. There is no
        // room below, and above it either alignment would cross x = 1920: right-aligned the bar
        // spans 1400 to 2000, left-aligned 1700 to 2300. That leaves the inside.
        QTest::newRow("mostly on the big screen, at its bottom-right: inside") << QRectF(1700, 900, 300, 180) << big
                                                                                << int(Placement::Inside);
        // Right-aligned, the bar would start at 2220 - 600 = 1620, on the neighbouring screen, so
        // it is left-aligned at 1920.
        QTest::newRow("left edge of the smaller screen: below, left-aligned")
            << QRectF(1920, 300, 300, 200) << small << int(Placement::BelowLeft);
        QTest::newRow("whole smaller screen: inside") << small << small << int(Placement::Inside);
    }

    // Goes in two steps, as placement needs: first the screen that counts for the selection, then
    // the bar within that screen's bounds. The last check covers the bar's whole rectangle, so
    // overlapping the neighbouring screen by a single pixel column fails.
    void barStaysOnTheSelectionsScreen()
    {
        QFETCH(QRectF, selection);
        QFETCH(QRectF, screen);
        QFETCH(int, index);
        const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
        const QRectF desktop(0, 0, 3200, 1080);
        const QRectF bounds = Placement::selectionScreen(selection, screens, desktop);
        QCOMPARE(bounds, screen);
        const Placement::Result placed = Placement::placeMainToolBar(selection, QSizeF(600, 32), 0, bounds);
        QCOMPARE(placed.index, index);
        QVERIFY(screen.contains(QRectF(placed.position, QSizeF(600, 32))));
    }

    // Every change of the selection lays the tool bars out again: the bar is on the screen, outside
    // the selection (there is room in every row), and a further layout pass moves nothing.
    void barFollowsEveryChange_data()
    {
        // Tells how "from" and "to" are read. For "draw", "handle" and "move" they are pointer
        // positions. For "aspect", "from" is the selection's top-left corner and "to" holds the
        // ratio's two numbers, so (16, 9) means 16:9.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        // The offscreen desktop is 800 x 800; the selection starts at (150, 150, 300, 200).
        QTest::newRow("draw in the middle") << "draw" << QPointF(200, 200) << QPointF(500, 400);
        QTest::newRow("draw into the bottom-right corner") << "draw" << QPointF(500, 560) << QPointF(799, 799);
        QTest::newRow("draw into the bottom-left corner") << "draw" << QPointF(300, 560) << QPointF(0, 799);
        // Corners and edge middles of the starting selection, clockwise from the top left. They
        // have to match the rectangle (150, 150, 300, 200) built in the test, or the press misses
        // the handle.
        const QPointF handles[8] = {{150, 150}, {300, 150}, {450, 150}, {450, 250},
                                    {450, 350}, {300, 350}, {150, 350}, {150, 250}};
        const QPointF handleTargets[8] = {{20, 20}, {300, 10}, {790, 20}, {790, 250},
                                          {790, 790}, {300, 790}, {10, 790}, {10, 250}};
        const char* handleNames[8] = {"top-left", "top", "top-right", "right",
                                      "bottom-right", "bottom", "bottom-left", "left"};
        for (int i = 0; i < 8; ++i)
            QTest::addRow("resize by the %s handle", handleNames[i]) << "handle" << handles[i] << handleTargets[i];
        // 1000 px is more than the whole 800 px desktop, so each drag carries the pointer well
        // past the edge it aims at. The drags start at (300, 250), the middle of the selection,
        // where a press moves it instead of resizing it.
        const QPointF moves[8] = {{-1000, -1000}, {0, -1000}, {1000, -1000}, {1000, 0},
                                  {1000, 1000},   {0, 1000},  {-1000, 1000}, {-1000, 0}};
        const char* places[8] = {"top-left corner", "top edge", "top-right corner", "right edge",
                                 "bottom-right corner", "bottom edge", "bottom-left corner", "left edge"};
        for (int i = 0; i < 8; ++i)
            QTest::addRow("move into the %s", places[i]) << "move" << QPointF(300, 250) << QPointF(300, 250) + moves[i];
        // The preset is applied to a 200 x 100 selection at y = 690, which ends at 790. Only 10 px
        // remain below it, so the new shape and the bar both have to cope with the desktop's edge.
        QTest::newRow("square preset near the bottom edge") << "aspect" << QPointF(450, 690) << QPointF(1, 1);
        QTest::newRow("16:9 preset near the bottom edge") << "aspect" << QPointF(450, 690) << QPointF(16, 9);
    }

    // Performs one change of the selection through the same events or calls as the overlay, then
    // checks the bar. The closing layout pass shows that the bar was already in its final place,
    // rather than waiting for some later event to correct it.
    void barFollowsEveryChange()
    {
        QFETCH(QString, action);
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        // A "draw" row starts without a selection, because the drag itself has to create it.
        AnnotationScene f(action == "draw" ? QRectF() : QRectF(150, 150, 300, 200));
        const QRectF screen = f.scene.desktopRect;
        QVERIFY(screen.contains(QRectF(0, 0, 800, 800)));
        // Fetches the item anew at each call, since for "draw" it does not exist when the lambda
        // is defined. "when" names the moment in the failure message, as the check runs both
        // during a move and after it.
        const auto barIsOnScreenAndOutside = [&](const char* when) {
            SelectAreaRectItem* item = f.scene.selectAreaRectItem;
            QVERIFY2(item && item->mainToolBarProxy() && item->mainToolBarProxy()->isVisible(), when);
            const QRectF bar = item->mainToolBarProxy()->sceneBoundingRect();
            const QRectF sel = item->sceneSelectionRect();
            QVERIFY2(screen.contains(bar), qPrintable(QStringLiteral("%1: bar %2,%3 %4x%5 selection %6,%7 %8x%9")
                                                          .arg(when).arg(bar.x()).arg(bar.y()).arg(bar.width())
                                                          .arg(bar.height()).arg(sel.x()).arg(sel.y())
                                                          .arg(sel.width()).arg(sel.height())));
            QVERIFY2(!bar.intersects(sel), when);
        };
        if (action == "draw") {
            // As the overlay starts: choosing a region.
            f.scene.setIsAllowDraw(StateMachine::AllowDraw);
            f.scene.setDrawType(StateMachine::SelectArea);
            f.drag(from, to, 6);
        } else if (action == "handle" || action == "move") {
            // Six even steps from "from" to "to". For the bottom-right handle, (450, 350) to (790,
            // 790), the third step is at (620, 570).
            f.press(from);
            for (int i = 1; i <= 6; ++i)
                f.move(from + (to - from) * (i / 6.0));
            // A move lays the bars out at every step, not only at the end.
            if (action == "move")
                barIsOnScreenAndOutside("while moving");
            f.release(to);
        } else {
            // The item is given its new rectangle and its creation is completed before the preset
            // is applied, so the ratio works on a finished selection. to.x() / to.y() turns (16,
            // 9) into about 1.78.
            f.scene.selectAreaRectItem->prepareForReuse(QRectF(from, QSizeF(200, 100)));
            f.scene.selectAreaRectItem->completeCreateEvent();
            f.scene.selectAreaRectItem->applySelectionAspectRatio(true, to.x() / to.y());
        }
        SelectAreaRectItem* item = f.scene.selectAreaRectItem;
        QVERIFY(item);
        // Guards the rows against proving nothing: if the press had missed the handle, the
        // selection would still be 300 x 200 and the bar checks would pass without any resize.
        if (action == "handle") {
            const QRectF sel = item->sceneSelectionRect();
            QVERIFY2(sel.size() != QSizeF(300, 200),
                     qPrintable(QStringLiteral("selection unchanged: %1,%2").arg(sel.x()).arg(sel.y())));
        }
        barIsOnScreenAndOutside("after the change");
        const QPointF laidOut = item->mainToolBarProxy()->scenePos();
        // Runs any pending layout now. If the position changes here, the change of the selection
        // had left the bar in a stale place.
        item->flushOverlayLayout();
        QCOMPARE(item->mainToolBarProxy()->scenePos(), laidOut);
    }

    // The rectangle bubble opens on the far side of the bar, its pointer towards the bar and
    // over the rectangle button; both stay inside the desktop.
    void bubbleFollowsTheBar_data()
    {
        QTest::addColumn<QRectF>("selection");
        // True when the bar sits above the selection or inside it, because the bubble then opens
        // upwards. All three such rows have a selection that ends at the desktop's bottom, 800.
        QTest::addColumn<bool>("bubbleAbove");

        // The offscreen desktop is 800 x 800; the bar is about 570 px wide.
        QTest::newRow("middle") << QRectF(200, 200, 300, 200) << false;
        QTest::newRow("bottom edge") << QRectF(200, 500, 400, 300) << true;
        QTest::newRow("top edge") << QRectF(200, 0, 400, 300) << false;
        QTest::newRow("left edge") << QRectF(0, 300, 400, 200) << false;
        QTest::newRow("right edge") << QRectF(500, 300, 300, 200) << false;
        QTest::newRow("bottom-left corner") << QRectF(0, 600, 400, 200) << true;
        QTest::newRow("full screen") << QRectF(0, 0, 800, 800) << true;
    }

    // Opens the rectangle bubble with a real click and compares the scene rectangles of bar and
    // bubble. Geometry and pointer are checked together: a bubble above the bar points down, one
    // below it points up, and kBubbleGap separates the two.
    void bubbleFollowsTheBar()
    {
        QFETCH(QRectF, selection);
        QFETCH(bool, bubbleAbove);
        AnnotationScene f(selection);
        SelectAreaRectItem* item = f.scene.selectAreaRectItem;
        QVERIFY(item->mainToolBarProxy() && item->mainToolBarProxy()->isVisible());
        barOf(f)->form()->rectButton->click();
        QGraphicsProxyWidget* bubble = item->toolStyle.rectToolBarProxyWidget;
        QVERIFY(bubble && bubble->isVisible());
        // The click may leave the layout for later. The rectangles below are final only after this
        // call.
        item->flushOverlayLayout();
        const QRectF barRect = item->mainToolBarProxy()->sceneBoundingRect();
        const QRectF bubbleRect = bubble->sceneBoundingRect();
        const QRectF desktop = f.scene.sceneRect();
        QVERIFY(desktop.contains(barRect));
        QVERIFY2(desktop.contains(bubbleRect), qPrintable(QString("%1,%2").arg(bubbleRect.y()).arg(bubbleRect.height())));
        if (bubbleAbove) {
            QCOMPARE(bubbleRect.bottom() + Placement::kBubbleGap, barRect.top());
            QCOMPARE(item->toolStyle.rectToolBar->arrowPlacement(), Arrow::ArrowBottom);
        } else {
            QCOMPARE(bubbleRect.top(), barRect.bottom() + Placement::kBubbleGap);
            QCOMPARE(item->toolStyle.rectToolBar->arrowPlacement(), Arrow::ArrowTop);
        }
        // The button's geometry is relative to the bar, so adding the proxy's scene position gives
        // its centre in scene coordinates. The pointer's tip is relative to the bubble and is
        // converted the same way below; 1 px of difference is allowed for rounding.
        const QPointF buttonCentre =
            barOf(f)->form()->rectButton->geometry().center() + item->mainToolBarProxy()->scenePos();
        QVERIFY(qAbs(bubbleRect.left() + item->toolStyle.rectToolBar->topArrowTipX() - buttonCentre.x()) <= 1.0);
        // The bar never covers its own selection unless nothing else fits.
        if (!bubbleAbove || selection.bottom() < desktop.bottom())
            QVERIFY(!barRect.intersects(selection) || selection == desktop);
    }

    // The selection ends at the desktop's right edge, x = 800, so a bubble centred under its
    // button may have to be pushed left. Its pointer should then still aim at the marker button,
    // as far as the bubble's rounded end lets it.
    void markerBubbleStaysInsideNearTheRightEdge()
    {
        AnnotationScene f(QRectF(620, 300, 180, 200));
        SelectAreaRectItem* item = f.scene.selectAreaRectItem;
        barOf(f)->form()->serialButton->click();
        item->flushOverlayLayout();
        QGraphicsProxyWidget* bubble = item->toolStyle.serialToolBarProxyWidget;
        QVERIFY(bubble && bubble->isVisible());
        const QRectF r = bubble->sceneBoundingRect();
        QVERIFY(r.right() <= f.scene.sceneRect().right() + 0.5);
        QVERIFY(r.left() >= f.scene.sceneRect().left());
        const qreal buttonX = item->mainToolBarProxy()->scenePos().x() + barOf(f)->serialButtonCenterX();
        // Either the pointer hits the button to within 1 px, or it is already at its last allowed
        // place, 16 px from the bubble's right end. The half pixel absorbs rounding.
        QVERIFY(qAbs(r.left() + item->toolStyle.serialToolBar->topArrowTipX() - buttonX) <= 1.0
                || item->toolStyle.serialToolBar->topArrowTipX() >= r.width() - 16.5);
    }

    // Opening the size panel makes the bubble taller. Since this bubble sits above the bar, it has
    // to grow upwards: its lower edge stays one gap above the bar while its top moves. Without a
    // new placement the taller bubble would cover the bar.
    void openingTheSizePanelStacksAndReplaces()
    {
        AnnotationScene f(QRectF(200, 500, 400, 300)); // bubbles open above the bar
        SelectAreaRectItem* item = f.scene.selectAreaRectItem;
        barOf(f)->form()->textButton->click();
        item->flushOverlayLayout();
        TextToolBar* text = item->toolStyle.textToolBar;
        QGraphicsProxyWidget* proxy = item->toolStyle.textToolBarProxyWidget;
        const qreal before = proxy->size().height();
        QSignalSpy layout(text, &OptionBubbleBar::layoutChanged);
        text->sizeButton()->click();
        // Exactly one signal for one click, so that opening the panel leads to a single new
        // layout.
        QCOMPARE(layout.count(), 1);
        QVERIFY(text->sizePanel()->isVisible());
        item->flushOverlayLayout();
        QVERIFY(proxy->size().height() > before);
        // Still ending just above the bar, now taller.
        QCOMPARE(proxy->sceneBoundingRect().bottom() + Placement::kBubbleGap,
                 item->mainToolBarProxy()->sceneBoundingRect().top());
        QCOMPARE(text->arrowPlacement(), Arrow::ArrowBottom);
    }

    // --- option changes persist ----------------------------------------------------------

    void styleChangesPersistToTheNextSession_data()
    {
        QTest::addColumn<QString>("tool");
        // The setting's path in the INI file; "stored" is the text expected there. Two rows share
        // textButton, so the test tells them apart by this key and not by the tool.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");

        QTest::newRow("rectangle colour") << "rectButton" << "rectTool/defaultStrokeColor" << "#22c55e";
        QTest::newRow("ellipse width") << "ellipseButton" << "ellipseTool/defaultStrokeWidth" << "4";
        QTest::newRow("pen colour") << "penButton" << "penTool/defaultStrokeColor" << "#22c55e";
        QTest::newRow("text size") << "textButton" << "textTool/fontSize" << "24";
        QTest::newRow("text bold") << "textButton" << "textTool/bold" << "true";
        QTest::newRow("marker colour") << "serialButton" << "serialTool/fillColor" << "#22c55e";
        QTest::newRow("mosaic brush") << "mosaicButton" << "mosaicTool/brushSize" << "18";
        QTest::newRow("eraser shape") << "eraserButton" << "eraserTool/shapeMode" << "1";
    }

    // Makes one choice through the bubble of a first session, checks the file, then reloads the
    // settings and opens a second session. Each half catches a different failure: a choice that
    // never reaches the file, or one that is written but not used again.
    void styleChangesPersistToTheNextSession()
    {
        QFETCH(QString, tool);
        QFETCH(QString, key);
        QFETCH(QString, stored);
        // Index 3 of the palette is the colour that every colour row clicks. The check on the next
        // line ties the rows' literal text to the palette, so a reordered palette fails here with
        // a clear message.
        const QString blue = screenshotAnnotationPalette().at(3).hex;
        QCOMPARE(blue.toLower(), QStringLiteral("#22c55e"));
        {
            // The block ends the first session before the file is read, so its scene and bubbles
            // are gone when the next one starts.
            AnnotationScene f;
            SelectAreaRectItem* item = f.scene.selectAreaRectItem;
            barOf(f)->findChild<QPushButton*>(tool)->click();
            const AnnotationToolStyle& s = item->toolStyle;
            if (tool == "rectButton")
                s.rectToolBar->colorButtons().at(3)->click();
            else if (tool == "ellipseButton")
                s.ellipseToolBar->strokeWidthButtons().at(2)->click();
            else if (tool == "penButton")
                s.penToolBar->colorButtons().at(3)->click();
            else if (key == "textTool/fontSize") {
                // The size buttons sit in a panel that the size button opens, hence two clicks.
                // Index 5 is size 24.
                s.textToolBar->sizeButton()->click();
                s.textToolBar->sizeButtons().at(5)->click();
            } else if (key == "textTool/bold")
                s.textToolBar->boldButton()->click();
            else if (tool == "serialButton")
                s.serialToolBar->colorButtons().at(3)->click();
            else if (tool == "mosaicButton")
                s.mosaicToolBar->brushButtons().at(2)->click();
            else if (tool == "eraserButton")
                s.eraserToolBar->penShapeButton()->click();
        }
        const QSettings ini(screenshotSettingsPath(), QSettings::IniFormat);
        // Compared as lower-case text, which lets colours, numbers and booleans share one column
        // and ignores the case of the hex digits.
        QCOMPARE(ini.value(key).toString().toLower(), stored);

        // The next session starts from the file, and its bubble shows the stored choice.
        screenshotToolSettings() = ScreenshotToolSettings::load(screenshotSettingsPath());
        // Built after the settings were reloaded, because the style is expected to be taken from
        // them as the session starts.
        AnnotationScene next;
        SelectAreaRectItem* item = next.scene.selectAreaRectItem;
        barOf(next)->findChild<QPushButton*>(tool)->click();
        const AnnotationToolStyle& s = item->toolStyle;
        if (tool == "rectButton") {
            QCOMPARE(s.rectStrokeColor, QColor(blue));
            QVERIFY(s.rectToolBar->colorButtons().at(3)->isChecked());
        } else if (tool == "ellipseButton") {
            QCOMPARE(s.ellipseStrokeWidth, 4);
            QVERIFY(s.ellipseToolBar->strokeWidthButtons().at(2)->isChecked());
        } else if (tool == "penButton") {
            QCOMPARE(s.penStrokeColor, QColor(blue));
        } else if (key == "textTool/fontSize") {
            QCOMPARE(s.textFontSize, 24);
            QCOMPARE(s.textToolBar->sizeButton()->text(), QStringLiteral("24"));
        } else if (key == "textTool/bold") {
            QVERIFY(s.textBold);
            QVERIFY(s.textToolBar->boldButton()->isChecked());
        } else if (tool == "serialButton") {
            QCOMPARE(s.serialFillColor, QColor(blue));
            QVERIFY(s.serialToolBar->colorButtons().at(3)->isChecked());
        } else if (tool == "mosaicButton") {
            QCOMPARE(s.mosaicBrushSize, 18);
            QVERIFY(s.mosaicToolBar->brushButtons().at(2)->isChecked());
        } else if (tool == "eraserButton") {
            QCOMPARE(s.eraserShapeMode, 1);
            QVERIFY(s.eraserToolBar->penShapeButton()->isChecked());
        }
    }

    // Draws a rectangle, makes it the bubble's target and picks a colour. The pen of the existing
    // item has to change, not merely the default for the next rectangle.
    void aStyleChangeRestylesThePickedItem()
    {
        AnnotationScene f;
        SelectAreaRectItem* item = f.scene.selectAreaRectItem;
        barOf(f)->form()->rectButton->click();
        f.drag(QPointF(150, 150), QPointF(300, 250));
        QVERIFY(!f.scene.m_itemList.isEmpty());
        auto* drawn = static_cast<RectItem*>(f.scene.m_itemList.last());
        // Names the item that later choices in the rectangle bubble apply to. Here it is set
        // directly, in place of the user picking the item.
        item->setRectToolBarTarget(drawn);
        item->toolStyle.rectToolBar->colorButtons().at(3)->click();
        QCOMPARE(drawn->pen().color(), QColor(screenshotAnnotationPalette().at(3).hex));
    }

    // --- bubble widgets -----------------------------------------------------------------

    void strokeBarShowsTheNearestWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("checkedIndex");
        QTest::newRow("0 is thin") << 0 << 0;
        // Width 3 is equally far from two preset widths. The earlier button wins, so the result
        // does not depend on rounding.
        QTest::newRow("3 is medium (first of two)") << 3 << 1;
        QTest::newRow("9 is thick") << 9 << 2;
    }

    // A stored width need not be one of the presets: the bar checks the closest button. Showing a
    // value must not emit, or merely opening the bubble would overwrite the user's stored width
    // with the preset's.
    void strokeBarShowsTheNearestWidth()
    {
        QFETCH(int, width);
        QFETCH(int, checkedIndex);
        RectToolBar bar;
        QSignalSpy widthSpy(&bar, &RectToolBar::strokeWidthSelected);
        QSignalSpy colorSpy(&bar, &RectToolBar::strokeColorSelected);
        bar.setCurrentStroke(width, QColor("#EF4444"));
        QVERIFY(bar.strokeWidthButtons().at(checkedIndex)->isChecked());
        QVERIFY(bar.colorButtons().at(0)->isChecked());
        QCOMPARE(widthSpy.count() + colorSpy.count(), 0);
    }

    // The colour buttons name their colour in the UI language, also after the language changes.
    void colorTipsFollowTheLanguage()
    {
        ScreenshotLanguage::applyPreference("en");
        RectToolBar bar;
        QCOMPARE(bar.colorButtons().at(0)->toolTip(), QString("Red"));
        QCOMPARE(bar.colorButtons().at(5)->toolTip(), QString("Gray"));
        // The same bar is relabelled in place, not built again. The case also ends on zh_CN, the
        // language in which the "free" row of the ratio test further down expects its label.
        ScreenshotLanguage::applyPreference("zh_CN");
        ScreenshotLanguage::retranslateBoundWidgets(&bar);
        QCOMPARE(bar.colorButtons().at(0)->toolTip(), QStringLiteral("红色"));
    }

    // Brush size 7 checks the first button and is still reported as 7. Loading the stored values
    // emits no shape change, since nobody chose anything. The constructor's flag decides the
    // variant: with true there is no clear button, with false there is one, disabled at first.
    void mosaicBarShowsStoredConfig()
    {
        MosaicToolBar bar(nullptr, true);
        QSignalSpy shape(&bar, &MosaicToolBar::shapeModeChanged);
        bar.setCurrentConfig(1, 7, 0, 20);
        QVERIFY(bar.penShapeButton()->isChecked());
        QVERIFY(bar.brushButtons().at(0)->isChecked());
        QCOMPARE(bar.brushSize(), 7);
        QCOMPARE(bar.blurSlider()->value(), 20);
        QCOMPARE(shape.count(), 0);
        MosaicToolBar eraser(nullptr, false);
        QVERIFY(eraser.clearButton() && !eraser.clearButton()->isEnabled());
        QVERIFY(!bar.clearButton());
    }

    // The pointer's tip keeps 16 px from either end of the bar. At a width of 180 a request for 5
    // becomes 16, and one for 175 becomes 180 - 16 = 164.
    void aspectBarClampsItsPointer()
    {
        SelectAreaAspectRatioToolBar bar;
        bar.resize(180, 39);
        QSignalSpy preset(&bar, &SelectAreaAspectRatioToolBar::presetSelected);
        bar.setArrowTipX(5);
        QCOMPARE(bar.arrowTipX(), 16.0);
        bar.setArrowTipX(175);
        QCOMPARE(bar.arrowTipX(), 164.0);
        bar.setCurrentPreset(3);
        QVERIFY(bar.optionButtons().at(3)->isChecked());
        QCOMPARE(preset.count(), 0);
        // Clicking the preset that is already checked emits again, so both clicks count. A user
        // can thus apply the same ratio anew after the selection has changed.
        bar.optionButtons().at(1)->click();
        bar.optionButtons().at(1)->click();
        QCOMPARE(preset.count(), 2);
        QCOMPARE(preset.last().at(0).toInt(), 1);
    }

    // The size badge's trigger opens the presets next to it; a preset locks the selection to
    // its ratio and closes the bar; a press elsewhere closes it too.
    void ratioTriggerLocksTheSelection_data()
    {
        QTest::addColumn<int>("preset");
        QTest::addColumn<QString>("label");
        QTest::addColumn<double>("ratio"); // 0: free
        QTest::newRow("16:9") << 1 << "16:9" << 16.0 / 9.0;
        QTest::newRow("4:3") << 2 << "4:3" << 4.0 / 3.0;
        QTest::newRow("1:1") << 3 << "1:1" << 1.0;
        QTest::newRow("free") << 0 << "自由比例" << 0.0;
    }

    // Walks the whole path: open the bar from the badge's trigger, pick a preset, then reopen it
    // and dismiss it with a press elsewhere. After both ways of closing, the trigger has to be
    // unchecked too, or its look would claim an open bar.
    void ratioTriggerLocksTheSelection()
    {
        QFETCH(int, preset);
        QFETCH(QString, label);
        QFETCH(double, ratio);
        AnnotationScene f(QRectF(600, 400, 400, 300));
        GraphicsScene& scene = f.scene;
        QGraphicsProxyWidget* badge = scene.selectionSizeBadgeProxy;
        QVERIFY(badge && badge->isVisible());
        auto* trigger = scene.selectionSizeBadgeWidget->findChild<QPushButton*>("SelectAreaAspectRatioButton");
        QVERIFY(trigger && trigger->isVisible());
        // The badge keeps clear of the tool bar and its bubbles.
        for (const QRectF& chrome : scene.selectAreaRectItem->annotationChromeSceneRects())
            QVERIFY(!badge->sceneBoundingRect().adjusted(-6, -6, 6, 6).intersects(chrome));

        trigger->click();
        QGraphicsProxyWidget* bar = scene.aspectRatioToolBarProxy;
        QVERIFY(bar && bar->isVisible());
        // Above the badge when there is room, pointing down at the trigger.
        QVERIFY(bar->pos().y() + bar->size().height() <= badge->pos().y());
        QCOMPARE(scene.aspectRatioToolBar->arrowPlacement(), SelectAreaAspectRatioToolBar::ArrowPlacement::ArrowBottom);
        const QPointF triggerCentre = badge->mapToScene(QRectF(trigger->geometry()).center());
        // The tip is relative to the ratio bar and the trigger's centre was mapped to the scene,
        // so the bar's position is added before the two are compared.
        QVERIFY(qAbs(bar->pos().x() + scene.aspectRatioToolBar->arrowTipX() - triggerCentre.x()) <= 1);

        scene.aspectRatioToolBar->optionButtons().at(preset)->click();
        QVERIFY(!bar->isVisible());
        QVERIFY(!trigger->isChecked());
        QCOMPARE(trigger->text(), label);
        // Ratio 0 stands for the free choice, which has to leave the selection unlocked and has no
        // shape to check.
        QCOMPARE(scene.selectAreaRectItem->isAspectRatioLocked(), ratio > 0);
        if (ratio > 0) {
            const QRectF r = scene.selectAreaRectItem->sceneSelectionRect();
            // The tolerance covers rounding to whole pixels: 400 x 226 instead of 400 x 225 gives
            // 1.770 against 1.778, a difference of 0.008.
            QVERIFY2(qAbs(r.width() / r.height() - ratio) < 0.02, qPrintable(QString::number(r.width() / r.height())));
        }
        // The tool bar has followed the new shape already: another layout pass moves nothing.
        const QPointF laidOut = scene.selectAreaRectItem->mainToolBarProxy()->scenePos();
        scene.selectAreaRectItem->flushOverlayLayout();
        QCOMPARE(scene.selectAreaRectItem->mainToolBarProxy()->scenePos(), laidOut);

        trigger->click();
        QVERIFY(bar->isVisible());
        // (50, 50) is clear of the selection, the badge and the bar, so this is the press
        // elsewhere that should close the presets.
        f.press(QPointF(50, 50));
        f.release(QPointF(50, 50));
        QVERIFY(!bar->isVisible());
        QVERIFY(!trigger->isChecked());
    }

    // A text typed on past the selection's bottom edge stays in sight: the tool bar and its
    // bubble move clear of it as of the selection, following it as it grows; once the text is
    // done, the bar goes back to the selection.
    void theToolBarKeepsClearOfAnEditedText_data()
    {
        QTest::addColumn<QRectF>("selection");
        QTest::addColumn<QPointF>("at");
        QTest::newRow("short selection, room below") << QRectF(300, 200, 400, 80) << QPointF(320, 230);
        // The selection ends at 780, which leaves 20 px of the 800 px desktop. The bar therefore
        // starts above, and the text grows away from it.
        QTest::newRow("selection near the bottom, bar goes above") << QRectF(300, 700, 400, 80) << QPointF(320, 720);
    }

    // Types one more line at a time and checks after each that bar, bubbles and text do not
    // overlap, so a bar that catches up only at the end would fail. The second part ends the edit
    // and expects the place that the selection alone gives.
    void theToolBarKeepsClearOfAnEditedText()
    {
        QFETCH(QRectF, selection);
        QFETCH(QPointF, at);
        AnnotationScene f(selection);
        // 107 is the text tool, the same number that the tool bar's request carries. The press and
        // release after it place a text and open its editor.
        f.chooseTool(107);
        f.press(at);
        f.release(at);
        auto* text = static_cast<TextItem*>(f.scene.m_itemList.last());
        QVERIFY(text->isEditing());
        SelectAreaRectItem* item = f.scene.selectAreaRectItem;
        QGraphicsProxyWidget* bar = item->mainToolBarProxy();
        QVERIFY(bar && bar->isVisible());
        const auto show = [](const QRectF& r) {
            return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        };
        QStringList lines;
        for (int n = 1; n <= 10; ++n) {
            lines << QStringLiteral("line %1").arg(n);
            text->editor()->setPlainText(lines.join('\n'));
            const QRectF typed = text->sceneBoundingRect();
            // Polls because the bar may move only once the event loop has run after the text grew.
            // Both rectangles are printed on failure, as the numbers show which side was wrong.
            QTRY_VERIFY2(!bar->sceneBoundingRect().intersects(typed),
                         qPrintable(QStringLiteral("%1 lines: bar %2, text %3, selection %4")
                                        .arg(n)
                                        .arg(show(bar->sceneBoundingRect()), show(typed),
                                             show(item->sceneSelectionRect()))));
            for (const QRectF& chrome : item->annotationChromeSceneRects())
                QVERIFY2(!chrome.intersects(typed), qPrintable(QStringLiteral("%1 lines").arg(n)));
            QVERIFY(!bar->sceneBoundingRect().intersects(item->sceneSelectionRect()));
        }
        // Makes sure the ten lines really ran far past the selection. With a text that stayed
        // inside, the overlap checks above would have had little to prove.
        QVERIFY(text->sceneBoundingRect().bottom() > item->sceneSelectionRect().bottom() + 100);

        // Done typing: the bar is placed by the selection alone again.
        QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
        // Sent straight to the editor, so the edit ends at once and does not depend on how the
        // offscreen platform handles window focus.
        QApplication::sendEvent(text->editor(), &out);
        QVERIFY(!text->isEditing());
        const QRectF sel = item->sceneSelectionRect();
        const double gap = SelectionToolBarPlacement::kToolBarGap;
        // Accepts either side, one gap below or one gap above, because the two rows end on
        // different sides. Polling again leaves time for the layout that follows the end of the
        // edit.
        QTRY_VERIFY2(qAbs(bar->sceneBoundingRect().top() - (sel.bottom() + gap)) < 1
                         || qAbs(bar->sceneBoundingRect().bottom() - (sel.top() - gap)) < 1,
                     qPrintable(show(bar->sceneBoundingRect())));
    }

    // --- actions -----------------------------------------------------------------------

    void copyPutsTheSelectedPixelsOnTheClipboard()
    {
        // A selection of 32 x 24 gives a picture small enough to compare in full, with unequal
        // sides so that swapped dimensions are noticed.
        AnnotationScene f(QRectF(40, 60, 32, 24));
        QSignalSpy completed(&f.scene, &GraphicsScene::screenshotCompleted);
        const QImage expected = f.exported();
        barOf(f)->form()->pushButton_19->click();
        const QImage copied = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(copied.size(), QSize(32, 24));
        QCOMPARE(copied, expected.convertToFormat(QImage::Format_RGB32));
        QCOMPARE(completed.count(), 1);
        // The signal's second argument names the action; for a save, the third holds the written
        // file's path.
        QCOMPARE(completed.last().at(1).toString(), QStringLiteral("copy"));
    }

    void saveWritesTheChosenFormat_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QByteArray>("format");

        QTest::newRow("shot gets .png") << "shot" << "*.png" << "shot.png" << QByteArray("png");
        QTest::newRow("shot gets .bmp from its filter") << "shot" << "*.bmp" << "shot.bmp"
                                                        << QByteArray("bmp");
        // An extension the user typed decides the format. The filter only supplies one when the
        // name has none, as in the two rows above.
        QTest::newRow("typed jpg wins over the filter") << "shot.jpg" << "*.png" << "shot.jpg"
                                                        << QByteArray("jpeg");
    }

    // Drives the real dialog: folder, filter, then name, in that order, so that neither of the
    // first two steps can alter the typed name. The result is judged by reading the file back.
    void saveWritesTheChosenFormat()
    {
        QFETCH(QString, typed);
        QFETCH(QString, filter);
        QFETCH(QString, written);
        QFETCH(QByteArray, format);
        QTemporaryDir folder;
        AnnotationScene f(QRectF(40, 60, 32, 24));
        QSignalSpy completed(&f.scene, &GraphicsScene::screenshotCompleted);
        barOf(f)->form()->pushButton_21->click();
        QFileDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = openSaveDialog()) != nullptr);
        dialog->setDirectory(folder.path());
        // The filters shown are descriptive texts that contain the pattern, so the wanted one is
        // found by search and selected by its full text.
        for (const QString& offered : dialog->nameFilters()) {
            if (offered.contains(filter))
                dialog->selectNameFilter(offered);
        }
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText(typed);
        // QFileDialog declares accept() protected, while QDialog has it public. The call through
        // the base class is virtual and still runs the file dialog's own version, with its checks
        // of the name.
        static_cast<QDialog*>(dialog)->accept();
        const QString path = folder.filePath(written);
        QVERIFY2(QFileInfo::exists(path), qPrintable(QDir(folder.path()).entryList().join(',')));
        // The reader looks at the file's content, so a picture saved in one format under another's
        // extension does not pass.
        QImageReader reader(path);
        QCOMPARE(reader.format(), format);
        QCOMPARE(reader.size(), QSize(32, 24));
        QCOMPARE(completed.count(), 1);
        QCOMPARE(completed.last().at(1).toString(), QStringLiteral("save"));
        // Canonical paths are compared because the temporary folder may be reached through a
        // symbolic link, which would make equal files differ in text.
        QCOMPARE(QFileInfo(completed.last().at(2).toString()).canonicalFilePath(), QFileInfo(path).canonicalFilePath());
    }

    void saveShortOfDescriptorsKeepsTheCapture_data()
    {
        QTest::addColumn<bool>("quick");
        QTest::newRow("Save") << false;
        QTest::newRow("copy and save to the screenshot folder") << true;
    }

    // With two descriptors to spare the save dialog's window would hang the program: a message
    // says why, nothing is written, and the capture stays for another try.
    void saveShortOfDescriptorsKeepsTheCapture()
    {
        QFETCH(bool, quick);
        AnnotationScene f(QRectF(40, 60, 32, 24));
        QSignalSpy completed(&f.scene, &GraphicsScene::screenshotCompleted);
        int ended = 0;
        // Counts how often the scene asks to end the session. A refused save has to leave it at 0,
        // or the capture would be gone before the second try.
        f.scene.setSessionEndHandler([&ended] { ++ended; });
        {
            // The shortage lasts for this block only. The message box and the later dialog need
            // descriptors of their own.
            const DescriptorRoom room(2);
            // Has to be set up before the attempt. It also acts as a check: Qt Test fails the case
            // if this warning never arrives.
            QTest::ignoreMessage(QtWarningMsg, "[Screenshot] file dialog or save refused: too many open files");
            if (quick)
                f.scene.selectAreaRectItem->copyAndSaveToScreenshotDirectory();
            else
                barOf(f)->form()->pushButton_21->click();
        }
        QMessageBox* box = nullptr;
        QTRY_VERIFY((box = openMessageBox()) != nullptr);
        QCOMPARE(box->text(), ScreenshotLanguage::trSettings("file.tooManyFiles"));
        QVERIFY(!openSaveDialog());
        box->button(QMessageBox::Ok)->click();
        DescriptorReserve::release();
        QCOMPARE(completed.count(), 0);
        QCOMPARE(ended, 0);

        // The second attempt uses the same scene. That the dialog opens now proves the capture
        // survived the refusal and that the refusal was not permanent.
        barOf(f)->form()->pushButton_21->click();
        QFileDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = openSaveDialog()) != nullptr);
        dialog->reject();
    }

    void saveAsksBeforeReplacingAFileTheDialogDidNotConfirm_data()
    {
        QTest::addColumn<bool>("escape"); // the question is refused with Esc, else with its No button
        QTest::newRow("No") << false;
        QTest::newRow("Esc") << true;
    }

    // "shot" typed under the PNG filter names shot.png, which exists: the dialog asks before
    // replacing it and stays open. Refused, the user is back in the dialog with the name as typed;
    // agreed, the file is written.
    void saveAsksBeforeReplacingAFileTheDialogDidNotConfirm()
    {
        QFETCH(bool, escape);
        QTemporaryDir folder;
        const QString existing = folder.filePath("shot.png");
        // The old picture is 4 x 4 and the new one 32 x 24, so the size alone tells at the end
        // which of them is on disk.
        QImage(4, 4, QImage::Format_RGB32).save(existing);
        const QByteArray before = [&] {
            QFile file(existing);
            file.open(QIODevice::ReadOnly);
            return file.readAll();
        }();
        AnnotationScene f(QRectF(40, 60, 32, 24));
        QSignalSpy completed(&f.scene, &GraphicsScene::screenshotCompleted);
        barOf(f)->form()->pushButton_21->click();
        // A guarded pointer, because the dialog deletes itself once the save is done. It turns
        // null at that moment, and the end of the test waits for exactly that.
        QPointer<QFileDialog> dialog;
        QTRY_VERIFY((dialog = openSaveDialog()) != nullptr);
        dialog->setDirectory(folder.path());
        for (const QString& offered : dialog->nameFilters()) {
            if (offered.contains("*.png"))
                dialog->selectNameFilter(offered);
        }
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        name->setText("shot");
        static_cast<QDialog*>(dialog.data())->accept();
        QMessageBox* box = nullptr;
        QTRY_VERIFY((box = openMessageBox()) != nullptr);
        QCOMPARE(box->windowTitle(), ScreenshotLanguage::trSettings("save.replaceTitle"));
        QVERIFY(box->text().contains("shot.png"));
        if (escape)
            QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Escape);
        else
            box->button(QMessageBox::No)->click();
        QTRY_VERIFY(!openMessageBox());
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(name->text(), QStringLiteral("shot"));
        QCOMPARE(QFileInfo(dialog->directory().absolutePath()).canonicalFilePath(),
                 QFileInfo(folder.path()).canonicalFilePath());
        QFile file(existing);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Compared byte by byte: a file that was rewritten with a similar picture, or truncated
        // before the question, would fail.
        QCOMPARE(file.readAll(), before);
        file.close();
        QCOMPARE(completed.count(), 0);

        // Accepted again without typing anything, so this also proves that the kept name "shot"
        // still leads to shot.png and to the same question.
        static_cast<QDialog*>(dialog.data())->accept();
        QTRY_VERIFY((box = openMessageBox()) != nullptr);
        box->button(QMessageBox::Yes)->click();
        QTRY_VERIFY(dialog.isNull());
        QCOMPARE(completed.count(), 1);
        QCOMPARE(QFileInfo(completed.last().at(2).toString()).canonicalFilePath(), QFileInfo(existing).canonicalFilePath());
        QCOMPARE(QImage(existing).size(), QSize(32, 24));
    }

    // Calls the saver directly, with a path whose folder does not exist. The user has to see a
    // warning that names the file, the log has to get its line, and no file may appear in the
    // parent folder instead.
    void saveFailureIsShownToTheUser()
    {
        QTemporaryDir folder;
        QPixmap pixmap(8, 8);
        pixmap.fill(Qt::red);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[Screenshot\\] save failed"));
        CaptureImageSaver::saveChosenFile(nullptr, pixmap, folder.filePath("missing/shot.png"), {});
        QMessageBox* box = nullptr;
        QTRY_VERIFY((box = openMessageBox()) != nullptr);
        QCOMPARE(box->icon(), QMessageBox::Warning);
        QVERIFY(box->text().contains("shot.png"));
        box->close();
        QVERIFY(QDir(folder.path()).entryList(QDir::Files).isEmpty());
    }

    // Saves three times in quick succession, each from a new scene, so names based on the time are
    // bound to collide. Every save has to report a path of its own, and each file has to hold a
    // whole picture.
    void quickSaveNeverReplacesAFile()
    {
        const QString folder = CaptureExportPaths::resolveScreenshotDirectory(true);
        QVERIFY(!folder.isEmpty());
        // Starts from an empty folder, so files from earlier saves cannot shift the numbering.
        // This deletes whatever folder was resolved, and so must run only after initTestCase() has
        // redirected HOME and the standard paths.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        QStringList written;
        for (int i = 0; i < 3; ++i) {
            AnnotationScene f(QRectF(40, 60, 32, 24));
            QSignalSpy completed(&f.scene, &GraphicsScene::screenshotCompleted);
            f.scene.selectAreaRectItem->copyAndSaveToScreenshotDirectory();
            QCOMPARE(completed.count(), 1);
            QCOMPARE(completed.last().at(1).toString(), QStringLiteral("save"));
            written << completed.last().at(2).toString();
        }
        QCOMPARE(QSet<QString>(written.begin(), written.end()).size(), 3);
        // Within one second the names are name, name_1, name_2.
        const QString base = QFileInfo(written[0]).completeBaseName();
        // The clock may reach the next second during the loop. The third name then has another
        // base and needs no suffix, so "_2" is expected only when the base is the same.
        if (QFileInfo(written[2]).completeBaseName().startsWith(base))
            QCOMPARE(QFileInfo(written[2]).completeBaseName(), base + "_2");
        for (const QString& path : written)
            QCOMPARE(QImage(path).size(), QSize(32, 24));
    }

    // A folder this process cannot write into. Root passes the permission bits, so for root it is
    // a folder of the kernel's, which refuses new files to everyone.
    static QString unwritableFolder(const QTemporaryDir& home)
    {
        const QString locked = home.filePath("locked");
        QDir().mkpath(locked);
        // Without the write bit no file can be created, while read and execute still allow the
        // folder to be listed, which the tests do before and after the failed save.
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
        return ::geteuid() == 0 ? QStringLiteral("/sys") : locked;
    }

    // A save that cannot write names why, in the UI language, and leaves the old picture whole.
    void saveFailureNamesItsCause_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QByteArray>("cause");
        QTest::newRow("folder missing") << "missing" << QByteArray("export.folderMissing");
        QTest::newRow("no permission") << "locked" << QByteArray("export.permissionDenied");
        // The only row whose folder can be written. It begins with a file already there, to show
        // that a write that breaks off midway does not damage it.
        QTest::newRow("disk full on write") << "writable" << QByteArray("export.diskFull");
    }

    // Calls writeImage() for each cause and compares the returned text with the translated
    // message. For the full disk it also checks what is left in the folder.
    void saveFailureNamesItsCause()
    {
        QFETCH(QString, where);
        QFETCH(QByteArray, cause);
        QTemporaryDir home;
        const QString folder = where == "missing" ? home.filePath("missing")
            : where == "locked"                   ? unwritableFolder(home)
                                                  : home.path();
        const QString path = QDir(folder).filePath("shot.png");
        if (where == "writable") {
            // The file object goes out of scope at the end of this block, which flushes and closes
            // it before the save begins.
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        // A picture that compresses poorly, so that the PNG outgrows the 4096 byte limit. Each
        // channel keeps the low 8 bits: at (20, 20) red is 400 - 256 = 144, green 0 and blue 40. A
        // plain colour could fit within the limit, and the save would succeed.
        QPixmap noise(256, 256);
        {
            QImage image(256, 256, QImage::Format_RGB32);
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 256; ++x)
                    image.setPixel(x, y, qRgb(x * y, x ^ y, x + y));
            noise = QPixmap::fromImage(image);
        }
        QString text;
        bool written = true;
        {
            // A full disk, as the kernel reports it to a writer past its file size limit.
            std::optional<FileSizeLimit> limit;
            if (where == "writable")
                limit.emplace(4096);
            written = CaptureImageSaver::writeImage(noise, path, &text);
        }
        QVERIFY(!written);
        QCOMPARE(text, ScreenshotLanguage::trSettings(cause.constData()));
        if (where == "writable") {
            QFile old(path);
            QVERIFY(old.open(QIODevice::ReadOnly));
            QCOMPARE(old.readAll(), QByteArray("old"));
            // Hidden files are listed as well, so a temporary file left behind by the broken-off
            // save is noticed.
            QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"shot.png"});
        }
    }

    // A quick save that cannot write says so in the UI language and names the cause; nothing is
    // written and no "copied" notice hides the failure (the copy itself did happen).
    void quickSaveFailureIsShown_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("causeWord");
        QTest::newRow("English") << "en" << "permission";
        QTest::newRow("Chinese") << "zh_CN" << "权限";
    }

    // Points the stored screenshot folder at one that refuses new files and runs the quick save in
    // each language. The copy comes through on the clipboard, yet no completion is signalled,
    // because half of the request failed.
    void quickSaveFailureIsShown()
    {
        QFETCH(QString, language);
        QFETCH(QString, causeWord);
        QTemporaryDir home;
        const QString folder = unwritableFolder(home);
        // Listed beforehand because the folder need not be empty: for root it is one of the
        // system's own.
        const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        {
            // The block destroys the settings object, which writes the value out before the save
            // looks for the folder.
            QSettings settings(screenshotSettingsPath(), QSettings::IniFormat);
            settings.setValue(CaptureExportPaths::keyDefaultScreenshotDirectory(), folder);
        }
        ScreenshotLanguage::applyPreference(language);
        AnnotationScene f(QRectF(40, 60, 32, 24));
        QSignalSpy completed(&f.scene, &GraphicsScene::screenshotCompleted);
        f.scene.selectAreaRectItem->copyAndSaveToScreenshotDirectory();
        QMessageBox* box = nullptr;
        QTRY_VERIFY((box = openMessageBox()) != nullptr);
        // Text and icon are copied first, then the box is closed and the language and folder
        // setting are restored, all ahead of the comparisons. A failed comparison leaves the
        // function at once, and later cases would otherwise run in the wrong language with an
        // unwritable folder.
        const QString shown = box->windowTitle() + "\n" + box->text();
        const QMessageBox::Icon icon = box->icon();
        box->close();
        ScreenshotLanguage::applyPreference("zh_CN");
        {
            QSettings settings(screenshotSettingsPath(), QSettings::IniFormat);
            settings.remove(CaptureExportPaths::keyDefaultScreenshotDirectory());
        }
        QCOMPARE(icon, QMessageBox::Warning);
        QVERIFY2(shown.contains(causeWord), qPrintable(shown));
        QVERIFY2(shown.contains(QDir::toNativeSeparators(folder)), qPrintable(shown));
        QCOMPARE(completed.count(), 0);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), before);
        QCOMPARE(QGuiApplication::clipboard()->image().size(), QSize(32, 24));
    }

    // The window receives the same pixels as an export and the selection's rectangle, so that it
    // can appear exactly where the picture was taken.
    void pinRequestsAWindowWithTheSamePixels()
    {
        AnnotationScene f(QRectF(40, 60, 32, 24));
        QSignalSpy pin(&f.scene, &GraphicsScene::pinWindowRequested);
        const QImage expected = f.exported().convertToFormat(QImage::Format_RGB32);
        barOf(f)->form()->pinButton->click();
        QCOMPARE(pin.count(), 1);
        const QPixmap pinned = pin.last().at(0).value<QPixmap>();
        QCOMPARE(pinned.toImage().convertToFormat(QImage::Format_RGB32), expected);
        QCOMPARE(pin.last().at(1).toRect(), QRect(40, 60, 32, 24));
    }

    // One scene serves all five buttons in turn, so a request for a window must not end the
    // capture or disable the buttons that follow. The four recognitions together give four
    // requests.
    void imageEditAndRecognitionsRequestTheirWindows()
    {
        AnnotationScene f(QRectF(40, 60, 32, 24));
        QSignalSpy edit(&f.scene, &GraphicsScene::imageEditWindowRequested);
        QSignalSpy ocr(&f.scene, &GraphicsScene::ocrWindowRequested);
        QSignalSpy table(&f.scene, &GraphicsScene::tableWindowRequested);
        QSignalSpy formula(&f.scene, &GraphicsScene::formulaWindowRequested);
        QSignalSpy barcode(&f.scene, &GraphicsScene::barcodeWindowRequested);
        barOf(f)->form()->imageEditButton->click();
        barOf(f)->form()->ocrButton->click();
        barOf(f)->form()->tableOcrButton->click();
        barOf(f)->form()->formulaOcrButton->click();
        barOf(f)->form()->barcodeOcrButton->click();
        QCOMPARE(edit.count(), 1);
        QCOMPARE(ocr.count() + table.count() + formula.count() + barcode.count(), 4);
        QCOMPARE(ocr.last().at(0).value<QPixmap>().size(), QSize(32, 24));
    }

    void teardownLeavesNoToolBar()
    {
        AnnotationScene f;
        barOf(f)->form()->rectButton->click();
        QPointer<MainToolBar> bar = barOf(f);
        QPointer<RectToolBar> bubble = f.scene.selectAreaRectItem->toolStyle.rectToolBar;
        // Deletes the bars immediately instead of leaving it to the event loop. The guarded
        // pointers are checked on the very next lines, with no events processed in between, so a
        // deferred deletion would fail.
        f.scene.selectAreaRectItem->destroyToolBarsNow(&f.scene);
        QVERIFY(bar.isNull());
        QVERIFY(bubble.isNull());
        QVERIFY(f.scene.selectAreaRectItem->toolBarsDestroyed());
    }
};

// Creates the QApplication that widgets need and runs the slots. The generated moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_AnnotationToolBars)
#include "tst_AnnotationToolBars.moc"
