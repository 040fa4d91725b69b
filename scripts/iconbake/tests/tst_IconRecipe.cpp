// Rows of a resource tree's table as the icon baker reads them; a bad row must stop the build
// with its line number rather than leave a hole in the tree.
#include "IconRecipe.h"

#include <QTest>

// Runs IconRecipe::parse on small tables held in strings, with no files involved. Each data
// function fills rows that Qt Test hands one at a time to the slot of the same name, which fetches
// the columns by name, so column names and types must match in both. Accepted rows are compared
// field by field, while rejected rows are checked for their line number and part of the reason.
class tst_IconRecipe : public QObject
{
    Q_OBJECT

private slots:
    void validRows_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QList<int>>("sizes");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QStringList>("layers");
        QTest::newRow("lucide png") << "a/tool.png 36 #2973f0 lucide:square" << "a/tool.png" << QList<int>{36}
                                    << "#2973f0" << QStringList{"lucide:square"};
        // Tabs part the fields here and spaces do in the other rows, so both separators are
        // covered. The empty colour text stands for "-", which leaves the optional unset.
        QTest::newRow("own colours") << "c.png\t36\t-\town:cursor" << "c.png" << QList<int>{36} << ""
                                     << QStringList{"own:cursor"};
        QTest::newRow("layers") << "x.png 18 #000000 own:a+lucide:b" << "x.png" << QList<int>{18} << "#000000"
                                << QStringList{"own:a", "lucide:b"};
        QTest::newRow("ico sizes") << "app.ico 16,32,256 - own:mark" << "app.ico" << QList<int>{16, 32, 256} << ""
                                   << QStringList{"own:mark"};
        // A "-" in the size column has to come out as an empty list, not as a list holding 0.
        QTest::newRow("svg copy") << "w.svg - - lucide:info" << "w.svg" << QList<int>{} << ""
                                  << QStringList{"lucide:info"};
        QTest::newRow("blank") << "qr.png 1 - blank" << "qr.png" << QList<int>{1} << "" << QStringList{"blank"};
    }

    void validRows()
    {
        QFETCH(QString, row);
        QString error;
        // The comment and the empty line before the row must give no entry yet still be counted,
        // hence one entry whose line is 3.
        const auto entries = IconRecipe::parse(QStringLiteral("# comment\n\n") + row + u'\n', &error);
        QVERIFY2(entries.has_value(), qPrintable(error));
        QCOMPARE(entries->size(), 1);
        const IconRecipeEntry& entry = entries->constFirst();
        QTEST(entry.path, "path");
        QTEST(entry.sizes, "sizes");
        // QColor::name() gives lower-case "#rrggbb", so the expected colours must be written that
        // way; an unset colour becomes an empty string.
        QTEST(entry.colour ? entry.colour->name() : QString(), "colour");
        QTEST(entry.layers, "layers");
        QCOMPARE(entry.line, 3);
    }

    void copiedFilesAreLeftToTheQrc()
    {
        QString error;
        const auto entries = IconRecipe::parse(QStringLiteral("M/MANIFEST.MF - - file:M/MANIFEST.MF\n"), &error);
        QVERIFY(entries.has_value());
        QVERIFY(entries->isEmpty());
    }

    void badRows_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("why");
        QTest::newRow("three fields") << "a.png 36 #000000" << "expected 4 fields";
        QTest::newRow("bad colour") << "a.png 36 #xyz lucide:a" << "bad colour";
        QTest::newRow("size zero") << "a.png 0 - lucide:a" << "bad size";
        QTest::newRow("png with two sizes") << "a.png 16,32 - lucide:a" << "a .png has one size";
        QTest::newRow("png without size") << "a.png - - lucide:a" << "needs a size";
        QTest::newRow("unknown source") << "a.png 16 - http:a" << "unknown source";
        QTest::newRow("tinted svg") << "a.svg - #000000 lucide:a" << "copied from one source";
        QTest::newRow("jpeg") << "a.jpg 16 - lucide:a" << "must be .png, .ico or .svg";
    }

    void badRows()
    {
        QFETCH(QString, row);
        QFETCH(QString, why);
        QString error;
        QVERIFY(!IconRecipe::parse(QStringLiteral("ok.png 16 - lucide:a\n") + row, &error).has_value());
        QVERIFY2(error.startsWith(QLatin1String("line 2: ")), qPrintable(error));
        QVERIFY2(error.contains(why), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(tst_IconRecipe)
#include "tst_IconRecipe.moc"
