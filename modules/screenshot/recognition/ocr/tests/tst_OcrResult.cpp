#include "OcrResult.h"

#include <QTest>

#include <random>

namespace {

OcrLine line(const QString& text, double x, double y, double width, double height)
{
    return OcrLine{QRectF(x, y, width, height), text, 1.0f};
}

QStringList texts(const QList<OcrLine>& lines)
{
    QStringList out;
    for (const OcrLine& l : lines)
        out << l.text;
    return out;
}

} // namespace

class tst_OcrResult : public QObject
{
    Q_OBJECT
private slots:
    void readingOrder_data()
    {
        QTest::addColumn<QList<OcrLine>>("lines");
        QTest::addColumn<QStringList>("expected");
        // Centres of "a" and "b" as the rows say; boxes placed so the centres land there.
        auto at = [](const QString& t, double cx, double cy, double h, double w = 20) {
            return line(t, cx - w / 2, cy - h / 2, w, h);
        };
        QTest::newRow("10 high, centres 8 apart: one row, right one higher")
            << QList<OcrLine>{at("b", 100, 42, 10), at("a", 10, 50, 10)} << QStringList{"a", "b"};
        QTest::newRow("40 high, centres 15 apart: one row")
            << QList<OcrLine>{at("b", 100, 85, 40), at("a", 10, 100, 40)} << QStringList{"a", "b"};
        QTest::newRow("40 high, centres 25 apart: higher first")
            << QList<OcrLine>{at("a", 10, 100, 40), at("b", 100, 75, 40)} << QStringList{"b", "a"};
        QTest::newRow("4 high, centres 8 apart: still one row")
            << QList<OcrLine>{at("b", 100, 42, 4), at("a", 10, 50, 4)} << QStringList{"a", "b"};
        QTest::newRow("4 high, centres 9 apart: two rows")
            << QList<OcrLine>{at("a", 10, 50, 4), at("b", 100, 41, 4)} << QStringList{"b", "a"};
        QTest::newRow("100 high beside 10 high, 8 apart: one row")
            << QList<OcrLine>{at("b", 100, 42, 100), at("a", 10, 50, 10)} << QStringList{"a", "b"};
        QTest::newRow("100 high beside 10 high, 9 apart: two rows")
            << QList<OcrLine>{at("a", 10, 50, 10), at("b", 100, 41, 100)} << QStringList{"b", "a"};
        QTest::newRow("two rows of two, shuffled")
            << QList<OcrLine>{at("d", 300, 200, 30), at("a", 10, 50, 30), at("c", 10, 205, 30), at("b", 300, 45, 30)}
            << QStringList{"a", "b", "c", "d"};
        QTest::newRow("empty") << QList<OcrLine>{} << QStringList{};
    }

    void readingOrder()
    {
        QFETCH(QList<OcrLine>, lines);
        QFETCH(QStringList, expected);
        QCOMPARE(texts(sortOcrLines(lines)), expected);
    }

    void sortKeepsEveryLineWhenRowsChainAcrossTheList()
    {
        // Each line shares a row with its neighbour but not with the one after: the comparison is
        // not a strict weak ordering. The sort must still terminate and keep every line.
        QList<OcrLine> lines;
        std::mt19937 random(7);
        for (int i = 0; i < 300; ++i)
            lines.append(line(QString::number(i), double(random() % 500), i * 7.0, 20, 10));
        std::shuffle(lines.begin(), lines.end(), random);
        const QList<OcrLine> sorted = sortOcrLines(lines);
        QCOMPARE(sorted.size(), lines.size());
        QStringList before = texts(lines);
        QStringList after = texts(sorted);
        before.sort();
        after.sort();
        QCOMPARE(after, before);
    }

    void join_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("joined");
        QTest::newRow("padded, empty, plain") << QStringList{"  a  ", "", "b"} << "a\nb";
        QTest::newRow("empty list") << QStringList{} << QString();
        QTest::newRow("blank lines only") << QStringList{" ", "\t", ""} << QString();
        QTest::newRow("order kept, no trailing line feed") << QStringList{"z", "y"} << "z\ny";
    }

    void join()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, joined);
        QList<OcrLine> lines;
        for (const QString& t : texts)
            lines.append(line(t, 0, 0, 10, 10));
        QCOMPARE(joinOcrLines(lines), joined);
        OcrResult result;
        result.lines = lines;
        QCOMPARE(result.joinedText(), joined);
    }

    void valueInitialisedLineHasNoScore()
    {
        QCOMPARE(OcrLine{}.score, 0.0f);
        QVERIFY(!OcrResult{}.ready);
    }
};

QTEST_GUILESS_MAIN(tst_OcrResult)
#include "tst_OcrResult.moc"
