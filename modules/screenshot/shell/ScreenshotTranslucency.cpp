/*
 * Decides whether windows may be translucent: a test's override answers first, then every platform
 * but xcb says yes, and only xcb asks the compositor, anew on each call.
 */
#include "ScreenshotTranslucency.h"

#include <platform/DesktopCompositor.h>

#include <QGuiApplication>
#include <QWidget>

namespace {

std::optional<bool>& translucencyOverride()
{
    static std::optional<bool> value;
    return value;
}

} // namespace

bool screenshotTranslucencyAvailable()
{
    if (translucencyOverride())
        return *translucencyOverride();
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    return DesktopCompositor::isCompositing();
}

void setScreenshotTranslucencyForTest(std::optional<bool> available)
{
    translucencyOverride() = available;
}

void applyTranslucentBackgroundIfAvailable(QWidget* window)
{
    // Passing the answer instead of true also clears the attribute when translucency is
    // unavailable.
    if (window)
        window->setAttribute(Qt::WA_TranslucentBackground, screenshotTranslucencyAvailable());
}
