/*
 * Checks three free functions on barcode hits: sortBarcodeHits, barcodeTextIsUrl and
 * joinBarcodeTexts. The table-driven tests come in pairs, where a _data slot fills rows and its
 * partner fetches them by column name and compares once per row. The other tests build their hits
 * inline and look at the numbering, the URL marks and the stability of the sort result. Hits are
 * built through one helper and mostly compared by text, so a text works as the identity of a hit
 * within a test.
 */
#include "BarcodeHit.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

namespace {

// Sets only text and rect, so every other field keeps its BarcodeHit default. Rects are written as
// x, y, width, height, which means a vertical centre is y plus half the height.
BarcodeHit hitAt(const QString& text, const QRectF& rect)
{
    BarcodeHit hit;
    hit.text = text;
    hit.rect = rect;
    return hit;
}

QStringList textsOf(const QList<BarcodeHit>& hits)
{
    QStringList texts;
    for (const BarcodeHit& hit : hits)
        texts << hit.text;
    return texts;
}

} // namespace

// Qt Test runs the private slots in declaration order and treats a slot ending in _data as the row
// source of its namesake, so a new test has to be declared here to run. Because Q_OBJECT sits in a
// .cpp, the moc output is included at the end, after the class is complete.
class tst_BarcodeHit : public QObject
{
    Q_OBJECT

private slots:
    void readingOrder_data();
    void readingOrder();
    void numbersAndUrlMarks();
    void sortingTwiceKeepsNumbers();
    void chainsOfRowsStayAPermutation();
    void urlDetection_data();
    void urlDetection();
    void joinedTexts_data();
    void joinedTexts();
};

// Hits whose vertical centres are close enough count as one row and go left to right; otherwise
// the higher centre comes first. The rows sit on both sides of the limit, which is half the
// smaller height but at least 8 px.
void tst_BarcodeHit::readingOrder_data()
{
    QTest::addColumn<QList<BarcodeHit>>("hits");
    QTest::addColumn<QStringList>("order");

    QTest::newRow("empty list") << QList<BarcodeHit>{} << QStringList{};
    QTest::newRow("centres 5 px apart vertically: left to right")
        << QList<BarcodeHit>{hitAt("right", {200, 100, 60, 60}), hitAt("left", {20, 105, 60, 60})}
        << QStringList{"left", "right"};
    // Half of 20 is 10 px, and the centres 140 and 110 are 30 apart, so x no longer matters.
    QTest::newRow("20 px high, 30 px apart: top to bottom")
        << QList<BarcodeHit>{hitAt("lower left", {10, 130, 60, 20}), hitAt("upper right", {300, 100, 60, 20})}
        << QStringList{"upper right", "lower left"};
    // Heights 10 and 40: the tolerance is max(10 / 2, 8) = 8 px.
    QTest::newRow("heights 10 and 40, centres 8 px apart: one row")
        << QList<BarcodeHit>{hitAt("right", {300, 100, 50, 10}), hitAt("left", {10, 93, 50, 40})}
        << QStringList{"left", "right"};
    // Centres are 100 + 5 = 105 and 94 + 20 = 114. The 9 px gap exceeds 8, so the higher box wins
    // although it lies further right.
    QTest::newRow("heights 10 and 40, centres 9 px apart: two rows")
        << QList<BarcodeHit>{hitAt("right", {300, 100, 50, 10}), hitAt("left", {10, 94, 50, 40})}
        << QStringList{"right", "left"};
    // Equal heights of 60 give a limit of 30 px, and a gap of exactly 30 still counts as the same
    // row.
    QTest::newRow("two 60 px codes, centres 30 px apart: one row")
        << QList<BarcodeHit>{hitAt("right", {300, 0, 60, 60}), hitAt("left", {10, 30, 60, 60})}
        << QStringList{"left", "right"};
    QTest::newRow("two 60 px codes, centres 31 px apart: two rows")
        << QList<BarcodeHit>{hitAt("right", {300, 0, 60, 60}), hitAt("left", {10, 31, 60, 60})}
        << QStringList{"right", "left"};
    QTest::newRow("grid of six, shuffled")
        << QList<BarcodeHit>{hitAt("C2", {400, 300, 80, 80}), hitAt("A1", {0, 0, 80, 80}),
                             hitAt("B2", {200, 304, 80, 80}), hitAt("C1", {400, 6, 80, 80}),
                             hitAt("A2", {0, 296, 80, 80}), hitAt("B1", {200, -3, 80, 80})}
        << QStringList{"A1", "B1", "C1", "A2", "B2", "C2"};
    // Half of 1 px would separate nearly everything, so the 8 px floor decides: centres 5.5 and
    // 12.5 share a row, 40.5 does not.
    QTest::newRow("1 x 1 boxes of one scan line")
        << QList<BarcodeHit>{hitAt("b", {50, 12, 1, 1}), hitAt("a", {10, 5, 1, 1}), hitAt("c", {30, 40, 1, 1})}
        << QStringList{"a", "b", "c"};
}

void tst_BarcodeHit::readingOrder()
{
    QFETCH(QList<BarcodeHit>, hits);
    QFETCH(QStringList, order);

    QCOMPARE(textsOf(sortBarcodeHits(hits)), order);
}

void tst_BarcodeHit::numbersAndUrlMarks()
{
    BarcodeHit marked = hitAt("plain", {0, 0, 10, 10});
    marked.index = 9;
    marked.isUrl = true; // stale marks from a caller are replaced
    marked.confidence = 0.75;
    const QList<BarcodeHit> sorted = sortBarcodeHits(
        {hitAt(" https://example.com ", {100, 0, 10, 10}), marked, hitAt("HTTP://EXAMPLE.COM", {0, 100, 10, 10})});

    QCOMPARE(sorted.size(), 3);
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into more macro arguments.
    QCOMPARE(textsOf(sorted), (QStringList{"plain", " https://example.com ", "HTTP://EXAMPLE.COM"}));
    QCOMPARE(sorted.at(0).index, 1);
    QCOMPARE(sorted.at(1).index, 2);
    QCOMPARE(sorted.at(2).index, 3);
    QCOMPARE(sorted.at(0).isUrl, false);
    QCOMPARE(sorted.at(1).isUrl, true);
    QCOMPARE(sorted.at(2).isUrl, true);
    QCOMPARE(sorted.at(0).confidence, 0.75);
    // Confidence travels with its hit: 0.75 survives the sort, while a hit that never had one set
    // reports -1.0.
    QCOMPARE(sorted.at(1).confidence, -1.0);
}

// Sorting an already sorted list must change neither order nor numbers, which run from 1 without
// gaps.
void tst_BarcodeHit::sortingTwiceKeepsNumbers()
{
    const QList<BarcodeHit> once = sortBarcodeHits(
        {hitAt("b", {100, 0, 10, 10}), hitAt("c", {0, 100, 10, 10}), hitAt("a", {0, 0, 10, 10})});
    const QList<BarcodeHit> twice = sortBarcodeHits(once);
    QCOMPARE(textsOf(twice), (QStringList{"a", "b", "c"}));
    for (int i = 0; i < twice.size(); ++i)
        QCOMPARE(twice.at(i).index, i + 1);
}

void tst_BarcodeHit::chainsOfRowsStayAPermutation()
{
    // Each box's centre lies within 8 px of its neighbour's but not of boxes further away, so the
    // same-row relation contradicts itself; whatever order comes out, every hit is there once.
    QRandomGenerator random(42);
    for (int round = 0; round < 50; ++round) {
        QList<BarcodeHit> hits;
        const int count = 2 + int(random.bounded(120));
        for (int i = 0; i < count; ++i) {
            // About one box in three sits on a ladder of 7 px steps by its number, the rest
            // anywhere from 0 to 400. Heights stay below 13, so half a height never exceeds the 8
            // px floor.
            const double y = random.bounded(3) == 0 ? i * 7.0 : random.bounded(400.0);
            hits << hitAt(QString::number(i), {random.bounded(500.0), y, 1 + random.bounded(12.0), 1 + random.bounded(12.0)});
        }
        const QList<BarcodeHit> sorted = sortBarcodeHits(hits);
        QCOMPARE(sorted.size(), hits.size());
        // Both lists are sorted as strings before comparing, so only a lost or doubled hit fails
        // here, not an unexpected order.
        QStringList before = textsOf(hits);
        QStringList after = textsOf(sorted);
        before.sort();
        after.sort();
        QCOMPARE(after, before);
        for (int i = 0; i < sorted.size(); ++i)
            QCOMPARE(sorted.at(i).index, i + 1);
    }
}

// A text counts as a URL when, after trimming and ignoring case, it begins with http: or https:.
// Nothing after the colon is required.
void tst_BarcodeHit::urlDetection_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isUrl");

    QTest::newRow("https address") << "https://example.com/a?b=1" << true;
    QTest::newRow("http address") << "http://example.com" << true;
    QTest::newRow("https with spaces around") << "  https://example.com/x \n" << true;
    QTest::newRow("scheme in capitals") << "HTTPS://EXAMPLE.COM/" << true;
    QTest::newRow("mixed-case scheme") << "Http://example.com" << true;
    QTest::newRow("no host needed") << "https:" << true;
    QTest::newRow("bare host name") << "example.com" << false;
    QTest::newRow("www host without scheme") << "www.example.com/path" << false;
    QTest::newRow("mailto") << "mailto:someone@example.com" << false;
    QTest::newRow("ftp") << "ftp://example.com/file" << false;
    // Shares its first four letters with http, so this row fails if the colon is left out of the
    // check.
    QTest::newRow("httpx scheme") << "httpx://example.com" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blank") << " \t " << false;
    QTest::newRow("digits") << "6901234567892" << false;
    QTest::newRow("sentence that mentions a url") << "see https://example.com" << false;
}

void tst_BarcodeHit::urlDetection()
{
    QFETCH(QString, text);
    QFETCH(bool, isUrl);

    QCOMPARE(barcodeTextIsUrl(text), isUrl);
}

// Each text is trimmed, blank ones are dropped, and the rest are joined by single line feeds in
// list order.
void tst_BarcodeHit::joinedTexts_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("joined");

    QTest::newRow("A, blank, B with spaces") << QStringList{"A", "  ", " B "} << "A\nB";
    QTest::newRow("no hits") << QStringList{} << "";
    QTest::newRow("only blanks") << QStringList{"", " ", "\t\n"} << "";
    QTest::newRow("one text") << QStringList{"https://example.com"} << "https://example.com";
    // Trimming removes the line feed at the end of the first text but not the one inside it, so no
    // empty line appears before x.
    QTest::newRow("inner line feeds stay") << QStringList{"line 1\nline 2\n", "x"} << "line 1\nline 2\nx";
    QTest::newRow("chinese") << QStringList{"条码", "二维码"} << QStringLiteral("条码\n二维码");
}

void tst_BarcodeHit::joinedTexts()
{
    QFETCH(QStringList, texts);
    QFETCH(QString, joined);

    // All hits share one rect because position plays no part here; the list is joined as given,
    // without sorting.
    QList<BarcodeHit> hits;
    for (const QString& text : texts)
        hits << hitAt(text, {0, 0, 1, 1});
    QCOMPARE(joinBarcodeTexts(hits), joined);
}

// The guiless main creates a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(tst_BarcodeHit)
#include "tst_BarcodeHit.moc"
