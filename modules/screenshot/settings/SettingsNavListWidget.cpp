#include "SettingsNavListWidget.h"

#include "SettingsNavItemDelegate.h"

#include <QEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace SettingsUi {

SettingsNavListWidget::SettingsNavListWidget(QWidget* parent)
    : QListWidget(parent)
{
    setAutoScroll(false);
    setMovement(QListView::Static);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->installEventFilter(this);
    setItemDelegate(new SettingsNavItemDelegate(this));
    connect(this, &QListWidget::currentItemChanged, this, [this] { verticalScrollBar()->setValue(0); });
}

SettingsNavListWidget::~SettingsNavListWidget() = default;

bool SettingsNavListWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == viewport() && event->type() == QEvent::Wheel) {
        event->accept();
        return true;
    }
    return QListWidget::eventFilter(watched, event);
}

void SettingsNavListWidget::wheelEvent(QWheelEvent* event)
{
    event->accept();
}

void SettingsNavListWidget::showEvent(QShowEvent* event)
{
    QListWidget::showEvent(event);
    verticalScrollBar()->setValue(0);
}

} // namespace SettingsUi
