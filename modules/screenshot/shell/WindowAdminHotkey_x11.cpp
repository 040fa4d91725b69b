#include "WindowAdminHotkey_x11.h"

#include <platform/NativeWindowSystem.h>
#include <platform/NativeWindowSystemFactory.h>

#include <QDebug>
#include <QGuiApplication>
#include <QKeySequence>
#include <QScreen>
#include <QSocketNotifier>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
// xkb.h names a field "explicit"; it is never used here.
#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit

#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

namespace {

constexpr quint8 kBadAccess = 10;
constexpr quint32 kUsableModifiers =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
constexpr quint32 kModifierBits = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1
    | XCB_MOD_MASK_2 | XCB_MOD_MASK_3 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5;
constexpr int kHeartbeatTicks = 20;
constexpr quint32 kRepeatWindowMs = 50;

// Every combination requested, and every one held, since the last clearAll.
QSet<quint64> g_pendingHotkeySignatures;
QSet<quint64> g_registeredHotkeySignatures;

quint64 signatureOf(quint32 modifiers, quint32 keysym)
{
    return (quint64(modifiers) << 32) | keysym;
}

quint64 grabKey(quint32 keycode, quint32 modifiers)
{
    return (quint64(keycode) << 32) | modifiers;
}

quint32 tickCount()
{
    using namespace std::chrono;
    return quint32(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// One connection to the X server with what grabbing needs: the root window, the keyboard map
// and the modifier that NumLock sits on.
struct XConnection {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = XCB_NONE;
    xcb_key_symbols_t* symbols = nullptr;
    quint32 numLockMask = 0;

    ~XConnection() { close(); }

    bool isOpen() const { return c && !xcb_connection_has_error(c); }

    QString open()
    {
        close();
        int screenNumber = 0;
        c = xcb_connect(nullptr, &screenNumber);
        if (!c || xcb_connection_has_error(c)) {
            close();
            return QStringLiteral("cannot connect to the X server");
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; i < screenNumber && it.rem; ++i)
            xcb_screen_next(&it);
        if (!it.rem) {
            close();
            return QStringLiteral("the X server has no such screen");
        }
        root = it.data->root;
        symbols = xcb_key_symbols_alloc(c);
        refreshNumLockMask();
        return {};
    }

    void close()
    {
        if (symbols)
            xcb_key_symbols_free(symbols);
        symbols = nullptr;
        if (c)
            xcb_disconnect(c);
        c = nullptr;
        root = XCB_NONE;
        numLockMask = 0;
    }

    QList<xcb_keycode_t> keycodes(quint32 keysym) const
    {
        QList<xcb_keycode_t> codes;
        if (!symbols)
            return codes;
        xcb_keycode_t* list = xcb_key_symbols_get_keycode(symbols, keysym);
        for (xcb_keycode_t* k = list; k && *k != XCB_NO_SYMBOL; ++k) {
            if (!codes.contains(*k))
                codes.append(*k);
        }
        std::free(list);
        return codes;
    }

    void refreshNumLockMask()
    {
        numLockMask = 0;
        const QList<xcb_keycode_t> numLock = keycodes(XK_Num_Lock);
        xcb_generic_error_t* error = nullptr;
        xcb_get_modifier_mapping_reply_t* reply =
            xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), &error);
        std::free(error);
        if (!reply)
            return;
        const xcb_keycode_t* map = xcb_get_modifier_mapping_keycodes(reply);
        const int perModifier = reply->keycodes_per_modifier;
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int j = 0; j < perModifier; ++j) {
                const xcb_keycode_t code = map[modifier * perModifier + j];
                if (code != XCB_NO_SYMBOL && numLock.contains(code))
                    numLockMask |= 1u << modifier;
            }
        }
        std::free(reply);
    }

    // A passive grab is exact about modifiers, so every key is grabbed once per lock-mask
    // combination (none, CapsLock, NumLock, both); otherwise hotkeys die when NumLock is on.
    QList<quint32> lockCombinations() const
    {
        QList<quint32> masks{0, XCB_MOD_MASK_LOCK};
        if (numLockMask && numLockMask != XCB_MOD_MASK_LOCK)
            masks << numLockMask << (numLockMask | XCB_MOD_MASK_LOCK);
        return masks;
    }

    // Grabs the keys with every lock combination, all or nothing: the first refusal's error
    // code (BadAccess: another client holds the combination), 0 on success.
    quint8 grab(quint32 modifiers, const QList<xcb_keycode_t>& codes)
    {
        struct Attempt {
            xcb_keycode_t code;
            quint32 modifiers;
            xcb_void_cookie_t cookie;
        };
        QList<Attempt> attempts;
        for (xcb_keycode_t code : codes) {
            for (quint32 lock : lockCombinations()) {
                attempts.append({code, modifiers | lock,
                                 xcb_grab_key_checked(c, 1, root, uint16_t(modifiers | lock), code,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)});
            }
        }
        quint8 refused = 0;
        QList<Attempt> granted;
        for (const Attempt& a : std::as_const(attempts)) {
            if (xcb_generic_error_t* error = xcb_request_check(c, a.cookie)) {
                if (!refused)
                    refused = error->error_code;
                std::free(error);
            } else {
                granted.append(a);
            }
        }
        if (refused) {
            for (const Attempt& a : std::as_const(granted))
                xcb_ungrab_key(c, a.code, root, uint16_t(a.modifiers));
            sync();
        }
        return refused;
    }

    // Gives the keys back and waits until the server has done so.
    void ungrab(quint32 modifiers, const QList<xcb_keycode_t>& codes)
    {
        for (xcb_keycode_t code : codes) {
            for (quint32 lock : lockCombinations())
                xcb_ungrab_key(c, code, root, uint16_t(modifiers | lock));
        }
        sync();
    }

    // Waits until the server has handled everything sent: a key given back here must be free
    // for the next grab on another connection.
    void sync()
    {
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }

    // Reads the keyboard map and the NumLock modifier again.
    void reloadKeyboardMap()
    {
        if (symbols)
            xcb_key_symbols_free(symbols);
        symbols = xcb_key_symbols_alloc(c);
        refreshNumLockMask();
    }

    // True for a keyboard or modifier map change, after taking it in.
    bool takeMappingChange(xcb_generic_event_t* event)
    {
        if ((event->response_type & 0x7f) != XCB_MAPPING_NOTIFY)
            return false;
        auto* mapping = reinterpret_cast<xcb_mapping_notify_event_t*>(event);
        if (mapping->request == XCB_MAPPING_POINTER)
            return false;
        xcb_refresh_keyboard_mapping(symbols, mapping);
        refreshNumLockMask();
        return true;
    }
};

// The second connection: it can tell whether a key is free, because a grab that our own
// connection holds is refused to it. Opened on first use; it only hears mapping changes.
XConnection& probeConnection()
{
    static XConnection probe;
    return probe;
}

XConnection* openProbeConnection()
{
    XConnection& probe = probeConnection();
    if (!probe.isOpen()) {
        if (qEnvironmentVariableIsEmpty("DISPLAY") || !probe.open().isEmpty())
            return nullptr;
    }
    while (xcb_generic_event_t* event = xcb_poll_for_event(probe.c)) {
        probe.takeMappingChange(event);
        std::free(event);
    }
    return &probe;
}

QString errorText(quint8 code)
{
    return code == kBadAccess ? QStringLiteral("BadAccess (held by another client)") : QString::number(code);
}

} // namespace

struct WindowAdminHotkeyPrivateX11::Native {
    XConnection connection;
    // XKB's first event code; 0 without XKB. A client that uses XKB hears of keyboard map
    // changes only through XKB's own events, never the core MappingNotify.
    quint8 xkbFirstEvent = 0;
};

namespace {

// The first chord of a portable key text; false when the text names no key.
bool firstChord(const QString& keyText, QKeyCombination& combination)
{
    const QKeySequence sequence(keyText, QKeySequence::PortableText);
    if (sequence.isEmpty() || sequence[0].key() == Qt::Key_unknown)
        return false;
    combination = sequence[0];
    return true;
}

bool isFunctionKey(int key)
{
    return (key >= Qt::Key_F1 && key <= Qt::Key_F24) || key == Qt::Key_Print;
}

// A letter beyond A-Z, of any script (Ü, É, ß, Ф, Ω): Qt names it by its capital, X by the small
// letter the key types, under its keysym (the Latin-1 code, or the script's own keysym).
quint32 letterKeysym(int key)
{
    const char32_t letter = char32_t(key);
    if (key < 0xc0 || key > 0x10ffff || !QChar::isLetter(letter))
        return 0;
    return xkb_utf32_to_keysym(uint32_t(QChar::toLower(letter)));
}

} // namespace

bool hotkeyHasModifier(const QString& keyText)
{
    QKeyCombination combination;
    if (!firstChord(keyText, combination))
        return false;
    const Qt::KeyboardModifiers held =
        combination.keyboardModifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return held != Qt::NoModifier || isFunctionKey(int(combination.key()));
}

bool resolveHotkey(const QString& keyText, quint32& modifiers, quint32& keysym)
{
    modifiers = 0;
    keysym = 0;
    // Stored keys are in Qt's portable form, whatever the UI language.
    QKeyCombination combination;
    if (!firstChord(keyText, combination))
        return false;
    const Qt::KeyboardModifiers qtModifiers = combination.keyboardModifiers();
    if (qtModifiers & Qt::AltModifier)
        modifiers |= XCB_MOD_MASK_1;
    if (qtModifiers & Qt::ControlModifier)
        modifiers |= XCB_MOD_MASK_CONTROL;
    if (qtModifiers & Qt::ShiftModifier)
        modifiers |= XCB_MOD_MASK_SHIFT;
    if (qtModifiers & Qt::MetaModifier)
        modifiers |= XCB_MOD_MASK_4;
    if (qtModifiers & Qt::KeypadModifier)
        return false;

    // A letter, digit or sign held system-wide is taken from every program's typing; Shift
    // alone is typing too (Shift+X is a capital X).
    if (!hotkeyHasModifier(keyText))
        return false;
    const int key = int(combination.key());
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        keysym = XK_0 + quint32(key - Qt::Key_0);
    else if (key >= Qt::Key_A && key <= Qt::Key_Z)
        keysym = XK_a + quint32(key - Qt::Key_A); // letters are grabbed by their unshifted symbol
    else if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        keysym = XK_F1 + quint32(key - Qt::Key_F1);
    else if (key == Qt::Key_QuoteLeft)
        keysym = XK_grave;
    else if (key == Qt::Key_Print)
        keysym = XK_Print;
    else
        keysym = letterKeysym(key);
    return keysym != 0;
}

bool isWindowAdminHotkeyOnKeyboardX11(const QString& keyText)
{
    quint32 modifiers = 0;
    quint32 keysym = 0;
    if (!resolveHotkey(keyText, modifiers, keysym))
        return true;
    XConnection* probe = openProbeConnection();
    return !probe || !probe->keycodes(keysym).isEmpty();
}

bool isWindowAdminHotkeyAvailableX11(const QString& keyText)
{
    quint32 modifiers = 0;
    quint32 keysym = 0;
    if (!resolveHotkey(keyText, modifiers, keysym))
        return true;
    // Only a key the server granted us is ours; one that is merely wanted may be held by
    // another program, and the trial grab below tells.
    if (g_registeredHotkeySignatures.contains(signatureOf(modifiers, keysym)))
        return true;
    XConnection* probe = openProbeConnection();
    if (!probe)
        return true; // no X server: no global hotkey at all
    const QList<xcb_keycode_t> codes = probe->keycodes(keysym);
    if (codes.isEmpty())
        return true; // not on this keyboard
    if (probe->grab(modifiers, codes) != 0)
        return false;
    probe->ungrab(modifiers, codes);
    return true;
}

WindowAdminHotkeyPrivateX11::WindowAdminHotkeyPrivateX11() : m_native(std::make_unique<Native>())
{
    XConnection& x = m_native->connection;
    m_unavailableReason = x.open();
    if (!m_unavailableReason.isEmpty())
        return;

    // Detectable auto-repeat: a held key sends presses without releases in between, so a held
    // hotkey fires once. The flag is per client, which is one reason for our own connection.
    xcb_generic_error_t* error = nullptr;
    bool detectable = false;
    if (auto* use = xcb_xkb_use_extension_reply(x.c, xcb_xkb_use_extension(x.c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), &error)) {
        if (use->supported) {
            const uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
            if (auto* flags = xcb_xkb_per_client_flags_reply(
                    x.c, xcb_xkb_per_client_flags(x.c, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), &error)) {
                detectable = (flags->value & flag) != 0;
                std::free(flags);
            }
            if (const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(x.c, &xcb_xkb_id)) {
                m_native->xkbFirstEvent = xkb->first_event;
                const uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
                const uint16_t parts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP;
                xcb_xkb_select_events(x.c, XCB_XKB_ID_USE_CORE_KBD, events, 0, events, parts, parts, nullptr);
            }
        }
        std::free(use);
    }
    std::free(error);
    if (!detectable)
        qWarning() << "[Screenshot] detectable auto-repeat unavailable; a held hotkey may fire more than once";

    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(x.c), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { processEvents(); });

    // Qt follows RandR: a screen that changes its geometry is a display change.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        for (QScreen* screen : QGuiApplication::screens())
            watchScreen(screen);
        QObject::connect(app, &QGuiApplication::screenAdded, m_notifier.get(), [this](QScreen* s) { watchScreen(s); });
    }
}

WindowAdminHotkeyPrivateX11::~WindowAdminHotkeyPrivateX11()
{
    clearAll();
    m_notifier.reset();
    m_native->connection.close();
}

bool WindowAdminHotkeyPrivateX11::isConnected() const
{
    return m_native->connection.isOpen();
}

void WindowAdminHotkeyPrivateX11::watchScreen(QScreen* screen)
{
    QObject::connect(screen, &QScreen::geometryChanged, m_notifier.get(), [this] { onDisplayChanged(); });
}

void WindowAdminHotkeyPrivateX11::onDisplayChanged()
{
    qInfo() << "[Screenshot] display change; re-register hotkeys";
    forceOsReregister();
}

bool WindowAdminHotkeyPrivateX11::registerHotkey(const QString& keyText, std::function<void()> callback)
{
    if (keyText.trimmed().isEmpty())
        return false;
    quint32 modifiers = 0;
    quint32 keysym = 0;
    if (!resolveHotkey(keyText, modifiers, keysym)) {
        qWarning() << "[Screenshot] 无法解析快捷键:" << keyText;
        return false;
    }
    m_pending.append({m_nextId++, keyText, std::move(callback)});
    g_pendingHotkeySignatures.insert(signatureOf(modifiers, keysym));
    unregisterOsHotkeys();
    if (!WindowAdminHotkey::shouldSuppressForFullscreenGame())
        registerPendingToOs();
    // Accepted whether or not the X server granted it: a refused key is retried later.
    return true;
}

void WindowAdminHotkeyPrivateX11::registerPendingToOs()
{
    if (m_osRegistered)
        return;
    XConnection& x = m_native->connection;
    if (!x.isOpen())
        return;
    for (const PendingHotkeyEntry& entry : std::as_const(m_pending)) {
        quint32 modifiers = 0;
        quint32 keysym = 0;
        if (!resolveHotkey(entry.keyText, modifiers, keysym))
            continue;
        const quint64 signature = signatureOf(modifiers, keysym);
        const QList<xcb_keycode_t> codes = x.keycodes(keysym);
        QString refusal;
        quint8 refused = 0;
        bool missing = false;
        // Our own connection may grab a key twice; the first registration keeps it.
        if (g_registeredHotkeySignatures.contains(signature))
            refusal = QStringLiteral("already registered by this service");
        else if ((missing = codes.isEmpty()))
            refusal = QStringLiteral("no key for it on this keyboard");
        else if ((refused = x.grab(modifiers, codes)) != 0)
            refusal = errorText(refused);
        if (!refusal.isEmpty()) {
            // Every pass tries again; the log says it once, until the reason changes.
            if (m_refusals.value(entry.id).reason != refusal)
                qWarning() << "[Screenshot] 注册全局快捷键失败:" << entry.keyText << "error=" << refusal;
            m_refusals.insert(entry.id, {refusal, refused == kBadAccess, missing});
            continue;
        }
        if (m_refusals.remove(entry.id))
            qInfo() << "[Screenshot] hotkey registered after all:" << entry.keyText;
        g_registeredHotkeySignatures.insert(signature);
        m_registeredCallbacks.insert(entry.id, entry.callback);
        QList<quint64>& grabs = m_grabsById[entry.id];
        for (xcb_keycode_t code : codes) {
            for (quint32 lock : x.lockCombinations())
                grabs.append(grabKey(code, modifiers | lock));
            m_idByKey.insert(grabKey(code, modifiers), entry.id);
        }
    }
    xcb_flush(x.c);
    scheduleEventDrain();
    m_osRegistered = !m_registeredCallbacks.isEmpty();
    if (m_osRegistered) {
        m_idleRetryLogged = false;
        qDebug() << "[Screenshot] os hotkeys registered count=" << m_registeredCallbacks.size() << "root=" << x.root;
    }
}

void WindowAdminHotkeyPrivateX11::unregisterOsHotkeys()
{
    XConnection& x = m_native->connection;
    if (x.isOpen() && !m_grabsById.isEmpty()) {
        for (auto it = m_grabsById.cbegin(); it != m_grabsById.cend(); ++it) {
            for (quint64 grab : it.value())
                xcb_ungrab_key(x.c, xcb_keycode_t(grab >> 32), x.root, uint16_t(grab & 0xffffffffu));
        }
        x.sync();
        scheduleEventDrain();
    }
    m_grabsById.clear();
    m_idByKey.clear();
    m_registeredCallbacks.clear();
    g_registeredHotkeySignatures.clear();
    m_osRegistered = false;
}

void WindowAdminHotkeyPrivateX11::clearAll()
{
    unregisterOsHotkeys();
    m_pending.clear();
    g_pendingHotkeySignatures.clear();
    m_nextId = 1000;
    m_heartbeatTicks = 0;
    m_keysDown.clear();
    m_refusals.clear();
}

void WindowAdminHotkeyPrivateX11::syncOsRegistration()
{
    const bool suppress = WindowAdminHotkey::shouldSuppressForFullscreenGame();
    const bool want = !suppress;
    if (!m_syncStateLogged || want != m_lastWanted) {
        qInfo() << "[Screenshot] hotkey os-sync want=" << (want ? "true" : "false")
                << "registered=" << (m_osRegistered ? "true" : "false") << "fg=" << describeForeground();
        m_lastWanted = want;
        m_syncStateLogged = true;
    }
    if (suppress) {
        m_heartbeatTicks = 0;
        m_idleRetryLogged = false;
        if (m_osRegistered) {
            qInfo() << "[Screenshot] unload os hotkeys: exclusive-fullscreen suppress";
            unregisterOsHotkeys();
        }
        return;
    }
    if (m_osRegistered) {
        if (m_heartbeatTicks++ < kHeartbeatTicks - 1)
            return;
        m_heartbeatTicks = 0;
        if (probeStillHeld())
            return;
        qWarning() << "[Screenshot] os hotkeys lost; heartbeat re-register";
        forceOsReregister();
        return;
    }
    // Tried on every tick while nothing is held; said once.
    if (!m_idleRetryLogged) {
        qInfo() << "[Screenshot] register os hotkeys after suppress/idle";
        m_idleRetryLogged = true;
    }
    registerPendingToOs();
}

void WindowAdminHotkeyPrivateX11::forceOsReregister()
{
    const bool suppress = WindowAdminHotkey::shouldSuppressForFullscreenGame();
    if (!suppress && m_osRegistered && !m_pending.isEmpty() && probeStillHeld()) {
        m_heartbeatTicks = 0;
        return;
    }
    unregisterOsHotkeys();
    if (!suppress) {
        qInfo() << "[Screenshot] force re-register os hotkeys";
        registerPendingToOs();
    }
    m_heartbeatTicks = 0;
}

bool WindowAdminHotkeyPrivateX11::probeStillHeld()
{
    if (m_pending.isEmpty() || !m_native->connection.isOpen())
        return false;
    // The first key we hold: a first key that another program holds would look held for ever,
    // and one that cannot be grabbed at all would look lost on every probe.
    const auto held = std::find_if(m_pending.cbegin(), m_pending.cend(), [this](const PendingHotkeyEntry& entry) {
        return m_registeredCallbacks.contains(entry.id);
    });
    quint32 modifiers = 0;
    quint32 keysym = 0;
    if (!resolveHotkey((held != m_pending.cend() ? *held : m_pending.first()).keyText, modifiers, keysym))
        return false;
    XConnection* probe = openProbeConnection();
    if (!probe)
        return false;
    const QList<xcb_keycode_t> codes = probe->keycodes(keysym);
    if (codes.isEmpty())
        return false;
    const quint8 refused = probe->grab(modifiers, codes);
    if (refused == 0) {
        // Free to anyone: our own grab is gone.
        probe->ungrab(modifiers, codes);
        return false;
    }
    return refused == kBadAccess;
}

QStringList WindowAdminHotkeyPrivateX11::refusedKeys(bool Refusal::*kind) const
{
    QStringList keys;
    for (const PendingHotkeyEntry& entry : m_pending) {
        const auto it = m_refusals.constFind(entry.id);
        if (it != m_refusals.cend() && (*it).*kind)
            keys << entry.keyText;
    }
    return keys;
}

QStringList WindowAdminHotkeyPrivateX11::keysHeldElsewhere() const
{
    return refusedKeys(&Refusal::heldElsewhere);
}

QStringList WindowAdminHotkeyPrivateX11::keysNotOnKeyboard() const
{
    return refusedKeys(&Refusal::notOnKeyboard);
}

bool WindowAdminHotkeyPrivateX11::dispatchHotkeyId(int id)
{
    return dispatchHotkeyId(id, tickCount());
}

bool WindowAdminHotkeyPrivateX11::dispatchHotkeyId(int id, quint32 nowMs)
{
    const auto it = m_registeredCallbacks.constFind(id);
    if (it == m_registeredCallbacks.cend())
        return false;
    if (id == m_lastDispatchedId && quint32(nowMs - m_lastDispatchTime) < kRepeatWindowMs)
        return true;
    m_lastDispatchedId = id;
    m_lastDispatchTime = nowMs;
    // A copy: the callback may clear or re-register the hotkeys.
    const std::function<void()> callback = it.value();
    if (callback)
        callback();
    return true;
}

void WindowAdminHotkeyPrivateX11::scheduleEventDrain()
{
    // A reply we waited for may have brought events along into xcb's queue, where the socket
    // notifier will not see them.
    if (m_drainScheduled || !m_notifier)
        return;
    m_drainScheduled = true;
    QMetaObject::invokeMethod(m_notifier.get(), [this] { processEvents(); }, Qt::QueuedConnection);
}

void WindowAdminHotkeyPrivateX11::processEvents()
{
    m_drainScheduled = false;
    XConnection& x = m_native->connection;
    if (!x.c)
        return;
    bool mappingChanged = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(x.c)) {
        const quint8 type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS) {
            const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
            const bool repeat = m_keysDown.contains(press->detail);
            m_keysDown.insert(press->detail);
            const quint32 modifiers = press->state & kModifierBits & ~(XCB_MOD_MASK_LOCK | x.numLockMask) & kUsableModifiers;
            const int id = m_idByKey.value(grabKey(press->detail, modifiers), -1);
            if (!repeat && id >= 0)
                dispatchHotkeyId(id);
        } else if (type == XCB_KEY_RELEASE) {
            m_keysDown.remove(reinterpret_cast<const xcb_key_release_event_t*>(event)->detail);
        } else if (m_native->xkbFirstEvent && type == m_native->xkbFirstEvent) {
            // The XKB event's own type sits in the byte after the response type.
            const quint8 xkbType = reinterpret_cast<const quint8*>(event)[1];
            if (xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || xkbType == XCB_XKB_MAP_NOTIFY)
                mappingChanged = true;
        } else if (x.takeMappingChange(event)) {
            mappingChanged = true;
        }
        std::free(event);
    }
    if (mappingChanged && x.isOpen()) {
        x.reloadKeyboardMap();
        scheduleEventDrain();
        // Switching between keyboards reports a new map too, mostly the same one.
        if (!grabsMatchKeyboardMap())
            onKeyboardMappingChanged();
    }
    if (xcb_connection_has_error(x.c)) {
        qWarning() << "[Screenshot] lost the X connection of the global hotkeys";
        m_notifier->setEnabled(false);
        m_registeredCallbacks.clear();
        m_idByKey.clear();
        m_grabsById.clear();
        g_registeredHotkeySignatures.clear();
        m_osRegistered = false;
        x.close();
    }
}

bool WindowAdminHotkeyPrivateX11::grabsMatchKeyboardMap() const
{
    const XConnection& x = m_native->connection;
    for (const PendingHotkeyEntry& entry : m_pending) {
        quint32 modifiers = 0;
        quint32 keysym = 0;
        resolveHotkey(entry.keyText, modifiers, keysym);
        // A key the keyboard lacked may have come with the new one.
        const auto refusal = m_refusals.constFind(entry.id);
        if (refusal != m_refusals.cend() && refusal->notOnKeyboard && !x.keycodes(keysym).isEmpty())
            return false;
        const auto held = m_grabsById.constFind(entry.id);
        if (held == m_grabsById.cend())
            continue;
        QSet<quint64> wanted;
        for (xcb_keycode_t code : x.keycodes(keysym)) {
            for (quint32 lock : x.lockCombinations())
                wanted.insert(grabKey(code, modifiers | lock));
        }
        if (wanted != QSet<quint64>(held->cbegin(), held->cend()))
            return false;
    }
    return true;
}

void WindowAdminHotkeyPrivateX11::onKeyboardMappingChanged()
{
    // Key codes follow the keyboard map: grab the same symbols anew.
    qInfo() << "[Screenshot] keyboard mapping change; re-register hotkeys";
    unregisterOsHotkeys();
    if (!WindowAdminHotkey::shouldSuppressForFullscreenGame())
        registerPendingToOs();
    m_heartbeatTicks = 0;
}

QString WindowAdminHotkeyPrivateX11::describeForeground() const
{
    const std::shared_ptr<NativeWindowSystem> system = NativeWindowSystemFactory::instance();
    const quint64 window = system ? system->foregroundWindow() : 0;
    if (window == 0)
        return QStringLiteral("window=null");
    const std::optional<bool> titleBar = system->hasTitleBar(window);
    return QStringLiteral("class=%1 titleBar=%2 pid=%3")
        .arg(system->className(window).value_or(QString()),
             titleBar ? (*titleBar ? QStringLiteral("yes") : QStringLiteral("no")) : QStringLiteral("unknown"))
        .arg(system->processId(window).value_or(0));
}

WindowAdminHotkey::Private* createWindowAdminHotkeyPrivate()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        qInfo() << "[Screenshot] global hotkeys unavailable: DISPLAY is not set";
        return nullptr;
    }
    auto part = std::make_unique<WindowAdminHotkeyPrivateX11>();
    if (!part->isConnected()) {
        qInfo() << "[Screenshot] global hotkeys unavailable:" << part->unavailableReason();
        return nullptr;
    }
    return part.release();
}
