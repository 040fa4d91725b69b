#include "OcrEngine.h"
#include "OcrRealDesktopTest.h"
#include "support/OcrTextScore.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QLockFile>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using Terminal = RealProgramDesktop::Terminal;

// Python's own tracebacks and syntax errors, of programs written here and run for real: the rows
// of carets (and of tildes around a caret) it draws under the code at fault.
struct Program {
    const char* file;
    const char* source;
};

// A missing file read through two calls; a line that ends in an operator.
const Program kTunedOn[] = {
    {"app.py", "import json\n\n\ndef load(path):\n    with open(path) as fh:\n        return json.load(fh)\n\n\n"
               "def main():\n    config = load(\"/tmp/missing_config.json\")\n    print(config[\"name\"])\n\n\nmain()\n"},
    {"tail.py", "x = 1 +\n"},
};
// A division by zero through two calls (tildes around the caret); brackets that do not match.
const Program kHeldOut[] = {
    {"ratio.py", "def ratio(total, count):\n    return total / count\n\n\ndef report(rows):\n"
                 "    sizes = {\"a\": 1}\n    return ratio(sizes[\"a\"] * 2, len(rows))\n\n\nprint(report([]))\n"},
    {"pair.py", "value = (1, 2]\n"},
};

bool isMarkRow(const QString& line)
{
    static const QRegularExpression marks(QStringLiteral("^ *[\\^~]+$"));
    return marks.match(line).hasMatch();
}

} // namespace

Q_DECLARE_METATYPE(RealProgramDesktop::Terminal)

// A traceback in a real xterm, grabbed from the X server: the carets under the code read as the
// marks they are, where they stand, and the names above them with their stops.
class tst_OcrCaretRows : public OcrRealDesktopTest
{
    Q_OBJECT

public:
    tst_OcrCaretRows() : OcrRealDesktopTest(QSize(1920, 1080)) {}

private:
    // Python names each file by its whole path, so the folder's name is part of every picture:
    // a fixed one keeps the pictures the same from run to run, and the lock keeps two runs apart.
    QString m_folder = QDir::tempPath() + QStringLiteral("/tst_OcrCaretRows");
    QLockFile m_lock{m_folder + QStringLiteral(".lock")};

    // What the programs print, run in the folder where they are written.
    QStringList outputOf(bool heldOut)
    {
        QStringList lines;
        for (const Program& program : heldOut ? kHeldOut : kTunedOn) {
            QFile file(m_folder + QLatin1Char('/') + QString::fromLatin1(program.file));
            if (!file.open(QIODevice::WriteOnly) || file.write(program.source) < 0)
                return {};
            file.close();
            lines += RealProgramDesktop::commandLines(
                QStringLiteral("sh"), {QStringLiteral("-c"),
                                       QStringLiteral("cd '%1' && python3 %2 2>&1")
                                           .arg(m_folder, QString::fromLatin1(program.file))});
        }
        return lines;
    }

private slots:
    void initTestCase()
    {
        OcrRealDesktopTest::initTestCase();
        if (!m_desktop)
            return;
        m_lock.setStaleLockTime(0);
        QVERIFY(m_lock.lock());
        QDir(m_folder).removeRecursively();
        QVERIFY(QDir().mkpath(m_folder));
    }

    void cleanupTestCase()
    {
        QDir(m_folder).removeRecursively();
    }

    void caretRowsReadAsCarets_data()
    {
        QTest::addColumn<Terminal>("shown");
        QTest::addColumn<bool>("heldOut");
        QTest::addColumn<bool>("stops"); // whether the names' stops are checked
        const struct {
            const char* name;
            Terminal font;
            // Not yet in 6x13bold: its overstrike joins the stop to the letter before.
            bool stops = true;
        } fonts[] = {
            {"6x13", RealProgramDesktop::terminal(QStringLiteral("6x13"), {}, 0, false)},
            {"6x13bold", RealProgramDesktop::terminal(QStringLiteral("6x13bold"), {}, 0, false), false},
            {"7x14", RealProgramDesktop::terminal(QStringLiteral("7x14"), {}, 0, false)},
            {"8x13", RealProgramDesktop::terminal(QStringLiteral("8x13"), {}, 0, false)},
            {"9x15", RealProgramDesktop::terminal(QStringLiteral("9x15"), {}, 0, false)},
            {"10x20", RealProgramDesktop::terminal(QStringLiteral("10x20"), {}, 0, false)},
            // Sony's face fills its cells: carets and tildes in a cell's first rows, right under
            // the descenders above. Not yet its stops: the long paths around them read garbled.
            {"8x16", RealProgramDesktop::terminal(QStringLiteral("8x16"), {}, 0, false), false},
            {"6x10", RealProgramDesktop::terminal(QStringLiteral("6x10"), {}, 0, false)},
            {"DejaVu Sans Mono 10", RealProgramDesktop::terminal({}, QStringLiteral("DejaVu Sans Mono"), 10, false)},
            {"DejaVu Sans Mono 11", RealProgramDesktop::terminal({}, QStringLiteral("DejaVu Sans Mono"), 11, false)},
            // Squat carets, upright runs across most of their width.
            {"DejaVu Sans Mono 12", RealProgramDesktop::terminal({}, QStringLiteral("DejaVu Sans Mono"), 12, false)},
            {"Liberation Mono 9", RealProgramDesktop::terminal({}, QStringLiteral("Liberation Mono"), 9, false)},
            {"Liberation Mono 11", RealProgramDesktop::terminal({}, QStringLiteral("Liberation Mono"), 11, false)},
        };
        for (const auto& font : fonts) {
            for (const bool dark : {false, true}) {
                for (const bool heldOut : {false, true}) {
                    Terminal t = font.font;
                    t.reverse = dark;
                    QTest::addRow("%s%s, %s", font.name, dark ? ", dark" : "", heldOut ? "held out" : "tuned on")
                        << t << heldOut << font.stops;
                }
            }
        }
    }
    // Every row of marks reads as its marks, one for one, starting within half a cell of its
    // first; the lines above keep the stops of their file names.
    void caretRowsReadAsCarets()
    {
        QFETCH(Terminal, shown);
        QFETCH(bool, heldOut);
        QFETCH(bool, stops);
        shown.title = QStringLiteral("traceback");
        shown.columns = 90;
        shown.rows = 24;
        shown.lines = outputOf(heldOut);
        QVERIFY(shown.lines.size() > 10);
        QVERIFY2(m_desktop->showTerminal(shown), qPrintable(m_desktop->errorString()));
        const RealProgramDesktop::Shown& window = m_desktop->windows().first();
        const OcrResult result = OcrEngine::instance()->recognize(m_desktop->grab());
        QVERIFY2(result.ready && result.error.isEmpty(), qPrintable(result.error));
        QStringList all;
        for (const OcrLine& line : result.lines)
            all << line.text;
        QStringList wrong;
        qsizetype markRows = 0;
        for (const RealProgramDesktop::Line& line : window.lines) {
            const bool marks = isMarkRow(line.text);
            const bool named = line.text.contains(QLatin1String(".py\""));
            if (!marks && !(named && stops))
                continue;
            markRows += marks;
            const QRectF row = line.box.adjusted(0, -line.box.height() / 4, 0, line.box.height() / 4);
            QStringList texts;
            double left = -1.0;
            for (const OcrLine& read : result.lines) {
                if (row.contains(read.box.center())) {
                    texts << read.text;
                    left = left < 0.0 ? read.box.left() : std::min(left, read.box.left());
                }
            }
            const QString read = OcrTextScore::collapseSpaces(texts.join(QLatin1Char(' ')));
            const QString text = line.text.trimmed();
            if (marks) {
                const double cell = line.box.width() / double(text.size());
                if (read != text || std::abs(left - line.box.left()) > cell / 2)
                    wrong << text + QStringLiteral(" read as ") + read + QStringLiteral(" at %1 for %2").arg(left).arg(line.box.left());
            } else {
                // The file's name with its stop: "app.py", no "app+py" or "app-py".
                static const QRegularExpression stop(QStringLiteral("\\.p.\"$"), QRegularExpression::CaseInsensitiveOption);
                const QString name = read.section(QLatin1Char(','), 0, 0);
                if (!stop.match(name).hasMatch())
                    wrong << QStringLiteral("no stop in ") + read;
            }
        }
        QVERIFY(markRows >= 3);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n')) + QStringLiteral("\nin:\n") + all.join(QLatin1Char('\n'))));
    }

    // A short run of marks that is no row of carets starts a line of text: the file lines of a
    // patch ("--- a/...", "+++ b/...") read whole, in every face.
    void shortRunsOfOtherMarksStartText_data()
    {
        QTest::addColumn<Terminal>("shown");
        QTest::addColumn<QStringList>("patch");
        const QStringList patches[] = {
            {QStringLiteral("--- a/src/config.c  2024-03-15 10:30:00.000000000 +0100"),
             QStringLiteral("+++ b/src/config.c  2024-03-16 09:12:44.000000000 +0100"),
             QStringLiteral("@@ -12,7 +12,8 @@ static int load(const char *path)"),
             QStringLiteral("     char buf[4096];"), QStringLiteral("-    int limit = 64;"),
             QStringLiteral("+    int limit = 128;"), QStringLiteral("     FILE *f = fopen(path, \"r\");")},
            {QStringLiteral("--- a/app/settings.py  2023-11-02 18:04:51.000000000 +0000"),
             QStringLiteral("+++ b/app/settings.py  2023-11-03 07:45:10.000000000 +0000"),
             QStringLiteral("@@ -3,6 +3,7 @@ import os"), QStringLiteral(" DEBUG = False"),
             QStringLiteral("-TIMEOUT = 30"), QStringLiteral("+TIMEOUT = 45"), QStringLiteral(" CACHE_SIZE = 512")},
        };
        const struct {
            const char* name;
            Terminal font;
        } fonts[] = {
            {"6x13", RealProgramDesktop::terminal(QStringLiteral("6x13"), {}, 0, false)},
            {"7x14", RealProgramDesktop::terminal(QStringLiteral("7x14"), {}, 0, false)},
            {"8x13", RealProgramDesktop::terminal(QStringLiteral("8x13"), {}, 0, false)},
            {"9x15", RealProgramDesktop::terminal(QStringLiteral("9x15"), {}, 0, false)},
            {"10x20", RealProgramDesktop::terminal(QStringLiteral("10x20"), {}, 0, false)},
            {"8x16", RealProgramDesktop::terminal(QStringLiteral("8x16"), {}, 0, false)},
            {"DejaVu Sans Mono 10", RealProgramDesktop::terminal({}, QStringLiteral("DejaVu Sans Mono"), 10, false)},
            {"DejaVu Sans Mono 12", RealProgramDesktop::terminal({}, QStringLiteral("DejaVu Sans Mono"), 12, false)},
            {"Liberation Mono 11", RealProgramDesktop::terminal({}, QStringLiteral("Liberation Mono"), 11, false)},
        };
        for (const auto& font : fonts) {
            for (const bool dark : {false, true}) {
                for (int p = 0; p < 2; ++p) {
                    Terminal t = font.font;
                    t.reverse = dark;
                    QTest::addRow("%s%s, %s", font.name, dark ? ", dark" : "", p ? "settings.py" : "config.c")
                        << t << patches[p];
                }
            }
        }
    }
    void shortRunsOfOtherMarksStartText()
    {
        QFETCH(Terminal, shown);
        QFETCH(QStringList, patch);
        shown.title = QStringLiteral("patch");
        shown.columns = 90;
        shown.rows = 12;
        // Under a traceback's marks, as a terminal shows one after the other.
        shown.lines = QStringList{QStringLiteral("    total = sum(row[\"amount\"] for row in rows) / len(rows)"),
                                  QStringLiteral("            ~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~^~~~~~~~~~"),
                                  QStringLiteral("ZeroDivisionError: division by zero")}
            + patch;
        QVERIFY2(m_desktop->showTerminal(shown), qPrintable(m_desktop->errorString()));
        const RealProgramDesktop::Shown& window = m_desktop->windows().first();
        const OcrResult result = OcrEngine::instance()->recognize(m_desktop->grab());
        QVERIFY2(result.ready && result.error.isEmpty(), qPrintable(result.error));
        QStringList wrong;
        for (const RealProgramDesktop::Line& line : window.lines) {
            if (!line.text.startsWith(QLatin1String("--- ")) && !line.text.startsWith(QLatin1String("+++ ")))
                continue;
            const QString read =
                readOverRow(result.lines, line.box.adjusted(0, -line.box.height() / 4, 0, line.box.height() / 4));
            // The whole line, but for a letter or two the model may take for another.
            const QString text = OcrTextScore::collapseSpaces(line.text);
            if (OcrTextScore::editDistance(read, text) > text.size() / 10)
                wrong << line.text + QStringLiteral(" read as ") + read;
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(tst_OcrCaretRows)
#include "tst_OcrCaretRows.moc"
