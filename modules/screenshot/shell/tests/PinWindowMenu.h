#pragma once

#include "PinImageWindow.h"

#include <QAction>
#include <QMenu>

#include <memory>

// The pin window's context menu, driven as a user would.
inline QAction* findAction(const QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
        if (const QMenu* submenu = action->menu())
            if (QAction* found = findAction(submenu, text))
                return found;
    }
    return nullptr;
}

// Triggers one entry of a freshly built context menu, as a click on it would.
inline bool triggerMenuEntry(PinImageWindow* window, const QString& text)
{
    const std::unique_ptr<QMenu> menu(window->buildContextMenu(nullptr));
    QAction* action = findAction(menu.get(), text);
    if (!action)
        return false;
    action->trigger();
    return true;
}
