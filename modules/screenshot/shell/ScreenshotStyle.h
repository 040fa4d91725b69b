#pragma once

#include <QCursor>

class QWidget;

// The application's one style sheet on a screenshot-module widget (never on the application).
void applyScreenshotStyleSheet(QWidget* widget);
// The capture overlay's part of that sheet (velkitCaptureStyleSheet) on one of its widgets: the
// same look at a quarter of the memory, which a prepared overlay keeps while the program is idle.
void applyCaptureStyleSheet(QWidget* widget);

// The cursor over an annotation item's rotation handle, turned to the handle's position and the
// item's rotation (QGraphicsItem::rotation(), degrees) in 45-degree steps.
QCursor screenshotRotateCursor(int handle, double angle);
