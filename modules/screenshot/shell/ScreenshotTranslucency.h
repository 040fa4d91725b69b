#pragma once

#include <optional>

class QWidget;

// Whether a window drawn translucent shows as drawn: a compositing manager runs, or the platform
// is not X11 (the offscreen one of the tests). Without it the translucent parts show black, so
// such windows are drawn opaque, with square corners and no shadow margin.
bool screenshotTranslucencyAvailable();
// Tests: force the answer; nullopt asks the display again.
void setScreenshotTranslucencyForTest(std::optional<bool> available);
// WA_TranslucentBackground on a top-level window, only where it shows as drawn.
void applyTranslucentBackgroundIfAvailable(QWidget* window);
