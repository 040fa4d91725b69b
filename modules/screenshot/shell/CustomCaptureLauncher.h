#pragma once

#include "CustomCaptureDialog.h"

#include <QRect>

#include <functional>

class QObject;

// What lies between the custom-capture dialog and the capture session: the region stored in
// the settings file, the check of an accepted region, and the delayed start. The window
// administrator opens the dialog and owns the session; the rules live here so they can be
// exercised without either.
class CustomCaptureLauncher
{
public:
    using Options = CustomCaptureDialog::CaptureOptions;
    // The region is already clipped to the desktop.
    using StartCapture = std::function<void(const QRect& region, bool lockAspectRatio)>;

    CustomCaptureLauncher() = delete;

    // The union of all screens' geometries; empty without screens.
    static QRect virtualDesktop();

    // "customCapture/..." in the settings file; absent values default to the desktop's
    // top-left corner, at most 500 x 500, no delay, aspect locked.
    static Options loadStoredOptions(const QRect& desktop);
    static void storeOptions(const Options& options);

    // The region normalised and clipped to the desktop; an empty rectangle when the result is
    // narrower or lower than 20 pixels.
    static QRect presetRegion(const Options& options, const QRect& desktop);
    // The requested delay in whole milliseconds plus 180 ms for the dialog to leave the screen,
    // so it is not frozen into the capture.
    static int startDelayMs(double delaySeconds);

    // When the dialog is accepted: stores its options (whatever the region), refuses a region
    // under 20 pixels with a warning box, else calls start after the delay, unless context is
    // gone by then. A rejected or closed dialog stores and starts nothing here.
    static void startOnAccepted(CustomCaptureDialog* dialog, const QRect& desktop, QObject* context,
                                const StartCapture& start);
};
