// Editing the recording selection offscreen: the overlay's handles and hit testing, moves and
// resizes through the hit window, aspect presets, and the HUD's badge and aspect tool bar.

#include "RecorderOverlayWidget.h"
#include "RecorderSelectionHitWindow.h"
#include "RecorderSelectionHud.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <velkit/UiLanguage.h>

using Handle = RecorderOverlayWidget::Handle;

namespace {

// QRect's right() and bottom() are inclusive, so this desktop ends at x 1919 and y 1079.
// Expectations written with right() count from 1919, not 1920.
const QRect kDesktop(0, 0, 1920, 1080);

// An editable selection as the recorder shows it while it waits for the start button.
struct EditableOverlay {
    // Leaves the overlay in the state in which it takes mouse input: shown, handles visible, input
    // not transparent. With input transparent the hit window is hidden, as
    // countdownMakesTheSelectionReadOnly() checks.
    explicit EditableOverlay(const QRect& selection)
    {
        overlay.setDesktopRectForTesting(kDesktop);
        overlay.setGeometry(kDesktop);
        overlay.setSelectionRectGlobal(selection);
        overlay.show();
        overlay.setHandlesVisible(true);
        overlay.setInputTransparent(false);
    }
    RecorderOverlayWidget overlay{false, nullptr};
};

// sendEvent() delivers synchronously, so a test can check the overlay right after the call,
// without running the event loop.
void press(RecorderSelectionHitWindow* window, Qt::MouseButton button, const QPoint& global)
{
    // The local position is worked out anew for each event because the hit window's geometry
    // follows the selection during a drag. The global position stays the one the test names.
    QMouseEvent event(QEvent::MouseButtonPress, window->mapFromGlobal(QPointF(global)), QPointF(global), button,
                      button, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &event);
}

// A move has no causing button, so button() is NoButton and the held buttons are passed
// separately. Passing NoButton for them imitates a drag whose release never arrived.
void move(RecorderSelectionHitWindow* window, Qt::MouseButtons buttons, const QPoint& global)
{
    QMouseEvent event(QEvent::MouseMove, window->mapFromGlobal(QPointF(global)), QPointF(global), Qt::NoButton,
                      buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &event);
}

void release(RecorderSelectionHitWindow* window, Qt::MouseButton button, const QPoint& global)
{
    // On a release the button is named as the cause but is no longer among the held ones, hence
    // NoButton for buttons().
    QMouseEvent event(QEvent::MouseButtonRelease, window->mapFromGlobal(QPointF(global)), QPointF(global), button,
                      Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &event);
}

} // namespace

// Qt Test runs each private slot as a test, and one with a matching _data slot once per row. Each
// test builds its own overlay, HUD or badge; the UI language is the one shared setting changed
// here, and that test puts it back.
class tst_RecorderSelectionEditing : public QObject
{
    Q_OBJECT

private slots:
    void hitTest_data()
    {
        QTest::addColumn<QRect>("selection");
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<int>("handle");
        const QRect s(100, 100, 400, 300); // right 499, bottom 399
        QTest::newRow("top-left corner") << s << QPoint(100, 100) << int(RecorderOverlayWidget::TopLeft);
        // The reach of a corner is inclusive and counted per axis: x is 100 - 88 = 12 off and y is
        // 112 - 100 = 12 off, and the point still hits.
        QTest::newRow("12 px off the corner") << s << QPoint(88, 112) << int(RecorderOverlayWidget::TopLeft);
        // One axis beyond 12 px is enough to miss, although y lies exactly on the corner.
        QTest::newRow("13 px off: outside") << s << QPoint(87, 100) << int(RecorderOverlayWidget::None);
        QTest::newRow("top edge middle") << s << QPoint(299, 95) << int(RecorderOverlayWidget::Top);
        QTest::newRow("right edge") << s << QPoint(505, 249) << int(RecorderOverlayWidget::Right);
        QTest::newRow("bottom-right corner") << s << QPoint(499, 399) << int(RecorderOverlayWidget::BottomRight);
        QTest::newRow("inside: move") << s << QPoint(300, 250) << int(RecorderOverlayWidget::Move);
        // The selection spans 100 to 123, so the top edge's middle is near x 111, only 1 px from
        // the point, while the corner is 10 px away. The corner must win although it is farther,
        // or a small selection could hardly be resized by its corners.
        QTest::newRow("small selection: corner wins over the edge")
            << QRect(100, 100, 24, 24) << QPoint(110, 100) << int(RecorderOverlayWidget::TopLeft);
    }
    void hitTest()
    {
        QFETCH(QRect, selection);
        QFETCH(QPoint, point);
        QFETCH(int, handle);
        EditableOverlay e(selection);
        // Both sides are compared as int because the data column holds the handle as an int.
        QCOMPARE(int(e.overlay.hitTestGlobal(point)), handle);
    }

    void countdownMakesTheSelectionReadOnly()
    {
        EditableOverlay e(QRect(100, 100, 400, 300));
        QVERIFY(e.overlay.hitWindow()->isVisible());
        // The hit window reaches 20 px beyond the selection on each side: 100 - 20 = 80, 400 + 40
        // = 440, 300 + 40 = 340.
        QCOMPARE(e.overlay.hitWindow()->geometry(), QRect(80, 80, 440, 340));
        e.overlay.setCountdownValue(3);
        // This point is well inside the selection and would be Move outside a countdown.
        QCOMPARE(e.overlay.hitTestGlobal(QPoint(300, 250)), RecorderOverlayWidget::None);
        QVERIFY(!e.overlay.hitWindow()->isVisible());
        QVERIFY(!e.overlay.selectionHud()->sizeBadge()->isVisible());
        // A negative value ends the countdown, and the hit window must come back without any
        // further call.
        e.overlay.setCountdownValue(-5);
        QVERIFY(e.overlay.hitWindow()->isVisible());
        e.overlay.setInputTransparent(true);
        QVERIFY(!e.overlay.hitWindow()->isVisible());
    }

    void dragThroughTheHitWindow_data()
    {
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<QRect>("expected");
        const QRect s(100, 100, 400, 300);
        QTest::newRow("move inside") << QPoint(300, 250) << QPoint(350, 270) << s.translated(50, 20);
        // The pointer goes 200 px left, which would put the left edge at -100. It is held at 0,
        // and the width stays 400 instead of being cut.
        QTest::newRow("move stops at the desktop edge, size kept")
            << QPoint(300, 250) << QPoint(100, 250) << QRect(0, 100, 400, 300);
        QTest::newRow("right edge wider") << QPoint(499, 249) << QPoint(599, 249) << QRect(100, 100, 500, 300);
        // Following the pointer would leave 100 to 105, only 6 x 6. The size is held at 20 x 20
        // and the top-left corner, opposite the dragged one, stays put.
        QTest::newRow("never under 20 x 20") << QPoint(499, 399) << QPoint(105, 105) << QRect(100, 100, 20, 20);
        // y 85 is 15 px above the selection: inside the hit window's 20 px margin, so the press
        // arrives there, but beyond the 12 px reach of the handles, so no drag starts.
        QTest::newRow("press in the margin: nothing") << QPoint(300, 85) << QPoint(400, 200) << s;
    }
    void dragThroughTheHitWindow()
    {
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(QRect, expected);
        EditableOverlay e(QRect(100, 100, 400, 300));
        RecorderSelectionHitWindow* hit = e.overlay.hitWindow();
        QList<QRect> reported;
        e.overlay.setSelectionRectChangedHandler([&reported](const QRect& r) { reported.append(r); });
        press(hit, Qt::LeftButton, from);
        // The halfway stop makes this a drag in steps. For "right edge wider" the pointer passes x
        // 549 before 599, and the width must grow by 100 in total, not by 50 and then by 100 more.
        move(hit, Qt::LeftButton, (from + to) / 2);
        move(hit, Qt::LeftButton, to);
        release(hit, Qt::LeftButton, to);
        QCOMPARE(e.overlay.selectionRectGlobal(), expected);
        QCOMPARE(e.overlay.activeHandle(), RecorderOverlayWidget::None);
        // In the margin row the selection stays as it was, so nothing may have been reported, and
        // last() must not be called on an empty list.
        if (expected != QRect(100, 100, 400, 300))
            QCOMPARE(reported.last(), expected);
        // The hit window has to follow the new selection, or the next press would miss the
        // handles. After "move inside" it is at (130, 100), 440 x 340.
        QCOMPARE(hit->geometry(), expected.adjusted(-20, -20, 20, 20));
    }

    void leftEdgeAcrossTheRightTurnsTheSelectionOver()
    {
        EditableOverlay e(QRect(100, 100, 400, 300));
        RecorderSelectionHitWindow* hit = e.overlay.hitWindow();
        press(hit, Qt::LeftButton, QPoint(100, 249));
        move(hit, Qt::LeftButton, QPoint(600, 249));
        // Turned over: the dragged edge is now the right one, the old right edge the left one.
        QRect r = e.overlay.selectionRectGlobal();
        // One pixel of slack allows for the inclusive right edge: the old right is 499, while the
        // new left may be 499, 500 or 501.
        QVERIFY2(qAbs(r.left() - 500) <= 1 && qAbs(r.right() - 600) <= 1, qPrintable(QString::number(r.left())));
        // The same drag (the left handle) goes on moving the edge now on the left.
        move(hit, Qt::LeftButton, QPoint(550, 249));
        r = e.overlay.selectionRectGlobal();
        // The pointer went 50 px back, from 600 to 550, so the left edge goes from about 500 to
        // 450 while the right one stays near 600. The drag carries on from the turned-over
        // rectangle, not from the one at the press.
        QVERIFY2(qAbs(r.left() - 450) <= 1 && qAbs(r.right() - 600) <= 1, qPrintable(QString::number(r.left())));
        release(hit, Qt::LeftButton, QPoint(550, 249));
    }

    void rightButtonStartsNoDrag()
    {
        EditableOverlay e(QRect(100, 100, 400, 300));
        RecorderSelectionHitWindow* hit = e.overlay.hitWindow();
        press(hit, Qt::RightButton, QPoint(300, 250));
        QCOMPARE(e.overlay.activeHandle(), RecorderOverlayWidget::None);
        // A move without the left button while a drag is marked active changes nothing.
        press(hit, Qt::LeftButton, QPoint(300, 250));
        move(hit, Qt::NoButton, QPoint(350, 300));
        QCOMPARE(e.overlay.selectionRectGlobal(), QRect(100, 100, 400, 300));
        release(hit, Qt::LeftButton, QPoint(350, 300));
        QCOMPARE(e.overlay.activeHandle(), RecorderOverlayWidget::None);
    }

    void cursorShowsTheHandle()
    {
        EditableOverlay e(QRect(100, 100, 400, 300));
        RecorderSelectionHitWindow* hit = e.overlay.hitWindow();
        e.overlay.hitUpdateCursorGlobal(QPoint(100, 100));
        QCOMPARE(hit->cursor().shape(), Qt::SizeFDiagCursor);
        e.overlay.hitUpdateCursorGlobal(QPoint(499, 100));
        QCOMPARE(hit->cursor().shape(), Qt::SizeBDiagCursor);
        e.overlay.hitUpdateCursorGlobal(QPoint(300, 250));
        QCOMPARE(hit->cursor().shape(), Qt::SizeAllCursor);
        // The same margin point as in the drag test: no handle there, so the plain arrow.
        e.overlay.hitUpdateCursorGlobal(QPoint(300, 85));
        QCOMPARE(hit->cursor().shape(), Qt::ArrowCursor);
    }

    void aspectPresets_data()
    {
        QTest::addColumn<QRect>("selection");
        QTest::addColumn<int>("preset");
        QTest::addColumn<QRect>("expected");
        // 100 * 9 / 16 = 56.25, which gives a height of 56.
        QTest::newRow("16:9 keeps the width") << QRect(100, 100, 100, 300) << 1 << QRect(100, 100, 100, 56);
        // 30 * 9 / 16 is about 16.9, below the minimum of 20. The height becomes 20 and the width
        // is worked out from it: 20 * 16 / 9 is about 35.6, so 36.
        QTest::newRow("16:9 under the minimum height") << QRect(100, 100, 30, 50) << 1 << QRect(100, 100, 36, 20);
        QTest::newRow("4:3") << QRect(10, 10, 400, 100) << 2 << QRect(10, 10, 400, 300);
        // A 200 px high square starting at y 1000 would end below the desktop, so its top moves up
        // to 1080 - 200 = 880.
        QTest::newRow("1:1 at the bottom edge moves up") << QRect(0, 1000, 200, 80) << 3 << QRect(0, 880, 200, 200);
        QTest::newRow("free: unchanged") << QRect(10, 10, 400, 100) << 0 << QRect(10, 10, 400, 100);
    }
    void aspectPresets()
    {
        QFETCH(QRect, selection);
        QFETCH(int, preset);
        QFETCH(QRect, expected);
        EditableOverlay e(selection);
        RecorderSelectionHud* hud = e.overlay.selectionHud();
        hud->toggleAspectToolbar(true);
        // The preset number is also the button's index, so the order of the buttons has to match
        // the numbers presetLabel() takes.
        hud->aspectToolBar()->m_presetButtons[preset]->click();
        QCOMPARE(e.overlay.selectionRectGlobal(), expected);
        QCOMPARE(hud->sizeBadge()->m_aspectButton->text(), RecorderSelectionHud::presetLabel(preset));
        // Choosing a preset also closes the tool bar, and the badge's button must not stay checked
        // once it is gone.
        QVERIFY(!hud->sizeBadge()->m_aspectButton->isChecked());
        QVERIFY(!hud->aspectToolBar()->isVisible());
    }

    // The free preset and the ratio button's tip are in the UI language.
    void freePresetInTheUiLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("tip");
        QTest::newRow("English") << "en" << "Free" << "Aspect ratio";
        QTest::newRow("Chinese") << "zh_CN" << QStringLiteral("自由比例") << QStringLiteral("宽高比");
    }
    void freePresetInTheUiLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, label);
        QFETCH(QString, tip);
        const QString previous = UiLanguage::currentUiLanguage();
        UiLanguage::applyPreference(language);
        RecorderSelectionHud::SizeBadgeWidget badge;
        badge.setAspectPreset(RecorderSelectionHud::Free);
        const QString shownLabel = badge.m_aspectButton->text();
        const QString shownTip = badge.m_aspectButton->toolTip();
        // The language is put back before the comparisons, since a failing QCOMPARE returns at
        // once and would leave the later tests in the wrong language.
        UiLanguage::applyPreference(previous);
        QCOMPARE(shownLabel, label);
        QCOMPARE(shownTip, tip);
    }

    void aspectLockedResize()
    {
        EditableOverlay e(QRect(100, 100, 320, 180));
        e.overlay.selectionHud()->setAspectPreset(RecorderSelectionHud::Ratio16x9);
        e.overlay.applyResize(RecorderOverlayWidget::BottomRight, QPoint(160, 0));
        const QRect r = e.overlay.selectionRectGlobal();
        // Cross-multiplying avoids fractions: at exactly 16:9 both products are equal, and one
        // pixel of height changes the difference by 16, so rounding by a pixel passes.
        QVERIFY2(qAbs(r.width() * 9 - r.height() * 16) <= 16, qPrintable(QStringLiteral("%1x%2").arg(r.width()).arg(r.height())));
        QCOMPARE(r.topLeft(), QPoint(100, 100));
    }

    void badgePlacement_data()
    {
        QTest::addColumn<QRect>("selection");
        QTest::addColumn<QString>("where");
        QTest::newRow("room above") << QRect(100, 200, 640, 360) << "above";
        QTest::newRow("near the top: inside the selection") << QRect(100, 20, 640, 360) << "inside";
        QTest::newRow("at the right edge: moved left") << QRect(1800, 200, 120, 100) << "right";
    }
    void badgePlacement()
    {
        QFETCH(QRect, selection);
        QFETCH(QString, where);
        RecorderSelectionHud hud;
        hud.setVisible(true);
        hud.updateForSelection(selection, kDesktop);
        RecorderSelectionHud::SizeBadgeWidget* badge = hud.sizeBadge();
        QVERIFY(badge->isVisible());
        QCOMPARE(badge->m_label->text(), QStringLiteral("%1,%2  %3*%4")
                                             .arg(selection.left())
                                             .arg(selection.top())
                                             .arg(selection.width())
                                             .arg(selection.height()));
        const QRect b = badge->geometry();
        if (where == "above") {
            // For the first row the badge's last pixel row is 195 and the selection starts at 200,
            // which leaves four free rows between them.
            QCOMPARE(b.bottom(), selection.top() - 5);
            QCOMPARE(b.left(), selection.left());
        } else if (where == "inside") {
            QCOMPARE(b.top(), selection.top() + 4);
        } else {
            QCOMPARE(b.left(), kDesktop.right() - b.width() - 8);
        }

        // The aspect tool bar opens above the badge when there is room, else below; always inside.
        hud.toggleAspectToolbar(true);
        RecorderSelectionHud::AspectToolBarWidget* bar = hud.aspectToolBar();
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->size(), QSize(204, 37));
        const QRect t = bar->geometry();
        // The allowed area runs from 8 to 1911 across and 8 to 1071 down; the bar may touch its
        // border.
        QVERIFY(kDesktop.adjusted(8, 8, -8, -8).contains(t));
        if (where == "above") {
            QCOMPARE(bar->m_arrowPlacement, 2);
            QCOMPARE(t.bottom(), b.top() - 5);
        } else if (where == "inside") {
            // The badge's top is at 24 here. A 37 px high bar above it would start at y -17, so it
            // has to open below.
            QCOMPARE(bar->m_arrowPlacement, 1);
            QCOMPARE(t.top(), b.bottom() + 4);
        }
        // The arrow keeps 16 px from both ends of the bar, also when the bar was pushed sideways
        // to stay on the desktop.
        QVERIFY(bar->m_arrowX >= 16 && bar->m_arrowX <= t.width() - 16);
        hud.setVisible(false);
        QVERIFY(!badge->isVisible());
        QVERIFY(!bar->isVisible());
    }

    void widthPerHeight()
    {
        RecorderSelectionHud hud;
        QCOMPARE(hud.widthPerHeight(), 0.0);
        hud.setAspectPreset(RecorderSelectionHud::Ratio4x3);
        QCOMPARE(hud.widthPerHeight(), 4.0 / 3.0);
        // A number outside the presets is treated like no fixed ratio, which is reported as 0.0.
        hud.setAspectPreset(RecorderSelectionHud::AspectPreset(9));
        QCOMPARE(hud.widthPerHeight(), 0.0);
    }
};

QTEST_MAIN(tst_RecorderSelectionEditing)
#include "tst_RecorderSelectionEditing.moc"
