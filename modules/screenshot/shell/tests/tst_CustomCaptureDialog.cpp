/*
 * Exercises CustomCaptureDialog from outside: a test builds a dialog for a made-up desktop
 * rectangle, changes it through setOptions(), its child widgets or synthetic events, then compares
 * options(), the emitted signals or the painted pixels with what is expected. Child widgets are
 * found by object name, so those names are part of what is tested. Tests that need keyboard focus,
 * clicks or a shown layout show the dialog and wait until it is exposed. The UI language and the
 * translucency override live outside the dialog: the language is put back to English before each
 * run, and the override is lifted by the test that sets it.
 */
#include "CustomCaptureDialog.h"
#include "ScreenshotLanguage.h"
#include "ScreenshotTranslucency.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QEnterEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>

#include <support/WidgetTextFit.h>

#include <memory>

using Options = CustomCaptureDialog::CaptureOptions;
// Lets the struct be a column type for QTest::addColumn and QFETCH. The macro specialises a Qt
// template, so it has to stand outside any namespace.
Q_DECLARE_METATYPE(Options)

namespace {

// Searches the whole child tree, so the nesting of layouts and panels does not matter. The result
// is null when no QDoubleSpinBox has the name, and the callers use it unchecked, so the name must
// match exactly.
QDoubleSpinBox* field(const CustomCaptureDialog& dialog, const char* name)
{
    return dialog.findChild<QDoubleSpinBox*>(QString::fromLatin1(name));
}

// Types into a field as a user would: everything selected, the digits, then Enter.
void typeInto(QDoubleSpinBox* spin, const QString& text)
{
    // Selecting everything makes the first key replace the shown value rather than extend it.
    // Enter both commits the number and, when it is valid, accepts the dialog, so callers read
    // options() from a dialog that may already be closed.
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, text);
    QTest::keyClick(spin, Qt::Key_Return);
}

// Paints the widget into an image without reading the screen. ARGB32 is not premultiplied, so
// alpha and colour can be compared directly. Image coordinates match widget coordinates at a
// device pixel ratio of 1, which the fixed sample points below count on.
QImage grabbed(QWidget* widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot it
// is named after, which then runs once per row and reads its row with QFETCH.
class tst_CustomCaptureDialog : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the tests; if it fails, Qt Test runs none of them. The directory is checked
    // first because its path goes into the environment, and the variable is set before the
    // language is first applied.
    void initTestCase()
    {
        QVERIFY(m_appRoot.isValid());
        qputenv("OPALYN_CI_TEST_APP_ROOT", m_appRoot.path().toUtf8());
        ScreenshotLanguage::applyPreference(QStringLiteral("en"));
    }

    // Removes the variable after the last test. The directory itself goes later, when the test
    // object is destroyed.
    void cleanupTestCase() { qunsetenv("OPALYN_CI_TEST_APP_ROOT"); }

    // Called before each test and each data row, so a row that switched to German or Chinese
    // cannot change the texts the next one sees.
    void init() { ScreenshotLanguage::applyPreference(QStringLiteral("en")); }

    // Covers a desktop at the origin, one smaller than the usual start size, and two whose origin
    // is negative because a monitor lies left of or above the primary one.
    void rangesAndStartValues_data()
    {
        QTest::addColumn<QRect>("desktop");
        QTest::addColumn<QRect>("xyRanges"); // left/top = minimum x/y, right/bottom = maximum x/y
        QTest::addColumn<QSize>("maximumSize");
        QTest::addColumn<QSize>("startSize");
        // QRect's right and bottom are inclusive, left + width - 1, so a 1920 pixel wide desktop
        // has 1919 as its largest x while the largest width is still 1920.
        QTest::newRow("1920x1080 at origin") << QRect(0, 0, 1920, 1080) << QRect(QPoint(0, 0), QPoint(1919, 1079))
                                             << QSize(1920, 1080) << QSize(500, 500);
        // The 500 x 500 start size does not fit here, so each side is cut to the desktop: 400 and
        // 300.
        QTest::newRow("400x300") << QRect(0, 0, 400, 300) << QRect(QPoint(0, 0), QPoint(399, 299)) << QSize(400, 300)
                                 << QSize(400, 300);
        // The maximum x counts from the negative origin: -1280 + 3200 - 1 = 1919.
        QTest::newRow("left monitor at negative x")
            << QRect(-1280, 0, 3200, 1080) << QRect(QPoint(-1280, 0), QPoint(1919, 1079)) << QSize(3200, 1080)
            << QSize(500, 500);
        // The same vertically: -900 + 1980 - 1 = 1079.
        QTest::newRow("monitor above the primary")
            << QRect(0, -900, 1920, 1980) << QRect(QPoint(0, -900), QPoint(1919, 1079)) << QSize(1920, 1980)
            << QSize(500, 500);
    }

    void rangesAndStartValues()
    {
        QFETCH(QRect, desktop);
        QFETCH(QRect, xyRanges);
        QFETCH(QSize, maximumSize);
        QFETCH(QSize, startSize);
        CustomCaptureDialog dialog(desktop, nullptr);
        auto* x = field(dialog, "captureXSpin");
        auto* y = field(dialog, "captureYSpin");
        auto* width = field(dialog, "captureWidthSpin");
        auto* height = field(dialog, "captureHeightSpin");
        auto* delay = field(dialog, "captureDelaySpin");
        QCOMPARE(x->minimum(), xyRanges.left());
        QCOMPARE(x->maximum(), xyRanges.right());
        QCOMPARE(y->minimum(), xyRanges.top());
        QCOMPARE(y->maximum(), xyRanges.bottom());
        // The minimum of 20 is the same for each desktop; the maximum is the full desktop size,
        // whatever the current x and y are.
        QCOMPARE(width->minimum(), 20);
        QCOMPARE(width->maximum(), maximumSize.width());
        QCOMPARE(height->minimum(), 20);
        QCOMPARE(height->maximum(), maximumSize.height());
        QCOMPARE(delay->minimum(), 0.0);
        QCOMPARE(delay->maximum(), 60.0);

        // Read before anything is changed, so these are the dialog's own defaults.
        const Options options = dialog.options();
        // The start position is the desktop's top left corner and not 0, 0: with the monitor on
        // the left it is -1280, 0.
        QCOMPARE(options.x, desktop.left());
        QCOMPARE(options.y, desktop.top());
        QCOMPARE(QSize(options.width, options.height), startSize);
        QCOMPARE(options.delaySeconds, 0.0);
        // The lock starts switched on. startRatioComesFromTheStartSize relies on that, as it
        // changes a width without touching the lock.
        QVERIFY(options.lockAspectRatio);
    }

    // The start ratio is the start size's: 400 x 300 keeps 4 : 3.
    void startRatioComesFromTheStartSize()
    {
        CustomCaptureDialog dialog(QRect(0, 0, 400, 300), nullptr);
        // 200 x 300 / 400 gives a height of 150. A ratio taken from an uncut 500 x 500 would give
        // 200 instead.
        field(dialog, "captureWidthSpin")->setValue(200);
        QCOMPARE(dialog.options().width, 200);
        QCOMPARE(dialog.options().height, 150);
    }

    // Each row stores a region, changes one field and names the size both fields must show
    // afterwards. The changed value has to fit its field's range and so does the partner that
    // follows from it; where the partner does not, both are adjusted.
    void aspectLock_data()
    {
        QTest::addColumn<Options>("stored");
        QTest::addColumn<QByteArray>("changedField");
        QTest::addColumn<double>("value");
        QTest::addColumn<QSize>("expected");
        // The initialisers run x, y, width, height, delay, lock. The last two are left to their
        // defaults here, and the rows with a ratio need the lock to default to on.
        const auto square = Options{0, 0, 500, 500};
        const auto wide = Options{0, 0, 1600, 900};
        QTest::newRow("ratio 1, width 800") << square << QByteArray("captureWidthSpin") << 800.0 << QSize(800, 800);
        // Width 1500 would need height 1500, but the desktop allows 1080. The height stops there
        // and the width comes back to 1080 to keep the ratio.
        QTest::newRow("ratio 1, width 1500 caps at the height") << square << QByteArray("captureWidthSpin") << 1500.0
                                                                << QSize(1080, 1080);
        QTest::newRow("ratio 1, height 300") << square << QByteArray("captureHeightSpin") << 300.0 << QSize(300, 300);
        // 1080 x 16 / 9 is exactly 1920, so both fields end on their maximum without any cut.
        QTest::newRow("16:9, height 1080") << wide << QByteArray("captureHeightSpin") << 1080.0 << QSize(1920, 1080);
        QTest::newRow("16:9, width 1280") << wide << QByteArray("captureWidthSpin") << 1280.0 << QSize(1280, 720);
        // Width 20 would give height 11.25, which is below the minimum. The height becomes 20 and
        // the width follows: 20 x 16 / 9 = 35.6, rounded to 36.
        QTest::newRow("16:9, width at the minimum") << wide << QByteArray("captureWidthSpin") << 20.0
                                                    << QSize(36, 20);
        QTest::newRow("unlocked, width 800") << Options{0, 0, 500, 500, 0, false}
                                             << QByteArray("captureWidthSpin") << 800.0 << QSize(800, 500);
        // No ratio can be formed from a side of 0, so 1 is used. The field itself shows 20, but
        // the ratio is not taken from the shown 800 x 20, which would be 40 : 1.
        QTest::newRow("stored height 0 gives ratio 1") << Options{0, 0, 800, 0} << QByteArray("captureWidthSpin")
                                                        << 300.0 << QSize(300, 300);
        QTest::newRow("stored width 0 gives ratio 1") << Options{0, 0, 0, 500} << QByteArray("captureWidthSpin")
                                                       << 300.0 << QSize(300, 300);
        // The fields show 1920 x 1080, yet the ratio stays the stored 2 : 1, so height 500 gives
        // width 1000. The shown size would have given 889.
        QTest::newRow("stored region larger than the desktop keeps its ratio")
            << Options{0, 0, 4000, 2000} << QByteArray("captureHeightSpin") << 500.0 << QSize(1000, 500);
    }

    void aspectLock()
    {
        QFETCH(Options, stored);
        QFETCH(QByteArray, changedField);
        QFETCH(double, value);
        QFETCH(QSize, expected);
        CustomCaptureDialog dialog(QRect(0, 0, 1920, 1080), nullptr);
        dialog.setOptions(stored);
        // QDoubleSpinBox reports a change only when the value really differs, so a new row must
        // pick a value other than the one its stored region already shows.
        field(dialog, changedField.constData())->setValue(value);
        QCOMPARE(QSize(dialog.options().width, dialog.options().height), expected);
    }

    // The pairs are what is passed to setOptions() and what options() must give back. The lock is
    // on in the first three rows to show that setting a region does not make one side follow the
    // other.
    void setOptionsClampsAndDoesNotSynchronise_data()
    {
        QTest::addColumn<Options>("given");
        QTest::addColumn<Options>("shown");
        QTest::newRow("inside the ranges") << Options{100, 200, 800, 600, 2.5, true}
                                           << Options{100, 200, 800, 600, 2.5, true};
        // Each number is limited by itself: x 5000 to 1919, y -10 to 0, width 4000 to 1920, height
        // 2000 to 1080. Keeping the 2 : 1 ratio would have made the height 960.
        QTest::newRow("larger than the desktop") << Options{5000, -10, 4000, 2000, 0, true}
                                                 << Options{1919, 0, 1920, 1080, 0, true};
        // The height is raised to 20 while the width stays 800, although the lock is on.
        QTest::newRow("height 0 shows the minimum") << Options{0, 0, 800, 0, 0, true}
                                                    << Options{0, 0, 800, 20, 0, true};
        QTest::newRow("delay above 60") << Options{0, 0, 500, 500, 60.5, false}
                                        << Options{0, 0, 500, 500, 60.0, false};
        // The field keeps one decimal, so 12.34 comes back as 12.3.
        QTest::newRow("delay with two decimals") << Options{0, 0, 500, 500, 12.34, false}
                                                 << Options{0, 0, 500, 500, 12.3, false};
        // NaN compares false with both bounds, so an ordinary range check would let it through.
        // The expected result is 0.0.
        QTest::newRow("delay not a number") << Options{0, 0, 500, 500, qQNaN(), false}
                                            << Options{0, 0, 500, 500, 0.0, false};
    }

    void setOptionsClampsAndDoesNotSynchronise()
    {
        QFETCH(Options, given);
        QFETCH(Options, shown);
        CustomCaptureDialog dialog(QRect(0, 0, 1920, 1080), nullptr);
        dialog.setOptions(given);
        const Options options = dialog.options();
        QCOMPARE(options.x, shown.x);
        QCOMPARE(options.y, shown.y);
        QCOMPARE(options.width, shown.width);
        QCOMPARE(options.height, shown.height);
        // qFuzzyCompare works relative to the size of its arguments and is of no use near 0.
        // Adding 1 to both sides makes it usable for the rows that expect a delay of 0.0.
        QVERIFY(qFuzzyCompare(options.delaySeconds + 1, shown.delaySeconds + 1));
        QCOMPARE(options.lockAspectRatio, shown.lockAspectRatio);
    }

    // The ratio is taken anew at the moment the lock is ticked, not remembered from before it was
    // unticked.
    void tickingTheLockAgainTakesTheCurrentRatio()
    {
        CustomCaptureDialog dialog(QRect(0, 0, 1920, 1080), nullptr);
        auto* lock = dialog.findChild<QCheckBox*>(QStringLiteral("lockAspectCheck"));
        auto* width = field(dialog, "captureWidthSpin");
        auto* height = field(dialog, "captureHeightSpin");
        // Unticked first so that 800 and 400 can be set independently; with the lock on, the
        // second call would change the width again.
        lock->setChecked(false);
        width->setValue(800);
        height->setValue(400);
        QCOMPARE(QSize(dialog.options().width, dialog.options().height), QSize(800, 400));
        lock->setChecked(true);
        // 300 at the new 2 : 1 gives width 600. The 1 : 1 of the start size would have given 300.
        height->setValue(300);
        QCOMPARE(QSize(dialog.options().width, dialog.options().height), QSize(600, 300));
    }

    // A locked width follows only the finished number: half-typed digits are not rewritten.
    void typingAWidthWithTheLockOn()
    {
        CustomCaptureDialog dialog(QRect(0, 0, 1920, 1080), nullptr);
        dialog.setOptions(Options{0, 0, 1600, 900});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Following each digit would spoil the entry: at "30" the height would be 16.9, be raised
        // to 20 and push the width to 36 before the last 0 is typed.
        typeInto(field(dialog, "captureWidthSpin"), QStringLiteral("300"));
        QCOMPARE(dialog.options().width, 300);
        // 300 x 900 / 1600 = 168.75, rounded to 169.
        QCOMPARE(dialog.options().height, 169);
    }

    // Without Enter: clicking OK takes the focus from the field, which commits the number first.
    void typedWidthCountsWhenOkIsClicked()
    {
        CustomCaptureDialog dialog(QRect(0, 0, 1920, 1080), nullptr);
        dialog.setOptions(Options{0, 0, 1600, 900});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // A field holds keyboard focus only in the active window, and it is the loss of that focus
        // that commits the typed number.
        dialog.activateWindow();
        auto* width = field(dialog, "captureWidthSpin");
        width->setFocus();
        width->selectAll();
        QTest::keyClicks(width, QStringLiteral("640"));
        // The spy must exist before the click, since it records only signals emitted after it was
        // made.
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("settingsPrimaryButton")), Qt::LeftButton);
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(dialog.options().width, 640);
        // 640 x 9 / 16 = 360. Both sides are checked because the height has to follow the late
        // commit too, before the dialog's result is read.
        QCOMPARE(dialog.options().height, 360);
    }

    // A number outside a field's range is refused in words, in the UI language, and the dialog
    // stays open with the number in place; a number at the edge of the range is taken.
    void entriesOutsideTheRangeAreRefused_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QByteArray>("fieldName");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("confirm"); // "ok" clicks OK, "enter" presses Enter in the field
        QTest::addColumn<QString>("message"); // empty: accepted
        QTest::addColumn<double>("value");    // the field's value once accepted
        // A plain literal streamed into a row is stored as QString, while fieldName is a
        // QByteArray column, so the names are wrapped here.
        const QByteArray width("captureWidthSpin"), height("captureHeightSpin"), x("captureXSpin"),
            delay("captureDelaySpin");
        // The closing 0.0 in the refused rows only fills the column; value is read for accepted
        // rows alone.
        QTest::newRow("width 10, OK") << "en" << width << "10" << "ok" << "Width must be between 20 and 1920." << 0.0;
        QTest::newRow("width 10, Enter") << "en" << width << "10" << "enter" << "Width must be between 20 and 1920."
                                         << 0.0;
        QTest::newRow("width 1, OK") << "en" << width << "1" << "ok" << "Width must be between 20 and 1920." << 0.0;
        QTest::newRow("height 5, OK") << "en" << height << "5" << "ok" << "Height must be between 20 and 1080." << 0.0;
        // An empty field is refused with the same message as a number out of range, and does not
        // fall back to the previous value.
        QTest::newRow("width empty, OK") << "en" << width << "" << "ok" << "Width must be between 20 and 1920." << 0.0;
        QTest::newRow("x empty, Enter") << "en" << x << "" << "enter" << "X must be between 0 and 1919." << 0.0;
        // The limits in the delay message carry one decimal, like the field itself.
        QTest::newRow("delay empty, OK") << "en" << delay << "" << "ok" << "Delay must be between 0.0 and 60.0." << 0.0;
        QTest::newRow("de: width 10, OK") << "de" << width << "10" << "ok" << "Breite muss zwischen 20 und 1920 liegen."
                                          << 0.0;
        QTest::newRow("zh_CN: height 5, Enter") << "zh_CN" << height << "5" << "enter"
                                                << QString::fromUtf8("高度的取值范围为 20 – 1080。") << 0.0;
        // The limits belong to the range: from here on the rows type exactly the minimum or
        // maximum and expect the dialog to close.
        QTest::newRow("width 20, OK") << "en" << width << "20" << "ok" << "" << 20.0;
        QTest::newRow("width 1920, Enter") << "en" << width << "1920" << "enter" << "" << 1920.0;
        QTest::newRow("height 1080, OK") << "en" << height << "1080" << "ok" << "" << 1080.0;
        QTest::newRow("x 1919, OK") << "en" << x << "1919" << "ok" << "" << 1919.0;
        QTest::newRow("delay 60, OK") << "en" << delay << "60" << "ok" << "" << 60.0;
    }

    // Types into one field, confirms by OK or Enter, then follows one of two paths: accepted rows
    // end early, refused rows check the message and go on to correct the entry.
    void entriesOutsideTheRangeAreRefused()
    {
        QFETCH(QString, language);
        QFETCH(QByteArray, fieldName);
        QFETCH(QString, typed);
        QFETCH(QString, confirm);
        QFETCH(QString, message);
        QFETCH(double, value);
        // Applied before the dialog is built, so it is created in the row's language. init()
        // restores English for the next row.
        ScreenshotLanguage::applyPreference(language);
        CustomCaptureDialog dialog(QRect(0, 0, 1920, 1080), nullptr);
        // A known region with the lock off: an edit of one side leaves the other at 500, which the
        // checks after a refusal compare with.
        dialog.setOptions(Options{0, 0, 500, 500, 0, false});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.activateWindow();
        auto* edited = field(dialog, fieldName.constData());
        edited->setFocus();
        edited->selectAll();
        // keyClicks with an empty string sends nothing and would leave the selected 500 in place.
        // Backspace removes the selection and really empties the field.
        if (typed.isEmpty())
            QTest::keyClick(edited, Qt::Key_Backspace);
        else
            QTest::keyClicks(edited, typed);
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        if (confirm == QLatin1String("ok"))
            QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("settingsPrimaryButton")), Qt::LeftButton);
        else
            QTest::keyClick(edited, Qt::Key_Return);

        // The label has to exist for accepted entries as well, where it must merely stay hidden.
        auto* shown = dialog.findChild<QLabel*>(QStringLiteral("customCaptureLimitMessage"));
        QVERIFY(shown);
        if (message.isEmpty()) {
            QCOMPARE(accepted.count(), 1);
            QVERIFY(!dialog.isVisible());
            QVERIFY(!shown->isVisible());
            QCOMPARE(edited->value(), value);
            return;
        }
        QCOMPARE(accepted.count(), 0);
        QVERIFY(dialog.isVisible());
        QVERIFY(shown->isVisible());
        QCOMPARE(shown->text(), message);
        // Checked while the message is showing, since its extra text, longer or shorter by
        // language, is what could stop the other texts from fitting.
        QVERIFY2(WidgetTextFit::problems(&dialog).isEmpty(), qPrintable(WidgetTextFit::problems(&dialog).join('\n')));
        // The number stays to be corrected, and the old region is not what the dialog reports.
        QCOMPARE(edited->text(), typed);
        QVERIFY(edited->hasFocus());
        // The refused number has not reached the options: with 10 typed as the width, options()
        // still gives the 500 x 500 set above.
        QCOMPARE(dialog.options().width, 500);
        QCOMPARE(dialog.options().height, 500);

        // Corrected, it goes through; the message goes as soon as the field changes.
        edited->selectAll();
        // 40 lies within the range of each field used by the rows, the delay's 0 to 60 included,
        // so one correction serves them all.
        QTest::keyClicks(edited, QStringLiteral("40"));
        // Tested before OK is clicked: editing alone hides the message, without a new
        // confirmation.
        QVERIFY(!shown->isVisible());
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("settingsPrimaryButton")), Qt::LeftButton);
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(edited->value(), 40.0);
    }

    // Without a compositor the window is opaque: its corners are the card's, never black.
    void cornersWithAndWithoutACompositor_data()
    {
        QTest::addColumn<bool>("translucent");
        QTest::newRow("compositor") << true;
        QTest::newRow("no compositor") << false;
    }

    void cornersWithAndWithoutACompositor()
    {
        QFETCH(bool, translucent);
        // The override is needed only while the constructor runs, which settles the window's
        // translucency. It is lifted at once, so a failing check further down cannot leave it set
        // for later tests.
        setScreenshotTranslucencyForTest(translucent);
        CustomCaptureDialog dialog(QRect(0, 0, 1920, 1080), nullptr);
        setScreenshotTranslucencyForTest(std::nullopt);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.testAttribute(Qt::WA_TranslucentBackground), translucent);
        const QImage image = grabbed(&dialog);
        const int right = image.width() - 1, bottom = image.height() - 1;
        for (const QPoint corner : {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom)}) {
            const QRgb pixel = image.pixel(corner);
            // With translucency the area outside the rounded corners is fully transparent, and
            // there is no colour to compare.
            if (translucent) {
                QCOMPARE(qAlpha(pixel), 0);
                continue;
            }
            QCOMPARE(qAlpha(pixel), 255);
            // The grey border line, then white inside it.
            QVERIFY2(qGray(pixel) > 150, qPrintable(QStringLiteral("corner %1,%2: %3").arg(corner.x()).arg(corner.y())
                                                      .arg(QColor(pixel).name())));
            // Two pixels diagonally inwards from the corner. A coordinate of 0 marks the left or
            // top edge and becomes 2; otherwise 2 is subtracted, so the bottom right corner gives
            // right - 2, bottom - 2.
            const QPoint inside(corner.x() ? corner.x() - 2 : 2, corner.y() ? corner.y() - 2 : 2);
            QCOMPARE(image.pixelColor(inside), QColor(Qt::white));
        }
    }

    void delayStepsByHalfSecondsUpToSixty()
    {
        CustomCaptureDialog dialog(QRect(0, 0, 1920, 1080), nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* delay = field(dialog, "captureDelaySpin");
        QCOMPARE(delay->decimals(), 1);
        delay->stepUp();
        QCOMPARE(dialog.options().delaySeconds, 0.5);
        // Ends at the maximum of 60.0, not at the 0.5 left by the step before.
        typeInto(delay, QStringLiteral("60.5"));
        QCOMPARE(dialog.options().delaySeconds, 60.0);
    }

    // The two counts are the accepted and rejected signals expected from one action; stillVisible
    // tells whether the dialog remains open.
    void buttonsAndKeys_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("accepted");
        QTest::addColumn<int>("rejected");
        QTest::addColumn<bool>("stillVisible");
        QTest::newRow("OK") << "ok" << 1 << 0 << false;
        QTest::newRow("Cancel") << "cancel" << 0 << 1 << false;
        QTest::newRow("title-bar close") << "close" << 0 << 1 << false;
        // Closing the window from outside has to count as a rejection, just like Cancel, so that
        // whoever waits for a result gets one.
        QTest::newRow("window closed") << "closeWindow" << 0 << 1 << false;
        // A plain QDialog rejects on Esc. Here the key must do nothing: no signal, and the dialog
        // stays.
        QTest::newRow("Esc") << "esc" << 0 << 0 << true;
        QTest::newRow("Enter in a field accepts") << "enter" << 1 << 0 << false;
    }

    void buttonsAndKeys()
    {
        QFETCH(QString, action);
        QFETCH(int, accepted);
        QFETCH(int, rejected);
        QFETCH(bool, stillVisible);
        CustomCaptureDialog dialog(QRect(0, 0, 1920, 1080), nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Both signals are watched for each action, so one that accepts and rejects at once would
        // be caught.
        QSignalSpy acceptedSpy(&dialog, &QDialog::accepted);
        QSignalSpy rejectedSpy(&dialog, &QDialog::rejected);
        if (action == QLatin1String("ok"))
            QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("settingsPrimaryButton")), Qt::LeftButton);
        else if (action == QLatin1String("cancel"))
            QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("settingsAccountSecondaryButton")),
                              Qt::LeftButton);
        else if (action == QLatin1String("close"))
            QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("settingsTitleCloseButton")),
                              Qt::LeftButton);
        else if (action == QLatin1String("closeWindow"))
            dialog.close();
        else if (action == QLatin1String("esc"))
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else if (action == QLatin1String("enter"))
            typeInto(field(dialog, "captureXSpin"), QStringLiteral("12"));
        QCOMPARE(acceptedSpy.count(), accepted);
        QCOMPARE(rejectedSpy.count(), rejected);
        QCOMPARE(dialog.isVisible(), stillVisible);
        if (action == QLatin1String("enter"))
            QCOMPARE(dialog.options().x, 12);
    }

    void minimiseButtonMinimises()
    {
        CustomCaptureDialog dialog(QRect(0, 0, 1920, 1080), nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // QDialog emits finished for acceptance and rejection alike, so a count of 0 shows that
        // minimising did not end the dialog.
        QSignalSpy finished(&dialog, &QDialog::finished);
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("settingsTitleMinimizeButton")),
                          Qt::LeftButton);
        QVERIFY(dialog.windowState() & Qt::WindowMinimized);
        QCOMPARE(finished.count(), 0);
    }

    // Checks the state right after construction: building the dialog neither shows it nor blocks
    // other windows.
    void isNonModal()
    {
        CustomCaptureDialog dialog(QRect(0, 0, 1920, 1080), nullptr);
        QCOMPARE(dialog.windowModality(), Qt::NonModal);
        QVERIFY(!dialog.isModal());
        QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(!dialog.isVisible());
    }

    // The rows name the child that is pressed. The title text drags like the bar around it, while
    // the buttons and form fields on the dialog must keep the press for themselves.
    void draggingTheTitleBarMovesTheWindow_data()
    {
        QTest::addColumn<QString>("pressedOn");
        QTest::addColumn<bool>("moves");
        QTest::newRow("title bar") << "settingsTitleBar" << true;
        QTest::newRow("title text") << "settingsWindowTitle" << true;
        QTest::newRow("minimise button") << "settingsTitleMinimizeButton" << false;
        QTest::newRow("close button") << "settingsTitleCloseButton" << false;
        QTest::newRow("form field") << "captureXSpin" << false;
    }

    void draggingTheTitleBarMovesTheWindow()
    {
        QFETCH(QString, pressedOn);
        QFETCH(bool, moves);
        CustomCaptureDialog dialog(QRect(0, 0, 1920, 1080), nullptr);
        dialog.move(100, 100);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* target = dialog.findChild<QWidget*>(pressedOn);
        QVERIFY(target);
        // Read after the window is exposed, because the window system may have placed it somewhere
        // other than the requested 100, 100.
        const QPoint start = dialog.pos();
        const QPoint local(target->width() / 2, target->height() / 2);
        QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, local);
        // While dragging the dialog holds the grab, so the moves reach the dialog itself.
        QWidget* moveTarget = moves ? static_cast<QWidget*>(&dialog) : target;
        // The target is 40, 25 away from the press in global coordinates, translated into the
        // receiver's own. Going through global coordinates lets the same line serve the dialog and
        // a child.
        const QPoint moved = moveTarget->mapFromGlobal(target->mapToGlobal(local) + QPoint(40, 25));
        // A move event names no button of its own, but must list the left one as held, or it would
        // not count as a drag.
        QMouseEvent move(QEvent::MouseMove, moved, moveTarget->mapToGlobal(moved), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(moveTarget, &move);
        // Sent to the same widget as the move, so that the drag ends where it was handled.
        QTest::mouseRelease(moveTarget, Qt::LeftButton, Qt::NoModifier, moved);
        QCOMPARE(dialog.pos(), moves ? start + QPoint(40, 25) : start);
        // The grab is application-wide; if one were left behind, mouse input would keep going to
        // this dialog.
        QCOMPARE(QWidget::mouseGrabber(), nullptr);
    }

    void textsFollowALanguageChange()
    {
        CustomCaptureDialog dialog(QRect(0, 0, 1920, 1080), nullptr);
        // Gathers the title, label texts, button texts and tooltips in one list, so a check does
        // not depend on where a word appears. It reads the dialog anew on each call, which allows
        // the comparison before and after the switch.
        const auto texts = [&dialog]() {
            QStringList all{dialog.windowTitle()};
            for (const QLabel* label : dialog.findChildren<QLabel*>())
                all << label->text();
            for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
                all << button->text() << button->toolTip();
            return all;
        };
        const QStringList english = texts();
        for (const char* text : {"Custom Screenshot", "Position", "Size", "Delay", "X", "Y", "Width", "Height",
                                 "Seconds (0.0–60.0)", "Lock aspect ratio", "OK", "Cancel", "Minimize", "Close"})
            QVERIFY2(english.contains(QString::fromUtf8(text)), text);

        ScreenshotLanguage::applyPreference(QStringLiteral("de"));
        // The dialog already exists, so its widgets are given their texts again after the new
        // language has been applied.
        ScreenshotLanguage::retranslateBoundWidgets(&dialog);
        const QStringList german = texts();
        for (const char* text : {"Position", "Größe", "Verzögerung", "Breite", "Höhe", "Abbrechen", "Minimieren",
                                 "Schließen"})
            QVERIFY2(german.contains(QString::fromUtf8(text)), text);
        QCOMPARE(dialog.windowTitle(), ScreenshotLanguage::trSettings("shortcutAction.customScreenshot"));
        QVERIFY(dialog.windowTitle() != QLatin1String("Custom Screenshot"));
        // A text starting with one of these prefixes would be a translation key shown in place of
        // its translation.
        for (const QString& text : german)
            QVERIFY2(!text.startsWith(QLatin1String("ui.")) && !text.startsWith(QLatin1String("window.")),
                     qPrintable(text));
        // Words that are the same in both languages, such as Position, are left out; those listed
        // must be gone entirely.
        for (const char* text : {"Width", "Height", "Cancel", "Delay", "Seconds (0.0–60.0)"})
            QVERIFY2(!german.contains(QString::fromUtf8(text)), text);
    }

    // The style sheet picks widgets by object name, so a renamed or missing one would lose its
    // look without any error. The counts are exact, which also catches a name given to one widget
    // too many.
    void objectNamesTheStyleSheetExpects_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("className");
        QTest::addColumn<int>("count");
        QTest::newRow("surface") << "settingsWindowSurface" << QByteArray("QFrame") << 1;
        QTest::newRow("border overlay") << "settingsWindowBorderOverlay" << QByteArray("QWidget") << 1;
        QTest::newRow("title bar") << "settingsTitleBar" << QByteArray("QWidget") << 1;
        QTest::newRow("title") << "settingsWindowTitle" << QByteArray("QLabel") << 1;
        QTest::newRow("title actions") << "settingsTitleActions" << QByteArray("QWidget") << 1;
        QTest::newRow("minimise") << "settingsTitleMinimizeButton" << QByteArray("QPushButton") << 1;
        QTest::newRow("close") << "settingsTitleCloseButton" << QByteArray("QPushButton") << 1;
        QTest::newRow("content") << "settingsWindowContent" << QByteArray("QWidget") << 1;
        QTest::newRow("right panel") << "settingsRightPanel" << QByteArray("QFrame") << 1;
        QTest::newRow("section titles") << "settingsSectionTitle" << QByteArray("QLabel") << 3;
        QTest::newRow("field labels") << "customCaptureFieldLabel" << QByteArray("QLabel") << 4;
        QTest::newRow("hint") << "settingsPlaceholderText" << QByteArray("QLabel") << 1;
        QTest::newRow("x") << "captureXSpin" << QByteArray("QDoubleSpinBox") << 1;
        QTest::newRow("y") << "captureYSpin" << QByteArray("QDoubleSpinBox") << 1;
        QTest::newRow("width") << "captureWidthSpin" << QByteArray("QDoubleSpinBox") << 1;
        QTest::newRow("height") << "captureHeightSpin" << QByteArray("QDoubleSpinBox") << 1;
        QTest::newRow("delay") << "captureDelaySpin" << QByteArray("QDoubleSpinBox") << 1;
        QTest::newRow("lock") << "lockAspectCheck" << QByteArray("QCheckBox") << 1;
        QTest::newRow("OK") << "settingsPrimaryButton" << QByteArray("QPushButton") << 1;
        QTest::newRow("Cancel") << "settingsAccountSecondaryButton" << QByteArray("QPushButton") << 1;
    }

    void objectNamesTheStyleSheetExpects()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, className);
        QFETCH(int, count);
        CustomCaptureDialog dialog(QRect(0, 0, 1920, 1080), nullptr);
        QCOMPARE(dialog.objectName(), QStringLiteral("customCaptureDialog"));
        QVERIFY(!dialog.styleSheet().isEmpty());
        const QList<QWidget*> found = dialog.findChildren<QWidget*>(name);
        QCOMPARE(found.size(), count);
        // inherits() accepts derived classes, so the dialog may use its own subclass of
        // QDoubleSpinBox or QCheckBox under these names.
        for (const QWidget* widget : found)
            QVERIFY2(widget->inherits(className.constData()), widget->metaObject()->className());
    }

    void rendersWithTheStyleSheet()
    {
        CustomCaptureDialog dialog(QRect(0, 0, 1920, 1080), nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The fixed sample points below are valid for this size only; 232 is half of 464.
        QCOMPARE(dialog.size(), QSize(464, 504));
        const QImage image = grabbed(&dialog);
        // Written next to the test program and replaced on each run, so that directory must be
        // writable.
        const QString out = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("customCaptureDialog.png"));
        QVERIFY(image.save(out));

        // Rounded transparent corners around a white card.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(image.pixelColor(232, 30), QColor(Qt::white));
        QCOMPARE(image.pixelColor(232, 300), QColor(Qt::white));

        // The buttons have the sheet's size and colours: OK accent blue, Cancel a light tint.
        auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("settingsPrimaryButton"));
        auto* cancel = dialog.findChild<QPushButton*>(QStringLiteral("settingsAccountSecondaryButton"));
        QCOMPARE(ok->size(), QSize(77, 32));
        // 6 pixels from the left edge and halfway down the 32 pixel height: inside the button's
        // fill, but clear of its caption.
        const QPoint okSample = ok->mapTo(&dialog, QPoint(6, 16));
        QCOMPARE(image.pixelColor(okSample), QColor(QStringLiteral("#2973f0")));
        const QColor cancelColor = image.pixelColor(cancel->mapTo(&dialog, QPoint(6, 16)));
        // Compares channels instead of an exact colour: blue above red means a blue tint, red
        // above 200 means a light one.
        QVERIFY2(cancelColor.blue() > cancelColor.red() && cancelColor.red() > 200, qPrintable(cancelColor.name()));

        // Everything inside the card, the fields included.
        for (const QWidget* widget : dialog.findChildren<QWidget*>()) {
            // Hidden children are passed over, as their geometry need not have been laid out.
            if (!widget->isVisible())
                continue;
            // Child positions are relative to their parent, so each is mapped to the dialog before
            // the comparison.
            const QRect inDialog(widget->mapTo(&dialog, QPoint(0, 0)), widget->size());
            QVERIFY2(dialog.rect().contains(inDialog), qPrintable(widget->objectName()));
        }
        auto* x = field(dialog, "captureXSpin");
        QCOMPARE(x->height(), 34);
        QVERIFY(x->width() > 150);
    }

    // Four combinations of ticked and enabled, each with its own fill colour for the box.
    void lockPaintsItsBox_data()
    {
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QColor>("boxColor");
        QTest::newRow("ticked") << true << true << QColor(0, 0, 0);
        QTest::newRow("ticked, disabled") << true << false << QColor(184, 188, 196);
        QTest::newRow("not ticked") << false << true << QColor(Qt::white);
        QTest::newRow("not ticked, disabled") << false << false << QColor(237, 242, 248);
    }

    void lockPaintsItsBox()
    {
        QFETCH(bool, checked);
        QFETCH(bool, enabled);
        QFETCH(QColor, boxColor);
        CustomCaptureDialog dialog(QRect(0, 0, 1920, 1080), nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* lock = dialog.findChild<QCheckBox*>(QStringLiteral("lockAspectCheck"));
        lock->setChecked(checked);
        lock->setEnabled(enabled);
        // The style computes the indicator's place from this option, which takes the widget's
        // rectangle and state. Asking the style keeps the sample point right if the box moves
        // within the check box.
        QStyleOptionButton option;
        option.initFrom(lock);
        const QRect box = lock->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, lock);
        QCOMPARE(box.size(), QSize(16, 16));
        // Away from the tick and the border.
        const QImage image = grabbed(lock);
        // For a box starting at 0, 0 this is pixel 3, 12, near the lower left corner. The image is
        // of the check box alone, so the box's coordinates apply to it unchanged.
        QCOMPARE(image.pixelColor(box.left() + 3, box.bottom() - 3), boxColor);
    }

    void closeButtonTurnsRedUnderTheMouse()
    {
        CustomCaptureDialog dialog(QRect(0, 0, 1920, 1080), nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* close = dialog.findChild<QPushButton*>(QStringLiteral("settingsTitleCloseButton"));
        // A point on the button's background, left of the cross.
        const QPoint plate(4, 16);
        QVERIFY(grabbed(close).pixelColor(plate) != QColor(196, 43, 28));

        // Sent by hand, so the result does not depend on where the real mouse pointer is.
        QEnterEvent enter(QPointF(16, 16), QPointF(16, 16), close->mapToGlobal(QPointF(16, 16)));
        QApplication::sendEvent(close, &enter);
        QImage hovered = grabbed(close);
        QCOMPARE(hovered.pixelColor(plate), QColor(196, 43, 28));
        // The cross is light on red: its centre is no longer red.
        const QColor centre = hovered.pixelColor(16, 16);
        // The red has a green part of 43, so a value above 100 at the centre shows that the light
        // cross is painted there.
        QVERIFY2(centre.green() > 100, qPrintable(centre.name()));

        // The red has to go again when the mouse leaves; otherwise the button would stay
        // highlighted.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(close, &leave);
        QVERIFY(grabbed(close).pixelColor(plate) != QColor(196, 43, 28));
    }

private:
    // Removes the directory when the test object is destroyed, so it exists for the whole run.
    QTemporaryDir m_appRoot;
};

// Creates the QApplication that widgets need before the tests run. The include after it brings in
// the moc output, required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(tst_CustomCaptureDialog)
#include "tst_CustomCaptureDialog.moc"
