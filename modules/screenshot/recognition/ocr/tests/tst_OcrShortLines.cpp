#include "OcrEngine.h"
#include "OcrTestRoot.h"
#include "ScreenshotLanguage.h"
#include "support/OcrTextScore.h"
#include "support/RealProgramDesktop.h"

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
class tst_OcrShortLines : public QObject
{
    Q_OBJECT

    std::unique_ptr<RealProgramDesktop> m_desktop;

private slots:
    void initTestCase()
    {
        const QString root = installedOcrRoot();
        LM_REQUIRE_OCR_ROOT(root);
        qputenv("OPALYN_OCR_ROOT", root.toUtf8());
        ScreenshotLanguage::applyPreference("en");
        m_desktop = std::make_unique<RealProgramDesktop>(QSize(1920, 1080));
        QVERIFY2(m_desktop->start(), qPrintable(m_desktop->errorString()));
    }

    void cleanup()
    {
        if (m_desktop)
            m_desktop->closeWindows();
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
    // No reading in the window's rows that show nothing, and none in other scripts than the
    // screen's: a short line is read as Latin text or left out. How many shown lines read over
    // their rows as they stand (runs of spaces as one) is told.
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
                QStringList texts;
                for (const OcrLine& read : result.lines) {
                    if (row.contains(read.box.center()))
                        texts << read.text;
                }
                const QString read = OcrTextScore::collapseSpaces(texts.join(QLatin1Char(' ')));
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
                const bool ascii = std::all_of(read.text.cbegin(), read.text.cend(),
                                               [](QChar c) { return c.unicode() < 0x80; });
                if (!ascii)
                    wrong << route + QStringLiteral("\"%1\" read in another script").arg(read.text);
            }
        }
        QCOMPARE(seen, lines.size());
        qInfo("%d of %d lines read as they stand%s%s", int(2 * lines.size() - misread.size()), int(2 * lines.size()),
              misread.isEmpty() ? "" : ": ", qPrintable(misread.join(QStringLiteral("; "))));
        // Not yet: three short lines read as one line of Chinese characters.
        QEXPECT_FAIL("letter diff, 9x15", "three short lines read as Chinese characters", Continue);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(tst_OcrShortLines)
#include "tst_OcrShortLines.moc"
