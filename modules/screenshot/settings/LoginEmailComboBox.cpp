/*
 * Opens the history list only for a left press in the arrow strip, whether it lands on the combo
 * box itself or on its line edit, whose events arrive through eventFilter. Both routes end in
 * openPopupFromArrow, while the overridden showPopup does nothing.
 */
#include "LoginEmailComboBox.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

namespace SettingsUi {

LoginEmailComboBox::~LoginEmailComboBox() = default;

bool LoginEmailComboBox::isInArrowStrip(const QPoint& localPos) const
{
    // The strip's left edge is inclusive: at a width of 200, x from 170 to 199 counts.
    return rect().contains(localPos) && localPos.x() >= width() - kArrowStripWidth;
}

void LoginEmailComboBox::openPopupFromArrow()
{
    setFocus(Qt::MouseFocusReason);
    // The hook may fill or empty the list, so it runs before the count is checked.
    if (beforePopupHandler)
        beforePopupHandler();
    if (count() <= 0)
        return;
    if (completer() && completer()->popup())
        completer()->popup()->hide();
    // The qualified call is needed because this class's own showPopup is empty.
    QComboBox::showPopup();
}

bool LoginEmailComboBox::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == lineEdit()) {
        if (e->type() == QEvent::KeyPress && tabFocusHandler) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && tabFocusHandler(key == Qt::Key_Tab))
                return true;
        }
        if (e->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(e);
            if (mouse->button() == Qt::LeftButton
                && isInArrowStrip(mapFromGlobal(mouse->globalPosition().toPoint()))) {
                openPopupFromArrow();
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, e);
}

void LoginEmailComboBox::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && isInArrowStrip(mapFromGlobal(e->globalPosition().toPoint()))) {
        openPopupFromArrow();
        e->accept();
        return;
    }
    QComboBox::mousePressEvent(e);
}

void LoginEmailComboBox::paintEvent(QPaintEvent* e)
{
    QComboBox::paintEvent(e);
    paintDownArrow();
}

void LoginEmailComboBox::showEvent(QShowEvent* e)
{
    QComboBox::showEvent(e);
    // Repeated shows do not stack filters: Qt moves one that is already installed.
    if (lineEdit())
        lineEdit()->installEventFilter(this);
}

bool LoginEmailComboBox::focusNextPrevChild(bool next)
{
    if (tabFocusHandler && tabFocusHandler(next))
        return true;
    return QWidget::focusNextPrevChild(next);
}

void LoginEmailComboBox::showPopup()
{
    // Only the arrow strip opens the list (openPopupFromArrow).
}

} // namespace SettingsUi
