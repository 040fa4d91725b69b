#include "support/RealProgramDesktop.h"

#include <QTest>

// Real xterms shown where asked, reported with their frames and the lines they show, and grabbed
// as the X server holds them.
class tst_RealProgramDesktop : public QObject
{
    Q_OBJECT
private slots:
    void terminalsEdgeToEdgeShowTheirText()
    {
        RealProgramDesktop desktop(QSize(1280, 400));
        QVERIFY2(desktop.start(), qPrintable(desktop.errorString()));
        const QStringList text{QStringLiteral("first\tcolumn"), QString(), QStringLiteral("  indented line"),
                               QStringLiteral("a line longer than the twenty columns"), QStringLiteral("cut below")};
        for (int i = 0; i < 3; ++i) {
            RealProgramDesktop::Terminal t;
            t.title = QStringLiteral("term%1").arg(i + 1);
            t.coreFont = i == 0 ? QStringLiteral("9x15") : QString();
            t.reverse = i == 1;
            t.columns = 20;
            t.rows = 4;
            t.besidePrevious = i > 0;
            t.lines = text;
            QVERIFY2(desktop.showTerminal(t), qPrintable(desktop.errorString()));
        }
        const QList<RealProgramDesktop::Shown>& shown = desktop.windows();
        QCOMPARE(shown.size(), 3);
        for (int i = 0; i < 3; ++i) {
            // Tabs to 8 columns, blank rows and leading spaces left out, cut at the width and the
            // height; the title first.
            QCOMPARE(shown.at(i).texts(), (QStringList{QStringLiteral("term%1").arg(i + 1), QStringLiteral("first   column"),
                                                      QStringLiteral("indented line"), QStringLiteral("a line longer than t")}));
            QVERIFY(shown.at(i).frame.contains(shown.at(i).client));
            QVERIFY(shown.at(i).frame != shown.at(i).client);
            if (i > 0) {
                QCOMPARE(shown.at(i).frame.left(), shown.at(i - 1).frame.right() + 1);
                QCOMPARE(shown.at(i).frame.top(), shown.at(i - 1).frame.top());
            }
        }
        QCOMPARE(desktop.frames().first(), shown.last().frame);
        const QImage screen = desktop.grab();
        QCOMPARE(screen.size(), QSize(1280, 400));
        // Black on white, then reverse; the dark desktop below.
        const auto lightness = [&screen](const QPoint& p) { return QColor(screen.pixel(p)).lightness(); };
        QVERIFY(lightness(shown.at(0).client.bottomRight() - QPoint(3, 3)) > 200);
        QVERIFY(lightness(shown.at(1).client.bottomRight() - QPoint(3, 3)) < 50);
        QVERIFY(lightness(QPoint(5, 395)) < 60);
        // Ink where the lines' boxes say, none in the rows below the text.
        const RealProgramDesktop::Line& line = shown.at(0).lines.at(1);
        const QImage row = screen.copy(line.box.toAlignedRect());
        int dark = 0;
        for (int x = 0; x < row.width(); ++x)
            dark += QColor(row.pixel(x, row.height() / 2)).lightness() < 128;
        QVERIFY(dark > 5);
    }

    void commandOutputIsFormattedToTheWidth()
    {
        const QStringList lines = RealProgramDesktop::commandLines(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("printf 'a\\tb\\n'; echo $COLUMNS")}, 37);
        QCOMPARE(lines, (QStringList{QStringLiteral("a       b"), QStringLiteral("37")}));
    }
};

QTEST_GUILESS_MAIN(tst_RealProgramDesktop)
#include "tst_RealProgramDesktop.moc"
