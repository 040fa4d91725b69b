// Detection against a real X server (Xvfb with openbox): real windows, stacked, minimised
// and on another desktop, under a capture overlay that must never be the answer.

#include "ScreenDetectService.h"

#include <platform/NativeWindowSystem.h>
#include <platform/NativeWindowSystemFactory.h>
#include <support/X11TestMain.h>

#include <QApplication>
#include <QProcess>
#include <QTest>
#include <QWidget>

namespace {

// Serves as the X screen size, the scene bounds and the overlay's geometry, so these agree by
// construction.
const QRect kDesktop(0, 0, 1280, 800);

// The caller owns the window. show() returns before the window manager has dealt with it, so
// callers wait for the window system to report it before relying on it.
std::unique_ptr<QWidget> showWindow(const QRect& geometry, const QColor& colour)
{
    auto w = std::make_unique<QWidget>();
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
    w->setGeometry(geometry);
    w->show();
    return w;
}

} // namespace

// The tests share one set of windows, built once in initTestCase() and left in place, so a test
// that moves a window has to put it back. Most queries go through requestAt(), which excludes the
// overlay lying over all of them.
class tst_ScreenDetectX11 : public QObject
{
    Q_OBJECT
private:
    std::shared_ptr<NativeWindowSystem> m_system;
    std::unique_ptr<QWidget> m_lower;
    std::unique_ptr<QWidget> m_upper;
    std::unique_ptr<QWidget> m_minimised;
    std::unique_ptr<QWidget> m_elsewhere;
    std::unique_ptr<QWidget> m_overlay;
    std::unique_ptr<QWidget> m_background;
    std::unique_ptr<QWidget> m_panel;

    quint64 id(const std::unique_ptr<QWidget>& w) const { return quint64(w->winId()); }

    // Polls for up to five seconds while events keep being processed, and returns false if the
    // window has not become visible by then.
    bool waitUntilManaged(QWidget* w)
    {
        return QTest::qWaitFor([&] { return m_system->isVisible(quint64(w->winId())); }, 5000);
    }

    // The desktop starts at (0, 0), so the same point serves as global and scene position. The
    // overlay must exist already, since its id is read here.
    ScreenDetectRequest requestAt(const QPoint& p) const
    {
        ScreenDetectRequest r;
        r.sessionId = 1;
        r.generation = 1;
        r.mode = 0;
        r.globalPos = p;
        r.scenePos = p;
        r.sceneBounds = kDesktop;
        r.excludedNativeWindows = {id(m_overlay)};
        return r;
    }

private slots:
    void initTestCase()
    {
        m_system = NativeWindowSystemFactory::instance();
        QCOMPARE(m_system->backendName(), QStringLiteral("xcb"));
        QVERIFY2(m_system->unavailableReason().isEmpty(), qPrintable(m_system->unavailableReason()));

        m_lower = showWindow(QRect(100, 100, 500, 400), Qt::darkRed);
        QVERIFY(waitUntilManaged(m_lower.get()));
        m_upper = showWindow(QRect(400, 300, 500, 400), Qt::darkGreen);
        QTRY_VERIFY(m_system->isVisible(id(m_upper)));
        m_upper->raise();
        // A smaller index means higher in the stack. The overlap row depends on this order, so the
        // setup does not go on before it holds.
        QTRY_VERIFY(m_system->topLevelWindows().indexOf(id(m_upper)) < m_system->topLevelWindows().indexOf(id(m_lower)));

        m_minimised = showWindow(QRect(950, 450, 250, 200), Qt::darkBlue);
        QTRY_VERIFY(m_system->isVisible(id(m_minimised)));
        // The window is first seen visible and only then minimised, so the wait below observes a
        // real change of state.
        m_minimised->showMinimized();
        QTRY_VERIFY(m_system->isMinimized(id(m_minimised)));

        m_elsewhere = showWindow(QRect(950, 60, 250, 250), Qt::darkYellow);
        QTRY_VERIFY(m_system->isVisible(id(m_elsewhere)));
        // Desktops are counted from 0, so this sends the window to the second one. The exit code
        // is not looked at; the wait that follows shows whether the move took effect.
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("set_desktop_for_window"),
                                                      QString::number(id(m_elsewhere)), QStringLiteral("1")});
        QTRY_COMPARE(m_system->isCloaked(id(m_elsewhere)), std::optional<bool>(true));

        // A desktop background and a panel, as desktop environments put them up.
        // Qt sets the window type only on a window that exists already.
        m_background = std::make_unique<QWidget>();
        m_background->winId();
        m_background->setAttribute(Qt::WA_X11NetWmWindowTypeDesktop);
        m_background->setGeometry(kDesktop);
        m_background->show();
        m_panel = std::make_unique<QWidget>();
        m_panel->winId();
        m_panel->setAttribute(Qt::WA_X11NetWmWindowTypeDock);
        // Covers rows 770 to 799 along the bottom edge, where the panel row's point (640, 790)
        // lands.
        m_panel->setGeometry(0, 770, 1280, 30);
        m_panel->show();
        QTRY_VERIFY(m_system->isVisible(id(m_background)));
        // The X11 backend reports desktop and dock windows under the class names of the Windows
        // shell, so callers can recognise both by the same names on either platform.
        QTRY_COMPARE(m_system->className(id(m_background)), std::optional<QString>(QStringLiteral("Progman")));
        QTRY_COMPARE(m_system->className(id(m_panel)), std::optional<QString>(QStringLiteral("Shell_TrayWnd")));
        QTRY_VERIFY(m_system->isVisible(id(m_panel)));

        // The capture overlay: frameless, above everything, covering the desktop.
        m_overlay = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        m_overlay->setGeometry(kDesktop);
        m_overlay->show();
        // The lower window also covers (200, 200), so this becomes true only once the overlay is
        // stacked above it.
        QTRY_COMPARE(m_system->windowAtPoint(QPoint(200, 200)), id(m_overlay));

        // Qt learns each frame from the window manager a moment after mapping; the tests compare
        // against Qt's view, so wait until both agree.
        for (const QWidget* w : {m_lower.get(), m_upper.get(), m_panel.get()})
            QTRY_COMPARE(m_system->windowRect(quint64(w->winId())), std::optional<QRect>(w->frameGeometry()));
    }

    void cleanupTestCase()
    {
        // Widgets must not outlive the QApplication, so they are destroyed here rather than left
        // to the members' destructors.
        m_overlay.reset();
        m_panel.reset();
        m_background.reset();
        m_elsewhere.reset();
        m_minimised.reset();
        m_upper.reset();
        m_lower.reset();
    }

    void hoverFindsTheTopLevelUnderTheOverlay_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<QString>("expected"); // which window, or "none"
        QTest::addColumn<QString>("below");    // the window offered after it, if any
        QTest::newRow("lower window alone") << QPoint(200, 200) << "lower" << "";
        // The lower window spans x 100 to 599 and y 100 to 499, the upper one x 400 to 899 and y
        // 300 to 699, so (500, 400) lies in both.
        QTest::newRow("overlap: the upper window, then the lower") << QPoint(500, 400) << "upper" << "lower";
        QTest::newRow("upper window alone") << QPoint(850, 650) << "upper" << "";
        // This point and the next lie inside the geometry given to the minimised window and to the
        // one on the other desktop, so only their state keeps them out of the answer.
        QTest::newRow("minimised window") << QPoint(1050, 550) << "none" << "";
        QTest::newRow("window on another desktop") << QPoint(1050, 150) << "none" << "";
        QTest::newRow("bare desktop") << QPoint(40, 700) << "none" << "";
        QTest::newRow("panel under the overlay") << QPoint(640, 790) << "panel" << "";
    }
    void hoverFindsTheTopLevelUnderTheOverlay()
    {
        QFETCH(QPoint, point);
        QFETCH(QString, expected);
        QFETCH(QString, below);
        ScreenDetectService service;
        // The session number and the excluded overlay are the same as those requestAt() puts in
        // the request.
        service.beginCaptureSession(1, kDesktop, {{kDesktop, 1.0}}, QImage(), {id(m_overlay)});
        const ScreenDetectResult result = service.detectHoverFast(requestAt(point));
        service.endCaptureSession(1);

        for (const ScreenDetectCandidate& c : result.candidates)
            QVERIFY(c.nativeWindow != id(m_overlay));
        if (expected == QLatin1String("none")) {
            // The background window covers these points as well, so an empty list also shows that
            // it is not offered as a candidate.
            QVERIFY(result.candidates.isEmpty());
            return;
        }
        const QWidget* window = expected == QLatin1String("upper") ? m_upper.get()
            : expected == QLatin1String("panel")                   ? m_panel.get()
                                                                    : m_lower.get();
        // The count is exact: the background must not turn up as an extra candidate behind the
        // expected windows.
        QCOMPARE(result.candidates.size(), below.isEmpty() ? 1 : 2);
        const ScreenDetectCandidate& c = result.candidates.first();
        QCOMPARE(c.nativeWindow, quint64(window->winId()));
        if (!below.isEmpty()) {
            QCOMPARE(result.candidates.at(1).nativeWindow, id(m_lower));
            // Only the first candidate carries the fallback mark; the window beneath it is offered
            // without it.
            QVERIFY(!result.candidates.at(1).topLevelFallback);
        }
        QCOMPARE(c.source, QStringLiteral("TopLevel"));
        QVERIFY(c.topLevelFallback);
        // The whole window as the user sees it: client area and window-manager decorations.
        QCOMPARE(c.sceneRect, QRectF(window->frameGeometry()));
        // contains() also accepts equal rectangles, so this holds for a window without decorations
        // too.
        QVERIFY(window->frameGeometry().contains(window->geometry()));
    }

    void overlayIsTheWindowOnTop()
    {
        // Without the exclusion, the overlay itself would be found: the test above is meaningful.
        ScreenDetectRequest r = requestAt(QPoint(200, 200));
        r.excludedNativeWindows.clear();
        ScreenDetectService service;
        // No capture session is begun here: the hover lookup answers from the request alone.
        const ScreenDetectResult result = service.detectHoverFast(r);
        QVERIFY(!result.candidates.isEmpty());
        QCOMPARE(result.candidates.first().nativeWindow, id(m_overlay));
    }

    void windowFacts()
    {
        QCOMPARE(m_system->processId(id(m_upper)), std::optional<qint64>(QCoreApplication::applicationPid()));
        QCOMPARE(m_system->hasTitleBar(id(m_lower)), std::optional<bool>(true));
        QCOMPARE(m_system->hasTitleBar(id(m_overlay)), std::optional<bool>(false));
        QCOMPARE(m_system->isCloaked(id(m_lower)), std::optional<bool>(false));
        // A top-level window is its own root, even when the window manager has put a frame around
        // it.
        QCOMPARE(m_system->rootWindow(id(m_lower)), id(m_lower));
        QCOMPARE(m_system->findWindowByClass(QStringLiteral("Shell_TrayWnd")), id(m_panel));
        QVERIFY(m_system->foregroundWindow() != 0);
        // X resource ids keep their top three bits clear, so no window can have this id.
        QVERIFY(!m_system->isVisible(0xFFFFFFF0u));
        QCOMPARE(m_system->windowRect(id(m_upper)), std::optional<QRect>(m_upper->frameGeometry()));
    }

    // One service object is used throughout, so an answer remembered from an earlier step would
    // show up as a failure once the windows have moved.
    void windowsChangeBetweenHoverSteps()
    {
        ScreenDetectService service;
        const QPoint point(200, 200);
        // value(0) yields a default candidate when the list is empty, so a miss fails the
        // comparison instead of reading past the end.
        QCOMPARE(service.detectHoverFast(requestAt(point)).candidates.value(0).nativeWindow, id(m_lower));
        m_lower->move(700, 100);
        // At x 700 the window no longer covers the point. The move reaches the X server
        // asynchronously, so the lookup is repeated until it shows.
        QTRY_VERIFY(service.detectHoverFast(requestAt(point)).candidates.isEmpty());
        // Returns the shared window to its place, which the other tests count on.
        m_lower->move(100, 100);
        QTRY_COMPARE(service.detectHoverFast(requestAt(point)).candidates.value(0).nativeWindow, id(m_lower));
    }
};

// The X screen gets the size of kDesktop, because the window positions and the full-size overlay
// assume exactly that area.
int main(int argc, char** argv)
{
    return X11TestMain::run<tst_ScreenDetectX11>(argc, argv, kDesktop.width(), kDesktop.height());
}

#include "tst_ScreenDetectX11.moc"
