/*
 * Turns polled mouse, key and cursor state into what a recording overlay shows: a trail, click
 * ripples, a key caption and a cursor image. A timer calls pollInputs, which reads the device,
 * compares it with the state of the last tick and passes differences to the record functions.
 * These, like the inject functions, write into State under its mutex. snapshot() prunes what has
 * expired and copies the rest out. The device is read outside the mutex, so a slow server does not
 * hold up a snapshot.
 */
#include "RecorderInputHintEngine.h"

#include "RecorderCursorRasterizer.h"
#include "RecorderInputDevice.h"

#include <QDateTime>
#include <QDebug>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QTimer>

#include <bitset>

namespace {

constexpr int kFirstPolledVk = 8;
constexpr int kLastPolledVk = 254;
constexpr int kVkShift = 16;
constexpr int kVkControl = 17;
constexpr int kVkMenu = 18;
constexpr int kVkLeftWin = 91;
constexpr int kVkRightWin = 92;
// In squared pixels: a move of 5 and 3 gives 34 and is too short, a move of 6 and 0 gives 36 and
// counts.
constexpr int kTrailMinSquaredDistance = 35;

// The left and right variants of Shift, Ctrl and Alt; the combined codes stand for them.
bool isPolledVk(int vk)
{
    // Without leaving out 160..165, a device that reports both forms would have one Shift press
    // counted twice.
    return vk >= kFirstPolledVk && vk <= kLastPolledVk && !(vk >= 160 && vk <= 165);
}

// Caption of one non-modifier key; empty for a key that gets no name.
QString keyName(int key)
{
    switch (key) {
    case Qt::Key_Backspace: return QStringLiteral("Backspace");
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return QStringLiteral("Tab");
    case Qt::Key_Return:
    case Qt::Key_Enter: return QStringLiteral("Enter");
    case Qt::Key_Pause: return QStringLiteral("Pause");
    case Qt::Key_CapsLock: return QStringLiteral("CapsLock");
    case Qt::Key_Escape: return QStringLiteral("Esc");
    case Qt::Key_Space: return QStringLiteral("Space");
    case Qt::Key_PageUp: return QStringLiteral("PgUp");
    case Qt::Key_PageDown: return QStringLiteral("PgDn");
    case Qt::Key_End: return QStringLiteral("End");
    case Qt::Key_Home: return QStringLiteral("Home");
    case Qt::Key_Left: return QStringLiteral("\u2190");
    case Qt::Key_Up: return QStringLiteral("\u2191");
    case Qt::Key_Right: return QStringLiteral("\u2192");
    case Qt::Key_Down: return QStringLiteral("\u2193");
    case Qt::Key_Print: return QStringLiteral("PrtSc");
    case Qt::Key_Insert: return QStringLiteral("Insert");
    case Qt::Key_Delete: return QStringLiteral("Delete");
    case Qt::Key_Menu: return QStringLiteral("Menu");
    case Qt::Key_NumLock: return QStringLiteral("NumLock");
    case Qt::Key_ScrollLock: return QStringLiteral("ScrollLock");
    default: break;
    }
    // Key_F5 lies 4 past Key_F1, so the caption is "F5".
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    // In this range Qt's key codes equal the character codes, so Key_A, 65, reads "A". Space never
    // gets here; the switch has named it.
    if (key >= 32 && key <= 126)
        return QString(QChar(key));
    return QKeySequence(key).toString(QKeySequence::PortableText);
}

bool isModifierKey(int key)
{
    // composeKeyText skips these keys among the held ones, since their flags already put them in
    // the caption.
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta || key == Qt::Key_Alt;
}

// Marks the stored cursor as our own arrow at a given ratio, apart from any X cursor serial.
quint64 fallbackCursorHandle(qreal dpr)
{
    // A ratio of 1.5 puts 1500 in the low bits. A new ratio gives a new handle, which makes
    // refreshFallbackCursor draw the arrow again.
    return (quint64(0xFFFF) << 48) | quint64(qRound(dpr * 1000));
}

} // namespace

// The mutex guards the recorded state. device, clock and pollTimer are used without it, so start,
// stop and polling belong on the engine's own thread, while snapshot() may be called from another.
struct RecorderInputHintEngine::State {
    mutable QMutex mutex;
    QList<RecorderInputTrailPoint> trail;
    QList<RecorderInputClickRipple> ripples;
    // Held keys as Qt key codes, for the caption; heldVks below holds the raw codes that the scan
    // compares between ticks.
    QSet<int> heldKeys;
    bool ctrlDown = false;
    bool shiftDown = false;
    bool altDown = false;
    bool metaDown = false;
    QString keyText;
    qint64 keyTextMs = 0;
    // While true the caption does not age; the release that clears it restarts keyTextMs.
    bool keyTextHeld = false;
    bool active = false;
    bool paused = false;
    // Place and time of the last point kept, which recordMouseMove measures the next one against.
    QPoint lastTrailPos;
    qint64 lastTrailMs = 0;
    QPoint cursorPos;
    QPoint cursorHotspot;
    QImage cursorImage;
    bool cursorValid = false;
    bool leftDown = false;
    bool rightDown = false;
    bool middleDown = false;
    std::bitset<256> heldVks;
    QPointer<QTimer> pollTimer;
    // Says which cursor cursorImage shows: a system serial or a fallbackCursorHandle value; 0
    // means none.
    quint64 cursorHandle = 0;
    // A paused engine keeps ticking; its warning is logged once per pause, not 60 times a second.
    bool pausedTickLogged = false;

    std::unique_ptr<RecorderInputDevice> device;
    std::function<qint64()> clock;

    // Call with the mutex held. Zeroing the handle makes the next refresh fetch the cursor again.
    void clearCursorLocked()
    {
        cursorValid = false;
        cursorImage = QImage();
        cursorHotspot = QPoint();
        cursorHandle = 0;
    }
};

RecorderInputHintEngine::RecorderInputHintEngine(QObject* parent)
    : RecorderInputHintEngine(createRecorderInputDevice(), [] { return QDateTime::currentMSecsSinceEpoch(); }, parent)
{
}

RecorderInputHintEngine::RecorderInputHintEngine(std::unique_ptr<RecorderInputDevice> device,
                                                 std::function<qint64()> clock, QObject* parent)
    : QObject(parent), d(std::make_unique<State>())
{
    // A null device or an empty clock is replaced here, so the rest of the engine uses both
    // without testing them.
    d->device = device ? std::move(device) : createRecorderInputDevice();
    d->clock = clock ? std::move(clock) : [] { return QDateTime::currentMSecsSinceEpoch(); };
}

RecorderInputHintEngine::~RecorderInputHintEngine()
{
    stop();
}

bool RecorderInputHintEngine::hasState(const char* operation) const
{
    if (d)
        return true;
    qWarning().noquote() << QStringLiteral("[ScreenRecorder] input hint %1 aborted: private is null")
                                .arg(QLatin1String(operation));
    return false;
}

void RecorderInputHintEngine::start()
{
    if (!hasState("start"))
        return;
    {
        QMutexLocker lock(&d->mutex);
        // A second start keeps the running trail and caption.
        if (d->active)
            return;
        d->active = true;
        d->paused = false;
        d->pausedTickLogged = false;
        d->clearCursorLocked();
        d->trail.clear();
        d->ripples.clear();
        d->heldKeys.clear();
        d->keyText.clear();
        d->keyTextHeld = false;
    }
    // Has to come before the first poll: a button or key already down at the start, such as the
    // click that began the recording, must not show as a new press. It also locks the mutex
    // itself, so the block above had to end first.
    seedWinInputBaseline();
    ensurePollTimer();
    // Polls once at once, so a snapshot taken before the first timer tick already has a cursor
    // position.
    pollInputs();
    d->pollTimer->start();
    qDebug() << "[ScreenRecorder] input hint engine started";
}

void RecorderInputHintEngine::stop()
{
    if (!hasState("stop"))
        return;
    // Stopped, not deleted: ensurePollTimer finds it again at the next start.
    if (d->pollTimer)
        d->pollTimer->stop();
    QMutexLocker lock(&d->mutex);
    d->active = false;
    d->paused = false;
    d->trail.clear();
    d->ripples.clear();
    d->heldKeys.clear();
    d->ctrlDown = d->shiftDown = d->altDown = d->metaDown = false;
    d->keyText.clear();
    d->keyTextHeld = false;
    d->clearCursorLocked();
    d->leftDown = d->rightDown = d->middleDown = false;
    // Held state is dropped together with the flags, so nothing stays pressed into the next start,
    // which reads a new baseline.
    d->heldVks.reset();
}

void RecorderInputHintEngine::setPaused(bool paused)
{
    if (!hasState("setPaused"))
        return;
    QMutexLocker lock(&d->mutex);
    // The held state freezes during a pause, because pollInputs returns before the scan. At the
    // first tick afterwards a key pressed meanwhile and still down counts as a press, and one let
    // go meanwhile as a release.
    d->paused = paused;
    d->pausedTickLogged = false;
}

bool RecorderInputHintEngine::isActive() const
{
    if (!hasState("isActive"))
        return false;
    QMutexLocker lock(&d->mutex);
    return d->active;
}

bool RecorderInputHintEngine::isPaused() const
{
    if (!hasState("isPaused"))
        return false;
    QMutexLocker lock(&d->mutex);
    return d->paused;
}

RecorderInputHintSnapshot RecorderInputHintEngine::snapshot(qint64 nowMs) const
{
    RecorderInputHintSnapshot result;
    if (!hasState("snapshot"))
        return result;
    QMutexLocker lock(&d->mutex);
    // Ages everything to the caller's time, so nowMs must come from the same time base as the
    // engine's clock.
    pruneLocked(nowMs);
    result.trail = d->trail;
    result.ripples = d->ripples;
    result.cursorPos = d->cursorPos;
    result.cursorHotspot = d->cursorHotspot;
    result.cursorImage = d->cursorImage;
    result.cursorValid = d->cursorValid;
    result.keyText = d->keyText;
    result.keyTextMs = d->keyTextMs;
    result.keyTextHeld = d->keyTextHeld;
    return result;
}

void RecorderInputHintEngine::injectMouseMove(const QPoint& pos, qint64 nowMs)
{
    // Takes the same path as a polled move, so it is dropped while the engine is inactive or
    // paused; the other inject functions behave alike.
    recordMouseMove(pos, nowMs);
}

void RecorderInputHintEngine::injectClick(const QPoint& pos, Qt::MouseButton button, qint64 nowMs)
{
    recordClick(pos, button, nowMs);
}

void RecorderInputHintEngine::injectKey(Qt::Key key, Qt::KeyboardModifiers modifiers, bool pressed, qint64 nowMs)
{
    recordKey(key, modifiers, pressed, nowMs);
}

void RecorderInputHintEngine::installHooks()
{
    // Nothing is installed; start() relies on the poll timer alone.
    qWarning() << "[ScreenRecorder] input hint hooks unsupported on this platform";
}

void RecorderInputHintEngine::uninstallHooks() {}

void RecorderInputHintEngine::activateWithoutHooks()
{
    if (!hasState("activateWithoutHooks"))
        return;
    QMutexLocker lock(&d->mutex);
    // Starts no timer and clears nothing, so only injected input arrives. The record functions
    // need this flag, or they drop what they are given.
    d->active = true;
    d->paused = false;
}

Qt::Key RecorderInputHintEngine::qtKeyFromVk(int vk)
{
    if (vk >= '0' && vk <= '9')
        return Qt::Key(Qt::Key_0 + (vk - '0'));
    if (vk >= 'A' && vk <= 'Z')
        return Qt::Key(Qt::Key_A + (vk - 'A'));
    // Keypad digits get the same name as the digit row: 97 becomes Key_1.
    if (vk >= 96 && vk <= 105)
        return Qt::Key(Qt::Key_0 + (vk - 96));
    // F1 to F24 are consecutive in both numberings: 116 becomes Key_F5.
    if (vk >= 112 && vk <= 135)
        return Qt::Key(Qt::Key_F1 + (vk - 112));
    switch (vk) {
    case 8: return Qt::Key_Backspace;
    case 9: return Qt::Key_Tab;
    case 13: return Qt::Key_Return;
    case 16: case 160: case 161: return Qt::Key_Shift;
    case 17: case 162: case 163: return Qt::Key_Control;
    case 18: case 164: case 165: return Qt::Key_Alt;
    case 19: return Qt::Key_Pause;
    case 20: return Qt::Key_CapsLock;
    case 27: return Qt::Key_Escape;
    case 32: return Qt::Key_Space;
    case 33: return Qt::Key_PageUp;
    case 34: return Qt::Key_PageDown;
    case 35: return Qt::Key_End;
    case 36: return Qt::Key_Home;
    case 37: return Qt::Key_Left;
    case 38: return Qt::Key_Up;
    case 39: return Qt::Key_Right;
    case 40: return Qt::Key_Down;
    case 44: return Qt::Key_Print;
    case 45: return Qt::Key_Insert;
    case 46: return Qt::Key_Delete;
    case 91: case 92: return Qt::Key_Meta;
    case 93: return Qt::Key_Menu;
    case 106: return Qt::Key_Asterisk;
    case 107: return Qt::Key_Plus;
    case 109: case 189: return Qt::Key_Minus;
    case 111: case 191: return Qt::Key_Slash;
    case 144: return Qt::Key_NumLock;
    case 145: return Qt::Key_ScrollLock;
    case 186: return Qt::Key_Semicolon;
    case 187: return Qt::Key_Equal;
    case 188: return Qt::Key_Comma;
    case 190: return Qt::Key_Period;
    case 192: return Qt::Key_QuoteLeft;
    case 219: return Qt::Key_BracketLeft;
    case 220: return Qt::Key_Backslash;
    case 221: return Qt::Key_BracketRight;
    case 222: return Qt::Key_Apostrophe;
    default: break;
    }
    // A virtual-key number is no Qt key code (110, the keypad's decimal point, would read "n"),
    // so keys the table does not name stay out of the caption.
    return Qt::Key_unknown;
}

void RecorderInputHintEngine::ensurePollTimer()
{
    if (d->pollTimer)
        return;
    // A child of the engine, which deletes it; State keeps only a guarded pointer.
    auto* timer = new QTimer(this);
    timer->setInterval(kPollIntervalMs);
    connect(timer, &QTimer::timeout, this, &RecorderInputHintEngine::pollInputs);
    d->pollTimer = timer;
}

void RecorderInputHintEngine::seedWinInputBaseline()
{
    const Qt::MouseButtons buttons = d->device->mouseButtons();
    std::bitset<256> keys = d->device->keysDown();
    for (int vk = 0; vk < 256; ++vk) {
        // Codes the scan skips are cleared, since it could never mark them released.
        if (!isPolledVk(vk))
            keys.reset(size_t(vk));
    }
    QMutexLocker lock(&d->mutex);
    d->leftDown = buttons.testFlag(Qt::LeftButton);
    d->rightDown = buttons.testFlag(Qt::RightButton);
    d->middleDown = buttons.testFlag(Qt::MiddleButton);
    d->heldVks = keys;
}

void RecorderInputHintEngine::pollInputs()
{
    if (!hasState("pollInputs"))
        return;
    {
        QMutexLocker lock(&d->mutex);
        // The lock covers only this test. The record functions lock again and repeat it, because a
        // pause may fall between two steps of one tick.
        if (!d->active || d->paused) {
            if (!d->pausedTickLogged) {
                d->pausedTickLogged = true;
                qWarning() << "[ScreenRecorder] input hint pollInputs aborted: not active or paused";
            }
            return;
        }
    }
    // One time and one position serve the whole tick, so a click's ripple sits exactly on the
    // trail point of the same moment.
    const qint64 now = d->clock();
    const QPoint pos = d->device->cursorPos();
    {
        QMutexLocker lock(&d->mutex);
        // Stored here as well, because recordMouseMove returns before storing it when the move is
        // too short and too soon.
        d->cursorPos = pos;
        d->cursorValid = true;
    }
    recordMouseMove(pos, now);
    refreshCursorShape();
    pollWinButtonsAndKeys(pos, now);
}

void RecorderInputHintEngine::pollWinButtonsAndKeys(const QPoint& pos, qint64 nowMs)
{
    const Qt::MouseButtons buttons = d->device->mouseButtons();
    bool leftPressed = false;
    bool rightPressed = false;
    bool middlePressed = false;
    {
        QMutexLocker lock(&d->mutex);
        if (!d->active || d->paused) {
            qWarning() << "[ScreenRecorder] input hint pollWinButtonsAndKeys buttonPoll aborted: not active or paused";
            return;
        }
        const bool left = buttons.testFlag(Qt::LeftButton);
        const bool right = buttons.testFlag(Qt::RightButton);
        const bool middle = buttons.testFlag(Qt::MiddleButton);
        // Only the change from up to down counts, so a button held for many ticks makes one
        // ripple.
        leftPressed = left && !d->leftDown;
        rightPressed = right && !d->rightDown;
        middlePressed = middle && !d->middleDown;
        d->leftDown = left;
        d->rightDown = right;
        d->middleDown = middle;
    }
    // recordClick takes the mutex itself, so it is called after the block above has released it.
    if (leftPressed)
        recordClick(pos, Qt::LeftButton, nowMs);
    if (rightPressed)
        recordClick(pos, Qt::RightButton, nowMs);
    if (middlePressed)
        recordClick(pos, Qt::MiddleButton, nowMs);

    // One keyboard read serves the modifiers and the scan; it is a server round trip, so it
    // happens before the lock that snapshots on other threads wait for.
    const std::bitset<256> keys = d->device->keysDown();
    // Built from the same read as the scan, so they match its keys. Ctrl and C pressed within one
    // tick are recorded in code order, 17 then 67, and the caption ends as "Ctrl + C".
    Qt::KeyboardModifiers modifiers;
    if (keys.test(kVkControl))
        modifiers |= Qt::ControlModifier;
    if (keys.test(kVkShift))
        modifiers |= Qt::ShiftModifier;
    if (keys.test(kVkMenu))
        modifiers |= Qt::AltModifier;
    if (keys.test(kVkLeftWin) || keys.test(kVkRightWin))
        modifiers |= Qt::MetaModifier;

    // Changes are gathered under the lock and recorded after it, since recordKey locks the mutex
    // again.
    QList<int> pressed;
    QList<int> released;
    {
        QMutexLocker lock(&d->mutex);
        if (!d->active || d->paused) {
            qWarning() << "[ScreenRecorder] input hint pollWinButtonsAndKeys keyPoll aborted: not active or paused";
            return;
        }
        for (int vk = kFirstPolledVk; vk <= kLastPolledVk; ++vk) {
            if (!isPolledVk(vk))
                continue;
            const bool down = keys.test(size_t(vk));
            if (down && !d->heldVks.test(size_t(vk))) {
                // Updated for codes without a Qt key too, so they are tracked as held but never
                // reach the caption.
                d->heldVks.set(size_t(vk));
                pressed.append(vk);
            } else if (!down && d->heldVks.test(size_t(vk))) {
                d->heldVks.reset(size_t(vk));
                released.append(vk);
            }
        }
    }
    for (int vk : std::as_const(pressed)) {
        const Qt::Key key = qtKeyFromVk(vk);
        if (key != Qt::Key_unknown)
            recordKey(key, modifiers, true, nowMs);
    }
    for (int vk : std::as_const(released)) {
        const Qt::Key key = qtKeyFromVk(vk);
        if (key != Qt::Key_unknown)
            recordKey(key, modifiers, false, nowMs);
    }
}

void RecorderInputHintEngine::recordMouseMove(const QPoint& pos, qint64 nowMs)
{
    if (!hasState("recordMouseMove"))
        return;
    QMutexLocker lock(&d->mutex);
    if (!d->active || d->paused) {
        qWarning() << "[ScreenRecorder] input hint recordMouseMove aborted: not active or paused";
        return;
    }
    const QPoint delta = pos - d->lastTrailPos;
    // Widened to 64 bits before multiplying, so large coordinates cannot overflow.
    const bool farEnough = qint64(delta.x()) * delta.x() + qint64(delta.y()) * delta.y() > kTrailMinSquaredDistance;
    // A point is skipped only if the trail has one already, the move is short and less than a poll
    // interval has passed. A resting cursor therefore still adds points as time goes by.
    if (!d->trail.isEmpty() && !farEnough && nowMs - d->lastTrailMs < kPollIntervalMs)
        return;
    d->lastTrailPos = pos;
    d->lastTrailMs = nowMs;
    d->cursorPos = pos;
    d->cursorValid = true;
    d->trail.append({pos, nowMs});
    pruneLocked(nowMs);
}

void RecorderInputHintEngine::recordClick(const QPoint& pos, Qt::MouseButton button, qint64 nowMs)
{
    if (!hasState("recordClick"))
        return;
    QMutexLocker lock(&d->mutex);
    if (!d->active || d->paused) {
        qWarning() << "[ScreenRecorder] input hint recordClick aborted: not active or paused";
        return;
    }
    d->ripples.append({pos, button, nowMs});
    pruneLocked(nowMs);
}

void RecorderInputHintEngine::recordKey(Qt::Key key, Qt::KeyboardModifiers modifiers, bool pressed, qint64 nowMs)
{
    if (!hasState("recordKey"))
        return;
    QMutexLocker lock(&d->mutex);
    if (!d->active || d->paused) {
        qWarning() << "[ScreenRecorder] input hint recordKey aborted: not active or paused";
        return;
    }
    d->ctrlDown = modifiers.testFlag(Qt::ControlModifier) || key == Qt::Key_Control;
    d->shiftDown = modifiers.testFlag(Qt::ShiftModifier) || key == Qt::Key_Shift;
    d->altDown = modifiers.testFlag(Qt::AltModifier) || key == Qt::Key_Alt;
    d->metaDown = modifiers.testFlag(Qt::MetaModifier) || key == Qt::Key_Meta;
    // For a modifier's own event, pressed overrides the mask: releasing Ctrl with ControlModifier
    // still set leaves ctrlDown false.
    switch (key) {
    case Qt::Key_Control: d->ctrlDown = pressed; break;
    case Qt::Key_Shift: d->shiftDown = pressed; break;
    case Qt::Key_Alt: d->altDown = pressed; break;
    case Qt::Key_Meta: d->metaDown = pressed; break;
    default: break;
    }
    if (pressed)
        d->heldKeys.insert(key);
    else
        d->heldKeys.remove(key);

    // Composed again from what is down now, on presses and releases alike.
    const QString caption = composeKeyText();
    if (!caption.isEmpty()) {
        d->keyText = caption;
        d->keyTextMs = nowMs;
        d->keyTextHeld = pressed || d->ctrlDown || d->altDown || d->metaDown || !d->heldKeys.isEmpty();
    } else if (!d->keyText.isEmpty() && d->keyTextHeld) {
        // Nothing is left to name, so the old text stays and its lifetime starts at the release: a
        // lone F5 remains readable for kKeyTextLifetimeMs after it goes up.
        d->keyTextHeld = false;
        d->keyTextMs = nowMs;
    }
}

// Called with the mutex held.
QString RecorderInputHintEngine::composeKeyText() const
{
    QStringList parts;
    // Modifiers come in this fixed order whatever order they were pressed in, so Shift then Ctrl
    // still reads "Ctrl + Shift".
    if (d->ctrlDown)
        parts << QStringLiteral("Ctrl");
    if (d->shiftDown)
        parts << QStringLiteral("Shift");
    if (d->altDown)
        parts << QStringLiteral("Alt");
    if (d->metaDown)
        parts << QStringLiteral("Win");
    // At most one plain key joins the modifiers: the first the set yields, so with A and B held
    // the caption names one of them.
    for (int key : std::as_const(d->heldKeys)) {
        if (isModifierKey(key))
            continue;
        const QString name = keyName(key);
        if (!name.isEmpty())
            parts << name;
        break;
    }
    return parts.join(QStringLiteral(" + "));
}

void RecorderInputHintEngine::pruneLocked(qint64 nowMs) const
{
    // Call with the mutex held. Points are appended as time passes, so the oldest is in front and
    // the loop may stop at the first fresh one.
    while (!d->trail.isEmpty() && d->trail.constFirst().timestampMs < nowMs - kTrailLifetimeMs)
        d->trail.removeFirst();
    // The count limit applies after the age limit and also drops the oldest first.
    while (d->trail.size() > kMaxTrailPoints)
        d->trail.removeFirst();

    d->ripples.removeIf([nowMs](const RecorderInputClickRipple& r) { return r.timestampMs < nowMs - kRippleLifetimeMs; });
    while (d->ripples.size() > kMaxRipples)
        d->ripples.removeFirst();

    // A held caption never expires here; otherwise its age counts from keyTextMs, which recordKey
    // renews.
    if (!d->keyTextHeld && !d->keyText.isEmpty() && nowMs - d->keyTextMs > kKeyTextLifetimeMs)
        d->keyText.clear();
}

void RecorderInputHintEngine::refreshCursorShape()
{
    // Static, so each message appears once per process, not once per engine or recording.
    static bool loggedGetCursorFail = false;
    static bool loggedRasterFail = false;
    static bool loggedCursor = false;

    RecorderInputDevice& device = *d->device;
    if (!device.hasCursorPictures()) {
        refreshFallbackCursor(device.cursorPos());
        return;
    }
    const quint64 serial = device.cursorSerial();
    if (serial == 0) {
        if (!loggedGetCursorFail) {
            loggedGetCursorFail = true;
            qWarning() << "[ScreenRecorder] system cursor unavailable serial:" << serial;
        }
        // The last good image stays in place, so a brief failure does not make the cursor vanish.
        return;
    }
    {
        QMutexLocker lock(&d->mutex);
        // The usual case: the same cursor as last tick, so neither the fetch nor the rasterizing
        // is repeated.
        if (d->cursorHandle == serial && !d->cursorImage.isNull())
            return;
    }
    const RecorderInputDevice::CursorPicture picture = device.cursorPicture();
    const QImage image = RecorderCursorRasterizer::rasterize(picture.image);
    if (image.isNull()) {
        if (!loggedRasterFail) {
            loggedRasterFail = true;
            qWarning() << "[ScreenRecorder] system cursor rasterize failed serial:" << picture.serial;
        }
        return;
    }
    if (!loggedCursor) {
        loggedCursor = true;
        qDebug() << "[ScreenRecorder] system cursor captured size:" << image.size() << "hotspot:" << picture.hotspot
                 << "serial:" << picture.serial << "opaque:" << RecorderCursorRasterizer::opaquePixelCount(image);
    }
    QMutexLocker lock(&d->mutex);
    // Stores the picture's own serial, not the one asked for above: the cursor may have changed in
    // between, and handle and image have to belong together for the next comparison.
    d->cursorHandle = picture.serial;
    d->cursorHotspot = picture.hotspot;
    d->cursorImage = image;
}

void RecorderInputHintEngine::refreshFallbackCursor(const QPoint& pos)
{
    QScreen* screen = QGuiApplication::screenAt(pos);
    // A position between screens belongs to none; the primary screen then supplies the ratio, or
    // 1.0 if there is no screen at all.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const qreal dpr = screen ? screen->devicePixelRatio() : 1.0;
    const quint64 handle = fallbackCursorHandle(dpr);
    {
        QMutexLocker lock(&d->mutex);
        // The arrow is drawn again only when the pixel ratio changes, for instance when the cursor
        // moves from a 1.0 to a 2.0 screen.
        if (d->cursorHandle == handle && !d->cursorImage.isNull())
            return;
    }
    QPoint hotspot;
    // Drawn without the lock; image, hotspot and handle are then swapped in together, so a
    // snapshot never pairs an old hotspot with a new arrow.
    const QImage image = RecorderCursorRasterizer::fallbackArrow(dpr, &hotspot);
    QMutexLocker lock(&d->mutex);
    d->cursorHandle = handle;
    d->cursorHotspot = hotspot;
    d->cursorImage = image;
}
