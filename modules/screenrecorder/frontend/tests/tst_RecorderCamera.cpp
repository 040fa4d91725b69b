// The camera picture-in-picture: its geometry, its painting onto frames, the camera window, the
// tool bar's camera menu, the camera preferences and the root object's camera flow, including a
// machine without any camera.

#include "RecorderCameraOverlayGeometry.h"
#include "RecorderCameraPipPainter.h"
#include "RecorderCameraPipWidget.h"
#include "RecorderIconFormatButton.h"
#include "RecorderPreferencesStore.h"
#include "RecorderToolBarWidget.h"
#include "RecorderWindowAdmin.h"

#include <RecorderCameraCapture.h>
#include <velkit/UiLanguage.h>

#include <QAction>
#include <QMediaDevices>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>


using Geometry = RecorderCameraOverlayGeometry;
using Shape = RecorderCameraShape;
using Preset = RecorderCameraSizePreset;

namespace {

// Finds a fixed menu entry by its object name, which makes those names a contract between the tool
// bar and these tests. An unknown name gives null, and the callers use the result without a check.
QAction* action(QMenu* menu, const char* name)
{
    return menu->findChild<QAction*>(QLatin1String(name));
}

// Tells camera devices from the fixed entries by their empty object name. A device entry that was
// given a name would no longer be counted here.
QList<QAction*> deviceEntries(QMenu* menu)
{
    QList<QAction*> entries;
    for (QAction* a : menu->actions())
        if (!a->isSeparator() && a->objectName().isEmpty())
            entries.append(a);
    return entries;
}

// A picture whose two halves differ, so that mirroring shows. Columns below width / 2 take `left`:
// at 64 x 48 these are 0 to 31, and 32 to 63 keep `right`.
QImage halves(const QSize& size, const QColor& left, const QColor& right)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(right);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width() / 2; ++x)
            image.setPixelColor(x, y, left);
    return image;
}

// Start options with only the region set; the other fields keep their defaults. The painter tests
// have a local variable of the same name, which hides this helper there.
RecorderController::StartOptions options(const QRect& region)
{
    RecorderController::StartOptions o;
    o.region = region;
    return o;
}

// Compares channel by channel, limits included, and ignores alpha. The tolerance absorbs what
// scaling and blending do to a colour.
bool near(const QColor& a, const QColor& b, int tolerance = 12)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

// The tests go from pure geometry through the painter and single widgets up to the root object, so
// a wrong size rule fails in the early cases before it shows up as a wrong window position. Sizes
// and places are compared as exact pixels; painted colours mostly with a tolerance.
class tst_RecorderCamera : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

    // Asks QSettings for the file name instead of composing it, so the tests plant and read the
    // file the preferences store uses, wherever the settings folder is.
    static QString preferencesPath()
    {
        return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Opalyn"),
                         QStringLiteral("ScreenRecorder"))
            .fileName();
    }

private slots:
    // Points the settings at the temporary folder before a test builds a store or a window;
    // otherwise the cases would read and overwrite the user's own preferences. Inherited fake
    // modes are dropped because a fake camera would change what the no-camera case sees.
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", m_home.filePath("config").toUtf8());
        qunsetenv("OPALYN_RECORDER_FAKE_CAMERA");
        qunsetenv("OPALYN_RECORDER_FAKE_CAPTURE");
    }
    // Runs before each case and each data row. The file is removed because earlier cases save
    // choices into it, and the variable is cleared again because a failed check returns before the
    // clean-up at the end of its test.
    void init()
    {
        QFile::remove(preferencesPath());
        qunsetenv("OPALYN_RECORDER_FAKE_CAMERA");
    }

    // The expected heights fit 22, 33 and 45 percent of the selection's short side, with the width
    // at 4:3. For 1920x1080, small is 1080 x 0.22 = 237.6, so 238, and 238 x 4 / 3 gives 317;
    // large is 486 and 648. Medium would be 356 but stops at 240.
    void presetSizes_data()
    {
        QTest::addColumn<QRect>("selection");
        QTest::addColumn<QSize>("rectSmall");
        QTest::addColumn<QSize>("rectMedium");
        QTest::addColumn<QSize>("rectLarge");
        QTest::addColumn<int>("circleSmall");
        QTest::newRow("1920x1080") << QRect(0, 0, 1920, 1080) << QSize(317, 238) << QSize(320, 240) << QSize(648, 486)
                                   << 238;
        QTest::newRow("1280x720") << QRect(0, 0, 1280, 720) << QSize(211, 158) << QSize(317, 238) << QSize(432, 324)
                                  << 158;
        QTest::newRow("2560x1440: small above the medium cap")
            << QRect(0, 0, 2560, 1440) << QSize(423, 317) << QSize(320, 240) << QSize(864, 648) << 317;
        // On 200 pixels small (44) and medium (66) are both raised to 80, while large is already
        // 90.
        QTest::newRow("300x200: the 80-pixel minimum") << QRect(0, 0, 300, 200) << QSize(107, 80) << QSize(107, 80)
                                                       << QSize(120, 90) << 80;
        // The limit of half the short side wins over the 80-pixel minimum: 60 / 2 = 30, so the
        // three presets come out the same.
        QTest::newRow("100x60: half the short side") << QRect(0, 0, 100, 60) << QSize(40, 30) << QSize(40, 30)
                                                     << QSize(40, 30) << 30;
    }
    void presetSizes()
    {
        QFETCH(QRect, selection);
        QFETCH(QSize, rectSmall);
        QFETCH(QSize, rectMedium);
        QFETCH(QSize, rectLarge);
        QFETCH(int, circleSmall);
        QCOMPARE(Geometry::presetSize(selection, Shape::Rectangle, Preset::Small), rectSmall);
        QCOMPARE(Geometry::presetSize(selection, Shape::Rectangle, Preset::Medium), rectMedium);
        QCOMPARE(Geometry::presetSize(selection, Shape::Rectangle, Preset::Large), rectLarge);
        // A circle is a square of the rectangle's height, without the 4:3 widening.
        QCOMPARE(Geometry::presetSize(selection, Shape::Circle, Preset::Small), QSize(circleSmall, circleSmall));
    }

    // The rows fit 12 percent of the shorter side, held between 4 and 16: 80 gives 9.6, 240 would
    // give 28.8 and is capped, 30 would give 3.6 and is raised. An empty size still gets the lower
    // limit.
    void cornerRadius_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("radius");
        QTest::newRow("320x240: capped") << QSize(320, 240) << 16.0;
        QTest::newRow("107x80") << QSize(107, 80) << 9.6;
        QTest::newRow("30 px: floor") << QSize(30, 30) << 4.0;
        QTest::newRow("empty") << QSize(0, 0) << 4.0;
    }
    void cornerRadius()
    {
        QFETCH(QSize, size);
        QFETCH(double, radius);
        QCOMPARE(Geometry::rectCornerRadius(size), radius);
    }

    // Corners count 0 top left, 1 top right, 2 bottom left, 3 bottom right.
    void placement_data()
    {
        QTest::addColumn<int>("corner");
        QTest::addColumn<QRect>("expected");
        const QRect s(0, 0, 1920, 1080);
        // Left is 1920 - 16 - 320 = 1584 and top 1080 - 16 - 240 = 824. QRect's two-point form
        // includes its last pixel, hence 1903 and 1063 rather than 1904 and 1064.
        QTest::newRow("bottom right, 16 px clear") << 3 << QRect(QPoint(1584, 824), QPoint(1903, 1063));
        QTest::newRow("top left") << 0 << QRect(16, 16, 320, 240);
        QTest::newRow("top right") << 1 << QRect(1584, 16, 320, 240);
        QTest::newRow("bottom left") << 2 << QRect(16, 824, 320, 240);
        // The geometry function itself falls back to top left for an unknown corner. The camera
        // window, tool bar and preferences turn such values into 3 before they get here.
        QTest::newRow("past 3: top left") << 5 << QRect(16, 16, 320, 240);
    }
    void placement()
    {
        QFETCH(int, corner);
        QFETCH(QRect, expected);
        QCOMPARE(Geometry::anchoredRect(QRect(0, 0, 1920, 1080), QSize(320, 240), corner), expected);
    }

    void freePositionAndRatioAreRestored()
    {
        RecorderCameraLayout layout;
        layout.shape = Shape::Circle;
        // Anchor -1 means a free position, kept as fractions of the selection: 100 + 0.5 x 1000 =
        // 600 and 100 + 0.25 x 800 = 300.
        layout.cornerAnchor = -1;
        layout.normX = 0.5;
        layout.normY = 0.25;
        const QRect selection(100, 100, 1000, 800);
        const QRect pip = Geometry::restoreRect(selection, layout);
        QCOMPARE(pip.topLeft(), QPoint(600, 300));
        layout.cornerAnchor = 3;
        // The value after Large (2) takes the size from `sizeRatio` instead of a preset: 0.2 of
        // the short side 800 is 160.
        layout.sizePreset = Preset(3);
        layout.sizeRatio = 0.2;
        QCOMPARE(Geometry::restoreRect(selection, layout).size(), QSize(160, 160));
        // Small is 238 and medium 240 here, so 250 is nearest to medium by 10 pixels against 12.
        QCOMPARE(Geometry::nearestPreset(QRect(0, 0, 250, 250), QRect(0, 0, 1920, 1080), Shape::Circle),
                 Preset::Medium);
    }

    void menuTextAndCroppedFrame()
    {
        QCOMPARE(Geometry::presetMenuText("Small", QRect(0, 0, 1920, 1080), Shape::Rectangle, Preset::Small),
                 QStringLiteral("Small 317×238"));
        // Without a selection there is no size to name, so the label stays bare.
        QCOMPARE(Geometry::presetMenuText("Small", QRect(), Shape::Rectangle, Preset::Small), QStringLiteral("Small"));
        // The frame is twice the selection's size, so the offset (50, 20) and the size 40 x 30
        // both double. The second rectangle ends left of and above the selection, and a null
        // rectangle says there is nothing to paint.
        const QRect selection(100, 100, 200, 100);
        QCOMPARE(Geometry::pipRectInCroppedFrame(QSize(400, 200), QRect(150, 120, 40, 30), selection),
                 QRect(100, 40, 80, 60));
        QVERIFY(Geometry::pipRectInCroppedFrame(QSize(400, 200), QRect(0, 0, 40, 30), selection).isNull());
    }

    void paintsThePictureMirroredInsideItsShape()
    {
        QImage frame(QSize(200, 100), QImage::Format_RGB32);
        frame.fill(Qt::black);
        const QImage camera = halves(QSize(64, 48), Qt::red, Qt::blue);
        RecorderCameraPipPaintOptions options;
        options.shape = Shape::Rectangle;
        options.border = false;
        options.mirror = true;
        // The picture covers columns 20 to 99. Columns 30 and 90 lie well inside its two halves,
        // away from the blended seam, and 150 lies outside it.
        RecorderCameraPipPainter::paint(&frame, QRect(20, 10, 80, 60), camera, options);
        // Mirrored: the camera's left (red) is on the right.
        QVERIFY(near(frame.pixelColor(30, 40), Qt::blue));
        QVERIFY(near(frame.pixelColor(90, 40), Qt::red));
        QCOMPARE(frame.pixelColor(150, 40), QColor(Qt::black));

        options.mirror = false;
        options.shape = Shape::Circle;
        // Painted over the untouched right half of the frame, so the black at (101, 1) shows the
        // circle's clipping: that point is inside the rectangle but about 69 pixels from a centre
        // whose radius is 50.
        RecorderCameraPipPainter::paint(&frame, QRect(100, 0, 100, 100), camera, options);
        QVERIFY(near(frame.pixelColor(120, 50), Qt::red));
        QCOMPARE(frame.pixelColor(101, 1), QColor(Qt::black)); // outside the circle
    }

    void unavailableStateNeverShowsAStalePicture_data()
    {
        QTest::addColumn<bool>("nullFrame");
        QTest::newRow("no frame yet") << true;
        QTest::newRow("camera failed") << false;
    }
    void unavailableStateNeverShowsAStalePicture()
    {
        QFETCH(bool, nullFrame);
        QImage frame(QSize(320, 240), QImage::Format_RGB32);
        frame.fill(Qt::black);
        RecorderCameraPipPaintOptions options;
        options.shape = Shape::Rectangle;
        options.border = false;
        // The two rows reach the same state by different ways: a null picture with the flag off,
        // or a valid picture with the flag on. The all-red picture makes any leak visible.
        options.unavailable = !nullFrame;
        const QImage camera = nullFrame ? QImage() : halves(QSize(64, 48), Qt::red, Qt::red);
        RecorderCameraPipPainter::paint(&frame, QRect(0, 0, 320, 240), camera, options);
        // The dark fill (RGBA 30, 41, 59 at 230 over black), no red anywhere.
        QVERIFY(near(frame.pixelColor(20, 20), QColor(27, 37, 53), 3));
        bool text = false;
        for (int x = 0; x < 320; ++x) {
            const QColor c = frame.pixelColor(x, 120);
            QVERIFY(!(c.red() > 150 && c.green() < 80));
            text = text || c.lightness() > 150;
        }
        QVERIFY(text); // the white "camera unavailable" text across the middle

        // A picture one pixel wide is skipped altogether: not even the dark fill reaches (2, 5),
        // which lies inside its rectangle.
        QImage thin(QSize(10, 10), QImage::Format_RGB32);
        thin.fill(Qt::black);
        RecorderCameraPipPainter::paint(&thin, QRect(2, 2, 1, 8), QImage(), options);
        QCOMPARE(thin.pixelColor(2, 5), QColor(Qt::black));
    }

    void cameraWindowFollowsChoicesAndSelection()
    {
        RecorderCameraPipWidget pip;
        int notified = 0;
        pip.setLayoutChangedHandler([&notified] { ++notified; });
        const QRect selection(0, 0, 1920, 1080);
        RecorderCameraLayout layout;
        layout.shape = Shape::Rectangle;
        layout.sizePreset = Preset::Large;
        pip.setSelectionRectGlobal(selection);
        pip.setLayoutState(layout);
        QCOMPARE(pip.geometry().size(), QSize(648, 486));
        // Setting up the selection and layout may notify too; resetting the count leaves only what
        // setShape causes.
        notified = 0;
        pip.setShape(Shape::Circle);
        // A new shape puts the size back to Medium, so the Large chosen before is gone, and the
        // whole change is reported once.
        QCOMPARE(pip.layoutState().sizePreset, Preset::Medium);
        QCOMPARE(pip.geometry(), QRect(QPoint(1664, 824), QSize(240, 240)));
        QCOMPARE(notified, 1);
        // The window takes neither an unknown corner nor -1 from this setter; both end at bottom
        // right.
        pip.setCornerAnchor(7);
        QCOMPARE(pip.layoutState().cornerAnchor, 3);
        pip.setCornerAnchor(-1);
        QCOMPARE(pip.geometry().bottomRight(), QPoint(1903, 1063));
        // A smaller selection keeps the corner and takes the preset's size there.
        pip.setSelectionRectGlobal(QRect(100, 100, 120, 100));
        // A third of 100 is below the 80-pixel minimum, which half the short side then limits to
        // 50. The point (219, 199) is the selection's last pixel, and the 16-pixel margin is taken
        // from there.
        QCOMPARE(pip.geometry().size(), QSize(50, 50));
        QCOMPARE(pip.geometry().bottomRight(), QPoint(219, 199) - QPoint(16, 16));
    }

    void toolBarCameraMenu()
    {
        RecorderToolBarWidget bar;
        QMenu* menu = bar.cameraMenu();
        QVERIFY(menu);
        // Without a camera the button cannot open the menu and says so.
        QVERIFY(!bar.cameraButton()->isInteractionEnabled());
        QCOMPARE(bar.cameraButton()->toolTip(), UiLanguage::tr("recorder.cameraNone"));
        bar.setCameraAvailable(true);
        QVERIFY(bar.cameraButton()->isInteractionEnabled());
        // With a camera present but switched off, only switching on is offered; shape entries
        // follow once the camera is on.
        QVERIFY(!action(menu, "recorderCameraRectAction")->isEnabled());
        QVERIFY(action(menu, "recorderCameraOnAction")->isEnabled());

        QSignalSpy enabled(&bar, &RecorderToolBarWidget::cameraEnabledChanged);
        QSignalSpy shape(&bar, &RecorderToolBarWidget::cameraShapeChanged);
        QSignalSpy size(&bar, &RecorderToolBarWidget::cameraSizePresetChanged);
        action(menu, "recorderCameraOnAction")->trigger();
        QCOMPARE(enabled.count(), 1);
        QVERIFY(bar.cameraEnabled());
        QVERIFY(action(menu, "recorderCameraRectAction")->isEnabled());
        action(menu, "recorderCameraLargeAction")->trigger();
        QCOMPARE(bar.cameraSizePreset(), Preset::Large);
        // Choosing Large has already been reported, so the spy is emptied to count only the size
        // change that comes with the new shape.
        size.clear();
        action(menu, "recorderCameraRectAction")->trigger();
        QCOMPARE(shape.count(), 1);
        QCOMPARE(shape.at(0).at(0).value<RecorderCameraShape>(), Shape::Rectangle);
        QCOMPARE(size.count(), 1);
        QCOMPARE(size.at(0).at(0).value<RecorderCameraSizePreset>(), Preset::Medium);

        // The free-position value has no place in the menu and becomes bottom right.
        bar.setCameraCorner(-1);
        QCOMPARE(bar.cameraCorner(), 3);
        // The region's size feeds the size labels. The shape is a rectangle by now, hence 317×238
        // and not a circle's 238×238.
        bar.setRegionSize(QSize(1920, 1080));
        QCOMPARE(action(menu, "recorderCameraSmallAction")->text(),
                 UiLanguage::tr("recorder.sizeSmall") + QStringLiteral(" 317×238"));

        // With one camera there is nothing to choose, so no device entries are listed. With two,
        // an id that is no longer present falls back to the first device.
        bar.setCameraDevices({{"a", "Camera A"}}, "a");
        QVERIFY(deviceEntries(menu).isEmpty());
        bar.setCameraDevices({{"a", "Camera A"}, {"b", "Camera B"}}, "gone");
        QCOMPARE(deviceEntries(menu).size(), 2);
        QCOMPARE(bar.cameraDeviceId(), QByteArray("a"));
        // Locking the device switch keeps the entries listed but disabled.
        bar.setCameraDeviceSwitchEnabled(false);
        QVERIFY(!deviceEntries(menu).at(1)->isEnabled());
        bar.setCaptureControlsEnabled(false);
        // Disabling the capture controls leaves the camera button usable.
        QVERIFY(bar.cameraButton()->isInteractionEnabled());
    }

    // An empty string or a corner of -100 means the key is not written, which tests the defaults.
    // The expected numbers are the enum values: shape 0 rectangle, 1 circle; size 0 small, 1
    // medium, 2 large.
    void cameraPreferences_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QString>("size");
        QTest::addColumn<int>("corner");
        QTest::addColumn<int>("expectedShape");
        QTest::addColumn<int>("expectedSize");
        QTest::addColumn<int>("expectedCorner");
        QTest::newRow("defaults") << QString() << QString() << -100 << 1 << 1 << 3;
        QTest::newRow("rect, small, top right") << "rect" << "small" << 1 << 0 << 0 << 1;
        QTest::newRow("unknown words: circle, medium") << "square" << "huge" << 2 << 1 << 1 << 2;
        QTest::newRow("corner 9") << "circle" << "large" << 9 << 1 << 2 << 3;
        QTest::newRow("corner -1") << "circle" << "large" << -1 << 1 << 2 << 3;
    }
    void cameraPreferences()
    {
        QFETCH(QString, shape);
        QFETCH(QString, size);
        QFETCH(int, corner);
        QFETCH(int, expectedShape);
        QFETCH(int, expectedSize);
        QFETCH(int, expectedCorner);
        {
            // The block ends this QSettings before the store loads, and its destructor writes the
            // planted values out to the file.
            QSettings settings(preferencesPath(), QSettings::IniFormat);
            if (!shape.isEmpty())
                settings.setValue("camera/shape", shape);
            if (!size.isEmpty())
                settings.setValue("camera/sizePreset", size);
            if (corner != -100)
                settings.setValue("camera/cornerAnchor", corner);
        }
        RecorderPreferencesStore store;
        RecorderToolBarWidget bar;
        RecorderCameraLayout layout;
        // Starts at the opposite of the default, so the check below proves that loading sets the
        // mirror itself.
        layout.mirror = false;
        store.loadCameraSettings(&bar, &layout);
        QCOMPARE(int(bar.cameraShape()), expectedShape);
        QCOMPARE(int(bar.cameraSizePreset()), expectedSize);
        QCOMPARE(bar.cameraCorner(), expectedCorner);
        QCOMPARE(int(layout.shape), expectedShape);
        QVERIFY(layout.mirror);
        QVERIFY(!bar.cameraEnabled());

        // Switched on after loading, so the saved value must come from the bar and not from the
        // file.
        bar.setCameraEnabled(true);
        store.saveCameraSettings(&bar, layout);
        QSettings settings(preferencesPath(), QSettings::IniFormat);
        QCOMPARE(settings.value("camera/enabled").toBool(), true);
        QCOMPARE(settings.value("camera/shape").toString(),
                 expectedShape == 1 ? QStringLiteral("circle") : QStringLiteral("rect"));
        // The rows all use a preset size and a corner, so the keys for a free ratio and a free
        // position are left out.
        QVERIFY(!settings.contains("camera/sizeRatio"));
        QVERIFY(!settings.contains("camera/normX"));
    }

    // No camera on this machine: the window still shows, with the unavailable state, and the
    // tool bar says there is no camera. A real device cannot be exercised here.
    void withoutACameraThePictureSaysSo()
    {
        // A real camera would make the unavailable state depend on the machine, so the case is
        // skipped there.
        if (!QMediaDevices::videoInputs().isEmpty())
            QSKIP("this machine has a camera");
        {
            QSettings settings(preferencesPath(), QSettings::IniFormat);
            settings.setValue("camera/enabled", true);
        }
        RecorderWindowAdmin admin(nullptr);
        admin.openVelkitAwaitingStart(options(QRect(100, 100, 640, 360)));
        RecorderToolBarWidget* bar = admin.toolBar();
        QVERIFY(bar);
        QVERIFY(!bar->isCameraAvailable());
        QCOMPARE(bar->cameraButton()->toolTip(), UiLanguage::tr("recorder.cameraNone"));
        // Switched on from an earlier session: the menu stays reachable to switch it off.
        QVERIFY(bar->cameraButton()->isInteractionEnabled());
        // The saved choice still opens the window, which shows that the camera is unavailable.
        QVERIFY(admin.cameraPip());
        QVERIFY(admin.cameraPip()->isUnavailable());
        QVERIFY(admin.cameraPip()->isVisible());
        // The defaults apply: a medium circle at bottom right. 360 x 0.33 = 118.8 gives 119, which
        // puts the window at (605, 325).
        QCOMPARE(admin.cameraPip()->geometry(), QRect(QPoint(100 + 640 - 16 - 119, 100 + 360 - 16 - 119), QSize(119, 119)));
        // The controller must hold the same global rectangle as the window, or the two would
        // disagree on where the picture belongs.
        QCOMPARE(admin.controller()->cameraPipRect(), admin.cameraPip()->geometry());
        action(bar->cameraMenu(), "recorderCameraOffAction")->trigger();
        QVERIFY(!admin.cameraPip());
        QVERIFY(!admin.controller()->cameraPipEnabled());
        // Once it is off, the menu has nothing left to switch, so the button is locked as on any
        // machine without a camera.
        QVERIFY(!bar->cameraButton()->isInteractionEnabled());
    }

    void fakeCameraModeListsTheTestCamera()
    {
        // Set before the root object is built and opened, so that the device list it shows already
        // holds the test camera.
        qputenv("OPALYN_RECORDER_FAKE_CAMERA", "1");
        RecorderWindowAdmin admin(nullptr);
        admin.openVelkitAwaitingStart(options(QRect(0, 0, 640, 360)));
        RecorderToolBarWidget* bar = admin.toolBar();
        QVERIFY(bar->isCameraAvailable());
        QCOMPARE(bar->cameraDeviceId(), QByteArray("fake"));
        // The preferences file was removed before the case, so the camera starts switched off
        // although one is available.
        QVERIFY(!admin.cameraPip());
        action(bar->cameraMenu(), "recorderCameraOnAction")->trigger();
        QVERIFY(admin.cameraPip());
        // Frames arrive through the event loop, so the window may first show as unavailable; the
        // wait ends with the first usable picture or after 3 seconds.
        QVERIFY(QTest::qWaitFor([&admin] { return !admin.cameraPip()->isUnavailable(); }, 3000));
        action(bar->cameraMenu(), "recorderCameraRectAction")->trigger();
        QCOMPARE(bar->cameraSizePreset(), Preset::Medium);
        // The medium height for 360 is 119, and 119 x 4 / 3 rounds to 159.
        QCOMPARE(admin.cameraPip()->geometry().size(), QSize(159, 119));
        // Closing the overlay also takes the camera window down, yet the saved choice stays
        // switched on for the next session.
        admin.destroyRecordingOverlay("test", true);
        QVERIFY(!admin.cameraPip());
        QSettings settings(preferencesPath(), QSettings::IniFormat);
        QCOMPARE(settings.value("camera/shape").toString(), QStringLiteral("rect"));
        QCOMPARE(settings.value("camera/enabled").toBool(), true);
        qunsetenv("OPALYN_RECORDER_FAKE_CAMERA");
    }

    void emptySelectionStartsNoCamera()
    {
        qputenv("OPALYN_RECORDER_FAKE_CAMERA", "1");
        RecorderWindowAdmin admin(nullptr);
        admin.openVelkitAwaitingStart(options(QRect(0, 0, 640, 360)));
        admin.onRecorderSelectionRegionEdited(QRect());
        // Must come before the trigger. The text has to match exactly, and Qt Test fails the case
        // if the warning never appears, so this line is a check as well.
        QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] startCameraPip skipped: empty region");
        action(admin.toolBar()->cameraMenu(), "recorderCameraOnAction")->trigger();
        QVERIFY(!admin.cameraPip());
        // The capture is checked too: a camera running without a window would go unnoticed.
        QVERIFY(!admin.cameraCapture());
        qunsetenv("OPALYN_RECORDER_FAKE_CAMERA");
    }
};

// The cases create real widgets, which need the QApplication that this macro provides.
QTEST_MAIN(tst_RecorderCamera)
#include "tst_RecorderCamera.moc"
