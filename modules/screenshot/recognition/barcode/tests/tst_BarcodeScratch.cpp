/*
 * Checks the storage that hands out cv::Mat views on request: they must have the asked shape, be
 * continuous and writable throughout, reuse the memory for smaller requests, grow for larger ones
 * and come back empty for a zero dimension. Each test builds its own scratch object, so no storage
 * carries over between tests.
 */
#include "BarcodeScratch.h"

#include <QTest>

class tst_BarcodeScratch : public QObject
{
    Q_OBJECT

private slots:
    void takesTheAskedSizeAndType_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("cols");
        QTest::addColumn<int>("type");
        QTest::newRow("grey") << 30 << 40 << int(CV_8UC1);
        QTest::newRow("float") << 7 << 300 << int(CV_32FC1);
        QTest::newRow("colour") << 5 << 5 << int(CV_8UC3);
        QTest::newRow("one pixel") << 1 << 1 << int(CV_8UC1);
    }

    void takesTheAskedSizeAndType()
    {
        QFETCH(int, rows);
        QFETCH(int, cols);
        QFETCH(int, type);
        BarcodeScratch scratch;
        cv::Mat picture = scratch.take(rows, cols, type);
        QCOMPARE(picture.rows, rows);
        QCOMPARE(picture.cols, cols);
        QCOMPARE(picture.type(), type);
        QVERIFY(picture.isContinuous());
        // Every byte is writable: the view lies inside the storage.
        picture.setTo(cv::Scalar::all(7));
        // The sum covers the first channel alone, so the 5 x 5 colour row expects 7 * 25 = 175 and
        // the 30 x 40 grey row 7 * 1200 = 8400.
        QCOMPARE(cv::sum(picture)[0], 7.0 * rows * cols);
    }

    void smallerPicturesReuseTheStorage()
    {
        BarcodeScratch scratch;
        const cv::Mat large = scratch.take(200, 300, CV_32FC1);
        const cv::Mat smaller = scratch.take(100, 50, CV_8UC1);
        // The second request needs 5000 bytes against 240000 for the first, so the start address
        // must not change.
        QCOMPARE(smaller.data, large.data);
        const cv::Mat same = scratch.takeLike(large);
        QCOMPARE(same.data, large.data);
    }

    void largerPicturesGrowIt()
    {
        BarcodeScratch scratch;
        scratch.take(10, 10, CV_8UC1);
        cv::Mat larger = scratch.take(400, 500, CV_32FC1);
        QCOMPARE(larger.rows, 400);
        QCOMPARE(larger.cols, 500);
        larger.setTo(cv::Scalar(1.0));
        QCOMPARE(cv::sum(larger)[0], 400.0 * 500.0);
    }

    void emptySizesGiveEmptyPictures()
    {
        BarcodeScratch scratch;
        QVERIFY(scratch.take(0, 10, CV_8UC1).empty());
        QVERIFY(scratch.take(10, 0, CV_8UC1).empty());
    }
};

QTEST_GUILESS_MAIN(tst_BarcodeScratch)
#include "tst_BarcodeScratch.moc"
