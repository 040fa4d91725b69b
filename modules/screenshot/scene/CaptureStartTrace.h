#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcCaptureStart)

// Marks on the way from the capture hotkey to the first painted overlay, each with the time
// since the hotkey. Logged under "lmscreen.capture.start", which is off unless
// QT_LOGGING_RULES="lmscreen.capture.start.debug=true" turns it on.
class CaptureStartTrace
{
public:
    static void begin(const char* what);
    static void mark(const char* what);
    // The overlay's first paint: the last mark of a start.
    static void finish(const char* what);
};
