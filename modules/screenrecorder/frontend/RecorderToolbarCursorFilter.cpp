/*
 * Gives a tool bar's widgets a hand or arrow cursor and sets it again when one of them gains the
 * focus, through one event filter shared by the bar and its descendants.
 */
#include "RecorderToolbarCursorFilter.h"

#include <QAbstractButton>
#include <QDebug>
#include <QEvent>
#include <QWidget>

namespace {
void applyRecorderCursor(QWidget* widget)
{
    widget->setCursor(shouldUseRecorderPointingHandCursor(widget) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}
} // namespace

bool RecorderToolbarCursorFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn && watched->isWidgetType())
        applyRecorderCursor(static_cast<QWidget*>(watched));
    // The base class answers false, so the focus event still reaches the widget.
    return QObject::eventFilter(watched, event);
}

bool shouldUseRecorderPointingHandCursor(const QWidget* widget)
{
    if (!widget || !widget->isEnabled())
        return false;
    // An unset property reads as an invalid QVariant, so a widget without it is not held back
    // here.
    const QVariant interaction = widget->property("interactionEnabled");
    if (interaction.isValid() && !interaction.toBool())
        return false;
    if (qobject_cast<const QAbstractButton*>(widget))
        return true;
    return widget->objectName().contains(QLatin1String("Button"));
}

void installRecorderToolbarCursorSupport(QWidget* toolbar)
{
    if (!toolbar) {
        qWarning() << "[ScreenRecorder] installRecorderToolbarCursorSupport with null args";
        return;
    }
    auto* filter = new RecorderToolbarCursorFilter(toolbar);
    QList<QWidget*> widgets{toolbar};
    widgets += toolbar->findChildren<QWidget*>();
    for (QWidget* widget : std::as_const(widgets)) {
        // A widget that carries the property is watched even while it reads false, so a later
        // focus can bring its hand back.
        if (!shouldUseRecorderPointingHandCursor(widget) && !widget->property("interactionEnabled").isValid())
            continue;
        applyRecorderCursor(widget);
        widget->installEventFilter(filter);
    }
}
