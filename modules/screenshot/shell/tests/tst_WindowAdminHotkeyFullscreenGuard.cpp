// The fullscreen-game guard's rules against a fake window system.

#include "WindowAdminHotkeyFullscreenGuard.h"

#include <platform/fake/FakeNativeWindowSystem.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTest>

namespace {

using Window = FakeNativeWindowSystem::Window;

// The guard takes its own process id as an argument, so a made-up number will do and no row
// depends on the real process.
constexpr qint64 kOwnPid = 4242;
constexpr qint64 kGamePid = 777;
constexpr quint64 kForeground = 11;
const QRect kScreen(0, 0, 1920, 1080);
// Adjoins the first screen on the right, starting at x = 1920, and is larger. A window that fills
// the first screen is therefore too small for this one.
const QRect kSecondScreen(1920, 0, 2560, 1440);

// The baseline window that passes the guard's rules when it is in front. Rows change one property
// of it, so a different outcome can be traced to that property.
Window game(const QRect& rect = kScreen)
{
    Window w;
    w.id = kForeground;
    w.rect = rect;
    w.className = QStringLiteral("GameWindow");
    w.titleBar = false;
    w.processId = kGamePid;
    return w;
}

} // namespace

// Needed to carry the struct through QVariant in addColumn and QFETCH. The macro specialises a Qt
// template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(FakeNativeWindowSystem::Window)

class tst_WindowAdminHotkeyFullscreenGuard : public QObject
{
    Q_OBJECT
private slots:
    void decision_data()
    {
        QTest::addColumn<Window>("window");
        QTest::addColumn<bool>("inFront");
        QTest::addColumn<QString>("exe");
        QTest::addColumn<bool>("fullscreenApp");

        QTest::newRow("captionless game covering the screen") << game() << true << "game" << true;
        QTest::newRow("no foreground window") << game() << false << "game" << false;
        // w is reused, and it is assigned a fresh game() before the next variation so that changes
        // do not pile up.
        Window w = game();
        w.visible = false;
        QTest::newRow("hidden") << w << true << "game" << false;
        w = game();
        w.minimized = true;
        QTest::newRow("minimised") << w << true << "game" << false;
        w = game();
        w.cloaked = true;
        QTest::newRow("on another desktop") << w << true << "game" << false;
        w = game();
        // Not knowing whether the window is cloaked does not rule it out; only a definite true
        // does.
        w.cloaked = std::nullopt;
        QTest::newRow("desktop unknown does not decide") << w << true << "game" << true;
        w = game();
        w.processId = kOwnPid;
        QTest::newRow("our own overlay") << w << true << "LMScreen" << false;
        // The executable is left empty on purpose. An unreadable executable otherwise counts as a
        // game, so the class name must be what rejects these windows.
        for (const char* shell : {"Progman", "WorkerW", "Shell_TrayWnd", "Shell_SecondaryTrayWnd",
                                  "NotifyIconOverflowWindow", "ImmersiveLauncher"}) {
            w = game();
            w.className = QString::fromLatin1(shell);
            QTest::addRow("shell window %s", shell) << w << true << "" << false;
        }
        w = game();
        w.className = std::nullopt;
        QTest::newRow("unreadable class does not decide") << w << true << "game" << true;
        w = game();
        w.titleBar = true;
        QTest::newRow("maximised with title bar") << w << true << "game" << false;
        // Reaches 4 px beyond the screen on all four sides, to 1924 by 1084, and is still rejected
        // because of its title bar.
        w = game(QRect(-4, -4, 1928, 1088));
        w.titleBar = true;
        QTest::newRow("larger window with title bar") << w << true << "game" << false;
        w = game();
        // Unlike an unknown class or cloak state, an unknown title bar does decide: the window is
        // not taken for a game and the hotkeys stay active.
        w.titleBar = std::nullopt;
        QTest::newRow("unknown title bar keeps the keys") << w << true << "game" << false;
        // Up to 8 px may be missing. Here the window spans 4 to 1916, and its width of 1912 is
        // exactly 1920 - 8. One pixel less fails in the next row, although each edge is still
        // within 8 px of the screen's.
        QTest::newRow("1912 wide at x=4 covers") << game(QRect(4, 0, 1912, 1080)) << true << "game" << true;
        QTest::newRow("1911 wide at x=4 does not") << game(QRect(4, 0, 1911, 1080)) << true << "game" << false;
        // Full size is not enough: the left edge is 9 px inside the screen and fails, while the 8
        // px gap at the top in the next row still passes.
        QTest::newRow("shifted 9 px right") << game(QRect(9, 0, 1920, 1080)) << true << "game" << false;
        QTest::newRow("shifted 8 px down") << game(QRect(0, 8, 1920, 1080)) << true << "game" << true;
        QTest::newRow("larger than its screen") << game(QRect(-50, -50, 3000, 1200)) << true << "game" << true;
        QTest::newRow("covers the second screen") << game(kSecondScreen) << true << "game" << true;
        // Compared with the screen it lies on, 1920x1080 falls well short of 2560x1440, even
        // though it would fill the first screen.
        QTest::newRow("first screen's size on the second") << game(QRect(1920, 0, 1920, 1080)) << true << "game" << false;
        QTest::newRow("half window") << game(QRect(0, 0, 960, 1080)) << true << "game" << false;
        Window noRect = game();
        noRect.rect = QRect();
        QTest::newRow("rectangle unreadable") << noRect << true << "game" << false;
        QTest::newRow("unreadable executable is a game") << game() << true << "" << true;
        QTest::newRow("fullscreen browser video") << game() << true << "chrome" << false;
        QTest::newRow("browser, other case") << game() << true << "Firefox-ESR" << false;
        QTest::newRow("code editor") << game() << true << "code" << false;
        w = game();
        w.className = QStringLiteral("Chrome_WidgetWin_1");
        // With the executable unreadable, the class prefix alone has to identify the browser.
        QTest::newRow("browser by class") << w << true << "" << false;
    }

    void decision()
    {
        QFETCH(Window, window);
        QFETCH(bool, inFront);
        QFETCH(QString, exe);
        QFETCH(bool, fullscreenApp);

        FakeNativeWindowSystem system;
        system.addWindow(window);
        if (inFront)
            system.setForegroundWindow(window.id);
        // -1 means the lookup was never called. The guard may decide without it, so the id is
        // checked only when it was asked for.
        qint64 askedPid = -1;
        const auto exeName = [&](qint64 pid) {
            askedPid = pid;
            return exe;
        };
        QCOMPARE(isForegroundFullscreenApplication(system, {kScreen, kSecondScreen}, kOwnPid, exeName), fullscreenApp);
        if (askedPid != -1)
            QCOMPARE(askedPid, window.processId.value_or(0));
    }

    void processLookedAtOnlyForCoveringCaptionless()
    {
        FakeNativeWindowSystem system;
        // Captionless and in front, but too small to cover the screen. The guard must reject it on
        // its rectangle before it looks up the process name.
        Window w = game(QRect(0, 0, 800, 600));
        system.addWindow(w);
        system.setForegroundWindow(w.id);
        bool asked = false;
        QVERIFY(!isForegroundFullscreenApplication(system, {kScreen}, kOwnPid, [&](qint64) {
            asked = true;
            return QString();
        }));
        QVERIFY(!asked);
    }

    void noScreensNoCover()
    {
        FakeNativeWindowSystem system;
        system.addWindow(game());
        system.setForegroundWindow(kForeground);
        // The window and the empty executable name would pass as a game; with an empty screen list
        // there is nothing it could cover.
        QVERIFY(!isForegroundFullscreenApplication(system, {}, kOwnPid, [](qint64) { return QString(); }));
    }

    void knownHosts_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("exe");
        QTest::addColumn<bool>("known");
        QTest::newRow("chrome class prefix") << "Chrome_WidgetWin_0" << "" << true;
        // Class names are matched with case, executable names without: "MSEDGE" is recognised
        // below.
        QTest::newRow("class prefix is case-sensitive") << "chrome_widgetwin_0" << "" << false;
        QTest::newRow("mozilla class") << "MozillaWindowClass" << "" << true;
        QTest::newRow("ie class") << "IEFrame" << "" << true;
        // Two unreadable names do not make a known host, which is why decision() expects a game
        // when the executable is empty.
        QTest::newRow("both empty") << "" << "" << false;
        QTest::newRow("unknown game") << "SDL_app" << "supertux2" << false;
        for (const char* exe : {"chrome", "msedge", "firefox", "brave", "opera", "vivaldi", "iexplore", "chromium",
                                "qqbrowser", "360chrome", "code", "cursor", "devenv", "firefox-esr", "vivaldi-bin"})
            QTest::addRow("executable %s", exe) << "" << exe << true;
        QTest::newRow("executable, upper case") << "" << "MSEDGE" << true;
        // Executables are compared as whole names, so "chrome-sandbox" does not match through
        // "chrome". Variants such as "firefox-esr" have to be known by their full name.
        QTest::newRow("executable prefix only") << "" << "chrome-sandbox" << false;
    }

    void knownHosts()
    {
        QFETCH(QString, className);
        QFETCH(QString, exe);
        QFETCH(bool, known);
        QCOMPARE(windowAdminHotkeyIsKnownNonGameFullscreenHost(className, exe), known);
    }

    void executableNames()
    {
        // The test's own process is the one whose file name is certain. Ids without a process must
        // give an empty string; the largest int lies above the highest process id Linux hands out.
        QCOMPARE(foregroundProcessExeName(QCoreApplication::applicationPid()),
                 QFileInfo(QCoreApplication::applicationFilePath()).fileName());
        QCOMPARE(foregroundProcessExeName(0), QString());
        QCOMPARE(foregroundProcessExeName(-5), QString());
        QCOMPARE(foregroundProcessExeName(std::numeric_limits<int>::max()), QString());
    }
};

// A QCoreApplication is enough, because screens are passed in as plain rectangles and the windows
// come from the fake system.
QTEST_GUILESS_MAIN(tst_WindowAdminHotkeyFullscreenGuard)
#include "tst_WindowAdminHotkeyFullscreenGuard.moc"
