#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

class QVideoFrame;

// Maps the recording selection onto the pixels of a captured frame and copies that part out.
// The one place where logical screen coordinates become frame pixels: a frame may be larger than
// the screen's logical size on high-density screens. Stateless; safe on any thread.
namespace RecorderFrameConvert {

// selection and screenGeometry are logical global coordinates; frameSize shows the whole screen.
// An empty QRect() when nothing maps.
QRect cropRectInFrame(const QSize& frameSize, const QRect& selection, const QRect& screenGeometry);

// A deep copy of the selected part of the frame in Format_RGB32; null when nothing can be copied.
QImage copyCroppedRgb32(const QVideoFrame& frame, const QRect& selection, const QRect& screenGeometry);

} // namespace RecorderFrameConvert
