// The input-hint engine against a fake input device and a clock the test moves: captions of
// keys and combinations, how they are held, released and fade, click ripples, the cursor
// trail and the cursor picture.

#include "FakeRecorderInputDevice.h"
#include "RecorderCursorRasterizer.h"
#include "RecorderInputDevice_x11.h"
#include "RecorderInputHintEngine.h"

#include <QTest>

#include <X11/keysym.h>

namespace {

// Windows virtual-key numbers. They are the engine's key codes on X11 too, where keysyms are
// translated to them.
constexpr int kVkShift = 16;
constexpr int kVkControl = 17;
constexpr int kVkMenu = 18;
constexpr int kVkLeftWin = 91;

// One engine with its fake device and clock. The clock moves only when a test changes now, so ages
// and time stamps are exact however long a wait takes. The clock function holds a pointer to this
// object, so a Rig must stay where it was built.
struct Rig {
    qint64 now = 1000000;
    FakeRecorderInputDevice* device = nullptr;
    std::unique_ptr<RecorderInputHintEngine> engine;

    Rig()
    {
        auto fake = std::make_unique<FakeRecorderInputDevice>();
        // Taken before ownership moves to the engine. The pointer is borrowed and is valid as long
        // as the engine keeps its device.
        device = fake.get();
        engine = std::make_unique<RecorderInputHintEngine>(std::move(fake), [this] { return now; });
    }
    // Reads the state at the current test time. Tests of expiry pass their own time to snapshot()
    // instead.
    RecorderInputHintSnapshot snap() const { return engine->snapshot(now); }
};

// The fill stores the value unchanged, so the caller has to pass colours already multiplied by
// alpha, such as red 128 at alpha 128.
QImage solidPicture(QSize size, QRgb premultiplied)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(premultiplied);
    return image;
}

} // namespace

// The tests drive the engine in two ways. After start() they change the fake device and wait with
// QTRY macros, which run the event loop and so the polling. After activateWithoutHooks() they
// inject events with chosen times, which makes limits testable to the millisecond.
class tst_RecorderInputHintEngine : public QObject
{
    Q_OBJECT

private slots:
    void vkCaption_data();
    void vkCaption();
    void unnamedVirtualKeysAreIgnored_data();
    void unnamedVirtualKeysAreIgnored();
    void keysymToVirtualKey_data();
    void keysymToVirtualKey();
    void polledCombination_data();
    void polledCombination();
    void ctrlThenCHeldAndReleased();
    void ctrlAndCReleasedInOnePoll();
    void keyTextFade_data();
    void keyTextFade();
    void keysDownAtStartAreNoPresses();
    void polledClicks();
    void rippleLifetimeAndCap();
    void trailSpacing_data();
    void trailSpacing();
    void trailLifetimeAndCap();
    void pausedRecordsNothingAndWarnsOnce();
    void stopClearsAndStartTwiceKeepsState();
    void inactiveEngineRecordsNothing();
    void cursorPictureIsRasterisedOncePerShape();
    void transparentCursorKeepsPreviousImage();
    void fallbackCursorWithoutPictures();
};

void tst_RecorderInputHintEngine::vkCaption_data()
{
    QTest::addColumn<int>("vk");
    QTest::addColumn<QString>("caption");
    // Several codes share a caption: 48 and 96 are both "0", 109 and 189 both "-", and the left
    // and right modifiers, such as 161 and 162, read like the general ones.
    const QList<QPair<int, QString>> rows = {
        {8, "Backspace"}, {9, "Tab"}, {13, "Enter"}, {19, "Pause"}, {20, "CapsLock"}, {27, "Esc"},
        {32, "Space"}, {33, "PgUp"}, {34, "PgDn"}, {35, "End"}, {36, "Home"},
        {37, QStringLiteral("\u2190")}, {38, QStringLiteral("\u2191")}, {39, QStringLiteral("\u2192")},
        {40, QStringLiteral("\u2193")}, {44, "PrtSc"}, {45, "Insert"}, {46, "Delete"}, {48, "0"}, {57, "9"},
        {65, "A"}, {90, "Z"}, {93, "Menu"}, {96, "0"}, {103, "7"}, {105, "9"}, {106, "*"}, {107, "+"},
        {109, "-"}, {111, "/"}, {112, "F1"}, {116, "F5"}, {135, "F24"}, {144, "NumLock"}, {145, "ScrollLock"},
        {186, ";"}, {187, "="}, {188, ","}, {189, "-"}, {190, "."}, {191, "/"}, {192, "`"}, {219, "["},
        {220, "\\"}, {221, "]"}, {222, "'"},
        {16, "Shift"}, {161, "Shift"}, {17, "Ctrl"}, {162, "Ctrl"}, {18, "Alt"}, {165, "Alt"}, {91, "Win"}, {92, "Win"},
    };
    for (const auto& [vk, caption] : rows)
        QTest::addRow("vk %d", vk) << vk << caption;
}

void tst_RecorderInputHintEngine::vkCaption()
{
    QFETCH(int, vk);
    QFETCH(QString, caption);
    Rig rig;
    // An engine that is not active drops injected events, as inactiveEngineRecordsNothing() shows.
    rig.engine->activateWithoutHooks();
    // No modifiers are passed, so even "Shift" or "Ctrl" has to come from the key itself.
    rig.engine->injectKey(RecorderInputHintEngine::qtKeyFromVk(vk), {}, true, rig.now);
    QCOMPARE(rig.snap().keyText, caption);
    QVERIFY(rig.snap().keyTextHeld);
}

void tst_RecorderInputHintEngine::unnamedVirtualKeysAreIgnored_data()
{
    QTest::addColumn<int>("vk");
    // The keypad's decimal point and separator, Clear, Select, a browser key, out of range.
    for (int vk : {110, 108, 12, 41, 166, 7, 255})
        QTest::addRow("vk %d", vk) << vk;
}

void tst_RecorderInputHintEngine::unnamedVirtualKeysAreIgnored()
{
    QFETCH(int, vk);
    QCOMPARE(RecorderInputHintEngine::qtKeyFromVk(vk), Qt::Key_unknown);
    Rig rig;
    rig.engine->start();
    rig.device->press(vk);
    // Shift serves as a marker: once its caption shows, a poll has run with the unnamed key down,
    // and that key has added nothing.
    rig.device->press(kVkShift);
    QTRY_COMPARE(rig.snap().keyText, QStringLiteral("Shift"));
    rig.device->release(kVkShift);
    // The unnamed key is still down here. It must not keep the caption held once Shift is up.
    QTRY_VERIFY(!rig.snap().keyTextHeld);
    QCOMPARE(rig.snap().keyText, QStringLiteral("Shift"));
}

void tst_RecorderInputHintEngine::keysymToVirtualKey_data()
{
    QTest::addColumn<quint32>("unshifted");
    QTest::addColumn<quint32>("shifted");
    QTest::addColumn<int>("vk");
    QTest::newRow("a") << quint32(XK_a) << quint32(XK_A) << 65;
    // The code follows the letter that the key produces and not its place on the keyboard.
    QTest::newRow("z on a German Y key") << quint32(XK_z) << quint32(XK_Z) << 90;
    QTest::newRow("digit 1") << quint32(XK_1) << quint32(XK_exclam) << 49;
    // The unshifted keysym is a navigation key, so the digit has to come from the shifted one. A
    // shifted value of 0 in the other rows stands for no second keysym.
    QTest::newRow("keypad 7, NumLock off") << quint32(XK_KP_Home) << quint32(XK_KP_7) << 103;
    QTest::newRow("keypad 0") << quint32(XK_KP_0) << quint32(0) << 96;
    // The keypad's Enter gets the same code as the main one, 13, and therefore the same caption.
    QTest::newRow("keypad enter") << quint32(XK_KP_Enter) << quint32(0) << 13;
    QTest::newRow("left shift") << quint32(XK_Shift_L) << quint32(0) << 16;
    QTest::newRow("right control") << quint32(XK_Control_R) << quint32(0) << 17;
    QTest::newRow("alt gr") << quint32(XK_ISO_Level3_Shift) << quint32(0) << 18;
    QTest::newRow("left super") << quint32(XK_Super_L) << quint32(0) << 91;
    QTest::newRow("F5") << quint32(XK_F5) << quint32(0) << 116;
    QTest::newRow("F24") << quint32(XK_F24) << quint32(0) << 135;
    QTest::newRow("grave") << quint32(XK_grave) << quint32(XK_asciitilde) << 192;
    QTest::newRow("backslash") << quint32(XK_backslash) << quint32(XK_bar) << 220;
    // Keys without a code give 0. The decimal key matches code 110, which the engine leaves
    // without a name as well.
    QTest::newRow("keypad decimal") << quint32(XK_KP_Delete) << quint32(XK_KP_Decimal) << 0;
    QTest::newRow("cyrillic letter") << quint32(0x6c6) << quint32(0x6e6) << 0;
}

void tst_RecorderInputHintEngine::keysymToVirtualKey()
{
    QFETCH(quint32, unshifted);
    QFETCH(quint32, shifted);
    QFETCH(int, vk);
    QCOMPARE(RecorderInputDeviceX11::virtualKeyFromKeysyms(unshifted, shifted), vk);
}

void tst_RecorderInputHintEngine::polledCombination_data()
{
    // Keys pressed one per poll, as a user presses them, and the caption after each.
    QTest::addColumn<QList<int>>("vks");
    QTest::addColumn<QStringList>("captions");
    // Letter codes equal the capital's ASCII value, so 'C' can be passed as a key code: it is 67.
    QTest::newRow("ctrl c") << QList<int>{kVkControl, 'C'} << QStringList{"Ctrl", "Ctrl + C"};
    QTest::newRow("shift space") << QList<int>{kVkShift, 32} << QStringList{"Shift", "Shift + Space"};
    // The caption's order is Ctrl, Shift, Alt, Win and then the key, whatever the order of
    // pressing: Win goes down first and still ends up behind the other modifiers.
    QTest::newRow("modifiers in fixed order")
        << QList<int>{kVkLeftWin, kVkMenu, kVkShift, kVkControl, 'K'}
        << QStringList{"Win", "Alt + Win", "Shift + Alt + Win", "Ctrl + Shift + Alt + Win",
                       "Ctrl + Shift + Alt + Win + K"};
    QTest::newRow("alt F4") << QList<int>{kVkMenu, 115} << QStringList{"Alt", "Alt + F4"};
    QTest::newRow("F5") << QList<int>{116} << QStringList{"F5"};
    QTest::newRow("keypad 7") << QList<int>{103} << QStringList{"7"};
}

void tst_RecorderInputHintEngine::polledCombination()
{
    QFETCH(QList<int>, vks);
    QFETCH(QStringList, captions);
    Rig rig;
    rig.engine->start();
    for (int i = 0; i < vks.size(); ++i) {
        rig.device->press(vks.at(i));
        // Waiting for the caption before the next press makes sure that a poll has seen this key
        // on its own.
        QTRY_COMPARE(rig.snap().keyText, captions.at(i));
        QVERIFY(rig.snap().keyTextHeld);
    }
}

void tst_RecorderInputHintEngine::ctrlThenCHeldAndReleased()
{
    Rig rig;
    rig.engine->start();
    rig.device->press(kVkControl);
    QTRY_COMPARE(rig.snap().keyText, QStringLiteral("Ctrl"));
    QVERIFY(rig.snap().keyTextHeld);
    rig.device->press('C');
    QTRY_COMPARE(rig.snap().keyText, QStringLiteral("Ctrl + C"));
    rig.device->release('C');
    // With C up and Ctrl still down, the caption shrinks to what is still held and does not start
    // to fade.
    QTRY_COMPARE(rig.snap().keyText, QStringLiteral("Ctrl"));
    QVERIFY(rig.snap().keyTextHeld);

    rig.now += 5000; // a held caption never expires
    QCOMPARE(rig.snap().keyText, QStringLiteral("Ctrl"));
    // The test clock stands still while the release is awaited, so the recorded time must match
    // exactly.
    const qint64 releasedAt = rig.now;
    rig.device->release(kVkControl);
    QTRY_VERIFY(!rig.snap().keyTextHeld);
    QCOMPARE(rig.snap().keyText, QStringLiteral("Ctrl"));
    // The caption's time is that of the release, not of the press 5000 ms earlier, so its fading
    // starts from here.
    QCOMPARE(rig.snap().keyTextMs, releasedAt);
}

void tst_RecorderInputHintEngine::ctrlAndCReleasedInOnePoll()
{
    Rig rig;
    rig.engine->start();
    // Both keys go down before the event loop runs again, so a single poll finds them together,
    // unlike in ctrlThenCHeldAndReleased().
    rig.device->press(kVkControl);
    rig.device->press('C');
    QTRY_COMPARE(rig.snap().keyText, QStringLiteral("Ctrl + C"));
    // Ctrl comes first (lower code): the caption shows C alone, then C's release lets it fade.
    rig.device->keys.reset();
    QTRY_VERIFY(!rig.snap().keyTextHeld);
    QCOMPARE(rig.snap().keyText, QStringLiteral("C"));
}

void tst_RecorderInputHintEngine::keyTextFade_data()
{
    QTest::addColumn<bool>("held");
    QTest::addColumn<qint64>("after");
    QTest::addColumn<bool>("shown");
    QTest::newRow("released, at once") << false << qint64(0) << true;
    QTest::newRow("released, 1199 ms") << false << qint64(1199) << true;
    // The limit of 1200 ms is inclusive: released at 7000, the caption still shows at 8200 and is
    // gone at 8201.
    QTest::newRow("released, 1200 ms") << false << qint64(1200) << true;
    QTest::newRow("released, 1201 ms") << false << qint64(1201) << false;
    QTest::newRow("released, a minute") << false << qint64(60000) << false;
    QTest::newRow("held, a minute") << true << qint64(60000) << true;
}

void tst_RecorderInputHintEngine::keyTextFade()
{
    QFETCH(bool, held);
    QFETCH(qint64, after);
    QFETCH(bool, shown);
    Rig rig;
    rig.engine->activateWithoutHooks();
    rig.engine->injectKey(Qt::Key_S, Qt::ControlModifier, true, 5000);
    // The release comes without modifiers, yet the caption must stay "Ctrl + S". Age counts from
    // here: in the 1199 ms row the press is already 3199 ms old.
    if (!held)
        rig.engine->injectKey(Qt::Key_S, {}, false, 7000);
    const RecorderInputHintSnapshot snapshot = rig.engine->snapshot((held ? 5000 : 7000) + after);
    QCOMPARE(snapshot.keyText.isEmpty(), !shown);
    if (shown)
        QCOMPARE(snapshot.keyText, QStringLiteral("Ctrl + S"));
}

void tst_RecorderInputHintEngine::keysDownAtStartAreNoPresses()
{
    Rig rig;
    // Key and button are down before start(), so they belong to the state the engine begins with
    // and are not changes it should report.
    rig.device->press('A');
    rig.device->buttons = Qt::LeftButton;
    rig.engine->start();
    rig.device->press(kVkControl);
    // Ctrl alone, not "Ctrl + A". Its arrival also proves that a poll has run, which gives the
    // check for no ripples its meaning.
    QTRY_COMPARE(rig.snap().keyText, QStringLiteral("Ctrl"));
    QVERIFY(rig.snap().ripples.isEmpty());
    // Its release is processed like any other and names nothing.
    rig.device->release('A');
    rig.device->release(kVkControl);
    QTRY_VERIFY(!rig.snap().keyTextHeld);
    QCOMPARE(rig.snap().keyText, QStringLiteral("Ctrl"));
}

void tst_RecorderInputHintEngine::polledClicks()
{
    Rig rig;
    rig.device->pos = QPoint(320, 240);
    rig.engine->start();
    const QList<Qt::MouseButton> buttons{Qt::LeftButton, Qt::RightButton, Qt::MiddleButton};
    for (int i = 0; i < buttons.size(); ++i) {
        rig.device->buttons = buttons.at(i);
        // Ripples add up because the test clock stands still and none of them grows old.
        QTRY_COMPARE(rig.snap().ripples.size(), i + 1);
        const RecorderInputClickRipple ripple = rig.snap().ripples.constLast();
        QCOMPARE(ripple.button, buttons.at(i));
        QCOMPARE(ripple.pos, QPoint(320, 240));
        QCOMPARE(ripple.timestampMs, rig.now);
        // No event loop runs between this and the next button, so the polls see one button
        // replaced by another. That has to count as a new click too.
        rig.device->buttons = {};
    }
    QCOMPARE(rig.snap().ripples.size(), 3);
}

void tst_RecorderInputHintEngine::rippleLifetimeAndCap()
{
    Rig rig;
    rig.engine->activateWithoutHooks();
    // Eleven clicks at 1000, 1010 and so on up to 1100. At most 8 are kept and the oldest go
    // first, so the clicks at x = 0, 1 and 2 are dropped.
    for (int i = 0; i < 11; ++i)
        rig.engine->injectClick(QPoint(i, 0), Qt::LeftButton, 1000 + i * 10);
    RecorderInputHintSnapshot snapshot = rig.engine->snapshot(1100);
    QCOMPARE(snapshot.ripples.size(), 8);
    QCOMPARE(snapshot.ripples.constFirst().pos, QPoint(3, 0));
    QCOMPARE(snapshot.ripples.constLast().pos, QPoint(10, 0));
    // Kept while time >= now - 400.
    snapshot = rig.engine->snapshot(1030 + 400);
    QCOMPARE(snapshot.ripples.constFirst().pos, QPoint(3, 0));
    // At 1431 the limit is 1031, so the click at 1030 has just expired and the one at 1040 is now
    // the first.
    snapshot = rig.engine->snapshot(1031 + 400);
    QCOMPARE(snapshot.ripples.constFirst().pos, QPoint(4, 0));
    QVERIFY(rig.engine->snapshot(1100 + 401).ripples.isEmpty());
}

void tst_RecorderInputHintEngine::trailSpacing_data()
{
    QTest::addColumn<QPoint>("next");
    QTest::addColumn<qint64>("later");
    QTest::addColumn<bool>("added");
    // A point is added after a move of at least 6 px or after 16 ms. The distance is the straight
    // line: 4 by 4 gives 32, below 36 when squared, while 5 by 4 gives 41.
    QTest::newRow("5 px, same time") << QPoint(105, 100) << qint64(0) << false;
    QTest::newRow("6 px straight") << QPoint(106, 100) << qint64(0) << true;
    QTest::newRow("4 by 4 px") << QPoint(104, 104) << qint64(0) << false;
    QTest::newRow("5 by 4 px") << QPoint(105, 104) << qint64(0) << true;
    QTest::newRow("still, 15 ms") << QPoint(100, 100) << qint64(15) << false;
    QTest::newRow("still, 16 ms") << QPoint(100, 100) << qint64(16) << true;
}

void tst_RecorderInputHintEngine::trailSpacing()
{
    QFETCH(QPoint, next);
    QFETCH(qint64, later);
    QFETCH(bool, added);
    Rig rig;
    rig.engine->activateWithoutHooks();
    rig.engine->injectMouseMove(QPoint(100, 100), 5000);
    rig.engine->injectMouseMove(next, 5000 + later);
    const RecorderInputHintSnapshot snapshot = rig.engine->snapshot(5000 + later);
    QCOMPARE(snapshot.trail.size(), added ? 2 : 1);
    QVERIFY(snapshot.cursorValid);
    // A move that adds no point leaves the reported cursor position at the previous point as well.
    QCOMPARE(snapshot.cursorPos, added ? next : QPoint(100, 100));
}

void tst_RecorderInputHintEngine::trailLifetimeAndCap()
{
    Rig rig;
    rig.engine->activateWithoutHooks();
    // Steps of 10 px are far enough apart for every move to count, though they come 1 ms after one
    // another.
    for (int i = 0; i < 60; ++i)
        rig.engine->injectMouseMove(QPoint(i * 10, 0), 1000 + i);
    RecorderInputHintSnapshot snapshot = rig.engine->snapshot(1059);
    QCOMPARE(snapshot.trail.size(), 48);
    QCOMPARE(snapshot.trail.constLast().pos, QPoint(590, 0));
    // Of 60 points the last 48 remain, so the first is number 12, at x = 120.
    QCOMPARE(snapshot.trail.constFirst().pos, QPoint(120, 0));
    snapshot = rig.engine->snapshot(1040 + 400);
    // At 1440 the limit is 1040, and the point from exactly that time is still kept.
    QCOMPARE(snapshot.trail.constFirst().timestampMs, qint64(1040));
    QVERIFY(rig.engine->snapshot(1059 + 401).trail.isEmpty());
}

void tst_RecorderInputHintEngine::pausedRecordsNothingAndWarnsOnce()
{
    Rig rig;
    rig.engine->start();
    // Recorded before the pause, so that the checks below have something that must survive it.
    rig.engine->injectClick(QPoint(1, 1), Qt::LeftButton, rig.now);
    QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] input hint pollInputs aborted: not active or paused");
    // The line above swallows one such warning. A second one would reach this rule and fail the
    // test, which is how warning once per pause is checked.
    QTest::failOnWarning("[ScreenRecorder] input hint pollInputs aborted: not active or paused");
    rig.engine->setPaused(true);
    QVERIFY(rig.engine->isActive());
    QVERIFY(rig.engine->isPaused());
    rig.device->press('Q');
    rig.device->buttons = Qt::RightButton;
    rig.device->pos = QPoint(500, 500);
    // Long enough for several polls, so a warning on each of them would show.
    QTest::qWait(10 * RecorderInputHintEngine::kPollIntervalMs);
    RecorderInputHintSnapshot snapshot = rig.snap();
    QVERIFY(snapshot.keyText.isEmpty());
    QCOMPARE(snapshot.ripples.size(), 1);
    QVERIFY(snapshot.cursorPos != QPoint(500, 500));
    // A pause does not stop expiry.
    QVERIFY(rig.engine->snapshot(rig.now + 401).ripples.isEmpty());

    rig.engine->setPaused(false);
    rig.device->press(kVkShift);
    // Q went down during the pause and was not taken over as known state, so the first poll after
    // it reports Q as a new press. Shift has the lower code and is handled before it, which gives
    // the combined caption.
    QTRY_COMPARE(rig.snap().keyText, QStringLiteral("Shift + Q"));
    QTRY_COMPARE(rig.snap().cursorPos, QPoint(500, 500));
}

void tst_RecorderInputHintEngine::stopClearsAndStartTwiceKeepsState()
{
    Rig rig;
    rig.device->pos = QPoint(7, 8);
    rig.engine->start();
    rig.engine->injectClick(QPoint(7, 8), Qt::LeftButton, rig.now);
    rig.device->press('K');
    QTRY_COMPARE(rig.snap().keyText, QStringLiteral("K"));
    // Starting an engine that is already active must not reset it: the ripple and the caption are
    // still there.
    rig.engine->start();
    QCOMPARE(rig.snap().ripples.size(), 1);
    QCOMPARE(rig.snap().keyText, QStringLiteral("K"));

    // Stopping clears the cursor position and picture too, not just the recorded events.
    rig.engine->stop();
    QVERIFY(!rig.engine->isActive());
    const RecorderInputHintSnapshot snapshot = rig.snap();
    QVERIFY(snapshot.trail.isEmpty());
    QVERIFY(snapshot.ripples.isEmpty());
    QVERIFY(snapshot.keyText.isEmpty());
    QVERIFY(!snapshot.cursorValid);
    QVERIFY(snapshot.cursorImage.isNull());
}

void tst_RecorderInputHintEngine::inactiveEngineRecordsNothing()
{
    Rig rig;
    // Each injection has its own warning, announced just before the call because the message is
    // checked at the moment it arrives.
    QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] input hint recordClick aborted: not active or paused");
    rig.engine->injectClick(QPoint(1, 1), Qt::LeftButton, rig.now);
    QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] input hint recordKey aborted: not active or paused");
    rig.engine->injectKey(Qt::Key_A, {}, true, rig.now);
    QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] input hint recordMouseMove aborted: not active or paused");
    rig.engine->injectMouseMove(QPoint(1, 1), rig.now);
    const RecorderInputHintSnapshot snapshot = rig.snap();
    QVERIFY(snapshot.ripples.isEmpty());
    QVERIFY(snapshot.trail.isEmpty());
    QVERIFY(snapshot.keyText.isEmpty());
    QVERIFY(!snapshot.cursorValid);
}

void tst_RecorderInputHintEngine::cursorPictureIsRasterisedOncePerShape()
{
    Rig rig;
    rig.device->serial = 11;
    // The picture carries the same serial as the device. The engine goes by the serial to tell
    // whether the shape has changed.
    rig.device->picture = {11, solidPicture(QSize(3, 2), qRgba(128, 0, 0, 128)), QPoint(1, 1)};
    rig.engine->start();
    RecorderInputHintSnapshot snapshot = rig.snap();
    QCOMPARE(snapshot.cursorHotspot, QPoint(1, 1));
    QCOMPARE(snapshot.cursorImage.format(), QImage::Format_ARGB32);
    QCOMPARE(snapshot.cursorImage.size(), QSize(3, 2));
    // Red 128 at alpha 128 is full red once the alpha is divided out: 128 * 255 / 128 = 255.
    QCOMPARE(snapshot.cursorImage.pixel(2, 1), qRgba(255, 0, 0, 128)); // straight alpha
    QCOMPARE(rig.device->pictureReads, 1);

    rig.device->pos = QPoint(50, 50);
    // The new position proves that a poll has run. With the serial unchanged it must not have read
    // the picture again.
    QTRY_COMPARE(rig.snap().cursorPos, QPoint(50, 50));
    QCOMPARE(rig.device->pictureReads, 1);

    // A new serial makes the next poll fetch the picture, together with its new hotspot.
    rig.device->serial = 12;
    rig.device->picture = {12, solidPicture(QSize(4, 4), qRgba(0, 0, 255, 255)), QPoint(3, 0)};
    QTRY_COMPARE(rig.snap().cursorHotspot, QPoint(3, 0));
    QCOMPARE(rig.snap().cursorImage.pixel(0, 0), qRgba(0, 0, 255, 255));
}

void tst_RecorderInputHintEngine::transparentCursorKeepsPreviousImage()
{
    Rig rig;
    rig.device->serial = 1;
    rig.device->picture = {1, solidPicture(QSize(2, 2), qRgba(255, 255, 255, 255)), QPoint(0, 1)};
    rig.engine->start();
    QCOMPARE(rig.snap().cursorImage.size(), QSize(2, 2));
    rig.device->serial = 2;
    // Value 0 in every pixel is fully transparent, so there is nothing to show.
    rig.device->picture = {2, solidPicture(QSize(5, 5), 0), QPoint(2, 2)};
    const int reads = rig.device->pictureReads;
    QTRY_VERIFY(rig.device->pictureReads > reads + 1); // tried again on every poll
    // Picture and hotspot stay together: taking over the new hotspot alone would shift the old
    // image.
    QCOMPARE(rig.snap().cursorImage.size(), QSize(2, 2));
    QCOMPARE(rig.snap().cursorHotspot, QPoint(0, 1));
}

void tst_RecorderInputHintEngine::fallbackCursorWithoutPictures()
{
    Rig rig;
    // The fake device now offers no cursor pictures, so the engine has to use the drawn arrow,
    // with the hotspot that belongs to it, and must not ask the device for a picture.
    rig.device->pictures = false;
    rig.engine->start();
    const RecorderInputHintSnapshot snapshot = rig.snap();
    QPoint hotspot;
    const QImage arrow = RecorderCursorRasterizer::fallbackArrow(1.0, &hotspot);
    QCOMPARE(snapshot.cursorImage, arrow);
    QCOMPARE(snapshot.cursorHotspot, hotspot);
    QCOMPARE(rig.device->pictureReads, 0);
}

QTEST_MAIN(tst_RecorderInputHintEngine)
#include "tst_RecorderInputHintEngine.moc"
