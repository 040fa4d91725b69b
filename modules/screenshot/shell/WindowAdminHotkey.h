#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QCoreApplication;
class QTimer;

// The shell's system-wide hotkeys: a thin facade over one platform part that holds the key
// combinations with the window system and calls back when one is pressed. The facade keeps the
// registration alive: an upkeep tick lets the platform part check and repair it, and activation
// of the application and changes of the screen set make it register again.
class WindowAdminHotkey : public QObject
{
    Q_OBJECT
public:
    // The platform part. Runs on the GUI thread only.
    class Private
    {
    public:
        virtual ~Private();
        virtual bool registerHotkey(const QString& keyText, std::function<void()> callback) = 0;
        virtual void clearAll() = 0;
        // The upkeep tick.
        virtual void syncOsRegistration();
        virtual void forceOsReregister();
        // Wanted keys that another program holds, so the window system refused them to us.
        virtual QStringList keysHeldElsewhere() const;
        // Wanted keys that no key of the present keyboard map produces.
        virtual QStringList keysNotOnKeyboard() const;
    };

    // Creates the service with the application as its Qt parent; the caller deletes it.
    static WindowAdminHotkey* install(QCoreApplication* app);

    explicit WindowAdminHotkey(QObject* parent = nullptr);
    // With a given platform part (tests); null means no global hotkeys.
    WindowAdminHotkey(std::unique_ptr<Private> platformPart, QObject* parent);
    ~WindowAdminHotkey() override;

    // The callback runs on the GUI thread each time the combination is pressed. False when the
    // text is no usable hotkey or there are no global hotkeys on this system.
    bool registerHotkey(const QString& keyText, std::function<void()> callback);
    // Drops every registration; ids start again from their first value.
    void clearAll();
    // The registered key texts that another program holds at the moment.
    QStringList keysHeldElsewhere() const;
    // The registered key texts that the present keyboard lacks.
    QStringList keysNotOnKeyboard() const;

    // Free system-wide, already ours, or no possible global hotkey at all.
    static bool isShortcutAvailable(const QString& keyText);
    // Whether the text (portable form) names a key this system can hold as a global hotkey:
    // one with Ctrl, Alt or Meta, or a function key (F1-F24, Print).
    static bool canRegister(const QString& keyText);
    // Whether the text names a key that has a modifier or is a function key; false for a
    // letter, digit or sign typed alone or with Shift only, whatever the key.
    static bool hasHotkeyModifier(const QString& keyText);
    // False only for a usable key that no key of the present keyboard map produces.
    static bool isOnKeyboard(const QString& keyText);
    // The user asked to leave the keys to fullscreen games, and one is in front.
    static bool shouldSuppressForFullscreenGame();

private:
    void connectApplication();

    std::unique_ptr<Private> m_platform;
    QTimer* m_upkeepTimer = nullptr;
};

// The platform part of this build; null when the system offers no global hotkeys.
WindowAdminHotkey::Private* createWindowAdminHotkeyPrivate();
