/*
 * Cuts the recording selection out of a captured frame as an RGB32 image. Both image functions
 * first turn the logical selection into frame pixels with cropRectInFrame. mapCroppedRgb32 then
 * tries to hand out the frame's own memory and falls back to copyCroppedRgb32, which copies from
 * the mapped plane or, failing that, from a full conversion of the frame.
 */
#include "RecorderFrameConvert.h"

#include <QVideoFrame>
#include <QVideoFrameFormat>

namespace RecorderFrameConvert {

namespace {

// The result never shares memory with the frame it came from.
QImage cutOut(const QImage& image, const QRect& crop)
{
    // The view may only be read inside its bounds, and a part under 2 pixels either way counts as
    // nothing.
    const QRect area = crop.intersected(QRect(0, 0, image.width(), image.height()));
    if (area.width() < 2 || area.height() < 2)
        return QImage();
    // copy() allocates its own pixels, which lets the caller unmap the frame right after.
    QImage part = image.copy(area);
    if (part.format() != QImage::Format_RGB32)
        part = part.convertToFormat(QImage::Format_RGB32);
    return part;
}

QImage cutOutOfMappedFrame(QVideoFrame& mapped, const QRect& crop)
{
    const QImage::Format format = QVideoFrameFormat::imageFormatFromPixelFormat(mapped.pixelFormat());
    const uchar* bits = mapped.bits(0);
    const int bytesPerLine = mapped.bytesPerLine(0);
    // A null image here is no error: it sends the caller on to the full conversion.
    if (mapped.planeCount() != 1 || !bits || bytesPerLine <= 0 || format == QImage::Format_Invalid)
        return QImage();
    const QImage view(bits, mapped.width(), mapped.height(), bytesPerLine, format);
    return cutOut(view, crop);
}

} // namespace

QRect cropRectInFrame(const QSize& frameSize, const QRect& selection, const QRect& screenGeometry)
{
    if (frameSize.width() < 2 || frameSize.height() < 2 || screenGeometry.width() < 1 || screenGeometry.height() < 1)
        return QRect();
    const QRect visible = selection.intersected(screenGeometry);
    if (visible.isEmpty())
        return QRect();
    // A 2880 pixel wide frame of a 1920 wide screen scales by 1.5: a selection 101 wide becomes
    // qRound(151.5) = 152 pixels, at left 100 and at left 101 alike.
    const double scaleX = double(frameSize.width()) / screenGeometry.width();
    const double scaleY = double(frameSize.height()) / screenGeometry.height();
    // Width and height are scaled on their own, so a selection keeps its size wherever it sits.
    const QRect mapped(qRound((visible.left() - screenGeometry.left()) * scaleX),
                       qRound((visible.top() - screenGeometry.top()) * scaleY), qRound(visible.width() * scaleX),
                       qRound(visible.height() * scaleY));
    // Rounding position and size apart can overshoot: at that scale, left 1819 and width 101 give
    // 2729 + 152 = 2881, one past the frame, and the clip takes it back.
    return mapped.intersected(QRect(QPoint(0, 0), frameSize));
}

QImage copyCroppedRgb32(const QVideoFrame& frame, const QRect& selection, const QRect& screenGeometry)
{
    const QRect crop = cropRectInFrame(frame.size(), selection, screenGeometry);
    if (crop.width() < 2 || crop.height() < 2)
        return QImage();

    // map() is not const, so a second handle on the same frame data is mapped.
    QVideoFrame mapped(frame);
    if (mapped.map(QVideoFrame::ReadOnly)) {
        // One packed plane in a format QImage knows: cut straight out of the mapped memory.
        QImage part = cutOutOfMappedFrame(mapped, crop);
        mapped.unmap();
        if (!part.isNull())
            return part;
    }

    // Planar YUV and other layouts: convert the whole frame once.
    const QImage whole = frame.toImage();
    if (whole.isNull())
        return QImage();
    // The crop is worked out again because the converted image need not have the frame's size.
    return cutOut(whole, cropRectInFrame(whole.size(), selection, screenGeometry));
}

QImage mapCroppedRgb32(const QVideoFrame& frame, const QRect& selection, const QRect& screenGeometry)
{
    const QRect crop = cropRectInFrame(frame.size(), selection, screenGeometry);
    if (crop.width() < 2 || crop.height() < 2)
        return QImage();

    // On the heap, because the mapping has to outlive this call for as long as the image does.
    auto* held = new QVideoFrame(frame);
    if (held->map(QVideoFrame::ReadWrite)) {
        const QImage::Format format = QVideoFrameFormat::imageFormatFromPixelFormat(held->pixelFormat());
        const QRect area = crop.intersected(QRect(0, 0, held->width(), held->height()));
        uchar* bits = held->bits(0);
        const int bytesPerLine = held->bytesPerLine(0);
        // Writing in place needs exactly this layout: one plane, RGB32, and rows at least as long
        // as the width at 4 bytes a pixel.
        if (held->planeCount() == 1 && bits && format == QImage::Format_RGB32
            && bytesPerLine >= held->width() * 4 && area.width() >= 2 && area.height() >= 2) {
            // With 7680 bytes per line, x 10 and y 2 start at 2 * 7680 + 10 * 4 = 15400.
            uchar* start = bits + qsizetype(area.y()) * bytesPerLine + qsizetype(area.x()) * 4;
            // The image's last owner unmaps the frame and lets it go, on whichever thread that is.
            const auto release = [](void* info) {
                auto* owner = static_cast<QVideoFrame*>(info);
                owner->unmap();
                delete owner;
            };
            // The stride stays that of the whole frame, so each row steps over the pixels outside
            // the selection. From here the image owns held, which must not be deleted below.
            return QImage(start, area.width(), area.height(), bytesPerLine, QImage::Format_RGB32, release, held);
        }
        held->unmap();
    }
    delete held;
    return copyCroppedRgb32(frame, selection, screenGeometry);
}

} // namespace RecorderFrameConvert
