/*
 * Takes one selection into long-screenshot mode and out again, injecting the same wheel notch in
 * each state. The item's longLastScrollDelta is the probe: it must take the injected value while
 * the hook is installed and stay at zero afterwards. Hook and target are read through free
 * functions, so the tests share that state.
 */
#include "CaptureSceneFixture.h"
#include "GraphicsScene.h"
#include "GraphicsView.h"
#include "LongScreenshotWheelHook.h"
#include "LongScreenshotWheelInjector_x11.h"
#include "SelectAreaRectItem.h"

#include <support/XvfbSession.h>

#include <QTest>

// The wheel listener and the XTest notches on a real X server: a notch sent anywhere reaches the
// selection in long-screenshot mode as a delta, and nothing is listening once the mode ends.
class tst_LongScreenshotWheelHook : public QObject
{
    Q_OBJECT

    XvfbSession m_x;

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        installFakeScreenGrabber(QGuiApplication::primaryScreen()->geometry().size());
        QVERIFY2(m_x.start(false), qPrintable(m_x.errorString()));
    }

    void notchReachesTheSelection_data()
    {
        QTest::addColumn<int>("delta");
        QTest::newRow("down") << -120;
        QTest::newRow("up") << 120;
    }
    void notchReachesTheSelection()
    {
        QFETCH(int, delta);
        GraphicsScene scene(nullptr, nullptr);
        scene.setSessionEndHandler([] {});
        scene.captureDesktop();
        GraphicsView view(&scene);
        view.setViewRect(scene.desktopRect);
        scene.applyPresetSelectionRect(QRectF(50, 50, 200, 200), false);
        SelectAreaRectItem* item = scene.selectAreaRectItem;
        item->setLongScreenshotMode(true);
        QVERIFY(longScreenshotWheelHookInstalled());
        QCOMPARE(longScreenshotWheelHookTarget(), item);

        XTestLongScreenshotWheelInjector injector;
        // The point lies inside the selection, which spans 50 to 250 on both axes.
        QVERIFY(injector.sendWheel(QPoint(100, 100), delta));
        QVERIFY(injector.isConnected());
        QVERIFY(QTest::qWaitFor([&] { return item->longLastScrollDelta == delta; }));
        injector.release();
        QVERIFY(!injector.isConnected());

        item->setLongScreenshotMode(false);
        QVERIFY(!longScreenshotWheelHookInstalled());
        QCOMPARE(longScreenshotWheelHookTarget(), nullptr);
        // Cleared because the first notch left the same delta here, which would hide whether a
        // second one arrived.
        item->longLastScrollDelta = 0;
        // The injector was released above, and sending must still succeed.
        QVERIFY(injector.sendWheel(QPoint(100, 100), delta));
        // An event that must not come cannot be waited for, so the test gives it a fixed time to
        // show up.
        QTest::qWait(200);
        QCOMPARE(item->longLastScrollDelta, 0);
        scene.prepareForSessionDestroy();
    }

    void removingTwiceIsHarmless()
    {
        removeLongScreenshotWheelHook();
        removeLongScreenshotWheelHook();
        QVERIFY(!longScreenshotWheelHookInstalled());
    }
};

QTEST_MAIN(tst_LongScreenshotWheelHook)
#include "tst_LongScreenshotWheelHook.moc"
