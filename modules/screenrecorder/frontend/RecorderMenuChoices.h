#pragma once

class QAction;
class QActionGroup;
class QMenu;
class QString;

// Menus of the tool bar whose entries are exclusive choices: each action carries its value as
// data and belongs to one action group.
namespace RecorderMenuChoices {

QAction* addChoice(QMenu* menu, QActionGroup* group, const QString& text, int value);
int checkedValue(const QActionGroup* group, int fallback);
// Checks the entry holding value; nothing changes when there is none.
void checkValue(QActionGroup* group, int value);
// The checked entry's tool tip, which its menu button shows; fallback when none is checked.
QString checkedToolTip(const QActionGroup* group, const QString& fallback);

} // namespace RecorderMenuChoices
