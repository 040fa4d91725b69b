#pragma once

class SelectAreaRectItem;

// Wheel turns aimed at any window while a long screenshot runs: the overlay is click-through
// then and never sees them. Every vertical or horizontal wheel delta goes to the target's
// processLongScreenshotDelta; the input itself is never consumed.
void setLongScreenshotWheelHookTarget(SelectAreaRectItem* item);
// Back to idle: no target, nothing listening. Harmless when nothing is installed.
void removeLongScreenshotWheelHook();
// Whether a listener is installed now (tests, diagnostics).
bool longScreenshotWheelHookInstalled();
SelectAreaRectItem* longScreenshotWheelHookTarget();
