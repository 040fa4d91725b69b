#pragma once

#include <QStringList>

class QWidget;

// Texts a window does not show whole: a single-line label or button narrower than its text, a
// wrapped label lower than its lines, any of them cut by a parent's edge. Only what is visible
// is looked at; entries a delegate paints are not.
class WidgetTextFit
{
public:
    static QStringList problems(QWidget* window);
};
