/*
 * Pins down the pure helper functions of long-screenshot stitching with small inputs whose results
 * can be worked out by hand. They cover two stages: sizing the preview, a ratio-locked rectangle
 * and the export suffix, then preparing frames and judging how they differ or overlap. No state
 * passes between the tests; each builds its own images and parameters. The tables put values on
 * both sides of a limit, so a moved threshold or changed rounding shows up as a named row.
 */
#include "SelectAreaLongStitchConfig.h"

#include <QTest>

using namespace SelectAreaLongStitchConfig;

// Qt Test runs a slot once for each row of the slot with the same name plus _data, so the two must
// be renamed together. The crop and overlap score tests have no table and build their images
// inline.
class tst_SelectAreaLongStitchConfig : public QObject
{
    Q_OBJECT

private slots:
    void previewViewportSize_data();
    void previewViewportSize();
    void aspectLockedRect_data();
    void aspectLockedRect();
    void exportSuffix_data();
    void exportSuffix();
    void matchingWidth_data();
    void matchingWidth();
    void grayMatAgreesAcrossFormats_data();
    void grayMatAgreesAcrossFormats();
    void centeredCrop();
    void frameDifference_data();
    void frameDifference();
    void overlapScore();
    void reasonableOverlapRange_data();
    void reasonableOverlapRange();
};

void tst_SelectAreaLongStitchConfig::previewViewportSize_data()
{
    QTest::addColumn<QSize>("image");
    QTest::addColumn<int>("maxWidth");
    QTest::addColumn<int>("maxHeight");
    QTest::addColumn<QSize>("expected");
    // Fitting the height alone gives 1000 * 400 / 5000 = 80 columns, which is below the least
    // width of 96. The height stays at 400, so the aspect ratio is given up here.
    QTest::newRow("tall image, width raised to 96") << QSize(1000, 5000) << 300 << 400 << QSize(96, 400);
    // Without an area there is no ratio to keep: the full width is used with a height of 260, or
    // the panel's height where that is lower, as in the next row.
    QTest::newRow("empty image") << QSize(0, 0) << 390 << 500 << QSize(390, 260);
    QTest::newRow("empty image, low panel") << QSize(100, 0) << 390 << 120 << QSize(390, 120);
    // The scale is 390 / 800, and 400 rows become 195, within the 260 allowed.
    QTest::newRow("fits by width") << QSize(800, 400) << 390 << 260 << QSize(390, 195);
    // The scale is 260 / 1000, and 400 columns become 104, still above the least width.
    QTest::newRow("height-limited") << QSize(400, 1000) << 390 << 260 << QSize(104, 260);
    // Halving one row gives 0.5, which must round up to 1. The least width of 96 gives way to a
    // maximum of 2.
    QTest::newRow("half rounds away from zero") << QSize(4, 1) << 2 << 10 << QSize(2, 1);
    QTest::newRow("limits raised to 1") << QSize(10, 10) << 0 << -5 << QSize(1, 1);
}

void tst_SelectAreaLongStitchConfig::previewViewportSize()
{
    QFETCH(QSize, image);
    QFETCH(int, maxWidth);
    QFETCH(int, maxHeight);
    QFETCH(QSize, expected);
    QCOMPARE(computeLongPreviewViewportSize(image, maxWidth, maxHeight), expected);
}

void tst_SelectAreaLongStitchConfig::aspectLockedRect_data()
{
    QTest::addColumn<QPointF>("anchor");
    QTest::addColumn<QPointF>("opposite");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<double>("minSide");
    QTest::addColumn<QRectF>("expected");
    // The ratio is width over height, and the minimum holds for the shorter side: height 20, width
    // 2 * 20 = 40.
    QTest::newRow("no drag gives the least size") << QPointF(10, 10) << QPointF(10, 10) << 2.0 << 20.0
                                                  << QRectF(10, 10, 40, 20);
    QTest::newRow("drag along the diagonal") << QPointF(0, 0) << QPointF(200, 100) << 2.0 << 10.0
                                             << QRectF(0, 0, 200, 100);
    // The rectangle grows towards the drag, so the anchor becomes its bottom right corner.
    QTest::newRow("drag up and left") << QPointF(100, 100) << QPointF(0, 0) << 1.0 << 10.0
                                      << QRectF(0, 0, 100, 100);
    // The nearest point to (100, 0) on the diagonal x = y is (50, 50), which gives the size.
    QTest::newRow("drag off the diagonal projects") << QPointF(0, 0) << QPointF(100, 0) << 1.0 << 10.0
                                                    << QRectF(0, 0, 50, 50);
    // With a ratio below 1 the width is the shorter side: it is raised to 20, and the height
    // follows as 20 / 0.5 = 40.
    QTest::newRow("tall ratio keeps the width's minimum") << QPointF(0, 0) << QPointF(1, 1) << 0.5 << 20.0
                                                          << QRectF(0, 0, 20, 40);
    QTest::newRow("zero ratio reads as square") << QPointF(0, 0) << QPointF(30, 30) << 0.0 << 10.0
                                                << QRectF(0, 0, 30, 30);
}

void tst_SelectAreaLongStitchConfig::aspectLockedRect()
{
    QFETCH(QPointF, anchor);
    QFETCH(QPointF, opposite);
    QFETCH(double, ratio);
    QFETCH(double, minSide);
    QFETCH(QRectF, expected);
    const QRectF rect = rectFromAnchorAndOpposite(anchor, opposite, ratio, minSide);
    // QRectF compares approximately in Qt, so tiny rounding errors from the projection do not fail
    // a row.
    QCOMPARE(rect, expected);
}

void tst_SelectAreaLongStitchConfig::exportSuffix_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("expected");
    // Case does not matter and both spellings of JPEG give jpg. A suffix outside the known set
    // falls back to png, including an empty one and one with its dot still on.
    QTest::newRow("JPEG") << "JPEG" << "jpg";
    QTest::newRow("jpg") << "jpg" << "jpg";
    QTest::newRow("Bmp") << "Bmp" << "bmp";
    QTest::newRow("png") << "png" << "png";
    QTest::newRow("tif") << "tif" << "png";
    QTest::newRow("empty") << "" << "png";
    QTest::newRow("leading dot") << ".jpg" << "png";
}

void tst_SelectAreaLongStitchConfig::exportSuffix()
{
    QFETCH(QString, suffix);
    QFETCH(QString, expected);
    QCOMPARE(normalizedExportSuffix(suffix), expected);
}

void tst_SelectAreaLongStitchConfig::matchingWidth_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("expected");
    QTest::newRow("zero") << 0 << 80 << 0;
    // 80 percent of one column is 0.8, yet a source that has columns must keep at least one; two
    // columns give 1.6 and stay at 2.
    QTest::newRow("one column") << 1 << 80 << 1;
    QTest::newRow("two columns") << 2 << 80 << 2;
    QTest::newRow("1920 at 80") << 1920 << 80 << 1536;
    // Percentages are held between 40 and 100, so 10 acts as 40 and 150 as 100.
    QTest::newRow("percent clamped to 40") << 1000 << 10 << 400;
    QTest::newRow("percent clamped to 100") << 1000 << 150 << 1000;
}

void tst_SelectAreaLongStitchConfig::matchingWidth()
{
    QFETCH(int, source);
    QFETCH(int, percent);
    QFETCH(int, expected);
    LongStitchParams params;
    params.matchWidthPercent = percent;
    QCOMPARE(matchingWidthFor(source, params), expected);
}

void tst_SelectAreaLongStitchConfig::grayMatAgreesAcrossFormats_data()
{
    QTest::addColumn<QImage::Format>("format");
    QTest::newRow("RGB32") << QImage::Format_RGB32;
    QTest::newRow("ARGB32") << QImage::Format_ARGB32;
    QTest::newRow("ARGB32 premultiplied") << QImage::Format_ARGB32_Premultiplied;
    QTest::newRow("RGB888") << QImage::Format_RGB888;
    QTest::newRow("RGB16 converted") << QImage::Format_RGB16;
}

void tst_SelectAreaLongStitchConfig::grayMatAgreesAcrossFormats()
{
    QFETCH(QImage::Format, format);
    // Pure primaries keep their values in every format, RGB16 included.
    QImage source(4, 2, QImage::Format_RGB32);
    // Laid out row by row in a 4 by 2 image: index i sits at column i % 4 and row i / 4, and the
    // expected grays below use the same order.
    const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255),
                            qRgb(0, 0, 0),   qRgb(255, 255, 0), qRgb(0, 255, 255), qRgb(255, 0, 255)};
    for (int i = 0; i < 8; ++i)
        source.setPixel(i % 4, i / 4, colours[i]);
    const cv::Mat gray = qImageToGrayMat(source.convertToFormat(format));
    QCOMPARE(gray.type(), CV_8UC1);
    QCOMPARE(gray.cols, 4);
    QCOMPARE(gray.rows, 2);
    // Luma weights 0.299, 0.587 and 0.114 times 255: red gives 76, green 150, blue 29, and yellow,
    // as red plus green, 226. One level of tolerance allows for rounding that differs between the
    // source formats.
    const int expected[] = {76, 150, 29, 255, 0, 226, 179, 105};
    for (int i = 0; i < 8; ++i)
        QVERIFY2(std::abs(int(gray.at<uchar>(i / 4, i % 4)) - expected[i]) <= 1, qPrintable(QString::number(i)));
    // A null image gives an empty matrix, which callers can test for.
    QVERIFY(qImageToGrayMat(QImage()).empty());
}

void tst_SelectAreaLongStitchConfig::centeredCrop()
{
    QImage image(10, 3, QImage::Format_RGB32);
    // Red encodes the column and green the row, so a cropped pixel tells where it came from.
    for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 3; ++y)
            image.setPixel(x, y, qRgb(x * 20, y, 0));
    const QImage crop = centeredCropWidth(image, 4);
    QCOMPARE(crop.size(), QSize(4, 3));
    // Four of ten columns leave (10 - 4) / 2 = 3 on the left, so the crop starts at source column
    // 3.
    QCOMPARE(qRed(crop.pixel(0, 0)), 3 * 20);
    // A width of zero, or one not below the source's, returns the image unchanged.
    QCOMPARE(centeredCropWidth(image, 0), image);
    QCOMPARE(centeredCropWidth(image, 10), image);
    QCOMPARE(centeredCropWidth(image, 20), image);

    const cv::Mat mat = qImageToGrayMat(image);
    const cv::Mat matCrop = centeredCropWidth(mat, 4);
    QCOMPARE(matCrop.cols, 4);
    // Adding 3 to the pointer means three columns because the gray matrix has one byte per pixel.
    // Writing to the crop would change the matrix it came from.
    QVERIFY(matCrop.data == mat.data + 3); // a region sharing the data
    QCOMPARE(centeredCropWidth(mat, 40).cols, 10);
}

void tst_SelectAreaLongStitchConfig::frameDifference_data()
{
    QTest::addColumn<QImage>("a");
    QTest::addColumn<QImage>("b");
    QTest::addColumn<double>("expected");
    QImage black(64, 64, QImage::Format_RGB32);
    black.fill(Qt::black);
    QImage white(64, 64, QImage::Format_RGB32);
    white.fill(Qt::white);
    QImage red(64, 64, QImage::Format_RGB32);
    red.fill(Qt::red);
    QImage halfWhite = black;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            halfWhite.setPixel(x, y, qRgb(255, 255, 255));
    QTest::newRow("identical") << black << black << 0.0;
    QTest::newRow("black and white") << black << white << 1.0;
    // Red differs from black in one of three channels, so the full difference counts for a third.
    QTest::newRow("black and red") << black << red << 1.0 / 3.0;
    // The upper 32 of 64 rows differ completely, which averages to one half.
    QTest::newRow("half white") << black << halfWhite << 0.5;
    // This image is never filled: the size mismatch alone must give 1.0, the largest difference,
    // just as a null image does.
    QTest::newRow("sizes differ") << black << QImage(32, 32, QImage::Format_RGB32) << 1.0;
    QTest::newRow("null") << black << QImage() << 1.0;
}

void tst_SelectAreaLongStitchConfig::frameDifference()
{
    QFETCH(QImage, a);
    QFETCH(QImage, b);
    QFETCH(double, expected);
    // An absolute tolerance, since the relative comparison of QCOMPARE is of no use around an
    // expected 0.0.
    QVERIFY(qAbs(frameDifferenceRatio(a, b) - expected) < 1e-9);
}

void tst_SelectAreaLongStitchConfig::overlapScore()
{
    // Both channels stay below 256 (at most 198 and 195), so no row or column repeats and only the
    // right alignment can match perfectly.
    QImage upper(40, 100, QImage::Format_RGB32);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 40; ++x)
            upper.setPixel(x, y, qRgb(y * 2, x * 5, 0));
    // The lower frame starts with the upper frame's last 30 rows.
    const QImage lower = upper.copy(0, 70, 40, 100);
    QCOMPARE(sampledOverlapScore(upper, lower, 30), 1.0);
    // With 60 rows assumed, upper row 40 meets lower row 0, which holds upper row 70, so the red
    // values differ by 60.
    QVERIFY(sampledOverlapScore(upper, lower, 60) < 1.0);
    // Without an overlap or a second frame there is nothing to compare, and the score is the
    // lowest, not a perfect match.
    QCOMPARE(sampledOverlapScore(upper, lower, 0), 0.0);
    QCOMPARE(sampledOverlapScore(upper, QImage(), 30), 0.0);
}

void tst_SelectAreaLongStitchConfig::reasonableOverlapRange_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("overlap");
    QTest::addColumn<bool>("found");
    QTest::addColumn<bool>("expected");
    // Both ends of the range count as reasonable: 180 and 920 pass at this height, while 179 and
    // 921 fail.
    QTest::newRow("1000 rows, 180") << 1000 << 180 << true << true;
    QTest::newRow("1000 rows, 179") << 1000 << 179 << true << false;
    QTest::newRow("1000 rows, 920") << 1000 << 920 << true << true;
    QTest::newRow("1000 rows, 921") << 1000 << 921 << true << false;
    // At least 40 rows must be new, so 300 rows allow 260. At 1000 rows that rule would allow 960,
    // and the tighter bound of 920 applies instead.
    QTest::newRow("300 rows, H - 40") << 300 << 260 << true << true;
    QTest::newRow("300 rows, H - 39") << 300 << 261 << true << false;
    // Here 200 - 40 = 160 is the most allowed, already less than the 180 offered.
    QTest::newRow("200 rows never") << 200 << 180 << true << false;
    // An overlap of 500 is within the range, so the missing match alone rejects it.
    QTest::newRow("not found") << 1000 << 500 << false << false;
    QTest::newRow("height 1") << 1 << 0 << true << false;
}

void tst_SelectAreaLongStitchConfig::reasonableOverlapRange()
{
    QFETCH(int, height);
    QFETCH(int, overlap);
    QFETCH(bool, found);
    QFETCH(bool, expected);
    LongOverlapResult result;
    result.found = found;
    result.overlapHeight = overlap;
    // Held at one high value, so that the rows differ only in height, overlap and whether a match
    // was found.
    result.score = 0.99;
    QCOMPARE(isReasonableOverlap(result, height, LongStitchParams()), expected);
}

// QImage and cv::Mat work without a display, so the core application of this macro is enough.
QTEST_GUILESS_MAIN(tst_SelectAreaLongStitchConfig)
#include "tst_SelectAreaLongStitchConfig.moc"
