#include "CaptureOverlayFixture.h"
#include "GraphicsScene.h"
#include "GraphicsView.h"
#include "LongScreenshotWheelHook.h"
#include "LongScreenshotToolBarWidget.h"
#include "LongScreenshotWheelInjector_x11.h"
#include "SelectAreaRectItem.h"

#include <ScreenshotLanguage.h>
#include <platform/ScreenGrabber.h>
#include <platform/ScreenGrabberFactory.h>
#include <support/ScrollingPageWindow.h>
#include <support/X11TestMain.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>

namespace {

const QSize kDesktop(1024, 768);

QImage rgb(const QImage& image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

QImage inset(const QImage& image)
{
    return rgb(image.copy(2, 2, image.width() - 4, image.height() - 4));
}

} // namespace

// The long screenshot on a real X server, over a real window that scrolls a known page on the
// wheel: the overlay lets the window show and take the wheel, automatic scrolling reaches the
// end of the page through XTest, the wheel listener hears manual turns, and the stitched image
// is the page in one piece.
class tst_LongScreenshotX11 : public QObject
{
    Q_OBJECT

    static ScrollingPage::Options pageOptions(int header, int footer)
    {
        ScrollingPage::Options options;
        options.width = 420;
        options.viewportHeight = 420;
        // Twelve steps of two 60-pixel notches to the end; the test of the session covers a
        // last step shorter than the stitcher matches.
        options.contentHeight = 1440 + options.viewportHeight - header - footer;
        options.headerHeight = header;
        options.footerHeight = footer;
        return options;
    }

    // The window on screen, its pixels showing.
    static bool showPage(ScrollingPageWindow& window, QRect* area)
    {
        window.move(120, 90);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        const std::shared_ptr<ScreenGrabber> grabber = ScreenGrabberFactory::instance();
        return QTest::qWaitFor([&] {
            *area = QRect(window.mapToGlobal(QPoint(0, 0)), window.size());
            return rgb(grabber->grab(*area)) == rgb(window.page().frame(window.scroll()));
        }, 10000);
    }

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(screenshot_resources);
        QStandardPaths::setTestModeEnabled(true);
    }

    void autoScrollCapturesTheWholePage_data()
    {
        QTest::addColumn<int>("header");
        QTest::addColumn<int>("footer");
        QTest::newRow("plain page") << 0 << 0;
        QTest::newRow("fixed header and footer") << 36 << 28;
    }
    void autoScrollCapturesTheWholePage()
    {
        QFETCH(int, header);
        QFETCH(int, footer);
        ScrollingPageWindow window(pageOptions(header, footer), 60);
        QRect area;
        QVERIFY(showPage(window, &area));
        const ScrollingPage& page = window.page();

        CaptureOverlayFixture session(area);
        SelectAreaRectItem* item = session.item;
        QVERIFY(item);
        item->handleMainToolBarLongScreenshot(true);
        QVERIFY(longScreenshotWheelHookInstalled());
        const std::shared_ptr<ScreenGrabber> grabber = ScreenGrabberFactory::instance();
        // The window shows through the overlay over the selection.
        QVERIFY(QTest::qWaitFor([&] { return rgb(grabber->grab(area.adjusted(2, 2, -2, -2))) == inset(page.frame(0)); }));
        QCOMPARE(item->stitchService.parts.size(), 1);

        QTest::mouseClick(item->longAutoScrollButton, Qt::LeftButton);
        QVERIFY(item->longAutoScrollActive);
        QVERIFY(QTest::qWaitFor([&] { return !item->longAutoScrollActive; }, 90000));
        QCOMPARE(window.scroll(), page.maxScroll());
        QCOMPARE(item->longEndTipLabel->text(), ScreenshotLanguage::trSettings("ui.reachedBottom"));
        const QImage expected = inset(page.expectedLongImage(0, page.maxScroll()));
        // The tool bar and the preview are on screen, above the overlay.
        QWidget* bar = item->longScreenshotToolBar;
        QVERIFY(QTest::qWaitFor([&] {
            const QImage pixel = grabber->grab(QRect(bar->geometry().topLeft() + QPoint(3, bar->height() / 2), QSize(1, 1)));
            return !pixel.isNull() && (pixel.pixel(0, 0) & 0xffffff) == 0xffffff;
        }, 5000));
        QLabel* preview = item->longPreviewLabel;
        QVERIFY(QTest::qWaitFor([&] {
            const QRect shown(preview->mapToGlobal(QPoint(0, 0)), preview->size());
            return rgb(grabber->grab(shown)) == rgb(preview->grab().toImage());
        }, 5000));
        // For a look at the desktop as the user sees it at the end: the preview, the tool bar, the tip.
        if (const QString dir = qEnvironmentVariable("LM_TEST_ARTIFACTS"); !dir.isEmpty()) {
            QTest::qWait(1000);
            grabber->grab(QRect(QPoint(0, 0), kDesktop)).save(dir + QStringLiteral("/long-screenshot-%1.png").arg(QTest::currentDataTag()));
        }
        QCOMPARE(rgb(item->stitchService.stitchedImage), expected);

        item->handleMainToolBarCopy();
        QCOMPARE(rgb(QGuiApplication::clipboard()->image()), expected);
        QVERIFY(QTest::qWaitFor([&] { return session.ended == 1; }));
    }

    // Esc ends the capture whenever automatic scrolling does not run: the overlay lets the
    // pointer through to the window underneath, but it keeps the keyboard focus it had.
    void escEndsTheCapture_data()
    {
        QTest::addColumn<bool>("handScroll");
        QTest::newRow("right after entering the mode") << false;
        QTest::newRow("after scrolling by hand") << true;
    }
    void escEndsTheCapture()
    {
        QFETCH(bool, handScroll);
        ScrollingPageWindow window(pageOptions(0, 0), 60);
        QRect area;
        QVERIFY(showPage(window, &area));
        CaptureOverlayFixture session(area);
        SelectAreaRectItem* item = session.item;
        QVERIFY(QTest::qWaitFor([&] { return session.view->isActiveWindow(); }));
        item->handleMainToolBarLongScreenshot(true);
        const std::shared_ptr<ScreenGrabber> grabber = ScreenGrabberFactory::instance();
        QVERIFY(QTest::qWaitFor([&] { return rgb(grabber->grab(area.adjusted(2, 2, -2, -2))) == inset(window.page().frame(0)); }));
        if (handScroll) {
            QTest::qWait(500);
            XTestLongScreenshotWheelInjector wheel;
            QVERIFY(wheel.sendWheel(area.center(), -120));
            QVERIFY(QTest::qWaitFor([&] { return window.scroll() == 60; }));
            QVERIFY(QTest::qWaitFor([&] { return item->stitchService.parts.size() == 2; }, 5000));
            wheel.release();
        }
        QVERIFY(!item->longAutoScrollActive);

        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        QVERIFY(xdotool.waitForFinished(5000));
        QCOMPARE(xdotool.exitCode(), 0);
        QVERIFY(QTest::qWaitFor([&] { return session.ended == 1; }, 5000));
    }

    // Turns of the wheel that the overlay never sees reach the selection through the listener;
    // the snapshots they schedule stitch what the window scrolled.
    void manualWheelTurnsAreHeard()
    {
        ScrollingPageWindow window(pageOptions(0, 0), 60);
        QRect area;
        QVERIFY(showPage(window, &area));
        CaptureOverlayFixture session(area);
        SelectAreaRectItem* item = session.item;
        item->setLongScreenshotMode(true);

        // The window manager restacks the overlay and its windows as they appear; notches sent
        // before it is done may land on the overlay, which the user would not notice.
        QTest::qWait(500);
        XTestLongScreenshotWheelInjector wheel;
        for (int turn = 1; turn <= 3; ++turn) {
            QVERIFY(wheel.sendWheel(area.center(), -120));
            QVERIFY(wheel.sendWheel(area.center(), -120));
            QVERIFY(QTest::qWaitFor([&] { return window.scroll() == 120 * turn; }));
            QVERIFY(QTest::qWaitFor([&] {
                return item->stitchService.stitchedImage.height() == window.page().frameHeight() - 4 + 120 * turn;
            }, 5000));
            QCOMPARE(item->longLastScrollDelta, -120);
        }
        QCOMPARE(rgb(item->stitchService.stitchedImage), inset(window.page().expectedLongImage(0, 360)));
        wheel.release();

        item->setLongScreenshotMode(false);
        QVERIFY(!longScreenshotWheelHookInstalled());
        QVERIFY(!session.view->windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
        QVERIFY(session.view->mask().isEmpty());
    }

    // Without a compositor the overlay keeps nothing of the frozen desktop outside the selection
    // while the page scrolls: above the selection shows the page as it is now.
    void outsideTheSelectionShowsTheLiveScreen()
    {
        ScrollingPageWindow window(pageOptions(0, 0), 60);
        QRect area;
        QVERIFY(showPage(window, &area));
        // The page shows above and below the selection.
        const QRect selection = area.adjusted(0, 80, 0, -60);
        CaptureOverlayFixture session(selection);
        SelectAreaRectItem* item = session.item;
        item->setLongScreenshotMode(true);
        QTest::qWait(500);
        XTestLongScreenshotWheelInjector wheel;
        QVERIFY(wheel.sendWheel(selection.center(), -120));
        QVERIFY(QTest::qWaitFor([&] { return window.scroll() == 60; }));
        // The strip above the selection, clear of the size badge that sits just above it.
        const QRect above(area.topLeft(), QSize(area.width(), 40));
        const QImage live = rgb(window.page().frame(60)).copy(QRect(QPoint(0, 0), above.size()));
        const std::shared_ptr<ScreenGrabber> grabber = ScreenGrabberFactory::instance();
        QVERIFY(QTest::qWaitFor([&] { return rgb(grabber->grab(above)) == live; }, 5000));
        // Round the selection the frame's outer pixel row, in the frame's colour all round; the
        // row beyond it shows the screen as it is, nothing of the frozen start picture.
        const QImage ring = rgb(grabber->grab(selection.adjusted(-1, -1, 1, 1)));
        // (The corners are the pen's bevels.)
        for (int x = 1; x < ring.width() - 1; ++x) {
            for (const int y : {0, ring.height() - 1}) {
                QVERIFY2((ring.pixel(x, y) & 0xffffff) == 0x3388ff,
                         qPrintable(QStringLiteral("frame at %1,%2: %3").arg(x).arg(y).arg(ring.pixel(x, y), 8, 16)));
            }
        }
        for (int y = 1; y < ring.height() - 1; ++y) {
            for (const int x : {0, ring.width() - 1})
                QVERIFY2((ring.pixel(x, y) & 0xffffff) == 0x3388ff, qPrintable(QStringLiteral("frame at %1,%2").arg(x).arg(y)));
        }
        const QRect below(selection.left(), selection.bottom() + 2, selection.width(), 1);
        const QImage liveBelow = rgb(window.page().frame(60)).copy(below.translated(-area.topLeft()));
        QVERIFY(rgb(session.scene.desktopImage.copy(below)) != liveBelow); // the page did scroll there
        QCOMPARE(rgb(grabber->grab(below)), liveBelow);
        // LM_LONGSHOT_SHOT=<file.png> keeps the whole screen to look at.
        if (const QString shot = qEnvironmentVariable("LM_LONGSHOT_SHOT"); !shot.isEmpty())
            grabber->grab(QRect(QPoint(0, 0), kDesktop)).save(shot);
        wheel.release();
        item->setLongScreenshotMode(false);
    }
};

int main(int argc, char** argv)
{
    return X11TestMain::run<tst_LongScreenshotX11>(argc, argv, kDesktop.width(), kDesktop.height());
}

#include "tst_LongScreenshotX11.moc"
