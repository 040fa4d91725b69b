// Global hotkeys against a real X server (Xvfb with openbox): keys pressed with xdotool, and a
// second client of the test's own that holds keys first.

#include "WindowAdminHotkey.h"
#include "WindowAdminHotkey_x11.h"
#include "LogLineCounter.h"

#include <platform/NativeWindowSystemFactory.h>
#include <platform/fake/FakeNativeWindowSystem.h>
#include <support/X11OtherClient.h>
#include <support/X11TestMain.h>

#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <X11/keysym.h>


namespace {

bool xdotool(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}


constexpr quint32 kAlt = XCB_MOD_MASK_1;
constexpr quint32 kCtrl = XCB_MOD_MASK_CONTROL;

} // namespace

class tst_WindowAdminHotkeyX11 : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_root;
    X11OtherClient* m_other = nullptr;
    int m_q = 0;
    int m_w = 0;

    // Registers Alt+Q and Alt+W, counting presses.
    std::unique_ptr<WindowAdminHotkey> captureHotkeys()
    {
        auto hotkeys = std::make_unique<WindowAdminHotkey>(nullptr);
        [&] {
            QVERIFY(hotkeys->registerHotkey(QStringLiteral("Alt+Q"), [this] { ++m_q; }));
            QVERIFY(hotkeys->registerHotkey(QStringLiteral("Alt+W"), [this] { ++m_w; }));
        }();
        return hotkeys;
    }

    // Presses Alt+W and waits for it: every event the server sent before has then been handled.
    bool settle()
    {
        const int before = m_w;
        return xdotool({"key", "alt+w"}) && QTest::qWaitFor([&] { return m_w == before + 1; }, 5000);
    }

    void setDisableInFullscreen(bool on)
    {
        QSettings settings(m_root.path() + QStringLiteral("/config/screenshot.ini"), QSettings::IniFormat);
        settings.setValue(QStringLiteral("shortcutActions/disableInFullscreen"), on);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        qputenv("OPALYN_CI_TEST_APP_ROOT", m_root.path().toUtf8());
        m_other = new X11OtherClient;
        m_other->enableAutoRepeat();
    }

    void cleanupTestCase() { delete m_other; }

    void init()
    {
        m_q = 0;
        m_w = 0;
    }

    void pressFiresOnce()
    {
        auto hotkeys = captureHotkeys();
        QVERIFY(xdotool({"key", "alt+q"}));
        QTRY_COMPARE(m_q, 1);
        QVERIFY(settle());
        QCOMPARE(m_q, 1);
    }

    void firesWithLocksOn_data()
    {
        QTest::addColumn<QStringList>("locks");
        QTest::addColumn<quint32>("mask");
        QTest::newRow("NumLock") << QStringList{"Num_Lock"} << quint32(XCB_MOD_MASK_2);
        QTest::newRow("CapsLock") << QStringList{"Caps_Lock"} << quint32(XCB_MOD_MASK_LOCK);
        QTest::newRow("both") << QStringList{"Num_Lock", "Caps_Lock"} << quint32(XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK);
    }

    void firesWithLocksOn()
    {
        QFETCH(QStringList, locks);
        QFETCH(quint32, mask);
        auto hotkeys = captureHotkeys();
        for (const QString& lock : locks)
            QVERIFY(xdotool({"key", lock}));
        const auto unlock = qScopeGuard([&] {
            for (const QString& lock : locks)
                xdotool({"key", lock});
        });
        QTRY_VERIFY(m_other->lockOn(mask));
        QVERIFY(xdotool({"key", "alt+q"}));
        QTRY_COMPARE(m_q, 1);
    }

    void heldKeyFiresOnce()
    {
        auto hotkeys = captureHotkeys();
        QVERIFY(xdotool({"keydown", "alt+q"}));
        QTRY_COMPARE(m_q, 1);
        // Held well past the server's auto-repeat delay (660 ms): it repeats the press many times.
        QTest::qWait(1500);
        QVERIFY(xdotool({"keyup", "q", "alt"}));
        QVERIFY(settle());
        QCOMPARE(m_q, 1);

        // Pressed again after the release, it fires again.
        QVERIFY(xdotool({"key", "alt+q"}));
        QTRY_COMPARE(m_q, 2);
    }

    void keyTakenByAnotherClient()
    {
        QCOMPARE(m_other->grab(kCtrl | kAlt, XK_k), 0);
        const auto release = qScopeGuard([&] { m_other->ungrab(kCtrl | kAlt, XK_k); });
        QVERIFY(!WindowAdminHotkey::isShortcutAvailable(QStringLiteral("Ctrl+Alt+K")));
        QVERIFY(WindowAdminHotkey::isShortcutAvailable(QStringLiteral("Ctrl+Alt+J")));
        // The trial grab is given back at once.
        QVERIFY(m_other->isFree(kCtrl | kAlt, XK_j));
        QVERIFY(WindowAdminHotkey::isShortcutAvailable(QStringLiteral("Ctrl+PgUp")));

        auto hotkeys = captureHotkeys();
        int k = 0;
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("注册全局快捷键失败: \"Ctrl\\+Alt\\+K\" error= .*BadAccess")));
        QVERIFY(hotkeys->registerHotkey(QStringLiteral("Ctrl+Alt+K"), [&] { ++k; }));
        // Wanted but refused: still the other program's, and said to be so; the other keys
        // still work.
        QVERIFY(!WindowAdminHotkey::isShortcutAvailable(QStringLiteral("Ctrl+Alt+K")));
        QCOMPARE(hotkeys->keysHeldElsewhere(), QStringList{"Ctrl+Alt+K"});
        QVERIFY(xdotool({"key", "alt+q"}));
        QTRY_COMPARE(m_q, 1);

        // Released by the other client, the key is ours at the next registration pass.
        m_other->ungrab(kCtrl | kAlt, XK_k);
        hotkeys->clearAll();
        QVERIFY(hotkeys->registerHotkey(QStringLiteral("Alt+W"), [this] { ++m_w; }));
        QVERIFY(hotkeys->registerHotkey(QStringLiteral("Ctrl+Alt+K"), [&] { ++k; }));
        QVERIFY(xdotool({"key", "ctrl+alt+k"}));
        QTRY_COMPARE(k, 1);
        QVERIFY(!m_other->isFree(kCtrl | kAlt, XK_k));
        QVERIFY(hotkeys->keysHeldElsewhere().isEmpty());
        QVERIFY(WindowAdminHotkey::isShortcutAvailable(QStringLiteral("Ctrl+Alt+K")));
    }

    // A letter of a German keyboard (Ü) is a hotkey like L. Wanted while the keyboard map has no
    // such key, it is said to be missing, not taken; a map that has it makes it held.
    void keyTheKeyboardLacks()
    {
        const QString key = QString::fromUtf8("Ctrl+Alt+Ü");
        QVERIFY(QProcess::execute(QStringLiteral("setxkbmap"), {"us"}) == 0);
        auto hotkeys = captureHotkeys();
        int u = 0;
        QVERIFY(hotkeys->registerHotkey(key, [&] { ++u; }));
        QCOMPARE(hotkeys->keysNotOnKeyboard(), QStringList{key});
        QVERIFY(hotkeys->keysHeldElsewhere().isEmpty());
        QVERIFY(!WindowAdminHotkey::isOnKeyboard(key));
        QVERIFY(WindowAdminHotkey::isOnKeyboard(QStringLiteral("Ctrl+Alt+L")));
        QVERIFY(WindowAdminHotkey::isOnKeyboard(QStringLiteral("Ctrl+PgUp"))); // no hotkey at all

        QVERIFY(QProcess::execute(QStringLiteral("setxkbmap"), {"de"}) == 0);
        const auto back = qScopeGuard([] { QProcess::execute(QStringLiteral("setxkbmap"), {"us"}); });
        QTRY_VERIFY(hotkeys->keysNotOnKeyboard().isEmpty());
        QVERIFY(WindowAdminHotkey::isOnKeyboard(key));
        QVERIFY(xdotool({"key", "ctrl+alt+udiaeresis"}));
        QTRY_COMPARE(u, 1);
        QVERIFY(xdotool({"key", "alt+q"}));
        QTRY_COMPARE(m_q, 1);

        // Back to a map without it: missing again.
        QVERIFY(QProcess::execute(QStringLiteral("setxkbmap"), {"us"}) == 0);
        QTRY_COMPARE(hotkeys->keysNotOnKeyboard(), QStringList{key});
    }

    void refusalIsLoggedOncePerChange()
    {
        QCOMPARE(m_other->grab(kCtrl | kAlt, XK_k), 0);
        const auto release = qScopeGuard([&] { m_other->ungrab(kCtrl | kAlt, XK_k); });
        WindowAdminHotkeyPrivateX11 part;
        // Nothing is held, so every tick tries again; the log says so once, not every 400 ms.
        {
            LogLineCounter refusals(QStringLiteral("注册全局快捷键失败"));
            QVERIFY(part.registerHotkey(QStringLiteral("Ctrl+Alt+K"), [] {}));
            for (int i = 0; i < 30; ++i)
                part.syncOsRegistration();
            QCOMPARE(refusals.count(), 1);
        }
        {
            LogLineCounter idle(QStringLiteral("register os hotkeys after suppress/idle"));
            for (int i = 0; i < 30; ++i)
                part.syncOsRegistration();
            QCOMPARE(idle.count(), 0); // said on the first tick above already
        }
        QCOMPARE(part.keysHeldElsewhere(), QStringList{"Ctrl+Alt+K"});

        // Freed by the other program: the next tick takes it.
        m_other->ungrab(kCtrl | kAlt, XK_k);
        part.syncOsRegistration();
        QVERIFY(part.keysHeldElsewhere().isEmpty());
        QVERIFY(!m_other->isFree(kCtrl | kAlt, XK_k));
    }

    void heartbeatProbesAKeyThatIsHeld_data()
    {
        QTest::addColumn<QString>("firstKey");
        QTest::newRow("first key held by another program") << "Ctrl+Alt+K";
        QTest::newRow("first key not on this keyboard") << "Ctrl+F24";
    }

    void heartbeatProbesAKeyThatIsHeld()
    {
        // The first key cannot be ours; the second is. The heartbeat must judge by ours: no
        // "lost" re-registration every eight seconds.
        QFETCH(QString, firstKey);
        if (firstKey == QLatin1String("Ctrl+F24") && m_other->keycode(XK_F24) != 0)
            QSKIP("F24 is on this keyboard");
        QCOMPARE(m_other->grab(kCtrl | kAlt, XK_k), 0);
        const auto release = qScopeGuard([&] { m_other->ungrab(kCtrl | kAlt, XK_k); });
        LogLineCounter lost(QStringLiteral("os hotkeys lost"));
        WindowAdminHotkeyPrivateX11 part;
        QVERIFY(part.registerHotkey(firstKey, [] {}));
        QVERIFY(part.registerHotkey(QStringLiteral("Alt+Q"), [] {}));
        for (int i = 0; i < 45; ++i)
            part.syncOsRegistration();
        QCOMPARE(lost.count(), 0);
        QVERIFY(!m_other->isFree(kAlt, XK_q));
    }

    void unregisterReleases()
    {
        auto hotkeys = captureHotkeys();
        QVERIFY(!m_other->isFree(kAlt, XK_q));
        QVERIFY(WindowAdminHotkey::isShortcutAvailable(QStringLiteral("Alt+Q")));

        hotkeys->clearAll();
        QVERIFY(m_other->isFree(kAlt, XK_q));
        QVERIFY(m_other->isFree(kAlt | XCB_MOD_MASK_2, XK_q));
        QVERIFY(hotkeys->registerHotkey(QStringLiteral("Alt+W"), [this] { ++m_w; }));
        QVERIFY(xdotool({"key", "alt+q"}));
        QVERIFY(settle());
        QCOMPARE(m_q, 0);

        hotkeys.reset();
        QVERIFY(m_other->isFree(kAlt, XK_w));
    }

    void refusedTexts()
    {
        WindowAdminHotkey hotkeys(nullptr);
        QVERIFY(!hotkeys.registerHotkey(QStringLiteral("   "), [] {}));
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] 无法解析快捷键: \"Ctrl+PgUp\"");
        QVERIFY(!hotkeys.registerHotkey(QStringLiteral("Ctrl+PgUp"), [] {}));
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] 无法解析快捷键: \"Alt+Space\"");
        QVERIFY(!hotkeys.registerHotkey(QStringLiteral("Alt+Space"), [] {}));
    }

    void sameCombinationTwiceKeepsTheFirst()
    {
        auto hotkeys = captureHotkeys();
        int second = 0;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("注册全局快捷键失败: \"Alt\\+Q\"")));
        QVERIFY(hotkeys->registerHotkey(QStringLiteral("Alt+Q"), [&] { ++second; }));
        QVERIFY(xdotool({"key", "alt+q"}));
        QTRY_COMPARE(m_q, 1);
        QVERIFY(settle());
        QCOMPARE(second, 0);
    }

    void repeatsWithin50msDropped()
    {
        WindowAdminHotkeyPrivateX11 part;
        QVERIFY(part.isConnected());
        int q = 0;
        int w = 0;
        QVERIFY(part.registerHotkey(QStringLiteral("Alt+Q"), [&] { ++q; }));
        QVERIFY(part.registerHotkey(QStringLiteral("Alt+W"), [&] { ++w; }));
        QVERIFY(part.dispatchHotkeyId(1000, 5000));
        QVERIFY(part.dispatchHotkeyId(1000, 5030));
        QCOMPARE(q, 1);
        QVERIFY(part.dispatchHotkeyId(1000, 5060));
        QCOMPARE(q, 2);
        // Other ids are never held against each other.
        QVERIFY(part.dispatchHotkeyId(1001, 5065));
        QVERIFY(part.dispatchHotkeyId(1000, 5070));
        QCOMPARE(w, 1);
        QCOMPARE(q, 3);
        // The millisecond counter wraps.
        QVERIFY(part.dispatchHotkeyId(1000, 0xfffffff0u));
        QVERIFY(part.dispatchHotkeyId(1000, 0x10u));
        QCOMPARE(q, 4);
        QVERIFY(!part.dispatchHotkeyId(1002, 9000));

        // Ids start again at 1000 after clearAll.
        part.clearAll();
        QVERIFY(!part.dispatchHotkeyId(1001, 20000));
        int again = 0;
        QVERIFY(part.registerHotkey(QStringLiteral("Alt+Q"), [&] { ++again; }));
        QVERIFY(part.dispatchHotkeyId(1000, 30000));
        QCOMPARE(again, 1);
    }

    void keyboardMapChangeFollowsTheSymbol()
    {
        auto hotkeys = captureHotkeys();
        const xcb_keycode_t q = m_other->keycode(XK_q);
        const xcb_keycode_t x = m_other->keycode(XK_x);
        QVERIFY(q && x && q != x);
        QVERIFY(m_other->isCodeFree(kAlt, x));

        // Q moves to another key: the grab moves with it.
        m_other->swapKeys(q, x);
        const auto swapBack = qScopeGuard([&] { m_other->swapKeys(q, x); });
        QTRY_VERIFY(!m_other->isCodeFree(kAlt, x));
        QVERIFY(m_other->isCodeFree(kAlt, q));
        QVERIFY(xdotool({"key", "alt+q"}));
        QTRY_COMPARE(m_q, 1);
    }

    void upkeepTicks()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("os hotkeys lost")));
        WindowAdminHotkeyPrivateX11 part;
        // Nothing registered: every tick tries again, and the log says so once.
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("hotkey os-sync want= true registered= false")));
        QTest::ignoreMessage(QtInfoMsg, "[Screenshot] register os hotkeys after suppress/idle");
        part.syncOsRegistration();
        part.syncOsRegistration();

        // Held: the heartbeat's probe finds the key still taken, tick after tick.
        QVERIFY(part.registerHotkey(QStringLiteral("Alt+Q"), [] {}));
        for (int i = 0; i < 45; ++i)
            part.syncOsRegistration();
        QVERIFY(!m_other->isFree(kAlt, XK_q));
        // Nor does a forced re-registration let go of a held key.
        part.forceOsReregister();
        QVERIFY(!m_other->isFree(kAlt, XK_q));
    }

    void keysLeftToFullscreenGame()
    {
        auto system = std::make_shared<FakeNativeWindowSystem>();
        FakeNativeWindowSystem::Window game;
        game.id = 77;
        game.rect = QGuiApplication::primaryScreen()->geometry();
        game.titleBar = false;
        game.processId = QCoreApplication::applicationPid() + 1;
        game.className = QStringLiteral("SDL_app");
        system->addWindow(game);
        system->setForegroundWindow(game.id);
        NativeWindowSystemFactory::install(system);
        setDisableInFullscreen(true);
        const auto restore = qScopeGuard([] { NativeWindowSystemFactory::install(nullptr); });
        const auto settingOff = qScopeGuard([this] { setDisableInFullscreen(false); });

        auto hotkeys = std::make_unique<WindowAdminHotkey>(nullptr);
        QVERIFY(hotkeys->registerHotkey(QStringLiteral("Alt+Q"), [this] { ++m_q; }));
        QVERIFY(m_other->isFree(kAlt, XK_q));

        // The game leaves the front: the upkeep tick takes the key again.
        system->setForegroundWindow(0);
        QTRY_VERIFY_WITH_TIMEOUT(!m_other->isFree(kAlt, XK_q), 5000);
        QVERIFY(xdotool({"key", "alt+q"}));
        QTRY_COMPARE(m_q, 1);

        // Back in front: the key goes back to it.
        system->setForegroundWindow(game.id);
        QTRY_VERIFY_WITH_TIMEOUT(m_other->isFree(kAlt, XK_q), 5000);
    }
};

// The real platform: the service's own connection beside Qt's.
int main(int argc, char** argv)
{
    return X11TestMain::run<tst_WindowAdminHotkeyX11, QGuiApplication>(argc, argv, X11TestMain::Display());
}

#include "tst_WindowAdminHotkeyX11.moc"
