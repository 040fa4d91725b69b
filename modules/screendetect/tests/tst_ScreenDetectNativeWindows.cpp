/*
 * Checks which native window is found under a point, and how it becomes a scored candidate in
 * scene coordinates. Most cases build the same fake desktop, where windows added earlier lie above
 * those added later. The hit test and the candidate rules get that fake directly, while the fast
 * hover cases install it in the factory, from which the detection takes its window system. Data
 * rows pair a point or a window with the expected outcome.
 */
#include "ScreenDetectNativeWindows.h"

#include <platform/NativeWindowSystemFactory.h>
#include <platform/fake/FakeNativeWindowSystem.h>

#include <QTest>

namespace {

using W = FakeNativeWindowSystem::Window;

// The frame is the visible part of a window where that differs from its rect; nullopt leaves it
// unset.
W win(quint64 id, quint64 parent, const QRect& rect, const QString& className, bool visible = true,
      std::optional<QRect> frame = std::nullopt, bool cloaked = false)
{
    W w;
    w.id = id;
    w.parent = parent;
    w.rect = rect;
    w.frameBounds = frame;
    w.className = className;
    w.visible = visible;
    w.cloaked = cloaked;
    return w;
}

constexpr quint64 kOverlay = 1;
constexpr quint64 kOverlayChild = 2;
constexpr quint64 kBrowser = 10;
constexpr quint64 kBrowserButton = 11;
constexpr quint64 kEditor = 20;
constexpr quint64 kCloaked = 30;
constexpr quint64 kTray = 40;
constexpr quint64 kSecondTray = 41;
constexpr quint64 kShadowed = 50;
constexpr quint64 kDesktop = 90;

// A desktop of 1920 x 1080 with the capture overlay on top of everything.
std::shared_ptr<FakeNativeWindowSystem> desktopWithOverlay(bool overlayShown)
{
    // The order of the addWindow calls is the stacking order, top first. Moving a line changes
    // which window wins where two overlap.
    auto s = std::make_shared<FakeNativeWindowSystem>();
    s->addWindow(win(kOverlay, 0, QRect(0, 0, 1920, 1080), QStringLiteral("Qt-overlay"), overlayShown));
    s->addWindow(win(kOverlayChild, kOverlay, QRect(0, 0, 200, 200), QStringLiteral("Qt-child"), overlayShown));
    s->addWindow(win(kTray, 0, QRect(0, 1040, 1920, 40), QStringLiteral("Shell_TrayWnd")));
    s->addWindow(win(kSecondTray, 0, QRect(1900, 0, 20, 1000), QStringLiteral("Shell_SecondaryTrayWnd")));
    // Lies below the editor, whose last row is y = 899, so at (1400, 950) just this window and the
    // desktop background are left.
    s->addWindow(win(kCloaked, 0, QRect(1300, 920, 300, 100), QStringLiteral("Other"), true, std::nullopt, true));
    // The rect is 20 units larger than the frame on each side, like a window that draws its own
    // shadow.
    s->addWindow(win(kShadowed, 0, QRect(1400, 100, 200, 200), QStringLiteral("Csd"), true, QRect(1420, 120, 160, 160)));
    s->addWindow(win(kBrowser, 0, QRect(100, 80, 600, 400), QStringLiteral("Browser")));
    s->addWindow(win(kBrowserButton, kBrowser, QRect(150, 100, 80, 30), QStringLiteral("Button")));
    s->addWindow(win(kEditor, 0, QRect(400, 300, 900, 600), QStringLiteral("Editor")));
    // The desktop background covers the whole screen, so without a rule against it a point on bare
    // desktop would hit this window.
    s->addWindow(win(kDesktop, 0, QRect(0, 0, 1920, 1080), QStringLiteral("Progman")));
    return s;
}

} // namespace

class tst_ScreenDetectNativeWindows : public QObject
{
    Q_OBJECT
private slots:
    // The installed system is shared by the whole process; taking it out after each case keeps one
    // desktop from leaking into the next.
    void cleanup() { NativeWindowSystemFactory::install(nullptr); }

    void hitTest_data()
    {
        QTest::addColumn<bool>("overlayShown");
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<quint64>("window");
        // The editor starts at x = 400, so the browser is the one ordinary window here once the
        // overlay is left out.
        QTest::newRow("over the overlay, above a browser") << true << QPoint(300, 300) << kBrowser;
        // The point is inside the button (150 to 229, 100 to 129), yet the answer is the top-level
        // window that owns it.
        QTest::newRow("child control without overlay") << false << QPoint(160, 110) << kBrowser;
        // Both the browser (x 100 to 699, y 80 to 479) and the editor (x 400 to 1299, y 300 to
        // 899) contain this point; the browser was added first.
        QTest::newRow("overlapping windows: the upper one") << true << QPoint(500, 350) << kBrowser;
        QTest::newRow("lower window where the upper is not") << true << QPoint(1000, 700) << kEditor;
        QTest::newRow("primary taskbar under the overlay") << true << QPoint(10, 1050) << kTray;
        QTest::newRow("secondary taskbar") << true << QPoint(1910, 10) << kSecondTray;
        QTest::newRow("bare desktop") << true << QPoint(1700, 700) << quint64(0);
        QTest::newRow("cloaked window is skipped") << true << QPoint(1400, 950) << quint64(0);
        // Inside the rect, which starts at (1400, 100), but outside the frame, which starts at
        // (1420, 120). The frame decides, and the search then ends at the desktop background with
        // 0.
        QTest::newRow("outside the visible frame") << true << QPoint(1405, 105) << quint64(0);
        QTest::newRow("inside the visible frame") << true << QPoint(1500, 200) << kShadowed;
    }
    void hitTest()
    {
        QFETCH(bool, overlayShown);
        auto system = desktopWithOverlay(overlayShown);
        // The overlay is named by a child window as well: its whole tree goes.
        QFETCH(QPoint, point);
        const quint64 hit = ScreenDetectNativeWindows::nativeWindowAtPointExcludingOverlay(
            *system, point, {kOverlayChild});
        QFETCH(quint64, window);
        QCOMPARE(hit, window);
    }

    void candidateRules_data()
    {
        QTest::addColumn<quint64>("window");
        QTest::addColumn<bool>("candidate");
        QTest::newRow("plain window") << kBrowser << true;
        // The excluded list holds just the parent, so the rule has to climb from the child to its
        // root.
        QTest::newRow("child of an excluded window") << kOverlayChild << false;
        QTest::newRow("desktop background") << kDesktop << false;
        QTest::newRow("cloaked") << kCloaked << false;
        // An id that the window system does not know is turned down as well.
        QTest::newRow("unknown window") << quint64(999) << false;
    }
    void candidateRules()
    {
        auto system = desktopWithOverlay(true);
        QFETCH(quint64, window);
        QFETCH(bool, candidate);
        QCOMPARE(ScreenDetectNativeWindows::isCandidateNativeWindow(*system, window, {kOverlay}), candidate);
    }

    void minimisedWindowIsNoCandidate()
    {
        auto system = desktopWithOverlay(true);
        W browser = system->window(kBrowser);
        browser.minimized = true;
        // Adding a window under an id already in use has to replace the old entry; otherwise the
        // unminimised browser would still be hit instead of the editor below it.
        system->addWindow(browser);
        QCOMPARE(ScreenDetectNativeWindows::nativeWindowAtPointExcludingOverlay(*system, QPoint(500, 350), {kOverlay}),
                 kEditor);
    }

    void fastHover_data()
    {
        QTest::addColumn<quint64>("requestSession");
        QTest::addColumn<QRect>("requestBounds");
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<QList<QRectF>>("rects");
        QTest::addColumn<QList<double>>("scores");
        QTest::addColumn<quint64>("window");
        const QRect desktop(0, 0, 1920, 1080);
        // The request belongs to the running session, so its null bounds do not matter. The
        // session screen has scale 1.5: 600 x 400 at (100, 80) becomes 400 x 266.67 at (66.67,
        // 53.33). The score stays 60.74, because window and screen shrink alike.
        QTest::newRow("browser, session screens at 1.5")
            << quint64(1) << QRect() << QPoint(300, 300) << QList<QRectF>{QRectF(66.6667, 53.3333, 400, 266.6667)}
            << QList<double>{70 - 80.0 * (400 * 800.0 / 3) / (1280 * 720)} << kBrowser;
        // Session 9 is not the running session 1, so the bounds of the request apply and the rect
        // is not scaled.
        QTest::newRow("another session: own bounds, 1:1") << quint64(9) << desktop << QPoint(300, 300)
                                                          << QList<QRectF>{QRectF(100, 80, 600, 400)}
                                                          << QList<double>{70 - 80.0 * 240000 / (1920 * 1080)} << kBrowser;
        // With neither a matching session nor bounds of its own the request gets no candidates.
        // The window column is unused here because the loop over the candidates does not run.
        QTest::newRow("another session, null bounds") << quint64(9) << QRect() << QPoint(300, 300) << QList<QRectF>{}
                                                      << QList<double>{} << quint64(0);
        QTest::newRow("child control gives its root") << quint64(9) << desktop << QPoint(160, 110)
                                                      << QList<QRectF>{QRectF(100, 80, 600, 400)}
                                                      << QList<double>{70 - 80.0 * 240000 / (1920 * 1080)} << kBrowser;
    }
    void fastHover()
    {
        auto system = desktopWithOverlay(false);
        NativeWindowSystemFactory::install(system);
        ScreenDetectRequest request;
        QFETCH(quint64, requestSession);
        request.sessionId = requestSession;
        request.generation = 5;
        QFETCH(QPoint, point);
        request.globalPos = point;
        // Has no relation to globalPos, so finding it in the result shows that it is passed
        // through and not computed from the point.
        request.scenePos = QPointF(12.5, 13);
        QFETCH(QRect, requestBounds);
        request.sceneBounds = requestBounds;
        request.excludedNativeWindows = {kOverlay};
        const QList<ScreenDetectScreenInfo> sessionScreens{{QRect(0, 0, 1280, 720), 1.5}};
        // The arguments after the request describe the running session: its id 1, its bounds and
        // its screens.
        const ScreenDetectResult result = ScreenDetectNativeWindows::detectFastHoverTargets(
            request, 1, QRect(0, 0, 1280, 720), sessionScreens);
        QCOMPARE(result.stage, ScreenDetectResultStage::Fast);
        QCOMPARE(result.generation, quint64(5));
        QCOMPARE(result.scenePos, QPointF(12.5, 13));
        QFETCH(QList<QRectF>, rects);
        QFETCH(QList<double>, scores);
        QCOMPARE(result.candidates.size(), rects.size());
        for (int i = 0; i < rects.size(); ++i) {
            const ScreenDetectCandidate& c = result.candidates.at(i);
            // The expected rects are rounded to four decimals, which is why the comparison allows
            // 1e-3.
            QVERIFY(qAbs(c.sceneRect.x() - rects.at(i).x()) < 1e-3 && qAbs(c.sceneRect.width() - rects.at(i).width()) < 1e-3);
            QVERIFY(qAbs(c.score - scores.at(i)) < 1e-3);
            QCOMPARE(c.source, QStringLiteral("TopLevel"));
            QVERIFY(c.topLevelFallback);
            QFETCH(quint64, window);
            QCOMPARE(c.nativeWindow, window);
        }
    }

    void fastHoverOffersEveryWindowUnderThePoint()
    {
        auto system = std::make_shared<FakeNativeWindowSystem>();
        system->addWindow(win(kOverlay, 0, QRect(0, 0, 1920, 1080), QStringLiteral("Qt-overlay")));
        system->addWindow(win(20, 0, QRect(200, 150, 300, 200), QStringLiteral("Dialog")));
        // Contains the point (350, 250) but is invisible, so it must be missing from the list.
        // Window 23 is visible but starts at x = 900.
        system->addWindow(win(21, 0, QRect(300, 100, 500, 500), QStringLiteral("Hidden"), false));
        system->addWindow(win(22, 0, QRect(100, 80, 600, 400), QStringLiteral("Editor")));
        system->addWindow(win(23, 0, QRect(900, 80, 200, 200), QStringLiteral("Elsewhere")));
        system->addWindow(win(24, 0, QRect(0, 0, 1000, 700), QStringLiteral("Browser")));
        NativeWindowSystemFactory::install(system);
        ScreenDetectRequest request;
        request.sessionId = 3;
        request.globalPos = QPoint(350, 250);
        request.scenePos = QPointF(350, 250);
        request.sceneBounds = QRect(0, 0, 1920, 1080);
        request.excludedNativeWindows = {kOverlay};
        // The request names session 3 and the running one is 0, so the request's own bounds are
        // used and no scale applies.
        const ScreenDetectResult result = ScreenDetectNativeWindows::detectFastHoverTargets(request, 0, QRect(), {});
        QList<quint64> windows;
        for (const ScreenDetectCandidate& c : result.candidates)
            windows.append(c.nativeWindow);
        // The visible window first and preferred, then the ones below it from the top.
        QCOMPARE(windows, (QList<quint64>{20, 22, 24}));
        // The flag marks the preferred window; the windows below it are offered without it.
        QVERIFY(result.candidates.first().topLevelFallback);
        QVERIFY(!result.candidates.at(1).topLevelFallback);
    }

    // The share of the area is 1, so the score is 70 - 80 * 1 = -10, the lower end for a window
    // that fills the bounds.
    void wholeDesktopWindowScoresMinusTen()
    {
        auto system = std::make_shared<FakeNativeWindowSystem>();
        system->addWindow(win(5, 0, QRect(0, 0, 1920, 1080), QStringLiteral("Game")));
        NativeWindowSystemFactory::install(system);
        ScreenDetectRequest request;
        request.sessionId = 3;
        request.globalPos = QPoint(10, 10);
        request.sceneBounds = QRect(0, 0, 1920, 1080);
        // The point (10, 10) serves for the hit test alone; the score depends on the area, not on
        // the position.
        const ScreenDetectResult result = ScreenDetectNativeWindows::detectFastHoverTargets(request, 0, QRect(), {});
        QCOMPARE(result.candidates.size(), 1);
        QCOMPARE(result.candidates.first().score, -10.0);
    }
};

QTEST_APPLESS_MAIN(tst_ScreenDetectNativeWindows)
#include "tst_ScreenDetectNativeWindows.moc"
