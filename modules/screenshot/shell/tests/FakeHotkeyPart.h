#pragma once

#include "WindowAdmin.h"
#include "WindowAdminHotkey.h"

#include <QCoreApplication>
#include <QMap>
#include <QStringList>

#include <functional>
#include <memory>

// A hotkey platform part that keeps the callbacks, so a test can "press" a registered key.
// Install it for every WindowAdmin built afterwards with FakeHotkeys::install().
struct FakeHotkeys {
    QMap<QString, std::function<void()>> callbacks;
    QStringList registered; // every registration, in order, also refused ones
    int clears = 0;
    QStringList taken; // keys "another program" holds: registered, but refused by the system
    QStringList missing; // keys the "keyboard" lacks: registered, but never held

    class Part : public WindowAdminHotkey::Private
    {
    public:
        explicit Part(FakeHotkeys* owner) : m_owner(owner) {}
        bool registerHotkey(const QString& keyText, std::function<void()> callback) override
        {
            m_owner->registered << keyText;
            if (keyText.isEmpty())
                return false;
            m_owner->callbacks.insert(keyText, std::move(callback));
            return true;
        }
        void clearAll() override
        {
            ++m_owner->clears;
            m_owner->callbacks.clear();
        }
        QStringList keysHeldElsewhere() const override { return registeredOf(m_owner->taken); }
        QStringList keysNotOnKeyboard() const override { return registeredOf(m_owner->missing); }

    private:
        QStringList registeredOf(const QStringList& keys) const
        {
            QStringList registered;
            for (const QString& key : keys) {
                if (m_owner->callbacks.contains(key))
                    registered << key;
            }
            return registered;
        }

        FakeHotkeys* m_owner;
    };

    void install()
    {
        WindowAdmin::setHotkeyInstaller([this](QCoreApplication* app) {
            return new WindowAdminHotkey(std::make_unique<Part>(this), app);
        });
    }

    // Calls the callback of a registered key as the window system would; false if none.
    bool press(const QString& keyText)
    {
        const auto it = callbacks.constFind(keyText);
        if (it == callbacks.cend())
            return false;
        const std::function<void()> callback = it.value();
        callback();
        return true;
    }
};
