#pragma once

#include <QImage>

// The picture a finished recording is shown by: its first frame bright enough not to be a screen
// still black from waking up.
class RecorderPreviewFrame
{
public:
    // Kept when it is the first bright one; offered after the frame is handed on, as the first
    // copy of a full screen into new memory takes longer than a frame interval.
    void offer(const QImage& image);
    QImage image() const { return m_image; }
    void clear() { m_image = QImage(); }

private:
    QImage m_image;
};
