/*
 * Carries a custom capture from the accepted dialog to a delayed start callback. Acceptance
 * triggers a fixed sequence: read the options, store them, clip the region to the desktop and, if
 * enough of it is left, arm a single-shot timer that calls back. Loading and storing share one set
 * of settings keys, so an accepted region can prefill a later dialog. Apart from that settings
 * file, no state is kept between calls.
 */
#include "CustomCaptureLauncher.h"

#include "CaptureExportPaths.h"
#include "ScreenshotLanguage.h"
#include "ScreenshotNonModal.h"

#include <platform/SettingsFile.h>

#include <QDebug>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMinimumRegionSide = 20;
constexpr int kDialogFadeMs = 180;
constexpr double kMaximumDelaySeconds = 60.0;

// Loading and storing both go through these keys; renaming one orphans the value already in the
// file and brings back its default.
const QString kKeyX = QStringLiteral("customCapture/x");
const QString kKeyY = QStringLiteral("customCapture/y");
const QString kKeyWidth = QStringLiteral("customCapture/width");
const QString kKeyHeight = QStringLiteral("customCapture/height");
const QString kKeyDelay = QStringLiteral("customCapture/delaySeconds");
const QString kKeyLock = QStringLiteral("customCapture/lockAspectRatio");

} // namespace

QRect CustomCaptureLauncher::virtualDesktop()
{
    QRect desktop;
    const QList<QScreen*> screens = QGuiApplication::screens();
    // Uniting with the initial null rectangle yields the other operand, so the first screen sets
    // the starting area. Screens left of or above the origin make left() or top() negative.
    for (const QScreen* screen : screens)
        desktop = desktop.united(screen->geometry());
    return desktop;
}

CustomCaptureLauncher::Options CustomCaptureLauncher::loadStoredOptions(const QRect& desktop)
{
    const SettingsFile settings(screenshotSettingsPath());
    Options options;
    options.x = settings.value(kKeyX, desktop.left()).toInt();
    options.y = settings.value(kKeyY, desktop.top()).toInt();
    // On a desktop 1366 x 400 the default region becomes 500 x 400, so it still fits from the
    // top-left corner.
    options.width = settings.value(kKeyWidth, std::min(desktop.width(), 500)).toInt();
    options.height = settings.value(kKeyHeight, std::min(desktop.height(), 500)).toInt();
    options.delaySeconds = settings.value(kKeyDelay, 0.0).toDouble();
    options.lockAspectRatio = settings.value(kKeyLock, true).toBool();
    return options;
}

void CustomCaptureLauncher::storeOptions(const Options& options)
{
    SettingsFile settings(screenshotSettingsPath());
    settings.setValue(kKeyX, options.x);
    settings.setValue(kKeyY, options.y);
    settings.setValue(kKeyWidth, options.width);
    settings.setValue(kKeyHeight, options.height);
    settings.setValue(kKeyDelay, options.delaySeconds);
    settings.setValue(kKeyLock, options.lockAspectRatio);
    // Comes before status() so that the check covers this write; a failure is only logged and the
    // capture goes on.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        qWarning() << "[Screenshot] custom capture region not stored:" << settings.fileName();
}

QRect CustomCaptureLauncher::presetRegion(const Options& options, const QRect& desktop)
{
    // On a 1920 x 1080 desktop at the origin, x 1800 with width 500 leaves 120 columns and passes;
    // x 1910 leaves 10 and is refused.
    const QRect region = QRect(options.x, options.y, options.width, options.height).normalized() & desktop;
    if (region.width() < kMinimumRegionSide || region.height() < kMinimumRegionSide)
        return {};
    return region;
}

int CustomCaptureLauncher::startDelayMs(double delaySeconds)
{
    // The dialog keeps the delay within 0..60 s; a value from elsewhere must not overflow.
    // Rounded, not truncated: 4.1 * 1000 is 4099.999... in binary floating point.
    const double seconds = std::isfinite(delaySeconds) ? std::clamp(delaySeconds, 0.0, kMaximumDelaySeconds) : 0.0;
    // 4.1 s gives 4100 + 180 = 4280 ms and 90 s is clamped to 60180 ms; NaN or infinity counts as
    // no delay, giving 180 ms.
    return static_cast<int>(std::lround(seconds * 1000)) + kDialogFadeMs;
}

void CustomCaptureLauncher::startOnAccepted(CustomCaptureDialog* dialog, const QRect& desktop, QObject* context,
                                            const StartCapture& start)
{
    if (!dialog || !context) {
        qWarning() << "[Screenshot] startOnAccepted aborted: dialog or context is null";
        return;
    }
    const QPointer<CustomCaptureDialog> guard(dialog);
    // Captures are copies because the signal arrives after this function has returned. Each call
    // adds a connection, so calling twice for one dialog would start two captures.
    QObject::connect(dialog, &QDialog::accepted, context, [guard, desktop, context, start]() {
        if (!guard) {
            qWarning() << "[Screenshot] custom capture accepted aborted: dialog is null";
            return;
        }
        const Options options = guard->options();
        storeOptions(options);
        const QRect region = presetRegion(options, desktop);
        if (region.isEmpty()) {
            ScreenshotNonModal::showWarning(nullptr, ScreenshotLanguage::trSettings("tray.customScreenshot"),
                                            ScreenshotLanguage::trSettings("customCapture.invalidRegion"));
            return;
        }
        const bool lock = options.lockAspectRatio;
        // Holds copies of all it needs, so the dialog may be gone when the timer fires.
        QTimer::singleShot(startDelayMs(options.delaySeconds), context, [start, region, lock]() {
            if (start)
                start(region, lock);
        });
    });
}
