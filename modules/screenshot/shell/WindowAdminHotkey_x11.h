#pragma once

#include "WindowAdminHotkey.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QScreen;
class QSocketNotifier;

// The X11 platform part of the global hotkeys: passive key grabs on the root window, made on
// an X connection of its own whose socket the GUI thread's event loop watches, so it works
// whatever Qt platform the program runs on. Runs on the GUI thread only.
class WindowAdminHotkeyPrivateX11 : public WindowAdminHotkey::Private
{
public:
    struct PendingHotkeyEntry {
        int id = 0;
        QString keyText; // as the caller gave it
        std::function<void()> callback;
    };

    // Connects to DISPLAY; isConnected() tells whether that worked.
    WindowAdminHotkeyPrivateX11();
    ~WindowAdminHotkeyPrivateX11() override;

    bool isConnected() const;
    QString unavailableReason() const { return m_unavailableReason; }

    bool registerHotkey(const QString& keyText, std::function<void()> callback) override;
    void clearAll() override;
    void syncOsRegistration() override;
    void forceOsReregister() override;
    QStringList keysHeldElsewhere() const override;
    QStringList keysNotOnKeyboard() const override;

    // Runs the callback of a held hotkey; a repeat of the same id within 50 ms is dropped.
    // False when the id is not registered.
    bool dispatchHotkeyId(int id);
    bool dispatchHotkeyId(int id, quint32 nowMs);

private:
    struct Native;

    void registerPendingToOs();
    void unregisterOsHotkeys();
    bool probeStillHeld();
    void processEvents();
    void scheduleEventDrain();
    bool grabsMatchKeyboardMap() const;
    void onKeyboardMappingChanged();
    void onDisplayChanged();
    void watchScreen(QScreen* screen);
    QString describeForeground() const;

    std::unique_ptr<Native> m_native;
    QString m_unavailableReason;
    int m_nextId = 1000;
    int m_heartbeatTicks = 0;
    int m_lastDispatchedId = -1;
    quint32 m_lastDispatchTime = 0;
    QList<PendingHotkeyEntry> m_pending;
    QHash<int, std::function<void()>> m_registeredCallbacks;
    bool m_osRegistered = false;
    bool m_syncStateLogged = false;
    bool m_lastWanted = true;
    bool m_drainScheduled = false;
    bool m_idleRetryLogged = false;
    struct Refusal {
        QString reason;
        bool heldElsewhere = false;
        bool notOnKeyboard = false;
    };
    QStringList refusedKeys(bool Refusal::*kind) const;
    QHash<int, Refusal> m_refusals; // entries the server refused on the last pass, by id
    QHash<quint64, int> m_idByKey;          // key code << 32 | modifiers -> id
    QHash<int, QList<quint64>> m_grabsById; // the grabs each id holds, lock masks included
    QSet<quint32> m_keysDown;               // pressed and not yet released: auto-repeat
    std::unique_ptr<QSocketNotifier> m_notifier;
};

// Translates a key text into X modifier bits (Shift, Control, Mod1 for Alt, Mod4 for Meta)
// and a key symbol. The modifiers are written even when the key is refused. Usable keys:
// 0-9, A-Z, the letters of Latin-1 (Ü, É, ß) and the grave accent with Ctrl, Alt or Meta
// (Shift may come with them); F1-F24 and Print also alone or with Shift alone. The text is
// Qt's portable form; only the first chord counts.
bool resolveHotkey(const QString& keyText, quint32& modifiers, quint32& keysym);

// Whether the first chord holds Ctrl, Alt or Meta, or is a function key: what a key typed
// in every program lacks.
bool hotkeyHasModifier(const QString& keyText);

// False only for a usable key whose symbol no key of the present keyboard map produces.
bool isWindowAdminHotkeyOnKeyboardX11(const QString& keyText);

// Free, held by this service, or no possible global hotkey; tested with a trial grab on a
// second connection, released at once.
bool isWindowAdminHotkeyAvailableX11(const QString& keyText);
