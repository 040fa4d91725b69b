#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QString>

struct RecorderInputTrailPoint {
    QPoint pos;
    qint64 timestampMs = 0;
};

struct RecorderInputClickRipple {
    QPoint pos;
    Qt::MouseButton button = Qt::NoButton;
    qint64 timestampMs = 0;
};

// The input hints of one frame, copied out of the engine so the painter needs no lock.
// Positions are global logical coordinates; the cursor image is in device pixels.
struct RecorderInputHintSnapshot {
    QList<RecorderInputTrailPoint> trail;    // oldest first
    QList<RecorderInputClickRipple> ripples; // oldest first
    QPoint cursorPos;
    QPoint cursorHotspot;   // in cursorImage pixels
    QImage cursorImage;     // ARGB32, straight alpha; null when none
    bool cursorValid = false;
    QString keyText;
    qint64 keyTextMs = 0;   // last change of keyText, or its release
    bool keyTextHeld = false;
};
