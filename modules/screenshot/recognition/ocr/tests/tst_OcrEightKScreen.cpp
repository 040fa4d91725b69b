#include "OcrEngine.h"
#include "OcrRealDesktopTest.h"
#include "support/OcrTextScore.h"

#include <QTest>

#include <memory>

namespace {

using Terminal = RealProgramDesktop::Terminal;

// Characters wrong per hundred a reading may cost: the model still reads a "g" or a "w" of the
// small bitmap fonts wrong now and then.
constexpr double kMostWrong = 1.0;

} // namespace

Q_DECLARE_METATYPE(RealProgramDesktop::Terminal)

// A small terminal on a whole 7680 x 4320 screen (xterm under openbox on a plain dark desktop),
// read from the grabbed picture as a capture of the whole screen reads it: every row one line,
// as on a 1920 x 1080 screen. Most of such a screen is plain ground; detected in tiles over all
// of it, a small font's rows came out as blocks (rows lost, "Row" read apart from its number).
class tst_OcrEightKScreen : public OcrRealDesktopTest
{
    Q_OBJECT

public:
    tst_OcrEightKScreen() : OcrRealDesktopTest(QSize(7680, 4320)) {}

private slots:
    void everyRowReadAsOneLine_data()
    {
        QTest::addColumn<Terminal>("shown");
        QTest::addColumn<QPoint>("at");
        const QString dejaVu = QStringLiteral("DejaVu Sans Mono");
        QTest::newRow("6x13, middle") << RealProgramDesktop::terminal(QStringLiteral("6x13"), {}, 0, false)
                                      << QPoint(3000, 1800);
        QTest::newRow("6x13 reverse, bottom right") << RealProgramDesktop::terminal(QStringLiteral("6x13"), {}, 0, true)
                                                    << QPoint(7000, 3550);
        QTest::newRow("7x14, top left corner") << RealProgramDesktop::terminal(QStringLiteral("7x14"), {}, 0, false)
                                               << QPoint(0, 0);
        QTest::newRow("9x15 reverse, middle") << RealProgramDesktop::terminal(QStringLiteral("9x15"), {}, 0, true)
                                              << QPoint(3000, 1800);
        QTest::newRow("DejaVu Sans Mono 10 reverse, near the top left")
            << RealProgramDesktop::terminal({}, dejaVu, 10, true) << QPoint(850, 850);
    }
    void everyRowReadAsOneLine()
    {
        QFETCH(Terminal, shown);
        QFETCH(QPoint, at);
        shown.title = QStringLiteral("xterm");
        shown.columns = 60;
        shown.rows = 41;
        shown.position = at;
        for (int row = 1; row <= 40; ++row)
            shown.lines << QStringLiteral("Row %1: Pack my box with five dozen liquor jugs 4567").arg(row);
        QVERIFY2(m_desktop->showTerminal(shown), qPrintable(m_desktop->errorString()));
        const QStringList truth = m_desktop->windows().first().texts();
        const OcrResult result = OcrEngine::instance()->recognize(m_desktop->grab());
        QVERIFY2(result.ready && result.error.isEmpty(), qPrintable(result.error));
        QStringList read;
        for (const OcrLine& line : result.lines)
            read << line.text;
        const QString shownText = read.join(QLatin1Char('\n'));
        QVERIFY2(read.size() == truth.size(),
                 qPrintable(QStringLiteral("%1 lines for %2:\n%3").arg(read.size()).arg(truth.size()).arg(shownText)));
        const double rate = OcrTextScore::errorRate(read, truth);
        QVERIFY2(rate <= kMostWrong, qPrintable(QStringLiteral("%1 % wrong:\n%2").arg(rate, 0, 'f', 2).arg(shownText)));
    }
};

QTEST_MAIN(tst_OcrEightKScreen)
#include "tst_OcrEightKScreen.moc"
