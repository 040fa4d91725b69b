/*
 * Checks the way from an accepted custom-capture dialog to the start of a capture: options are
 * stored and loaded again, clipped to the desktop and turned into a delay in milliseconds. main
 * writes a two-screen layout for the offscreen platform before the application is created, and the
 * tests measure against constants that repeat that layout. init and cleanup run around each test
 * row and give it an application root of its own, so a region stored by one row is not seen by the
 * next. The dialog tests hand startOnAccepted a callback and count its calls in a shared record.
 */
#include "CaptureExportPaths.h"
#include "CustomCaptureDialog.h"
#include "CustomCaptureLauncher.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Options = CustomCaptureLauncher::Options;
// Lets addColumn and QFETCH carry Options values. The macro specialises a Qt template, so it has
// to stand at global scope, outside the anonymous namespace below.
Q_DECLARE_METATYPE(Options)

namespace {

// Two screens of different heights: the primary at the origin and one to its left.
const QRect kPrimaryScreen(0, 0, 1920, 1080);
// Its right edge meets the primary's left edge (-1280 + 1280 = 0), so tests can use negative x
// values and regions that cross x = 0.
const QRect kLeftScreen(-1280, 0, 1280, 1024);
// The bounding box of both screens: 1280 + 1920 = 3200 wide and as high as the taller one. These
// three rectangles must stay in step with the JSON in main.
const QRect kDesktop(-1280, 0, 3200, 1080);

// What the start callback was told. The tests hold it by shared_ptr and the callback captures a
// share, so a late call still writes to live memory.
struct Started {
    int calls = 0;
    QRect region;
    bool lock = false;
};

// Looks the box up by object name among the top-level widgets, because startOnAccepted gives the
// tests no handle to it. Returns null when none is showing.
QMessageBox* visibleWarning()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // A closed box can stay in this list until it is deleted, so the name alone would not
        // prove that the user sees a warning.
        if (widget->objectName() == QLatin1String("screenshotNonModalMessageBox") && widget->isVisible())
            return qobject_cast<QMessageBox*>(widget);
    }
    return nullptr;
}

// Run from cleanup, so that a warning left by one test cannot satisfy or fail the visibleWarning
// check of the next.
void closeWarnings()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("screenshotNonModalMessageBox"))
            widget->close();
    }
}

} // namespace

class tst_CustomCaptureLauncher : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_appRoot = std::make_unique<QTemporaryDir>();
        QVERIFY(m_appRoot->isValid());
        // Each row gets a new root, and storedRegionRoundTrip expects its file under the current
        // one. The settings path therefore has to follow this variable on each use and cannot be
        // cached for the process.
        qputenv("OPALYN_CI_TEST_APP_ROOT", m_appRoot->path().toUtf8());
    }

    void cleanup()
    {
        closeWarnings();
        // Unset before the directory is deleted, so that no path is resolved into a root that is
        // gone.
        qunsetenv("OPALYN_CI_TEST_APP_ROOT");
        m_appRoot.reset();
    }

    void virtualDesktopSpansBothScreens()
    {
        const QList<QScreen*> screens = QGuiApplication::screens();
        QCOMPARE(screens.size(), 2);
        QList<QRect> geometries;
        for (const QScreen* screen : screens)
            geometries << screen->geometry();
        // The order of the screens is not assumed, only that both geometries are there.
        QVERIFY(geometries.contains(kPrimaryScreen));
        QVERIFY(geometries.contains(kLeftScreen));
        QCOMPARE(CustomCaptureLauncher::virtualDesktop(), kDesktop);
    }

    // The default region starts at the desktop's top-left corner and is 500 × 500, cut down to the
    // desktop where that is smaller.
    void defaultsWithoutAStoredRegion_data()
    {
        QTest::addColumn<QRect>("desktop");
        QTest::addColumn<QSize>("size");
        QTest::newRow("both screens") << kDesktop << QSize(500, 500);
        // The corner (10, 20) shows that the position comes from the desktop passed in and not
        // from the origin.
        QTest::newRow("small desktop") << QRect(10, 20, 400, 300) << QSize(400, 300);
    }

    void defaultsWithoutAStoredRegion()
    {
        QFETCH(QRect, desktop);
        QFETCH(QSize, size);
        const Options options = CustomCaptureLauncher::loadStoredOptions(desktop);
        QCOMPARE(QPoint(options.x, options.y), desktop.topLeft());
        QCOMPARE(QSize(options.width, options.height), size);
        QCOMPARE(options.delaySeconds, 0.0);
        QVERIFY(options.lockAspectRatio);
    }

    void storedRegionRoundTrip_data()
    {
        QTest::addColumn<Options>("options");
        // The rows cover negative coordinates, both lock states, and delays from 0 to the 60 s
        // maximum. The third region runs from x = -300 to 600, across both screens.
        QTest::newRow("on the primary screen") << Options{100, 200, 800, 600, 2.5, true};
        QTest::newRow("on the left screen") << Options{-1200, 40, 640, 480, 0.0, false};
        QTest::newRow("crossing the screens") << Options{-300, 100, 900, 500, 60.0, true};
        QTest::newRow("half a second") << Options{0, 0, 20, 20, 0.5, false};
    }

    void storedRegionRoundTrip()
    {
        QFETCH(Options, options);
        CustomCaptureLauncher::storeOptions(options);
        QVERIFY(QFile::exists(m_appRoot->filePath(QStringLiteral("config/screenshot.ini"))));
        // Reads the keys straight from the file. A wrong key name used by both storing and loading
        // would pass the round trip but fail here.
        const QSettings file(screenshotSettingsPath(), QSettings::IniFormat);
        QCOMPARE(file.value(QStringLiteral("customCapture/x")).toInt(), options.x);
        QCOMPARE(file.value(QStringLiteral("customCapture/lockAspectRatio")).toBool(), options.lockAspectRatio);

        const Options loaded = CustomCaptureLauncher::loadStoredOptions(kDesktop);
        QCOMPARE(loaded.x, options.x);
        QCOMPARE(loaded.y, options.y);
        QCOMPARE(loaded.width, options.width);
        QCOMPARE(loaded.height, options.height);
        QCOMPARE(loaded.delaySeconds, options.delaySeconds);
        QCOMPARE(loaded.lockAspectRatio, options.lockAspectRatio);

        // And through the dialog, as the tray flow loads it.
        CustomCaptureDialog dialog(kDesktop, nullptr);
        // The dialog's controls could clamp or round what they are given, so the values are read
        // back and compared with the ones first stored.
        dialog.setOptions(loaded);
        const Options shown = dialog.options();
        QCOMPARE(QRect(shown.x, shown.y, shown.width, shown.height),
                 QRect(options.x, options.y, options.width, options.height));
        QCOMPARE(shown.delaySeconds, options.delaySeconds);
        QCOMPARE(shown.lockAspectRatio, options.lockAspectRatio);
    }

    void presetRegion_data()
    {
        // The region is cut to the desktop, and a result with a side under 20 pixels is refused
        // with a null rectangle. Rows that leave out the last two members of Options use their
        // defaults.
        QTest::addColumn<Options>("options");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("inside the primary screen") << Options{100, 100, 800, 600} << QRect(100, 100, 800, 600);
        QTest::newRow("on the left screen") << Options{-1200, 40, 640, 480} << QRect(-1200, 40, 640, 480);
        QTest::newRow("crossing the screens") << Options{-300, 100, 900, 500} << QRect(-300, 100, 900, 500);
        // 1800 + 500 passes the right edge at 1920 and leaves 120; 900 + 500 passes the bottom at
        // 1080 and leaves 180.
        QTest::newRow("partly right of the desktop") << Options{1800, 900, 500, 500}
                                                     << QRect(1800, 900, 120, 180);
        // The region ends at -1400 + 300 = -1100, and the desktop starts at -1280, so 180 columns
        // remain.
        QTest::newRow("partly left of the desktop") << Options{-1400, 0, 300, 300} << QRect(-1280, 0, 180, 300);
        QTest::newRow("exactly 20 after clipping") << Options{1900, 0, 500, 500} << QRect(1900, 0, 20, 500);
        // 1920 - 1901 = 19, one short of the limit that the row above just meets.
        QTest::newRow("19 after clipping") << Options{1901, 0, 500, 500} << QRect();
        QTest::newRow("outside the desktop") << Options{4000, 0, 500, 500} << QRect();
        QTest::newRow("too low") << Options{0, 0, 500, 10} << QRect();
    }

    void presetRegion()
    {
        QFETCH(Options, options);
        QFETCH(QRect, expected);
        // QRect compares coordinates, so a refusal has to be exactly QRect() and not just some
        // empty rectangle.
        QCOMPARE(CustomCaptureLauncher::presetRegion(options, kDesktop), expected);
    }

    void startDelay_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("ms");
        // A fixed 180 ms is added to the chosen delay: 0.5 s gives 500 + 180 = 680.
        QTest::newRow("none") << 0.0 << 180;
        QTest::newRow("half a second") << 0.5 << 680;
        // 4.1 has no exact binary form, so cutting the product down to whole milliseconds could
        // give 4279. The value has to be rounded.
        QTest::newRow("4.1 s, not 4.0999") << 4.1 << 4280;
        QTest::newRow("the maximum") << 60.0 << 60180;
        // 1e12 seconds in milliseconds does not fit an int, so the 60 s limit must apply before
        // the conversion.
        QTest::newRow("beyond the maximum") << 1e12 << 60180;
        QTest::newRow("negative") << -3.0 << 180;
    }

    void startDelay()
    {
        QFETCH(double, seconds);
        QFETCH(int, ms);
        QCOMPARE(CustomCaptureLauncher::startDelayMs(seconds), ms);
    }

    void acceptedDialogStoresThenStartsAfterTheDelay_data()
    {
        QTest::addColumn<Options>("options");
        QTest::addColumn<QRect>("region");
        QTest::newRow("no delay, left screen") << Options{-1200, 40, 640, 480, 0.0, true}
                                               << QRect(-1200, 40, 640, 480);
        QTest::newRow("half a second, crossing, unlocked") << Options{-300, 100, 900, 500, 0.5, false}
                                                           << QRect(-300, 100, 900, 500);
        QTest::newRow("clipped at the right") << Options{1800, 900, 500, 500, 0.0, true}
                                              << QRect(1800, 900, 120, 180);
    }

    void acceptedDialogStoresThenStartsAfterTheDelay()
    {
        QFETCH(Options, options);
        QFETCH(QRect, region);
        QObject context;
        auto started = std::make_shared<Started>();
        auto* dialog = new CustomCaptureDialog(kDesktop, nullptr);
        // The dialog deletes itself once closed, which is why it is made with new and not freed by
        // the test.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setOptions(options);
        CustomCaptureLauncher::startOnAccepted(dialog, kDesktop, &context,
                                               [started](const QRect& r, bool lock) {
                                                   ++started->calls;
                                                   started->region = r;
                                                   started->lock = lock;
                                               });
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("settingsPrimaryButton")), Qt::LeftButton);

        // Stored at once; the capture only after the dialog has gone.
        const Options stored = CustomCaptureLauncher::loadStoredOptions(QRect());
        // The region is stored as entered, not as clipped: the last row stores 500 × 500 while the
        // callback gets 120 × 180. An empty desktop passed to loadStoredOptions does not alter
        // stored values.
        QCOMPARE(QRect(stored.x, stored.y, stored.width, stored.height),
                 QRect(options.x, options.y, options.width, options.height));
        QCOMPARE(stored.delaySeconds, options.delaySeconds);
        // Even with no delay chosen the start waits 180 ms, so nothing has been called yet.
        // QTRY_COMPARE then runs the event loop until the call arrives.
        QCOMPARE(started->calls, 0);
        QTRY_COMPARE(started->calls, 1);
        QCOMPARE(started->region, region);
        QCOMPARE(started->lock, options.lockAspectRatio);
        QVERIFY(!visibleWarning());
    }

    void tooSmallRegionIsRefusedWithAWarning()
    {
        QObject context;
        auto started = std::make_shared<Started>();
        auto* dialog = new CustomCaptureDialog(kDesktop, nullptr);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Only 1920 - 1910 = 10 columns lie on the desktop, fewer than the 20 required.
        dialog->setOptions(Options{1910, 0, 500, 500, 0.0, false});
        CustomCaptureLauncher::startOnAccepted(dialog, kDesktop, &context,
                                               [started](const QRect&, bool) { ++started->calls; });
        dialog->accept();

        QTRY_VERIFY(visibleWarning());
        QMessageBox* warning = visibleWarning();
        QCOMPARE(warning->windowTitle(), QStringLiteral("自定义截图"));
        QCOMPARE(warning->text(), QStringLiteral("截图区域无效，请调整后重试。"));
        // Stored all the same, so the user finds the region again next time.
        QCOMPARE(CustomCaptureLauncher::loadStoredOptions(QRect()).x, 1910);
        // Twice the shortest start delay, 360 ms, so a start that was wrongly scheduled would have
        // shown up by now.
        QTest::qWait(2 * CustomCaptureLauncher::startDelayMs(0));
        QCOMPARE(started->calls, 0);
    }

    void cancelOrCloseReportsNothing_data()
    {
        // Object name of the button to click; an empty string stands for calling close() on the
        // dialog.
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel") << "settingsAccountSecondaryButton";
        QTest::newRow("title-bar close") << "settingsTitleCloseButton";
        QTest::newRow("window closed") << "";
    }

    void cancelOrCloseReportsNothing()
    {
        QFETCH(QString, how);
        QObject context;
        auto started = std::make_shared<Started>();
        auto* dialog = new CustomCaptureDialog(kDesktop, nullptr);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        const QPointer<CustomCaptureDialog> guard(dialog);
        dialog->setOptions(Options{100, 100, 640, 480});
        CustomCaptureLauncher::startOnAccepted(dialog, kDesktop, &context,
                                               [started](const QRect&, bool) { ++started->calls; });
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // Set up before the dialog is dismissed, since a spy records only what is emitted after
        // its creation.
        QSignalSpy rejected(dialog, &QDialog::rejected);
        if (how.isEmpty())
            dialog->close();
        else
            QTest::mouseClick(dialog->findChild<QPushButton*>(how), Qt::LeftButton);
        QCOMPARE(rejected.count(), 1);
        // Deletion happens through the event loop, so the guard turns null only after some
        // waiting.
        QTRY_VERIFY(!guard);

        QTest::qWait(2 * CustomCaptureLauncher::startDelayMs(0));
        QCOMPARE(started->calls, 0);
        QVERIFY(!visibleWarning());
        const QSettings file(screenshotSettingsPath(), QSettings::IniFormat);
        // Storing belongs to acceptance alone: a dismissed dialog leaves no trace in the settings.
        QVERIFY(!file.contains(QStringLiteral("customCapture/x")));
    }

    void noStartOnceTheContextIsGone()
    {
        auto context = std::make_unique<QObject>();
        auto started = std::make_shared<Started>();
        auto* dialog = new CustomCaptureDialog(kDesktop, nullptr);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        CustomCaptureLauncher::startOnAccepted(dialog, kDesktop, context.get(),
                                               [started](const QRect&, bool) { ++started->calls; });
        dialog->accept();
        // The context dies after acceptance but before the delay has passed. The pending start
        // must be dropped with it, or the callback would run for an owner that no longer exists.
        context.reset();
        QTest::qWait(2 * CustomCaptureLauncher::startDelayMs(0));
        QCOMPARE(started->calls, 0);
    }

private:
    std::unique_ptr<QTemporaryDir> m_appRoot;
};

// Two screens for every test: the offscreen platform reads them from a JSON file.
int main(int argc, char** argv)
{
    // Lives until main returns, so the file is there whenever the platform plugin reads it.
    QTemporaryDir configDir;
    const QString configPath = configDir.filePath(QStringLiteral("screens.json"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly))
        return 1;
    config.write(R"({"screens": [
        {"name": "primary", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "dpr": 1},
        {"name": "left", "x": -1280, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96, "dpr": 1}
    ]})");
    // Closing flushes the buffered text; the plugin would otherwise find an incomplete file.
    config.close();
    // QApplication chooses and loads its platform plugin while it is constructed, so this has to
    // come first. That is also why the test has its own main.
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QFile::encodeName(configPath));

    QApplication app(argc, argv);
    tst_CustomCaptureLauncher test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_CustomCaptureLauncher.moc"
