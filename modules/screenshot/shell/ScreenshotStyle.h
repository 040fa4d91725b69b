#pragma once

#include <QCursor>

class QWidget;

// The application's one style sheet on a screenshot-module widget (never on the application).
void applyScreenshotStyleSheet(QWidget* widget);

// The cursor over an annotation item's rotation handle, turned to the handle's position and the
// item's rotation (QGraphicsItem::rotation(), degrees) in 45-degree steps.
QCursor screenshotRotateCursor(int handle, double angle);
