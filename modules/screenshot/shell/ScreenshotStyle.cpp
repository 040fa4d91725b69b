/*
 * Hands the shared style sheets to widgets and the rotation cursor to annotation handles; a null
 * widget is logged and skipped, not dereferenced.
 */
#include "ScreenshotStyle.h"

#include "RotateCursorCache.h"

#include <velkit/VelkitStyle.h>

#include <QDebug>
#include <QWidget>

void applyScreenshotStyleSheet(QWidget* widget)
{
    if (!widget) {
        qWarning() << "[Screenshot] applyScreenshotStyleSheet aborted: widget is null";
        return;
    }
    widget->setStyleSheet(velkitStyleSheet());
}

void applyCaptureStyleSheet(QWidget* widget)
{
    if (!widget) {
        qWarning() << "[Screenshot] applyCaptureStyleSheet aborted: widget is null";
        return;
    }
    widget->setStyleSheet(velkitCaptureStyleSheet());
}

QCursor screenshotRotateCursor(int handle, double angle)
{
    // One cache serves every call: it is built on the first and lives until the program ends.
    static RotateCursorCache cache(QStringLiteral(":/resource/icons/cursor/cursor-rotate-90.png"));
    return cache.cursor(handle, angle);
}
