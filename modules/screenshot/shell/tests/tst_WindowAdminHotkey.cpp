// The hotkey service's facade, the key translation and the fullscreen setting, offscreen and
// without an X display.

#include "HotkeyKeyText.h"
#include "WindowAdminHotkey.h"
#include "WindowAdminHotkey_x11.h"

#include <velkit/UiLanguage.h>

#include <QScopeGuard>

#include <platform/NativeWindowSystemFactory.h>
#include <platform/fake/FakeNativeWindowSystem.h>

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <X11/keysym.h>
#include <xcb/xproto.h>

namespace {

// What the facade asked of its platform part; outlives the part.
struct PartLog {
    // Key texts in call order, including the ones the part refused, because the text is stored
    // before the answer is decided.
    QStringList registered;
    int clears = 0;
    int syncs = 0;
    int forced = 0;
    // Set from the part's destructor, so a test can still read it once the facade and its part are
    // gone.
    bool destroyed = false;
};

// Stands in for the X part and counts what reaches it. It writes through a borrowed pointer even
// while being destroyed, so the PartLog must be declared before the facade that owns the part.
class RecordingPart : public WindowAdminHotkey::Private
{
public:
    explicit RecordingPart(PartLog* log) : m_log(log) {}
    ~RecordingPart() override { m_log->destroyed = true; }
    bool registerHotkey(const QString& keyText, std::function<void()>) override
    {
        // The callback is dropped and never runs. The text "refused" is the one input that reports
        // failure, which lets a test see a failed registration come back through the facade.
        m_log->registered << keyText;
        return keyText != QLatin1String("refused");
    }
    void clearAll() override { ++m_log->clears; }
    void syncOsRegistration() override { ++m_log->syncs; }
    void forceOsReregister() override { ++m_log->forced; }

private:
    PartLog* m_log;
};

} // namespace

class tst_WindowAdminHotkey : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_root;

    // Stores the setting, or removes the key when given an invalid QVariant. The file survives
    // from one data row to the next, so the "missing" case has to erase what an earlier row may
    // have left. The local QSettings writes its changes out when it is destroyed on return, before
    // the code under test reads them.
    void writeDisableInFullscreen(const QVariant& value)
    {
        QSettings settings(m_root.path() + QStringLiteral("/config/screenshot.ini"), QSettings::IniFormat);
        if (value.isValid())
            settings.setValue(QStringLiteral("shortcutActions/disableInFullscreen"), value);
        else
            settings.remove(QStringLiteral("shortcutActions/disableInFullscreen"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // initTestCase runs once before the other slots, so the application root already points
        // into the temporary directory when a setting is first read. writeDisableInFullscreen
        // builds its path below the same directory.
        qputenv("OPALYN_CI_TEST_APP_ROOT", m_root.path().toUtf8());
    }

    void keyTranslation_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        // The cells must be streamed with exactly the column's type, since QTest checks it. That
        // is why the rows write 0u and quint32(...) instead of plain integers.
        QTest::addColumn<quint32>("modifiers");
        QTest::addColumn<quint32>("keysym");
        // In X terms Alt is expected as Mod1 and Meta as Mod4.
        const quint32 alt = XCB_MOD_MASK_1, ctrl = XCB_MOD_MASK_CONTROL, shift = XCB_MOD_MASK_SHIFT,
                      meta = XCB_MOD_MASK_4;
        // Letters are expected as the lower-case keysym although the text has a capital: "Alt+Q"
        // gives XK_q. Shift is reported through the modifiers, not through the keysym.
        QTest::newRow("Alt+Q") << "Alt+Q" << true << alt << quint32(XK_q);
        QTest::newRow("Alt+W") << "Alt+W" << true << alt << quint32(XK_w);
        // Modifiers are or-ed together: Shift is 1 and Control is 4, so this row expects 5.
        QTest::newRow("Ctrl+Shift+F12") << "Ctrl+Shift+F12" << true << (ctrl | shift) << quint32(XK_F12);
        QTest::newRow("Meta+1") << "Meta+1" << true << meta << quint32(XK_1);
        QTest::newRow("Ctrl+Alt+0") << "Ctrl+Alt+0" << true << (ctrl | alt) << quint32(XK_0);
        QTest::newRow("F24 alone") << "F24" << true << 0u << quint32(XK_F24);
        // Shift as the sole modifier is enough for a function key, while the letter, digit and
        // punctuation rows further down refuse it.
        QTest::newRow("F1") << "Shift+F1" << true << shift << quint32(XK_F1);
        QTest::newRow("grave accent") << "Alt+`" << true << alt << quint32(XK_grave);
        QTest::newRow("two chords use the first") << "Ctrl+K, Ctrl+C" << true << ctrl << quint32(XK_k);
        // A refused key still reports the modifiers that were read, here Ctrl. The 0u in the
        // keysym column is a filler, because keyTranslation() compares the keysym for accepted
        // rows only.
        QTest::newRow("Ctrl+PgUp refused, flags kept") << "Ctrl+PgUp" << false << ctrl << 0u;
        QTest::newRow("Alt+Space refused") << "Alt+Space" << false << alt << 0u;
        QTest::newRow("Ctrl+comma refused") << "Ctrl+," << false << ctrl << 0u;
        QTest::newRow("Print alone") << "Print" << true << 0u << quint32(XK_Print);
        QTest::newRow("Ctrl+Print") << "Ctrl+Print" << true << ctrl << quint32(XK_Print);
        // Without a modifier, keys used for typing are refused, whereas F24 and Print are accepted
        // alone.
        QTest::newRow("bare letter refused") << "Q" << false << 0u << 0u;
        QTest::newRow("bare digit refused") << "5" << false << 0u << 0u;
        QTest::newRow("bare grave refused") << "`" << false << 0u << 0u;
        QTest::newRow("NumLock refused") << "NumLock" << false << 0u << 0u;
        // Shift alone is typing: Shift+X is a capital X in every editor.
        QTest::newRow("Shift+letter refused") << "Shift+X" << false << shift << 0u;
        QTest::newRow("Shift+digit refused") << "Shift+5" << false << shift << 0u;
        QTest::newRow("Shift+grave refused") << "Shift+`" << false << shift << 0u;
        QTest::newRow("Shift+comma refused") << "Shift+," << false << shift << 0u;
        QTest::newRow("Shift+Print") << "Shift+Print" << true << shift << quint32(XK_Print);
        QTest::newRow("Ctrl+Shift+X") << "Ctrl+Shift+X" << true << (ctrl | shift) << quint32(XK_x);
        QTest::newRow("Alt+Shift+5") << "Alt+Shift+5" << true << (alt | shift) << quint32(XK_5);
        QTest::newRow("Meta+Shift+`") << "Meta+Shift+`" << true << (meta | shift) << quint32(XK_grave);
        QTest::newRow("Meta+A") << "Meta+A" << true << meta << quint32(XK_a);
        // resolveHotkey() expects portable names. A translated modifier makes the whole text
        // unreadable, so even the Alt in it is not reported. Translated texts have to go through
        // HotkeyKeyText::portableFromStored() first.
        QTest::newRow("native German words refused") << "Strg+Alt+L" << false << 0u << 0u;
        QTest::newRow("arrow refused") << "Alt+Left" << false << alt << 0u;
        QTest::newRow("empty") << "" << false << 0u << 0u;
        QTest::newRow("nonsense") << "Foo+Bar" << false << 0u << 0u;
    }

    void keyTranslation()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(quint32, modifiers);
        QFETCH(quint32, keysym);
        // Start values that no row expects. A refused text must therefore still write its
        // modifiers: "Foo+Bar" has to leave 0 here, not the start value.
        quint32 gotModifiers = 0xdead;
        quint32 gotKeysym = 0xdead;
        QCOMPARE(resolveHotkey(text, gotModifiers, gotKeysym), ok);
        QCOMPARE(gotModifiers, modifiers);
        if (ok)
            QCOMPARE(gotKeysym, keysym);
    }

    void storedTextToPortable_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("portable");
        QTest::newRow("portable") << "Alt+Q" << "Alt+Q";
        QTest::newRow("lower case") << "ctrl+alt+l" << "Ctrl+Alt+L";
        QTest::newRow("blanks around") << "  Alt+W " << "Alt+W";
        QTest::newRow("German Strg") << "Strg+Alt+L" << "Ctrl+Alt+L";
        QTest::newRow("German Umschalt") << "Umschalt+F12" << "Shift+F12";
        QTest::newRow("German Druck") << "Druck" << "Print";
        // The modifiers come back in the portable order, not in the order typed: "Maj+Alt+A"
        // becomes "Alt+Shift+A".
        QTest::newRow("French Maj") << "Maj+Alt+A" << "Alt+Shift+A";
        QTest::newRow("French Meta") << "Méta+F1" << "Meta+F1";
        QTest::newRow("French Imprimer") << "Ctrl+Imprimer" << "Ctrl+Print";
        // Text that cannot be read gives an empty string, the same result as empty input, so a
        // caller cannot tell the two apart.
        QTest::newRow("unknown words") << "Foo+Bar" << "";
        QTest::newRow("empty") << "" << "";
    }

    void storedTextToPortable()
    {
        QFETCH(QString, stored);
        QFETCH(QString, portable);
        QCOMPARE(HotkeyKeyText::portableFromStored(stored), portable);
    }

    void shownInTheUiLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("portable");
        QTest::addColumn<QString>("shown");
        QTest::newRow("English") << "en" << "Ctrl+Alt+L" << "Ctrl+Alt+L";
        QTest::newRow("German") << "de" << "Ctrl+Alt+L" << "Strg+Alt+L";
        // The name the hints use for the logo key.
        QTest::newRow("English logo key") << "en" << "Meta+F1" << "Super+F1";
        // The display name has to be reversible: "Super+Umschalt+A" is read back as "Meta+Shift+A"
        // in the second comparison of the test.
        QTest::newRow("German logo key") << "de" << "Meta+Shift+A" << "Super+Umschalt+A";
        QTest::newRow("French logo key") << "fr" << "Meta+F1" << "Super+F1";
    }

    void shownInTheUiLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, portable);
        QFETCH(QString, shown);
        UiLanguage::applyPreference(language);
        // The language is shared by the whole process. The guard resets it even when a failing
        // QCOMPARE returns early, so the next row does not inherit German or French.
        const auto restore = qScopeGuard([] { UiLanguage::applyPreference("en"); });
        QCOMPARE(HotkeyKeyText::displayText(portable), shown);
        // What is shown reads back as the same key.
        QCOMPARE(HotkeyKeyText::portableFromStored(shown), portable);
    }

    void withoutPlatformPartNothingHappens()
    {
        WindowAdminHotkey hotkeys(nullptr, nullptr);
        QVERIFY(!hotkeys.registerHotkey(QStringLiteral("Alt+Q"), [] {}));
        hotkeys.clearAll();
        // The signals are emitted by hand on the real application object. The facade must get
        // through them with no part to forward to; reaching the end of the slot is the check.
        emit qApp->applicationStateChanged(Qt::ApplicationActive);
        emit qApp->screenAdded(QGuiApplication::primaryScreen());
    }

    void withoutDisplayQuietlyUnavailable()
    {
        QVERIFY(qEnvironmentVariableIsEmpty("DISPLAY"));
        // This must come before install(), which logs the line. QTest also fails the test if the
        // announced message never appears, so the expectation checks that the reason is logged.
        QTest::ignoreMessage(QtInfoMsg, "[Screenshot] global hotkeys unavailable: DISPLAY is not set");
        WindowAdminHotkey* hotkeys = WindowAdminHotkey::install(QCoreApplication::instance());
        QCOMPARE(hotkeys->parent(), QCoreApplication::instance());
        QVERIFY(!hotkeys->registerHotkey(QStringLiteral("Alt+Q"), [] {}));
        // With no display to ask, the key counts as available, although registering the same key
        // has just failed.
        QVERIFY(WindowAdminHotkey::isShortcutAvailable(QStringLiteral("Alt+Q")));
        // The parent would delete it only at application exit. Removing it now keeps it from
        // reacting to the application signals that later tests emit.
        delete hotkeys;
    }

    void forwardsToPlatformPart()
    {
        // The log lives outside the inner block, so it can be read after the facade's destructor
        // has run at the closing brace.
        PartLog log;
        {
            WindowAdminHotkey hotkeys(std::make_unique<RecordingPart>(&log), nullptr);
            QVERIFY(hotkeys.registerHotkey(QStringLiteral("Alt+Q"), [] {}));
            QVERIFY(!hotkeys.registerHotkey(QStringLiteral("refused"), [] {}));
            hotkeys.clearAll();
            QCOMPARE(log.registered, QStringList({"Alt+Q", "refused"}));
            QCOMPARE(log.clears, 1);
        }
        // The destructor clears before the part goes.
        QCOMPARE(log.clears, 2);
        QVERIFY(log.destroyed);
    }

    void upkeepTicks()
    {
        PartLog log;
        WindowAdminHotkey hotkeys(std::make_unique<RecordingPart>(&log), nullptr);
        // The macro keeps the event loop running for up to 5000 ms. Waiting for two calls shows
        // that the upkeep repeats and is not a single call at start.
        QTRY_VERIFY_WITH_TIMEOUT(log.syncs >= 2, 5000);
        QCOMPARE(log.forced, 0);
    }

    void applicationStateChanges_data()
    {
        QTest::addColumn<Qt::ApplicationState>("state");
        QTest::addColumn<int>("forced");
        QTest::newRow("active") << Qt::ApplicationActive << 1;
        QTest::newRow("inactive") << Qt::ApplicationInactive << 0;
        QTest::newRow("hidden") << Qt::ApplicationHidden << 0;
        QTest::newRow("suspended") << Qt::ApplicationSuspended << 0;
    }

    void applicationStateChanges()
    {
        QFETCH(Qt::ApplicationState, state);
        QFETCH(int, forced);
        PartLog log;
        WindowAdminHotkey hotkeys(std::make_unique<RecordingPart>(&log), nullptr);
        // The count is compared straight after the emit without running the event loop, so the
        // facade has to react synchronously.
        emit qApp->applicationStateChanged(state);
        QCOMPARE(log.forced, forced);
    }

    void screenSetChanges()
    {
        PartLog log;
        WindowAdminHotkey hotkeys(std::make_unique<RecordingPart>(&log), nullptr);
        QScreen* screen = QGuiApplication::primaryScreen();
        emit qApp->screenAdded(screen);
        // The counts add up within one facade: each of the three signals must cause exactly one
        // more forced registration.
        QCOMPARE(log.forced, 1);
        emit qApp->screenRemoved(screen);
        QCOMPARE(log.forced, 2);
        emit qApp->primaryScreenChanged(screen);
        QCOMPARE(log.forced, 3);
    }

    void fullscreenSetting_data()
    {
        QTest::addColumn<QVariant>("setting");
        QTest::addColumn<bool>("gameInFront");
        QTest::addColumn<bool>("suppress");
        // An invalid QVariant stands for an absent key, so this row fixes the default: hotkeys
        // stay active in front of a game.
        QTest::newRow("missing, game in front") << QVariant() << true << false;
        QTest::newRow("off, game in front") << QVariant(false) << true << false;
        QTest::newRow("on, game in front") << QVariant(true) << true << true;
        QTest::newRow("on, ordinary window in front") << QVariant(true) << false << false;
    }

    void fullscreenSetting()
    {
        QFETCH(QVariant, setting);
        QFETCH(bool, gameInFront);
        QFETCH(bool, suppress);
        writeDisableInFullscreen(setting);

        auto system = std::make_shared<FakeNativeWindowSystem>();
        FakeNativeWindowSystem::Window window;
        window.id = 5;
        window.rect = QGuiApplication::primaryScreen()->geometry();
        // The window covers the primary screen in both cases. The title bar alone separates the
        // ordinary window from the game.
        window.titleBar = !gameInFront;
        // A process id other than our own is needed, because the guard does not count windows of
        // its own process as games.
        window.processId = QCoreApplication::applicationPid() + 1;
        system->addWindow(window);
        system->setForegroundWindow(window.id);
        NativeWindowSystemFactory::install(system);
        QCOMPARE(WindowAdminHotkey::shouldSuppressForFullscreenGame(), suppress);
        NativeWindowSystemFactory::install(nullptr);
    }
};

// Written by hand so that DISPLAY is gone before QGuiApplication is constructed.
// withoutDisplayQuietlyUnavailable() relies on the variable being empty.
int main(int argc, char** argv)
{
    // No X server here: the service must say so quietly.
    qunsetenv("DISPLAY");
    QGuiApplication app(argc, argv);
    tst_WindowAdminHotkey test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_WindowAdminHotkey.moc"
