/*
 * Offers Tab and Shift+Tab to tabFocusHandler before QLineEdit sees them. A declined key travels
 * on through focusNextPrevChild, which asks the handler again, so declining must leave no side
 * effects.
 */
#include "LoginCycleLineEdit.h"

#include <QKeyEvent>

namespace SettingsUi {

LoginCycleLineEdit::~LoginCycleLineEdit() = default;

bool LoginCycleLineEdit::event(QEvent* e)
{
    if (e->type() == QEvent::KeyPress && tabFocusHandler) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && tabFocusHandler(key == Qt::Key_Tab))
            return true;
    }
    return QLineEdit::event(e);
}

bool LoginCycleLineEdit::focusNextPrevChild(bool next)
{
    if (tabFocusHandler && tabFocusHandler(next))
        return true;
    return QWidget::focusNextPrevChild(next);
}

} // namespace SettingsUi
