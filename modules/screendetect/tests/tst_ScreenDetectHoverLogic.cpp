/*
 * Pins the rules that turn detected rectangles into ranked hover candidates: source ranks, size
 * tests, scores, merging, order, and the mapping from native pixels to scene units. The _data
 * tables hold inputs next to expected results, and the functions of the same name run them through
 * the logic. The numbers depend on one another: a source's rank goes into the score, and the score
 * into the order, so a changed constant can touch several tables. Most sizes are chosen relative
 * to the 1920x1080 of kDesktop.
 */
#include "ScreenDetectHoverLogic.h"

#include <QTest>

using namespace ScreenDetectHoverLogic;

namespace {
const QRect kDesktop(0, 0, 1920, 1080);

// The score is set directly instead of being computed, so the sorting tests can place scores as
// close together as they like.
ScreenDetectCandidate candidate(double score, const QRectF& rect, const QString& source = QStringLiteral("UIA"))
{
    ScreenDetectCandidate c;
    c.score = score;
    c.sceneRect = rect;
    c.source = source;
    return c;
}
} // namespace

class tst_ScreenDetectHoverLogic : public QObject
{
    Q_OBJECT
private slots:
    // The numbers are the enum's underlying values, so reordering the enum breaks these rows. A
    // value outside the named sources, 6 here, has to give "Unknown" and rank 0.
    void sources_data()
    {
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("rank");
        QTest::newRow("0") << 0 << "UIA" << 600.0;
        QTest::newRow("1") << 1 << "MSAA" << 540.0;
        QTest::newRow("2") << 2 << "HWND" << 480.0;
        QTest::newRow("3") << 3 << "OpenCV" << 420.0;
        QTest::newRow("4") << 4 << "UIA-Broad" << 180.0;
        QTest::newRow("5") << 5 << "TopLevel" << 80.0;
        QTest::newRow("6 unknown") << 6 << "Unknown" << 0.0;
    }
    void sources()
    {
        QFETCH(int, source);
        QFETCH(QString, name);
        QCOMPARE(sourceName(DetectSource(source)), name);
        QFETCH(double, rank);
        QCOMPARE(sourceRank(DetectSource(source)), rank);
    }

    void rectTests_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<QRect>("desktop");
        QTest::addColumn<bool>("desktopLike");
        QTest::addColumn<bool>("taskbarLike");
        QTest::addColumn<bool>("broad");
        QTest::addColumn<bool>("usable");
        QTest::newRow("1900x1040") << QRectF(0, 0, 1900, 1040) << kDesktop << true << false << true << false;
        QTest::newRow("1920x40 strip") << QRectF(0, 1040, 1920, 40) << kDesktop << false << true << true << false;
        // 1344 is 70 percent of the desktop width and 130 about 12 percent of its height, still an
        // ordinary rectangle. The next row, 75 percent wide and about 9 percent high, counts as a
        // strip.
        QTest::newRow("1344x130") << QRectF(0, 0, 1344, 130) << kDesktop << false << false << false << true;
        QTest::newRow("1440x100") << QRectF(0, 0, 1440, 100) << kDesktop << false << true << true << false;
        // 1000x800 covers 38.6 percent of the desktop area and is broad; 1000x700 covers 33.8
        // percent and is not. Both are usable, so being broad does not by itself rule a rectangle
        // out.
        QTest::newRow("1000x800") << QRectF(0, 0, 1000, 800) << kDesktop << false << false << true << true;
        QTest::newRow("1000x700") << QRectF(0, 0, 1000, 700) << kDesktop << false << false << false << true;
        // A vertical strip is taskbar-like and unusable as the horizontal ones are, but it is not
        // broad.
        QTest::newRow("vertical 100x800") << QRectF(0, 0, 100, 800) << kDesktop << false << true << false << false;
        // One side that is too thin is enough to make a rectangle unusable, however long the other
        // is.
        QTest::newRow("1.5x100") << QRectF(0, 0, 1.5, 100) << kDesktop << false << false << false << false;
        // Without a valid desktop there is nothing to compare with, so the three size tests say no
        // and the rectangle remains usable.
        QTest::newRow("invalid desktop") << QRectF(0, 0, 5000, 5000) << QRect() << false << false << false << true;
        QTest::newRow("empty rect") << QRectF(0, 0, 0, 10) << kDesktop << false << false << false << false;
    }
    void rectTests()
    {
        QFETCH(QRectF, rect);
        QFETCH(QRect, desktop);
        QFETCH(bool, desktopLike);
        QCOMPARE(isWholeDesktopLikeRect(rect, desktop), desktopLike);
        QFETCH(bool, taskbarLike);
        QCOMPARE(isWholeTaskbarLikeRect(rect, desktop), taskbarLike);
        QFETCH(bool, broad);
        QCOMPARE(isBroadHoverSceneRect(rect, desktop), broad);
        QFETCH(bool, usable);
        QCOMPARE(isUsableHoverSceneRect(rect, desktop), usable);
    }

    void scoring_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<int>("source");
        QTest::addColumn<double>("base");
        QTest::addColumn<bool>("fallback");
        QTest::addColumn<double>("score");
        // Rank 80 plus base 10, less 80 for covering the full desktop, gives 10; the expected -10
        // therefore includes a further deduction of 20.
        QTest::newRow("whole desktop fallback") << QRectF(kDesktop) << int(TopLevel) << 10.0 << true << -10.0;
        // 192x108 is one hundredth of the desktop area, so 80 * 0.01 = 0.8 comes off the rank of
        // 600.
        QTest::newRow("192x108 UIA") << QRectF(0, 0, 192, 108) << int(Uia) << 0.0 << false << 600 - 0.8;
        // Rank 600 plus base 80 is 680. The area of 120000 is about 5.8 percent of the desktop,
        // which takes off about 4.63 and leaves 675.37.
        QTest::newRow("400x300 UIA base 80")
            << QRectF(0, 0, 400, 300) << int(Uia) << 80.0 << false << 680 - 80.0 * 120000 / (1920 * 1080);
    }
    void scoring()
    {
        QFETCH(QRectF, rect);
        QFETCH(double, score);
        QFETCH(int, source);
        QFETCH(double, base);
        QFETCH(bool, fallback);
        const double actual = candidateScore(rect, kDesktop, DetectSource(source), base,
                                             fallback);
        QVERIFY2(qAbs(actual - score) < 1e-9, qPrintable(QString::number(actual)));
    }

    void sameRectAndTolerance()
    {
        // Left and top differ by 1 and 2, width and height by 3 each, and the rectangles still
        // count as the same. In the next line a left edge off by 3 is enough to separate them, so
        // position is held tighter than size.
        QVERIFY(isSameSceneRect(QRectF(100, 100, 200, 50), QRectF(101, 98, 203, 47)));
        QVERIFY(!isSameSceneRect(QRectF(100, 100, 200, 50), QRectF(103, 100, 200, 50)));
        // The right edge at 20 plus the tolerance 2 gives 22, which still counts as inside; 22.5
        // does not.
        QVERIFY(containsPointWithTolerance(QRectF(10, 10, 10, 10), QPointF(22, 22), 2));
        QVERIFY(!containsPointWithTolerance(QRectF(10, 10, 10, 10), QPointF(22.5, 10), 2));
        // An empty current best is beaten by a real rectangle. An equal area does not win, which
        // keeps the first one found on a tie.
        QVERIFY(isBetterSmallRect(QRectF(0, 0, 10, 10), QRectF()));
        QVERIFY(!isBetterSmallRect(QRectF(0, 0, 10, 10), QRectF(0, 0, 10, 10)));
    }

    // The two rectangles count as the same, so one entry remains. UIA starts from 600 + 80 = 680
    // and MSAA from 540 + 70 = 610, and UIA has to win in either order of arrival. In the second
    // half it replaces the stored entry's source and rectangle together.
    void appendMergesNearDuplicates()
    {
        QList<ScreenDetectCandidate> list;
        appendUniqueCandidate(&list, QRectF(101, 98, 203, 47), kDesktop, Uia, 80, false, 7);
        appendUniqueCandidate(&list, QRectF(100, 100, 200, 50), kDesktop, Msaa, 70, false, 8);
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().source, QStringLiteral("UIA"));
        QCOMPARE(list.first().nativeWindow, quint64(7));

        QList<ScreenDetectCandidate> upgraded;
        appendUniqueCandidate(&upgraded, QRectF(100, 100, 200, 50), kDesktop, Msaa, 70, false, 8);
        appendUniqueCandidate(&upgraded, QRectF(101, 98, 203, 47), kDesktop, Uia, 80, false, 7);
        QCOMPARE(upgraded.size(), 1);
        QCOMPARE(upgraded.first().source, QStringLiteral("UIA"));
        QCOMPARE(upgraded.first().sceneRect, QRectF(101, 98, 203, 47));
    }

    void appendFilters_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<int>("source");
        QTest::addColumn<bool>("fallback");
        QTest::addColumn<QRect>("desktop");
        QTest::addColumn<int>("count");
        // The height of 1 is too small even though the width of 2 would do.
        QTest::newRow("2x1 sliver") << QRectF(10, 10, 2, 1) << int(Uia) << false << kDesktop << 0;
        // The same rectangle is kept as a TopLevel fallback and dropped as a UIA candidate in the
        // next row.
        QTest::newRow("whole desktop fallback") << QRectF(kDesktop) << int(TopLevel) << true << kDesktop << 1;
        QTest::newRow("whole desktop UIA") << QRectF(kDesktop) << int(Uia) << false << kDesktop << 0;
        QTest::newRow("taskbar UIA") << QRectF(0, 1040, 1920, 40) << int(Uia) << false << kDesktop << 0;
        // Clipping to the desktop leaves x from 1919 to 1920, a width of 1. The size has to be
        // checked after the clipping, since the unclipped 100x100 would pass.
        QTest::newRow("clipped to 1 pixel") << QRectF(1919, 0, 100, 100) << int(Uia) << false << kDesktop << 0;
        // Dropped, although isUsableHoverSceneRect accepts a rectangle when the desktop is
        // invalid: appending needs a desktop to clip to.
        QTest::newRow("null desktop") << QRectF(0, 0, 100, 100) << int(Uia) << false << QRect() << 0;
    }
    void appendFilters()
    {
        QList<ScreenDetectCandidate> list;
        QFETCH(QRectF, rect);
        QFETCH(QRect, desktop);
        QFETCH(int, source);
        QFETCH(bool, fallback);
        appendUniqueCandidate(&list, rect, desktop, DetectSource(source),
                              10, fallback, 1);
        QFETCH(int, count);
        QCOMPARE(list.size(), count);
    }

    void smallSemanticAndSignature()
    {
        QVERIFY(!hasSmallSemanticCandidate({}));
        // Both sources are ignored however small the rectangle is, while the same 5x5 from OpenCV
        // counts. In detectFine this decides whether the slower stages still run.
        QVERIFY(!hasSmallSemanticCandidate({candidate(1, QRectF(0, 0, 5, 5), "UIA-Broad"),
                                            candidate(1, QRectF(0, 0, 5, 5), "TopLevel")}));
        QVERIFY(hasSmallSemanticCandidate({candidate(1, QRectF(0, 0, 5, 5), "OpenCV")}));
        QCOMPARE(bestCandidateSignature({}), QStringLiteral("empty"));
        // Coordinates are rounded to the nearest integer: 10.4 to 10, 20.5 to 21 and 40.49 to 40.
        QCOMPARE(bestCandidateSignature({candidate(1, QRectF(10.4, 20.5, 300, 40.49))}),
                 QStringLiteral("UIA:10,21,300,40"));
    }

    void ordering_data()
    {
        QTest::addColumn<QList<double>>("scores");
        QTest::addColumn<QList<double>>("areas");
        QTest::addColumn<QList<int>>("order");
        // The scores differ by about 1e-13 and count as equal, so the area decides and 100 goes
        // before 400.
        QTest::newRow("fuzzy-equal scores, smaller area first")
            << QList<double>{500, 500.0000000000001} << QList<double>{400, 100} << QList<int>{1, 0};
        // A gap of 0.001 is a real difference: the higher score goes first despite its larger
        // area.
        QTest::newRow("distinct scores by score") << QList<double>{500, 500.001} << QList<double>{100, 400}
                                                  << QList<int>{1, 0};
        QTest::newRow("higher first") << QList<double>{10, 30, 20} << QList<double>{1, 1, 1} << QList<int>{1, 2, 0};
    }
    void ordering()
    {
        QFETCH(QList<double>, scores);
        QFETCH(QList<double>, areas);
        QList<ScreenDetectCandidate> list;
        for (int i = 0; i < scores.size(); ++i) {
            ScreenDetectCandidate c = candidate(scores.at(i), QRectF(0, 0, areas.at(i), 1));
            // The handle carries the original index, so the order after sorting can be read back.
            // Each rectangle has height 1, which makes its width its area.
            c.nativeWindow = quint64(i);
            list.append(c);
        }
        sortHoverCandidates(&list);
        QList<int> actual;
        for (const ScreenDetectCandidate& c : list)
            actual.append(int(c.nativeWindow));
        QFETCH(QList<int>, order);
        QCOMPARE(actual, order);
    }

    // Chains of fuzzy-equal scores are not transitive; the old comparator-based sort could run
    // off the list. Long chains must sort safely into a well-formed order.
    void orderingSurvivesNonTransitiveFuzzyChains()
    {
        QList<ScreenDetectCandidate> list;
        double s = 1000.0;
        // Neighbours differ by 4e-10 at most, but the 1667 steps add up to about 6.7e-7, so the
        // ends of the list are clearly unequal.
        for (int i = 0; i < 5000; ++i) {
            // The remainder scatters the areas over 1 to 97, so that ties broken by area often
            // contradict the order of insertion.
            list.append(candidate(s, QRectF(0, 0, (i * 7919) % 97 + 1, 1)));
            s += (i % 3 == 0) ? 4e-10 : 0.0; // each step fuzzy-equal to its neighbour only
        }
        sortHoverCandidates(&list);
        QCOMPARE(list.size(), 5000);
        for (int i = 1; i < list.size(); ++i) {
            const double a = list.at(i - 1).score;
            const double b = list.at(i).score;
            // Strictly falling scores cannot be required, because area orders those that count as
            // equal. At 1000 the limit is 2.5e-9, about six steps of 4e-10.
            QVERIFY(b - a <= 2.5e-12 * qAbs(a)); // never higher than its predecessor beyond fuzziness
        }
    }

    void nativeToScene_data()
    {
        QTest::addColumn<QRect>("native");
        QTest::addColumn<QRect>("bounds");
        QTest::addColumn<QList<ScreenDetectScreenInfo>>("screens");
        QTest::addColumn<QRectF>("scene");
        const QList<ScreenDetectScreenInfo> scaled{{QRect(0, 0, 1280, 720), 1.5}};
        // A QRect built from two corners includes both, so 300 to 599 is 300 wide; divided by 1.5
        // that gives 200 at x 200. The height from 150 to 449 works the same way.
        QTest::newRow("ratio 1.5") << QRect(QPoint(300, 150), QPoint(599, 449)) << QRect(0, 0, 1280, 720) << scaled
                                   << QRectF(200, 100, 200, 200);
        QTest::newRow("no screens 1:1") << QRect(QPoint(300, 150), QPoint(599, 449)) << QRect(0, 0, 1280, 720)
                                        << QList<ScreenDetectScreenInfo>{} << QRectF(300, 150, 300, 300);
        // A ratio of 0.5 is raised to 1; otherwise the rectangle would double in size.
        QTest::newRow("ratio below 1 is 1") << QRect(10, 10, 100, 100) << QRect(0, 0, 1280, 720)
                                            << QList<ScreenDetectScreenInfo>{{QRect(0, 0, 1280, 720), 0.5}}
                                            << QRectF(10, 10, 100, 100);
        // The centre (2200, 800) lies outside the screen's native 1920x1080. With or without
        // scaling, the left edge is beyond scene x 1280, so clipping leaves nothing.
        QTest::newRow("centre off screens, clipped") << QRect(2000, 600, 400, 400) << QRect(0, 0, 1280, 720) << scaled
                                                     << QRectF();
        QTest::newRow("null bounds") << QRect(10, 10, 100, 100) << QRect() << scaled << QRectF();
        // The right edge 5 lies left of the left edge 10, so the width is negative and the result
        // has to be empty.
        QTest::newRow("invalid native") << QRect(QPoint(10, 10), QPoint(5, 5)) << QRect(0, 0, 1280, 720) << scaled
                                        << QRectF(0, 0, 0, 0);
        // The second screen starts at native x 1280 * 1.5 = 1920. The rectangle begins 30 pixels
        // further, 20 scene units, hence 1300; 60 becomes 40, and 300x150 becomes 200x100.
        QTest::newRow("second screen") << QRect(1920 + 30, 60, 300, 150) << QRect(0, 0, 2560, 720)
                                       << QList<ScreenDetectScreenInfo>{{QRect(0, 0, 1280, 720), 1.5},
                                                                        {QRect(1280, 0, 1280, 720), 1.5}}
                                       << QRectF(1300, 40, 200, 100);
    }
    void nativeToScene()
    {
        QFETCH(QRectF, scene);
        QFETCH(QRect, native);
        QFETCH(QRect, bounds);
        QFETCH(QList<ScreenDetectScreenInfo>, screens);
        const QRectF actual = nativeRectToSceneRect(native, bounds,
                                                    screens);
        // A null expectation asks only for an empty result, because the position of an empty
        // rectangle does not matter.
        if (scene.isNull())
            QVERIFY2(actual.isEmpty(), qPrintable(QStringLiteral("%1 %2").arg(actual.width()).arg(actual.height())));
        else
            QCOMPARE(actual, scene);
    }
};

QTEST_APPLESS_MAIN(tst_ScreenDetectHoverLogic)
#include "tst_ScreenDetectHoverLogic.moc"
