/*
 * Builds menu entries that hold an integer as action data and reads or sets the choice through
 * their shared action group.
 */
#include "RecorderMenuChoices.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace RecorderMenuChoices {

QAction* addChoice(QMenu* menu, QActionGroup* group, const QString& text, int value)
{
    QAction* action = menu->addAction(text);
    action->setCheckable(true);
    action->setData(value);
    group->addAction(action);
    return action;
}

int checkedValue(const QActionGroup* group, int fallback)
{
    const QAction* action = group->checkedAction();
    return action ? action->data().toInt() : fallback;
}

// The first entry with the value wins, and an exclusive group unchecks the previous one itself.
// setChecked() does not emit triggered(), so handlers of that signal stay quiet.
void checkValue(QActionGroup* group, int value)
{
    for (QAction* action : group->actions()) {
        if (action->data().toInt() == value) {
            action->setChecked(true);
            return;
        }
    }
}

QString checkedToolTip(const QActionGroup* group, const QString& fallback)
{
    const QAction* action = group->checkedAction();
    return action ? action->toolTip() : fallback;
}

} // namespace RecorderMenuChoices
