#include "PathLineEdit.h"

#include <QTimer>

namespace lmScreenSetup {

PathLineEdit::PathLineEdit(QWidget* parent) : QLineEdit(parent) {}

void PathLineEdit::moveCaretToEnd()
{
    deselect();
    setCursorPosition(text().size());
}

void PathLineEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // After the base class, which selects everything on a Tab focus.
    QTimer::singleShot(0, this, [this] { moveCaretToEnd(); });
}

} // namespace lmScreenSetup
