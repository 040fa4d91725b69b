// Cursor pictures to straight-alpha images: the black/white difference matting per pixel,
// whole pictures, and the drawn arrow used when the system cursor cannot be read.

#include "RecorderCursorRasterizer.h"

#include <QTest>

namespace {

// Checks the conversion of cursor pictures to straight-alpha ARGB32 with small hand-made images
// and worked pixel values. The matting tests pass the same picture drawn over black and over white
// and compare the recovered colour and coverage, or expect a null image for unusable input.
// Another test undoes premultiplied colour, and the last one measures the drawn arrow at several
// pixel ratios. The table-driven tests need no cursor from the system.
QImage onePixel(QRgb rgb)
{
    QImage image(1, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, rgb);
    return image;
}

} // namespace

class tst_RecorderCursorRasterizer : public QObject
{
    Q_OBJECT

private slots:
    void mattePixel_data();
    void mattePixel();
    void matteRejects_data();
    void matteRejects();
    void rasterizeKeepsCoverageAndColour_data();
    void rasterizeKeepsCoverageAndColour();
    void fallbackArrowScalesWithDevicePixelRatio_data();
    void fallbackArrowScalesWithDevicePixelRatio();
};

void tst_RecorderCursorRasterizer::mattePixel_data()
{
    QTest::addColumn<QRgb>("overBlack");
    QTest::addColumn<QRgb>("overWhite");
    QTest::addColumn<QRgb>("expected");
    QTest::newRow("mask-transparent") << qRgb(0, 0, 0) << qRgb(255, 255, 255) << QRgb(0);
    QTest::newRow("opaque red") << qRgb(255, 0, 0) << qRgb(255, 0, 0) << qRgba(255, 0, 0, 255);
    QTest::newRow("opaque black") << qRgb(0, 0, 0) << qRgb(0, 0, 0) << qRgba(0, 0, 0, 255);
    // An inverting pixel has a difference of -255, so coverage has to be capped at 255 rather than
    // reach 510.
    QTest::newRow("inverting pixel") << qRgb(255, 255, 255) << qRgb(0, 0, 0) << qRgba(255, 255, 255, 255);
    // White minus black is 127, so alpha is 255 - 127 = 128, and blue is 128 * 255 / 128 = 255.
    QTest::newRow("half-covered blue") << qRgb(0, 0, 128) << qRgb(127, 127, 255) << qRgba(0, 0, 255, 128);
    // The difference of 191 leaves alpha 64; 32 * 255 / 64 is 127.5, and the expected 127 shows
    // that the fraction is dropped.
    QTest::newRow("quarter-covered grey") << qRgb(32, 32, 32) << qRgb(223, 223, 223) << qRgba(127, 127, 127, 64);
    // The channels disagree about coverage here: red gives 255 - 55 = 200, which is the expected
    // alpha. Green would become 250 * 255 / 200 = 318 and must stop at 255, and blue is 12.75, cut
    // to 12.
    QTest::newRow("colour clamped") << qRgb(200, 250, 10) << qRgb(255, 255, 200) << qRgba(255, 255, 12, 200);
}

void tst_RecorderCursorRasterizer::mattePixel()
{
    QFETCH(QRgb, overBlack);
    QFETCH(QRgb, overWhite);
    QFETCH(QRgb, expected);
    // A picture needs one visible pixel to count; pair the row's pixel with an opaque one.
    QImage black(2, 1, QImage::Format_ARGB32);
    QImage white(2, 1, QImage::Format_ARGB32);
    black.setPixel(0, 0, overBlack);
    white.setPixel(0, 0, overWhite);
    black.setPixel(1, 0, qRgb(9, 9, 9));
    white.setPixel(1, 0, qRgb(9, 9, 9));
    const QImage result = RecorderCursorRasterizer::matte(black, white);
    QCOMPARE(result.format(), QImage::Format_ARGB32);
    QCOMPARE(result.pixel(0, 0), expected);
}

void tst_RecorderCursorRasterizer::matteRejects_data()
{
    QTest::addColumn<QImage>("overBlack");
    QTest::addColumn<QImage>("overWhite");
    QTest::newRow("every pixel transparent") << onePixel(qRgb(0, 0, 0)) << onePixel(qRgb(255, 255, 255));
    // The 2x2 image is never filled; the size mismatch alone must cause the rejection, so its
    // pixels do not matter.
    QTest::newRow("sizes differ") << onePixel(qRgb(0, 0, 0)) << QImage(2, 2, QImage::Format_ARGB32);
    QTest::newRow("no drawing") << QImage() << QImage();
}

void tst_RecorderCursorRasterizer::matteRejects()
{
    QFETCH(QImage, overBlack);
    QFETCH(QImage, overWhite);
    QVERIFY(RecorderCursorRasterizer::matte(overBlack, overWhite).isNull());
}

void tst_RecorderCursorRasterizer::rasterizeKeepsCoverageAndColour_data()
{
    QTest::addColumn<QRgb>("premultiplied");
    QTest::addColumn<QRgb>("straight");
    QTest::newRow("opaque white") << qRgba(255, 255, 255, 255) << qRgba(255, 255, 255, 255);
    QTest::newRow("half red") << qRgba(128, 0, 0, 128) << qRgba(255, 0, 0, 128);
    QTest::newRow("transparent") << QRgb(0) << QRgb(0);
}

void tst_RecorderCursorRasterizer::rasterizeKeepsCoverageAndColour()
{
    QFETCH(QRgb, premultiplied);
    QFETCH(QRgb, straight);
    QImage picture(3, 2, QImage::Format_ARGB32_Premultiplied);
    // The integer overload of fill stores the value as it is, so the row's numbers must already be
    // premultiplied.
    picture.fill(premultiplied);
    picture.setPixel(0, 0, qRgba(0, 0, 0, 255)); // keeps every row's picture visible
    const QImage result = RecorderCursorRasterizer::rasterize(picture);
    QCOMPARE(result.size(), QSize(3, 2));
    QCOMPARE(result.pixel(0, 0), qRgba(0, 0, 0, 255));
    // The far corner of a 3x2 picture is checked, which also catches swapped rows and columns. For
    // half red, 128 * 255 / 128 gives back 255.
    QCOMPARE(result.pixel(2, 1), straight);
}

void tst_RecorderCursorRasterizer::fallbackArrowScalesWithDevicePixelRatio_data()
{
    QTest::addColumn<qreal>("dpr");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("hotspot");
    QTest::newRow("dpr 1") << 1.0 << QSize(14, 21) << QPoint(1, 1);
    // 14 * 1.25 = 17.5 and 21 * 1.25 = 26.25 become 18 and 27, so the size rounds up, while the
    // hot spot stays at 1.
    QTest::newRow("dpr 1.25") << 1.25 << QSize(18, 27) << QPoint(1, 1);
    QTest::newRow("dpr 2") << 2.0 << QSize(28, 42) << QPoint(2, 2);
    QTest::newRow("no ratio") << 0.0 << QSize(14, 21) << QPoint(1, 1);
}

void tst_RecorderCursorRasterizer::fallbackArrowScalesWithDevicePixelRatio()
{
    QFETCH(qreal, dpr);
    QFETCH(QSize, size);
    QFETCH(QPoint, hotspot);
    QPoint drawnHotspot;
    const QImage arrow = RecorderCursorRasterizer::fallbackArrow(dpr, &drawnHotspot);
    QCOMPARE(arrow.format(), QImage::Format_ARGB32);
    QCOMPARE(arrow.size(), size);
    QCOMPARE(drawnHotspot, hotspot);
    // The tip sits on the hotspot, the body is black inside a white outline, the far corner is clear.
    QVERIFY(qAlpha(arrow.pixel(hotspot)) > 0);
    // A point of the arrow's body in unscaled units, scaled like the picture: at 1.25 it is (3.75,
    // 11.25), rounded to (4, 11). A ratio of 0 counts as 1, as in the table.
    const QPoint inside = (QPointF(3, 9) * (dpr > 0 ? dpr : 1.0)).toPoint();
    QCOMPARE(arrow.pixel(inside), qRgba(0, 0, 0, 255));
    QCOMPARE(qAlpha(arrow.pixel(arrow.width() - 1, 0)), 0);
    const int opaque = RecorderCursorRasterizer::opaquePixelCount(arrow);
    const int opaqueAtOne = RecorderCursorRasterizer::opaquePixelCount(RecorderCursorRasterizer::fallbackArrow(1.0, nullptr));
    // The area grows with the square of the ratio, so asking for linear growth leaves room for
    // softened edges. The reference arrow passes no hot spot pointer, which must be accepted.
    QVERIFY(opaque >= qFloor(opaqueAtOne * (dpr > 1 ? dpr : 1.0)));
}

QTEST_MAIN(tst_RecorderCursorRasterizer)
#include "tst_RecorderCursorRasterizer.moc"
