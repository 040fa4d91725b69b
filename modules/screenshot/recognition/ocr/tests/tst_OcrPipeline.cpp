#include "OcrPipeline.h"
#include "OcrResult.h"
#include "OrtSessionHandle.h"
#include "support/ScreenTextPicture.h"

#include <QHash>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

// The engine's steps that need no model, on inputs built in the test.
class tst_OcrPipeline : public QObject
{
    Q_OBJECT
private slots:
    void linesAreCutAtWindowEdges_data()
    {
        QTest::addColumn<QRectF>("box");
        QTest::addColumn<QList<QRect>>("windows");
        QTest::addColumn<QList<QRectF>>("parts");
        const QList<QRect> tiled{QRect(0, 0, 640, 400), QRect(640, 0, 640, 400), QRect(1280, 0, 640, 400)};
        QTest::newRow("over one edge") << QRectF(500, 100, 300, 16) << tiled
                                       << QList<QRectF>{QRectF(500, 100, 140, 16), QRectF(640, 100, 160, 16)};
        QTest::newRow("over two edges")
            << QRectF(600, 100, 800, 16) << tiled
            << QList<QRectF>{QRectF(600, 100, 40, 16), QRectF(640, 100, 640, 16), QRectF(1280, 100, 120, 16)};
        QTest::newRow("inside one window") << QRectF(10, 100, 600, 16) << tiled << QList<QRectF>{QRectF(10, 100, 600, 16)};
        // A few pixels past the edge are the detector's margin, not another window's text.
        QTest::newRow("edge within a line height of its end")
            << QRectF(10, 100, 636, 16) << tiled << QList<QRectF>{QRectF(10, 100, 636, 16)};
        QTest::newRow("windows above, not beside")
            << QRectF(500, 500, 300, 16) << tiled << QList<QRectF>{QRectF(500, 500, 300, 16)};
        QTest::newRow("no windows") << QRectF(500, 100, 300, 16) << QList<QRect>{} << QList<QRectF>{QRectF(500, 100, 300, 16)};
    }
    void linesAreCutAtWindowEdges()
    {
        QFETCH(QRectF, box);
        QFETCH(QList<QRect>, windows);
        QFETCH(QList<QRectF>, parts);
        OcrTextRegion region;
        region.bounds = box;
        region.corners = {cv::Point2f(float(box.left()), float(box.top())), cv::Point2f(float(box.right()), float(box.top())),
                          cv::Point2f(float(box.right()), float(box.bottom())),
                          cv::Point2f(float(box.left()), float(box.bottom()))};
        QList<QRectF> cut;
        for (const OcrTextRegion& part : ocrSplitAtWindowEdges(region, windows)) {
            cut << part.bounds;
            QCOMPARE(double(part.corners[0].x), part.bounds.left());
            QCOMPARE(double(part.corners[2].x), part.bounds.right());
        }
        QCOMPARE(cut, parts);
    }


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

    // A selection that fits the detector is detected whole, as it is; larger pictures are detected
    // at their own resolution, in tiles.
    void detectionTiles_data()
    {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<bool>("tiled");
        QTest::addColumn<int>("tiles");
        QTest::newRow("small picture, whole") << QSize(800, 300) << false << 1;
        QTest::newRow("960 x 960, whole") << QSize(960, 960) << false << 1;
        QTest::newRow("full HD") << QSize(1920, 1080) << true << 6;
        QTest::newRow("1600 x 900") << QSize(1600, 900) << true << 2;
        QTest::newRow("2560 x 1440") << QSize(2560, 1440) << true << 6;
        QTest::newRow("4K") << QSize(3840, 2160) << true << 15;
        QTest::newRow("long screenshot 1920 x 20000") << QSize(1920, 20000) << true << 72;
        QTest::newRow("thin and very long") << QSize(300, 20000) << true << 24;
    }
    void detectionTiles()
    {
        QFETCH(QSize, image);
        QFETCH(bool, tiled);
        QFETCH(int, tiles);
        QCOMPARE(ocrDetectsInTiles(image.height(), image.width()), tiled);
        const cv::Size scaled(image.width(), image.height());
        const std::vector<cv::Rect> cover = ocrDetectionTiles(scaled);
        QCOMPARE(int(cover.size()), tiles);
        // Every pixel lies in a tile, every tile inside the picture and at most kOcrTileSide on a side, read
        // at its own size rounded up to multiples of 32; a
        // band of kOcrTileOverlap pixels across any inner tile border lies whole in one tile.
        cv::Mat covered = cv::Mat::zeros(scaled, CV_8U);
        for (const cv::Rect& tile : cover) {
            QVERIFY(tile.width <= kOcrTileSide && tile.height <= kOcrTileSide);
            const cv::Size input = ocrDetectionTileInputSize(tile.height, tile.width);
            QVERIFY(input.width % 32 == 0 && input.height % 32 == 0 && input.width - tile.width < 32
                    && input.height - tile.height < 32);
            QCOMPARE(tile & cv::Rect(cv::Point(0, 0), scaled), tile);
            covered(tile).setTo(1);
        }
        QCOMPARE(cv::countNonZero(covered), scaled.area());
        // The parts that count cover the picture once, each inside its tile and at least half the
        // shared band away from an inner tile edge.
        const std::vector<cv::Rect> parts = ocrDetectionTileParts(cover);
        cv::Mat counted = cv::Mat::zeros(scaled, CV_8U);
        for (size_t i = 0; i < parts.size(); ++i) {
            QCOMPARE(parts[i] & cover[i], parts[i]);
            counted(parts[i]) += 1;
            const cv::Rect& tile = cover[i];
            if (tile.x > 0)
                QVERIFY(parts[i].x - tile.x >= kOcrTileOverlap / 2);
            if (tile.x + tile.width < scaled.width)
                QVERIFY(tile.x + tile.width - (parts[i].x + parts[i].width) >= kOcrTileOverlap / 2);
        }
        QCOMPARE(cv::countNonZero(counted == 1), scaled.area());
        for (const cv::Rect& tile : cover) {
            for (const int edge : {tile.x + tile.width, tile.y + tile.height}) {
                const bool vertical = edge == tile.x + tile.width;
                if (edge >= (vertical ? scaled.width : scaled.height))
                    continue;
                const cv::Rect band = vertical ? cv::Rect(edge - kOcrTileOverlap, tile.y, kOcrTileOverlap, 1)
                                               : cv::Rect(tile.x, edge - kOcrTileOverlap, 1, kOcrTileOverlap);
                const cv::Rect next = vertical ? cv::Rect(edge - kOcrTileOverlap, tile.y, kOcrTileOverlap + 1, 1)
                                               : cv::Rect(tile.x, edge - kOcrTileOverlap, 1, kOcrTileOverlap + 1);
                const bool inOne = std::any_of(cover.begin(), cover.end(), [&](const cv::Rect& other) {
                    return other != tile && (other & band) == band && (other & next) == next;
                });
                QVERIFY2(inOne, "a band across a tile border lies whole in the neighbouring tile");
            }
        }
    }

    void recognitionCrop_data()
    {
        QTest::addColumn<QRectF>("box");
        QTest::addColumn<QSize>("crop");
        QTest::addColumn<int>("inputWidth");
        QTest::newRow("30x40 read unrotated") << QRectF(10, 10, 30, 40) << QSize(30, 40) << 36;
        QTest::newRow("10x48 turned") << QRectF(10, 10, 10, 48) << QSize(48, 10) << 231;
        QTest::newRow("4x40 turned") << QRectF(10, 10, 4, 40) << QSize(40, 4) << 480;
        QTest::newRow("partly outside, cut to the image") << QRectF(-20.5, 90, 60, 30) << QSize(39, 10) << 188;
        QTest::newRow("fractions truncated, 1.5 times taller turned") << QRectF(3.7, 4.2, 20.9, 30.8) << QSize(30, 20)
                                                                     << 72;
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

    void verticalTextIsTurnedToReadLeftToRight()
    {
        // A tall crop with its top half dark: turned a quarter to the left, the top comes first.
        cv::Mat image(100, 100, CV_8UC3, cv::Scalar(255, 255, 255));
        image(cv::Rect(40, 10, 20, 40)).setTo(cv::Scalar(0, 0, 0));
        const cv::Mat cut = ocrCropForRecognition(image, QRectF(40, 10, 20, 80));
        QCOMPARE(QSize(cut.cols, cut.rows), QSize(80, 20));
        QCOMPARE(cut.at<cv::Vec3b>(10, 10), cv::Vec3b(0, 0, 0));
        QCOMPARE(cut.at<cv::Vec3b>(10, 70), cv::Vec3b(255, 255, 255));
    }

    void slantedLineIsStraightened()
    {
        // A dark bar turned by 20 degrees, cut along its own corners grown by 10 px.
        cv::Mat image(200, 200, CV_8UC3, cv::Scalar(255, 255, 255));
        const cv::RotatedRect bar(cv::Point2f(100, 100), cv::Size2f(120, 24), 20);
        cv::Point2f points[4];
        bar.points(points);
        std::vector<cv::Point> polygon(points, points + 4);
        cv::fillConvexPoly(image, polygon, cv::Scalar(0, 0, 0), cv::LINE_AA);
        const cv::RotatedRect grown(bar.center, cv::Size2f(140, 44), 20);
        grown.points(points);
        // RotatedRect::points gives bottom-left, top-left, top-right, bottom-right.
        const cv::Mat cut = ocrCropForRecognition(image, {points[1], points[2], points[3], points[0]});
        QVERIFY2(qAbs(cut.cols - 140) <= 1 && qAbs(cut.rows - 44) <= 1,
                 qPrintable(QString("%1x%2").arg(cut.cols).arg(cut.rows)));
        // The bar runs straight through the middle, with white above and below along its length.
        for (int x = 15; x < cut.cols - 15; x += 10) {
            QVERIFY(cut.at<cv::Vec3b>(cut.rows / 2, x)[0] < 30);
            QVERIFY(cut.at<cv::Vec3b>(3, x)[0] > 225);
            QVERIFY(cut.at<cv::Vec3b>(cut.rows - 4, x)[0] > 225);
        }
    }

    void longThinBoxIsCapped()
    {
        // A 4 x 30,000 px line must not ask for hundreds of megabytes of model input.
        const cv::Mat image(10, 30000, CV_8UC3, cv::Scalar(255, 255, 255));
        const cv::Mat cut = ocrCropForRecognition(image, QRectF(0, 3, 30000, 4));
        QCOMPARE(QSize(cut.cols, cut.rows), QSize(30000, 4));
        QCOMPARE(ocrRecognitionInputWidth(cut.cols, cut.rows), kOcrRecognitionMaxWidth);
        std::vector<float> input;
        ocrFillRecognitionBatch({cut}, ocrRecognitionInputWidth(cut.cols, cut.rows), input);
        QCOMPARE(input.size(), size_t(3) * kOcrRecognitionHeight * kOcrRecognitionMaxWidth);
    }

    void recognitionBatchIsPaddedOnTheRight()
    {
        // Two crops, 24x12 (read 96 wide) and 12x12 (48 wide), in one batch 100 wide. Blue, green
        // and red planes; full intensity reads 1, none -1, padding 0.
        const cv::Mat white(12, 24, CV_8UC3, cv::Scalar(255, 255, 255));
        const cv::Mat blue(12, 12, CV_8UC3, cv::Scalar(255, 0, 0));
        std::vector<float> input;
        ocrFillRecognitionBatch({white, blue}, 100, input);
        const size_t plane = size_t(kOcrRecognitionHeight) * 100;
        QCOMPARE(input.size(), plane * 6);
        auto at = [&](size_t crop, size_t channel, int y, int x) {
            return input[(crop * 3 + channel) * plane + size_t(y) * 100 + size_t(x)];
        };
        QCOMPARE(at(0, 0, 10, 0), 1.0f);
        QCOMPARE(at(0, 2, 47, 95), 1.0f);
        QCOMPARE(at(0, 1, 20, 96), 0.0f);
        QCOMPARE(at(1, 0, 20, 47), 1.0f);
        QCOMPARE(at(1, 2, 20, 47), -1.0f);
        QCOMPARE(at(1, 0, 20, 48), 0.0f);
    }

    void detectionInputIsPlanarBgrWithImageNetStatistics()
    {
        const cv::Mat bgr(2, 3, CV_8UC3, cv::Scalar(255, 0, 51)); // blue 255, green 0, red 51
        std::vector<float> input;
        ocrFillDetectionInput(bgr, cv::Size(3, 2), input);
        QCOMPARE(input.size(), size_t(18));
        QVERIFY(qAbs(input[0] - float((1.0 - 0.485) / 0.229)) < 1e-5f);
        QVERIFY(qAbs(input[6] - float((0.0 - 0.456) / 0.224)) < 1e-5f);
        QVERIFY(qAbs(input[17] - float((0.2 - 0.406) / 0.225)) < 1e-5f);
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
        // The region (39 x 9 between pixel centres) grows by area * 1.5 / perimeter = 5.48 on
        // every side, to 49.97 x 19.97, and its height by another 35 %, to 26.96; then doubled.
        QVERIFY2(qAbs(box.width() - 2 * 49.97) < 0.1, qPrintable(QString::number(box.width())));
        QVERIFY2(qAbs(box.height() - 2 * 26.96) < 0.1, qPrintable(QString::number(box.height())));
        QVERIFY(qAbs(box.center().x() - 59) < 0.5);
        QVERIFY(qAbs(box.center().y() - 49) < 0.5);

        const QList<OcrTextRegion> regions = ocrTextRegionsFromProbabilityMap(map.data(), 64, 64, 128, 128);
        QCOMPARE(regions.size(), 1);
        const std::array<cv::Point2f, 4>& c = regions.first().corners;
        // Top-left, top-right, bottom-right, bottom-left.
        QVERIFY(c[0].x < c[1].x && c[3].x < c[2].x && c[0].y < c[3].y && c[1].y < c[2].y);
    }

    void faintRegionsAreNoText()
    {
        // Above the 0.3 that makes a region, but with a mean below 0.6: not text.
        std::vector<float> map(64 * 64, 0.0f);
        for (int y = 20; y < 30; ++y)
            for (int x = 10; x < 50; ++x)
                map[size_t(y) * 64 + size_t(x)] = 0.45f;
        QVERIFY(ocrBoxesFromProbabilityMap(map.data(), 64, 64, 64, 64).isEmpty());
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

    // A bitmap font draws the stop and the comma a few pixels apart, the colon and the semicolon,
    // the zero and the O, a brace and an f or a 3; the ink under a mark says which it is, whether
    // the model read it right or as the other, in every core font a terminal is set in, light and
    // dark.
    void marksShowInTheirInk_data()
    {
        using Face = ScreenTextPicture::Face;
        QTest::addColumn<int>("face");
        QTest::addColumn<bool>("dark");
        const struct {
            Face face;
            const char* name;
        } faces[] = {{Face::Fixed6x13, "6x13"}, {Face::Fixed6x13Bold, "6x13bold"}, {Face::Fixed7x13, "7x13"},
                     {Face::Fixed7x14, "7x14"}, {Face::Fixed8x13, "8x13"},         {Face::Fixed9x15, "9x15"},
                     {Face::Fixed10x20, "10x20"}};
        for (const auto& face : faces) {
            for (const bool dark : {false, true})
                QTest::addRow("%s %s", face.name, dark ? "dark" : "light") << int(face.face) << dark;
        }
    }
    void marksShowInTheirInk()
    {
        QFETCH(int, face);
        QFETCH(bool, dark);
        const QString text = QStringLiteral("Paid 7,799.08, on 6.12.2024, at 10:30; type O { x = 0; }");
        ScreenTextPicture picture(QSize(640, 60));
        ScreenTextPicture::Window w;
        w.frame = QRect(0, 0, 640, 60);
        w.face = ScreenTextPicture::Face(face);
        w.dark = dark;
        w.lines = {text};
        if (!picture.addWindow(w))
            QSKIP("the core fonts are not installed (xfonts-base)");
        const QRectF box = picture.lines().constLast().box;
        const QRect around = box.toAlignedRect().adjusted(-4, 0, 4, 0);
        const cv::Mat line = qImageToBgr(picture.image().copy(around));
        const double cell = box.width() / double(text.size());
        // Each mark and what the model takes it for. A zero beside another digit is left out: a
        // bold font's zero fills its cell and touches its neighbours.
        const QHash<QChar, QChar> misread{{u',', u'.'}, {u'.', u','}, {u':', u';'}, {u';', u':'},
                                          {u'0', u'O'}, {u'{', u'f'}, {u'}', u'3'}};
        QString asRead, asMisread;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            const bool inNumber = c == u'0' && ((i > 0 && text.at(i - 1).isDigit()) || (i + 1 < text.size() && text.at(i + 1).isDigit()));
            if (!misread.contains(c) || inNumber || c == u'O') {
                asRead += c;
                asMisread += c;
                continue;
            }
            const int x = int(box.left() - around.left() + (double(i) + 0.5) * cell);
            asRead += ocrMarkFromInk(line, x, c);
            asMisread += ocrMarkFromInk(line, x, misread.value(c));
        }
        QCOMPARE(asRead, text);
        QCOMPARE(asMisread, text);
    }

    // Underscores read as the model reads them (a run of two or three as one, a bitmap font's as
    // dashes) take as many as their bar is cells long in monospaced text; dashes, stops and text
    // set in a proportional font keep their reading.
    void underscoresTakeTheirCells_data()
    {
        QTest::addColumn<int>("face");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("read"); // per cell: "<" joins the cell to the reading before it
        QTest::newRow("runs merged, DejaVu Sans Mono")
            << int(ScreenTextPicture::Face::Mono) << "x = a__b + ___ - 1.5" << "x = a_<b + _<< - 1.5";
        QTest::newRow("runs as dashes, 6x13")
            << int(ScreenTextPicture::Face::Fixed6x13) << "x = a__b + ___ - 1.5" << "x = a-<b + -<< - 1.5";
        QTest::newRow("one underscore stays one, 9x15")
            << int(ScreenTextPicture::Face::Fixed9x15) << "if (a_b - c.d)" << "if (a_b - c.d)";
        QTest::newRow("proportional text as read, DejaVu Sans")
            << int(ScreenTextPicture::Face::Sans) << "see my_file and x - y.z" << "see my_file and x - y.z";
    }
    void underscoresTakeTheirCells()
    {
        QFETCH(int, face);
        QFETCH(QString, text);
        QFETCH(QString, read);
        QCOMPARE(read.size(), text.size());
        ScreenTextPicture picture(QSize(400, 60));
        ScreenTextPicture::Window w;
        w.frame = QRect(0, 0, 400, 60);
        w.face = ScreenTextPicture::Face(face);
        w.lines = {text};
        if (!picture.addWindow(w))
            QSKIP("the fonts are not installed");
        const QRectF box = picture.lines().constLast().box;
        const QRect around = box.toAlignedRect().adjusted(-2, -3, 2, 3);
        const cv::Mat line = qImageToBgr(picture.image().copy(around));
        // Two steps per cell, as read at an input as wide as the crop.
        const double cell = box.width() / double(text.size());
        std::vector<OcrCtcCharacter> characters;
        for (qsizetype i = 0; i < read.size(); ++i) {
            const int step = int(2 * i + std::lround(2.0 * (box.left() - around.left()) / cell));
            if (read.at(i) == u'<')
                characters.back().lastStep = step;
            else if (read.at(i) != u' ')
                characters.push_back({read.mid(i, 1), step, step, 0.9f});
        }
        const int steps = int(std::lround(2.0 * double(around.width()) / cell));
        ocrSettleUnderscoresFromInk(characters, line, steps, around.width(), around.width());
        QString settled;
        for (const OcrCtcCharacter& c : characters)
            settled += c.text;
        QCOMPARE(settled, QString(text).remove(QLatin1Char(' ')));
    }

    // A stop, comma or colon read in bitmap text takes the mark its ink shows: a semicolon read as
    // a stop, and a t that is a colon.
    void stopsAndCommasTakeTheirInk()
    {
        const QString text = QStringLiteral("Sum 7,799.08; at 10:30");
        ScreenTextPicture picture(QSize(300, 60));
        ScreenTextPicture::Window w;
        w.frame = QRect(0, 0, 300, 60);
        w.face = ScreenTextPicture::Face::Fixed7x13;
        w.dark = true;
        w.lines = {text};
        if (!picture.addWindow(w))
            QSKIP("the core fonts are not installed (xfonts-base)");
        const QRectF box = picture.lines().constLast().box;
        const QRect around = box.toAlignedRect();
        const cv::Mat line = qImageToBgr(picture.image().copy(around));
        // One step per cell, as read at an input as wide as the line.
        const double cell = box.width() / double(text.size());
        std::vector<OcrCtcCharacter> characters;
        for (qsizetype i = 0; i < text.size(); ++i) {
            // The model's readings: the comma as a stop, the stop as a comma, the semicolon as a
            // stop, the colon as a t.
            QString read = text.mid(i, 1);
            if (read == QLatin1String(","))
                read = QStringLiteral(".");
            else if (read == QLatin1String("."))
                read = QStringLiteral(",");
            else if (read == QLatin1String(";"))
                read = QStringLiteral(".");
            else if (read == QLatin1String(":"))
                read = QStringLiteral("t");
            characters.push_back({read, int(i), int(i), 0.9f});
        }
        ocrSettleMarksFromInk(characters, line, int(text.size()), int(std::lround(cell * double(text.size()))),
                              around.width());
        QString settled;
        for (const OcrCtcCharacter& c : characters)
            settled += c.text;
        QCOMPARE(settled, QStringLiteral("Sum 7,799.08; at 10:30"));
    }

    // Each character keeps its best runner-up over its steps; the blank is none.
    void ctcRunnerUpIsKept()
    {
        // Classes: blank, A, B, space. Steps: A over B, A over B more closely, then the blank
        // over A (no character, no runner-up).
        const std::vector<float> logits{0.1f, 0.6f, 0.2f, 0.1f, 0.1f, 0.5f, 0.3f, 0.1f, 0.7f, 0.2f, 0.05f, 0.05f};
        const std::vector<OcrCtcCharacter> characters = ocrCtcGreedyCharacters(logits.data(), 3, 4, {"A", "B", " "});
        QCOMPARE(characters.size(), size_t(1));
        QCOMPARE(characters[0].text, QStringLiteral("A"));
        QCOMPARE(characters[0].alternative, QStringLiteral("B"));
        QCOMPARE(characters[0].alternativeScore, 0.3f);
    }

    // Letters and digits the model mixed in one word, with its own runner-ups to settle them.
    void mixedWordsAreSettled_data()
    {
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("runnerUps"); // "-" where a character has none
        QTest::addColumn<float>("share");       // each runner-up's score over its character's
        QTest::addColumn<bool>("bitmap");
        QTest::addColumn<QString>("settled");
        QTest::newRow("digit in capitals") << "INF0" << "---O" << 0.02f << true << "INFO";
        QTest::newRow("digit starting a word") << "0ct" << "O--" << 0.02f << false << "Oct";
        QTest::newRow("two digits in a word") << "sys1o9" << "---l-g" << 0.02f << true << "syslog";
        QTest::newRow("letter in a number") << "2O24" << "-0--" << 0.02f << false << "2024";
        QTest::newRow("runner-up too unlikely") << "INF0" << "---O" << 0.005f << false << "INF0";
        QTest::newRow("a hash mixes either way") << "0fc8962" << "O------" << 0.5f << false << "0fc8962";
        QTest::newRow("capital inside a bitmap word") << "cPp" << "-p-" << 0.2f << true << "cpp";
        QTest::newRow("capital inside a smoothed word") << "cPp" << "-p-" << 0.2f << false << "cPp";
        QTest::newRow("camel case read clearly") << "ReportWriter" << "------w-----" << 0.05f << true << "ReportWriter";
        QTest::newRow("name with a number, smoothed") << "project1" << "-------l" << 0.05f << false << "project1";
        QTest::newRow("last 9 of a bitmap word") << "syslo9" << "-----g" << 0.05f << true << "syslog";
        QTest::newRow("name with a number, bitmap") << "project1$" << "-------l-" << 0.05f << true << "project1$";
        QTest::newRow("camel case with a digit") << "toUtf8" << "--u--s" << 0.05f << false << "toUtf8";
        QTest::newRow("extension after a name") << "cpp.0" << "----o" << 0.02f << false << "cpp.o";
        QTest::newRow("version's last number") << "1.0" << "--o" << 0.5f << false << "1.0";
        QTest::newRow("extension read as a capital") << "cpp.0" << "----O" << 0.02f << false << "cpp.0";
        QTest::newRow("comma inside a bitmap name") << "app,dir" << "---.---" << 0.02f << true << "app,dir";
        QTest::newRow("comma inside a smoothed name") << "app,dir" << "---.---" << 0.5f << false << "app,dir";
        // Numbers and dates stay as the model read them: a comma or stop between digits is
        // ordinary text either way, and spaces after commas come later, from the picture's gaps.
        QTest::newRow("thousands and decimals") << "1,250.00" << "-.-----" << 0.5f << true << "1,250.00";
        QTest::newRow("thousands, smoothed") << "1,653,173" << "-.---.---" << 0.5f << false << "1,653,173";
        QTest::newRow("european amount") << "743.041,84" << "---,---.--" << 0.5f << true << "743.041,84";
        // Runner-ups never turn a comma into a stop: in bitmap text the ink under the mark decides.
        QTest::newRow("address read with commas") << "10,0,4,17" << "--.-.-.--" << 0.5f << true << "10,0,4,17";
        QTest::newRow("version read with commas") << "v2,11,3" << "--.--.-" << 0.5f << true << "v2,11,3";
        QTest::newRow("address, stops and commas") << "192,168.1,20" << "---.-----.--" << 0.5f << true
                                                    << "192,168.1,20";
        QTest::newRow("address read clearly") << "10,0,4,17" << "--.-.-.--" << 0.005f << true << "10,0,4,17";
        QTest::newRow("address, smoothed") << "10,0,4,17" << "--.-.-.--" << 0.5f << false << "10,0,4,17";
        QTest::newRow("thousands, bitmap") << "1,653,173" << "-.---.---" << 0.5f << true << "1,653,173";
        QTest::newRow("thousands after a currency sign") << "$6,414,554" << "--.---.---" << 0.5f << true << "$6,414,554";
        QTest::newRow("european decimals, bitmap") << "1.250,75" << "-,---.--" << 0.5f << true << "1.250,75";
        QTest::newRow("cents after a comma") << "12,99" << "--.--" << 0.5f << true << "12,99";
        QTest::newRow("one decimal read with a comma") << "17,0" << "--.-" << 0.5f << true << "17,0";
        QTest::newRow("address ending like an amount") << "16.246.251,80" << "----------.--" << 0.5f << true
                                                        << "16.246.251,80";
        QTest::newRow("date after a weekday") << "Friday,3May" << "------.----" << 0.5f << true << "Friday,3May";
        QTest::newRow("colon after a word, then a slash") << "https://" << "----:---" << 0.5f << true << "https://";
        QTest::newRow("colon after a word") << "cells:" << "----:-" << 0.5f << true << "cells:";
        QTest::newRow("time's colon read as a letter") << "10t30" << "--:--" << 0.5f << true << "10:30";
        QTest::newRow("time's colon, smoothed") << "10t30" << "--:--" << 0.5f << false << "10t30";
        QTest::newRow("comma before a space") << "a, b" << "-.--" << 0.5f << false << "a, b";
        QTest::newRow("comma in a number, read clearly") << "1,234" << "-.---" << 0.005f << false << "1,234";
        QTest::newRow("hash read with an O") << "Ofc8962" << "0------" << 0.2f << true << "0fc8962";
        QTest::newRow("too short for a hash") << "Ocafe1" << "0-----" << 0.2f << true << "Ocafe1";
        QTest::newRow("per cent read as an X") << "XCPU" << "%---" << 0.2f << true << "%CPU";
        QTest::newRow("X read clearly") << "CXX" << "-%-" << 0.005f << true << "CXX";
        QTest::newRow("colon read as a letter, left to its ink") << "couriert www" << "-------:----" << 0.04f << true
                                                               << "couriert www";
        QTest::newRow("last letter read clearly") << "at its start" << "-----------:" << 0.005f << true
                                                  << "at its start";
        // "?": read unsure, with no runner-up.
        QTest::newRow("prompt's home folder") << "devboxt*/src" << "------:?----" << 0.3f << true << "devbox:~/src";
        QTest::newRow("prompt's colon read as a plus") << "devbox+\"/src" << "------?\?----" << 0.3f << true
                                                        << "devbox:~/src";
        QTest::newRow("plus before a quoted path") << "a+\"/b" << "-----" << 0.3f << true << "a+\"/b";
        QTest::newRow("quoted path, smoothed") << "key:\"/usr" << "----?----" << 0.3f << false << "key:\"/usr";
        QTest::newRow("quoted path read clearly") << "key:\"/usr" << "---------" << 0.3f << true << "key:\"/usr";
    }
    void mixedWordsAreSettled()
    {
        QFETCH(QString, read);
        QFETCH(QString, runnerUps);
        QFETCH(float, share);
        QFETCH(bool, bitmap);
        QFETCH(QString, settled);
        std::vector<OcrCtcCharacter> characters;
        for (qsizetype i = 0; i < read.size(); ++i) {
            OcrCtcCharacter c{read.mid(i, 1), int(i), int(i), runnerUps.at(i) == QLatin1Char('?') ? 0.4f : 0.8f};
            if (runnerUps.at(i) != QLatin1Char('-') && runnerUps.at(i) != QLatin1Char('?')) {
                c.alternative = runnerUps.mid(i, 1);
                c.alternativeScore = 0.8f * share;
            }
            characters.push_back(c);
        }
        ocrSettleMixedWords(characters, bitmap);
        QString text;
        for (const OcrCtcCharacter& c : characters)
            text += c.text;
        QCOMPARE(text, settled);
    }

    // The space is the model's last class; a dictionary without the space line still reads it.
    void ctcSpaceClassPastTheDictionary()
    {
        const QList<int> bestPerStep{1, 0, 3, 3, 2, 0, 3, 1};
        std::vector<float> logits(size_t(bestPerStep.size()) * 4, 0.1f);
        for (int t = 0; t < bestPerStep.size(); ++t)
            logits[size_t(t) * 4 + size_t(bestPerStep.at(t))] = 0.9f;
        QCOMPARE(ocrCtcGreedyDecode(logits.data(), int(bestPerStep.size()), 4, {"A", "B"}), QStringLiteral("A B A"));
        QCOMPARE(ocrCtcGreedyDecode(logits.data(), int(bestPerStep.size()), 4, {"A", "B", " "}),
                 QStringLiteral("A B A"));
    }

    // Where the blank scores best but the space has a clear share, a word gap between Latin
    // letters or digits still reads as a space; next to other marks, or too faint, it does not.
    void ctcUnsureSpaces_data()
    {
        QTest::addColumn<QString>("read");
        QTest::addColumn<float>("spaceScore");
        QTest::addColumn<QString>("text");
        QTest::newRow("between letters") << "A_B" << 0.3f << "A B";
        QTest::newRow("between a letter and a digit") << "A_1" << 0.2f << "A 1";
        QTest::newRow("too faint") << "A_B" << 0.1f << "AB";
        QTest::newRow("spread over the gap") << "A__B" << 0.08f << "A B";
        QTest::newRow("before a dash") << "A_-" << 0.4f << "A-";
        QTest::newRow("after a dash") << "-_B" << 0.4f << "-B";
        QTest::newRow("line start and end") << "_AB_" << 0.4f << "AB";
        QTest::newRow("next to a Chinese character") << QString::fromUtf8("A_文") << 0.4f << QString::fromUtf8("A文");
        QTest::newRow("a sure space stays beside a dash") << "A -" << 0.4f << "A -";
    }

    void ctcUnsureSpaces()
    {
        QFETCH(QString, read);
        QFETCH(float, spaceScore);
        QFETCH(QString, text);
        // Classes: blank, A, B, 1, -, 文, space. "_" is a step where the blank scores best and
        // the space has spaceScore; any other character is a sure step of that class.
        const QList<QString> dictionary{"A", "B", "1", "-", QString::fromUtf8("文"), " "};
        const int classes = int(dictionary.size()) + 1;
        std::vector<float> logits;
        for (const QChar c : read) {
            std::vector<float> row(size_t(classes), 0.0f);
            if (c == QLatin1Char('_')) {
                row[0] = 1.0f - spaceScore;
                row[size_t(classes - 1)] = spaceScore;
            } else {
                row[size_t(dictionary.indexOf(QString(c)) + 1)] = 1.0f;
            }
            logits.insert(logits.end(), row.begin(), row.end());
            // A blank between steps, so that letters read twice stay two.
            std::vector<float> blank(size_t(classes), 0.0f);
            blank[0] = 1.0f;
            logits.insert(logits.end(), blank.begin(), blank.end());
        }
        float confidence = 0.0f;
        QCOMPARE(ocrCtcGreedyDecode(logits.data(), int(logits.size()) / classes, classes, dictionary, &confidence),
                 text);
        // An unsure space does not lower the line's confidence.
        QCOMPARE(confidence, 1.0f);
    }

    void ctcConfidenceIsTheMeanOfTheCharactersKept()
    {
        // blank, A (0.9), A (0.7), blank, B (0.5)
        const float logits[] = {0.8f, 0.1f, 0.1f, 0.1f, 0.9f, 0.0f, 0.2f, 0.7f, 0.1f,
                                0.6f, 0.2f, 0.2f, 0.3f, 0.2f, 0.5f};
        float confidence = 0;
        QCOMPARE(ocrCtcGreedyDecode(logits, 5, 3, {"A", "B"}, &confidence), QStringLiteral("AB"));
        QVERIFY(qAbs(confidence - 0.7f) < 1e-6f);
        const std::vector<OcrCtcCharacter> characters = ocrCtcGreedyCharacters(logits, 5, 3, {"A", "B"});
        QCOMPARE(characters.size(), size_t(2));
        QCOMPARE(characters[0].firstStep, 1);
        QCOMPARE(characters[0].lastStep, 2);
        QCOMPARE(characters[0].score, 0.9f);
        QCOMPARE(characters[1].firstStep, 4);
        QCOMPARE(characters[1].lastStep, 4);
        const float blanks[] = {0.9f, 0.1f};
        QCOMPARE(ocrCtcGreedyDecode(blanks, 1, 2, {"A"}, &confidence), QString());
        QCOMPARE(confidence, 0.0f);
    }

    void ctcDecodeTakesTheLowestOfEqualMaxima()
    {
        const float logits[] = {0.2f, 0.5f, 0.5f};
        QCOMPARE(ocrCtcGreedyDecode(logits, 1, 3, {"A", "B"}), QStringLiteral("A"));
    }

    void spacesFromGaps_data()
    {
        QTest::addColumn<QString>("characters");
        QTest::addColumn<int>("gapColumns");
        QTest::addColumn<QString>("text");
        // Ink 20 rows high; each character fills 16 columns, then the gap, then the next.
        QTest::newRow("Chinese characters close together") << QString::fromUtf8("文件") << 4 << QString::fromUtf8("文件");
        QTest::newRow("Chinese characters far apart") << QString::fromUtf8("文件") << 14 << QString::fromUtf8("文 件");
        QTest::newRow("Chinese, then a digit close by") << QString::fromUtf8("王0") << 4 << QString::fromUtf8("王0");
        QTest::newRow("Chinese, then a digit after a word gap") << QString::fromUtf8("王0") << 7
                                                               << QString::fromUtf8("王 0");
        QTest::newRow("after a full-width mark no gap counts") << QString::fromUtf8("，运") << 14
                                                              << QString::fromUtf8("，运");
        QTest::newRow("Latin letters need a wide gap") << QStringLiteral("ab") << 8 << QStringLiteral("ab");
        QTest::newRow("Latin letters far apart") << QStringLiteral("ab") << 13 << QStringLiteral("a b");
        QTest::newRow("dashes never") << QStringLiteral("--") << 16 << QStringLiteral("--");
        QTest::newRow("comma, then a word gap") << QStringLiteral(",u") << 8 << QStringLiteral(", u");
        QTest::newRow("comma inside a number") << QStringLiteral(",4") << 4 << QStringLiteral(",4");
    }

    void spacesFromGaps()
    {
        QFETCH(QString, characters);
        QFETCH(int, gapColumns);
        QFETCH(QString, text);
        // The crop is read at its own width: one step of the reading per 8 columns.
        const int cropCols = 16 + gapColumns + 16;
        OcrInkProfile ink;
        ink.inkHeight = 20;
        ink.inkColumns.assign(size_t(cropCols), true);
        for (int x = 16; x < 16 + gapColumns; ++x)
            ink.inkColumns[size_t(x)] = false;
        const int steps = (cropCols + 7) / 8;
        const std::vector<OcrCtcCharacter> read{{characters.mid(0, 1), 0, 1, 0.9f},
                                                {characters.mid(1, 1), steps - 2, steps - 1, 0.9f}};
        QCOMPARE(ocrJoinCharacters(read, ink, cropCols, steps, steps * 8, steps * 8), text);
    }

    // A tight line crop gets rows of its own edges until its ink fills 60 % of its height.
    // Anti-aliased text shows greys between ground and ink; bitmap text only the two. A faint
    // ramp of greys in the ground, too faint to count as ink, stands for the anti-aliasing.
    static void antiAlias(cv::Mat& picture, int row, int ground)
    {
        for (int x = 0; x < picture.cols; ++x)
            picture.at<cv::Vec3b>(row, x) = cv::Vec3b::all(uchar(ground + (ground > 128 ? -1 : 1) * (1 + x % 16)));
    }

    static OcrTextRegion levelRegion(const QRectF& r)
    {
        OcrTextRegion out;
        out.corners = {cv::Point2f(float(r.left()), float(r.top())), cv::Point2f(float(r.right()), float(r.top())),
                       cv::Point2f(float(r.right()), float(r.bottom())), cv::Point2f(float(r.left()), float(r.bottom()))};
        out.bounds = r;
        return out;
    }

    void lineCropIsPaddedToItsInkShare_data()
    {
        QTest::addColumn<bool>("bitmap");
        QTest::addColumn<int>("ends"); // blank columns added at each end
        QTest::newRow("anti-aliased") << false << 0;
        QTest::newRow("bitmap") << true << 8;
    }
    void lineCropIsPaddedToItsInkShare()
    {
        QFETCH(bool, bitmap);
        QFETCH(int, ends);
        cv::Mat crop(20, 40, CV_8UC3, cv::Scalar(255, 255, 255));
        cv::rectangle(crop, cv::Rect(2, 2, 10, 16), cv::Scalar(0, 0, 0), cv::FILLED);
        if (!bitmap)
            antiAlias(crop, 19, 255);
        const OcrInkProfile ink = ocrInkProfile(crop);
        QCOMPARE(ink.inkHeight, 16);
        const cv::Mat padded = ocrPadLineCrop(crop, ink);
        QCOMPARE(padded.cols, 40 + 2 * ends);
        QCOMPARE(padded.rows, 27);
        QCOMPARE(ocrInkProfile(padded).inkHeight, 16);
        std::vector<bool> columns(size_t(ends), false);
        columns.insert(columns.end(), ink.inkColumns.begin(), ink.inkColumns.end());
        columns.insert(columns.end(), size_t(ends), false);
        QCOMPARE(ocrInkProfile(padded).inkColumns, columns);
        // The added ends show the ground.
        if (ends > 0)
            QCOMPARE(padded.at<cv::Vec3b>(13, 0), cv::Vec3b::all(255));
        // Already roomy, or blank: as it is.
        cv::Mat roomy(40, 40, CV_8UC3, cv::Scalar(255, 255, 255));
        cv::rectangle(roomy, cv::Rect(2, 10, 10, 16), cv::Scalar(0, 0, 0), cv::FILLED);
        if (!bitmap) {
            antiAlias(roomy, 39, 255);
            QCOMPARE(ocrPadLineCrop(roomy, ocrInkProfile(roomy)).rows, 40);
        }
        const cv::Mat blank(20, 40, CV_8UC3, cv::Scalar(255, 255, 255));
        QCOMPARE(ocrPadLineCrop(blank, ocrInkProfile(blank)).rows, 20);
    }

    // A crop that the picture's edge cuts: repeating its edge row carries on descenders cut short,
    // but a row as full as the line's baseline would draw a bar under its letters.
    void lineCropCutAtItsEdgeIsPadded_data()
    {
        QTest::addColumn<int>("descender"); // rows of a one-pixel tail below the letters' bodies
        QTest::addColumn<bool>("pictureEdge"); // whether the crop's edges are the picture's
        QTest::addColumn<bool>("inkBelow"); // whether the rows added below show ink
        QTest::newRow("cut through a descender") << 2 << true << true;
        QTest::newRow("cut at the baseline") << 0 << true << false;
        QTest::newRow("ending at the baseline inside the picture") << 0 << false << true;
    }
    void lineCropCutAtItsEdgeIsPadded()
    {
        QFETCH(int, descender);
        QFETCH(bool, pictureEdge);
        QFETCH(bool, inkBelow);
        cv::Mat crop(12, 100, CV_8UC3, cv::Scalar(255, 255, 255));
        cv::rectangle(crop, cv::Rect(2, 2, 30, 10 - descender), cv::Scalar(0, 0, 0), cv::FILLED);
        if (descender > 0)
            cv::rectangle(crop, cv::Rect(20, 12 - descender, 1, descender), cv::Scalar(0, 0, 0), cv::FILLED);
        cv::Range rows;
        const cv::Mat padded = ocrPadLineCrop(crop, ocrInkProfile(crop), &rows, OcrPictureEdges{pictureEdge, pictureEdge});
        QVERIFY(rows.end < padded.rows);
        const OcrInkProfile paddedInk = ocrInkProfile(padded);
        for (int row = rows.end; row < padded.rows; ++row)
            QCOMPARE(paddedInk.inkRows[size_t(row)] > 0, inkBelow);
        // Above, the blank edge row is repeated: ground.
        for (int row = 0; row < rows.start; ++row)
            QCOMPARE(paddedInk.inkRows[size_t(row)], 0);
    }

    // A line's crop in a terminal takes in the edges of the lines above and below: their rows are
    // painted with the background; the line's own ink (a dot above its letters included) stays.
    void neighbouringLinesAreBlankedFromACrop_data()
    {
        QTest::addColumn<int>("gapRows"); // blank rows between the lines; 0: they touch at one thin row
        QTest::addColumn<bool>("dark");
        for (const bool dark : {false, true}) {
            QTest::addRow("blank row between lines%s", dark ? ", dark" : "") << 1 << dark;
            QTest::addRow("lines touching at a thin row%s", dark ? ", dark" : "") << 0 << dark;
        }
    }
    void neighbouringLinesAreBlankedFromACrop()
    {
        QFETCH(int, gapRows);
        QFETCH(bool, dark);
        const cv::Scalar ground = dark ? cv::Scalar(30, 30, 30) : cv::Scalar(255, 255, 255);
        const cv::Scalar ink = dark ? cv::Scalar(220, 220, 220) : cv::Scalar(20, 20, 20);
        cv::Mat crop(21, 60, CV_8UC3, ground);
        // The line's own text in rows 6..14 with a dot of its own in row 4; the neighbours' ink
        // fills rows 0..2 and 16..20, from the edges.
        // Text as strokes in every third column, so that the ground stays the most common colour.
        auto text = [&](int top, int height) {
            for (int x = 4; x < 54; x += 3)
                cv::rectangle(crop, cv::Rect(x, top, 1, height), ink, cv::FILLED);
        };
        text(6, 9);
        cv::rectangle(crop, cv::Rect(30, 4, 2, 1), ink, cv::FILLED);
        text(0, 3);
        text(16, 5);
        const int joint = gapRows == 0 ? 1 : 0;
        if (joint) // a bracket runs through all three lines
            cv::rectangle(crop, cv::Rect(56, 0, 1, 21), ink, cv::FILLED);
        const OcrInkProfile after = ocrInkProfile(ocrIsolateLine(crop, ocrInkProfile(crop)));
        for (const int row : {0, 1, 2, 16, 17, 18, 19, 20})
            QCOMPARE(after.inkRows[size_t(row)], 0);
        QCOMPARE(after.inkRows[3], joint);
        QCOMPARE(after.inkRows[4], 2 + joint);
        QCOMPARE(after.inkRows[15], joint);
        for (int row = 6; row <= 14; ++row)
            QCOMPARE(after.inkRows[size_t(row)], 17 + joint);
        // A crop with no neighbour in it is left as it is.
        cv::Mat alone(21, 60, CV_8UC3, ground);
        cv::rectangle(alone, cv::Rect(4, 6, 50, 9), ink, cv::FILLED);
        cv::rectangle(alone, cv::Rect(30, 2, 2, 2), ink, cv::FILLED);
        QCOMPARE(cv::norm(ocrIsolateLine(alone, ocrInkProfile(alone)), alone, cv::NORM_INF), 0.0);
        // A neighbour's stroke at the top, a blank row under it, and the line's own descenders
        // down to the bottom edge (the crop ends where a cursor below starts): they stay.
        cv::Mat descending(21, 60, CV_8UC3, ground);
        for (int x = 10; x < 50; x += 12)
            cv::rectangle(descending, cv::Rect(x, 15, 1, 6), ink, cv::FILLED);
        for (int x = 4; x < 54; x += 3)
            cv::rectangle(descending, cv::Rect(x, 6, 1, 9), ink, cv::FILLED);
        cv::rectangle(descending, cv::Rect(40, 0, 2, 1), ink, cv::FILLED);
        const OcrInkProfile kept = ocrInkProfile(ocrIsolateLine(descending, ocrInkProfile(descending)));
        QCOMPARE(kept.inkRows[0], 0);
        for (int row = 15; row <= 20; ++row)
            QCOMPARE(kept.inkRows[size_t(row)], 4);
    }

    // One region over two lines of small text is cut between them, each part as far beyond its
    // lines of ink on its outer side as on the side of the other line (its box centred on its
    // row); a line with dots above its letters stays one region.
    void stackedLinesAreCutApart()
    {
        cv::Mat picture(60, 200, CV_8UC3, cv::Scalar(255, 255, 255));
        auto text = [&](int top, int height) {
            for (int x = 20; x < 180; x += 3)
                cv::rectangle(picture, cv::Rect(x, top, 1, height), cv::Scalar(30, 30, 30), cv::FILLED);
        };
        text(12, 10);
        text(28, 10);
        text(8, 1); // the dots of the first line's letters
        OcrTextRegion region;
        region.bounds = QRectF(10, 4, 180, 40);
        region.corners = {cv::Point2f(10, 4), cv::Point2f(190, 4), cv::Point2f(190, 44), cv::Point2f(10, 44)};
        const QList<OcrTextRegion> lines = ocrSplitStackedLines(picture, region);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].bounds, QRectF(10, 9, 180, 16));
        QCOMPARE(lines[1].bounds, QRectF(10, 25, 180, 16));
        QCOMPARE(lines[1].corners[2], cv::Point2f(190, 41));

        cv::Mat single(60, 200, CV_8UC3, cv::Scalar(255, 255, 255));
        picture = single;
        text(12, 10);
        text(8, 2);
        QCOMPARE(ocrSplitStackedLines(picture, region).size(), 1);
    }

    // A run of dashes marks weaker than the letters after it and comes out as a lower region
    // beside them: the two are one line. Regions as high as each other, far apart or with a wide
    // blank between them, or not level, stay apart.
    void lineRegionsJoin_data()
    {
        QTest::addColumn<QRectF>("first");
        QTest::addColumn<QRectF>("second");
        QTest::addColumn<int>("blank");
        QTest::addColumn<float>("lean"); // the second region's right end lower by that
        QTest::addColumn<bool>("bitmap");
        QTest::addColumn<bool>("rule"); // a line inked over all rows in the middle of the blank
        QTest::addColumn<bool>("joined");
        // Ink fills each region's middle; "blank" columns of background separate the two inks.
        QTest::newRow("dashes overlapping the words") << QRectF(10, 24, 60, 18) << QRectF(64, 16, 200, 32) << 12
                                                     << 0.0f << false << false << true;
        QTest::newRow("dashes close to the words") << QRectF(10, 24, 60, 18) << QRectF(80, 16, 200, 32) << 18 << 0.0f
                                                  << false << false << true;
        QTest::newRow("dashes, then a wide blank") << QRectF(10, 24, 60, 18) << QRectF(80, 16, 200, 32) << 30
                                                  << 0.0f << false << false << false;
        QTest::newRow("dashes too far") << QRectF(10, 24, 60, 18) << QRectF(100, 16, 200, 32) << 18 << 0.0f << false << false << false;
        QTest::newRow("menu items as high as each other") << QRectF(10, 16, 60, 30) << QRectF(64, 16, 200, 32) << 12
                                                          << 0.0f << false << false << false;
        // A terminal's row in a bitmap font: a bracket or a column a space away is the same line.
        QTest::newRow("pieces of a bitmap row as high as each other")
            << QRectF(10, 16, 60, 30) << QRectF(64, 16, 200, 32) << 12 << 0.0f << true << false << true;
        QTest::newRow("pieces of a bitmap row apart, the dashes between them unmarked")
            << QRectF(10, 16, 60, 30) << QRectF(100, 16, 200, 32) << 12 << 0.0f << true << false << true;
        // Columns some spaces apart ("top", "ls -l") are one row too, unless a rule parts them.
        QTest::newRow("columns of a bitmap row") << QRectF(10, 16, 60, 30) << QRectF(80, 16, 200, 32) << 30 << 0.0f
                                                 << true << false << true;
        QTest::newRow("columns of a bitmap row parted by a rule")
            << QRectF(10, 16, 60, 30) << QRectF(80, 16, 200, 32) << 30 << 0.0f << true << true << false;
        QTest::newRow("pieces of a bitmap row, then a wide blank")
            << QRectF(10, 16, 60, 30) << QRectF(80, 16, 200, 32) << 70 << 0.0f << true << false << false;
        QTest::newRow("tilted") << QRectF(10, 24, 60, 18) << QRectF(64, 16, 200, 32) << 12 << 12.0f << false << false << false;
        // A screen draws bitmap text level: a region a few pixels askew over its length is the
        // detector's rounding.
        QTest::newRow("bitmap row the detector drew askew")
            << QRectF(10, 16, 60, 30) << QRectF(64, 16, 200, 32) << 12 << 4.0f << true << false << true;
        QTest::newRow("bitmap row tilted") << QRectF(10, 16, 60, 30) << QRectF(64, 16, 200, 32) << 12 << 12.0f << true << false << false;
    }

    void lineRegionsJoin()
    {
        QFETCH(QRectF, first);
        QFETCH(QRectF, second);
        QFETCH(int, blank);
        QFETCH(float, lean);
        QFETCH(bool, bitmap);
        QFETCH(bool, rule);
        QFETCH(bool, joined);
        cv::Mat image(64, 320, CV_8UC3, cv::Scalar(30, 30, 30));
        if (!bitmap)
            antiAlias(image, int(second.top()) + 2, 30);
        // The first text's ink ends where the blank starts, the second's begins after it.
        const int inkEnd = int(first.right()) - 4;
        const int inkMiddle = int(first.center().y());
        image(cv::Rect(int(first.left()) + 4, inkMiddle - 2, inkEnd - int(first.left()) - 4, 4)).setTo(cv::Scalar(230, 230, 230));
        const int secondInk = inkEnd + blank;
        image(cv::Rect(secondInk, int(second.top()) + 6, int(second.right()) - 4 - secondInk, int(second.height()) - 12))
            .setTo(cv::Scalar(230, 230, 230));
        if (rule)
            image(cv::Rect(inkEnd + blank / 2, 0, 1, image.rows)).setTo(cv::Scalar(140, 140, 140));
        auto region = [](const QRectF& r, float lean) {
            OcrTextRegion out;
            out.corners = {cv::Point2f(float(r.left()), float(r.top())), cv::Point2f(float(r.right()), float(r.top()) + lean),
                           cv::Point2f(float(r.right()), float(r.bottom()) + lean),
                           cv::Point2f(float(r.left()), float(r.bottom()))};
            out.bounds = r.adjusted(0, 0, 0, double(lean));
            return out;
        };
        // Given right to left, as contours may come.
        const QList<OcrTextRegion> regions =
            ocrJoinLineRegions(image, {region(second, lean), region(first, 0.0f)});
        if (joined) {
            const QRectF secondBounds = second.adjusted(0, 0, 0, double(lean));
            QCOMPARE(regions.size(), 1);
            QCOMPARE(regions.first().bounds, first.united(secondBounds));
            const std::array<cv::Point2f, 4>& corners = regions.first().corners;
            QCOMPARE(QPointF(double(corners[0].x), double(corners[0].y)), QPointF(first.left(), second.top()));
            QCOMPARE(QPointF(double(corners[2].x), double(corners[2].y)),
                     QPointF(second.right(), secondBounds.bottom()));
        } else {
            QCOMPARE(regions.size(), 2);
        }
    }

    // A terminal's row in a smoothed font that the detector cuts at a word space ("95%]" and
    // "Building ...") is one line; a blank wider than the words' own spaces parts two texts.
    void smoothedRowJoinsAtWordSpace_data()
    {
        QTest::addColumn<int>("wordSpace"); // blank between the words inside the second text
        QTest::addColumn<int>("blank");     // blank between the two texts
        QTest::addColumn<bool>("joined");
        QTest::newRow("cut at a word space") << 9 << 9 << true;
        QTest::newRow("cut at a word space a pixel wider") << 9 << 10 << true;
        QTest::newRow("blank wider than the word spaces") << 9 << 14 << false;
        QTest::newRow("no word spaces inside") << 0 << 9 << false;
    }

    void smoothedRowJoinsAtWordSpace()
    {
        QFETCH(int, wordSpace);
        QFETCH(int, blank);
        QFETCH(bool, joined);
        cv::Mat image(64, 400, CV_8UC3, cv::Scalar(30, 30, 30));
        antiAlias(image, 18, 30);
        // Letters 6 px wide, a pixel apart, in words of five; the first text one word.
        auto letters = [&](int from, int count, int space) {
            int x = from;
            for (int i = 0; i < count; ++i) {
                image(cv::Rect(x, 22, 6, 14)).setTo(cv::Scalar(220, 220, 220));
                x += 7 + ((i % 5 == 4 && space > 0) ? space - 1 : 0);
            }
            return x - 1;
        };
        const int firstEnd = letters(14, 4, 0);
        const int secondInk = firstEnd + blank;
        const int secondEnd = letters(secondInk, 20, wordSpace);
        const QRectF first(10, 16, firstEnd + 4 - 10, 26);
        const QRectF second(secondInk - 4, 16, secondEnd + 4 - (secondInk - 4), 26);
        const QList<OcrTextRegion> regions = ocrJoinLineRegions(image, {levelRegion(second), levelRegion(first)});
        QCOMPARE(regions.size(), joined ? 1 : 2);
        if (joined)
            QCOMPARE(regions.first().bounds, first.united(second));
    }

    // The detector leaves the "[" of "[ 42%]" out of a terminal's row now and then: the row's
    // region takes it in, with the room its box had beside its ink, as far as a window's border,
    // the window's edge, another region or a wide blank allows.
    void lineEndsAreReached_data()
    {
        QTest::addColumn<int>("blank");         // columns between the bracket and the text
        QTest::addColumn<int>("border");        // a border's column, 0 for none
        QTest::addColumn<bool>("windowEdge");   // a window edge between the bracket and the text
        QTest::addColumn<bool>("bracketRegion"); // the bracket has a region of its own
        QTest::addColumn<bool>("antiAliased");
        QTest::addColumn<int>("top");           // the row's box top; 0 with ink in row 0: cut by the edge
        QTest::addColumn<double>("left");       // the region's ends afterwards
        QTest::addColumn<double>("right");
        QTest::addColumn<double>("boxLeft"); // the region's left as detected
        QTest::newRow("bracket a space away") << 8 << 0 << false << false << false << 8 << 49.0 << 202.0 << 60.0;
        QTest::newRow("bracket beside a border") << 8 << 51 << false << false << false << 8 << 52.0 << 202.0 << 60.0;
        QTest::newRow("bracket beyond a wide blank") << 24 << 0 << false << false << false << 8 << 60.0 << 202.0 << 60.0;
        QTest::newRow("bracket in the next window") << 8 << 0 << true << false << false << 8 << 60.0 << 202.0 << 60.0;
        QTest::newRow("bracket read on its own") << 8 << 0 << false << true << false << 8 << 60.0 << 202.0 << 60.0;
        QTest::newRow("anti-aliased text") << 8 << 0 << false << false << true << 8 << 60.0 << 202.0 << 60.0;
        QTest::newRow("row cut by the picture's edge") << 8 << 0 << false << false << false << 0 << 60.0 << 202.0 << 60.0;
        // A line that fills its window's row: the box takes in the window's frame.
        QTest::newRow("border inside the box, left") << 8 << 61 << false << false << false << 8 << 62.0 << 202.0 << 60.0;
        QTest::newRow("border inside the box, right") << 8 << 201 << false << false << false << 8 << 49.0 << 201.0 << 60.0;
        // The detector's box ends half a pixel into the text's first stroke: the stroke stays whole.
        QTest::newRow("box inside the first stroke") << 24 << 0 << false << false << false << 8 << 64.0 << 202.0
                                                     << 64.5;
    }
    void lineEndsAreReached()
    {
        QFETCH(int, blank);
        QFETCH(int, border);
        QFETCH(bool, windowEdge);
        QFETCH(bool, bracketRegion);
        QFETCH(bool, antiAliased);
        QFETCH(int, top);
        QFETCH(double, left);
        QFETCH(double, right);
        QFETCH(double, boxLeft);
        const cv::Scalar ink(230, 230, 230);
        cv::Mat picture(40, 240, CV_8UC3, cv::Scalar(30, 30, 30));
        if (antiAliased) // faint grey steps along a middle row of the box, as smoothed strokes show
            antiAlias(picture, top + 12, 30);
        // The row's box: 24 rows from top, its text from column 64 on (4 columns of room; the bracket
        // then keeps 4 left of it), strokes
        // in every third column so that the ground stays the most common colour.
        const int textTop = top + 6;
        const int textHeight = top == 0 ? 18 : 12;
        for (int x = 64; x < 200; x += 3)
            cv::rectangle(picture, cv::Rect(x, top == 0 ? 0 : textTop, 1, textHeight), ink, cv::FILLED);
        const int bracket = 64 - blank - 3;
        cv::rectangle(picture, cv::Rect(bracket, textTop - 1, 1, 14), ink, cv::FILLED);
        cv::rectangle(picture, cv::Rect(bracket, textTop - 1, 3, 1), ink, cv::FILLED);
        cv::rectangle(picture, cv::Rect(bracket, textTop + 12, 3, 1), ink, cv::FILLED);
        if (border)
            cv::rectangle(picture, cv::Rect(border, 0, 1, picture.rows), cv::Scalar(140, 140, 140), cv::FILLED);
        QList<OcrTextRegion> regions{levelRegion(QRectF(boxLeft, top, 202 - boxLeft, 24))};
        if (bracketRegion)
            regions.append(levelRegion(QRectF(bracket - 3, top + 4, 9, 16)));
        const QList<QRect> windows = windowEdge ? QList<QRect>{QRect(0, 0, 62, 40), QRect(62, 0, 178, 40)} : QList<QRect>{};
        const QList<OcrTextRegion> reached = ocrReachLineEnds(picture, regions, windows);
        QCOMPARE(reached.size(), regions.size());
        QCOMPARE(reached.first().bounds, QRectF(left, top, right - left, 24));
        QCOMPARE(reached.first().corners[0].x, float(left));
        QCOMPARE(reached.first().corners[3].x, float(left));
        QCOMPARE(reached.first().corners[1].x, float(right));
    }

    // A terminal's last prompt ends in its cursor: a box as high as the row's cells, hollow where
    // the window has no focus, a space after the text. The line ends where it starts; marks at a
    // line's end that look alike in part stay.
    void cursorIsLeftOut_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<double>("right");
        QTest::newRow("hollow cursor") << "hollow" << 196.0;
        QTest::newRow("solid cursor") << "solid" << 196.0;
        QTest::newRow("closing bracket") << "bracket" << 206.0;
        QTest::newRow("block against the last letter") << "touching" << 206.0;
    }
    void cursorIsLeftOut()
    {
        QFETCH(QString, shape);
        QFETCH(double, right);
        const cv::Scalar ink(230, 230, 230);
        cv::Mat picture(40, 240, CV_8UC3, cv::Scalar(30, 30, 30));
        // Text strokes from column 64 to 187, rows 14 to 23; the cell is rows 12 to 26.
        for (int x = 64; x < 188; x += 3)
            cv::rectangle(picture, cv::Rect(x, 14, 1, 10), ink, cv::FILLED);
        const int from = shape == QLatin1String("touching") ? 188 : 196;
        const cv::Rect cell(from, 12, 6, 15);
        if (shape == QLatin1String("solid") || shape == QLatin1String("touching"))
            cv::rectangle(picture, cell, ink, cv::FILLED);
        else if (shape == QLatin1String("hollow"))
            cv::rectangle(picture, cell, ink, 1);
        else // "]": a stem and two serifs
            cv::rectangle(picture, cv::Rect(from + 5, 12, 1, 15), ink, cv::FILLED),
                cv::rectangle(picture, cv::Rect(from + 2, 12, 4, 1), ink, cv::FILLED),
                cv::rectangle(picture, cv::Rect(from + 2, 26, 4, 1), ink, cv::FILLED);
        const QList<OcrTextRegion> reached = ocrReachLineEnds(picture, {levelRegion(QRectF(60, 8, 146, 24))}, {});
        QCOMPARE(reached.first().bounds.right(), right);
    }

    // A line's box is as high as its own ink: a terminal's boxes, twice as high as its rows'
    // pitch, no longer reach the next row's middle.
    void lineBoxFitsItsInk_data()
    {
        QTest::addColumn<QRectF>("bounds");
        QTest::addColumn<float>("lean"); // the region's right end lower by that
        QTest::addColumn<bool>("ink");
        QTest::addColumn<QRectF>("box");
        QTest::newRow("level") << QRectF(10, 4, 200, 26) << 0.0f << true << QRectF(10, 11, 200, 12);
        QTest::newRow("tilted") << QRectF(10, 4, 200, 26) << 8.0f << true << QRectF(10, 4, 200, 34);
        QTest::newRow("upright") << QRectF(10, 4, 12, 26) << 0.0f << true << QRectF(10, 4, 12, 26);
        QTest::newRow("no ink") << QRectF(10, 4, 200, 26) << 0.0f << false << QRectF(10, 4, 200, 26);
    }
    void lineBoxFitsItsInk()
    {
        QFETCH(QRectF, bounds);
        QFETCH(float, lean);
        QFETCH(bool, ink);
        QFETCH(QRectF, box);
        // The crop as cut from the bounds: ink over rows 8 to 17 of 26.
        cv::Mat crop(26, int(bounds.width()), CV_8UC3, cv::Scalar(30, 30, 30));
        if (ink)
            crop(cv::Rect(2, 8, crop.cols - 4, 10)).setTo(cv::Scalar(230, 230, 230));
        OcrTextRegion region = levelRegion(bounds);
        region.corners[1].y += lean;
        region.corners[2].y += lean;
        region.bounds = bounds.adjusted(0, 0, 0, double(lean));
        QCOMPARE(ocrLineInkBox(region, crop, ocrInkProfile(crop)), box);
    }

    // The detector marks a piece of a terminal's row a second time, inside the row's region and
    // beyond a blank of some spaces: it is read once, as part of the row.
    void regionInsideItsLineJoinsIt()
    {
        cv::Mat picture(40, 240, CV_8UC3, cv::Scalar(30, 30, 30));
        for (int x = 12; x < 220; x += 3) {
            if (x < 100 || x > 130)
                cv::rectangle(picture, cv::Rect(x, 14, 1, 12), cv::Scalar(230, 230, 230), cv::FILLED);
        }
        const QRectF line(8, 8, 216, 24);
        const QList<OcrTextRegion> joined = ocrJoinLineRegions(picture, {levelRegion(QRectF(132, 14, 20, 12)), levelRegion(line)});
        QCOMPARE(joined.size(), 1);
        QCOMPARE(joined.first().bounds, line);
    }

    void inkProfile()
    {
        // Dark grey text on a light ground: two strokes, over rows 3 to 8.
        cv::Mat crop(12, 20, CV_8UC3, cv::Scalar(240, 240, 240));
        crop(cv::Rect(2, 3, 3, 6)).setTo(cv::Scalar(60, 60, 60));
        crop(cv::Rect(12, 4, 2, 3)).setTo(cv::Scalar(60, 60, 60));
        const OcrInkProfile ink = ocrInkProfile(crop);
        QCOMPARE(ink.inkHeight, 6);
        QCOMPARE(ink.inkColumns.size(), size_t(20));
        QVERIFY(!ink.inkColumns[1] && ink.inkColumns[2] && ink.inkColumns[4] && !ink.inkColumns[5]);
        QVERIFY(!ink.inkColumns[11] && ink.inkColumns[12] && ink.inkColumns[13] && !ink.inkColumns[14]);
    }

    void punctuation_data()
    {
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("text");
        QTest::newRow("comma between Latin") << QString::fromUtf8("u.id，u.name") << QStringLiteral("u.id,u.name");
        QTest::newRow("brackets in code") << QString::fromUtf8("COUNT（o.id）AS") << QStringLiteral("COUNT(o.id)AS");
        QTest::newRow("past spaces and marks") << QString::fromUtf8("load(f） # x") << QStringLiteral("load(f) # x");
        QTest::newRow("Chinese comma stays") << QString::fromUtf8("第12行，第4列") << QString::fromUtf8("第12行，第4列");
        QTest::newRow("colon before digits in Chinese") << QString::fromUtf8("空间：41.7")
                                                        << QString::fromUtf8("空间：41.7");
        QTest::newRow("line end of a Chinese line") << QString::fromUtf8("任务4512，") << QString::fromUtf8("任务4512，");
        QTest::newRow("line end of a Latin line") << QString::fromUtf8("Hello，") << QStringLiteral("Hello,");
        QTest::newRow("ideographic stop between Latin") << QString::fromUtf8("a。b") << QStringLiteral("a.b");
        QTest::newRow("curly quotes stay") << QString::fromUtf8("“a”") << QString::fromUtf8("“a”");
        QTest::newRow("prime between letters") << QString::fromUtf8("don′t") << QStringLiteral("don't");
        QTest::newRow("prime closing a word") << QString::fromUtf8("`fgetpos′ and") << QStringLiteral("`fgetpos' and");
        QTest::newRow("prime after digits stays") << QString::fromUtf8("5′ 3″") << QString::fromUtf8("5′ 3″");
        QTest::newRow("full-width letters stay") << QString::fromUtf8("ＡＢ") << QString::fromUtf8("ＡＢ");
        QTest::newRow("lone full-width digit in Latin") << QString::fromUtf8("CPU(s): １") << QStringLiteral("CPU(s): 1");
        QTest::newRow("full-width digits in a listing")
            << QString::fromUtf8("root  １２ 0.0 S") << QStringLiteral("root  12 0.0 S");
        QTest::newRow("full-width letter in a word") << QString::fromUtf8("Ｍcrt1.o") << QStringLiteral("Mcrt1.o");
        QTest::newRow("full-width digits in Chinese stay") << QString::fromUtf8("第１２章 Intro")
                                                           << QString::fromUtf8("第１２章 Intro");
        QTest::newRow("wide space between columns") << QString::fromUtf8("90112　3.1") << QStringLiteral("90112 3.1");
        QTest::newRow("theta in a hex number") << QString::fromUtf8("int flags = θx0F;") << QStringLiteral("int flags = 0x0F;");
        QTest::newRow("circled digit for a lone zero") << QString::fromUtf8("mask = ①") << QStringLiteral("mask = 0");
        QTest::newRow("theta in Greek stays") << QString::fromUtf8("θέμα 0x0F") << QString::fromUtf8("θέμα 0x0F");
        QTest::newRow("circled digit in Chinese stays") << QString::fromUtf8("步骤① 0") << QString::fromUtf8("步骤① 0");
        QTest::newRow("double angle bracket in code") << QString::fromUtf8("n《100; <module〉")
                                                     << QStringLiteral("n<100; <module>");
        QTest::newRow("square bracket in code") << QString::fromUtf8("a【i】 = 0;") << QStringLiteral("a[i] = 0;");
        QTest::newRow("book title marks in Chinese stay") << QString::fromUtf8("见《红楼梦》第3回")
                                                          << QString::fromUtf8("见《红楼梦》第3回");
        QTest::newRow("wide space in Chinese stays") << QString::fromUtf8("任务　完成") << QString::fromUtf8("任务　完成");
    }

    void punctuation()
    {
        QFETCH(QString, read);
        QFETCH(QString, text);
        QCOMPARE(ocrNormalizePunctuation(read), text);
    }

    void groupsOfThousands_data()
    {
        QTest::addColumn<QString>("marks");
        QTest::addColumn<QList<int>>("groups");
        QTest::addColumn<bool>("alike");
        QTest::newRow("1,653,173") << QStringLiteral(",,") << QList<int>{3, 3} << true;
        QTest::newRow("1.653,173") << QStringLiteral(".,") << QList<int>{3, 3} << false;
        QTest::newRow("107.495,77") << QStringLiteral(".,") << QList<int>{3, 2} << true;
        QTest::newRow("107.495.77") << QStringLiteral("..") << QList<int>{3, 2} << false;
        QTest::newRow("-7,789,408.87") << QStringLiteral(",,.") << QList<int>{3, 3, 2} << true;
        QTest::newRow("4,772.833") << QStringLiteral(",.") << QList<int>{3, 3} << false;
        QTest::newRow("10.0.4.17, no groups of three") << QStringLiteral("...") << QList<int>{1, 1, 2} << true;
        QTest::newRow("one mark") << QStringLiteral(",") << QList<int>{3} << true;
    }
    void groupsOfThousands()
    {
        QFETCH(QString, marks);
        QFETCH(QList<int>, groups);
        QFETCH(bool, alike);
        QCOMPARE(ocrGroupedAlike(marks, std::vector<int>(groups.begin(), groups.end())), alike);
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

    // Panes from the pixels alone: windows framed edge to edge (three short ones, a grid, columns
    // of unequal height, staggered tops), a listing whose columns stand far apart, a terminal
    // beside notes on another background. Read pane by pane, rows inside each, the lines come
    // out window by window and a listing row by row.
    void panesFromThePicture_data()
    {
        using Face = ScreenTextPicture::Face;
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QList<ScreenTextPicture::Window>>("windows");
        QTest::addColumn<int>("panes");
        auto window = [](const QRect& frame, const QString& name, int rows, bool dark = false, Face face = Face::Mono) {
            ScreenTextPicture::Window w;
            w.frame = frame;
            w.title = name + QStringLiteral(":~/project");
            w.face = face;
            w.pixelSize = 13;
            w.lineStep = 17;
            w.dark = dark;
            w.decorated = true;
            for (int i = 0; i < rows; ++i)
                w.lines << QStringLiteral("%1 line %2 of some text").arg(name).arg(i);
            return w;
        };
        QTest::newRow("three short terminals edge to edge")
            << QSize(1920, 400)
            << QList{window(QRect(0, 0, 640, 150), "a", 6), window(QRect(640, 0, 640, 150), "b", 6, true),
                     window(QRect(1280, 0, 640, 150), "c", 6)}
            << 3;
        QTest::newRow("2x2 grid")
            << QSize(1920, 600)
            << QList{window(QRect(0, 0, 960, 300), "a", 10), window(QRect(0, 300, 960, 300), "b", 10),
                     window(QRect(960, 0, 960, 300), "c", 10), window(QRect(960, 300, 960, 300), "d", 10)}
            << 4;
        QTest::newRow("three columns of unequal height")
            << QSize(1920, 500)
            << QList{window(QRect(0, 0, 640, 130), "a", 5), window(QRect(640, 0, 640, 420), "b", 20),
                     window(QRect(1280, 0, 640, 260), "c", 12)}
            << 3;
        QTest::newRow("staggered tops")
            << QSize(1920, 500)
            << QList{window(QRect(0, 0, 640, 300), "a", 14), window(QRect(640, 70, 640, 300), "b", 14),
                     window(QRect(1280, 150, 640, 300), "c", 14)}
            << 3;
        ScreenTextPicture::Window listing = window(QRect(0, 0, 1000, 300), "dpkg", 0, true, Face::Fixed6x13);
        for (int i = 0; i < 12; ++i)
            listing.lines << QStringLiteral("ii  package-%1                1.%1.0-2+deb12u1       amd64        tools").arg(i);
        QTest::newRow("listing in columns far apart") << QSize(1200, 400) << QList{listing} << 1;
    }
    void panesFromThePicture()
    {
        QFETCH(QSize, screen);
        QFETCH(QList<ScreenTextPicture::Window>, windows);
        QFETCH(int, panes);
        ScreenTextPicture picture(screen);
        for (const ScreenTextPicture::Window& window : windows) {
            if (!picture.addWindow(window))
                QSKIP("the fonts are not installed (scripts/setup installs them)");
        }
        QList<OcrLine> lines;
        QList<QRectF> boxes;
        QStringList drawn;
        // Each line in pieces far apart, as the detector finds a listing's columns.
        for (const ScreenTextPicture::Line& line : picture.lines()) {
            const QStringList words = line.text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            const double width = line.box.width() / words.size();
            for (qsizetype i = 0; i < words.size(); ++i) {
                const QRectF box(line.box.left() + i * width, line.box.top() - 3, width, line.box.height() + 6);
                lines << OcrLine{box, words.at(i), 1.0f};
                boxes << box;
                drawn << words.at(i);
            }
        }
        std::reverse(lines.begin(), lines.end());
        const QList<QRect> found = OcrPaneFinder(qImageToBgr(picture.image())).panes(boxes);
        QCOMPARE(found.size(), panes);
        QStringList read;
        for (const OcrLine& line : sortOcrLines(lines, found))
            read << line.text;
        QCOMPARE(read, drawn);
    }

    void planarInputIsNormalised()
    {
        const cv::Mat bgr(1, 1, CV_8UC3, cv::Scalar(255, 255, 255));
        std::vector<float> out;
        fillNchwNormalize(bgr, cv::Size(2, 1), cv::Scalar(0.5, 0.25, 0.0), cv::Scalar(0.5, 0.25, 2.0), out);
        QCOMPARE(out, (std::vector<float>{1.0f, 1.0f, 3.0f, 3.0f, 0.5f, 0.5f}));
    }
};

QTEST_MAIN(tst_OcrPipeline)
#include "tst_OcrPipeline.moc"
