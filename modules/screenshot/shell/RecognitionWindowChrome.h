#pragma once

#include <QList>
#include <QSize>
#include <QString>

class QBoxLayout;
class QLabel;
class QPushButton;
class QSplitter;
class QWidget;

// The pieces the four recognition result windows share: preview and result pane side by side,
// five preview buttons, and the image information bar under the preview.

// Two equal panes of total minus the handle; the second takes the odd pixel.
QList<int> equalHorizontalSplitterSizes(int total, int handle);
void applyEqualHorizontalSplitterSizes(QSplitter* splitter);

// Zoom out, zoom in, actual size, rotate left, rotate right: icon only, 28 x 28.
void applyOcrPreviewToolIcons(QPushButton* zoomOut, QPushButton* zoomIn, QPushButton* actualSize,
                              QPushButton* rotateLeft, QPushButton* rotateRight);
void applyRecognitionPreviewToolIcons(QPushButton* zoomOut, QPushButton* zoomIn, QPushButton* actualSize,
                                      QPushButton* rotateLeft, QPushButton* rotateRight);

// Size as displayed, zoom, rotation and memory at 32 bits a pixel; the same text in every language.
QString formatRecognitionImageStatus(const QSize& imageSize, double zoom, int rotationDegrees);
// The same with the pattern's %1..%5 = width, height, zoom %, rotation, memory.
QString formatImageStatus(const QString& pattern, const QSize& imageSize, double zoom, int rotationDegrees);

// Appends the information bar (object names prefix + "ImageInfoBar" / "ImageInfoLabel") to
// layout and returns its empty label, or null without a window or layout.
QLabel* addRecognitionImageInfoBar(QWidget* window, QBoxLayout* layout, const QString& prefix);

void applyFeatureWindowIcon(QWidget* window, const QString& resourcePath);
