#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

// The camera picture-in-picture values shared by the tool bar, the preferences, the camera
// window and the controller.
enum class RecorderCameraShape : int { Rectangle = 0, Circle = 1 };

// 3 is a size given by the layout's sizeRatio; nothing produces it, the geometry accepts it.
enum class RecorderCameraSizePreset : int { Small = 0, Medium = 1, Large = 2 };

struct RecorderCameraLayout {
    bool enabled = false;
    RecorderCameraShape shape = RecorderCameraShape::Circle;
    RecorderCameraSizePreset sizePreset = RecorderCameraSizePreset::Medium;
    double sizeRatio = 0.0;
    // 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right; negative: free position (normX, normY).
    int cornerAnchor = 3;
    double normX = 0.0;
    double normY = 0.0;
    bool mirror = true;
    QByteArray deviceId;

    // Callers keep corners inside 0..3; anything else is the bottom-right corner.
    static int clampedCorner(int corner) { return corner >= 0 && corner <= 3 ? corner : 3; }
};

struct RecorderCameraDeviceInfo {
    QByteArray id;
    QString description;
};

Q_DECLARE_METATYPE(RecorderCameraShape)
Q_DECLARE_METATYPE(RecorderCameraSizePreset)
