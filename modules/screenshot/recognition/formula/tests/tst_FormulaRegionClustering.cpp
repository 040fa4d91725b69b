/*
 * Checks how detected boxes are merged into formula regions, and when recognised text counts as
 * prose. The clustering rows follow a box through the steps: tiny boxes are dropped, near ones are
 * joined, and small groups beside a large one are removed. The expected lists are compared in
 * order, so they fix the order of the result too.
 */
#include "FormulaRegionClustering.h"

#include <QTest>

using Boxes = QList<QRectF>;

class tst_FormulaRegionClustering : public QObject
{
    Q_OBJECT

private slots:
    void clusters_data()
    {
        QTest::addColumn<Boxes>("boxes");
        QTest::addColumn<Boxes>("expected");

        QTest::newRow("no boxes") << Boxes{} << Boxes{};
        QTest::newRow("only boxes below 4 pixels") << Boxes{{0, 0, 3, 20}, {10, 0, 20, 3}} << Boxes{};
        // Comparisons with NaN are false, so a check written as "width < 4" would let this box
        // through.
        QTest::newRow("NaN size dropped")
            << Boxes{{0, 0, qQNaN(), 20}, {50, 0, 30, 20}} << Boxes{{50, 0, 30, 20}};
        QTest::newRow("single 5x5 box comes back") << Boxes{{3, 4, 5, 5}} << Boxes{{3, 4, 5, 5}};
        // Each box grows by 14 at both sides, so two neighbours cover 28 between them. A gap of 20
        // makes them overlap, whereas at 28 the edges just meet, which does not join them.
        QTest::newRow("gap 20 joins (gx 14)")
            << Boxes{{0, 0, 100, 20}, {120, 0, 100, 20}} << Boxes{{0, 0, 220, 20}};
        QTest::newRow("gap 28 only touches")
            << Boxes{{0, 0, 100, 20}, {128, 0, 100, 20}} << Boxes{{0, 0, 100, 20}, {128, 0, 100, 20}};
        QTest::newRow("two lines stay apart")
            << Boxes{{0, 0, 100, 20}, {0, 60, 100, 20}} << Boxes{{0, 0, 100, 20}, {0, 60, 100, 20}};
        // Box 3 bridges boxes 0 and 2: pair (0, 3) makes 0 the parent of 3, pair (2, 3) then makes
        // 2 the parent of 0, so the group is listed at index 2, after the lone box 1.
        QTest::newRow("root index fixes the order")
            << Boxes{{0, 0, 40, 20}, {500, 0, 40, 20}, {100, 0, 40, 20}, {50, 0, 40, 20}}
            << Boxes{{500, 0, 40, 20}, {0, 0, 140, 20}};
        // The limit of 8 pixels applies to groups when there are several boxes. The single 5x5 box
        // above comes back although it is smaller.
        QTest::newRow("groups below 8 pixels dropped")
            << Boxes{{0, 0, 6, 6}, {500, 0, 100, 20}} << Boxes{{500, 0, 100, 20}};
        QTest::newRow("small cluster beside a large one on its line")
            << Boxes{{0, 0, 30, 20}, {100, 0, 200, 30}} << Boxes{{100, 0, 200, 30}};
        QTest::newRow("small cluster far from the large one")
            << Boxes{{0, 0, 30, 20}, {400, 0, 200, 30}} << Boxes{{0, 0, 30, 20}, {400, 0, 200, 30}};
        QTest::newRow("small cluster on another line")
            << Boxes{{0, 0, 30, 20}, {100, 100, 200, 30}} << Boxes{{0, 0, 30, 20}, {100, 100, 200, 30}};
        QTest::newRow("72 wide is never removed")
            << Boxes{{0, 0, 72, 20}, {160, 0, 400, 30}} << Boxes{{0, 0, 72, 20}, {160, 0, 400, 30}};
        // The middle cluster is removed beside the tall one first, so it no longer takes the
        // small one with it.
        QTest::newRow("removed cluster no longer counts")
            << Boxes{{300, 0, 50, 40}, {150, 0, 20, 20}, {420, 0, 300, 60}}
            << Boxes{{150, 0, 20, 20}, {420, 0, 300, 60}};
    }

    void clusters()
    {
        QFETCH(Boxes, boxes);
        QFETCH(Boxes, expected);
        QCOMPARE(clusterFormulaBoxes(boxes), expected);
    }

    // Prose needs at least six ideographs, and they must make up at least half of all letters
    // counted.
    void prose_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("prose");

        QTest::newRow("empty") << QString() << false;
        QTest::newRow("six ideographs") << QStringLiteral("这是一个句子") << true;
        QTest::newRow("five ideographs") << QStringLiteral("这是一个句") << false;
        QTest::newRow("ideographs with spaces and punctuation") << QStringLiteral("这 是\t一个，句子。") << true;
        // Six ideographs and six letters are exactly half, which is enough. With a seventh letter
        // the share falls to 6 of 13.
        QTest::newRow("half letters") << QStringLiteral("这是一个句子abcdef") << true;
        QTest::newRow("under half") << QStringLiteral("这是一个句子abcdefg") << false;
        QTest::newRow("symbols do not count") << QStringLiteral("这是一个句子=+-()[]{}^_") << true;
        QTest::newRow("greek letters count") << QStringLiteral("这是一个句子αβγδεζη") << false;
        QTest::newRow("formula") << QStringLiteral("x^2+y^2=1") << false;
    }

    void prose()
    {
        QFETCH(QString, text);
        QFETCH(bool, prose);
        QCOMPARE(formulaOcrTextLooksLikeProse(text), prose);
    }
};

// QRectF and QString need no window system, so a core application is sufficient.
QTEST_GUILESS_MAIN(tst_FormulaRegionClustering)
#include "tst_FormulaRegionClustering.moc"
