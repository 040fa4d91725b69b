#pragma once

#include "OcrResult.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QRectF>
#include <QString>

// Offline text recognition with a detection and a recognition model run through ONNX Runtime.
// One process-wide engine: the runtime, models and dictionary load on first use and stay. Every
// call holds the engine's mutex for its whole length, so calls from several threads run one after
// the other. Failures come back as texts inside the result, never as exceptions.
class OcrEngine
{
public:
    static OcrEngine* instance();

    bool resourcesReady() const;
    QString resourceError() const;

    // Lines in reading order, boxes in pixels of the image: pane by pane, the panes the picture
    // shows apart (OcrPaneFinder), rows inside each (sortOcrLines).
    OcrResult recognize(const QImage& image) const;
    // The same for a capture of the desktop whose windows are known: windows are their visible
    // parts in pixels of the image, topmost first, and read one after another, each whole, its
    // lines pane by pane in the panes it shows (a viewer or a remote desktop showing windows).
    OcrResult recognize(const QImage& image, const QList<QRect>& windows) const;

    // The detected text boxes only, in the order the contour search finds them.
    QList<QRectF> detectBoxes(const QImage& image) const;

    // Closes the model sessions, whose runtime keeps the memory of the largest picture read
    // (hundreds of megabytes after a full 8K screen) for as long as they are open; the next
    // call opens them again. Waits for a call that is running.
    void releaseIdleMemory() const;

private:
    OcrEngine() = default;
};
