/*
 * Draws the combo's arrow by hand and makes its popup opaque white. The two parts are independent:
 * the arrow is painted on each call, while the popup styling changes the view and its window once
 * per call.
 */
#include "SettingsArrowComboBox.h"

#include <QAbstractItemView>
#include <QDebug>
#include <QPainter>
#include <QStyleOptionComboBox>

namespace SettingsUi {

void SettingsArrowComboBox::paintDownArrow()
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    QRect arrow = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
    // A style may report no arrow area; the rightmost 30 pixels then serve. At 200 by 32 the
    // centre is (184, 15), with the tip at (184, 19).
    if (arrow.isEmpty())
        arrow = QRect(width() - 30, 0, 30, height());
    const int cx = (arrow.left() + arrow.right()) / 2;
    const int cy = (arrow.top() + arrow.bottom()) / 2;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isEnabled() ? QColor(QStringLiteral("#98a4b8")) : QColor(QStringLiteral("#c4ccd8")));
    const QPointF triangle[3] = {QPointF(cx - 5, cy - 2), QPointF(cx + 5, cy - 2), QPointF(cx, cy + 4)};
    painter.drawPolygon(triangle, 3);
}

void applySettingsComboPopupStyle(QComboBox* combo, const QString& popupObjectName)
{
    if (!combo) {
        qWarning() << "[Screenshot] applySettingsComboPopupStyle aborted: combo is null";
        return;
    }
    QAbstractItemView* view = combo->view();
    if (!view)
        return;
    view->setObjectName(popupObjectName);
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::All, QPalette::Base, Qt::white);
    palette.setColor(QPalette::All, QPalette::Window, Qt::white);
    view->setPalette(palette);
    // The popup normally has a window of its own. If the view still sits in the combo's window,
    // this is skipped, or the whole dialog's palette would turn white.
    if (QWidget* container = view->window(); container && container != combo->window()) {
        container->setAttribute(Qt::WA_TranslucentBackground, false);
        container->setAutoFillBackground(true);
        QPalette containerPalette = container->palette();
        containerPalette.setColor(QPalette::All, QPalette::Window, Qt::white);
        container->setPalette(containerPalette);
    }
}

} // namespace SettingsUi
