// The painted parts of the settings windows, checked on their pixels.

#include "ScreenshotLanguage.h"
#include "ScreenshotTranslucency.h"
#include "SettingsArrowComboBox.h"
#include "SettingsNavListWidget.h"
#include "SettingsStyledCheckBox.h"
#include "SettingsTitleBarButton.h"
#include "SettingsWindowSurface.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

namespace {

// Only DrawChildren is passed, so the window background is left out and pixels nothing was painted
// on keep alpha 0. The image has the widget's size, so pixel positions equal widget positions. The
// widget needs its final size before the call.
QImage render(QWidget* widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

class ProbeCombo : public SettingsUi::SettingsArrowComboBox
{
public:
    using SettingsArrowComboBox::SettingsArrowComboBox;

protected:
    // Replaces the whole painting by the arrow alone, so that no frame or text pixel can be taken
    // for the arrow.
    void paintEvent(QPaintEvent*) override { paintDownArrow(); }
};

} // namespace

class tst_SettingsWidgets : public QObject
{
    Q_OBJECT
private slots:
    // The language holds for the whole process, so a test that switches it has to switch back to
    // English.
    void initTestCase() { ScreenshotLanguage::applyPreference("en"); }

    void surfaceCornersStayTransparent()
    {
        SettingsUi::SettingsWindowSurface surface;
        surface.resize(200, 120);
        const QImage image = render(&surface);
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(199, 119)), 0);
        QCOMPARE(image.pixelColor(100, 60), QColor(Qt::white));
        // The grey border runs along the edge, and clicks pass through it.
        const QColor edge = image.pixelColor(100, 0);
        // White has red 0xff, so a value below 0xf0 shows that something darker was drawn over the
        // white fill.
        QVERIFY(edge.red() < 0xf0);
        auto* overlay = surface.findChild<QWidget*>("settingsWindowBorderOverlay");
        QVERIFY(overlay);
        QVERIFY(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(overlay->geometry(), surface.rect());
    }

    // Without a compositor an opaque window shows "transparent" as black: the corners are white.
    void surfaceIsSquareWithoutACompositor()
    {
        // The override has to be in place before the surface is built and painted. It is lifted
        // right after painting and ahead of the checks, because a failing check leaves the
        // function at once and would carry the override into later tests.
        setScreenshotTranslucencyForTest(false);
        SettingsUi::SettingsWindowSurface surface;
        surface.resize(200, 120);
        const QImage image = render(&surface);
        setScreenshotTranslucencyForTest(std::nullopt);
        // One pixel in from each edge of the 200 by 120 surface, so 198 and 118 are the far sides.
        // The outermost row and column belong to the border.
        for (const QPoint corner : {QPoint(1, 1), QPoint(198, 1), QPoint(1, 118), QPoint(198, 118)})
            QCOMPARE(image.pixelColor(corner), QColor(Qt::white));
        QVERIFY(image.pixelColor(0, 0).red() < 0xf0); // the border reaches into the corner
    }

    void titleButtonOfAnInactiveWindowIsGrey()
    {
        // The button is never shown, so its window is not the active one.
        SettingsUi::SettingsTitleBarButton close(SettingsUi::SettingsTitleBarButton::Kind::Close);
        QCOMPARE(close.objectName(), "settingsTitleCloseButton");
        QCOMPARE(close.size(), QSize(32, 32));
        const QImage image = render(&close);
        // On the diagonal of the cross.
        QColor darkest(Qt::white);
        // The middle of the 32 pixel button lies at 16, inside the range 12 to 19. Pixels with
        // alpha 200 or less are soft edges and are skipped. If no pixel qualifies, the colour
        // stays white and the comparison with grey fails.
        for (int i = 12; i < 20; ++i) {
            const QColor c = image.pixelColor(i, i);
            if (c.alpha() > 200 && c.lightness() < darkest.lightness())
                darkest = c;
        }
        const QColor grey(0x96, 0x9c, 0xa6);
        QVERIFY2(qAbs(darkest.red() - grey.red()) <= 3 && qAbs(darkest.green() - grey.green()) <= 3 &&
                     qAbs(darkest.blue() - grey.blue()) <= 3,
                 qPrintable(darkest.name()));
    }

    void checkBoxLabelFollowsItsKey()
    {
        // Without a key the click has nothing to look up, so the given text must survive it.
        SettingsUi::SettingsStyledCheckBox plain("Fixed text");
        plain.click();
        QCOMPARE(plain.text(), "Fixed text");
        SettingsUi::SettingsStyledCheckBox keyed{QString()};
        keyed.defaultOffHintKey = "system.autoStart";
        keyed.refreshDefaultOffHint();
        QCOMPARE(keyed.text(), ScreenshotLanguage::trSettings("system.autoStart"));
        ScreenshotLanguage::applyPreference("de");
        // No refresh is called after the switch to German: the click alone has to bring the new
        // label. The expected text is also looked up after the switch.
        keyed.click();
        QCOMPARE(keyed.text(), ScreenshotLanguage::trSettings("system.autoStart"));
        ScreenshotLanguage::applyPreference("en");
    }

    void checkBoxColours_data()
    {
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QColor>("fill");
        QTest::newRow("checked") << true << true << QColor(0, 0, 0);
        // Disabled boxes have fills of their own, so a checked one turns from black to grey.
        QTest::newRow("checked, disabled") << true << false << QColor(0xb8, 0xbc, 0xc4);
        QTest::newRow("unchecked") << false << true << QColor(0xff, 0xff, 0xff);
        QTest::newRow("unchecked, disabled") << false << false << QColor(0xed, 0xf2, 0xf8);
    }

    void checkBoxColours()
    {
        QFETCH(bool, checked);
        QFETCH(bool, enabled);
        QFETCH(QColor, fill);
        SettingsUi::SettingsStyledCheckBox box("Label");
        // A fixed 16 pixel indicator keeps the sample point, 3 right and 2 down, inside the box
        // whatever the platform style would choose.
        box.setStyleSheet("QCheckBox::indicator { width: 16px; height: 16px; } QCheckBox { spacing: 8px; }");
        box.setChecked(checked);
        box.setEnabled(enabled);
        box.resize(box.sizeHint());
        const QImage image = render(&box);
        QStyleOptionButton option;
        option.initFrom(&box);
        const QRect indicator = box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
        // Near the box's corner, clear of the tick.
        const QColor c = image.pixelColor(indicator.left() + 3, indicator.top() + 2);
        // The mask drops the alpha byte, so only red, green and blue are compared.
        QCOMPARE(c.rgb() & 0xffffff, fill.rgb() & 0xffffff);
    }

    void comboArrowWithoutStyleRectangle()
    {
        ProbeCombo combo;
        // A drop-down of zero width gives the arrow no rectangle to sit in, so paintDownArrow has
        // to find the place at the right edge by itself.
        combo.setStyleSheet("QComboBox::drop-down { width: 0px; border: none; }");
        combo.resize(200, 32);
        const QImage image = render(&combo);
        // Some arrow pixel lands in the rightmost 30 pixels, none to the left of them.
        bool right = false;
        bool left = false;
        // Only pixels of the exact arrow colour count, which leaves out blended edges. The limit
        // is 200 - 30 = 170. An arrow placed by an empty rectangle at the left would set the
        // second flag.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 200; ++x)
                if (image.pixelColor(x, y).alpha() > 128 && image.pixelColor(x, y) == QColor("#98a4b8"))
                    (x >= 170 ? right : left) = true;
        QVERIFY(right);
        QVERIFY(!left);
    }

    void navListNeverScrollsByWheel()
    {
        QScrollArea area;
        auto* inner = new QWidget;
        inner->setMinimumHeight(2000);
        auto* nav = new SettingsUi::SettingsNavListWidget(inner);
        // Forty rows in a height of 100, inside a 2000 pixel page in a 300 pixel area, give both
        // the list and the area room to scroll. Without that, a value of 0 would prove nothing.
        for (int i = 0; i < 40; ++i)
            nav->addItem(QString::number(i));
        nav->resize(150, 100);
        // The area takes ownership of the page, and the list goes with it as its child.
        area.setWidget(inner);
        area.resize(300, 300);
        area.show();
        // An angle of -240 is two wheel notches downwards, at 120 each. The event goes to the
        // viewport, where an item view receives its wheel input.
        QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(nav->viewport(), &wheel);
        QCOMPARE(nav->verticalScrollBar()->value(), 0);
        QCOMPARE(area.verticalScrollBar()->value(), 0);
    }
};

// The class with Q_OBJECT stands in a .cpp file, so its generated moc code has to be included
// here.
QTEST_MAIN(tst_SettingsWidgets)
#include "tst_SettingsWidgets.moc"
