#include "OcrEngine.h"
#include "OcrRealDesktopTest.h"
#include "support/OcrTextScore.h"

#include <QTest>

#include <memory>

namespace {

using Terminal = RealProgramDesktop::Terminal;

// Characters wrong per hundred a reading may cost: the model reads a small font's "g" or "w"
// wrong now and then.
constexpr double kMostWrong = 1.0;

const QSize kFullHd(1920, 1080);
const QSize kEightK(7680, 4320);

} // namespace

Q_DECLARE_METATYPE(RealProgramDesktop::Terminal)

// A terminal's rows read one line each, in every font, light and reverse, wherever the window
// stands, on a 1920 x 1080 and on a whole 7680 x 4320 screen (xterm under openbox on a plain dark
// desktop). Most of an 8K screen is plain ground; detected in tiles over all of it, a small
// bitmap font's rows came out as blocks (rows lost, "Row" read apart from its number). In a
// smoothed face the detector cuts a row at some of its word spaces, most after a
// colon ("Row 12:"), where the blank is widest; the pieces are one line whatever the scale the
// picture is detected at.
class tst_OcrTerminalRows : public OcrRealDesktopTest
{
    Q_OBJECT

public:
    tst_OcrTerminalRows() : OcrRealDesktopTest(kFullHd) {}

private:
    std::unique_ptr<RealProgramDesktop> m_eightK;

    RealProgramDesktop* desktopOf(const QSize& screen) const
    {
        return screen == kEightK ? m_eightK.get() : m_desktop.get();
    }

private slots:
    void initTestCase()
    {
        OcrRealDesktopTest::initTestCase();
        if (!m_desktop)
            return;
        m_eightK = std::make_unique<RealProgramDesktop>(kEightK);
        QVERIFY2(m_eightK->start(), qPrintable(m_eightK->errorString()));
    }

    void cleanup()
    {
        OcrRealDesktopTest::cleanup();
        if (m_eightK)
            m_eightK->closeWindows();
    }

    void everyRowReadAsOneLine_data()
    {
        QTest::addColumn<Terminal>("shown");
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QPoint>("at");
        const QString dejaVu = QStringLiteral("DejaVu Sans Mono");
        const QString liberation = QStringLiteral("Liberation Mono");
        const struct {
            const char* name;
            Terminal font;
            QSize screen;
            QPoint at;
        } rows[] = {
            {"DejaVu Sans Mono 12 reverse, 1080p, top left corner", RealProgramDesktop::terminal({}, dejaVu, 12, true),
             kFullHd, QPoint(0, 0)},
            {"DejaVu Sans Mono 10 reverse, 1080p, off the middle", RealProgramDesktop::terminal({}, dejaVu, 10, true),
             kFullHd, QPoint(613, 97)},
            {"Liberation Mono 11 reverse, 1080p, off the middle", RealProgramDesktop::terminal({}, liberation, 11, true),
             kFullHd, QPoint(613, 97)},
            {"Liberation Mono 9, 1080p, top left corner", RealProgramDesktop::terminal({}, liberation, 9, false),
             kFullHd, QPoint(0, 0)},
            {"8x13 reverse, 1080p, top left corner", RealProgramDesktop::terminal(QStringLiteral("8x13"), {}, 0, true),
             kFullHd, QPoint(0, 0)},
            // A face whose glyphs fill their whole cell: no blank row between two rows.
            {"8x16, 1080p, off the middle", RealProgramDesktop::terminal(QStringLiteral("8x16"), {}, 0, false), kFullHd,
             QPoint(613, 97)},
            {"8x16 reverse, 1080p, top left corner", RealProgramDesktop::terminal(QStringLiteral("8x16"), {}, 0, true),
             kFullHd, QPoint(0, 0)},
            {"DejaVu Sans Mono 10 reverse, 8K, middle", RealProgramDesktop::terminal({}, dejaVu, 10, true), kEightK,
             QPoint(3001, 1797)},
            {"DejaVu Sans Mono 12 reverse, 8K, near the top left", RealProgramDesktop::terminal({}, dejaVu, 12, true),
             kEightK, QPoint(850, 850)},
            {"Liberation Mono 11 reverse, 8K, near the top left", RealProgramDesktop::terminal({}, liberation, 11, true),
             kEightK, QPoint(850, 850)},
            {"Liberation Mono 9, 8K, middle", RealProgramDesktop::terminal({}, liberation, 9, false), kEightK,
             QPoint(3001, 1797)},
            {"10x20 reverse, 8K, middle", RealProgramDesktop::terminal(QStringLiteral("10x20"), {}, 0, true), kEightK,
             QPoint(3001, 1797)},
            {"6x13, 8K, middle", RealProgramDesktop::terminal(QStringLiteral("6x13"), {}, 0, false), kEightK,
             QPoint(3000, 1800)},
            {"6x13 reverse, 8K, bottom right", RealProgramDesktop::terminal(QStringLiteral("6x13"), {}, 0, true), kEightK,
             QPoint(7000, 3550)},
            {"7x14, 8K, top left corner", RealProgramDesktop::terminal(QStringLiteral("7x14"), {}, 0, false), kEightK,
             QPoint(0, 0)},
            {"9x15 reverse, 8K, middle", RealProgramDesktop::terminal(QStringLiteral("9x15"), {}, 0, true), kEightK,
             QPoint(3000, 1800)},
            {"DejaVu Sans Mono 10 reverse, 8K, near the top left", RealProgramDesktop::terminal({}, dejaVu, 10, true),
             kEightK, QPoint(850, 850)},
        };
        for (const auto& row : rows)
            QTest::newRow(row.name) << row.font << row.screen << row.at;
    }
    void everyRowReadAsOneLine()
    {
        QFETCH(Terminal, shown);
        QFETCH(QSize, screen);
        QFETCH(QPoint, at);
        RealProgramDesktop* desktop = desktopOf(screen);
        shown.columns = 60;
        shown.rows = 41;
        shown.position = at;
        for (int row = 1; row <= 40; ++row)
            shown.lines << QStringLiteral("Row %1: Pack my box with five dozen liquor jugs 4567").arg(row);
        QVERIFY2(desktop->showTerminal(shown), qPrintable(desktop->errorString()));
        const QStringList truth = desktop->windows().first().texts();
        const OcrResult result = OcrEngine::instance()->recognize(desktop->grab());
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

QTEST_MAIN(tst_OcrTerminalRows)
#include "tst_OcrTerminalRows.moc"
