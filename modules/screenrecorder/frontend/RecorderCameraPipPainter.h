#pragma once

#include "RecorderCameraLayout.h"

#include <QImage>
#include <QRect>

class QPainter;

struct RecorderCameraPipPaintOptions {
    RecorderCameraShape shape = RecorderCameraShape::Circle;
    bool mirror = true;
    bool border = true;
    // Draw the camera-unavailable state instead of the picture.
    bool unavailable = false;
};

// Draws the camera picture-in-picture clipped to its shape, cover-scaled and optionally mirrored,
// or the dark "unavailable" state; onto the camera window and onto each recorded frame.
class RecorderCameraPipPainter
{
public:
    RecorderCameraPipPainter() = delete;

    static void paint(QImage* target, const QRect& rect, const QImage& cameraFrame,
                      const RecorderCameraPipPaintOptions& options);
    static void paint(QPainter* painter, const QRect& rect, const QImage& cameraFrame,
                      const RecorderCameraPipPaintOptions& options);
};
