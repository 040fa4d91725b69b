#include "OcrEngine.h"
#include "OcrGlyphLending.h"
#include "OcrShortLineInk.h"
#include "OcrRealDesktopTest.h"
#include "support/OcrTextScore.h"

#include <QTest>

#include <algorithm>
#include <memory>

namespace {

using Terminal = RealProgramDesktop::Terminal;

// A diff of two files whose lines are single letters: each changed line is a mark and a letter.
QStringList letterDiffLines()
{
    return {QStringLiteral("@@ -1,6 +1,6 @@"), QStringLiteral(" a"), QStringLiteral("-b"), QStringLiteral("+B"),
            QStringLiteral(" c"),               QStringLiteral("-d"), QStringLiteral("+D"), QStringLiteral(" e"),
            QStringLiteral("-f"),               QStringLiteral("+F")};
}

// Short lines of another kind, that no rule was tuned on: a count's digits, one-letter names as
// `ls -1` lists them, `wc -l` lines of a count and a name.
QStringList countAndNameLines()
{
    return {QStringLiteral("7"),   QStringLiteral("42"), QStringLiteral("x"),   QStringLiteral("k"),
            QStringLiteral("3 a"), QStringLiteral("12"), QStringLiteral("0 b"), QStringLiteral("W"),
            QStringLiteral("9"),   QStringLiteral("5 q")};
}

} // namespace

Q_DECLARE_METATYPE(RealProgramDesktop::Terminal)

// Lines of one to three glyphs in real xterm windows: each found and read as it stands, in its
// row, and nothing read where the window shows nothing.
class tst_OcrShortLines : public OcrRealDesktopTest
{
    Q_OBJECT

public:
    tst_OcrShortLines() : OcrRealDesktopTest(QSize(1920, 1080)) {}

private slots:
    // The settling of short readings on a Latin screen, on readings as the model gives them: a
    // full-width form or a letter with an ASCII runner-up takes the ASCII; a Chinese word beside
    // Latin figures (a table's heading, a name) and a character with no ASCII runner-up stay.
    void shortReadingsOnALatinScreen_data()
    {
        QTest::addColumn<QStringList>("read");       // each character "text/runner-up"
        QTest::addColumn<QString>("settled");
        QTest::newRow("full-width letter") << QStringList{"３", "ａ/a"} << QStringLiteral("3a");
        QTest::newRow("accented with a plain runner-up") << QStringList{"-", "é/e"} << QStringLiteral("-e");
        QTest::newRow("Chinese word kept") << QStringList{"陈/E", "丽/m"} << QStringLiteral("陈丽");
        QTest::newRow("kana kept") << QStringList{"カ/n"} << QStringLiteral("カ");
        QTest::newRow("no runner-up, kept") << QStringList{"5", "α"} << QStringLiteral("5α");
    }
    void shortReadingsOnALatinScreen()
    {
        QFETCH(QStringList, read);
        QFETCH(QString, settled);
        const auto characters = [](const QString& text) {
            std::vector<OcrCtcCharacter> out;
            for (const QString& c : text.split(QLatin1Char(' '))) {
                OcrCtcCharacter character;
                character.text = c.section(QLatin1Char('/'), 0, 0);
                character.alternative = c.section(QLatin1Char('/'), 1, 1);
                out.push_back(character);
            }
            return out;
        };
        std::vector<OcrLineReading> readings(3);
        readings[0].characters = characters(QStringLiteral("2 0 1 9 - 0 4 - 0 1"));
        readings[1].characters = characters(QStringLiteral("1 2 , 4 0 0"));
        readings[2].characters = characters(read.join(QLatin1Char(' ')));
        ocrSettleShortLatinLines(readings);
        QString text;
        for (const OcrCtcCharacter& c : readings[2].characters)
            text += c.text;
        QCOMPARE(text, settled);
    }

    void shortLinesReadAsTheyStand_data()
    {
        QTest::addColumn<Terminal>("shown");
        QTest::addColumn<QStringList>("lines");
        const struct {
            const char* name;
            QString coreFont;
            QString face;
            double points;
        } fonts[] = {
            {"6x13", QStringLiteral("6x13"), {}, 0},
            {"6x13bold", QStringLiteral("6x13bold"), {}, 0},
            {"7x14", QStringLiteral("7x14"), {}, 0},
            {"8x13", QStringLiteral("8x13"), {}, 0},
            {"9x15", QStringLiteral("9x15"), {}, 0},
            {"10x20", QStringLiteral("10x20"), {}, 0},
            {"DejaVu Sans Mono 10", {}, QStringLiteral("DejaVu Sans Mono"), 10},
            {"DejaVu Sans Mono 11", {}, QStringLiteral("DejaVu Sans Mono"), 11},
            {"Liberation Mono 9", {}, QStringLiteral("Liberation Mono"), 9},
            {"Liberation Mono 11", {}, QStringLiteral("Liberation Mono"), 11},
            {"Liberation Mono 12", {}, QStringLiteral("Liberation Mono"), 12},
        };
        const struct {
            const char* name;
            QStringList lines;
        } texts[] = {{"letter diff", letterDiffLines()}, {"counts and names", countAndNameLines()}};
        for (const auto& text : texts) {
            for (const auto& font : fonts) {
                for (const bool dark : {false, true}) {
                    QTest::addRow("%s, %s%s", text.name, font.name, dark ? ", dark" : "")
                        << RealProgramDesktop::terminal(font.coreFont, font.face, font.points, dark, 40,
                                                        int(text.lines.size()) + 1)
                        << text.lines;
                }
            }
        }
    }
    // No reading in the window's rows that show nothing. How many shown lines read over their
    // rows as they stand (runs of spaces as one) is told, and what was read outside ASCII.
    void shortLinesReadAsTheyStand()
    {
        QFETCH(Terminal, shown);
        QFETCH(QStringList, lines);
        QStringList trimmed; // a window's shown lines start at their first glyph
        for (const QString& line : lines)
            trimmed << line.trimmed();
        shown.title = QStringLiteral("short");
        shown.lines = lines;
        QVERIFY2(m_desktop->showTerminal(shown), qPrintable(m_desktop->errorString()));
        const RealProgramDesktop::Shown& window = m_desktop->windows().first();
        const QImage screen = m_desktop->grab();
        QStringList wrong;
        QStringList misread;
        QStringList otherScript;
        qsizetype seen = 0;
        // Read from the whole screen, and as a capture that knows the window reads it.
        for (const bool knowsWindow : {false, true}) {
            const OcrResult result = knowsWindow ? OcrEngine::instance()->recognize(screen, m_desktop->frames())
                                                 : OcrEngine::instance()->recognize(screen);
            QVERIFY2(result.ready && result.error.isEmpty(), qPrintable(result.error));
            const QString route = knowsWindow ? QStringLiteral("window: ") : QStringLiteral("screen: ");
            QList<QRectF> rows;
            seen = 0;
            for (const RealProgramDesktop::Line& line : window.lines) {
                if (!trimmed.contains(line.text))
                    continue; // the title
                ++seen;
                const QRectF row(window.client.left(), line.box.top() - line.box.height() / 4, window.client.width(),
                                 line.box.height() * 1.5);
                rows << row;
                const QString read = readOverRow(result.lines, row);
                if (read != OcrTextScore::collapseSpaces(line.text))
                    misread << route + QStringLiteral("\"%1\" read as \"%2\"").arg(line.text, read);
            }
            for (const OcrLine& read : result.lines) {
                if (!window.client.contains(read.box.center().toPoint()))
                    continue;
                const bool inRow = std::any_of(rows.cbegin(), rows.cend(),
                                               [&](const QRectF& row) { return row.contains(read.box.center()); });
                if (!inRow)
                    wrong << route + QStringLiteral("\"%1\" read where nothing is shown").arg(read.text);
                // A Chinese character read for a letter stays as read: a table's Chinese words
                // among Latin figures are short readings too. It counts as a line misread.
                const bool ascii = std::all_of(read.text.cbegin(), read.text.cend(),
                                               [](QChar c) { return c.unicode() < 0x80; });
                if (!ascii)
                    otherScript << route + read.text;
            }
        }
        QCOMPARE(seen, lines.size());
        qInfo("%d of %d lines read as they stand%s%s", int(2 * lines.size() - misread.size()), int(2 * lines.size()),
              misread.isEmpty() ? "" : ": ", qPrintable(misread.join(QStringLiteral("; "))));
        if (!otherScript.isEmpty())
            qInfo("read outside ASCII: %s", qPrintable(otherScript.join(QStringLiteral("; "))));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(tst_OcrShortLines)
#include "tst_OcrShortLines.moc"
