#include "SettingsNavListWidget.h"

#include "SettingsNavItemDelegate.h"

#include <QEvent>
#include <QResizeEvent>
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
    // An entry's height depends on the width it has; lay the entries out again when it changes.
    setResizeMode(QListView::Adjust);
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

void SettingsNavListWidget::fitHeightToEntries()
{
    const int n = count();
    int height = 0;
    if (n > 0) {
        // The list view puts its spacing on both sides of every item, not only between them;
        // the style sheet gives the list 12 px of padding above and below, and 4 px spare.
        height = 2 * spacing() * n + 2 * frameWidth() + 28;
        for (int row = 0; row < n; ++row)
            height += sizeHintForRow(row);
    }
    setMinimumHeight(height);
    setMaximumHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    verticalScrollBar()->setValue(0);
}

void SettingsNavListWidget::showEvent(QShowEvent* event)
{
    QListWidget::showEvent(event);
    fitHeightToEntries();
    verticalScrollBar()->setValue(0);
}

void SettingsNavListWidget::resizeEvent(QResizeEvent* event)
{
    QListWidget::resizeEvent(event);
    if (event->size().width() != event->oldSize().width())
        fitHeightToEntries();
}

} // namespace SettingsUi
