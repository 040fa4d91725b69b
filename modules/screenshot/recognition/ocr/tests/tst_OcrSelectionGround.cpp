#include "OcrSelectionGround.h"

#include <QTest>

namespace {

constexpr int kGutter = 16;

cv::Vec3b colour(int b, int g, int r)
{
    return cv::Vec3b(uchar(b), uchar(g), uchar(r));
}

// A selection of rows x cols of white ground whose top row begins with a gutter of its own
// colour, with a dark mark where ink touches each edge or comes a pixel off it.
cv::Mat selection(int rows, int cols)
{
    cv::Mat bgr(rows, cols, CV_8UC3, cv::Scalar(255, 255, 255));
    bgr(cv::Rect(0, 0, kGutter, 1)).setTo(cv::Scalar(200, 0, 0));
    bgr.at<cv::Vec3b>(0, cols * 3 / 4) = colour(0, 0, 0);
    bgr.at<cv::Vec3b>(rows / 2, 0) = colour(0, 0, 0);
    bgr.at<cv::Vec3b>(rows - 1, cols / 3) = colour(0, 0, 0);
    bgr.at<cv::Vec3b>(rows / 2, cols - 2) = colour(0, 0, 0);
    return bgr;
}

// Where the selection's top-left pixel lies in the picture: a rectangle inside the selection
// moves by just that.
QPoint offsetOf(const OcrSelectionGround& ground)
{
    return ground.toPicture({QRect(5, 5, 1, 1)}).first().topLeft() - QPoint(5, 5);
}

} // namespace

// A selection is read within ground of its own beyond each side its ink comes to, each side's the
// colour most of its outermost pixels show, and what is read there comes back in pixels of the
// selection.
class tst_OcrSelectionGround : public QObject
{
    Q_OBJECT

private slots:
    void selectionLiesInItsGround_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("cols");
        QTest::newRow("a few lines") << 75 << 400;
        QTest::newRow("one short word") << 14 << 48;
        QTest::newRow("sides on multiples of 32") << 96 << 640;
        QTest::newRow("just fits the detector") << 940 << 940;
    }
    void selectionLiesInItsGround()
    {
        QFETCH(int, rows);
        QFETCH(int, cols);
        const cv::Mat bgr = selection(rows, cols);
        const OcrSelectionGround ground(bgr);
        const cv::Mat& picture = ground.picture();
        const QPoint at = offsetOf(ground);
        QVERIFY(at.x() >= OcrSelectionGround::kMargin && at.y() >= OcrSelectionGround::kMargin);
        QVERIFY(picture.cols - cols - at.x() >= OcrSelectionGround::kMargin);
        QVERIFY(picture.rows - rows - at.y() >= OcrSelectionGround::kMargin);
        cv::Mat inside;
        cv::compare(picture(cv::Rect(at.x(), at.y(), cols, rows)), bgr, inside, cv::CMP_NE);
        QCOMPARE(cv::countNonZero(inside.reshape(1)), 0);
        // Above: the gutter's colour over the gutter, the white ground over the mark; below, left
        // and right the white ground over the marks.
        QCOMPARE(picture.at<cv::Vec3b>(0, at.x() + kGutter / 2), colour(200, 0, 0));
        QCOMPARE(picture.at<cv::Vec3b>(0, at.x() + cols * 3 / 4), colour(255, 255, 255));
        QCOMPARE(picture.at<cv::Vec3b>(picture.rows - 1, at.x() + cols / 3), colour(255, 255, 255));
        QCOMPARE(picture.at<cv::Vec3b>(at.y() + rows / 2, 0), colour(255, 255, 255));
        QCOMPARE(picture.at<cv::Vec3b>(at.y() + rows / 2, picture.cols - 1), colour(255, 255, 255));
    }

    void windowsRunOnPastTheSelection_data()
    {
        QTest::addColumn<QRect>("window"); // in pixels of the 75 x 400 selection
        QTest::addColumn<QRect>("expected"); // in pixels of the picture, picture's edges as -1 and -2
        QTest::newRow("the whole selection") << QRect(0, 0, 400, 75) << QRect(QPoint(-1, -1), QPoint(-2, -2));
        QTest::newRow("its left half") << QRect(0, 0, 200, 75) << QRect(QPoint(-1, -1), QPoint(199, -2));
        QTest::newRow("inside it") << QRect(10, 20, 100, 30) << QRect(10, 20, 100, 30);
    }
    // A window the selection cut goes on beyond its edge, into the ground: a line at that edge is
    // not cut there again.
    void windowsRunOnPastTheSelection()
    {
        QFETCH(QRect, window);
        QFETCH(QRect, expected);
        const OcrSelectionGround ground(selection(75, 400));
        const QPoint at = offsetOf(ground);
        const int right = ground.picture().cols - 1;
        const int bottom = ground.picture().rows - 1;
        auto place = [&](int value, int last, int shift) { return value == -1 ? 0 : value == -2 ? last : value + shift; };
        const QRect wanted(QPoint(place(expected.left(), right, at.x()), place(expected.top(), bottom, at.y())),
                           QPoint(place(expected.right(), right, at.x()), place(expected.bottom(), bottom, at.y())));
        QCOMPARE(ground.toPicture({window}), QList<QRect>{wanted});
    }

    void linesComeBackInPixelsOfTheSelection()
    {
        const OcrSelectionGround ground(selection(75, 400));
        const QPoint at = offsetOf(ground);
        const QList<OcrLine> read{{QRectF(at.x() + 2.5, at.y(), 120, 14), QStringLiteral("first"), 1.0f}};
        const QList<OcrLine> back = ground.toSelection(read);
        QCOMPARE(back.size(), 1);
        QCOMPARE(back.first().box, QRectF(2.5, 0, 120, 14));
        QCOMPARE(back.first().text, QStringLiteral("first"));
    }

    void linesAtGroundedSidesComeFromTheGroundedReading_data()
    {
        // Lines in pixels of a 75 x 400 selection whose lines are 14 px high, with the model's
        // confidence in each; none where a reading has no line.
        QTest::addColumn<bool>("bottomOnly"); // else top, bottom and left took ground
        QTest::addColumn<QList<OcrLine>>("plain");
        QTest::addColumn<QList<OcrLine>>("grounded");
        QTest::addColumn<QStringList>("expected");
        const QRectF top(30, 0, 200, 14);
        const QRectF middle(30, 30, 200, 14);
        const QRectF bottom(30, 61, 200, 14);
        const QRectF left(0, 30, 200, 14);
        auto plainAt = [](const QRectF& box, float score = 0.90f) {
            return QList<OcrLine>{{box, QStringLiteral("plain"), score}};
        };
        auto groundedAt = [](const QRectF& box, float score = 0.95f) {
            return QList<OcrLine>{{box, QStringLiteral("grounded"), score}};
        };
        const QStringList plain{QStringLiteral("plain")};
        const QStringList grounded{QStringLiteral("grounded")};
        QTest::newRow("a line away from the sides") << false << plainAt(middle) << groundedAt(middle) << plain;
        QTest::newRow("a line on the top edge") << false << plainAt(top) << groundedAt(top) << grounded;
        QTest::newRow("a line on the bottom edge") << false << plainAt(bottom) << groundedAt(bottom) << grounded;
        QTest::newRow("a line on the left edge") << false << plainAt(left) << groundedAt(left) << grounded;
        QTest::newRow("a line a pixel inside the top edge")
            << false << plainAt(top.translated(0, 1)) << groundedAt(top) << grounded;
        QTest::newRow("a line the grounded reading moved off the edge")
            << false << plainAt(QRectF(30, 8, 200, 12)) << groundedAt(QRectF(30, 13, 200, 12)) << grounded;
        QTest::newRow("a line at the edge the model is surer of without ground")
            << false << plainAt(bottom, 0.99f) << groundedAt(bottom) << plain;
        QTest::newRow("a piece of a line at the edge that ground reads whole")
            << false << plainAt(QRectF(100, 61, 10, 14), 1.0f) << groundedAt(bottom) << grounded;
        QTest::newRow("a line in pieces at the edge that ground reads whole")
            << false
            << QList<OcrLine>{{QRectF(30, 0, 90, 14), QStringLiteral("pla"), 0.9f},
                              {QRectF(130, 0, 100, 14), QStringLiteral("in"), 0.9f}}
            << groundedAt(top) << grounded;
        QTest::newRow("a piece of a line at the edge the model is surer of with ground")
            << false << plainAt(bottom) << groundedAt(QRectF(30, 61, 60, 14)) << plain;
        QTest::newRow("a line whose start at the edge only ground reads")
            << false << plainAt(QRectF(150, 30, 200, 14), 0.99f) << groundedAt(QRectF(0, 30, 350, 14), 0.9f)
            << grounded;
        QTest::newRow("a line at the edge that ground parts")
            << false << plainAt(top)
            << QList<OcrLine>{{QRectF(30, 0, 90, 14), QStringLiteral("gro"), 0.99f},
                              {QRectF(130, 0, 100, 14), QStringLiteral("unded"), 0.99f}}
            << plain;
        QTest::newRow("a line away from the sides that plain parts and ground reads whole")
            << false
            << QList<OcrLine>{{QRectF(30, 30, 90, 14), QStringLiteral("pla"), 0.99f},
                              {QRectF(130, 30, 100, 14), QStringLiteral("in"), 0.99f}}
            << groundedAt(middle, 0.9f) << grounded;
        QTest::newRow("a line only the grounded reading finds at the edge")
            << false << QList<OcrLine>{} << groundedAt(bottom) << grounded;
        QTest::newRow("a stray mark only the grounded reading finds at the edge")
            << false << QList<OcrLine>{} << groundedAt(QRectF(30, 63, 8, 12), 0.6f) << QStringList();
        QTest::newRow("a line only the grounded reading finds away from the sides")
            << false << QList<OcrLine>{} << groundedAt(middle) << QStringList();
        QTest::newRow("a line only the plain reading finds at the edge")
            << false << plainAt(top) << QList<OcrLine>{} << plain;
        QTest::newRow("a line on a side that took no ground") << true << plainAt(top) << groundedAt(top) << plain;
        QTest::newRow("a line on the side that took ground") << true << plainAt(bottom) << groundedAt(bottom) << grounded;
    }
    // Ground changes the picture the detector sees, and lines far from the sides it was added for
    // may read worse within it: only the lines at those sides may come from the grounded reading,
    // where it reads them better.
    void linesAtGroundedSidesComeFromTheGroundedReading()
    {
        QFETCH(bool, bottomOnly);
        QFETCH(QList<OcrLine>, plain);
        QFETCH(QList<OcrLine>, grounded);
        QFETCH(QStringList, expected);
        cv::Mat bgr = selection(75, 400);
        if (bottomOnly) {
            bgr.setTo(cv::Scalar(255, 255, 255));
            bgr.at<cv::Vec3b>(74, 133) = colour(0, 0, 0);
        }
        const OcrSelectionGround ground(bgr);
        QVERIFY(ground.grounded());
        QCOMPARE(offsetOf(ground).y() > 0, !bottomOnly);
        QStringList texts;
        for (const OcrLine& line : ground.withEdgeLines(plain, grounded))
            texts << line.text;
        QCOMPARE(texts, expected);
    }

    void groundAllRoundReadsAsItIs_data()
    {
        QTest::addColumn<QString>("drawn");
        QTest::newRow("ink 2 px in from every edge") << QStringLiteral("ink");
        QTest::newRow("a separator running into the sides") << QStringLiteral("separator");
        QTest::newRow("a frame's lines along every edge") << QStringLiteral("frame");
        QTest::newRow("text against a frame's lines") << QStringLiteral("text in frame");
        QTest::newRow("a window's frame, title bar and grips") << QStringLiteral("window");
    }
    // A selection with ground between its ink and its edges, or a whole window with its frame,
    // needs none of its own.
    void groundAllRoundReadsAsItIs()
    {
        QFETCH(QString, drawn);
        cv::Mat bgr(75, 400, CV_8UC3, cv::Scalar(255, 255, 255));
        const cv::Scalar dark(40, 40, 40);
        if (drawn == QLatin1String("ink")) {
            bgr.at<cv::Vec3b>(2, 200) = colour(0, 0, 0);
            bgr.at<cv::Vec3b>(72, 100) = colour(0, 0, 0);
            bgr.at<cv::Vec3b>(30, 2) = colour(0, 0, 0);
            bgr.at<cv::Vec3b>(30, 397) = colour(0, 0, 0);
        } else if (drawn == QLatin1String("separator")) {
            bgr.row(60).setTo(dark);
        } else if (drawn == QLatin1String("window")) {
            // As openbox draws it: a border, a title bar shaded from top to bottom with a lighter
            // edge, and a handle bar below with grips, none of it the ground of the text.
            for (int y = 1; y < 20; ++y) {
                bgr.row(y).setTo(cv::Scalar(225 - 2 * y, 185 - 2 * y, 150 - 2 * y));
                bgr.at<cv::Vec3b>(y, 1) = colour(255 - 2 * y, 211 - 2 * y, 173 - 2 * y);
            }
            bgr(cv::Rect(6, 4, 12, 12)).setTo(dark);
            bgr.rowRange(71, 74).setTo(cv::Scalar(208, 208, 208));
            bgr(cv::Rect(26, 71, 1, 3)).setTo(dark);
            bgr(cv::Rect(372, 71, 1, 3)).setTo(dark);
            bgr.row(0).setTo(dark);
            bgr.row(74).setTo(dark);
            bgr.col(0).setTo(dark);
            bgr.col(399).setTo(dark);
        } else {
            bgr.row(0).setTo(dark);
            bgr.row(74).setTo(dark);
            bgr.col(0).setTo(dark);
            bgr.col(399).setTo(dark);
            if (drawn == QLatin1String("text in frame")) {
                bgr.at<cv::Vec3b>(1, 200) = colour(0, 0, 0);
                bgr.at<cv::Vec3b>(73, 100) = colour(0, 0, 0);
                bgr.at<cv::Vec3b>(30, 1) = colour(0, 0, 0);
                bgr.at<cv::Vec3b>(30, 398) = colour(0, 0, 0);
            }
        }
        bgr.at<cv::Vec3b>(30, 200) = colour(0, 0, 0);
        const OcrSelectionGround ground(bgr);
        QCOMPARE(ground.picture().size(), bgr.size());
        QCOMPARE(ground.toPicture({QRect(0, 0, 400, 75)}), QList<QRect>{QRect(0, 0, 400, 75)});
    }

    // A whole screen is detected in tiles: its edges are the screen's, and it reads as it is.
    void screenStaysAsItIs()
    {
        const cv::Mat screen = selection(1080, 1920);
        const OcrSelectionGround ground(screen);
        QCOMPARE(ground.picture().size(), screen.size());
        QCOMPARE(ground.toPicture({QRect(0, 0, 1920, 1080)}), QList<QRect>{QRect(0, 0, 1920, 1080)});
    }
};

QTEST_MAIN(tst_OcrSelectionGround)
#include "tst_OcrSelectionGround.moc"
