#pragma once

#include <velkit/velkit_export.h>

#include <QString>

class QApplication;
class QWidget;

// The one style sheet of the user interface. It is set on each top-level window that wants
// it, never on the application, so unstyled widgets keep the platform look.
VELKIT_EXPORT const QString& velkitStyleSheet();
VELKIT_EXPORT void applyVelkitStyleSheet(QWidget* widget);

VELKIT_EXPORT QString defaultUiFontFamily();
VELKIT_EXPORT void applyDefaultUiApplicationFont(QApplication* app);
