#pragma once

#include <velkit/velkit_export.h>

#include <QString>

class QApplication;
class QWidget;

// The one style sheet of the user interface. It is set on each top-level window that wants
// it, never on the application, so unstyled widgets keep the platform look.
VELKIT_EXPORT const QString& velkitStyleSheet();
// The sections of that sheet for the capture overlay's widgets (magnifier, size badge, tool
// strips, option bubbles, long-screenshot windows): all that those widgets match of it. Every
// widget with a sheet of its own keeps its own parse of it, about 2 MB for the whole sheet and a
// quarter of that for this part; the whole sheet when the sections cannot be found.
VELKIT_EXPORT const QString& velkitCaptureStyleSheet();
VELKIT_EXPORT void applyVelkitStyleSheet(QWidget* widget);

VELKIT_EXPORT QString defaultUiFontFamily();
VELKIT_EXPORT void applyDefaultUiApplicationFont(QApplication* app);
// Chinese, Japanese and Korean text in the UI font comes from a face with a real bold weight,
// with the glyph shapes of the language given; the language change calls it.
VELKIT_EXPORT void applyUiFontFallbacks(const QString& language);
