#pragma once

#include <QStringList>

class QWidget;

// Texts a window does not show whole: a single-line label narrower than its text, a button whose
// border and padding leave less room than its text (and icon) take, a wrapped label or button
// lower than its lines, a wrapped label narrower than a word of its text (which would be cut
// mid-word), any of them cut by a parent's edge. Only what is visible is looked at; entries a
// delegate paints are not, nor the width of a label with the property "elidesText" (a value it
// shortens with "…" and shows whole in its tool tip).
class WidgetTextFit
{
public:
    static QStringList problems(QWidget* window);
};
