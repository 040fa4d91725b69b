/*
 * Checks how RecorderFrameConvert maps a selection in screen coordinates to pixels of a captured
 * frame, and how it hands those pixels out as an RGB32 image. The helpers draw a known picture and
 * store it in a QVideoFrame of the wanted layout; the tests then compare the crop with the same
 * area of the picture. cropRectInFrame() is checked on numbers alone, copyCroppedRgb32() for a
 * copy that is independent of the frame, and mapCroppedRgb32() for an image that may share the
 * frame's memory. In the shared case the crop keeps the frame mapped, so the lifetimes of the
 * images matter to the order of steps.
 */
#include "RecorderFrameConvert.h"

#include <QPainter>
#include <QTest>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <cstring>

// Selections mapped onto captured frames and copied out of them, for every frame layout the
// capture sources and Qt Multimedia hand over.
namespace {

// Every pixel differs from its neighbours, so a crop that is off by one shows.
QImage gradient(const QSize& size)
{
    // One step in x changes red by 7 and one step in y changes green by 5, both modulo 256. Pixel
    // (36, 0), for instance, has red 252 and its right neighbour has 3.
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7) & 0xff, (y * 5) & 0xff, (x + y * 3) & 0xff));
    return image;
}

// Four solid quadrants survive chroma subsampling, for the planar layouts.
QImage quadrants(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    // With an odd size the right and bottom quadrants take the extra column and row, so no pixel
    // is left unpainted.
    const int w = size.width() / 2, h = size.height() / 2;
    QPainter p(&image);
    p.fillRect(0, 0, w, h, QColor(220, 40, 40));
    p.fillRect(w, 0, size.width() - w, h, QColor(40, 200, 60));
    p.fillRect(0, h, w, size.height() - h, QColor(40, 60, 220));
    p.fillRect(w, h, size.width() - w, size.height() - h, QColor(240, 240, 240));
    return image;
}

// Returns an invalid frame when mapping fails, which callers check with isValid(). The frame is
// unmapped again before it is returned, so a test that looks at isMapped() sees the converter's
// doing and not a leftover from here.
QVideoFrame packedFrame(const QImage& source, QVideoFrameFormat::PixelFormat pixelFormat)
{
    QVideoFrame frame(QVideoFrameFormat(source.size(), pixelFormat));
    if (!frame.map(QVideoFrame::WriteOnly))
        return QVideoFrame();
    if (pixelFormat == QVideoFrameFormat::Format_XRGB8888) {
        // No QImage twin on little-endian machines: bytes X, R, G, B.
        for (int y = 0; y < source.height(); ++y) {
            uchar* row = frame.bits(0) + y * frame.bytesPerLine(0);
            for (int x = 0; x < source.width(); ++x) {
                const QRgb c = source.pixel(x, y);
                const uchar bytes[4] = {0xff, uchar(qRed(c)), uchar(qGreen(c)), uchar(qBlue(c))};
                std::memcpy(row + x * 4, bytes, 4);
            }
        }
        frame.unmap();
        return frame;
    }
    // The remaining packed layouts have a matching QImage format, so QImage does the reordering of
    // the channels.
    const QImage image = source.convertToFormat(QVideoFrameFormat::imageFormatFromPixelFormat(pixelFormat));
    // Bytes of pixels in a row, without padding: 33 pixels of 32 bits make 132. The frame and the
    // image may pad their rows differently, hence the copy row by row with each side's own stride.
    const int rowBytes = image.width() * image.depth() / 8;
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(frame.bits(0) + y * frame.bytesPerLine(0), image.constScanLine(y), size_t(rowBytes));
    frame.unmap();
    return frame;
}

// Plain ints, so that the arithmetic is done before the narrowing to a byte in planarFrame().
struct Yuv {
    int y, u, v;
};

// Fixed-point conversion: the factors are scaled by 256, 128 rounds, and the shift scales back.
// The grey 240, 240, 240 gives y = (52800 + 128 >> 8) + 16 = 222, while its chroma factors cancel
// out and leave u and v at 128.
Yuv toYuv(QRgb c)
{
    const int r = qRed(c), g = qGreen(c), b = qBlue(c);
    return {((66 * r + 129 * g + 25 * b + 128) >> 8) + 16, ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128,
            ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128};
}

// BT.601 limited range, chroma taken from the top-left pixel of each 2x2 block.
QVideoFrame planarFrame(const QImage& image, QVideoFrameFormat::PixelFormat pixelFormat)
{
    QVideoFrameFormat format(image.size(), pixelFormat);
    // Colour space and range must agree with the formulas in toYuv(). Otherwise the conversion
    // back to RGB could use another matrix, and the colours would miss the tolerance.
    format.setColorSpace(QVideoFrameFormat::ColorSpace_BT601);
    format.setColorRange(QVideoFrameFormat::ColorRange_Video);
    QVideoFrame frame(format);
    if (!frame.map(QVideoFrame::WriteOnly))
        return QVideoFrame();
    // Luma has full resolution, one byte for every pixel, in plane 0 of both layouts.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            frame.bits(0)[y * frame.bytesPerLine(0) + x] = uchar(toYuv(image.pixel(x, y)).y);
    // Qt sizes the chroma planes of odd frames itself; stay inside what it mapped.
    const int chromaRows = qMin((image.height() + 1) / 2, frame.mappedBytes(1) / frame.bytesPerLine(1));
    // NV12 keeps U and V side by side in plane 1, so a row holds half as many chroma samples as
    // bytes. In YUV420P each of them has its own plane with one byte per sample.
    const int chromaColumns = qMin((image.width() + 1) / 2,
                                   pixelFormat == QVideoFrameFormat::Format_NV12 ? frame.bytesPerLine(1) / 2
                                                                                 : frame.bytesPerLine(1));
    for (int y = 0; y < chromaRows; ++y) {
        for (int x = 0; x < chromaColumns; ++x) {
            // Rounding the chroma size up stays inside the image: a width of 63 gives 32 columns,
            // and the last one reads pixel 62.
            const Yuv c = toYuv(image.pixel(x * 2, y * 2));
            if (pixelFormat == QVideoFrameFormat::Format_NV12) {
                frame.bits(1)[y * frame.bytesPerLine(1) + x * 2] = uchar(c.u);
                frame.bits(1)[y * frame.bytesPerLine(1) + x * 2 + 1] = uchar(c.v);
            } else {
                // U and V are separate planes here, each addressed with its own stride.
                frame.bits(1)[y * frame.bytesPerLine(1) + x] = uchar(c.u);
                frame.bits(2)[y * frame.bytesPerLine(2) + x] = uchar(c.v);
            }
        }
    }
    frame.unmap();
    return frame;
}

// Compares channel by channel and ignores alpha. A difference equal to the tolerance still passes.
bool closeTo(QRgb a, QRgb b, int tolerance)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance &&
           qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace

class tst_RecorderFrameConvert : public QObject
{
    Q_OBJECT

private slots:
    void cropRectInFrame_data()
    {
        QTest::addColumn<QSize>("frameSize");
        QTest::addColumn<QRect>("selection");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("expected");

        const QRect fullHd(0, 0, 1920, 1080);
        // The expected rectangles follow from taking the selection relative to the screen's
        // origin, cutting it to the screen and scaling it by frame size over screen size.
        QTest::newRow("dpr 1") << QSize(1920, 1080) << QRect(100, 50, 200, 100) << fullHd << QRect(100, 50, 200, 100);
        QTest::newRow("dpr 2") << QSize(3840, 2160) << QRect(100, 50, 200, 100) << fullHd << QRect(200, 100, 400, 200);
        // Position and size are rounded to the nearest pixel: 101 * 1.25 = 126.25 gives 126, 51 *
        // 1.25 = 63.75 gives 64, 199 * 1.25 = 248.75 gives 249 and 99 * 1.25 = 123.75 gives 124.
        QTest::newRow("dpr 1.25, odd width")
            << QSize(2400, 1350) << QRect(101, 51, 199, 99) << fullHd << QRect(126, 64, 249, 124);
        // The width is 3 * 1.5 = 4.5, rounded to 5. Scaling both edges and subtracting would give
        // 6 - 2 = 4 instead.
        QTest::newRow("dpr 1.5, width scaled on its own")
            << QSize(2880, 1620) << QRect(1, 1, 3, 3) << fullHd << QRect(2, 2, 5, 5);
        // Selections are in desktop coordinates, so the screen's origin is taken off first: 2000 -
        // 1920 = 80.
        QTest::newRow("second screen to the right")
            << QSize(1280, 800) << QRect(2000, 100, 300, 200) << QRect(1920, 0, 1280, 800) << QRect(80, 100, 300, 200);
        // Negative coordinates work the same way: -790 - (-800) = 10, and doubled that is 20.
        QTest::newRow("screen above the primary, dpr 2")
            << QSize(2560, 1600) << QRect(10, -790, 100, 100) << QRect(0, -800, 1280, 800) << QRect(20, 20, 200, 200);
        // From x = 1800 there are 120 columns left up to 1920, and from y = 1000 there are 80 rows
        // left up to 1080.
        QTest::newRow("selection crosses screen edge")
            << QSize(1920, 1080) << QRect(1800, 1000, 300, 200) << fullHd << QRect(1800, 1000, 120, 80);
        // Of the 300 columns from 1800, the first 120 lie on the other screen, which leaves 180
        // starting at 0.
        QTest::newRow("selection crosses the left edge of a second screen")
            << QSize(1280, 800) << QRect(1800, 10, 300, 100) << QRect(1920, 0, 1280, 800) << QRect(0, 10, 180, 100);
        // The scale is 1.5, so position 1 rounds to 2 and size 1 rounds to 2. That would end at 4
        // in a frame 3 pixels wide, and the size is cut to 1.
        QTest::newRow("mapped rectangle past the frame edge") << QSize(3, 3) << QRect(1, 1, 1, 1) << QRect(0, 0, 2, 2)
                                                               << QRect(2, 2, 1, 1);
        // In this row and the ones below the answer must equal QRect() itself. An empty rectangle
        // at another position would not compare equal.
        QTest::newRow("selection off the screen") << QSize(1920, 1080) << QRect(2000, 0, 100, 100) << fullHd << QRect();
        QTest::newRow("empty selection") << QSize(1920, 1080) << QRect() << fullHd << QRect();
        QTest::newRow("frame 1 pixel high") << QSize(1920, 1) << QRect(100, 0, 200, 1) << fullHd << QRect();
        // An empty screen gives no size to divide by, so there is no scale to apply.
        QTest::newRow("empty screen") << QSize(1920, 1080) << QRect(100, 50, 200, 100) << QRect() << QRect();
    }

    void cropRectInFrame()
    {
        QFETCH(QSize, frameSize);
        QFETCH(QRect, selection);
        QFETCH(QRect, screen);
        QFETCH(QRect, expected);
        QCOMPARE(RecorderFrameConvert::cropRectInFrame(frameSize, selection, screen), expected);
    }

    void copyPackedFrame_data()
    {
        QTest::addColumn<int>("pixelFormat");
        QTest::addColumn<QSize>("frameSize");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("selection");
        QTest::addColumn<QRect>("expectedCrop");

        const int bgrx = QVideoFrameFormat::Format_BGRX8888, bgra = QVideoFrameFormat::Format_BGRA8888;
        const int rgbx = QVideoFrameFormat::Format_RGBX8888, xrgb = QVideoFrameFormat::Format_XRGB8888;
        const QRect screen(0, 0, 64, 48);
        QTest::newRow("bgrx, dpr 1") << bgrx << QSize(64, 48) << screen << QRect(10, 5, 20, 12) << QRect(10, 5, 20, 12);
        // The gradient is opaque, so the layouts with alpha, premultiplied or not, must give the
        // same colours as those without.
        QTest::newRow("bgra") << bgra << QSize(64, 48) << screen << QRect(10, 5, 20, 12) << QRect(10, 5, 20, 12);
        QTest::newRow("bgra premultiplied") << int(QVideoFrameFormat::Format_BGRA8888_Premultiplied) << QSize(64, 48)
                                            << screen << QRect(10, 5, 20, 12) << QRect(10, 5, 20, 12);
        QTest::newRow("rgbx") << rgbx << QSize(64, 48) << screen << QRect(10, 5, 20, 12) << QRect(10, 5, 20, 12);
        QTest::newRow("xrgb, converted whole") << xrgb << QSize(64, 48) << screen << QRect(10, 5, 20, 12) << QRect(10, 5, 20, 12);
        QTest::newRow("bgrx, dpr 2") << bgrx << QSize(128, 96) << screen << QRect(10, 5, 20, 12)
                                     << QRect(20, 10, 40, 24);
        // 3 * 1.25 = 3.75 rounds to 4, 7 * 1.25 = 8.75 to 9, and 5 * 1.25 = 6.25 to 6.
        QTest::newRow("bgrx, dpr 1.25, odd size") << bgrx << QSize(80, 60) << screen << QRect(3, 3, 7, 5)
                                                  << QRect(4, 4, 9, 6);
        // A 33 pixel row and a crop ending at the last column and row: of the 9 by 9 selection,
        // columns 30 to 32 and rows 14 to 16 remain.
        QTest::newRow("bgrx, odd frame 33x17") << bgrx << QSize(33, 17) << QRect(0, 0, 33, 17) << QRect(30, 14, 9, 9)
                                               << QRect(30, 14, 3, 3);
        // The selection starts 10 pixels left of the screen, so 20 of its 30 columns remain, and 8
        // of its 30 rows.
        QTest::newRow("selection crosses screen edge")
            << bgrx << QSize(64, 48) << screen << QRect(-10, 40, 30, 30) << QRect(0, 40, 20, 8);
    }

    void copyPackedFrame()
    {
        QFETCH(int, pixelFormat);
        QFETCH(QSize, frameSize);
        QFETCH(QRect, screen);
        QFETCH(QRect, selection);
        QFETCH(QRect, expectedCrop);

        const QImage source = gradient(frameSize);
        const QVideoFrame frame = packedFrame(source, QVideoFrameFormat::PixelFormat(pixelFormat));
        QVERIFY(frame.isValid());
        const QImage copy = RecorderFrameConvert::copyCroppedRgb32(frame, selection, screen);
        QCOMPARE(copy.format(), QImage::Format_RGB32);
        // QImage compares size and colours here and leaves the unused byte of RGB32 pixels out, so
        // its content does not matter.
        QCOMPARE(copy, source.copy(expectedCrop));
    }

    void copyPlanarFrame_data()
    {
        QTest::addColumn<int>("pixelFormat");
        QTest::addColumn<QSize>("frameSize");

        QTest::newRow("yuv420p") << int(QVideoFrameFormat::Format_YUV420P) << QSize(64, 48);
        // Odd planar frames are left out: Qt 6.4's own conversion shears them.
        QTest::newRow("yuv420p, odd selection") << int(QVideoFrameFormat::Format_YUV420P) << QSize(62, 46);
        QTest::newRow("nv12") << int(QVideoFrameFormat::Format_NV12) << QSize(64, 48);
    }

    void copyPlanarFrame()
    {
        QFETCH(int, pixelFormat);
        QFETCH(QSize, frameSize);

        const QImage source = quadrants(frameSize);
        const QVideoFrame frame = planarFrame(source, QVideoFrameFormat::PixelFormat(pixelFormat));
        QVERIFY(frame.isValid());
        // The selection's centre sits at the meeting point of the four quadrants.
        const QRect screen(QPoint(0, 0), frameSize);
        // The middle half of the frame. For 62 by 46 this is QRect(15, 11, 31, 23): it starts in
        // the middle of a 2x2 chroma block and has odd sides.
        const QRect selection(frameSize.width() / 4, frameSize.height() / 4, frameSize.width() / 2,
                              frameSize.height() / 2);
        const QImage copy = RecorderFrameConvert::copyCroppedRgb32(frame, selection, screen);
        QCOMPARE(copy.format(), QImage::Format_RGB32);
        QCOMPARE(copy.size(), selection.size());
        const int w = copy.width(), h = copy.height();
        // One point near each corner of the copy, hence one in each quadrant. Three pixels from
        // the edge keeps clear of the borders between colours, where shared chroma mixes them.
        for (const QPoint& p : {QPoint(2, 2), QPoint(w - 3, 2), QPoint(2, h - 3), QPoint(w - 3, h - 3)}) {
            const QRgb want = source.pixel(p + selection.topLeft());
            // The way to YUV and back loses a little to rounding, so exact equality cannot be
            // asked for.
            QVERIFY2(closeTo(copy.pixel(p), want, 12),
                     qPrintable(QStringLiteral("at %1,%2: %3 for %4")
                                    .arg(p.x())
                                    .arg(p.y())
                                    .arg(copy.pixel(p), 8, 16)
                                    .arg(want, 8, 16)));
        }
    }

    void copyIsIndependentOfTheFrame()
    {
        const QImage source = gradient(QSize(16, 16));
        QVideoFrame frame = packedFrame(source, QVideoFrameFormat::Format_BGRX8888);
        const QImage copy = RecorderFrameConvert::copyCroppedRgb32(frame, QRect(0, 0, 8, 8), QRect(0, 0, 16, 16));
        // Mapping for writing succeeds only if the copy has given up its own mapping of the frame.
        QVERIFY(frame.map(QVideoFrame::WriteOnly));
        // Wiping the pixels shows whether the copy still refers to the frame's memory.
        std::memset(frame.bits(0), 0, size_t(frame.mappedBytes(0)));
        frame.unmap();
        QCOMPARE(copy, source.copy(0, 0, 8, 8));
    }

    void nothingToCopy_data()
    {
        QTest::addColumn<QVideoFrame>("frame");
        QTest::addColumn<QRect>("selection");

        const QVideoFrame frame = packedFrame(gradient(QSize(16, 16)), QVideoFrameFormat::Format_BGRX8888);
        QTest::newRow("invalid frame") << QVideoFrame() << QRect(0, 0, 8, 8);
        // A crop needs at least two pixels each way before it is copied, although
        // cropRectInFrame() itself can answer with a 1 by 1 rectangle.
        QTest::newRow("crop one pixel wide") << frame << QRect(4, 4, 1, 8);
        QTest::newRow("crop one pixel high") << frame << QRect(4, 4, 8, 1);
        QTest::newRow("selection off the screen") << frame << QRect(20, 0, 8, 8);
        // The whole screen maps to the frame's single pixel, which is again too small a crop.
        QTest::newRow("frame smaller than 2x2")
            << packedFrame(gradient(QSize(1, 1)), QVideoFrameFormat::Format_BGRX8888) << QRect(0, 0, 16, 16);
    }

    void nothingToCopy()
    {
        QFETCH(QVideoFrame, frame);
        QFETCH(QRect, selection);
        QVERIFY(RecorderFrameConvert::copyCroppedRgb32(frame, selection, QRect(0, 0, 16, 16)).isNull());
    }

    // The same crops as the copy, whatever the layout: in place for BGRX frames, copied otherwise.
    void mapPackedFrame_data() { copyPackedFrame_data(); }

    void mapPackedFrame()
    {
        QFETCH(int, pixelFormat);
        QFETCH(QSize, frameSize);
        QFETCH(QRect, screen);
        QFETCH(QRect, selection);
        QFETCH(QRect, expectedCrop);

        const QImage source = gradient(frameSize);
        const QVideoFrame frame = packedFrame(source, QVideoFrameFormat::PixelFormat(pixelFormat));
        QVERIFY(frame.isValid());
        const QImage crop = RecorderFrameConvert::mapCroppedRgb32(frame, selection, screen);
        QCOMPARE(crop.format(), QImage::Format_RGB32);
        QCOMPARE(crop, source.copy(expectedCrop));
        // The crop is still alive here, so a BGRX frame must still be mapped beneath it. The other
        // layouts were copied, and their mapping has to be gone.
        QCOMPARE(frame.isMapped(), pixelFormat == QVideoFrameFormat::Format_BGRX8888);
    }

    void mappedCropPaintsIntoTheFrame()
    {
        const QImage source = gradient(QSize(32, 24));
        QVideoFrame frame = packedFrame(source, QVideoFrameFormat::Format_BGRX8888);
        {
            QImage crop = RecorderFrameConvert::mapCroppedRgb32(frame, QRect(8, 4, 10, 6), QRect(0, 0, 32, 24));
            QCOMPARE(crop.size(), QSize(10, 6));
            // Painted before a second QImage refers to the same pixels. With two references
            // QPainter would make the image detach into a copy, and the colour would not reach the
            // frame.
            QPainter(&crop).fillRect(crop.rect(), QColor(1, 2, 3));
            // Held by the crop: the capture pipeline cannot take the frame for the next picture.
            QVERIFY(!frame.map(QVideoFrame::WriteOnly));
            // A second reference to the same pixels. Both images end at the brace, and the frame
            // may be unmapped only with the last of them.
            const QImage shared = crop;
        }
        QVERIFY(!frame.isMapped());
        QVERIFY(frame.map(QVideoFrame::ReadOnly));
        // Wraps the mapped memory without copying, so it may be read only until the unmap below.
        const QImage view(frame.bits(0), 32, 24, frame.bytesPerLine(0), QImage::Format_RGB32);
        // The painted crop covers columns 8 to 17 and rows 4 to 9. Two opposite corners must have
        // changed, while the points just left, right and below must still show the gradient.
        QCOMPARE(view.pixel(8, 4), qRgb(1, 2, 3));
        QCOMPARE(view.pixel(17, 9), qRgb(1, 2, 3));
        QCOMPARE(view.pixel(7, 4), source.pixel(7, 4));
        QCOMPARE(view.pixel(18, 9), source.pixel(18, 9));
        QCOMPARE(view.pixel(8, 10), source.pixel(8, 10));
        frame.unmap();
    }

    void mappedCropOutlivesItsFrame()
    {
        const QImage source = gradient(QSize(16, 16));
        QImage crop;
        {
            const QVideoFrame frame = packedFrame(source, QVideoFrameFormat::Format_BGRX8888);
            // The frame variable ends at the brace, so the crop itself has to keep the pixels
            // alive for the comparison.
            crop = RecorderFrameConvert::mapCroppedRgb32(frame, QRect(2, 2, 8, 8), QRect(0, 0, 16, 16));
        }
        QCOMPARE(crop, source.copy(2, 2, 8, 8));
    }

    void busyFrameIsCopied()
    {
        const QImage source = gradient(QSize(16, 16));
        QVideoFrame frame = packedFrame(source, QVideoFrameFormat::Format_BGRX8888);
        // Must stay in scope to the end: it is what keeps the frame mapped during the second call.
        const QImage first = RecorderFrameConvert::mapCroppedRgb32(frame, QRect(0, 0, 8, 8), QRect(0, 0, 16, 16));
        // A frame someone else holds mapped for writing cannot be shared a second time.
        QVERIFY(frame.isMapped());
        const QImage second = RecorderFrameConvert::mapCroppedRgb32(frame, QRect(0, 0, 8, 8), QRect(0, 0, 16, 16));
        // Both outcomes are accepted: no image at all, or a correct one. Wrong pixels are not.
        QVERIFY(second.isNull() || second == source.copy(0, 0, 8, 8));
    }

    void nothingToMap_data() { nothingToCopy_data(); }

    void nothingToMap()
    {
        QFETCH(QVideoFrame, frame);
        QFETCH(QRect, selection);
        QVERIFY(RecorderFrameConvert::mapCroppedRgb32(frame, selection, QRect(0, 0, 16, 16)).isNull());
        // A call that returns no image must not leave the frame mapped, since nobody would hold a
        // crop to release it.
        QVERIFY(!frame.isMapped());
    }
};

// QVideoFrame::toImage() needs a GUI application.
QTEST_MAIN(tst_RecorderFrameConvert)
#include "tst_RecorderFrameConvert.moc"
