#pragma once

#include <QStringList>

class QWidget;

// Texts a window does not show whole: a single-line label or button narrower than its text, a
// wrapped label lower than its lines, any of them cut by a parent's edge, and list entries
// (icon, gap, text) wider than their row. Only what is visible is looked at.
class WidgetTextFit
{
public:
    static QStringList problems(QWidget* window);
};
