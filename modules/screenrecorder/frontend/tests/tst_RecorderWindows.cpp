// The recorder's windows offscreen: overlay shape and look, tool-bar placement, region
// normalisation, the tool bar's menus and the preferences they are saved to.

#include "RecorderOverlayWidget.h"
#include "RecorderPreferencesStore.h"
#include "RecorderSelectionHitWindow.h"
#include "RecorderSelectionHud.h"
#include "RecorderToolBarWidget.h"
#include "RecorderWindowAdmin.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <velkit/UiLanguage.h>

namespace {

// Gives the first action whose data converts to the value, or null when none does. Data that is
// missing or not a number converts to 0, so such an action also matches a search for 0.
QAction* entry(QMenu* menu, int value)
{
    for (QAction* action : menu->actions()) {
        if (action->data().toInt() == value)
            return action;
    }
    return nullptr;
}

// Where the hit window takes pointer input, global.
QRegion takenByHitWindow(const QWidget* hit)
{
    // An empty mask means the widget is not masked, so its whole rectangle takes input. Mask and
    // rectangle are in the widget's own coordinates; moving them by its position makes them
    // comparable with the geometry of other windows.
    return (hit->mask().isEmpty() ? QRegion(hit->rect()) : hit->mask()).translated(hit->pos());
}

} // namespace

// Most tests here are table-driven: Qt Test fills the table from the slot ending in _data, then
// runs the slot of the same name once per row, and each run builds its own widgets. What outlives
// a run is the settings storage and the UI language, so tests that use the storage clear it first
// and tests that change the language put it back.
class tst_RecorderWindows : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        // Qt Test runs this slot before the other tests, so the variable is set before the first
        // settings object is made. Qt on Linux keeps user settings below this directory; without
        // the line the tests that clear the settings would empty those of the person running them.
        qputenv("XDG_CONFIG_HOME", m_home.filePath("config").toUtf8());
        // Later tests use primaryScreen() without a null check. A failure here makes Qt Test skip
        // them all.
        QVERIFY(!QGuiApplication::screens().isEmpty());
    }

    void overlayShape_data()
    {
        // With the overlay at (100, 50), the selection (200, 150, 100, 80) becomes the local hole
        // (100, 100, 100, 80). Its first pixel is (100, 100), so (99, 99) is one pixel outside the
        // corner, on the border, while (97, 97) is three pixels outside and already beyond it.
        QTest::addColumn<bool>("compositing");
        QTest::addColumn<QRect>("selection"); // global; the overlay lies at (100, 50)
        QTest::addColumn<QPoint>("point");    // in the overlay
        QTest::addColumn<bool>("drawn");
        // The hole is never covered: nothing of the overlay can reach a recorded frame.
        QTest::newRow("shade: inside the hole") << true << QRect(200, 150, 100, 80) << QPoint(150, 140) << false;
        QTest::newRow("shade: far outside") << true << QRect(200, 150, 100, 80) << QPoint(5, 5) << true;
        QTest::newRow("shade: on the border") << true << QRect(200, 150, 100, 80) << QPoint(99, 99) << true;
        QTest::newRow("frame only: far outside") << false << QRect(200, 150, 100, 80) << QPoint(5, 5) << false;
        QTest::newRow("frame only: on the border") << false << QRect(200, 150, 100, 80) << QPoint(99, 99) << true;
        // The first pixel of the hole, right next to the border: a frame drawn one pixel too far
        // inwards fails here, where a point in the middle of the hole would not show it.
        QTest::newRow("frame only: inside the hole") << false << QRect(200, 150, 100, 80) << QPoint(100, 100) << false;
        QTest::newRow("frame only: just outside the border")
            << false << QRect(200, 150, 100, 80) << QPoint(97, 97) << false;
    }
    void overlayShape()
    {
        QFETCH(bool, compositing);
        QFETCH(QRect, selection);
        QFETCH(QPoint, point);
        QFETCH(bool, drawn);
        RecorderOverlayWidget overlay(compositing, nullptr);
        // The origin differs from (0, 0) on purpose of the check below: if global and local
        // coordinates were mixed up, the local selection would be off by (100, 50).
        overlay.setGeometry(100, 50, 400, 300);
        overlay.setSelectionRectGlobal(selection);
        QCOMPARE(overlay.selectionRectLocal(), selection.translated(-100, -50));
        // Both the region and the point are in overlay coordinates, so nothing is translated here.
        QCOMPARE(overlay.visibleRegion().contains(point), drawn);
    }

    void countdownDiscShowsOverTheHoleOnlyWhileCounting()
    {
        // Without compositing the overlay consists of the frame alone, so anything found at the
        // centre of the hole must be the countdown disc.
        RecorderOverlayWidget overlay(false, nullptr);
        overlay.setGeometry(0, 0, 400, 300);
        overlay.setSelectionRectGlobal(QRect(100, 100, 200, 150));
        // The overlay lies at (0, 0), which makes global and local coordinates equal; the centre
        // can be used for both.
        const QPoint centre = QRect(100, 100, 200, 150).center();
        QVERIFY(!overlay.visibleRegion().contains(centre));
        overlay.setCountdownValue(3);
        QVERIFY(overlay.visibleRegion().contains(centre));
        // Zero ends the countdown and has to take the disc out of the overlay's shape again, or it
        // would stay over the area to be recorded.
        overlay.setCountdownValue(0);
        QVERIFY(!overlay.visibleRegion().contains(centre));
        // Negative values are stored as 0, so callers reading the value back never see one below
        // zero.
        overlay.setCountdownValue(-4);
        QCOMPARE(overlay.countdownValue(), 0);
    }

    void countdownDiscSize_data()
    {
        QTest::addColumn<QSize>("hole");
        QTest::addColumn<int>("side");
        // 720 / 6 is 120. The next rows cover the two corrections: 100 / 6 gives 16, which is
        // raised to 36, and 306 / 6 gives 51, which drops to the even 50.
        QTest::newRow("1280 x 720: a sixth of the height") << QSize(1280, 720) << 120;
        QTest::newRow("100 x 100: never under 36") << QSize(100, 100) << 36;
        QTest::newRow("odd sixth rounds down to even") << QSize(800, 306) << 50;
    }
    void countdownDiscSize()
    {
        QFETCH(QSize, hole);
        QFETCH(int, side);
        RecorderOverlayWidget overlay(true, nullptr);
        // Large enough for the biggest hole in the table, which ends at x 1329 and y 779, so the
        // edge of the overlay cannot influence the disc.
        overlay.setGeometry(0, 0, 1400, 900);
        const QRect selection(QPoint(50, 60), hole);
        overlay.setSelectionRectGlobal(selection);
        overlay.setCountdownValue(2);
        const QRect disc = overlay.countdownDiscRect();
        QCOMPARE(disc.size(), QSize(side, side));
        // One pixel of play is allowed because QRect::center() rounds to whole pixels: the hole
        // from x 50 to 1329 has its middle at 689.5 and reports 689.
        QVERIFY(qAbs(disc.center().x() - selection.center().x()) <= 1);
        QVERIFY(qAbs(disc.center().y() - selection.center().y()) <= 1);
    }

    void overlayBorderFollowsTheState_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("tip");
        // States 1 and 2 have a look of their own. A state without one, such as 7, gets the colour
        // and text of state 0. The language changes the tool tip but not the colour.
        QTest::newRow("selection") << 0 << "zh_CN" << QColor("#3388ff") << QStringLiteral("选区");
        QTest::newRow("recording") << 1 << "zh_CN" << QColor(229, 62, 49) << QStringLiteral("录制中");
        QTest::newRow("paused") << 2 << "zh_CN" << QColor(251, 195, 31) << QStringLiteral("暂停");
        QTest::newRow("other") << 7 << "zh_CN" << QColor("#3388ff") << QStringLiteral("选区");
        QTest::newRow("recording, English") << 1 << "en" << QColor(229, 62, 49) << QStringLiteral("Recording");
        QTest::newRow("paused, German") << 2 << "de" << QColor(251, 195, 31) << QStringLiteral("Pausiert");
    }
    void overlayBorderFollowsTheState()
    {
        QFETCH(int, state);
        QFETCH(QString, language);
        QFETCH(QColor, color);
        QFETCH(QString, tip);
        // The language applies beyond this test, so the one in force is kept and set again at the
        // end; otherwise later texts would depend on which row ran last.
        const QString previous = UiLanguage::currentUiLanguage();
        UiLanguage::applyPreference(language);
        QCOMPARE(RecorderOverlayWidget::borderColor(state), color);
        QCOMPARE(RecorderOverlayWidget::borderToolTip(state), tip);
        UiLanguage::applyPreference(previous);
    }

    void selectionChangesReachTheHandlerOnce()
    {
        RecorderOverlayWidget overlay(true, nullptr);
        QList<QRect> seen;
        // The handler records each call, so the comparison at the end covers the number of calls,
        // their order and the rectangles passed.
        overlay.setSelectionRectChangedHandler([&seen](const QRect& r) { seen.append(r); });
        overlay.setSelectionRectGlobal(QRect(10, 20, 41, 41));
        overlay.setSelectionRectGlobal(QRect(10, 20, 41, 41)); // unchanged: no second call
        // One more pixel in height already counts as a change.
        overlay.setSelectionRectGlobal(QRect(10, 20, 41, 42));
        QCOMPARE(seen, (QList<QRect>{QRect(10, 20, 41, 41), QRect(10, 20, 41, 42)}));
    }

    void normalizeCaptureRegion_data()
    {
        QTest::addColumn<QRect>("requested");
        QTest::addColumn<QString>("expected"); // "fallback", "same" or "clipped"
        // A region of 10 pixels in width or 19 in height is replaced as a whole, however long its
        // other side is. The last row spans x -50 to 149 and y -40 to 59; on a desktop starting at
        // (0, 0) it is cut to (0, 0, 150, 60).
        QTest::newRow("ordinary") << QRect(10, 20, 300, 200) << "same";
        QTest::newRow("too narrow") << QRect(10, 20, 10, 500) << "fallback";
        QTest::newRow("too low") << QRect(10, 20, 500, 19) << "fallback";
        QTest::newRow("null") << QRect() << "fallback";
        QTest::newRow("partly outside") << QRect(-50, -40, 200, 100) << "clipped";
    }
    void normalizeCaptureRegion()
    {
        QFETCH(QRect, requested);
        QFETCH(QString, expected);
        RecorderWindowAdmin admin(nullptr);
        // The expected rectangles are worked out from the desktop the admin itself reports, so the
        // test does not depend on one screen size.
        const QRect desktop = admin.desktopUnionRect();
        const QRect result = admin.normalizeCaptureRegion(requested);
        if (expected == "same") {
            QCOMPARE(result, requested);
        } else if (expected == "clipped") {
            QCOMPARE(result, requested.intersected(desktop));
        } else {
            // The fallback is a third of the desktop, at least 320 x 200, centred. On an 800 x 600
            // desktop at (0, 0), 800 / 3 gives 266, raised to 320, and 600 / 3 gives 200. The
            // centre is (399, 299), so the result is (239, 199, 320, 200).
            const int w = std::max(desktop.width() / 3, 320);
            const int h = std::max(desktop.height() / 3, 200);
            const QRect fallback((desktop.left() + desktop.right()) / 2 - w / 2,
                                 (desktop.top() + desktop.bottom()) / 2 - h / 2, w, h);
            // The minimum size can exceed a very small desktop, so the fallback is clipped as
            // well.
            QCOMPARE(result, fallback.intersected(desktop));
        }
    }

    void toolBarPlacement_data()
    {
        QTest::addColumn<QRect>("selection");
        QTest::addColumn<QString>("expectation");
        // The three rows stand for the three cases: space under the selection, no space under it,
        // and a selection too narrow for the bar to be right-aligned without leaving the screen.
        QTest::newRow("room below: right-aligned, 5 px under") << QRect(250, 100, 500, 200) << "below";
        QTest::newRow("reaches the bottom: 5 px above the bottom") << QRect(100, 100, 300, 10000) << "insideBottom";
        QTest::newRow("narrow at the left edge: starts at the edge") << QRect(0, 100, 30, 50) << "leftEdge";
    }
    void toolBarPlacement()
    {
        QFETCH(QRect, selection);
        QFETCH(QString, expectation);
        RecorderWindowAdmin admin(nullptr);
        const QRect bounds = QGuiApplication::primaryScreen()->availableGeometry();
        // Clipping first gives the rectangle the expectations are measured from. The selection
        // 10000 pixels high then ends on the last usable row, which leaves no room below it.
        const QRect region = selection.intersected(bounds);
        admin.showRecordingOverlay(region);
        RecorderToolBarWidget* bar = admin.toolBar();
        QVERIFY(bar);
        const QRect placed = bar->geometry();
        if (expectation == "below") {
            // QRect::right() and bottom() name the last column and row inside the rectangle. The
            // region (250, 100, 500, 200) ends at x 749 and y 299, so the bar ends at x 749 and
            // starts at y 304.
            QCOMPARE(placed.right(), region.right());
            QCOMPARE(placed.top(), region.bottom() + 5);
        } else if (expectation == "insideBottom") {
            // With 600 usable rows starting at 0, bottom() is 599 and the last row of the bar is
            // 593.
            QCOMPARE(placed.bottom(), bounds.bottom() - 5 - 1);
        } else {
            // The region is only 30 pixels wide. Aligning a wider bar with its right side would
            // push the bar past the left edge, so it starts at the edge instead.
            QCOMPARE(placed.left(), bounds.left());
        }
        QVERIFY(bounds.contains(placed));
        // The bar may lie over the selection only when there is no room outside it.
        QVERIFY(!placed.intersects(region) || expectation == "insideBottom");
        admin.destroyRecordingOverlay("test", false);
        // Destroying the overlay must also clear both accessors, since callers test them for null.
        QVERIFY(!admin.toolBar() && !admin.overlay());
    }

    // The selection's hit window lies over the selection plus a margin; wherever the tool bar,
    // the size badge or the camera window lands, their pixels must stay theirs to click.
    void hitWindowLeavesTheToolBarItsClicks_data()
    {
        QTest::addColumn<QRect>("selection"); // global
        // The rows are built from the usable screen area, so they touch the edges at any screen
        // size. As right() is the last column, a start at right() - 299 with a width of 300 ends
        // exactly there.
        const QRect s = QGuiApplication::primaryScreen()->availableGeometry();
        QTest::newRow("full screen") << s;
        QTest::newRow("touching the bottom") << QRect(s.left() + 100, s.top() + 200, 300, s.height() - 200);
        QTest::newRow("touching the top") << QRect(s.left() + 100, s.top(), 300, 200);
        QTest::newRow("touching the left") << QRect(s.left(), s.top() + 100, 300, 200);
        QTest::newRow("touching the right") << QRect(s.right() - 299, s.top() + 100, 300, 200);
        QTest::newRow("bottom-right corner") << QRect(s.right() - 299, s.bottom() - 199, 300, 200);
        QTest::newRow("top-left corner") << QRect(s.left(), s.top(), 300, 200);
        QTest::newRow("full width, upper half") << QRect(s.left(), s.top(), s.width(), s.height() / 2);
        QTest::newRow("small, in the middle") << QRect(s.center() - QPoint(20, 20), QSize(40, 40));
    }
    void hitWindowLeavesTheToolBarItsClicks()
    {
        QFETCH(QRect, selection);
        RecorderWindowAdmin admin(nullptr);
        RecorderController::StartOptions options;
        options.region = selection;
        // Opens overlay and tool bar without starting a recording, the state in which the
        // selection can still be edited.
        admin.openVelkitAwaitingStart(options);
        RecorderToolBarWidget* bar = admin.toolBar();
        RecorderOverlayWidget* overlay = admin.overlay();
        QVERIFY(bar && overlay && bar->isVisible());
        QWidget* hit = overlay->hitWindow();
        QVERIFY(hit->isVisible());
        // Collects the pixels the hit window has to leave free: the tool bar with its frame, plus
        // those selection HUD windows that are visible now.
        QRegion ours(bar->frameGeometry());
        for (const QRect& hud : overlay->selectionHud()->visibleWindowRectsGlobal())
            ours += hud;
        QVERIFY2(!takenByHitWindow(hit).intersects(ours), "the hit window covers the tool bar or the size badge");
        // The selection stays editable wherever nothing of ours lies over it.
        const QPoint corner = selection.topLeft() + QPoint(1, 1);
        // The equality works in both directions. The pixel just inside the top-left corner must be
        // taken by the hit window if it is free, and must not be if one of our windows covers it.
        // A hit window that took no input at all would pass the check above but fail here.
        QCOMPARE(takenByHitWindow(hit).contains(corner), !ours.contains(corner));

        // Also after an edit of the selection has moved the tool bar.
        overlay->setSelectionRectGlobal(selection.adjusted(0, 0, -10, -10));
        // The tool bar's geometry is read again, because the region collected earlier still holds
        // its position before the edit.
        QVERIFY(!takenByHitWindow(hit).intersects(bar->frameGeometry()));
        admin.destroyRecordingOverlay("test", false);
    }

    void toolBarMenusAndPreferencesRoundTrip_data()
    {
        QTest::addColumn<int>("formatChoice");
        QTest::addColumn<int>("fps");
        QTest::addColumn<int>("quality");
        QTest::addColumn<int>("audio"); // 0 none, 1 system, 2 microphone, 3 both
        QTest::addColumn<int>("hints");
        // Choices from 0 up are video formats; GIF and WebP take the other branch of the test. The
        // audio column works as two bits, 1 for system sound and 2 for the microphone, so 3 means
        // both.
        QTest::newRow("mkv 30 high both audio mouse") << 2 << 30 << 0 << 3 << 1;
        QTest::newRow("webm 15 low no audio keys") << 6 << 15 << 2 << 0 << 2;
        QTest::newRow("gif 10") << int(RecorderToolBarWidget::kGifChoice) << 10 << 1 << 1 << 3;
        QTest::newRow("webp 5") << int(RecorderToolBarWidget::kWebpChoice) << 5 << 0 << 2 << 0;
    }
    void toolBarMenusAndPreferencesRoundTrip()
    {
        QFETCH(int, formatChoice);
        QFETCH(int, fps);
        QFETCH(int, quality);
        QFETCH(int, audio);
        QFETCH(int, hints);
        // Empties the storage so that a row cannot pass on values saved by the row before it.
        RecorderPreferencesStore::makeSettings()->clear();
        RecorderPreferencesStore store;
        {
            // The first bar exists only inside this block. The second one can therefore get the
            // choices from the store alone.
            RecorderToolBarWidget bar;
            // Marks both sound sources as available, so the audio entries do not hinge on the
            // devices of the machine.
            bar.setAudioAvailability(true, true);
            // The format has to be chosen first because it decides which rates the next menu
            // offers: 10 exists only for animations, 30 only for video.
            entry(bar.videoFormatMenu(), formatChoice)->trigger();
            QVERIFY(entry(bar.fpsMenu(), fps));
            entry(bar.fpsMenu(), fps)->trigger();
            // Triggered for animations too, where it must have no effect: the GIF row picks level
            // 1, yet 0 is expected after reloading.
            entry(bar.qualityMenu(), quality)->trigger();
            entry(bar.inputHintsMenu(), hints)->trigger();
            if (formatChoice >= 0)
                entry(bar.audioMenu(), audio)->trigger();
            QCOMPARE(bar.videoFrameRate(), fps);
            store.saveCaptureSettings(&bar);
            store.saveAudioSettings(&bar);
        }
        RecorderToolBarWidget reloaded;
        reloaded.setAudioAvailability(true, true);
        store.loadAudioSettings(&reloaded);
        store.loadCaptureSettings(&reloaded);
        QCOMPARE(reloaded.gifMode(), formatChoice == RecorderToolBarWidget::kGifChoice);
        QCOMPARE(reloaded.webpMode(), formatChoice == RecorderToolBarWidget::kWebpChoice);
        if (formatChoice >= 0) {
            QCOMPARE(reloaded.videoFileFormat(), formatChoice);
            // The bits are tested one by one: 3 expects both sources, 0 expects neither.
            QCOMPARE(reloaded.captureSystemAudio(), bool(audio & 1));
            QCOMPARE(reloaded.captureMicrophone(), bool(audio & 2));
        } else {
            // Animations have no sound, whatever was stored.
            QVERIFY(!reloaded.captureSystemAudio() && !reloaded.captureMicrophone());
        }
        QCOMPARE(reloaded.videoFrameRate(), fps);
        // An animated format has no quality: its menu cannot be used, the stored level stays.
        QCOMPARE(reloaded.videoQuality(), formatChoice >= 0 ? quality : 0);
        QCOMPARE(reloaded.inputHintMode(), hints);
    }

    // GIF and WebP: the animated rates (12 among them), no quality, and tool tips that name the
    // current choice; stored rates outside the lists fall back to the defaults.
    void toolBarOptionsFollowTheFormat()
    {
        const QString language = UiLanguage::currentUiLanguage();
        // The tool tips below are compared with English texts.
        UiLanguage::applyPreference("en");
        RecorderToolBarWidget bar;
        // Reads the menu anew on each call, since its entries change with the format.
        const auto rates = [&bar] {
            QList<int> list;
            for (QAction* action : bar.fpsMenu()->actions())
                list.append(action->data().toInt());
            return list;
        };
        // The buttons are looked up by object name, so renaming one in the tool bar breaks the
        // lookup; the null check below reports that before a pointer is used.
        auto* quality = bar.findChild<QWidget*>("recorderQualityButton");
        auto* format = bar.findChild<QWidget*>("recorderVideoFormatButton");
        auto* fps = bar.findChild<QWidget*>("recorderFpsButton");
        QVERIFY(quality && format && fps);
        bar.setVideoFileFormat(2);
        // 25 is not among the video rates. It becomes the default 60, not the nearest entry 24.
        bar.setVideoFrameRate(25);
        QCOMPARE(bar.videoFrameRate(), 60);
        QCOMPARE(rates(), (QList<int>{15, 24, 30, 60}));
        QCOMPARE(format->toolTip(), QStringLiteral("Output format: MKV"));
        QCOMPARE(fps->toolTip(), QStringLiteral("Frame rate: 60 FPS"));
        // Whether the button can be used is read from this property, not from isEnabled().
        QVERIFY(quality->property("interactionEnabled").toBool());
        QCOMPARE(quality->toolTip(), QStringLiteral("Quality: High quality"));

        entry(bar.videoFormatMenu(), RecorderToolBarWidget::kGifChoice)->trigger();
        QCOMPARE(rates(), (QList<int>{5, 8, 10, 12, 15}));
        QCOMPARE(format->toolTip(), QStringLiteral("Output format: GIF"));
        QVERIFY(!quality->property("interactionEnabled").toBool());
        QCOMPARE(quality->toolTip(), QStringLiteral("Unavailable for animation"));
        // 11 lies between the entries 10 and 12 but becomes the default 8; again no nearest rate
        // is searched.
        bar.setAnimatedFrameRate(11);
        QCOMPARE(bar.videoFrameRate(), 8);
        bar.setAnimatedFrameRate(12);
        QCOMPARE(bar.videoFrameRate(), 12);
        QCOMPARE(fps->toolTip(), QStringLiteral("Frame rate: 12 FPS"));
        // Video and animation keep separate rates: choosing 12 for the GIF leaves the configured
        // video rate at 60.
        QCOMPARE(bar.configuredVideoFrameRate(), 60);

        // Going back to a video format must bring back both the video rates and the quality
        // button.
        entry(bar.videoFormatMenu(), 2)->trigger();
        QCOMPARE(rates(), (QList<int>{15, 24, 30, 60}));
        QVERIFY(quality->property("interactionEnabled").toBool());
        UiLanguage::applyPreference(language);
    }

    void storedValuesAreNormalised_data()
    {
        QTest::addColumn<QVariant>("format");
        QTest::addColumn<int>("loaded");
        QTest::addColumn<QVariant>("hints");
        QTest::addColumn<QVariant>("legacyHints");
        QTest::addColumn<int>("loadedHints");
        // A format that is not known, be it 9 or a text, loads as 6. A hint mode of 7 or -1 is out
        // of range, and then the older on/off key decides: true gives 3, false gives 0.
        QTest::newRow("mkv") << QVariant(2) << 2 << QVariant(1) << QVariant() << 1;
        QTest::newRow("unknown format reads as webm") << QVariant(9) << 6 << QVariant(2) << QVariant() << 2;
        QTest::newRow("text") << QVariant("x") << 6 << QVariant(7) << QVariant(true) << 3;
        QTest::newRow("legacy off") << QVariant(6) << 6 << QVariant(-1) << QVariant(false) << 0;
    }
    void storedValuesAreNormalised()
    {
        QFETCH(QVariant, format);
        QFETCH(int, loaded);
        QFETCH(QVariant, hints);
        QFETCH(QVariant, legacyHints);
        QFETCH(int, loadedHints);
        {
            const auto settings = RecorderPreferencesStore::makeSettings();
            settings->clear();
            settings->setValue("capture/videoFileFormat", format);
            settings->setValue("capture/inputHintMode", hints);
            // An invalid QVariant means the row does without the older key, so nothing is written
            // for it.
            if (legacyHints.isValid())
                settings->setValue("capture/showOperationHints", legacyHints);
        }
        RecorderToolBarWidget bar;
        RecorderPreferencesStore().loadCaptureSettings(&bar);
        QCOMPARE(bar.videoFileFormat(), loaded);
        QCOMPARE(bar.inputHintMode(), loadedHints);
        // Loading also writes the corrected format back: a stored 9 is 6 in the settings
        // afterwards.
        QCOMPARE(RecorderPreferencesStore::makeSettings()->value("capture/videoFileFormat").toInt(), loaded);
    }

    void recordingControlsFollowTheState_data()
    {
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<bool>("awaiting");
        QTest::addColumn<bool>("recordEnabled");
        QTest::addColumn<bool>("pauseEnabled");
        // The record button can be used in all four rows, as it also ends a countdown or a
        // recording. Pausing needs a recording, whether it is running or already paused.
        QTest::newRow("waiting for the start") << false << false << true << true << false;
        QTest::newRow("counting down: the stop button ends it") << false << false << false << true << false;
        QTest::newRow("recording") << true << false << false << true << true;
        QTest::newRow("paused") << true << true << false << true << true;
    }
    void recordingControlsFollowTheState()
    {
        QFETCH(bool, recording);
        QFETCH(bool, paused);
        QFETCH(bool, awaiting);
        QFETCH(bool, recordEnabled);
        QFETCH(bool, pauseEnabled);
        RecorderToolBarWidget bar;
        // The last argument is true only for the countdown row, the one that is neither waiting
        // nor recording.
        bar.setRecordingControls(recording, paused, awaiting, recording, !awaiting && !recording);
        QCOMPARE(bar.beginRecordButton()->isEnabled(), recordEnabled);
        QCOMPARE(bar.pauseResumeButton()->isEnabled(), pauseEnabled);
    }

    void elapsedTime_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        // Hours appear only once there are any: 754 s is 12 min 34 s, while 3725 s is 1 h 2 min 5
        // s. Hours may grow past two digits, and a negative time shows as zero.
        QTest::newRow("zero") << 0 << "00:00";
        QTest::newRow("negative") << -3 << "00:00";
        QTest::newRow("minutes") << 754 << "12:34";
        QTest::newRow("hours") << 3725 << "01:02:05";
        QTest::newRow("a hundred hours") << 360000 << "100:00:00";
    }
    void elapsedTime()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        RecorderToolBarWidget bar;
        bar.setElapsedSeconds(seconds);
        QCOMPARE(bar.durationText(), text);
    }
};

// Supplies main() with the application object that widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_RecorderWindows)
#include "tst_RecorderWindows.moc"
