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

// The selected part of the frame without a copy: a Format_RGB32 image over the frame's own
// memory, painted in place, which keeps the frame mapped for reading and writing until the image
// and all its copies are gone (the capture pipeline reuses a frame only once it is unmapped).
// A frame that is not one packed 32-bit RGB plane, or cannot be mapped for writing, gives
// copyCroppedRgb32's copy instead. Null when nothing maps.
QImage mapCroppedRgb32(const QVideoFrame& frame, const QRect& selection, const QRect& screenGeometry);

} // namespace RecorderFrameConvert
