#include "OcrPipeline.h"
#include "OrtSessionHandle.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

// The engine's steps that need no model, on inputs built in the test.
class tst_OcrPipeline : public QObject
{
    Q_OBJECT
private slots:
    void detectionInputSize_data()
    {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QSize>("input");
        QTest::newRow("1000x500 shrinks") << QSize(1000, 500) << QSize(960, 480);
        QTest::newRow("1000x20 keeps 32") << QSize(1000, 20) << QSize(960, 32);
        QTest::newRow("100x50 stretches to multiples of 32") << QSize(100, 50) << QSize(128, 64);
        QTest::newRow("960x100 unscaled") << QSize(960, 100) << QSize(960, 128);
        QTest::newRow("1x1") << QSize(1, 1) << QSize(32, 32);
    }

    void detectionInputSize()
    {
        QFETCH(QSize, image);
        QFETCH(QSize, input);
        const cv::Size size = ocrDetectionInputSize(image.height(), image.width());
        QCOMPARE(QSize(size.width, size.height), input);
    }

    void recognitionCrop_data()
    {
        QTest::addColumn<QRectF>("box");
        QTest::addColumn<QSize>("crop");
        QTest::addColumn<int>("inputWidth");
        QTest::newRow("30x40 read unrotated") << QRectF(10, 10, 30, 40) << QSize(30, 40) << 40;
        QTest::newRow("10x48 rotated") << QRectF(10, 10, 10, 48) << QSize(48, 10) << 232;
        QTest::newRow("4x40 rotated") << QRectF(10, 10, 4, 40) << QSize(40, 4) << 480;
        QTest::newRow("partly outside, cut to the image") << QRectF(-20.5, 90, 60, 30) << QSize(39, 10) << 192;
        QTest::newRow("fractions truncated") << QRectF(3.7, 4.2, 20.9, 30.8) << QSize(20, 30) << 32;
        QTest::newRow("less than 2 px inside") << QRectF(98.5, 10, 30, 30) << QSize() << 0;
        QTest::newRow("entirely outside") << QRectF(200, 200, 30, 30) << QSize() << 0;
    }

    void recognitionCrop()
    {
        QFETCH(QRectF, box);
        QFETCH(QSize, crop);
        QFETCH(int, inputWidth);
        const cv::Mat image(100, 100, CV_8UC3, cv::Scalar(255, 255, 255));
        const cv::Mat cut = ocrCropForRecognition(image, box);
        if (crop.isEmpty()) {
            QVERIFY(cut.empty());
            return;
        }
        QCOMPARE(QSize(cut.cols, cut.rows), crop);
        QCOMPARE(ocrRecognitionInputWidth(cut.cols, cut.rows), inputWidth);
    }

    void boxesAreGrownAroundTextRegionsAndScaledToTheImage()
    {
        // A 40x10 region in a 64x64 map over a 128x128 image, plus a speck too small to count.
        std::vector<float> map(64 * 64, 0.0f);
        for (int y = 20; y < 30; ++y)
            for (int x = 10; x < 50; ++x)
                map[size_t(y) * 64 + size_t(x)] = 0.9f;
        map[size_t(50) * 64 + 50] = 0.9f;
        const QList<QRectF> boxes = ocrBoxesFromProbabilityMap(map.data(), 64, 64, 128, 128);
        QCOMPARE(boxes.size(), 1);
        const QRectF box = boxes.first();
        QVERIFY(box.contains(QRectF(20, 40, 80, 20)));
        // The region (39 x 9 between pixel centres) grows by twice area * 1.6 / perimeter = 11.7.
        QVERIFY(qAbs(box.width() - 2 * 50.7) < 0.5);
        QVERIFY(qAbs(box.height() - 2 * 20.7) < 0.5);
        QVERIFY(qAbs(box.center().x() - 59) < 0.5);
        QVERIFY(qAbs(box.center().y() - 49) < 0.5);
    }

    void boxNearTheEdgeReachesPastTheImage()
    {
        std::vector<float> map(32 * 32, 0.0f);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 20; ++x)
                map[size_t(y) * 32 + size_t(x)] = 1.0f;
        const QList<QRectF> boxes = ocrBoxesFromProbabilityMap(map.data(), 32, 32, 32, 32);
        QCOMPARE(boxes.size(), 1);
        QVERIFY(boxes.first().left() < 0);
        QVERIFY(boxes.first().top() < 0);
    }

    void ctcDecode_data()
    {
        QTest::addColumn<QList<int>>("bestPerStep");
        QTest::addColumn<int>("classes");
        QTest::addColumn<QString>("text");
        // Dictionary: A, B, space.
        QTest::newRow("blank A A blank A gives A twice") << QList<int>{0, 1, 1, 0, 1} << 4 << "AA";
        QTest::newRow("repeats merge") << QList<int>{2, 2, 2, 1} << 4 << "BA";
        QTest::newRow("space entry") << QList<int>{1, 3, 2} << 4 << "A B";
        QTest::newRow("classes past the dictionary are skipped but end a repeat")
            << QList<int>{1, 5, 1} << 6 << "AA";
        QTest::newRow("no steps") << QList<int>{} << 4 << "";
        QTest::newRow("one class only") << QList<int>{0, 0} << 1 << "";
    }

    void ctcDecode()
    {
        QFETCH(QList<int>, bestPerStep);
        QFETCH(int, classes);
        QFETCH(QString, text);
        std::vector<float> logits(size_t(bestPerStep.size()) * size_t(classes), 0.1f);
        for (int t = 0; t < bestPerStep.size(); ++t)
            logits[size_t(t) * size_t(classes) + size_t(bestPerStep.at(t))] = 0.9f;
        const QList<QString> dictionary{"A", "B", " "};
        QCOMPARE(ocrCtcGreedyDecode(logits.data(), int(bestPerStep.size()), classes, dictionary), text);
    }

    void ctcDecodeTakesTheLowestOfEqualMaxima()
    {
        const float logits[] = {0.2f, 0.5f, 0.5f};
        QCOMPARE(ocrCtcGreedyDecode(logits, 1, 3, {"A", "B"}), QStringLiteral("A"));
    }

    void characterPayload_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("characters") << QString::fromUtf8("ab文") << QStringList{"a", "b", QString::fromUtf8("文")};
        QTest::newRow("character outside the BMP gives two entries")
            << QString::fromUtf8("a😀") << QStringList{"a", QString(QChar(0xD83D)), QString(QChar(0xDE00))};
        QTest::newRow("NUL dropped") << QString("a") + QChar(0) + "b" << QStringList{"a", "b"};
        QTest::newRow("lines, CR removed, empties dropped, space kept")
            << QString("a\r\n\nbc\n \n") << QStringList{"a", "bc", " "};
    }

    void characterPayload()
    {
        QFETCH(QString, payload);
        QFETCH(QStringList, entries);
        QCOMPARE(QStringList(ocrSplitCharacterPayload(payload)), entries);
    }

    void dictionaryFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("dict.txt");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("a\r\n\xe6\x96\x87\n\n \nlast");
        file.close();
        QCOMPARE(QStringList(ocrReadDictFile(path)), (QStringList{"a", QString::fromUtf8("文"), " ", "last"}));
        QVERIFY(ocrReadDictFile(dir.filePath("missing.txt")).isEmpty());
    }

    void imageToBgrDropsAlpha()
    {
        QImage image(2, 1, QImage::Format_ARGB32);
        image.setPixel(0, 0, qRgba(255, 0, 0, 10));
        image.setPixel(1, 0, qRgba(0, 0, 255, 255));
        const cv::Mat bgr = qImageToBgr(image);
        QCOMPARE(bgr.type(), CV_8UC3);
        QCOMPARE(bgr.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 255));
        QCOMPARE(bgr.at<cv::Vec3b>(0, 1), cv::Vec3b(255, 0, 0));
        QVERIFY(qImageToBgr(QImage()).empty());
    }

    void planarInputRedPlaneFirst()
    {
        // 3 wide, 2 high; pixel (x, y) has red 10x, green 100 + y, blue 200.
        cv::Mat bgr(2, 3, CV_8UC3);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                bgr.at<cv::Vec3b>(y, x) = cv::Vec3b(200, uchar(100 + y), uchar(10 * x));
        std::vector<float> out;
        fillNchwNormalize(bgr, cv::Size(3, 2), cv::Scalar::all(0), cv::Scalar::all(1), out);
        QCOMPARE(out.size(), size_t(18));
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                const size_t at = size_t(y * 3 + x);
                QCOMPARE(out[at], 10.0f * x / 255.0f);
                QCOMPARE(out[6 + at], (100.0f + y) / 255.0f);
                QCOMPARE(out[12 + at], 200.0f / 255.0f);
            }
        }
    }

    void planarInputIsNormalised()
    {
        const cv::Mat bgr(1, 1, CV_8UC3, cv::Scalar(255, 255, 255));
        std::vector<float> out;
        fillNchwNormalize(bgr, cv::Size(2, 1), cv::Scalar(0.5, 0.25, 0.0), cv::Scalar(0.5, 0.25, 2.0), out);
        QCOMPARE(out, (std::vector<float>{1.0f, 1.0f, 3.0f, 3.0f, 0.5f, 0.5f}));
    }
};

QTEST_GUILESS_MAIN(tst_OcrPipeline)
#include "tst_OcrPipeline.moc"
