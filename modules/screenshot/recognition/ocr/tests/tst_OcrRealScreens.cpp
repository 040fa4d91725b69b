#include "OcrEngine.h"
#include "OcrRealDesktopTest.h"
#include "support/OcrTextScore.h"
#include "support/TestPart.h"

#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

using Terminal = RealProgramDesktop::Terminal;

double errorRate(const QStringList& read, const QStringList& truth)
{
    return OcrTextScore::errorRate(read, truth);
}

QStringList textsOf(const QList<OcrLine>& lines)
{
    QStringList texts;
    for (const OcrLine& line : lines)
        texts << line.text;
    return texts;
}

// Characters wrong per hundred that the reading may cost today: the detector still passes over
// most of a long run of rule characters ("+++-=====") and the model reads some "|" as 1. A listing
// read column by column is three quarters wrong.
constexpr double kMostWrong = 10.0;

// The numbers a text writes, in order: "4.5", "0", "78052".
QStringList numbersOf(const QStringList& texts)
{
    static const QRegularExpression number(QStringLiteral("\\d+(?:[.,:]\\d+)*"));
    QStringList numbers;
    for (const QString& text : texts) {
        for (const QRegularExpressionMatch& match : number.globalMatch(text))
            numbers << match.captured();
    }
    return numbers;
}

// How many of the shown numbers were read, in their order (the longest run they share).
qsizetype numbersReadInOrder(const QStringList& read, const QStringList& shown)
{
    std::vector<std::vector<qsizetype>> common(size_t(read.size() + 1),
                                               std::vector<qsizetype>(size_t(shown.size() + 1), 0));
    for (qsizetype i = 1; i <= read.size(); ++i) {
        for (qsizetype j = 1; j <= shown.size(); ++j) {
            common[size_t(i)][size_t(j)] = read.at(i - 1) == shown.at(j - 1)
                ? common[size_t(i - 1)][size_t(j - 1)] + 1
                : std::max(common[size_t(i - 1)][size_t(j)], common[size_t(i)][size_t(j - 1)]);
        }
    }
    return common.back().back();
}

// Whether a title bar's reading is its title alone: as many letters, the first and the last as
// shown, nothing of the icon before them or of the buttons after them. Between them a letter read
// as another or a space more or less is the model's slip on the title's small font (an i read as
// l), not the chrome's, and so is a round letter ending it read as a zero or back. A title the
// window manager cuts to its width ("tail -f /v...2008") reads shorter, its first letter kept and,
// unless cut at its end, its last.
bool titleReadAlone(const QString& reading, const QString& shown)
{
    const QString read = QString(reading).remove(QLatin1Char(' '));
    const QString title = QString(shown).remove(QLatin1Char(' '));
    const auto fold = [](QChar c) { return c == QLatin1Char('0') || c == QLatin1Char('O') ? QLatin1Char('o') : c; };
    if (read.size() == title.size())
        return read.front() == title.front() && fold(read.back()) == fold(title.back());
    // Cut: the letters left, the window manager's dots aside, fewer than shown.
    const auto letters = [](const QString& text) { return text.size() - text.count(QLatin1Char('.')); };
    if (read.isEmpty() || letters(read) >= letters(title))
        return false;
    return fold(read.front()) == fold(title.front())
        && (read.endsWith(QLatin1Char('.')) || fold(read.back()) == fold(title.back()));
}

Terminal terminal(const QString& coreFont, const QString& face, double points, bool reverse)
{
    return RealProgramDesktop::terminal(coreFont, face, points, reverse);
}

// The terminal under a title, of a size, showing lines.
Terminal showing(Terminal t, const QString& title, int columns, int rows, const QStringList& lines)
{
    t.title = title;
    t.columns = columns;
    t.rows = rows;
    t.lines = lines;
    return t;
}

// The modes a listing's lines start with, and the lines: a plain file's dash first, right after
// the window's border.
const QStringList kModes{QStringLiteral("-rw-r--r--"), QStringLiteral("-rwxr-xr-x"), QStringLiteral("-rw-------"),
                         QStringLiteral("-r--r--r--")};

QStringList modeLines()
{
    return {kModes[0] + QStringLiteral(" 1 root root   5125 Jan 15  2023 10x20-ISO8859-1.pcf.gz"),
            kModes[1] + QStringLiteral(" 1 root root  14720 Mar  2  2024 run-parts"),
            kModes[2] + QStringLiteral(" 1 root root    412 Jul  9 11:05 shadow"),
            kModes[3] + QStringLiteral(" 1 root root   2981 Feb 27  2023 os-release")};
}

// A table's row for a face: its name, ", dark" light on dark, and whether rules were tuned on it.
QString faceRow(const char* face, bool dark, bool held)
{
    return QStringLiteral("%1%2, %3")
        .arg(QLatin1String(face), QLatin1String(dark ? ", dark" : ""), QLatin1String(held ? "held out" : "tuned on"));
}

// What a row checks: the checked items but those notYet names for it.
QStringList checkedNow(QStringList checked, const QMap<QString, QStringList>& notYet, const QString& row)
{
    for (const QString& item : notYet.value(row))
        checked.removeOne(item);
    return checked;
}

// The faces rules are tuned on, and those held out, by name.
QList<std::pair<const char*, Terminal>> tunedFaces()
{
    return {
        {"6x10", terminal(QStringLiteral("6x10"), {}, 0, false)},
        {"6x13", terminal(QStringLiteral("6x13"), {}, 0, false)},
        {"7x13", terminal(QStringLiteral("7x13"), {}, 0, false)},
        {"8x13", terminal(QStringLiteral("8x13"), {}, 0, false)},
        {"9x15", terminal(QStringLiteral("9x15"), {}, 0, false)},
        {"DejaVu Sans Mono 9", terminal({}, QStringLiteral("DejaVu Sans Mono"), 9, false)},
        {"DejaVu Sans Mono 11", terminal({}, QStringLiteral("DejaVu Sans Mono"), 11, false)},
        {"Liberation Mono 9", terminal({}, QStringLiteral("Liberation Mono"), 9, false)},
        {"Liberation Mono 11", terminal({}, QStringLiteral("Liberation Mono"), 11, false)},
    };
}

QList<std::pair<const char*, Terminal>> heldOutFaces()
{
    return {
        {"6x12", terminal(QStringLiteral("6x12"), {}, 0, false)},
        {"7x14", terminal(QStringLiteral("7x14"), {}, 0, false)},
        {"8x16", terminal(QStringLiteral("8x16"), {}, 0, false)},
        {"10x20", terminal(QStringLiteral("10x20"), {}, 0, false)},
        {"DejaVu Sans Mono 10", terminal({}, QStringLiteral("DejaVu Sans Mono"), 10, false)},
        {"DejaVu Sans Mono 12", terminal({}, QStringLiteral("DejaVu Sans Mono"), 12, false)},
        {"Liberation Mono 10", terminal({}, QStringLiteral("Liberation Mono"), 10, false)},
        {"Liberation Mono 12", terminal({}, QStringLiteral("Liberation Mono"), 12, false)},
    };
}

// Lines ending in a "|" of text a blank cell after the rest, as a cursor after a prompt stands.
QStringList barLines()
{
    return {QStringLiteral("| alpha | beta |"), QStringLiteral("cat notes.txt |")};
}

// A diff of a few lines: its headers, a hunk's, lines kept, taken out and put in.
QStringList diffLines()
{
    return {QStringLiteral("--- a/notes.txt"), QStringLiteral("+++ b/notes.txt"), QStringLiteral("@@ -1,4 +1,5 @@"),
            QStringLiteral(" alpha"),          QStringLiteral("-beta one"),       QStringLiteral("-gamma two"),
            QStringLiteral("+beta three"),     QStringLiteral("+gamma four"),     QStringLiteral(" delta"),
            QStringLiteral("+epsilon five")};
}

// Prose with numbers in groups of three, with a stop or a comma between the groups.
QStringList smoothedNumberLines()
{
    return {QStringLiteral("Rows 34,161,227 to 9,698,455 were read"),
            QStringLiteral("Balance: -7,789,408.87"),
            QStringLiteral("Preis 107.495,77 EUR inkl. MwSt."),
            QStringLiteral("Population 78,852,271 (2030)"),
            QStringLiteral("Budget: 4,772,833"),
            QStringLiteral("Total 12,345.67 USD, paid 3,120.50"),
            QStringLiteral("Umsatz 1.653.173 Euro im Jahr"),
            QStringLiteral("Visitors: 512,004 in May, 498,311 in June"),
            QStringLiteral("Summe 86.871,04 und 2.390,00"),
            QStringLiteral("Area 9,596,961 km2, density 148.3"),
            QStringLiteral("Invoice 2024-0117: 6,414,554.25 due"),
            QStringLiteral("Kontostand: 31.908.442,10 EUR"),
            QStringLiteral("Downloads 1,048,576 of 2,097,152"),
            QStringLiteral("Gewicht 1.250,5 kg, Preis 19,99"),
            QStringLiteral("Sold 5,302,917 copies by 2019"),
            QStringLiteral("Revenue: 27,418,390.12 GBP"),
            QStringLiteral("Kosten 2.940,80 EUR, Rabatt 118,25"),
            QStringLiteral("Residents 6,125,473 (count 2021)"),
            QStringLiteral("Stock: 41,006,752"),
            QStringLiteral("Spent 3,918.45 of 12,500.00 planned"),
            QStringLiteral("Errors 7,309 in 2,614,880 calls"),
            QStringLiteral("Posten 71.206,33 und 8.402,90"),
            QStringLiteral("Range 4,903,216 m, step 17.5"),
            QStringLiteral("Menge 3.418,75 t, Preis 27,40")};
}

// The same kind of prose, that no rule was tuned on.
QStringList heldOutNumberLines()
{
    return {QStringLiteral("Shipped 2,406,118 units in 2023"),
            QStringLiteral("Net income: 15,930,274.06 CAD"),
            QStringLiteral("Miete 1.085,40 EUR, Nebenkosten 212,75"),
            QStringLiteral("Inhabitants 3,644,826 (est. 2022)"),
            QStringLiteral("Reserve: 88,019,563"),
            QStringLiteral("Paid 7,251.90 of 10,000.00 owed"),
            QStringLiteral("Fläche 357.588 km2 im Bund"),
            QStringLiteral("Errors 4,217 in 1,902,334 requests"),
            QStringLiteral("Betrag 64.309,18 und 5.731,02"),
            QStringLiteral("Span 6,371,008 m, mean 55.2"),
            QStringLiteral("Order 88-1142: 2,835,611.75 due"),
            QStringLiteral("Saldo: 12.004.377,55 EUR"),
            QStringLiteral("Reads 3,221,225 of 4,194,304"),
            QStringLiteral("Menge 2.675,25 t, Preis 48,60")};
}

} // namespace

Q_DECLARE_METATYPE(RealProgramDesktop::Terminal)

// Real program windows (xterm under openbox on a dark desktop, texts nobody here wrote), grabbed
// from the X server and read in the order the screen shows them: a listing row by row, whatever
// the gaps between its columns; terminals side by side window by window, from the picture alone
// as from the windows a capture knows.
class tst_OcrRealScreens : public OcrRealDesktopTest
{
    Q_OBJECT

public:
    tst_OcrRealScreens() : OcrRealDesktopTest(QSize(1920, 1080)) {}

private:
    // The checked words of the lines the terminal shows (under a title, 60 columns wide) that
    // are not read as shown, each with what was read over its row; a word is read as shown
    // where it is a word of the text read over the row that shows it. With a terminal beside,
    // that one is shown right of it too.
    QStringList wordsMisread(Terminal shown, const QString& title, const QStringList& lines, const QStringList& checked,
                             const std::optional<Terminal>& beside = {})
    {
        shown = showing(shown, title, 60, int(lines.size()) + 1, lines);
        if (!m_desktop->showTerminal(shown))
            return {m_desktop->errorString()};
        if (beside && !m_desktop->showTerminal(*beside))
            return {m_desktop->errorString()};
        const RealProgramDesktop::Shown& window = m_desktop->windows().first();
        const OcrResult result = OcrEngine::instance()->recognize(m_desktop->grab());
        if (!result.ready || !result.error.isEmpty())
            return {result.error};
        QStringList wrong;
        for (const QString& word : checked) {
            const auto line = std::find_if(window.lines.begin(), window.lines.end(), [&word](const auto& l) {
                return l.text.split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(word);
            });
            if (line == window.lines.end())
                return {word + QStringLiteral(" is not shown")};
            const QString read =
                readOverRow(result.lines, line->box.adjusted(0, -line->box.height() / 4, 0, line->box.height() / 4));
            if (!read.split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(word))
                wrong << word + QStringLiteral(" of ") + line->text.trimmed() + QStringLiteral(" read as ") + read;
        }
        return wrong;
    }

    // The checked lines of the lines the terminal shows (titled "code", 60 columns wide) that are
    // not read as shown, each with what was read over its row, runs of spaces as one.
    // With window, the window alone is read (a capture of it), its lines' boxes moved onto the
    // screen. With readAlike, a line is read as shown where it holds for the line and the text
    // read over its row.
    QStringList linesMisread(Terminal shown, const QStringList& lines, const QStringList& checked, bool window = false,
                             const std::function<bool(const QString&, const QString&)>& readAlike = {})
    {
        shown = showing(shown, QStringLiteral("code"), 60, int(lines.size()) + 1, lines);
        if (!m_desktop->showTerminal(shown))
            return {m_desktop->errorString()};
        const RealProgramDesktop::Shown& shownWindow = m_desktop->windows().first();
        const QRect client = shownWindow.client;
        OcrResult result = window
            ? OcrEngine::instance()->recognize(m_desktop->grab(client), {QRect(QPoint(0, 0), client.size())})
            : OcrEngine::instance()->recognize(m_desktop->grab());
        if (!result.ready || !result.error.isEmpty())
            return {result.error};
        for (OcrLine& line : result.lines)
            line.box.translate(window ? QPointF(client.topLeft()) : QPointF());
        QStringList checkedLines;
        for (const QString& line : checked)
            checkedLines << line.trimmed();
        QStringList wrong;
        qsizetype seen = 0;
        for (const RealProgramDesktop::Line& line : shownWindow.lines) {
            if (!checkedLines.contains(line.text.trimmed()))
                continue;
            ++seen;
            const QString read =
                readOverRow(result.lines, line.box.adjusted(0, -line.box.height() / 4, 0, line.box.height() / 4));
            if (readAlike ? !readAlike(line.text, read) : read != OcrTextScore::collapseSpaces(line.text))
                wrong << line.text.trimmed() + QStringLiteral(" read as ") + read;
        }
        if (seen != checked.size())
            wrong << QStringLiteral("%1 of %2 checked lines shown").arg(seen).arg(checked.size());
        return wrong;
    }

    // A row of a table of columns shown, window, lines and checked (addRowsOverFaces): each
    // checked line read as it stands over its row, runs of spaces as one (or as readAlike says).
    void checkLinesReadOverRows(const std::function<bool(const QString&, const QString&)>& readAlike = {})
    {
        QFETCH(Terminal, shown);
        QFETCH(bool, window);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, checked);
        const QStringList wrong = linesMisread(shown, lines, checked, window, readAlike);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }

    // Each checked line's runs of one character, spaces aside, read as shown.
    void checkRunsKeepTheirCount()
    {
        auto runsOf = [](QString text) {
            text.remove(QLatin1Char(' '));
            QStringList runs;
            for (qsizetype i = 0; i < text.size();) {
                qsizetype end = i + 1;
                while (end < text.size() && text.at(end) == text.at(i))
                    ++end;
                if (end - i > 1)
                    runs << text.mid(i, end - i);
                i = end;
            }
            return runs;
        };
        checkLinesReadOverRows([&](const QString& line, const QString& read) { return runsOf(line) == runsOf(read); });
    }

    // The columns of a table of rows over faces (below).
    static void addColumnsOverFaces()
    {
        QTest::addColumn<Terminal>("shown");
        QTest::addColumn<bool>("window"); // a capture of the window alone, or of the whole screen
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("checked"); // the lines that must read as shown
    }

    // Rows of a table of columns shown, window, lines and checked: each face tuned on and held
    // out, light and dark, read over the whole screen and as a window alone, showing the tuned
    // or the held-out lines and checking all but those notYet names for the row.
    static void addRowsOverFaces(const QStringList& tunedOn, const QStringList& heldOut,
                                 const QMap<QString, QStringList>& notYet)
    {
        for (const bool isHeld : {false, true}) {
            for (const auto& [name, font] : isHeld ? heldOutFaces() : tunedFaces()) {
                for (const bool dark : {false, true}) {
                    for (const bool window : {false, true}) {
                        Terminal t = font;
                        t.reverse = dark;
                        const QString row = QStringLiteral("%1%2, %3, %4")
                                                .arg(QLatin1String(name), QLatin1String(dark ? ", dark" : ""),
                                                     QLatin1String(window ? "window" : "screen"),
                                                     QLatin1String(isHeld ? "held out" : "tuned on"));
                        const QStringList& lines = isHeld ? heldOut : tunedOn;
                        QStringList checked = lines;
                        for (const QString& line : notYet.value(row))
                            checked.removeOne(line);
                        QTest::newRow(qPrintable(row)) << t << window << lines << checked;
                    }
                }
            }
        }
    }

    // A table of columns shown, window, lines and checked: each bold face, light and dark,
    // read over the whole screen and as a window alone, checking all but those notYet names.
    static void addBoldFaceRows(const QStringList& lines, const QMap<QString, QStringList>& notYet)
    {
        QTest::addColumn<Terminal>("shown");
        QTest::addColumn<bool>("window");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("checked");
        for (const char* face : {"6x13bold", "7x13bold", "7x14bold", "8x13bold", "9x15bold"}) {
            for (const bool dark : {false, true}) {
                for (const bool window : {false, true}) {
                    Terminal t = terminal(QString::fromLatin1(face), {}, 0, dark);
                    const QString row = QStringLiteral("%1%2, %3")
                                            .arg(QLatin1String(face), QLatin1String(dark ? ", dark" : ""),
                                                 QLatin1String(window ? "window" : "screen"));
                    QTest::newRow(qPrintable(row)) << t << window << lines << checkedNow(lines, notYet, row);
                }
            }
        }
    }

    // Shows the lines in a terminal of the font (60 columns wide) and reads the whole screen: per
    // line shown, its text and what was read over its row, spaces collapsed.
    QList<QPair<QString, QString>> readTerminalLines(const Terminal& font, const QString& title, const QStringList& lines)
    {
        QList<QPair<QString, QString>> read;
        if (!m_desktop->showTerminal(showing(font, title, 60, int(lines.size()) + 1, lines))) {
            qWarning().noquote() << m_desktop->errorString();
            return read;
        }
        const RealProgramDesktop::Shown& window = m_desktop->windows().first();
        const OcrResult result = OcrEngine::instance()->recognize(m_desktop->grab());
        if (!result.ready || !result.error.isEmpty()) {
            qWarning().noquote() << result.error;
            return read;
        }
        for (const RealProgramDesktop::Line& line : window.lines) {
            if (!lines.contains(line.text))
                continue;
            read.append({line.text, readOverRow(result.lines, line.box)});
        }
        return read;
    }

    // Shows the terminal with its cursor, its frame at (100, 100), and beside it edge to edge as
    // many more of its size (tiled), without the focus where another window takes it, and reads
    // the whole screen or the window's frame: the lines read over the window (window: as shown),
    // their boxes on the screen; beside the first, the lines read over the others (all: the whole
    // reading, boxes on the screen).
    void readWithCursor(Terminal shown, bool focused, bool wholeScreen, RealProgramDesktop::Shown* window,
                        QList<OcrLine>* lines, const QStringList& besideTitles = {}, QList<OcrLine>* all = nullptr)
    {
        shown.cursor = true;
        shown.position = QPoint(100, 100);
        QVERIFY2(m_desktop->showTerminal(shown), qPrintable(m_desktop->errorString()));
        *window = m_desktop->windows().first();
        for (const QString& title : besideTitles) {
            Terminal next = shown;
            next.title = title;
            next.besidePrevious = true;
            QVERIFY2(m_desktop->showTerminal(next), qPrintable(m_desktop->errorString()));
        }
        if (!focused) {
            Terminal other = showing(terminal(QStringLiteral("6x13"), {}, 0, false), QStringLiteral("other"), 20, 2, {});
            other.position = QPoint(1200, 600);
            QVERIFY2(m_desktop->showTerminal(other), qPrintable(m_desktop->errorString()));
        }
        const OcrResult result =
            OcrEngine::instance()->recognize(wholeScreen ? m_desktop->grab() : m_desktop->grab(window->frame));
        QVERIFY2(result.ready && result.error.isEmpty(), qPrintable(result.error));
        const QPointF origin = wholeScreen ? QPointF() : QPointF(window->frame.topLeft());
        lines->clear();
        if (all)
            all->clear();
        for (OcrLine line : result.lines) {
            line.box.translate(origin);
            if (QRectF(window->frame).contains(line.box.center()))
                lines->append(line);
            if (all)
                all->append(line);
        }
    }

private slots:
    void listingsReadRowByRow_data()
    {
        QTest::addColumn<Terminal>("shown");
        QTest::addColumn<QStringList>("command");
        QTest::newRow("dpkg -l, Liberation Mono 9, dark")
            << terminal({}, QStringLiteral("Liberation Mono"), 9, true) << QStringList{"dpkg", "-l"};
        QTest::newRow("dpkg -l, 6x13") << terminal(QStringLiteral("6x13"), {}, 0, false) << QStringList{"dpkg", "-l"};
        QTest::newRow("df -h, 9x15") << terminal(QStringLiteral("9x15"), {}, 0, false) << QStringList{"df", "-h"};
        QTest::newRow("ps, DejaVu Sans Mono 10")
            << terminal({}, QStringLiteral("DejaVu Sans Mono"), 10, false)
            << QStringList{"ps", "-eo", "user,pid,pcpu,pmem,vsz,rss,stat,comm"};
    }
    void listingsReadRowByRow()
    {
        QFETCH(Terminal, shown);
        QFETCH(QStringList, command);
        shown.title = command.join(QLatin1Char(' '));
        shown.columns = 130;
        shown.rows = 24;
        shown.lines = RealProgramDesktop::commandLines(command.first(), command.mid(1), shown.columns);
        QVERIFY(!shown.lines.isEmpty());
        QVERIFY2(m_desktop->showTerminal(shown), qPrintable(m_desktop->errorString()));
        const QImage screen = m_desktop->grab();
        const QStringList truth = m_desktop->windows().first().texts();
        // From the picture alone, as a pin or an opened file reads it. Read column by column,
        // three quarters of the text would be out of place.
        const OcrResult result = OcrEngine::instance()->recognize(screen);
        QVERIFY2(result.ready && result.error.isEmpty(), qPrintable(result.error));
        const QStringList read = textsOf(result.lines);
        const double rate = errorRate(read, truth);
        QVERIFY2(rate <= kMostWrong,
                 qPrintable(QStringLiteral("%1 % wrong:\n%2").arg(rate, 0, 'f', 2).arg(read.join(QLatin1Char('\n')))));
    }

    void loneNumbersInColumnsAreRead_data()
    {
        QTest::addColumn<Terminal>("shown");
        QTest::addColumn<double>("share"); // of the numbers shown, read in their order, at least
        // Read alone, about a third of the zeros were lost in the smoothed fonts; Liberation Mono
        // at 9 points draws them so small that the lone ones still differ from the others.
        QTest::newRow("DejaVu Sans Mono 10") << terminal({}, QStringLiteral("DejaVu Sans Mono"), 10, false) << 0.95;
        QTest::newRow("Liberation Mono 9, dark") << terminal({}, QStringLiteral("Liberation Mono"), 9, true) << 0.8;
        QTest::newRow("7x13, dark") << terminal(QStringLiteral("7x13"), {}, 0, true) << 0.95;
    }
    // A process listing's columns of sizes hold many a 0 alone, which the model reads badly on
    // its own (left out, or as an O); the same glyph in "0.0" beside it it reads well.
    void loneNumbersInColumnsAreRead()
    {
        QFETCH(Terminal, shown);
        QFETCH(double, share);
        QStringList lines;
        const char* const names[] = {"kthreadd", "pool_workqueue_release", "kworker/R-rcu_gp", "kworker/R-sync_wq",
                                     "kworker/R-slub_flushwq", "kworker/R-netns", "ksoftirqd/0", "rcu_preempt",
                                     "migration/0", "idle_inject/0", "cpuhp/0", "kdevtmpfs", "inet_frag_wq",
                                     "kauditd", "khungtaskd", "oom_reaper"};
        lines << QStringLiteral("USER         PID %CPU %MEM    VSZ   RSS STAT COMMAND");
        lines << QStringLiteral("root           1  4.5  0.1  78052 16412 S<Ll process_api");
        int pid = 2;
        for (const char* name : names) {
            lines << QStringLiteral("root      %1  0.0  0.0      0     0 %2 %3")
                               .arg(pid, 5)
                               .arg(pid % 3 ? QStringLiteral("S   ") : QStringLiteral("I<  "))
                               .arg(QLatin1String(name));
            pid += pid % 4 + 1;
        }
        shown = showing(shown, QStringLiteral("processes"), 100, 24, lines);
        QVERIFY2(m_desktop->showTerminal(shown), qPrintable(m_desktop->errorString()));
        const QStringList truth = m_desktop->windows().first().texts();
        const OcrResult result = OcrEngine::instance()->recognize(m_desktop->grab());
        QVERIFY2(result.ready && result.error.isEmpty(), qPrintable(result.error));
        const QStringList read = textsOf(result.lines);
        const QStringList readNumbers = numbersOf(read);
        const QStringList shownNumbers = numbersOf(truth);
        QVERIFY2(numbersReadInOrder(readNumbers, shownNumbers) >= share * double(shownNumbers.size()),
                 qPrintable(QStringLiteral("read: %1\nshown: %2")
                                .arg(readNumbers.join(QLatin1Char(' ')), shownNumbers.join(QLatin1Char(' ')))));
        // Nothing read that is not shown.
        QVERIFY2(readNumbers.size() <= shownNumbers.size(), qPrintable(readNumbers.join(QLatin1Char(' '))));
    }

    void titleBarIconIsNoText_data()
    {
        QTest::addColumn<Terminal>("shown");
        QTest::newRow("DejaVu Sans Mono 10") << terminal({}, QStringLiteral("DejaVu Sans Mono"), 10, false);
        QTest::newRow("9x15, dark") << terminal(QStringLiteral("9x15"), {}, 0, true);
    }
    // The window's icon at the left of its title bar is a picture, not a letter.
    void titleBarIconIsNoText()
    {
        QFETCH(Terminal, shown);
        shown = showing(shown, QStringLiteral("notes"), 60, 4,
                        {QStringLiteral("Three short lines of text,"), QStringLiteral("a title above them"),
                         QStringLiteral("and the icon beside the title.")});
        QVERIFY2(m_desktop->showTerminal(shown), qPrintable(m_desktop->errorString()));
        const RealProgramDesktop::Shown& window = m_desktop->windows().first();
        const OcrResult result = OcrEngine::instance()->recognize(m_desktop->grab());
        QVERIFY2(result.ready && result.error.isEmpty(), qPrintable(result.error));
        const QStringList read = textsOf(result.lines);
        // Every line read is one the window shows: the title, then the terminal's lines.
        QCOMPARE(read, window.texts());
    }

    // The icon of a light 9x15 terminal's title bar (red and blue, the red as light as the bar)
    // is no letter before the title of a listing.
    void titleBarIconOfListingIsNoText()
    {
        Terminal shown = terminal(QStringLiteral("9x15"), {}, 0, false);
        shown = showing(shown, QStringLiteral("df -h"), 100, 30,
                        RealProgramDesktop::commandLines(QStringLiteral("df"), {QStringLiteral("-h")}, 100));
        QVERIFY(!shown.lines.isEmpty());
        QVERIFY2(m_desktop->showTerminal(shown), qPrintable(m_desktop->errorString()));
        const OcrResult result = OcrEngine::instance()->recognize(m_desktop->grab());
        QVERIFY2(result.ready && result.error.isEmpty(), qPrintable(result.error));
        QVERIFY(!result.lines.isEmpty());
        QCOMPARE(result.lines.first().text, QStringLiteral("df -h"));
    }

    void barsOfAListingsHeaderGetNoDigit_data()
    {
        QTest::addColumn<Terminal>("shown");
        for (const char* core : {"6x10", "6x12", "6x13", "7x13", "7x14", "8x13", "8x16", "9x15", "10x20"})
            QTest::addRow("%s", core) << terminal(QString::fromLatin1(core), {}, 0, false);
    }
    // A selection of a package listing from its window's top-left corner: the header's bars
    // ("||/ Name"), one of which the model reads as a 1 now and then, stand in no number and get
    // no digit put in.
    void barsOfAListingsHeaderGetNoDigit()
    {
        QFETCH(Terminal, shown);
        shown = showing(shown, QStringLiteral("dpkg -l"), 150, 40,
                        RealProgramDesktop::commandLines(QStringLiteral("dpkg"), {QStringLiteral("-l")}, 150).mid(0, 39));
        QVERIFY(!shown.lines.isEmpty());
        QVERIFY2(m_desktop->showTerminal(shown), qPrintable(m_desktop->errorString()));
        const QRect client = m_desktop->windows().first().client;
        const QRect selection(client.topLeft(), QSize(std::min(920, client.width()), std::min(500, client.height())));
        const OcrResult result =
            OcrEngine::instance()->recognize(m_desktop->grab(selection), {QRect(QPoint(0, 0), selection.size())});
        QVERIFY2(result.ready && result.error.isEmpty(), qPrintable(result.error));
        const QStringList read = textsOf(result.lines);
        const auto header = std::find_if(read.cbegin(), read.cend(), [](const QString& text) {
            return text.contains(QLatin1String("/ Name"));
        });
        if (QLatin1String(QTest::currentDataTag()) == QLatin1String("8x16"))
            QEXPECT_FAIL("", "8x16 reads the header's two bars as one glyph and its m as n", Abort);
        QVERIFY2(header != read.cend() && header->startsWith(QLatin1String("||/")), qPrintable(read.join(QLatin1Char('\n'))));
    }

    void marksOfListingsAreRead_data()
    {
        QTest::addColumn<Terminal>("shown");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("pieces"); // what the reading holds; a whole line as its own line
        const Terminal liberation9Dark = terminal({}, QStringLiteral("Liberation Mono"), 9, true);
        const Terminal x6x13 = terminal(QStringLiteral("6x13"), {}, 0, false);

        // The bars of a listing's header and of code's "||" are no 1, I or l.
        const QStringList barLines{QStringLiteral("| Status=Not/Inst/Conf-files/Unpacked/halF-conf"),
                                   QStringLiteral("|/ Err?=(none)/Reinst-required (Status,Err: uppercase=bad)"),
                                   QStringLiteral("||/ Name           Version      Architecture Description"),
                                   QStringLiteral("#if defined __USE_XOPEN || defined __USE_XOPEN2K8")};
        const QStringList bars{QStringLiteral("||/ Name"), QStringLiteral("XOPEN || defined")};
        QTest::newRow("bars, Liberation Mono 9, dark") << liberation9Dark << barLines << bars;
        // One pixel wide, a bitmap font's bar ends on the baseline like the letters beside it.
        QTest::newRow("bars, 6x13") << x6x13 << barLines << bars;
        // At 10 points the second bar of "||/" touches the slash: one run of ink, read as it comes.
        QTest::newRow("bars, Liberation Mono 10")
            << terminal({}, QStringLiteral("Liberation Mono"), 10, false) << barLines
            << QStringList{QStringLiteral("|/ Err"), QStringLiteral("XOPEN || defined")};

        // A listing's header rule and the rules between a table's columns are read mark by mark,
        // each run as long as it is drawn; the detector passes over most of such a row.
        const QStringList rules{
            QStringLiteral("+++-==============-============-============-================================="),
            QStringLiteral("---------------  ------  -----  ----------"),
            QStringLiteral("=========================================="),
        };
        const QStringList ruleLines{
            QStringLiteral("||/ Name           Version      Architecture Description"), rules[0],
            QStringLiteral("ii  adduser        3.134        all          add and remove users and groups"),
            QStringLiteral("ii  apt            2.6.1        amd64        commandline package manager"),
            QStringLiteral("Filesystem       Size  Used  Avail"), rules[1],
            QStringLiteral("/dev/sda1        916G  184G   686G"), rules[2],
            QStringLiteral("tmpfs            7.8G     0   7.8G")};
        QTest::newRow("rules, 6x13") << x6x13 << ruleLines << rules;
        QTest::newRow("rules, 9x15, dark") << terminal(QStringLiteral("9x15"), {}, 0, true) << ruleLines << rules;
        QTest::newRow("rules, Liberation Mono 9, dark") << liberation9Dark << ruleLines << rules;
        QTest::newRow("rules, DejaVu Sans Mono 10")
            << terminal({}, QStringLiteral("DejaVu Sans Mono"), 10, false) << ruleLines << rules;

        // Debian's versions carry a tilde, which a bitmap font draws as a small wave at the
        // letters' top (7x14's four rows high): no asterisk, caret or quote.
        const QStringList versions{QStringLiteral("1.14.10-1~deb12u1"), QStringLiteral("20230710~deb12u1"),
                                   QStringLiteral("6.4.2~rc1-2")};
        const QStringList versionLines{
            QStringLiteral("ii  dbus            ") + versions[0] + QStringLiteral("  amd64  simple messaging"),
            QStringLiteral("ii  ca-certificates ") + versions[1] + QStringLiteral("   all    certificates"),
            QStringLiteral("ii  qt6-base        ") + versions[2] + QStringLiteral("        amd64  toolkit")};
        // Not yet: a tilde read as a quote or left out where the model reads the version as
        // another word, and the smoothed faces' tildes, which no ink settles.
        const QMap<QString, QStringList> tildesNotYet{
            {QStringLiteral("tildes, 6x13, dark"), {versions[2]}},
            {QStringLiteral("tildes, 7x14"), {versions[0]}},
            {QStringLiteral("tildes, 7x14, dark"), {versions[2]}},
            {QStringLiteral("tildes, DejaVu Sans Mono 11"), {versions[0], versions[1]}},
            {QStringLiteral("tildes, DejaVu Sans Mono 11, dark"), {versions[0]}},
            {QStringLiteral("tildes, DejaVu Sans Mono 12"), {versions[0], versions[1]}},
            {QStringLiteral("tildes, DejaVu Sans Mono 12, dark"), {versions[0], versions[1]}},
            {QStringLiteral("tildes, Liberation Mono 10, dark"), {versions[2]}},
            {QStringLiteral("tildes, Liberation Mono 11, dark"), {versions[1]}},
        };
        for (const auto& [name, font] : tunedFaces() + heldOutFaces()) {
            for (const bool dark : {false, true}) {
                Terminal t = font;
                t.reverse = dark;
                const QString row = QStringLiteral("tildes, %1%2").arg(QLatin1String(name), QLatin1String(dark ? ", dark" : ""));
                QStringList checked = versions;
                for (const QString& version : tildesNotYet.value(row))
                    checked.removeOne(version);
                QTest::newRow(qPrintable(row)) << t << versionLines << checked;
            }
        }

        // A zero ending a name ("node0") is a digit, whose oval a bitmap font draws narrow at the
        // top and bottom: no O.
        const QStringList nodeLines{QStringLiteral("NUMA node0 CPU(s):       0-7"),
                                    QStringLiteral("NUMA node1 CPU(s):       8-15"),
                                    QStringLiteral("ata0 and sda0, dev0 up")};
        const QStringList nodes{QStringLiteral("node0"), QStringLiteral("ata0"), QStringLiteral("sda0"),
                                QStringLiteral("dev0")};
        QTest::newRow("zeros, 6x13, dark") << terminal(QStringLiteral("6x13"), {}, 0, true) << nodeLines << nodes;
        QTest::newRow("zeros, 7x14") << terminal(QStringLiteral("7x14"), {}, 0, false) << nodeLines << nodes;
        QTest::newRow("zeros, 9x15") << terminal(QStringLiteral("9x15"), {}, 0, false) << nodeLines << nodes;
        QTest::newRow("zeros, 8x13, dark") << terminal(QStringLiteral("8x13"), {}, 0, true) << nodeLines << nodes;

        // A listing's file mode starts with the dash of a plain file, right after the window's
        // border: a smoothed face draws it as a faint short bar, which the model leaves out before
        // "r--".
        QTest::newRow("modes, DejaVu Sans Mono 12")
            << terminal({}, QStringLiteral("DejaVu Sans Mono"), 12, false) << modeLines() << kModes;
        QTest::newRow("modes, DejaVu Sans Mono 10, dark")
            << terminal({}, QStringLiteral("DejaVu Sans Mono"), 10, true) << modeLines() << kModes;
        QTest::newRow("modes, Liberation Mono 10")
            << terminal({}, QStringLiteral("Liberation Mono"), 10, false) << modeLines() << kModes;
    }
    // Marks of listings and code that the model takes for letters or leaves out.
    void marksOfListingsAreRead()
    {
        QFETCH(Terminal, shown);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, pieces);
        shown = showing(shown, QStringLiteral("listing"), 90, int(lines.size()) + 1, lines);
        QVERIFY2(m_desktop->showTerminal(shown), qPrintable(m_desktop->errorString()));
        const OcrResult result = OcrEngine::instance()->recognize(m_desktop->grab());
        QVERIFY2(result.ready && result.error.isEmpty(), qPrintable(result.error));
        const QStringList read = textsOf(result.lines);
        const QString joined = read.join(QLatin1Char('\n'));
        if (QLatin1String(QTest::currentDataTag()).startsWith(QLatin1String("tildes, 8x16")))
            QEXPECT_FAIL("", "8x16's listing of versions reads its tildes as nothing and its u1 as ul", Abort);
        QStringList missing;
        for (const QString& piece : pieces) {
            if (!(lines.contains(piece) ? read.contains(piece) : joined.contains(piece)))
                missing << piece;
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1String(", ")) + QStringLiteral(" not in:\n") + joined));
    }

    void modesReadThroughTheWindowsFrame_data()
    {
        QTest::addColumn<Terminal>("shown");
        // The smoothed faces at 10 and 12 points, 7x14 and 8x16 are held out of tuning.
        for (const QString& face : {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono")}) {
            for (const double points : {9.0, 10.0, 11.0, 12.0}) {
                for (const bool dark : {false, true}) {
                    QTest::addRow("%s %g, %s", qPrintable(face), points, dark ? "dark" : "light")
                        << terminal({}, face, points, dark);
                }
            }
        }
        for (const QString& core : {QStringLiteral("6x13"), QStringLiteral("9x15"), QStringLiteral("7x14"), QStringLiteral("8x16")}) {
            for (const bool dark : {false, true})
                QTest::addRow("%s, %s", qPrintable(core), dark ? "dark" : "light") << terminal(core, {}, 0, dark);
        }
    }
    // A capture of the window knows it by its frame, a pixel of border before the text: the dash
    // of a file's mode, right after that border, is read with room before it as any line's start.
    void modesReadThroughTheWindowsFrame()
    {
        QFETCH(Terminal, shown);
        const QStringList lines = modeLines()
            << kModes[0] + QStringLiteral(" 1 root root   5173 Jan 15  2023 10x20-ISO8859-11.pcf.gz")
            << kModes[1] + QStringLiteral(" 2 root root   4096 Dec  1 09:30 bin");
        shown = showing(shown, QStringLiteral("listing"), 80, int(lines.size()) + 1, lines);
        QVERIFY2(m_desktop->showTerminal(shown), qPrintable(m_desktop->errorString()));
        const QRect frame = m_desktop->windows().first().frame;
        const OcrResult result = OcrEngine::instance()->recognize(m_desktop->grab(frame), {QRect(QPoint(0, 0), frame.size())});
        QVERIFY2(result.ready && result.error.isEmpty(), qPrintable(result.error));
        // Each mode's reading starts with its dash ("rw-r--r--" has lost it); the run of dashes
        // of "-rw-------" is not looked at here.
        const QStringList read = textsOf(result.lines);
        static const QRegularExpression modeStart(QStringLiteral("^-? ?[rR][wWx-]"));
        qsizetype modesRead = 0;
        for (const QString& text : read) {
            if (!modeStart.match(text).hasMatch())
                continue;
            QVERIFY2(text.startsWith(QLatin1Char('-')), qPrintable(read.join(QLatin1Char('\n'))));
            ++modesRead;
        }
        QCOMPARE(modesRead, lines.size());
    }

    void codeMarksReadAsTheyStand_data()
    {
        QTest::addColumn<Terminal>("shown");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("checked"); // the lines that must read as shown
        // Marks of code and of a terminal's tools that change what a line says when misread: a
        // diff's leading - and +, a hex number's zeros, a lone zero, braces, bars, a per cent
        // sign, a size's unit. The diff's header lines show what such a screen holds.
        const QStringList tunedOn{QStringLiteral("--- a/flags.c"),
                                  QStringLiteral("+++ b/flags.c"),
                                  QStringLiteral("@@ -1,5 +1,5 @@"),
                                  QStringLiteral(" int flags = 0x0F;"),
                                  QStringLiteral("-int mask = 0;"),
                                  QStringLiteral("+int mask = 0x1F;"),
                                  QStringLiteral(" if (a || b) {"),
                                  QStringLiteral("-    return 0;"),
                                  QStringLiteral("+    return 1;"),
                                  QStringLiteral(" }"),
                                  QStringLiteral("%Cpu(s):  2.5 us,  0.8 sy"),
                                  QStringLiteral("root   812  12.8g  S  kworker/0:1"),
                                  QStringLiteral("+    keep = ~keep & 0x3C;")};
        const QStringList heldOut{QStringLiteral("--- old/main.cpp"),
                                  QStringLiteral("+++ new/main.cpp"),
                                  QStringLiteral("@@ -8,4 +8,4 @@"),
                                  QStringLiteral("-    level = 0;"),
                                  QStringLiteral("+    level = 0xA0;"),
                                  QStringLiteral(" while (p || q) {"),
                                  QStringLiteral("-        x = 0x0B;"),
                                  QStringLiteral("+        x = 7;"),
                                  QStringLiteral("     }"),
                                  QStringLiteral("%MEM %CPU 0.4 1.2"),
                                  QStringLiteral("+    drop = ~drop | 0x0C;")};
        // Not yet read as shown in every font: a process's line. A block's braces, at its head's
        // end and alone in its row at its end, a diff's file and hunk header lines and its marks
        // before indented lines are read in every font but those notYet names.
        const QStringList tunedOnChecked{tunedOn[0], tunedOn[1], tunedOn[2], tunedOn[3], tunedOn[4],
                                         tunedOn[5], tunedOn[6], tunedOn[7], tunedOn[8], tunedOn[9],
                                         tunedOn[10], tunedOn[12]};
        const QStringList heldOutChecked{heldOut[0], heldOut[1], heldOut[2], heldOut[3], heldOut[4], heldOut[5],
                                         heldOut[6], heldOut[7], heldOut[8], heldOut[9], heldOut[10]};
        // A 6x13 header's space after its marks left out, a small x read as a multiplication
        // sign or a capital, and a tilde's plus before indented code read as an arrow or its 0 as O.
        const QMap<QString, QStringList> notYet{
            {QStringLiteral("6x13, tuned on"), {tunedOn[0]}},
            {QStringLiteral("9x15, held out"), {heldOut[6]}},
            {QStringLiteral("10x20, held out"), {heldOut[10]}},
            {QStringLiteral("Liberation Mono, held out"), {heldOut[6]}},
        };
        const struct {
            const char* name;
            Terminal tuned;
            Terminal held;
        } fonts[] = {
            {"6x13", terminal(QStringLiteral("6x13"), {}, 0, false), terminal(QStringLiteral("6x13"), {}, 0, false)},
            {"7x14", terminal(QStringLiteral("7x14"), {}, 0, false), terminal(QStringLiteral("7x14"), {}, 0, false)},
            {"8x13", terminal(QStringLiteral("8x13"), {}, 0, false), terminal(QStringLiteral("8x13"), {}, 0, false)},
            {"9x15", terminal(QStringLiteral("9x15"), {}, 0, false), terminal(QStringLiteral("9x15"), {}, 0, false)},
            {"10x20", terminal(QStringLiteral("10x20"), {}, 0, false), terminal(QStringLiteral("10x20"), {}, 0, false)},
            {"DejaVu Sans Mono", terminal({}, QStringLiteral("DejaVu Sans Mono"), 10, false),
             terminal({}, QStringLiteral("DejaVu Sans Mono"), 12, false)},
            {"Liberation Mono", terminal({}, QStringLiteral("Liberation Mono"), 9, false),
             terminal({}, QStringLiteral("Liberation Mono"), 11, false)},
        };
        for (const auto& font : fonts) {
            for (const bool dark : {false, true}) {
                for (const bool held : {false, true}) {
                    Terminal t = held ? font.held : font.tuned;
                    t.reverse = dark;
                    const QString name = QStringLiteral("%1%2, %3")
                                             .arg(QLatin1String(font.name), QLatin1String(dark ? ", dark" : ""),
                                                  QLatin1String(held ? "held out" : "tuned on"));
                    QStringList checked = held ? heldOutChecked : tunedOnChecked;
                    for (const QString& line : notYet.value(name))
                        checked.removeOne(line);
                    QTest::newRow(qPrintable(name)) << t << (held ? heldOut : tunedOn) << checked;
                }
            }
        }
    }
    // Each checked line read as it stands over its row, runs of spaces as one.
    void codeMarksReadAsTheyStand()
    {
        QFETCH(Terminal, shown);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, checked);
        const QStringList wrong = linesMisread(shown, lines, checked);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }

    void smallFacesReadTheirMarks_data()
    {
        QTest::addColumn<Terminal>("shown");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("checked"); // the lines that must read as shown
        // The marks of C that the smallest faces draw in a cell or two of pixels: an asterisk as
        // high as an x, a semicolon's dot as a small cross, a per cent sign's rings and slash
        // within a digit's cell, a tilde as a wave of three or four rows. Each font reads them as
        // they stand, and a diff of such code keeps its hunk's header and its lines' leading marks.
        const QStringList tunedOn{QStringLiteral("static int count(const char *s, int n) {"),
                                  QStringLiteral("    int total = 0;"),
                                  QStringLiteral("    share = n * 100 / all; /* 25% */"),
                                  QStringLiteral("    mask = ~mask & 0xFF;"),
                                  QStringLiteral("@@ -1,3 +1,4 @@"),
                                  QStringLiteral("+flags = ~flags & 0xFF00;")};
        const QStringList heldOut{QStringLiteral("void copy(char *dst, const char *src) {"),
                                  QStringLiteral("    long used = 0;"),
                                  QStringLiteral("    rate = hits * 10 / runs; /* 12.5% */"),
                                  QStringLiteral("    bits = ~bits | 0x0F;"),
                                  QStringLiteral("@@ -2,6 +2,7 @@"),
                                  QStringLiteral("+mode = ~mode | 0x0A00;")};
        // Not yet read as shown: 6x10's short line boxed as wide as the next one, its "int" read
        // as "lnt" and a hex number's zero left out or, light on dark, read as O; 6x13's slash
        // read as a 7; the bold face's asterisks and its m; 8x16's and 10x20's marks at a line's
        // end and their asterisks; a hex number's leading zero left out or its x read as a
        // capital beside a zero cut off ("0XF"); an & read as an alpha.
        const QMap<QString, QStringList> notYet{
            {QStringLiteral("6x10, tuned on"), {tunedOn[5]}},
            {QStringLiteral("6x10, dark, tuned on"), {tunedOn[1], tunedOn[5]}},
            {QStringLiteral("6x13, dark, tuned on"), {tunedOn[2]}},
            {QStringLiteral("8x13, dark, tuned on"), {tunedOn[5]}},
            {QStringLiteral("6x13bold, held out"), {heldOut[0], heldOut[2], heldOut[5]}},
            {QStringLiteral("6x13bold, dark, held out"), {heldOut[0], heldOut[2], heldOut[5]}},
            {QStringLiteral("6x12, dark, held out"), {heldOut[5]}},
            {QStringLiteral("10x20, held out"), {heldOut[2]}},
            {QStringLiteral("10x20, dark, held out"), {heldOut[2]}},
            {QStringLiteral("Liberation Mono 10, held out"), {heldOut[3]}},
            {QStringLiteral("Liberation Mono 12, dark, held out"), {heldOut[3]}},
        };
        const QList<std::pair<const char*, Terminal>> tuned = tunedFaces();
        // The bold face too: its marks are drawn as small as 6x13's.
        const QList<std::pair<const char*, Terminal>> held =
            QList<std::pair<const char*, Terminal>>{{"6x13bold", terminal(QStringLiteral("6x13bold"), {}, 0, false)}}
            + heldOutFaces();
        for (const bool isHeld : {false, true}) {
            for (const auto& [name, font] : isHeld ? held : tuned) {
                for (const bool dark : {false, true}) {
                    Terminal t = font;
                    t.reverse = dark;
                    const QString row = QStringLiteral("%1%2, %3")
                                            .arg(QLatin1String(name), QLatin1String(dark ? ", dark" : ""),
                                                 QLatin1String(isHeld ? "held out" : "tuned on"));
                    const QStringList& lines = isHeld ? heldOut : tunedOn;
                    QStringList checked = lines;
                    for (const QString& line : notYet.value(row))
                        checked.removeOne(line);
                    QTest::newRow(qPrintable(row)) << t << lines << checked;
                }
            }
        }
    }

    void smallFacesReadTheirMarks()
    {
        QFETCH(Terminal, shown);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, checked);
        const QStringList wrong = linesMisread(shown, lines, checked);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }

    void hunkHeadersReadTheirAtSigns_data()
    {
        addColumnsOverFaces();
        // A diff's hunk headers, whose at signs the model reads as zeros, per cent signs or Qs or
        // leaves out: with one range or two, a line's count or none, short and long numbers, and
        // the function the hunk is in after them.
        const QStringList tunedOn{QStringLiteral("@@ -1,7 +1,8 @@"), QStringLiteral("@@ -12,6 +13,9 @@ int main"),
                                  QStringLiteral("@@ -40 +41,2 @@"), QStringLiteral("@@ -100,4 +102,5 @@")};
        const QStringList heldOut{QStringLiteral("@@ -3,5 +3,6 @@"), QStringLiteral("@@ -21,8 +22,7 @@ def run"),
                                  QStringLiteral("@@ -9 +9 @@"), QStringLiteral("@@ -250,3 +251,3 @@")};
        // Not yet read as shown: a pair the detector leaves out of the line's box or cuts at its
        // left edge, 8x16's and 7x14's one-digit or comma ranges read with their @@ as zeros or a
        // CJK glyph, a smoothed face's space before or after a pair, or a pair it leaves out
        // beside a range of one digit.
        const QMap<QString, QStringList> notYet{
            {QStringLiteral("Liberation Mono 9, screen, tuned on"), {tunedOn[0]}},
            {QStringLiteral("Liberation Mono 9, window, tuned on"), {tunedOn[1]}},
            {QStringLiteral("Liberation Mono 9, dark, window, tuned on"), {tunedOn[1], tunedOn[2]}},
            {QStringLiteral("Liberation Mono 11, dark, screen, tuned on"), {tunedOn[2]}},
            {QStringLiteral("7x14, screen, held out"), {heldOut[2]}},
            {QStringLiteral("7x14, dark, window, held out"), {heldOut[2]}},
            {QStringLiteral("8x16, window, held out"), {heldOut[0]}},
            {QStringLiteral("8x16, dark, window, held out"), {heldOut[0]}},
            {QStringLiteral("DejaVu Sans Mono 10, window, held out"), {heldOut[2]}},
            {QStringLiteral("DejaVu Sans Mono 10, dark, screen, held out"), {heldOut[0]}},
            {QStringLiteral("DejaVu Sans Mono 10, dark, window, held out"), {heldOut[2]}},
            {QStringLiteral("DejaVu Sans Mono 12, window, held out"), {heldOut[2]}},
            {QStringLiteral("DejaVu Sans Mono 12, dark, screen, held out"), {heldOut[1]}},
            {QStringLiteral("DejaVu Sans Mono 12, dark, window, held out"), {heldOut[2]}},
            {QStringLiteral("Liberation Mono 10, window, held out"), {heldOut[2]}},
            {QStringLiteral("Liberation Mono 10, dark, window, held out"), {heldOut[3]}},
            {QStringLiteral("Liberation Mono 12, dark, window, held out"), {heldOut[2]}},
        };
        addRowsOverFaces(tunedOn, heldOut, notYet);
    }

    void hunkHeadersReadTheirAtSigns() { checkLinesReadOverRows(); }

    // Words of one glyph between spaces, which the model reads alone badly or leaves out: a
    // comparison's 0, a free list's lone 0 and 1 in their columns, a numbered listing's lone
    // brace after its number, a conditional's lone digits and marks; tuned on or held out.
    static QStringList loneGlyphLines(bool held)
    {
        if (held)
            return {QStringLiteral("if (n == 0 && q != NULL) return 1;"),
                    QStringLiteral("bool done = (bits | mask) != 0;"),
                    QStringLiteral("udev    3.9G     0  3.9G   0% /dev"),
                    QStringLiteral("Mem:       7821     0   7821"),
                    QStringLiteral("    14  {"),
                    QStringLiteral("    17  ]"),
                    QStringLiteral("x = y ? 0 : 1;")};
        return {QStringLiteral("if (len == 0 || p == NULL) return -1;"),
                QStringLiteral("int ok = (sum & mod) == 0;"),
                QStringLiteral("tmpfs   798M     0  798M   0% /run/user"),
                QStringLiteral("Swap:      2047     1   2046"),
                QStringLiteral("     6  {"),
                QStringLiteral("     9  }"),
                QStringLiteral("a = b ? 1 : 0;")};
    }

    void loneGlyphsBetweenSpacesAreRead_data()
    {
        addColumnsOverFaces();
        const QStringList tunedOn = loneGlyphLines(false);
        const QStringList heldOut = loneGlyphLines(true);
        // Not yet read as shown: a numbered line's lone brace or bracket, whose narrow box the
        // detector drops or cuts or whose glyph the model takes for a digit; a lone 0 or 1 in a
        // column the model leaves out or reads as a letter; a "||" after a lone 0 read as an arrow
        // or "|l"; the marks of "? 1 : 0" run together or the ? read as a 2.
        const QMap<QString, QStringList> notYet{
            {QStringLiteral("6x10, screen, tuned on"), {tunedOn[4], tunedOn[5], tunedOn[6]}},
            {QStringLiteral("6x10, window, tuned on"), {tunedOn[0], tunedOn[2], tunedOn[6]}},
            {QStringLiteral("6x10, dark, screen, tuned on"), {tunedOn[4], tunedOn[5], tunedOn[6]}},
            {QStringLiteral("6x10, dark, window, tuned on"), {tunedOn[3], tunedOn[4], tunedOn[5], tunedOn[6]}},
            {QStringLiteral("6x13, screen, tuned on"), {tunedOn[4]}},
            {QStringLiteral("6x13, window, tuned on"), {tunedOn[0], tunedOn[4]}},
            {QStringLiteral("6x13, dark, screen, tuned on"), {tunedOn[4], tunedOn[5], tunedOn[6]}},
            {QStringLiteral("6x13, dark, window, tuned on"), {tunedOn[5]}},
            {QStringLiteral("7x13, screen, tuned on"), {tunedOn[4], tunedOn[5]}},
            {QStringLiteral("7x13, window, tuned on"), {tunedOn[2], tunedOn[4]}},
            {QStringLiteral("7x13, dark, window, tuned on"), {tunedOn[4], tunedOn[5]}},
            {QStringLiteral("9x15, screen, tuned on"), {tunedOn[4], tunedOn[6]}},
            {QStringLiteral("9x15, window, tuned on"), {tunedOn[0], tunedOn[5], tunedOn[6]}},
            {QStringLiteral("9x15, dark, screen, tuned on"), {tunedOn[4], tunedOn[6]}},
            {QStringLiteral("9x15, dark, window, tuned on"), {tunedOn[0], tunedOn[5], tunedOn[6]}},
            {QStringLiteral("DejaVu Sans Mono 9, window, tuned on"), {tunedOn[4], tunedOn[5]}},
            {QStringLiteral("DejaVu Sans Mono 9, dark, screen, tuned on"), {tunedOn[0], tunedOn[2], tunedOn[3], tunedOn[6]}},
            {QStringLiteral("DejaVu Sans Mono 9, dark, window, tuned on"), {tunedOn[0], tunedOn[2], tunedOn[4], tunedOn[5], tunedOn[6]}},
            {QStringLiteral("DejaVu Sans Mono 11, screen, tuned on"), {tunedOn[6]}},
            {QStringLiteral("DejaVu Sans Mono 11, window, tuned on"), {tunedOn[2]}},
            {QStringLiteral("DejaVu Sans Mono 11, dark, screen, tuned on"), {tunedOn[6]}},
            {QStringLiteral("DejaVu Sans Mono 11, dark, window, tuned on"), {tunedOn[4], tunedOn[5]}},
            {QStringLiteral("Liberation Mono 9, screen, tuned on"), {tunedOn[1]}},
            {QStringLiteral("Liberation Mono 9, window, tuned on"), {tunedOn[5]}},
            {QStringLiteral("Liberation Mono 9, dark, screen, tuned on"), {tunedOn[2], tunedOn[4], tunedOn[5]}},
            {QStringLiteral("Liberation Mono 9, dark, window, tuned on"), {tunedOn[0], tunedOn[2], tunedOn[5], tunedOn[6]}},
            {QStringLiteral("Liberation Mono 11, screen, tuned on"), {tunedOn[4]}},
            {QStringLiteral("Liberation Mono 11, dark, window, tuned on"), {tunedOn[4], tunedOn[5]}},
            {QStringLiteral("6x12, screen, held out"), {heldOut[6]}},
            {QStringLiteral("6x12, window, held out"), {heldOut[5]}},
            {QStringLiteral("6x12, dark, window, held out"), {heldOut[5]}},
            {QStringLiteral("7x14, window, held out"), {heldOut[0], heldOut[3], heldOut[4], heldOut[5], heldOut[6]}},
            {QStringLiteral("7x14, dark, screen, held out"), {heldOut[5], heldOut[6]}},
            {QStringLiteral("7x14, dark, window, held out"), {heldOut[0], heldOut[3], heldOut[4], heldOut[5], heldOut[6]}},
            {QStringLiteral("8x16, screen, held out"), {heldOut[1], heldOut[4], heldOut[5], heldOut[6]}},
            {QStringLiteral("8x16, window, held out"), {heldOut[1], heldOut[5]}},
            {QStringLiteral("8x16, dark, screen, held out"), {heldOut[0], heldOut[1], heldOut[3], heldOut[4], heldOut[5], heldOut[6]}},
            {QStringLiteral("8x16, dark, window, held out"), {heldOut[1], heldOut[4], heldOut[5], heldOut[6]}},
            {QStringLiteral("10x20, screen, held out"), {heldOut[6]}},
            {QStringLiteral("10x20, window, held out"), {heldOut[5], heldOut[6]}},
            {QStringLiteral("10x20, dark, screen, held out"), {heldOut[6]}},
            {QStringLiteral("10x20, dark, window, held out"), {heldOut[5], heldOut[6]}},
            {QStringLiteral("DejaVu Sans Mono 10, screen, held out"), {heldOut[5]}},
            {QStringLiteral("DejaVu Sans Mono 10, window, held out"), {heldOut[5]}},
            {QStringLiteral("DejaVu Sans Mono 10, dark, window, held out"), {heldOut[2], heldOut[5]}},
            {QStringLiteral("DejaVu Sans Mono 12, screen, held out"), {heldOut[6]}},
            {QStringLiteral("DejaVu Sans Mono 12, window, held out"), {heldOut[3]}},
            {QStringLiteral("DejaVu Sans Mono 12, dark, screen, held out"), {heldOut[5]}},
            {QStringLiteral("DejaVu Sans Mono 12, dark, window, held out"), {heldOut[3], heldOut[5], heldOut[6]}},
            {QStringLiteral("Liberation Mono 10, screen, held out"), {heldOut[0], heldOut[1], heldOut[5]}},
            {QStringLiteral("Liberation Mono 10, window, held out"), {heldOut[1], heldOut[5]}},
            {QStringLiteral("Liberation Mono 10, dark, screen, held out"), {heldOut[2], heldOut[5]}},
            {QStringLiteral("Liberation Mono 10, dark, window, held out"), {heldOut[1], heldOut[2], heldOut[3], heldOut[5]}},
            {QStringLiteral("Liberation Mono 12, screen, held out"), {heldOut[3]}},
            {QStringLiteral("Liberation Mono 12, window, held out"), {heldOut[3], heldOut[5]}},
            {QStringLiteral("Liberation Mono 12, dark, screen, held out"), {heldOut[2], heldOut[3], heldOut[6]}},
            {QStringLiteral("Liberation Mono 12, dark, window, held out"), {heldOut[3], heldOut[4], heldOut[5]}},
        };
        addRowsOverFaces(tunedOn, heldOut, notYet);
    }

    void zerosAndOsOfCodeReadAsShown_data()
    {
        addColumnsOverFaces();
        // Zeros the model reads as an o, an O or a sign of another script where letters stand
        // beside them: a hex literal's, a complement's "~0u", a name's last; and the Os and os of
        // words beside them that stay letters. A listing's size and date show how the face draws
        // its numbers' zeros.
        const QStringList tunedOn{QStringLiteral("-rw-r--r-- 1 root root 7048 Apr 25  2017 CC0-1.0"),
                                  QStringLiteral("uint32_t sum = ~0u, mod = 0x0F;"),
                                  QStringLiteral("flags = ~flags & 0xFF00;"),
                                  QStringLiteral("$ lscpu | grep node0"),
                                  QStringLiteral("Oct foo: COM1 OK")};
        const QStringList heldOut{QStringLiteral("-rw-r--r-- 1 root root 5092 Jan 10  2020 CC0-1.0"),
                                  QStringLiteral("keep = ~0u & 0x0A0;"),
                                  QStringLiteral("bits = ~bits | 0x00F0;"),
                                  QStringLiteral("$ numactl --cpunodebind node0"),
                                  QStringLiteral("boot OK: COM2 Oct 10")};
        // Not yet read as shown: CC0's capitals read small beside its zero ("cc0"), a zero read as
        // a d or a Q ("noded", "~Qu") or a bitmap O after a tilde, a tilde or an ampersand lost,
        // a zero doubled, a dollar sign read as an s, a capital O read as D or o, and the 6x10
        // dark window whose capture reads no line.
        const QMap<QString, QStringList> notYet{
            {QStringLiteral("6x10, dark, screen, tuned on"), {tunedOn[0]}},
            {QStringLiteral("6x10, dark, window, tuned on"), {tunedOn[0], tunedOn[1], tunedOn[2], tunedOn[3], tunedOn[4]}},
            {QStringLiteral("6x13, dark, screen, tuned on"), {tunedOn[2]}},
            {QStringLiteral("8x13, window, tuned on"), {tunedOn[2]}},
            {QStringLiteral("9x15, screen, tuned on"), {tunedOn[4]}},
            {QStringLiteral("DejaVu Sans Mono 11, window, tuned on"), {tunedOn[0]}},
            {QStringLiteral("DejaVu Sans Mono 11, dark, screen, tuned on"), {tunedOn[1], tunedOn[3]}},
            {QStringLiteral("DejaVu Sans Mono 11, dark, window, tuned on"), {tunedOn[0], tunedOn[3]}},
            {QStringLiteral("Liberation Mono 9, screen, tuned on"), {tunedOn[3]}},
            {QStringLiteral("Liberation Mono 9, window, tuned on"), {tunedOn[3]}},
            {QStringLiteral("Liberation Mono 9, dark, screen, tuned on"), {tunedOn[3]}},
            {QStringLiteral("Liberation Mono 9, dark, window, tuned on"), {tunedOn[3]}},
            {QStringLiteral("Liberation Mono 11, screen, tuned on"), {tunedOn[0]}},
            {QStringLiteral("Liberation Mono 11, window, tuned on"), {tunedOn[0], tunedOn[3]}},
            {QStringLiteral("Liberation Mono 11, dark, screen, tuned on"), {tunedOn[3]}},
            {QStringLiteral("Liberation Mono 11, dark, window, tuned on"), {tunedOn[0]}},
            {QStringLiteral("6x12, screen, held out"), {heldOut[0], heldOut[1], heldOut[3]}},
            {QStringLiteral("6x12, window, held out"), {heldOut[0], heldOut[1], heldOut[4]}},
            {QStringLiteral("6x12, dark, screen, held out"), {heldOut[0], heldOut[1], heldOut[3], heldOut[4]}},
            {QStringLiteral("6x12, dark, window, held out"), {heldOut[0], heldOut[1], heldOut[3], heldOut[4]}},
            {QStringLiteral("7x14, screen, held out"), {heldOut[2]}},
            {QStringLiteral("7x14, dark, screen, held out"), {heldOut[2]}},
            {QStringLiteral("8x16, dark, window, held out"), {heldOut[4]}},
            {QStringLiteral("DejaVu Sans Mono 10, screen, held out"), {heldOut[0], heldOut[2]}},
            {QStringLiteral("DejaVu Sans Mono 10, window, held out"), {heldOut[0]}},
            {QStringLiteral("DejaVu Sans Mono 10, dark, screen, held out"), {heldOut[4]}},
            {QStringLiteral("DejaVu Sans Mono 10, dark, window, held out"), {heldOut[0], heldOut[1]}},
            {QStringLiteral("DejaVu Sans Mono 12, window, held out"), {heldOut[0]}},
            {QStringLiteral("DejaVu Sans Mono 12, dark, window, held out"), {heldOut[2]}},
            {QStringLiteral("Liberation Mono 10, window, held out"), {heldOut[0]}},
            {QStringLiteral("Liberation Mono 10, dark, screen, held out"), {heldOut[3]}},
            {QStringLiteral("Liberation Mono 10, dark, window, held out"), {heldOut[0]}},
            {QStringLiteral("Liberation Mono 12, window, held out"), {heldOut[0]}},
        };
        addRowsOverFaces(tunedOn, heldOut, notYet);
    }

private:
    // The lines of loneGlyphsBetweenSpacesAreRead a row still reads with a lone letter, digit or
    // bracket of the model's own that the line does not hold: "? 1" read "2 1", a column's 0 read
    // "Q", a brace read "1".
    static QMap<QString, QStringList> loneGlyphsMisreadYet()
    {
        const QStringList tunedOn = loneGlyphLines(false);
        const QStringList heldOut = loneGlyphLines(true);
        return {
            {QStringLiteral("7x13, screen, tuned on"), {tunedOn[5]}},
            {QStringLiteral("7x13, window, tuned on"), {tunedOn[2], tunedOn[4]}},
            {QStringLiteral("9x15, screen, tuned on"), {tunedOn[6]}},
            {QStringLiteral("9x15, window, tuned on"), {tunedOn[5], tunedOn[6]}},
            {QStringLiteral("9x15, dark, screen, tuned on"), {tunedOn[6]}},
            {QStringLiteral("9x15, dark, window, tuned on"), {tunedOn[5], tunedOn[6]}},
            {QStringLiteral("DejaVu Sans Mono 9, dark, screen, tuned on"), {tunedOn[2]}},
            {QStringLiteral("DejaVu Sans Mono 9, dark, window, tuned on"), {tunedOn[6]}},
            {QStringLiteral("DejaVu Sans Mono 11, window, tuned on"), {tunedOn[2]}},
            {QStringLiteral("Liberation Mono 9, dark, window, tuned on"), {tunedOn[0]}},
            {QStringLiteral("6x12, screen, held out"), {heldOut[6]}},
            {QStringLiteral("7x14, window, held out"), {heldOut[0]}},
            {QStringLiteral("7x14, dark, screen, held out"), {heldOut[6]}},
            {QStringLiteral("7x14, dark, window, held out"), {heldOut[0], heldOut[6]}},
            {QStringLiteral("8x16, screen, held out"), {heldOut[4], heldOut[6]}},
            {QStringLiteral("8x16, dark, screen, held out"), {heldOut[6]}},
            {QStringLiteral("8x16, dark, window, held out"), {heldOut[4]}},
            {QStringLiteral("10x20, screen, held out"), {heldOut[6]}},
            {QStringLiteral("10x20, window, held out"), {heldOut[6]}},
            {QStringLiteral("10x20, dark, screen, held out"), {heldOut[6]}},
            {QStringLiteral("DejaVu Sans Mono 10, screen, held out"), {heldOut[5]}},
            {QStringLiteral("DejaVu Sans Mono 10, window, held out"), {heldOut[5]}},
            {QStringLiteral("DejaVu Sans Mono 12, dark, screen, held out"), {heldOut[5]}},
            {QStringLiteral("DejaVu Sans Mono 12, dark, window, held out"), {heldOut[6]}},
            {QStringLiteral("Liberation Mono 10, screen, held out"), {heldOut[0]}},
            {QStringLiteral("Liberation Mono 10, dark, window, held out"), {heldOut[2]}},
            {QStringLiteral("Liberation Mono 12, window, held out"), {heldOut[5]}},
        };
    }

    // Whether a shown line is one of the texts, indents aside.
    static bool among(const QStringList& texts, const QString& line)
    {
        return std::any_of(texts.begin(), texts.end(), [&line](const QString& t) { return t.trimmed() == line.trimmed(); });
    }

    // Whether the text read over a line holds no lone letter, digit or bracket that the line does
    // not: a glyph left out is a loss, one read for another changes what the line says.
    static bool readsNoGlyphOfItsOwn(const QString& line, const QString& read)
    {
        auto loneGlyphs = [](const QString& text) {
            QStringList lone = text.simplified().split(QLatin1Char(' '));
            lone.removeIf([](const QString& word) {
                return word.size() != 1 || !(word.at(0).isLetterOrNumber() || QStringLiteral("{}[]()").contains(word));
            });
            return lone;
        };
        QStringList own = loneGlyphs(line);
        for (const QString& glyph : loneGlyphs(read)) {
            if (!own.removeOne(glyph))
                return false;
        }
        return true;
    }

private slots:

    // The checked lines read as shown; every line, checked or not, reads no lone letter, digit or
    // bracket that is not one of its own: a glyph left out is a loss, one read for another changes
    // what it says.
    void loneGlyphsBetweenSpacesAreRead()
    {
        QFETCH(Terminal, shown);
        QFETCH(bool, window);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, checked);
        const QStringList misreadYet = loneGlyphsMisreadYet().value(QString::fromLatin1(QTest::currentDataTag()));
        const QStringList wrong = linesMisread(shown, lines, lines, window, [&](const QString& line, const QString& read) {
            if (among(checked, line))
                return read == OcrTextScore::collapseSpaces(line);
            return among(misreadYet, line) || readsNoGlyphOfItsOwn(line, read);
        });
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }

    void zerosAndOsOfCodeReadAsShown() { checkLinesReadOverRows(); }

    // A block's lone zeros and braces: a value's and a comparison's 0, a return's, a lone brace
    // or "};" on a line of its own, indented or not, and the lone 0 of a disk table's and a
    // process table's column; tuned on or held out.
    static QStringList blockZeroAndBraceLines(bool held)
    {
        if (held)
            return {QStringLiteral("long sum = 0;"),
                    QStringLiteral("if (k == 0 || done) {"),
                    QStringLiteral("        return 0;"),
                    QStringLiteral("}"),
                    QStringLiteral("        {"),
                    QStringLiteral("    };"),
                    QStringLiteral("run      32M     0   32M   0% /run/lock"),
                    QStringLiteral("  118 root      20   0    9310   4112 S")};
        return {QStringLiteral("int total = 0;"),
                QStringLiteral("while (n == 0 || busy) {"),
                QStringLiteral("    return 0;"),
                QStringLiteral("    }"),
                QStringLiteral("{"),
                QStringLiteral("};"),
                QStringLiteral("shm      64M     0   64M   0% /dev/shm"),
                QStringLiteral("  731 root      20   0    7712   3020 S")};
    }

    void blockZerosAndBracesReadAsShown_data()
    {
        addColumnsOverFaces();
        QTest::addColumn<QStringList>("misreadYet");
        // Not yet read as shown (first), and read with a glyph the line does not hold (second): a
        // block's head's brace after a parenthesis left out in smoothed faces, the 0 before "||"
        // left out or the bars read "I1"; a disk table's lone 0 left out and its M read as 1;
        // a lone "{" or "};" the detector passes over; a word's space read as a stop, a capital
        // W, a semicolon read as a colon or lost beside its brace; 6x10's dark window's first lines cut.
        const QMap<QString, std::pair<QList<int>, QList<int>>> notYet{
            {QStringLiteral("8x16, dark, held out, screen"), {{5}, {}}},
            {QStringLiteral("DejaVu Sans Mono 9, dark, tuned on, screen"), {{7}, {}}},
            {QStringLiteral("6x10, dark, tuned on, window"), {{0, 1, 4, 6, 7}, {}}},
            {QStringLiteral("8x13, dark, tuned on, screen"), {{1}, {}}},
            {QStringLiteral("9x15, tuned on, screen"), {{0}, {}}},
            {QStringLiteral("DejaVu Sans Mono 11, tuned on, screen"), {{6, 7}, {}}},
            {QStringLiteral("DejaVu Sans Mono 11, dark, tuned on, window"), {{5}, {}}},
            {QStringLiteral("Liberation Mono 9, tuned on, window"), {{6}, {}}},
            {QStringLiteral("Liberation Mono 9, dark, tuned on, screen"), {{1, 7}, {}}},
            {QStringLiteral("Liberation Mono 11, dark, tuned on, window"), {{2, 4, 5, 7}, {}}},
            {QStringLiteral("7x14, held out, screen"), {{6}, {}}},
            {QStringLiteral("7x14, dark, held out, window"), {{6}, {}}},
            {QStringLiteral("8x16, held out, window"), {{0, 5}, {}}},
            {QStringLiteral("10x20, dark, held out, window"), {{5}, {5}}},
            {QStringLiteral("DejaVu Sans Mono 10, held out, window"), {{1}, {}}},
            {QStringLiteral("DejaVu Sans Mono 12, held out, screen"), {{1, 6}, {}}},
            {QStringLiteral("DejaVu Sans Mono 12, dark, held out, window"), {{1, 4, 5}, {}}},
            {QStringLiteral("Liberation Mono 10, held out, window"), {{1, 5, 6, 7}, {}}},
            {QStringLiteral("Liberation Mono 10, dark, held out, screen"), {{1, 6, 7}, {}}},
            {QStringLiteral("Liberation Mono 12, held out, screen"), {{1, 2}, {}}},
            {QStringLiteral("Liberation Mono 12, dark, held out, window"), {{1, 5, 6, 7}, {}}},
        };
        // Each face light and dark; the window's capture and the whole screen by turn, so that
        // either route meets light and dark faces.
        int turn = 0;
        for (const bool held : {false, true}) {
            const QStringList lines = blockZeroAndBraceLines(held);
            for (const auto& [font, face] : held ? heldOutFaces() : tunedFaces()) {
                for (const bool dark : {false, true}) {
                    Terminal t = face;
                    t.reverse = dark;
                    const bool window = (turn + int(dark)) % 2 == 1;
                    const QString name = faceRow(font, dark, held) + QLatin1String(window ? ", window" : ", screen");
                    const auto [unread, misread] = notYet.value(name);
                    QStringList checked = lines;
                    QStringList misreadYet;
                    for (const int i : unread)
                        checked.removeOne(lines[i]);
                    for (const int i : misread)
                        misreadYet << lines[i];
                    QTest::newRow(qPrintable(name)) << t << window << lines << checked << misreadYet;
                }
                ++turn;
            }
        }
    }
    // The checked lines read as shown; no line reads a theta, a circled digit or a lone glyph
    // that is not its own.
    void blockZerosAndBracesReadAsShown()
    {
        QFETCH(Terminal, shown);
        QFETCH(bool, window);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, checked);
        QFETCH(QStringList, misreadYet);
        const QStringList wrong = linesMisread(shown, lines, lines, window, [&](const QString& line, const QString& read) {
            if (among(checked, line))
                return read == OcrTextScore::collapseSpaces(line);
            // A theta or a circled digit in code is a zero the model was unsure of.
            const bool zeroLike = std::any_of(read.begin(), read.end(), [](QChar c) {
                const ushort u = c.unicode();
                return u == 0x03B8 || u == 0x0398 || u == 0x24EA || (u >= 0x2460 && u <= 0x2473);
            });
            return among(misreadYet, line) || (!zeroLike && readsNoGlyphOfItsOwn(line, read));
        });
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }

    void listingLinesReadAlikeThroughEitherCapture_data()
    {
        addColumnsOverFaces();
        // A listing's rows, whose sizes and dates start on the cell's first rows (a 5's bar): where
        // the detector takes several rows as one block, each row is cut from it a blank row beyond
        // its ink, and must keep those tops as a row the detector marked alone does. Checked: each
        // line's size and date.
        const QStringList tunedOn{QStringLiteral("-rw-r--r-- 1 root root 5125 Jan 15  2023 ISO8859-1.pcf.gz"),
                                  QStringLiteral("-rw-r--r-- 1 root root 5042 Jan 15  2023 ISO8859-10.pcf.gz"),
                                  QStringLiteral("-rw-r--r-- 1 root root 5173 Jan 15  2023 ISO8859-11.pcf.gz"),
                                  QStringLiteral("-rw-r--r-- 1 root root 5241 Jan 15  2023 ISO8859-13.pcf.gz"),
                                  QStringLiteral("-rw-r--r-- 1 root root 4940 Jan 15  2023 ISO8859-14.pcf.gz"),
                                  QStringLiteral("-rw-r--r-- 1 root root 5092 Jan 15  2023 ISO8859-15.pcf.gz")};
        const QStringList heldOut{QStringLiteral("-rw-r--r-- 1 root root 5028 Jan 15  2023 ISO8859-16.pcf.gz"),
                                  QStringLiteral("-rw-r--r-- 1 root root 4975 Jan 15  2023 ISO8859-2.pcf.gz"),
                                  QStringLiteral("-rw-r--r-- 1 root root 4858 Jan 15  2023 ISO8859-3.pcf.gz"),
                                  QStringLiteral("-rw-r--r-- 1 root root 5510 Feb  5  2023 KOI8-R.pcf.gz"),
                                  QStringLiteral("-rw-r--r-- 1 root root 6315 Feb  5  2023 JISX0201.pcf.gz"),
                                  QStringLiteral("-rw-r--r-- 1 root root 5905 Feb  5  2023 cursor.pcf.gz")};
        // Not yet read as shown: DejaVu Sans Mono 9's 5 read as a colon, light on dark.
        const QMap<QString, QStringList> notYet{
            {QStringLiteral("DejaVu Sans Mono 9, dark, window, tuned on"), {tunedOn[1]}},
        };
        addRowsOverFaces(tunedOn, heldOut, notYet);
    }

    void listingLinesReadAlikeThroughEitherCapture()
    {
        checkLinesReadOverRows([](const QString& line, const QString& read) {
            const QStringList fields = line.simplified().split(QLatin1Char(' '));
            return read.contains(fields.mid(4, 3).join(QLatin1Char(' ')));
        });
    }

    void stopsColonsAndChevronsReadAsTheyStand_data()
    {
        addColumnsOverFaces();
        // A traceback's and C's stops, colons, semicolons and angle brackets, which change what a
        // line says when one is read for another: a file's "run.py", a time's "33.000", a
        // statement's ";", a comparison's "<" and a module's "<module>".
        const QStringList tunedOn{QStringLiteral("Traceback (most recent call last):"),
                                  QStringLiteral("  File \"run.py\", line 12, in <module>"),
                                  QStringLiteral("    total = run(n); print(total)"),
                                  QStringLiteral("ValueError: took 33.000 s; limit 30.5"),
                                  QStringLiteral("    for (i = 0; n < 100; i++) {"),
                                  QStringLiteral("        sum += a[i]; done = i < n;")};
        const QStringList heldOut{QStringLiteral("Traceback (most recent call last):"),
                                  QStringLiteral("  File \"lib/app.py\", line 7, in <lambda>"),
                                  QStringLiteral("    rows = load(path); show(rows)"),
                                  QStringLiteral("TimeoutError: waited 12.500 s; retry 2"),
                                  QStringLiteral("    while (k < 64) { k = k + 2; }"),
                                  QStringLiteral("        if (m < 10) m = 4; else m = 0;")};
        // Not yet read as shown: spaces the model leaves out or puts in beside a mark ("(m< 10)",
        // "k=k+ 2", "i =0"); 6x10's semicolon read as an s and its bracket as l; a T read as I or
        // with a bar before it; smoothed faces' opening quote read curly; 7x14's quote read before
        // or after a parenthesis.
        const QMap<QString, QStringList> notYet{
            {QStringLiteral("6x10, screen, tuned on"), {tunedOn[5]}},
            {QStringLiteral("6x10, dark, screen, tuned on"), {tunedOn[0], tunedOn[5]}},
            {QStringLiteral("6x10, dark, window, tuned on"), {tunedOn[5]}},
            {QStringLiteral("8x13, dark, screen, tuned on"), {tunedOn[5]}},
            {QStringLiteral("9x15, dark, window, tuned on"), {tunedOn[5]}},
            {QStringLiteral("DejaVu Sans Mono 9, dark, screen, tuned on"), {tunedOn[1]}},
            {QStringLiteral("DejaVu Sans Mono 11, window, tuned on"), {tunedOn[2]}},
            {QStringLiteral("7x14, dark, screen, held out"), {heldOut[5]}},
            {QStringLiteral("7x14, dark, window, held out"), {heldOut[5]}},
            {QStringLiteral("8x16, window, held out"), {heldOut[0]}},
            {QStringLiteral("10x20, dark, window, held out"), {heldOut[0]}},
            {QStringLiteral("DejaVu Sans Mono 10, window, held out"), {heldOut[5]}},
            {QStringLiteral("DejaVu Sans Mono 10, dark, screen, held out"), {heldOut[1]}},
            {QStringLiteral("Liberation Mono 10, window, held out"), {heldOut[5]}},
            {QStringLiteral("Liberation Mono 10, dark, window, held out"), {heldOut[4]}},
        };
        addRowsOverFaces(tunedOn, heldOut, notYet);
    }

    void stopsColonsAndChevronsReadAsTheyStand() { checkLinesReadOverRows(); }

    void spacesBesideThinMarksAreKept_data()
    {
        QTest::addColumn<Terminal>("shown");
        QTest::addColumn<bool>("window");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("checked"); // the lines that must read as shown
        // A loop's comparison and a conditional's marks between digits, each a cell of its own
        // with a blank cell either side: the model's step for a thin mark falls in the blank
        // beside its glyph now and then, and it reads ";" full-width.
        const QStringList tunedOn{QStringLiteral("    for (int i = 0; i < 3; ++i)"),
                                  QStringLiteral("    return argc > 1 ? 2 : 0;")};
        const QStringList heldOut{QStringLiteral("    for (int j = 8; j > 0; --j)"),
                                  QStringLiteral("    return n < 5 ? 7 : 1;")};
        // Not yet read as shown: Liberation Mono 9's i read as 1, 8x16's "<" read as "(" and the
        // spaces before its "=" and ">" left out, a semicolon's space before "--" left out and a
        // conditional's end left out.
        const QMap<QString, QStringList> notYet{
            {QStringLiteral("Liberation Mono 9, screen, tuned on"), {tunedOn[0]}},
            {QStringLiteral("Liberation Mono 9, window, tuned on"), {tunedOn[0]}},
            {QStringLiteral("Liberation Mono 9, dark, window, tuned on"), {tunedOn[0]}},
            {QStringLiteral("8x16, screen, held out"), {heldOut[0], heldOut[1]}},
            {QStringLiteral("8x16, window, held out"), {heldOut[0], heldOut[1]}},
            {QStringLiteral("8x16, dark, screen, held out"), {heldOut[0], heldOut[1]}},
            {QStringLiteral("8x16, dark, window, held out"), {heldOut[0], heldOut[1]}},
            {QStringLiteral("DejaVu Sans Mono 10, dark, window, held out"), {heldOut[0]}},
            {QStringLiteral("Liberation Mono 12, dark, window, held out"), {heldOut[1]}},
        };
        addRowsOverFaces(tunedOn, heldOut, notYet);
    }

    void spacesBesideThinMarksAreKept() { checkLinesReadOverRows(); }

    void runsOfOneCharacterKeepTheirCount_data()
    {
        QTest::addColumn<Terminal>("shown");
        QTest::addColumn<bool>("window");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("checked"); // the lines whose runs must read as shown
        // Runs of two to five of one digit, bar, dash, plus or stop, at a line's start, in its
        // middle and at its end: the model reads two equal glyphs with no blank step between them
        // as one.
        const QStringList tunedOn{QStringLiteral("Date: 2026-12-17 10:00:00 +0000"),
                                  QStringLiteral("if (a || b) return 11;"),
                                  QStringLiteral("--- a.c"),
                                  QStringLiteral("wait... 222 ok"),
                                  QStringLiteral("x = 3333 + 55555")};
        const QStringList heldOut{QStringLiteral("Time: 2025-03-09 08:00:00 -0500"),
                                  QStringLiteral("while (p || q) n = 44;"),
                                  QStringLiteral("+++ b/c.py"),
                                  QStringLiteral("done... 777 more"),
                                  QStringLiteral("y = 0000 - 88888")};
        // Not yet read as shown: a bitmap face's trailing stops read as two (or as pluses) light
        // on dark, 8x16's bars read as l and 6x10's dark window lines left out; smoothed dashes
        // read as stops; on the whole screen a smoothed face's run of digits read one or two short
        // where the model reads each of them alone, a cell's glyph left out with no step over it.
        const QMap<QString, QStringList> notYet{
            {QStringLiteral("6x10, dark, screen, tuned on"), {tunedOn[2]}},
            {QStringLiteral("6x10, dark, window, tuned on"), {tunedOn[1], tunedOn[2], tunedOn[3]}},
            {QStringLiteral("6x13, dark, screen, tuned on"), {tunedOn[3]}},
            {QStringLiteral("6x13, dark, window, tuned on"), {tunedOn[3]}},
            {QStringLiteral("7x13, dark, screen, tuned on"), {tunedOn[3]}},
            {QStringLiteral("7x13, dark, window, tuned on"), {tunedOn[3]}},
            {QStringLiteral("8x13, dark, window, tuned on"), {tunedOn[2], tunedOn[3]}},
            {QStringLiteral("DejaVu Sans Mono 9, screen, tuned on"), {tunedOn[4]}},
            {QStringLiteral("DejaVu Sans Mono 9, dark, screen, tuned on"), {tunedOn[4]}},
            {QStringLiteral("DejaVu Sans Mono 11, screen, tuned on"), {tunedOn[4]}},
            {QStringLiteral("DejaVu Sans Mono 11, dark, screen, tuned on"), {tunedOn[2]}},
            {QStringLiteral("Liberation Mono 9, dark, screen, tuned on"), {tunedOn[4]}},
            {QStringLiteral("7x14, dark, screen, held out"), {heldOut[3]}},
            {QStringLiteral("7x14, dark, window, held out"), {heldOut[3]}},
            {QStringLiteral("8x16, screen, held out"), {heldOut[1]}},
            {QStringLiteral("8x16, dark, screen, held out"), {heldOut[1]}},
            {QStringLiteral("8x16, dark, window, held out"), {heldOut[1], heldOut[2]}},
            {QStringLiteral("DejaVu Sans Mono 10, screen, held out"), {heldOut[4]}},
            {QStringLiteral("DejaVu Sans Mono 10, dark, screen, held out"), {heldOut[4]}},
            {QStringLiteral("DejaVu Sans Mono 12, dark, screen, held out"), {heldOut[4]}},
            {QStringLiteral("Liberation Mono 10, screen, held out"), {heldOut[4]}},
            {QStringLiteral("Liberation Mono 10, dark, screen, held out"), {heldOut[4]}},
        };
        addRowsOverFaces(tunedOn, heldOut, notYet);
    }
    void dashesKeepTheirCountInBoldFaces_data()
    {
        // A listing's modes, a diff's header and options: runs of dashes beside letters and
        // pluses. 6x13's bold face draws its dash across the whole cell, so that "--" is one bar
        // joined to the r beside it; the other bold faces leave a blank between dashes.
        const QStringList lines{QStringLiteral("-rw-r--r-- 1 root root 5125 Jan 15 10x20-ISO8859-1.pcf.gz"),
                                QStringLiteral("drwxr-x--- 2 www data 4096 Mar 3 cgi-bin"),
                                QStringLiteral("--- a/flags.c"),
                                QStringLiteral("+++ b/flags.c"),
                                QStringLiteral("git log --oneline -- src"),
                                QStringLiteral("x = y - 1; z += 2")};
        // Not yet read as shown: where the model drops the r between two of 6x13bold's bars over
        // the whole screen, their dashes run on; 7x14bold's dash read as a comma light on dark.
        const QMap<QString, QStringList> notYet{
            {QStringLiteral("6x13bold, screen"), {lines[0]}},
            {QStringLiteral("7x14bold, dark, window"), {lines[1]}},
        };
        addBoldFaceRows(lines, notYet);
    }
    void lettersOfBoldFacesReadAsShown_data()
    {
        // Prose and code full of m, w, n and letters side by side: a bold face drawn by overstrike
        // fills a narrow cell with their stems ("came" read as "cawe", "year" as "yer").
        const QStringList lines{QStringLiteral("The summer came early and the harvest was small"),
                                QStringLiteral("Revenue grew every year, the committee reported"),
                                QStringLiteral("Dredging the harbour will commence in March"),
                                QStringLiteral("import numpy as np"),
                                QStringLiteral("DEBUG = False"),
                                QStringLiteral("summary = compute_mean(values, window)"),
                                QStringLiteral("if name in memo: return memo[name]"),
                                QStringLiteral("Last year the team shipped 4,210 apps to 96 countries"),
                                QStringLiteral("if (count == 0 || head == NULL) return;"),
                                QStringLiteral("File \"/opt/app/server.py\", line 212, in handle"),
                                QStringLiteral("total revenue 7,318,044.50 in the year to April")};
        // Not yet read as shown: an m whose three stems fill its cell reads as n or w ("cawe",
        // "conmittee", "tean") in every face but 9x15bold, 7x14bold's l as a bar, a == whose
        // bars touch read as one (6x13bold), and "import" as "inport".
        const QMap<QString, QStringList> notYet{
            {QStringLiteral("6x13bold, screen"), {lines[0], lines[1], lines[2], lines[3], lines[5], lines[6], lines[7], lines[8]}},
            {QStringLiteral("6x13bold, window"), {lines[0], lines[1], lines[2], lines[3], lines[5], lines[6], lines[7], lines[8]}},
            {QStringLiteral("6x13bold, dark, screen"), {lines[0], lines[1], lines[2], lines[3], lines[4], lines[5], lines[6], lines[7], lines[8], lines[10]}},
            {QStringLiteral("6x13bold, dark, window"), {lines[0], lines[1], lines[2], lines[3], lines[4], lines[5], lines[6], lines[7], lines[8]}},
            {QStringLiteral("7x13bold, screen"), {lines[0], lines[1], lines[2], lines[3], lines[5], lines[6], lines[7], lines[8]}},
            {QStringLiteral("7x13bold, window"), {lines[0], lines[1], lines[2], lines[3], lines[5], lines[6], lines[7]}},
            {QStringLiteral("7x13bold, dark, screen"), {lines[0], lines[1], lines[2], lines[3], lines[5], lines[6], lines[7], lines[8]}},
            {QStringLiteral("7x13bold, dark, window"), {lines[0], lines[1], lines[2], lines[3], lines[5], lines[6], lines[7]}},
            {QStringLiteral("7x14bold, screen"), {lines[0], lines[1], lines[2], lines[3], lines[4], lines[5], lines[6], lines[7], lines[9], lines[10]}},
            {QStringLiteral("7x14bold, window"), {lines[0], lines[1], lines[2], lines[3], lines[4], lines[5], lines[6], lines[7], lines[9], lines[10]}},
            {QStringLiteral("7x14bold, dark, screen"), {lines[0], lines[1], lines[2], lines[3], lines[4], lines[5], lines[6], lines[7], lines[9], lines[10]}},
            {QStringLiteral("7x14bold, dark, window"), {lines[0], lines[1], lines[2], lines[3], lines[4], lines[5], lines[6], lines[7], lines[9], lines[10]}},
            {QStringLiteral("8x13bold, screen"), {lines[1], lines[5], lines[7]}},
            {QStringLiteral("8x13bold, dark, screen"), {lines[5], lines[7]}},
            {QStringLiteral("8x13bold, dark, window"), {lines[0]}},
        };
        addBoldFaceRows(lines, notYet);
    }
    // Each word of each checked line is a word read over its row: no letter lost or changed, no
    // space between words left out.
    void lettersOfBoldFacesReadAsShown()
    {
        QFETCH(Terminal, shown);
        QFETCH(bool, window);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, checked);
        const QStringList wrong = linesMisread(shown, lines, checked, window, [](const QString& line, const QString& read) {
            const QStringList words = read.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            const QStringList shownWords = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            return std::all_of(shownWords.begin(), shownWords.end(),
                               [&words](const QString& word) { return words.contains(word); });
        });
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }

    // Each checked line's runs of dashes are read as they stand: as many runs, each as long.
    void dashesKeepTheirCountInBoldFaces()
    {
        QFETCH(Terminal, shown);
        QFETCH(bool, window);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, checked);
        auto dashRuns = [](const QString& text) {
            QList<qsizetype> runs;
            for (qsizetype i = 0; i < text.size(); ++i) {
                if (text.at(i) != QLatin1Char('-'))
                    continue;
                qsizetype end = i;
                while (end < text.size() && text.at(end) == QLatin1Char('-'))
                    ++end;
                runs << end - i;
                i = end;
            }
            return runs;
        };
        const QStringList wrong = linesMisread(shown, lines, checked, window, [&](const QString& line, const QString& read) {
            return dashRuns(line) == dashRuns(read);
        });
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }

    // Each checked line's runs of one character (spaces aside) are read over its row as they
    // stand: as many of the same, in the same order; a space read in or left out is no fault here.
    void runsOfOneCharacterKeepTheirCount() { checkRunsKeepTheirCount(); }

    void touchingMarksKeepTheirCount_data()
    {
        addColumnsOverFaces();
        // Two of one mark side by side whose glyphs touch in a smoothed face ("&&") read as one
        // run of ink; the model takes it for one mark, and "a && b" turns into "a & b".
        const QStringList tunedOn{QStringLiteral("ok = (a == b) && (c == d);"),
                                  QStringLiteral("z = p && q || r && s;")};
        const QStringList heldOut{QStringLiteral("if (x == y || m == n) return;"),
                                  QStringLiteral("w = u && v && !t;")};
        // Not yet read as shown: where the glyphs' starts keep no pitch (the marks' side bearings),
        // the run is left as read; a bitmap face's ampersands read as alphas or an 8 (as high as
        // its small letters, its α is no shorter), a run of bars or of two touching marks read
        // as nothing, and in dark windows lines whose start the detector leaves out.
        const QMap<QString, QStringList> notYet{
            {QStringLiteral("6x13, screen, tuned on"), {tunedOn[1]}},
            {QStringLiteral("6x13, dark, screen, tuned on"), {tunedOn[1]}},
            {QStringLiteral("6x13, dark, window, tuned on"), {tunedOn[1]}},
            {QStringLiteral("7x13, screen, tuned on"), {tunedOn[1]}},
            {QStringLiteral("7x13, window, tuned on"), {tunedOn[1]}},
            {QStringLiteral("7x13, dark, screen, tuned on"), {tunedOn[1]}},
            {QStringLiteral("7x13, dark, window, tuned on"), {tunedOn[1]}},
            {QStringLiteral("8x13, screen, tuned on"), {tunedOn[1]}},
            {QStringLiteral("8x13, window, tuned on"), {tunedOn[1]}},
            {QStringLiteral("8x13, dark, screen, tuned on"), {tunedOn[1]}},
            {QStringLiteral("9x15, window, tuned on"), {tunedOn[1]}},
            {QStringLiteral("9x15, dark, screen, tuned on"), {tunedOn[1]}},
            {QStringLiteral("9x15, dark, window, tuned on"), {tunedOn[1]}},
            {QStringLiteral("DejaVu Sans Mono 9, screen, tuned on"), {tunedOn[1]}},
            {QStringLiteral("DejaVu Sans Mono 9, window, tuned on"), {tunedOn[0]}},
            {QStringLiteral("DejaVu Sans Mono 9, dark, window, tuned on"), {tunedOn[0], tunedOn[1]}},
            {QStringLiteral("DejaVu Sans Mono 11, screen, tuned on"), {tunedOn[1]}},
            {QStringLiteral("DejaVu Sans Mono 11, window, tuned on"), {tunedOn[1]}},
            {QStringLiteral("DejaVu Sans Mono 11, dark, screen, tuned on"), {tunedOn[1]}},
            {QStringLiteral("DejaVu Sans Mono 11, dark, window, tuned on"), {tunedOn[1]}},
            {QStringLiteral("Liberation Mono 9, screen, tuned on"), {tunedOn[1]}},
            {QStringLiteral("Liberation Mono 9, window, tuned on"), {tunedOn[1]}},
            {QStringLiteral("Liberation Mono 9, dark, screen, tuned on"), {tunedOn[1]}},
            {QStringLiteral("Liberation Mono 9, dark, window, tuned on"), {tunedOn[0], tunedOn[1]}},
            {QStringLiteral("Liberation Mono 11, screen, tuned on"), {tunedOn[1]}},
            {QStringLiteral("Liberation Mono 11, window, tuned on"), {tunedOn[1]}},
            {QStringLiteral("Liberation Mono 11, dark, screen, tuned on"), {tunedOn[1]}},
            {QStringLiteral("Liberation Mono 11, dark, window, tuned on"), {tunedOn[0], tunedOn[1]}},
            {QStringLiteral("6x12, window, held out"), {heldOut[1]}},
            {QStringLiteral("7x14, dark, window, held out"), {heldOut[0], heldOut[1]}},
            {QStringLiteral("8x16, dark, screen, held out"), {heldOut[1]}},
            {QStringLiteral("8x16, dark, window, held out"), {heldOut[1]}},
            {QStringLiteral("10x20, screen, held out"), {heldOut[1]}},
            {QStringLiteral("10x20, window, held out"), {heldOut[1]}},
            {QStringLiteral("10x20, dark, screen, held out"), {heldOut[0], heldOut[1]}},
            {QStringLiteral("10x20, dark, window, held out"), {heldOut[1]}},
            {QStringLiteral("DejaVu Sans Mono 10, dark, window, held out"), {heldOut[0], heldOut[1]}},
            {QStringLiteral("DejaVu Sans Mono 12, dark, window, held out"), {heldOut[0], heldOut[1]}},
            {QStringLiteral("Liberation Mono 12, dark, window, held out"), {heldOut[0], heldOut[1]}},
        };
        addRowsOverFaces(tunedOn, heldOut, notYet);
    }
    void touchingMarksKeepTheirCount() { checkRunsKeepTheirCount(); }

    void emptyBlocksKeepBothBraces_data()
    {
        addColumnsOverFaces();
        // An empty block's two braces side by side, which the model reads as one glyph ("}",
        // "3"), after marks, a call, a name and before more code.
        const QStringList tunedOn{QStringLiteral("+epsilon || {}"), QStringLiteral("int main() {}"),
                                  QStringLiteral("struct empty {};"), QStringLiteral("if (ok) {} else { run(); }")};
        const QStringList heldOut{QStringLiteral("-delta && {}"), QStringLiteral("void noop() {}"),
                                  QStringLiteral("enum none {};"), QStringLiteral("while (busy) {} /* spin */")};
        // Not yet read as shown: a pair before a semicolon, which stands too near it for a word's
        // gap; a lone brace read as another mark ("&", "E", "[", "("); a pair the detector cut.
        const QMap<QString, QStringList> notYet{
            {QStringLiteral("6x10, screen, tuned on"), {QStringLiteral("struct empty {};"), QStringLiteral("if (ok) {} else { run(); }")}},
            {QStringLiteral("6x10, window, tuned on"), {QStringLiteral("+epsilon || {}"), QStringLiteral("struct empty {};"), QStringLiteral("if (ok) {} else { run(); }")}},
            {QStringLiteral("6x10, dark, screen, tuned on"), {QStringLiteral("struct empty {};"), QStringLiteral("if (ok) {} else { run(); }")}},
            {QStringLiteral("6x10, dark, window, tuned on"), {QStringLiteral("+epsilon || {}"), QStringLiteral("if (ok) {} else { run(); }")}},
            {QStringLiteral("6x13, screen, tuned on"), {QStringLiteral("struct empty {};")}},
            {QStringLiteral("6x13, window, tuned on"), {QStringLiteral("struct empty {};"), QStringLiteral("if (ok) {} else { run(); }")}},
            {QStringLiteral("6x13, dark, screen, tuned on"), {QStringLiteral("struct empty {};")}},
            {QStringLiteral("6x13, dark, window, tuned on"), {QStringLiteral("+epsilon || {}"), QStringLiteral("struct empty {};"), QStringLiteral("if (ok) {} else { run(); }")}},
            {QStringLiteral("7x13, window, tuned on"), {QStringLiteral("if (ok) {} else { run(); }")}},
            {QStringLiteral("7x13, dark, screen, tuned on"), {QStringLiteral("if (ok) {} else { run(); }")}},
            {QStringLiteral("7x13, dark, window, tuned on"), {QStringLiteral("+epsilon || {}"), QStringLiteral("struct empty {};"), QStringLiteral("if (ok) {} else { run(); }")}},
            {QStringLiteral("8x13, dark, screen, tuned on"), {QStringLiteral("struct empty {};")}},
            {QStringLiteral("9x15, dark, window, tuned on"), {QStringLiteral("struct empty {};"), QStringLiteral("if (ok) {} else { run(); }")}},
            {QStringLiteral("Liberation Mono 9, dark, window, tuned on"), {QStringLiteral("+epsilon || {}")}},
            {QStringLiteral("6x12, dark, screen, held out"), {QStringLiteral("enum none {};")}},
            {QStringLiteral("6x12, dark, window, held out"), {QStringLiteral("enum none {};")}},
            {QStringLiteral("7x14, screen, held out"), {QStringLiteral("enum none {};")}},
            {QStringLiteral("7x14, window, held out"), {QStringLiteral("-delta && {}"), QStringLiteral("while (busy) {} /* spin */")}},
            {QStringLiteral("7x14, dark, screen, held out"), {QStringLiteral("enum none {};")}},
            {QStringLiteral("7x14, dark, window, held out"), {QStringLiteral("-delta && {}")}},
            {QStringLiteral("8x16, screen, held out"), {QStringLiteral("enum none {};")}},
            {QStringLiteral("8x16, window, held out"), {QStringLiteral("enum none {};")}},
            {QStringLiteral("8x16, dark, screen, held out"), {QStringLiteral("enum none {};")}},
            {QStringLiteral("8x16, dark, window, held out"), {QStringLiteral("enum none {};")}},
            {QStringLiteral("10x20, screen, held out"), {QStringLiteral("enum none {};")}},
            {QStringLiteral("10x20, window, held out"), {QStringLiteral("enum none {};")}},
            {QStringLiteral("10x20, dark, screen, held out"), {QStringLiteral("enum none {};")}},
            {QStringLiteral("10x20, dark, window, held out"), {QStringLiteral("enum none {};")}},
            {QStringLiteral("DejaVu Sans Mono 10, dark, screen, held out"), {QStringLiteral("while (busy) {} /* spin */")}},
            {QStringLiteral("Liberation Mono 10, screen, held out"), {QStringLiteral("void noop() {}")}},
            {QStringLiteral("Liberation Mono 10, dark, screen, held out"), {QStringLiteral("void noop() {}"), QStringLiteral("while (busy) {} /* spin */")}},
            {QStringLiteral("Liberation Mono 12, dark, screen, held out"), {QStringLiteral("void noop() {}"), QStringLiteral("while (busy) {} /* spin */")}},
        };
        addRowsOverFaces(tunedOn, heldOut, notYet);
    }
    // Each checked line's braces read as shown, in their order.
    void emptyBlocksKeepBothBraces()
    {
        const auto braces = [](const QString& text) {
            QString kept;
            for (const QChar c : text) {
                if (c == u'{' || c == u'}')
                    kept += c;
            }
            return kept;
        };
        checkLinesReadOverRows([&](const QString& line, const QString& read) { return braces(line) == braces(read); });
    }

    void sizesKeepTheirUnits_data()
    {
        addColumnsOverFaces();
        // A disk table's sizes, each a number and its unit: a G after digits read as a 6, a T as
        // a 1, a K's zero as an O change the number; a lone 0 in its column is a size too.
        const QStringList lines{QStringLiteral("Filesystem      Size  Used Avail Use% Mounted on"),
                                QStringLiteral("udev            7.8G     0  7.8G   0% /dev"),
                                QStringLiteral("tmpfs           1.6G  2.1M  1.6G   1% /run"),
                                QStringLiteral("/dev/nvme0n1p2  468G  131G  314G  30% /"),
                                QStringLiteral("tmpfs           7.8G   66M  7.7G   1% /dev/shm"),
                                QStringLiteral("/dev/nvme0n1p1  511M  6.1M  505M   2% /boot/efi"),
                                QStringLiteral("/dev/sdb1       3.6T  2.9T  611G  83% /mnt/backup"),
                                QStringLiteral("/dev/sdc1        31G   12G   17G  42% /srv"),
                                QStringLiteral("/dev/sda1       4.0K  977M  1.0G  50% /tmp/cache")};
        // Not yet read as shown: the lone 0 of the Used column left out (most smoothed faces, 7x14,
        // 6x12); a name's 1 or 0 where the face draws no number's digit like it ("sdcI", "nvmeon1p1")
        // and 6x10's v left out; the header's A and % ("Hvail", "Use&"); a G touching more digits
        // before it in a line read whole, or read as 0 or 1 ("3146", "7.80", "6111"); a 5 read as S
        // ("50SM").
        const QMap<QString, QStringList> notYet{
            {QStringLiteral("6x10, screen, tuned on"), {lines[0], lines[1]}},
            {QStringLiteral("6x10, window, tuned on"), {lines[0]}},
            {QStringLiteral("6x10, dark, screen, tuned on"), {lines[0], lines[1]}},
            {QStringLiteral("6x10, dark, window, tuned on"), {lines[0]}},
            {QStringLiteral("6x13, screen, tuned on"), {lines[0]}},
            {QStringLiteral("6x13, dark, screen, tuned on"), {lines[1]}},
            {QStringLiteral("7x13, screen, tuned on"), {lines[0]}},
            {QStringLiteral("8x13, screen, tuned on"), {lines[0]}},
            {QStringLiteral("8x13, dark, screen, tuned on"), {lines[1]}},
            {QStringLiteral("8x13, dark, window, tuned on"), {lines[1]}},
            {QStringLiteral("9x15, window, tuned on"), {lines[1]}},
            {QStringLiteral("DejaVu Sans Mono 9, screen, tuned on"), {lines[1], lines[8]}},
            {QStringLiteral("DejaVu Sans Mono 9, window, tuned on"), {lines[1]}},
            {QStringLiteral("DejaVu Sans Mono 9, dark, screen, tuned on"), {lines[5]}},
            {QStringLiteral("DejaVu Sans Mono 9, dark, window, tuned on"), {lines[5]}},
            {QStringLiteral("DejaVu Sans Mono 11, screen, tuned on"), {lines[1], lines[2]}},
            {QStringLiteral("DejaVu Sans Mono 11, window, tuned on"), {lines[1], lines[4], lines[7], lines[8]}},
            {QStringLiteral("DejaVu Sans Mono 11, dark, screen, tuned on"), {lines[3], lines[8]}},
            {QStringLiteral("Liberation Mono 9, screen, tuned on"), {lines[1], lines[7]}},
            {QStringLiteral("Liberation Mono 9, dark, window, tuned on"), {lines[5]}},
            {QStringLiteral("Liberation Mono 11, window, tuned on"), {lines[1]}},
            {QStringLiteral("Liberation Mono 11, dark, screen, tuned on"), {lines[1]}},
            {QStringLiteral("Liberation Mono 11, dark, window, tuned on"), {lines[0], lines[1], lines[5]}},
            {QStringLiteral("6x12, screen, held out"), {lines[0], lines[1], lines[5]}},
            {QStringLiteral("6x12, dark, screen, held out"), {lines[0], lines[1], lines[3]}},
            {QStringLiteral("7x14, dark, screen, held out"), {lines[8]}},
            {QStringLiteral("8x16, screen, held out"), {lines[1]}},
            {QStringLiteral("8x16, dark, screen, held out"), {lines[1]}},
            {QStringLiteral("10x20, dark, window, held out"), {lines[1]}},
            {QStringLiteral("DejaVu Sans Mono 10, screen, held out"), {lines[2], lines[3]}},
            {QStringLiteral("DejaVu Sans Mono 10, window, held out"), {lines[1], lines[3]}},
            {QStringLiteral("DejaVu Sans Mono 10, dark, screen, held out"), {lines[3]}},
            {QStringLiteral("DejaVu Sans Mono 10, dark, window, held out"), {lines[1], lines[3]}},
            {QStringLiteral("DejaVu Sans Mono 12, screen, held out"), {lines[8]}},
            {QStringLiteral("DejaVu Sans Mono 12, window, held out"), {lines[1], lines[5]}},
            {QStringLiteral("DejaVu Sans Mono 12, dark, screen, held out"), {lines[8]}},
            {QStringLiteral("Liberation Mono 10, screen, held out"), {lines[8]}},
            {QStringLiteral("Liberation Mono 10, window, held out"), {lines[1], lines[6], lines[8]}},
            {QStringLiteral("Liberation Mono 10, dark, window, held out"), {lines[1], lines[6]}},
            {QStringLiteral("Liberation Mono 12, screen, held out"), {lines[1], lines[8]}},
            {QStringLiteral("Liberation Mono 12, window, held out"), {lines[1]}},
            {QStringLiteral("Liberation Mono 12, dark, screen, held out"), {lines[1]}},
            {QStringLiteral("Liberation Mono 12, dark, window, held out"), {lines[0]}},
        };
        addRowsOverFaces(lines, lines, notYet);
    }

    void sizesKeepTheirUnits() { checkLinesReadOverRows(); }

    void firstLineKeepsItsEndsUnderTheTitle_data()
    {
        QTest::addColumn<Terminal>("shown");
        QTest::addColumn<bool>("windowsKnown");
        QTest::addColumn<QString>("line");
        // Long enough to pass under the centred title.
        const QString tunedOn = QStringLiteral("--- a.c 2026-12-17 10:21:21.772340043 +0000");
        const QString heldOut = QStringLiteral("+++ lib/util.py 2025-03-09 08:14:55.120934811 +0100");
        // Where the window stands changes what the detector sees around it: alone near the top
        // left, across the seam of two detection tiles, or over the corner where four meet.
        const QList<std::pair<const char*, QPoint>> places = {{"top left", QPoint(40, 40)},
                                                              {"across tiles", QPoint(1000, 300)},
                                                              {"over a tile corner", QPoint(1000, 500)}};
        for (const bool isHeld : {false, true}) {
            for (const auto& [name, font] : isHeld ? heldOutFaces() : tunedFaces()) {
                for (const bool dark : {false, true}) {
                    for (const auto& [place, at] : places) {
                        for (const bool known : {false, true}) {
                            Terminal t = font;
                            t.reverse = dark;
                            t.position = at;
                            QTest::addRow("%s%s, %s, %s, %s", name, dark ? ", dark" : "", place,
                                          known ? "window known" : "picture alone", isHeld ? "held out" : "tuned on")
                                << t << known << (isHeld ? heldOut : tunedOn);
                        }
                    }
                }
            }
        }
    }
    // A window's first line keeps its first and last words on the whole screen. The detector's
    // box of it can reach up into the title bar, whose smoothed title and shading then hid that
    // the line is a terminal's bitmap text, so the marks it left out at the line's ends were not
    // reached; in a small face it can take the bar and all the lines in one block.
    void firstLineKeepsItsEndsUnderTheTitle()
    {
        QFETCH(Terminal, shown);
        QFETCH(bool, windowsKnown);
        QFETCH(QString, line);
        shown = showing(shown, QStringLiteral("diff -u a.c b.c"), 60, 4, {line, QStringLiteral("@@ -1,5 +1,6 @@")});
        QVERIFY2(m_desktop->showTerminal(shown), qPrintable(m_desktop->errorString()));
        const RealProgramDesktop::Shown& window = m_desktop->windows().first();
        const OcrResult result = windowsKnown ? OcrEngine::instance()->recognize(m_desktop->grab(), m_desktop->frames())
                                              : OcrEngine::instance()->recognize(m_desktop->grab());
        QVERIFY2(result.ready && result.error.isEmpty(), qPrintable(result.error));
        QCOMPARE(window.lines.value(1).text, line);
        const QRectF row = window.lines.at(1).box;
        const QString read = readOverRow(result.lines, row.adjusted(0, -row.height() / 4, 0, row.height() / 4));
        const QStringList words = line.split(QLatin1Char(' '));
        const QByteArray tag = QTest::currentDataTag();
        if (tag.startsWith("6x13, over a tile corner"))
            QEXPECT_FAIL("", "a space is read inside 6x13's +0000 where its line stands over a tile corner", Abort);
        if (tag.startsWith("Liberation Mono 10, dark, top left"))
            QEXPECT_FAIL("", "the model leaves out Liberation Mono 10's dark +++ at the line's start", Abort);
        QVERIFY2(read.startsWith(words.first() + QLatin1Char(' ')) && read.endsWith(QLatin1Char(' ') + words.last()),
                 qPrintable(read));
    }

    void codeIsNoTitleBar_data()
    {
        QTest::addColumn<Terminal>("shown");
        QTest::addColumn<QString>("line");
        // A small face's digits stand as high as its capitals and its brackets higher, spaced as
        // evenly as a title bar's buttons: in "100) n += " they once took the rest of the line
        // for the buttons and a window's frame, and painted it out.
        const QString tunedOn = QStringLiteral("while (*s && n < 100) n += (*s++ % 7);");
        const QString heldOut = QStringLiteral("for (i = 0; i < 800; i++) t -= (*q-- & 3);");
        const QList<std::pair<const char*, Terminal>> fonts = {
            {"6x10", terminal(QStringLiteral("6x10"), {}, 0, false)},
            {"6x13", terminal(QStringLiteral("6x13"), {}, 0, false)},
            {"7x13", terminal(QStringLiteral("7x13"), {}, 0, false)},
            {"7x14", terminal(QStringLiteral("7x14"), {}, 0, false)},
            {"8x13", terminal(QStringLiteral("8x13"), {}, 0, false)},
            {"9x15", terminal(QStringLiteral("9x15"), {}, 0, false)},
            {"10x20", terminal(QStringLiteral("10x20"), {}, 0, false)},
            {"DejaVu Sans Mono 9", terminal({}, QStringLiteral("DejaVu Sans Mono"), 9, false)},
            {"Liberation Mono 10", terminal({}, QStringLiteral("Liberation Mono"), 10, false)},
        };
        for (const auto& [name, font] : fonts) {
            for (const bool dark : {false, true}) {
                for (const bool held : {false, true}) {
                    Terminal t = font;
                    t.reverse = dark;
                    QTest::addRow("%s%s, %s", name, dark ? ", dark" : "", held ? "held out" : "tuned on")
                        << t << (held ? heldOut : tunedOn);
                }
            }
        }
    }
    // The line read over its row keeps nearly all its characters: the model may misread a mark,
    // but no stretch of it is left out.
    void codeIsNoTitleBar()
    {
        QFETCH(Terminal, shown);
        QFETCH(QString, line);
        const QStringList lines{QStringLiteral("int sum(const char *s) {"), QStringLiteral("    int n = 0;"),
                                QStringLiteral("    ") + line, QStringLiteral("    return n;"), QStringLiteral("}")};
        shown = showing(shown, QStringLiteral("code"), 60, int(lines.size()) + 1, lines);
        QVERIFY2(m_desktop->showTerminal(shown), qPrintable(m_desktop->errorString()));
        const RealProgramDesktop::Shown& window = m_desktop->windows().first();
        const OcrResult result = OcrEngine::instance()->recognize(m_desktop->grab());
        QVERIFY2(result.ready && result.error.isEmpty(), qPrintable(result.error));
        const auto row = std::find_if(window.lines.begin(), window.lines.end(),
                                      [&line](const RealProgramDesktop::Line& l) { return l.text.trimmed() == line; });
        QVERIFY(row != window.lines.end());
        const QRectF band = row->box.adjusted(0, -row->box.height() / 4, 0, row->box.height() / 4);
        QString read;
        for (const OcrLine& l : result.lines) {
            if (band.contains(l.box.center()))
                read += l.text;
        }
        const auto inked = [](const QString& text) { return text.count(QRegularExpression(QStringLiteral("\\S"))); };
        QVERIFY2(10 * inked(read) >= 9 * inked(line), qPrintable(read));
    }

    void lettersAndDigitsDrawnAlikeReadAsShown_data()
    {
        QTest::addColumn<Terminal>("shown");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("checked"); // words that must be read as shown over their row
        // Letters a font draws near a digit among a terminal's tools: a capital I with serifs and
        // a 1 with its flag, a small o and a zero, a c and an o, read one for the other change what a
        // line says.
        // Code and a terminal's tools around them, as such a screen holds them.
        const QStringList tunedOn{QStringLiteral("int main(void) {"),
                                  QStringLiteral("        }"),
                                  QStringLiteral("ok = a || b;"),
                                  QStringLiteral("+        total += n;"),
                                  QStringLiteral("mov eax, 0x0B"),
                                  QStringLiteral("root  12  0.0  I  kworker"),
                                  QStringLiteral("$ lscpu | grep node0"),
                                  QStringLiteral("ld Mcrt1.o crti.o"),
                                  QStringLiteral("@@ -1,4 +1,5 @@"),
                                  QStringLiteral("gcc -c src/main.c")};
        const QStringList heldOut{QStringLiteral("while (n > 0) {"),
                                  QStringLiteral("    }"),
                                  QStringLiteral("done = p || q;"),
                                  QStringLiteral("#        define N 4"),
                                  QStringLiteral("flags = 0x0B;"),
                                  QStringLiteral("idle  7  0.1  I  rcu_gp"),
                                  QStringLiteral("lscpu -e"),
                                  QStringLiteral("cpu node0 Scrt1.o"),
                                  QStringLiteral("@@ -3,6 +3,7 @@"),
                                  QStringLiteral("--- a/src/config.c")};
        // A tool's name of small letters keeps its l, beside a number's digits drawn like it.
        const QStringList tunedOnChecked{QStringLiteral("I"), QStringLiteral("12"), QStringLiteral("0.0"),
                                         QStringLiteral("node0"), QStringLiteral("Mcrt1.o"), QStringLiteral("0x0B"),
                                         QStringLiteral("src/main.c"), QStringLiteral("lscpu")};
        const QStringList heldOutChecked{QStringLiteral("I"), QStringLiteral("0.1"), QStringLiteral("node0"),
                                         QStringLiteral("Scrt1.o"), QStringLiteral("a/src/config.c"), QStringLiteral("lscpu")};
        const struct {
            const char* name;
            Terminal tuned;
            Terminal held;
        } fonts[] = {
            {"6x13", terminal(QStringLiteral("6x13"), {}, 0, false), terminal(QStringLiteral("6x13"), {}, 0, false)},
            {"7x14", terminal(QStringLiteral("7x14"), {}, 0, false), terminal(QStringLiteral("7x14"), {}, 0, false)},
            {"8x13", terminal(QStringLiteral("8x13"), {}, 0, false), terminal(QStringLiteral("8x13"), {}, 0, false)},
            {"9x15", terminal(QStringLiteral("9x15"), {}, 0, false), terminal(QStringLiteral("9x15"), {}, 0, false)},
            {"10x20", terminal(QStringLiteral("10x20"), {}, 0, false), terminal(QStringLiteral("10x20"), {}, 0, false)},
            {"DejaVu Sans Mono", terminal({}, QStringLiteral("DejaVu Sans Mono"), 11, false),
             terminal({}, QStringLiteral("DejaVu Sans Mono"), 9, false)},
            {"Liberation Mono", terminal({}, QStringLiteral("Liberation Mono"), 10, false),
             terminal({}, QStringLiteral("Liberation Mono"), 12, false)},
        };
        // Not yet read as shown: a 1 the model takes for an l or a c for an e in a name, a zero
        // left out, doubled or read as a second e after a name, a zero before a stop read as an o
        // in dark windows, the 6x13 ps line in a dark window read "011" for "0.1 I", an I the
        // detector boxes alone and cuts through its serifs in Liberation Mono 12, and a pipe read
        // against the name before it ("lscpu|").
        const QMap<QString, QStringList> notYet{
            {QStringLiteral("6x13, dark, tuned on"), {QStringLiteral("Mcrt1.o")}},
            {QStringLiteral("7x14, dark, tuned on"), {QStringLiteral("Mcrt1.o")}},
            {QStringLiteral("8x13, tuned on"), {QStringLiteral("Mcrt1.o")}},
            {QStringLiteral("DejaVu Sans Mono, tuned on"), {QStringLiteral("Mcrt1.o")}},
            {QStringLiteral("DejaVu Sans Mono, dark, tuned on"), {QStringLiteral("Mcrt1.o"), QStringLiteral("node0")}},
            {QStringLiteral("Liberation Mono, tuned on"), {QStringLiteral("node0"), QStringLiteral("lscpu")}},
            {QStringLiteral("Liberation Mono, dark, tuned on"), {QStringLiteral("0x0B"), QStringLiteral("node0")}},
            {QStringLiteral("6x13, tuned on"), {QStringLiteral("Mcrt1.o")}},
            {QStringLiteral("6x13, dark, held out"), {QStringLiteral("0.1"), QStringLiteral("I")}},
            {QStringLiteral("10x20, dark, held out"), {QStringLiteral("0.1")}},
            {QStringLiteral("DejaVu Sans Mono, dark, held out"), {QStringLiteral("0.1")}},
            {QStringLiteral("Liberation Mono, held out"), {QStringLiteral("I")}},
            {QStringLiteral("DejaVu Sans Mono, held out"), {QStringLiteral("Scrt1.o")}},
        };
        for (const auto& font : fonts) {
            for (const bool dark : {false, true}) {
                for (const bool held : {false, true}) {
                    Terminal t = held ? font.held : font.tuned;
                    t.reverse = dark;
                    const QString name = faceRow(font.name, dark, held);
                    QTest::newRow(qPrintable(name))
                        << t << (held ? heldOut : tunedOn) << checkedNow(held ? heldOutChecked : tunedOnChecked, notYet, name);
                }
            }
        }
    }

    void continuationPromptsAreRead_data()
    {
        QTest::addColumn<Terminal>("shown");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<bool>("wholeScreen");
        // Half the faces and sizes the rules were tuned on, half held out.
        const QList<std::pair<const char*, Terminal>> tunedOn = {
            {"6x13", terminal(QStringLiteral("6x13"), {}, 0, false)},
            {"8x13", terminal(QStringLiteral("8x13"), {}, 0, false)},
            {"10x20", terminal(QStringLiteral("10x20"), {}, 0, false)},
            {"DejaVu Sans Mono 9", terminal({}, QStringLiteral("DejaVu Sans Mono"), 9, false)},
            {"DejaVu Sans Mono 11", terminal({}, QStringLiteral("DejaVu Sans Mono"), 11, false)},
            {"Liberation Mono 10", terminal({}, QStringLiteral("Liberation Mono"), 10, false)},
            {"Liberation Mono 12", terminal({}, QStringLiteral("Liberation Mono"), 12, false)},
        };
        const QList<std::pair<const char*, Terminal>> heldOut = {
            {"7x14", terminal(QStringLiteral("7x14"), {}, 0, false)},
            {"9x15", terminal(QStringLiteral("9x15"), {}, 0, false)},
            {"DejaVu Sans Mono 10", terminal({}, QStringLiteral("DejaVu Sans Mono"), 10, false)},
            {"DejaVu Sans Mono 12", terminal({}, QStringLiteral("DejaVu Sans Mono"), 12, false)},
            {"Liberation Mono 9", terminal({}, QStringLiteral("Liberation Mono"), 9, false)},
            {"Liberation Mono 11", terminal({}, QStringLiteral("Liberation Mono"), 11, false)},
        };
        using Shape = RealProgramDesktop::CursorShape;
        const QList<std::pair<const char*, Shape>> shapes = {
            {"block", Shape::Block}, {"underline", Shape::Underline}, {"bar", Shape::Bar}};
        int row = 0;
        for (const bool held : {false, true}) {
            for (const auto& [name, font] : held ? heldOut : tunedOn) {
                for (const bool dark : {false, true}) {
                    for (const auto& [shapeName, shape] : shapes) {
                        // A box without the focus is hollow: the block meets both; focus and
                        // route taken in turn for the rest.
                        for (const bool focused : {true, false}) {
                            if (shape != Shape::Block && focused != (row % 2 == 0))
                                continue;
                            const bool wholeScreen = row / 2 % 2 == 1;
                            ++row;
                            Terminal t = font;
                            t.reverse = dark;
                            t.cursorShape = shape;
                            t.cursorPlace = RealProgramDesktop::CursorPlace::AfterText;
                            QTest::addRow("%s%s, %s, %s, %s, %s", name, dark ? ", dark" : "", shapeName,
                                          focused ? "focused" : "not focused", wholeScreen ? "whole screen" : "window",
                                          held ? "held out" : "tuned on")
                                << t << focused << wholeScreen;
                        }
                    }
                }
            }
        }
    }
    // Each checked word read as shown, a word of the text read over the row that shows it.
    void lettersAndDigitsDrawnAlikeReadAsShown()
    {
        QFETCH(Terminal, shown);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, checked);
        const QStringList wrong = wordsMisread(shown, QStringLiteral("code"), lines, checked);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }

    void namesOfCapitalsAndDigitsReadAsTheyStand_data()
    {
        QTest::addColumn<Terminal>("shown");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("checked"); // words that must be read as shown over their row
        // Names of code pages, licences and ports: an O among capitals and digits is no zero, an
        // S no small s, also where a smoothed face's glyphs touch ("10x20-ISO8859-4.pcf.gz"); the
        // zeros of a hex literal, of "node0", "~0u" and "CC0" are digits, and so are a listing's
        // link count "1" and its total. A listing's sizes and dates show how the font draws its
        // digits.
        const QStringList tunedOn{QStringLiteral("total 260"),
                                  QStringLiteral("-rw-r--r-- 1 root root 5125 Jan 15  2023 ISO8859-1"),
                                  QStringLiteral("-rw-r--r-- 1 root root 7048 Apr 25  2017 CC0-1.0"),
                                  QStringLiteral("iconv -f KOI8-R -t CP1251 in.txt"),
                                  QStringLiteral("mov eax, 0x0F"),
                                  QStringLiteral("lscpu | grep node0"),
                                  QStringLiteral("uint32_t sum = ~0u"),
                                  QStringLiteral("4 root 5083 Jan 15  2023 10x20-ISO8859-4.pcf.gz")};
        const QStringList heldOut{QStringLiteral("total 8144"),
                                  QStringLiteral("-rw-r--r-- 1 root root 5092 Jan 15  2023 ISO8859-15"),
                                  QStringLiteral("crw-rw---- 1 root lp 6, 0 Mar  4  2024 LPT0"),
                                  QStringLiteral("iconv -f KOI8-U -t CP1252 out.txt"),
                                  QStringLiteral("stty -F COM1 speed 9600"),
                                  QStringLiteral("and al, 0x0F"),
                                  QStringLiteral("numactl --cpunodebind node0"),
                                  QStringLiteral("mask = ~0u"),
                                  QStringLiteral("4 root 4947 Jan 15  2023 10x20-ISO8859-5.pcf.gz")};
        const QStringList tunedOnChecked{QStringLiteral("-rw-r--r--"), QStringLiteral("ISO8859-1"),
                                         QStringLiteral("CC0-1.0"),    QStringLiteral("KOI8-R"),
                                         QStringLiteral("CP1251"),     QStringLiteral("0x0F"),
                                         QStringLiteral("node0"),      QStringLiteral("~0u"),
                                         QStringLiteral("1"),          QStringLiteral("10x20-ISO8859-4.pcf.gz"),
                                         QStringLiteral("260")};
        const QStringList heldOutChecked{QStringLiteral("-rw-r--r--"), QStringLiteral("ISO8859-15"),
                                         QStringLiteral("LPT0"),       QStringLiteral("KOI8-U"),
                                         QStringLiteral("CP1252"),     QStringLiteral("COM1"),
                                         QStringLiteral("0x0F"),       QStringLiteral("node0"),
                                         QStringLiteral("~0u"),        QStringLiteral("1"),
                                         QStringLiteral("10x20-ISO8859-5.pcf.gz"), QStringLiteral("8144")};
        const QList<std::pair<const char*, Terminal>> tunedFonts = tunedFaces();
        const QList<std::pair<const char*, Terminal>> heldOutFonts = heldOutFaces();
        // Not yet read as they stand: a glyph the model reads together with its neighbour (its
        // ink shared, "K0I8"), a 1 read as l or I ("K018"), a tilde read as a caret or a quote,
        // a smoothed face's zero read as a small o, a d or a Q ("nodeo", "~Qu"), an O after a
        // capital read as a zero ("IS08859") or CC0's second C read small ("Cc0"), the 6x10
        // listing rows the detector merges, a bitmap font file's name read "1s08859" or "pof.gz".
        const QMap<QString, QStringList> notYet{
            {QStringLiteral("6x10, tuned on"), {QStringLiteral("-rw-r--r--"), QStringLiteral("ISO8859-1")}},
            {QStringLiteral("6x10, dark, tuned on"), {QStringLiteral("0x0F")}},
            {QStringLiteral("6x13, dark, tuned on"), {QStringLiteral("10x20-ISO8859-4.pcf.gz")}},
            {QStringLiteral("7x13, tuned on"), {QStringLiteral("10x20-ISO8859-4.pcf.gz")}},
            {QStringLiteral("DejaVu Sans Mono 9, tuned on"), {QStringLiteral("10x20-ISO8859-4.pcf.gz")}},
            {QStringLiteral("DejaVu Sans Mono 9, dark, tuned on"), {QStringLiteral("-rw-r--r--"), QStringLiteral("10x20-ISO8859-4.pcf.gz"), QStringLiteral("ISO8859-1")}},
            {QStringLiteral("DejaVu Sans Mono 11, tuned on"), {QStringLiteral("~0u")}},
            {QStringLiteral("DejaVu Sans Mono 11, dark, tuned on"), {QStringLiteral("~0u")}},
            {QStringLiteral("Liberation Mono 9, dark, tuned on"), {QStringLiteral("CC0-1.0"), QStringLiteral("node0"), QStringLiteral("~0u")}},
            {QStringLiteral("Liberation Mono 11, tuned on"), {QStringLiteral("node0")}},
            {QStringLiteral("Liberation Mono 11, dark, tuned on"), {QStringLiteral("node0")}},
            {QStringLiteral("6x13, tuned on"), {QStringLiteral("ISO8859-1")}},
            {QStringLiteral("6x12, held out"), {QStringLiteral("KOI8-U")}},
            {QStringLiteral("6x12, dark, held out"), {QStringLiteral("10x20-ISO8859-5.pcf.gz"), QStringLiteral("KOI8-U")}},
            {QStringLiteral("7x14, held out"), {QStringLiteral("ISO8859-15")}},
            {QStringLiteral("7x14, dark, held out"), {QStringLiteral("10x20-ISO8859-5.pcf.gz"), QStringLiteral("KOI8-U")}},
            {QStringLiteral("DejaVu Sans Mono 10, held out"), {QStringLiteral("ISO8859-15"), QStringLiteral("KOI8-U")}},
            {QStringLiteral("DejaVu Sans Mono 10, dark, held out"), {QStringLiteral("~0u")}},
            {QStringLiteral("Liberation Mono 10, held out"), {QStringLiteral("ISO8859-15"), QStringLiteral("~0u")}},
            {QStringLiteral("Liberation Mono 10, dark, held out"), {QStringLiteral("ISO8859-15"), QStringLiteral("~0u")}},
        };
        for (const bool held : {false, true}) {
            for (const auto& [font, shown] : held ? heldOutFonts : tunedFonts) {
                for (const bool dark : {false, true}) {
                    Terminal t = shown;
                    t.reverse = dark;
                    const QString name = faceRow(font, dark, held);
                    QTest::newRow(qPrintable(name))
                        << t << (held ? heldOut : tunedOn) << checkedNow(held ? heldOutChecked : tunedOnChecked, notYet, name);
                }
            }
        }
    }
    // Each checked word read as shown, a word of the text read over the row that shows it.
    void namesOfCapitalsAndDigitsReadAsTheyStand()
    {
        QFETCH(Terminal, shown);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, checked);
        const QStringList wrong = wordsMisread(shown, QStringLiteral("names"), lines, checked);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }

    void namesBesideAnotherFaceReadAsTheyStand_data()
    {
        QTest::addColumn<Terminal>("shown");
        QTest::addColumn<Terminal>("beside");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("checked"); // words that must be read as shown over their row
        // A listing of code pages beside a window of the other kind of face, smoothed beside
        // bitmap, whose dates and sizes draw many zeros their own way: the listing's O and zeros
        // are told apart as its own numbers draw them.
        const QStringList lines{QStringLiteral("total 8144"),
                                QStringLiteral("4 root 5125 Jan 15  2023 10x20-ISO8859-1.pcf.gz"),
                                QStringLiteral("4 root 5042 Jan 15  2023 10x20-ISO8859-10.pcf.gz"),
                                QStringLiteral("4 root 4940 Jan 15  2023 10x20-ISO8859-14.pcf.gz"),
                                QStringLiteral("4 root 4975 Jan 15  2023 10x20-ISO8859-2.pcf.gz"),
                                QStringLiteral("4 root 5083 Jan 15  2023 10x20-ISO8859-4.pcf.gz")};
        const QStringList checked{QStringLiteral("10x20-ISO8859-1.pcf.gz"), QStringLiteral("10x20-ISO8859-10.pcf.gz"),
                                  QStringLiteral("10x20-ISO8859-14.pcf.gz"), QStringLiteral("10x20-ISO8859-2.pcf.gz"),
                                  QStringLiteral("10x20-ISO8859-4.pcf.gz")};
        const QStringList zeros{QStringLiteral("--- a.c 2026-12-17 10:21:21.772340043 +0000"),
                                QStringLiteral("+++ b.c 2026-12-17 10:21:21.772340043 +0000"),
                                QStringLiteral("@@ -1,5 +1,6 @@"),
                                QStringLiteral("     unsigned flags = 0x0F;"),
                                QStringLiteral("+    flags = ~flags & 0xFF00;")};
        const Terminal bitmapBeside = terminal(QStringLiteral("6x13"), {}, 0, false);
        const Terminal smoothedBeside = terminal({}, QStringLiteral("DejaVu Sans Mono"), 8, false);
        // Not yet read as they stand: a name's S read as a small s ("Is08859"), its zero then
        // no capital's, a bitmap face's zero after a capital taken for the O as it is without
        // a window beside ("IS08859"), a glyph read together with its neighbour, a small face's
        // "pcf.gz" read "pof.gz" or "pcf.92".
        const QMap<QString, QStringList> notYet{
            {QStringLiteral("6x10, tuned on"), {QStringLiteral("10x20-ISO8859-10.pcf.gz"), QStringLiteral("10x20-ISO8859-14.pcf.gz")}},
            {QStringLiteral("6x10, dark, tuned on"), {QStringLiteral("10x20-ISO8859-2.pcf.gz"), QStringLiteral("10x20-ISO8859-4.pcf.gz")}},
            {QStringLiteral("6x13, tuned on"), {QStringLiteral("10x20-ISO8859-1.pcf.gz"), QStringLiteral("10x20-ISO8859-10.pcf.gz"), QStringLiteral("10x20-ISO8859-14.pcf.gz"), QStringLiteral("10x20-ISO8859-2.pcf.gz")}},
            {QStringLiteral("6x13, dark, tuned on"), {QStringLiteral("10x20-ISO8859-1.pcf.gz"), QStringLiteral("10x20-ISO8859-2.pcf.gz"), QStringLiteral("10x20-ISO8859-4.pcf.gz")}},
            {QStringLiteral("7x13, dark, tuned on"), {QStringLiteral("10x20-ISO8859-10.pcf.gz"), QStringLiteral("10x20-ISO8859-14.pcf.gz"), QStringLiteral("10x20-ISO8859-4.pcf.gz")}},
            {QStringLiteral("8x13, tuned on"), {QStringLiteral("10x20-ISO8859-1.pcf.gz")}},
            {QStringLiteral("9x15, dark, tuned on"), {QStringLiteral("10x20-ISO8859-4.pcf.gz")}},
            {QStringLiteral("Liberation Mono 11, dark, tuned on"), {QStringLiteral("10x20-ISO8859-14.pcf.gz")}},
            {QStringLiteral("6x12, held out"), {QStringLiteral("10x20-ISO8859-1.pcf.gz"), QStringLiteral("10x20-ISO8859-10.pcf.gz"), QStringLiteral("10x20-ISO8859-14.pcf.gz"), QStringLiteral("10x20-ISO8859-2.pcf.gz")}},
            {QStringLiteral("6x12, dark, held out"), {QStringLiteral("10x20-ISO8859-1.pcf.gz"), QStringLiteral("10x20-ISO8859-10.pcf.gz"), QStringLiteral("10x20-ISO8859-14.pcf.gz"), QStringLiteral("10x20-ISO8859-2.pcf.gz"), QStringLiteral("10x20-ISO8859-4.pcf.gz")}},
            {QStringLiteral("7x14, held out"), {QStringLiteral("10x20-ISO8859-10.pcf.gz"), QStringLiteral("10x20-ISO8859-2.pcf.gz")}},
            {QStringLiteral("7x14, dark, held out"), {QStringLiteral("10x20-ISO8859-2.pcf.gz")}},
            {QStringLiteral("8x16, held out"), {QStringLiteral("10x20-ISO8859-10.pcf.gz"), QStringLiteral("10x20-ISO8859-14.pcf.gz")}},
            {QStringLiteral("Liberation Mono 10, held out"), {QStringLiteral("10x20-ISO8859-10.pcf.gz"), QStringLiteral("10x20-ISO8859-4.pcf.gz")}},
            {QStringLiteral("Liberation Mono 10, dark, held out"), {QStringLiteral("10x20-ISO8859-10.pcf.gz"), QStringLiteral("10x20-ISO8859-14.pcf.gz"), QStringLiteral("10x20-ISO8859-2.pcf.gz")}},
        };
        for (const bool held : {false, true}) {
            for (const auto& [font, shown] : held ? heldOutFaces() : tunedFaces()) {
                for (const bool dark : {false, true}) {
                    Terminal t = shown;
                    t.reverse = dark;
                    Terminal other = showing(t.coreFont.isEmpty() ? bitmapBeside : smoothedBeside, QStringLiteral("diff"),
                                             50, int(zeros.size()) + 1, zeros);
                    other.besidePrevious = true;
                    const QString name = faceRow(font, dark, held);
                    QTest::newRow(qPrintable(name)) << t << other << lines << checkedNow(checked, notYet, name);
                }
            }
        }
    }
    // Each checked word of the listing read as shown, a word of the text read over its row.
    void namesBesideAnotherFaceReadAsTheyStand()
    {
        QFETCH(Terminal, shown);
        QFETCH(Terminal, beside);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, checked);
        const QStringList wrong = wordsMisread(shown, QStringLiteral("ls fonts"), lines, checked, beside);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }

    void leadingMarksOfADiffBesideAnotherWindow_data()
    {
        QTest::addColumn<Terminal>("shown");
        QTest::addColumn<Terminal>("beside");
        QTest::addColumn<int>("route");
        QTest::addColumn<QStringList>("checked");
        // A diff in a terminal tiled right of another one whose lines stand in the same rows: the
        // other window's lines come before the diff's marks in their row, and a capture may know
        // the windows, or not, or be cut a little left of the diff's window.
        const QStringList listing{QStringLiteral("total 44"),
                                  QStringLiteral("-rw-r--r-- 1 root root 5125 Jan 15 2023 notes.txt"),
                                  QStringLiteral("drwxr-xr-x 2 root root 4096 Mar  2 2024 src"),
                                  QStringLiteral("-rwxr-xr-x 1 root root 14720 Jul  9 11:05 build.sh"),
                                  QStringLiteral("-rw------- 1 root root  412 Feb 27 2023 secrets"),
                                  QStringLiteral("lrwxrwxrwx 1 root root   11 Apr  1 2024 latest -> src"),
                                  QStringLiteral("-rw-r--r-- 1 root root 2981 May  5 2022 README"),
                                  QStringLiteral("-rw-r--r-- 1 root root  731 Jun 30 2023 Makefile"),
                                  QStringLiteral("-rw-r--r-- 1 root root 1204 Aug 18 2021 LICENSE"),
                                  QStringLiteral("drwxr-xr-x 3 root root 4096 Sep 11 2024 tests")};
        const Terminal bitmapBeside = terminal(QStringLiteral("9x15"), {}, 0, true);
        const Terminal smoothedBeside = terminal({}, QStringLiteral("DejaVu Sans Mono"), 10, true);
        // Not yet read as shown: a small face's "---" read with a space between its dashes, a
        // cut's edge whose few letters of the window before go with a line, a window's border
        // read as a bracket before a dash, and hunk headers whose at signs the model reads as
        // other marks.
        const QMap<QString, QStringList> notYet{
            {QStringLiteral("Liberation Mono 9, dark, tuned on, whole screen"), {QStringLiteral("--- a/notes.txt")}},
            {QStringLiteral("7x14, held out, cut"), {QStringLiteral("+++ b/notes.txt"), QStringLiteral("@@ -1,4 +1,5 @@"), QStringLiteral("-beta one")}},
            {QStringLiteral("8x16, dark, held out, cut"), {QStringLiteral("+++ b/notes.txt")}},
            {QStringLiteral("Liberation Mono 10, held out, whole screen"), {QStringLiteral("-beta one"), QStringLiteral("-gamma two")}},
            {QStringLiteral("Liberation Mono 10, dark, held out, windows known"), {QStringLiteral("@@ -1,4 +1,5 @@")}},
            {QStringLiteral("Liberation Mono 12, held out, cut"), {QStringLiteral("+++ b/notes.txt")}},
        };
        int row = 0;
        for (const bool held : {false, true}) {
            for (const auto& [font, shown] : held ? heldOutFaces() : tunedFaces()) {
                for (const bool dark : {false, true}) {
                    Terminal t = shown;
                    t.reverse = dark;
                    t.besidePrevious = true;
                    const Terminal other = showing(t.coreFont.isEmpty() ? bitmapBeside : smoothedBeside, QStringLiteral("ls"),
                                                   50, int(listing.size()) + 1, listing);
                    // The routes by turn: every face meets two of them.
                    const int route = row++ % 3;
                    static const char* const routes[] = {"whole screen", "windows known", "cut"};
                    const QString name = faceRow(font, dark, held) + QStringLiteral(", ") + QLatin1String(routes[route]);
                    QTest::newRow(qPrintable(name)) << t << other << route << checkedNow(diffLines(), notYet, name);
                }
            }
        }
    }
    // Each line of the diff starts with its marks as shown ("---", "+", "-", none), whatever the
    // window before it shows in its row.
    void leadingMarksOfADiffBesideAnotherWindow()
    {
        QFETCH(Terminal, shown);
        QFETCH(Terminal, beside);
        QFETCH(int, route);
        QFETCH(QStringList, checked);
        const QStringList diff = diffLines();
        shown = showing(shown, QStringLiteral("diff"), 40, int(diff.size()) + 1, diff);
        QVERIFY2(m_desktop->showTerminal(beside), qPrintable(m_desktop->errorString()));
        QVERIFY2(m_desktop->showTerminal(shown), qPrintable(m_desktop->errorString()));
        const RealProgramDesktop::Shown& window = m_desktop->windows().last();
        QList<QRect> frames;
        for (const RealProgramDesktop::Shown& w : m_desktop->windows())
            frames << w.frame;
        // The cut starts a little left of the frame, inside the window before it.
        const QRect cut(window.frame.left() - 24, window.frame.top(), window.frame.width() + 24, window.frame.height());
        OcrResult result = route == 2 ? OcrEngine::instance()->recognize(m_desktop->grab(cut))
            : OcrEngine::instance()->recognize(m_desktop->grab(), route == 1 ? frames : QList<QRect>());
        QVERIFY2(result.ready && result.error.isEmpty(), qPrintable(result.error));
        for (OcrLine& line : result.lines)
            line.box.translate(route == 2 ? QPointF(cut.topLeft()) : QPointF());
        const auto marks = [](const QString& text) {
            const QString t = text.trimmed();
            qsizetype n = 0;
            while (n < t.size() && (t.at(n) == QLatin1Char('-') || t.at(n) == QLatin1Char('+')))
                ++n;
            return t.left(n);
        };
        QStringList wrong;
        qsizetype seen = 0;
        for (const RealProgramDesktop::Line& line : window.lines.mid(1)) {
            const auto same = [&line](const QString& c) { return c.trimmed() == line.text.trimmed(); };
            if (std::none_of(checked.begin(), checked.end(), same))
                continue;
            ++seen;
            const QRectF& box = line.box;
            const QString read = readOverRow(result.lines, QRectF(window.frame.left(), box.top() - box.height() / 4,
                                                                  window.frame.width(), box.height() * 1.5));
            if (read.isEmpty() || marks(read) != marks(line.text))
                wrong << line.text + QStringLiteral(" read as ") + read;
        }
        if (seen != checked.size())
            wrong << QStringLiteral("%1 of %2 checked lines shown").arg(seen).arg(checked.size());
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }

    // A shell waiting for the rest of a command shows its continuation prompt, "> ", and the
    // cursor right after it: the prompt is read as the ">" it is, alone and before the text typed
    // after it, and the cursor is no text.
    void continuationPromptsAreRead()
    {
        QFETCH(Terminal, shown);
        QFETCH(bool, focused);
        QFETCH(bool, wholeScreen);
        shown = showing(shown, QStringLiteral("shell"), 60, 5,
                        {QStringLiteral("$ for name in one two; do"), QStringLiteral("> echo found"), QStringLiteral(">")});
        RealProgramDesktop::Shown window;
        QList<OcrLine> lines;
        readWithCursor(shown, focused, wholeScreen, &window, &lines);
        if (QTest::currentTestFailed())
            return;
        const QString all = textsOf(lines).join(QLatin1Char('\n'));
        // The texts read over each shown line.
        QMap<int, QString> readOver;
        for (const OcrLine& line : lines) {
            const QPointF centre = line.box.center();
            for (qsizetype i = 1; i < window.lines.size(); ++i) {
                const QRectF& box = window.lines.at(i).box;
                if (std::abs(box.center().y() - centre.y()) < box.height() / 2)
                    readOver[int(i)] += line.text;
            }
        }
        const bool prompts = readOver.value(2).startsWith(QStringLiteral("> ")) && readOver.value(3) == QStringLiteral(">");
        // Light on dark in the smallest smoothed faces (DejaVu Sans Mono 9 tuned on, Liberation
        // Mono 9 held out) the prompt is still passed over or read as "2".
        const QByteArray tag(QTest::currentDataTag());
        if (tag.startsWith("DejaVu Sans Mono 9, dark") || tag.startsWith("Liberation Mono 9, dark"))
            QEXPECT_FAIL("", "a prompt in small light-on-dark smoothed text is not read yet", Abort);
        QVERIFY2(prompts, qPrintable(all));
    }

    void promptsKeepTheirMarks_data()
    {
        QTest::addColumn<Terminal>("shown");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<bool>("wholeScreen");
        // The smallest smoothed faces light on dark (xterm -rv); DejaVu Sans Mono tuned on,
        // Liberation Mono held out.
        using Shape = RealProgramDesktop::CursorShape;
        const QList<std::pair<const char*, Shape>> shapes = {
            {"block", Shape::Block}, {"underline", Shape::Underline}, {"bar", Shape::Bar}};
        int row = 0;
        for (const char* face : {"DejaVu Sans Mono", "Liberation Mono"}) {
            for (const auto& [shapeName, shape] : shapes) {
                for (const bool focused : {true, false}) {
                    const bool wholeScreen = row / 2 % 2 == 1;
                    ++row;
                    Terminal t = terminal({}, QString::fromLatin1(face), 9, true);
                    t.cursorShape = shape;
                    t.cursorPlace = RealProgramDesktop::CursorPlace::AfterText;
                    QTest::addRow("%s 9, dark, %s, %s, %s", face, shapeName, focused ? "focused" : "not focused",
                                  wholeScreen ? "whole screen" : "window")
                        << t << focused << wholeScreen;
                }
            }
        }
    }
    // A shell's prompt with the cursor after it keeps its @, colon, tilde and dollar, and no mark
    // of the cursor follows it.
    void promptsKeepTheirMarks()
    {
        QFETCH(Terminal, shown);
        QFETCH(bool, focused);
        QFETCH(bool, wholeScreen);
        shown = showing(shown, QStringLiteral("shell"), 60, 4,
                        {QStringLiteral("user@host:~$ ls"), QStringLiteral("notes.txt  src"), QStringLiteral("user@host:~$ ")});
        RealProgramDesktop::Shown window;
        QList<OcrLine> lines;
        readWithCursor(shown, focused, wholeScreen, &window, &lines);
        if (QTest::currentTestFailed())
            return;
        const RealProgramDesktop::Line& prompt = window.lines.last();
        QStringList over;
        for (const OcrLine& line : lines) {
            if (std::abs(line.box.center().y() - prompt.box.center().y()) < prompt.box.height() / 2)
                over << line.text;
        }
        QCOMPARE(over.join(QString()).remove(QLatin1Char(' ')), QStringLiteral("user@host:~$"));
    }

    void cursorsAfterAPromptAreNoText_data()
    {
        QTest::addColumn<Terminal>("shown");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<bool>("wholeScreen");
        QTest::addColumn<QStringList>("checked"); // the prompt, and the lines above it whose last "|" is text
        // Every face light and dark, a shell's prompt and the cursor a blank cell after it: a bar
        // in every face, a box or an underline by turn; focus and route by turn for each shape.
        using Shape = RealProgramDesktop::CursorShape;
        const QString prompt = QStringLiteral("bash-5.2#");
        const QString table = barLines().at(0);
        const QString pipe = barLines().at(1);
        // Not yet read as shown: an underline in 7x13 and DejaVu Sans Mono 9 read "_", a box the
        // light-on-dark 9x15 and 8x16 draw touching the line above read "■"; and a text line's
        // last "|" the model leaves out or reads "l" (the same with or without a cursor below).
        const QMap<QString, QStringList> notYet{
            {QStringLiteral("7x13, tuned on, underline, not focused, window"), {prompt}},
            {QStringLiteral("9x15, dark, tuned on, block, focused, whole screen"), {prompt}},
            {QStringLiteral("DejaVu Sans Mono 9, dark, tuned on, bar, not focused, whole screen"), {table}},
            {QStringLiteral("DejaVu Sans Mono 9, dark, tuned on, underline, focused, window"), {prompt}},
            {QStringLiteral("DejaVu Sans Mono 11, dark, tuned on, underline, focused, whole screen"), {table, pipe}},
            {QStringLiteral("Liberation Mono 9, dark, tuned on, bar, not focused, whole screen"), {table}},
            {QStringLiteral("Liberation Mono 11, dark, tuned on, block, focused, whole screen"), {table}},
            {QStringLiteral("7x14, held out, bar, focused, window"), {table}},
            {QStringLiteral("7x14, held out, underline, not focused, window"), {table}},
            {QStringLiteral("7x14, dark, held out, bar, not focused, window"), {table, pipe}},
            {QStringLiteral("8x16, dark, held out, block, focused, window"), {prompt}},
            {QStringLiteral("DejaVu Sans Mono 10, dark, held out, bar, not focused, whole screen"), {table, pipe}},
            {QStringLiteral("DejaVu Sans Mono 12, held out, bar, focused, window"), {table}},
            {QStringLiteral("DejaVu Sans Mono 12, dark, held out, underline, focused, whole screen"), {table}},
            {QStringLiteral("Liberation Mono 10, dark, held out, bar, not focused, whole screen"), {table}},
            {QStringLiteral("Liberation Mono 10, dark, held out, block, focused, window"), {table}},
            {QStringLiteral("Liberation Mono 12, held out, bar, focused, window"), {table}},
            {QStringLiteral("Liberation Mono 12, held out, block, not focused, window"), {table}},
            {QStringLiteral("Liberation Mono 12, dark, held out, block, focused, whole screen"), {table}},
        };
        int turn = 0;
        for (const bool held : {false, true}) {
            for (const auto& [font, face] : held ? heldOutFaces() : tunedFaces()) {
                for (const bool dark : {false, true}) {
                    for (const bool bar : {true, false}) {
                        const int n = bar ? turn : turn + 1;
                        Terminal t = face;
                        t.reverse = dark;
                        t.cursorPlace = RealProgramDesktop::CursorPlace::AfterSpace;
                        t.cursorShape = bar ? Shape::Bar : n / 4 % 2 == 0 ? Shape::Block : Shape::Underline;
                        const bool focused = n % 2 == 0;
                        const bool wholeScreen = n / 2 % 2 == 1;
                        const QString name = faceRow(font, dark, held)
                            + QStringLiteral(", %1, %2, %3")
                                  .arg(QLatin1String(t.cursorShape == Shape::Bar ? "bar" : t.cursorShape == Shape::Block ? "block" : "underline"),
                                       QLatin1String(focused ? "focused" : "not focused"),
                                       QLatin1String(wholeScreen ? "whole screen" : "window"));
                        QTest::newRow(qPrintable(name)) << t << focused << wholeScreen << checkedNow(barLines() << prompt, notYet, name);
                        if (!bar)
                            ++turn;
                    }
                }
            }
        }
    }
    // A cursor a blank cell after a shell's prompt is no text, whatever its shape; a "|" of text
    // at the end of a line after a space stays.
    void cursorsAfterAPromptAreNoText()
    {
        QFETCH(Terminal, shown);
        QFETCH(bool, focused);
        QFETCH(bool, wholeScreen);
        QFETCH(QStringList, checked);
        shown = showing(shown, QStringLiteral("shell"), 40, 4, barLines() << QStringLiteral("bash-5.2#"));
        RealProgramDesktop::Shown window;
        QList<OcrLine> lines;
        readWithCursor(shown, focused, wholeScreen, &window, &lines);
        if (QTest::currentTestFailed())
            return;
        const QString all = textsOf(lines).join(QLatin1Char('\n'));
        QStringList wrong;
        for (qsizetype i = 1; i < window.lines.size(); ++i) {
            const RealProgramDesktop::Line& line = window.lines.at(i);
            const bool prompt = i == window.lines.size() - 1;
            if (!checked.contains(line.text))
                continue;
            const QString read =
                readOverRow(lines, line.box.adjusted(0, -line.box.height() / 4, 0, line.box.height() / 4)).remove(QLatin1Char(' '));
            if (prompt ? read != line.text : !read.endsWith(QLatin1Char('|')))
                wrong << line.text + QStringLiteral(" read as ") + read;
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n')) + QStringLiteral(" in:\n") + all));
    }

    void cursorsAndTitleBarButtonsAreNoText_data()
    {
        QTest::addColumn<Terminal>("shown");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<bool>("wholeScreen"); // read from the whole screen, or from the window's frame
        QTest::addColumn<QStringList>("beside"); // titles of windows tiled right of it
        // Every core font and smoothed face, light and dark; half the fonts the rules were tuned
        // on, half held out.
        const QList<std::pair<const char*, Terminal>> tunedOn = {
            {"6x13", terminal(QStringLiteral("6x13"), {}, 0, false)},
            {"7x13", terminal(QStringLiteral("7x13"), {}, 0, false)},
            {"8x13", terminal(QStringLiteral("8x13"), {}, 0, false)},
            {"10x20", terminal(QStringLiteral("10x20"), {}, 0, false)},
            {"DejaVu Sans Mono 9", terminal({}, QStringLiteral("DejaVu Sans Mono"), 9, false)},
            {"DejaVu Sans Mono 11", terminal({}, QStringLiteral("DejaVu Sans Mono"), 11, false)},
            {"Liberation Mono 10", terminal({}, QStringLiteral("Liberation Mono"), 10, false)},
            {"Liberation Mono 12", terminal({}, QStringLiteral("Liberation Mono"), 12, false)},
        };
        const QList<std::pair<const char*, Terminal>> heldOut = {
            {"6x10", terminal(QStringLiteral("6x10"), {}, 0, false)},
            {"7x14", terminal(QStringLiteral("7x14"), {}, 0, false)},
            {"9x15", terminal(QStringLiteral("9x15"), {}, 0, false)},
            {"DejaVu Sans Mono 10", terminal({}, QStringLiteral("DejaVu Sans Mono"), 10, false)},
            {"DejaVu Sans Mono 12", terminal({}, QStringLiteral("DejaVu Sans Mono"), 12, false)},
            {"Liberation Mono 9", terminal({}, QStringLiteral("Liberation Mono"), 9, false)},
            {"Liberation Mono 11", terminal({}, QStringLiteral("Liberation Mono"), 11, false)},
            {"Noto Mono 10", terminal({}, QStringLiteral("Noto Mono"), 10, false)},
        };
        // Titles of many lengths and first and last letters, so that the icon left of the title
        // bar and the buttons right of it come beside every kind of glyph, near the title in the
        // narrow windows of small fonts.
        const QStringList titles = {QStringLiteral("system"), QStringLiteral("bash"), QStringLiteral("root@debian"),
                                    QStringLiteral("vim README.md"), QStringLiteral("make -j4 all"), QStringLiteral("top"),
                                    QStringLiteral("ssh build-02"), QStringLiteral("Terminal"), QStringLiteral("man 7 regex"),
                                    QStringLiteral("htop 42%"), QStringLiteral("git log --oneline"), QStringLiteral("Q"),
                                    QStringLiteral("Build log of the recognition tests"),
                                    QStringLiteral("Mail - Inbox (3 unread) - Thunderbird")};
        using Shape = RealProgramDesktop::CursorShape;
        using Place = RealProgramDesktop::CursorPlace;
        const QList<std::pair<const char*, Shape>> shapes = {
            {"block", Shape::Block}, {"underline", Shape::Underline}, {"bar", Shape::Bar}};
        const QList<std::pair<const char*, Place>> places = {
            {"next line", Place::NextLine}, {"after text", Place::AfterText}, {"on a letter", Place::OnLetter}};
        int row = 0;
        for (const bool held : {false, true}) {
            for (const auto& [name, font] : held ? heldOut : tunedOn) {
                for (const bool dark : {false, true}) {
                    for (const auto& [shapeName, shape] : shapes) {
                        for (const auto& [placeName, place] : places) {
                            // Focus and route taken in turn: every font and shape meets both of
                            // each (a box without the focus is hollow).
                            const bool focused = row % 2 == 0;
                            const bool wholeScreen = row / 2 % 2 == 1;
                            Terminal t = font;
                            t.reverse = dark;
                            t.cursorShape = shape;
                            t.cursorPlace = place;
                            t.title = titles.at(row % titles.size());
                            t.columns = 60;
                            ++row;
                            QTest::addRow("%s%s, %s %s, %s, %s, %s, %s", name, dark ? ", dark" : "", shapeName, placeName,
                                          focused ? "focused" : "not focused", wholeScreen ? "whole screen" : "window",
                                          qPrintable(t.title), held ? "held out" : "tuned on")
                                << t << focused << wholeScreen << QStringList();
                        }
                    }
                }
            }
        }
        // 6x13's bold face, which the model misreads with or without a cursor: a cursor is no
        // text there either, an underline no "_" after the text nor a quote on an empty line.
        row = 0;
        for (const bool dark : {false, true}) {
            for (const auto& [shapeName, shape] : shapes) {
                for (const auto& [placeName, place] : places) {
                    const bool focused = row % 2 == 0;
                    const bool wholeScreen = row / 2 % 2 == 1;
                    Terminal t = terminal(QStringLiteral("6x13bold"), {}, 0, dark);
                    t.cursorShape = shape;
                    t.cursorPlace = place;
                    t.title = titles.at(row % titles.size());
                    t.columns = 60;
                    ++row;
                    QTest::addRow("6x13bold%s, %s %s, %s, %s, %s", dark ? ", dark" : "", shapeName, placeName,
                                  focused ? "focused" : "not focused", wholeScreen ? "whole screen" : "window",
                                  qPrintable(t.title))
                        << t << focused << wholeScreen << QStringList();
                }
            }
        }
        // Title bars of narrow windows, where a long title runs up to the buttons and openbox cuts
        // it, or a short one ends in a digit or a round letter beside them, alone or tiled edge to
        // edge across the screen so that one window's buttons stand beside the next one's icon.
        // Openbox draws every title in its own font: the terminal's font only sets the width.
        const QStringList tunedTitles = {QStringLiteral("top - 1080"), QStringLiteral("logs 800"),
                                         QStringLiteral("echo foo"), QStringLiteral("ssh root@host0"),
                                         QStringLiteral("tail -f /var/log/syslog | grep -v kernel 2008"),
                                         QStringLiteral("sum 3.0")};
        const QStringList heldTitles = {QStringLiteral("watch -n 1 free 600"), QStringLiteral("make check 0"),
                                        QStringLiteral("less /var/log/Xorg.0.log.old"), QStringLiteral("radio"),
                                        QStringLiteral("ab 88"), QStringLiteral("cargo build --release too")};
        const QList<std::pair<const char*, Terminal>> widths = {
            {"6x13", terminal(QStringLiteral("6x13"), {}, 0, false)},
            {"DejaVu Sans Mono 10", terminal({}, QStringLiteral("DejaVu Sans Mono"), 10, false)},
            {"9x15", terminal(QStringLiteral("9x15"), {}, 0, false)}};
        row = 0;
        for (const bool held : {false, true}) {
            for (const QString& title : held ? heldTitles : tunedTitles) {
                for (const int columns : {20, 28}) {
                    const auto& [name, font] = widths.at(row % widths.size());
                    const bool tiled = row / 2 % 2 == 0;
                    const bool focused = row % 2 == 0;
                    const bool wholeScreen = tiled || row / 4 % 2 == 0;
                    Terminal t = font;
                    t.reverse = row / 3 % 2 == 1;
                    t.title = title;
                    // 6x13's narrow cells need more of them for openbox to show a letter of a long title.
                    t.columns = font.coreFont == QLatin1String("6x13") ? columns + 6 : columns;
                    t.cursorShape = RealProgramDesktop::CursorShape::Underline;
                    t.cursorPlace = RealProgramDesktop::CursorPlace::NextLine;
                    const QStringList beside = tiled ? QStringList{QStringLiteral("build 2080"), QStringLiteral("notes on demo")}
                                                     : QStringList();
                    ++row;
                    QTest::addRow("title bar, %s%s, %d columns%s, %s, %s, %s, %s", name, t.reverse ? ", dark" : "", t.columns,
                                  tiled ? ", tiled" : "", focused ? "focused" : "not focused",
                                  wholeScreen ? "whole screen" : "window", qPrintable(title), held ? "held out" : "tuned on")
                        << t << focused << wholeScreen << beside;
                }
            }
        }
    }
    // The hollow box of a window without the focus under a diff's last line, in every face,
    // light and dark, through either capture: the detector's box of it may end inside its edges.
    void hollowCursorsUnderADiffAreNoText_data()
    {
        QTest::addColumn<Terminal>("shown");
        QTest::addColumn<bool>("wholeScreen");
        for (const bool held : {false, true}) {
            for (const auto& [font, face] : held ? heldOutFaces() : tunedFaces()) {
                for (const bool dark : {false, true}) {
                    for (const bool wholeScreen : {false, true}) {
                        Terminal t = face;
                        t.reverse = dark;
                        t.cursorShape = RealProgramDesktop::CursorShape::Block;
                        t.cursorPlace = RealProgramDesktop::CursorPlace::NextLine;
                        QTest::newRow(qPrintable(faceRow(font, dark, held) + (wholeScreen ? QStringLiteral(", whole screen")
                                                                                           : QStringLiteral(", window"))))
                            << t << wholeScreen;
                    }
                }
            }
        }
    }
    // Nothing is read under the last line.
    void hollowCursorsUnderADiffAreNoText()
    {
        QFETCH(Terminal, shown);
        QFETCH(bool, wholeScreen);
        const QStringList diff{QStringLiteral("--- a.txt       2026-12-18 00:21:46.342415490 +0000"),
                               QStringLiteral("+++ b.txt       2026-12-18 00:21:46.342415490 +0000"),
                               QStringLiteral("@@ -1,4 +1,5 @@"),
                               QStringLiteral(" alpha"),
                               QStringLiteral("-beta = 0x0F"),
                               QStringLiteral("-gamma 12,345"),
                               QStringLiteral("+beta = 0x1F"),
                               QStringLiteral("+gamma 12,845"),
                               QStringLiteral(" delta"),
                               QStringLiteral("+epsilon || {}")};
        shown = showing(shown, QStringLiteral("bash"), 60, int(diff.size()) + 2, diff);
        RealProgramDesktop::Shown window;
        QList<OcrLine> lines;
        readWithCursor(shown, false, wholeScreen, &window, &lines);
        if (QTest::currentTestFailed())
            return;
        const double last = window.lines.last().box.bottom();
        QStringList under;
        for (const OcrLine& line : lines) {
            if (line.box.center().y() > last)
                under << line.text;
        }
        QVERIFY2(under.isEmpty(), qPrintable(under.join(QStringLiteral(" | "))));
    }

    // A terminal's cursor is no text, whatever its shape (a box, hollow where the window has no
    // focus, a line under the cell, a bar), under the last line, after its text or over one of its
    // letters, which is read as shown or left out, never doubled; nor are the window manager's
    // buttons right of the title.
    void cursorsAndTitleBarButtonsAreNoText()
    {
        QFETCH(Terminal, shown);
        QFETCH(bool, focused);
        QFETCH(bool, wholeScreen);
        QFETCH(QStringList, beside);
        // A narrow window shows short lines whole.
        shown = showing(shown, shown.title, shown.columns, 5,
                        shown.columns >= 60 ? QStringList{QStringLiteral("Architecture:            x86_64"),
                                                          QStringLiteral("CPU(s):                  8"),
                                                          QStringLiteral("Model name:              QEMU Common CPU")}
                                            : QStringList{QStringLiteral("Arch:   x86_64"), QStringLiteral("CPU(s): 8"),
                                                          QStringLiteral("Model:  QEMU")});
        RealProgramDesktop::Shown window;
        QList<OcrLine> lines;
        QList<OcrLine> onScreen;
        readWithCursor(shown, focused, wholeScreen, &window, &lines, beside, &onScreen);
        if (QTest::currentTestFailed())
            return;
        const QStringList read = textsOf(lines);
        const QString all = read.join(QLatin1Char('\n'));
        // Over each title bar its title alone.
        QVERIFY(!read.isEmpty());
        QStringList wrongTitles;
        if (!titleReadAlone(read.first(), window.title))
            wrongTitles << window.title + QStringLiteral(" read as ") + read.first();
        for (const RealProgramDesktop::Shown& next : m_desktop->windows().mid(1, beside.size())) {
            QStringList over;
            for (const OcrLine& line : onScreen) {
                if (next.lines.first().box.contains(line.box.center()))
                    over << line.text;
            }
            if (over.size() != 1 || !titleReadAlone(over.first(), next.title))
                wrongTitles << next.title + QStringLiteral(" read as ") + over.join(QStringLiteral(" | "));
        }
        QVERIFY2(wrongTitles.isEmpty(), qPrintable(wrongTitles.join(QLatin1Char('\n')) + QStringLiteral(" in:\n") + all));
        QMap<int, QString> readOver; // shown line: the texts read over it, spaces left out
        for (const OcrLine& line : lines.mid(1)) {
            const QPointF centre = line.box.center();
            const auto over = std::min_element(window.lines.begin() + 1, window.lines.end(), [&centre](const auto& a, const auto& b) {
                return std::abs(a.box.center().y() - centre.y()) < std::abs(b.box.center().y() - centre.y());
            });
            QVERIFY2(over != window.lines.end()
                         && std::abs(over->box.center().y() - centre.y()) < over->box.height() / 2,
                     qPrintable(line.text + QStringLiteral(" in:\n") + all));
            readOver[int(over - window.lines.begin())] += QString(line.text).remove(QLatin1Char(' '));
        }
        // The cursor's line read as shown (the model's own slips of case aside), the letter under
        // the cursor read or left out, no more; under the text nothing. Six cells or more before
        // the line's end, a letter read as another one for one is the model's slip on a small
        // font (a bold M read as H), not the cursor's.
        const QString text = QString(window.lines.last().text).remove(QLatin1Char(' '));
        const QString got = readOver.value(int(window.lines.size() - 1));
        // The model misreads 6x13's bold face letter for letter ("Hodelnane" for "Model name"), with
        // or without a cursor: there the line holds as many letters as shown, no more, no fewer.
        const bool misread = shown.coreFont == QLatin1String("6x13bold");
        const auto readAs = [misread](const QString& got, const QString& text) {
            const qsizetype near = misread ? text.size() : std::max<qsizetype>(0, text.size() - 6);
            return got.size() == text.size() && got.mid(near).compare(text.mid(near), Qt::CaseInsensitive) == 0;
        };
        bool right = readAs(got, text);
        if (shown.cursorPlace == RealProgramDesktop::CursorPlace::OnLetter) {
            const qsizetype under = text.size() - 3;
            right = right || readAs(got, QString(text).remove(under, 1))
                || (got.size() == text.size() && readAs(QString(got).remove(under, 1), QString(text).remove(under, 1)));
        }
        // Still wrong: a box after the text in light-on-dark Liberation Mono 11 puts a "(" before
        // "CPU", the detector's two overlapping pieces of the row not joined; in 6x13's bold face
        // the model reads a letter more or less in "QEMU Common" with the cursor a line below it.
        static const QList<QByteArray> stillWrong = {
            "Liberation Mono 11, dark, block after text, focused, whole screen, git log --oneline, held out",
            "6x13bold, bar next line, focused, whole screen, ssh build-02",
            "6x13bold, dark, underline next line, focused, window, Build log of the recognition tests"};
        if (stillWrong.contains(QByteArray(QTest::currentDataTag())))
            QEXPECT_FAIL("", "overlapping pieces of a row are not joined yet; the model misreads 6x13's bold face", Abort);
        QVERIFY2(right, qPrintable(got + QStringLiteral(" for ") + text + QStringLiteral(" in:\n") + all));
    }

    void numbersOfSmoothedTextAreRead_data()
    {
        QTest::addColumn<QString>("font");
        QTest::addColumn<QString>("colours");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<double>("share"); // of the numbers shown, read exactly, at least
        // The model leaves digits and marks out of small light-on-dark text, and the serif face
        // dark loses whole numbers with its letters: not the marks' fault. The editor's blinking
        // caret, at the start of the first line, may cost that line's numbers.
        const struct {
            const char* font;
            const char* colours;
            double tunedOn;
            double heldOut;
        } sets[] = {{"DejaVu Sans 8.25", "", 0.8, 0.55},
                    {"DejaVu Sans 8.25", "oblivion", 0.55, 0.5},
                    {"DejaVu Serif 10.5", "", 0.85, 0.85},
                    {"DejaVu Serif 10.5", "oblivion", 0.75, 0.7}};
        for (const auto& set : sets) {
            for (const bool heldOut : {false, true}) {
                QTest::addRow("%s, %s, %s", set.font, *set.colours ? "dark" : "light", heldOut ? "held out" : "tuned on")
                    << QString::fromLatin1(set.font) << QString::fromLatin1(set.colours)
                    << (heldOut ? heldOutNumberLines() : smoothedNumberLines())
                    << (heldOut ? set.heldOut : set.tunedOn);
            }
        }
    }
    // Numbers in groups of three in small smoothed text (11 px sans, 14 px serif), light and dark,
    // in an editor: a stop and a comma differ by a pixel's tail, and the model took one for the
    // other in two numbers of five.
    void numbersOfSmoothedTextAreRead()
    {
        QFETCH(QString, font);
        QFETCH(QString, colours);
        QFETCH(QStringList, lines);
        QFETCH(double, share);
        RealProgramDesktop::Editor editor;
        editor.fileName = QStringLiteral("figures.txt");
        editor.font = font;
        editor.colours = colours;
        editor.frame = QRect(40, 30, 900, 560);
        editor.lines = lines;
        QVERIFY2(m_desktop->showEditor(editor), qPrintable(m_desktop->errorString()));
        const RealProgramDesktop::Shown& window = m_desktop->windows().first();
        const OcrResult result = OcrEngine::instance()->recognize(m_desktop->grab());
        QVERIFY2(result.ready && result.error.isEmpty(), qPrintable(result.error));
        QStringList wrong;
        int shown = 0;
        int exact = 0;
        for (const RealProgramDesktop::Line& line : window.lines) {
            if (!lines.contains(line.text))
                continue;
            const QRectF box = line.box.adjusted(0, -line.box.height() / 2, 0, line.box.height() / 2);
            QStringList texts;
            for (const OcrLine& read : result.lines) {
                if (box.contains(read.box.center()))
                    texts << read.text;
            }
            const QStringList readNumbers = numbersOf({OcrTextScore::collapseSpaces(texts.join(QLatin1Char(' ')))});
            for (const QString& number : numbersOf({line.text})) {
                ++shown;
                if (readNumbers.contains(number))
                    ++exact;
                else
                    wrong << number + QStringLiteral(" in ") + texts.join(QLatin1Char(' '));
            }
        }
        QVERIFY2(exact >= share * shown, qPrintable(QStringLiteral("%1 of %2 exact; wrong:\n%3")
                                                        .arg(exact)
                                                        .arg(shown)
                                                        .arg(wrong.join(QLatin1Char('\n')))));
    }

    void numbersOfBitmapTerminalsHoldNoSpace_data()
    {
        QTest::addColumn<Terminal>("font");
        // Fonts whose cells leave a wide blank beside a stop or comma (8x16, 6x12), and others.
        for (const char* core : {"8x16", "6x12", "6x10", "7x14", "9x15", "10x20"}) {
            for (const bool reverse : {false, true})
                QTest::addRow("%s, %s", core, reverse ? "dark" : "light") << terminal(QString::fromLatin1(core), {}, 0, reverse);
        }
    }
    // Numbers in groups in a terminal's bitmap font: the model reads a space after a stop or comma
    // between digits where the font leaves half a cell blank ("918, 004,377"); the spaces of a list
    // of numbers ("1, 2, 4") stay.
    void numbersOfBitmapTerminalsHoldNoSpace()
    {
        QFETCH(Terminal, font);
        QStringList lines = smoothedNumberLines();
        lines << QStringLiteral("Sizes 1, 2, 4 and 8, then 16. 32 more in 2024.")
              << QStringLiteral("Steps 0.5, 1.25, 2.5 and 10, 20. 40, 80.");
        const QList<QPair<QString, QString>> read = readTerminalLines(font, QStringLiteral("figures"), lines);
        QVERIFY(!read.isEmpty());
        static const QRegularExpression spaced(QStringLiteral("\\d[.,;:] \\d"));
        QStringList wrong;
        for (const auto& [shown, text] : read) {
            if (text.count(spaced) != shown.count(spaced))
                wrong << shown + QStringLiteral("\n  read ") + text;
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }

    void numbersOfBitmapTerminalsKeepTheirDigits_data()
    {
        QTest::addColumn<Terminal>("font");
        for (const char* core : {"6x10", "6x12", "6x13", "6x13bold", "7x13", "7x14", "8x13", "8x16", "9x15", "10x20"}) {
            for (const bool reverse : {false, true})
                QTest::addRow("%s, %s", core, reverse ? "dark" : "light") << terminal(QString::fromLatin1(core), {}, 0, reverse);
        }
    }
    // Numbers in a terminal's bitmap font keep every digit and mark: a run of the same digit
    // ("00.000000000") read one or two short, the colons of a time left out ("142000"), a comma
    // between groups read as a stop. Each number shown is read as shown, in its order.
    void numbersOfBitmapTerminalsKeepTheirDigits()
    {
        QFETCH(Terminal, font);
        const QStringList lines = {QStringLiteral("--- a/lib/queue.c  2025-06-04 14:20:00.000000000 +0200"),
                                   QStringLiteral("+++ b/lib/queue.c  2025-06-05 08:05:33.000000000 +0200"),
                                   QStringLiteral("Backup ran 00:00:00 to 11:22:33 and took 100 s"),
                                   QStringLiteral("Paid 3,000,000.00 USD or 2.750.000,00 EUR"),
                                   QStringLiteral("Stored 1,000,000 rows, 500.000 in Berlin")};
        const QList<QPair<QString, QString>> read = readTerminalLines(font, QStringLiteral("numbers"), lines);
        QVERIFY(!read.isEmpty());
        QStringList wrong;
        for (const auto& [line, text] : read) {
            const QStringList shown = numbersOf({line});
            if (numbersReadInOrder(numbersOf({text}), shown) != shown.size())
                wrong << line + QStringLiteral("\n  read ") + text;
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }

    void solidLinesAreNoText_data()
    {
        QTest::addColumn<Terminal>("shown");
        QTest::newRow("6x13") << terminal(QStringLiteral("6x13"), {}, 0, false);
        QTest::newRow("DejaVu Sans Mono 10, dark") << terminal({}, QStringLiteral("DejaVu Sans Mono"), 10, true);
    }
    // Separators, a double rule and a bar drawn solid between rows of text stay no text, and so
    // does the window's frame around them.
    void solidLinesAreNoText()
    {
        QFETCH(Terminal, shown);
        const QString line(40, QChar(0x2500));
        const QString doubled(40, QChar(0x2550));
        const QString bar(30, QChar(0x2588));
        shown = showing(shown, QStringLiteral("separators"), 60, 12,
                        {QStringLiteral("Filesystem       Size  Used  Avail"),
                         QStringLiteral("Mounted on the root of the tree"), line,
                         QStringLiteral("/dev/sda1        916G  184G   686G"),
                         QStringLiteral("/dev/sda2        100G   12G    88G"), doubled,
                         QStringLiteral("tmpfs            7.8G     0   7.8G"),
                         QStringLiteral("efivarfs         128K   41K    83K"), bar,
                         QStringLiteral("udev             7.7G     0   7.7G"),
                         QStringLiteral("/dev/sdb1        1.8T  1.2T   600G")});
        QVERIFY2(m_desktop->showTerminal(shown), qPrintable(m_desktop->errorString()));
        const OcrResult result = OcrEngine::instance()->recognize(m_desktop->grab());
        QVERIFY2(result.ready && result.error.isEmpty(), qPrintable(result.error));
        static const QRegularExpression marksOnly(QStringLiteral("^[-=+_#~* ]+$"));
        for (const OcrLine& line : result.lines)
            QVERIFY2(!marksOnly.match(line.text).hasMatch(), qPrintable(textsOf(result.lines).join(QLatin1Char('\n'))));
    }

    void tiledTerminalsReadWindowByWindow_data()
    {
        QTest::addColumn<Terminal>("shown");
        QTest::addColumn<QString>("route");
        const Terminal fonts[] = {terminal({}, QStringLiteral("DejaVu Sans Mono"), 11, false),
                                  terminal(QStringLiteral("9x15"), {}, 0, true)};
        for (const Terminal& font : fonts) {
            for (const char* route : {"picture alone", "cut to the windows", "windows known", "inside a known window"}) {
                QTest::addRow("%s, %s", font.coreFont.isEmpty() ? "DejaVu Sans Mono 11" : "9x15 reverse", route)
                    << font << QString::fromLatin1(route);
            }
        }
    }
    void tiledTerminalsReadWindowByWindow()
    {
        QFETCH(Terminal, shown);
        QFETCH(QString, route);
        // Three short windows of six lines of a licence each, edge to edge under openbox.
        shown.columns = 52;
        QVERIFY2(m_desktop->showTiledTerminals(shown), qPrintable(m_desktop->errorString()));
        QRect tiled;
        for (const RealProgramDesktop::Shown& window : m_desktop->windows())
            tiled |= window.frame;
        QCOMPARE(tiled.topLeft(), QPoint(0, 0));
        QImage picture = m_desktop->grab();
        QList<QRect> windows;
        if (route == QLatin1String("cut to the windows"))
            picture = picture.copy(tiled);
        else if (route == QLatin1String("windows known"))
            windows = m_desktop->frames();
        else if (route == QLatin1String("inside a known window")) // a viewer's, showing a capture of them
            windows = {tiled.adjusted(0, 0, 60, 40)};
        const OcrResult result = OcrEngine::instance()->recognize(picture, windows);
        QVERIFY2(result.ready && result.error.isEmpty(), qPrintable(result.error));
        const QStringList read = textsOf(result.lines);

        // Window after window, left to right, each whole.
        QList<int> runs;
        for (const OcrLine& line : result.lines) {
            int window = -1;
            for (int i = 0; i < 3; ++i) {
                if (QRectF(m_desktop->windows().at(i).frame).contains(line.box.center()))
                    window = i;
            }
            if (runs.isEmpty() || runs.last() != window)
                runs << window;
        }
        QVERIFY2(runs == (QList<int>{0, 1, 2}), qPrintable(read.join(QLatin1Char('\n'))));
        QStringList truth;
        for (const RealProgramDesktop::Shown& window : m_desktop->windows())
            truth += window.texts();
        const double rate = errorRate(read, truth);
        QVERIFY2(rate <= kMostWrong,
                 qPrintable(QStringLiteral("%1 % wrong:\n%2").arg(rate, 0, 'f', 2).arg(read.join(QLatin1Char('\n')))));
    }
    void underscoresOfCodeAreCounted_data()
    {
        QTest::addColumn<Terminal>("shown");
        QTest::newRow("6x13") << terminal(QStringLiteral("6x13"), {}, 0, false);
        QTest::newRow("9x15, dark") << terminal(QStringLiteral("9x15"), {}, 0, true);
        QTest::newRow("Liberation Mono 10") << terminal({}, QStringLiteral("Liberation Mono"), 10, false);
        QTest::newRow("Liberation Mono 10, dark") << terminal({}, QStringLiteral("Liberation Mono"), 10, true);
        QTest::newRow("DejaVu Sans Mono 11") << terminal({}, QStringLiteral("DejaVu Sans Mono"), 11, false);
    }
    // Underscores in code, at the start of a word (which the detector leaves out of its box) and
    // two or three in a row (which the model reads as one), read as many as the terminal shows;
    // a line without any gains none.
    void underscoresOfCodeAreCounted()
    {
        QFETCH(Terminal, shown);
        const QStringList lines = {QStringLiteral("#define __need___va_list"), QStringLiteral("__BEGIN_DECLS"),
                                   QStringLiteral("int a__b = ___ + 1"), QStringLiteral("return __x + _y"),
                                   QStringLiteral("Plain words, and no marks at all.")};
        shown = showing(shown, QStringLiteral("code"), 60, 6, lines);
        QVERIFY2(m_desktop->showTerminal(shown), qPrintable(m_desktop->errorString()));
        const OcrResult result = OcrEngine::instance()->recognize(m_desktop->grab());
        QVERIFY2(result.ready && result.error.isEmpty(), qPrintable(result.error));
        const QStringList read = textsOf(result.lines);
        const QString text = read.join(QLatin1Char(' '));
        for (const char* word : {"__need___va_list", "__BEGIN_DECLS", "a__b", "___", "__x", "_y"}) {
            // The word whole: no other underscore, letter or digit joins it on either side.
            const QRegularExpression whole(QStringLiteral("(?<![_A-Za-z0-9])%1(?![_A-Za-z0-9])")
                                               .arg(QRegularExpression::escape(QLatin1String(word))));
            QVERIFY2(text.contains(whole), qPrintable(QLatin1String(word) + QStringLiteral(" in:\n") + read.join(QLatin1Char('\n'))));
        }
        const qsizetype shownMarks = lines.join(QString()).count(QLatin1Char('_'));
        QVERIFY2(read.join(QString()).count(QLatin1Char('_')) == shownMarks, qPrintable(read.join(QLatin1Char('\n'))));
    }

    void eachLineIsReadOnce_data()
    {
        QTest::addColumn<Terminal>("shown");
        QTest::addColumn<bool>("wholeScreen");
        QTest::addColumn<bool>("beside"); // another terminal left of it, the screen's detection tiles across both
        // The small bitmap fonts, whose lines stand a blank row apart and which the detector marks
        // in regions over two or three lines at once, and their neighbours; a smoothed face whose
        // words it marks in pieces; light and dark, the whole screen with its windows and the
        // window alone.
        const Terminal fonts[] = {terminal(QStringLiteral("6x10"), {}, 0, false), terminal(QStringLiteral("6x12"), {}, 0, false),
                                  terminal(QStringLiteral("6x13"), {}, 0, false), terminal(QStringLiteral("7x13"), {}, 0, false),
                                  terminal({}, QStringLiteral("DejaVu Sans Mono"), 11, false)};
        for (const Terminal& font : fonts) {
            for (const bool reverse : {false, true}) {
                for (const bool wholeScreen : {true, false}) {
                    Terminal shown = font;
                    shown.reverse = reverse;
                    const QString name = font.coreFont.isEmpty() ? QStringLiteral("%1 %2").arg(font.face).arg(font.pointSize) : font.coreFont;
                    QTest::addRow("%s, %s, %s", qPrintable(name), reverse ? "dark" : "light",
                                  wholeScreen ? "screen" : "window")
                        << shown << wholeScreen << false;
                }
            }
        }
        // The faces whose letters fill their cells, so that rows touch and are cut on the face's
        // pitch, beside another window: the whole screen is detected in tiles whose seam crosses
        // the lines, and a line the detector marks on both sides of it was read twice.
        for (const char* font : {"6x13", "7x14", "8x16", "9x15", "10x20"}) {
            for (const bool reverse : {false, true}) {
                QTest::addRow("%s, %s, screen, beside another", font, reverse ? "dark" : "light")
                    << terminal(QString::fromLatin1(font), {}, 0, reverse) << true << true;
            }
        }
    }
    // A listing and a traceback whose lines end at different columns: every line is read once,
    // with nothing after its text that the terminal does not show (neither the line again, nor
    // the edges of its neighbours' letters).
    void eachLineIsReadOnce()
    {
        QFETCH(Terminal, shown);
        QFETCH(bool, wholeScreen);
        QFETCH(bool, beside);
        if (beside) {
            Terminal other = showing(terminal({}, QStringLiteral("DejaVu Sans Mono"), 10, true), QStringLiteral("fonts"), 90, 24,
                                     RealProgramDesktop::commandLines(QStringLiteral("ls"), {QStringLiteral("-l"), QStringLiteral("/usr/share/fonts/X11/misc")}).mid(0, 20));
            other.position = QPoint(40, 40);
            QVERIFY2(m_desktop->showTerminal(other), qPrintable(m_desktop->errorString()));
            shown.position = QPoint(900, 40);
        }
        QStringList lines = RealProgramDesktop::commandLines(QStringLiteral("ls"), {QStringLiteral("-l"), QStringLiteral("/usr/share/common-licenses")}).mid(0, 10);
        lines << QString() << QStringLiteral("Traceback (most recent call last):")
              << QStringLiteral("  File \"/srv/app/ingest.py\", line 118, in <module>")
              << QStringLiteral("    records = load(\"data/2024-03-15.csv\", limit=1_000)")
              << QStringLiteral("              ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^")
              << QStringLiteral("  File \"/srv/app/ingest.py\", line 64, in load")
              << QStringLiteral("    value = int(fields[3]) + offsets[key]")
              << QStringLiteral("KeyError: 'eu-west-2'");
        QVERIFY(lines.size() > 10);
        shown = showing(shown, QStringLiteral("listing"), 80, int(lines.size()) + 1, lines);
        QVERIFY2(m_desktop->showTerminal(shown), qPrintable(m_desktop->errorString()));
        const RealProgramDesktop::Shown window = m_desktop->windows().last();
        const QRect client = window.client;
        const OcrResult result = wholeScreen
            ? OcrEngine::instance()->recognize(m_desktop->grab(), m_desktop->frames())
            : OcrEngine::instance()->recognize(m_desktop->grab(client), {QRect(QPoint(0, 0), client.size())});
        QVERIFY2(result.ready && result.error.isEmpty(), qPrintable(result.error));
        const QPointF origin = wholeScreen ? QPointF() : QPointF(client.topLeft());
        const auto ink = [](const QString& text) { return QString(text).remove(QLatin1Char(' ')).size(); };
        // Each read line goes to the shown line nearest its middle (a row of carets under a line
        // has its ink at the top of its own row).
        QMap<qsizetype, QList<OcrLine>> over;
        for (const OcrLine& read : result.lines) {
            const QPointF middle = read.box.center() + origin;
            qsizetype nearest = -1;
            for (qsizetype i = 0; i < window.lines.size(); ++i) {
                const QRectF box = window.lines.at(i).box;
                if (middle.x() < box.left() || middle.x() > box.right())
                    continue;
                if (nearest < 0 || std::abs(box.center().y() - middle.y()) < std::abs(window.lines.at(nearest).box.center().y() - middle.y()))
                    nearest = i;
            }
            over[nearest] << read;
        }
        QStringList wrong;
        // The title bar aside: what is read over each line's row, left to right.
        for (qsizetype i = 1; i < window.lines.size(); ++i) {
            QList<OcrLine> mine = over.value(i);
            std::sort(mine.begin(), mine.end(), [](const OcrLine& a, const OcrLine& b) { return a.box.left() < b.box.left(); });
            const QString read = textsOf(mine).join(QLatin1Char(' '));
            const QString text = window.lines.at(i).text.trimmed();
            // A letter may be misread or dropped, never two added.
            if (ink(read) > ink(text) + 2 || read.count(text) > 1)
                wrong << text + QStringLiteral("\n  read as ") + read;
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }

    void rowsOfWordsKeepTheirLetters_data()
    {
        QTest::addColumn<Terminal>("shown");
        QTest::addColumn<QStringList>("checked");
        QStringList lines;
        for (int row = 1; row <= 40; ++row)
            lines << QStringLiteral("Row %1: Pack my box with five dozen liquor jugs 4567").arg(row);
        const auto rows = [&lines](std::initializer_list<int> numbers) {
            QStringList picked;
            for (const int number : numbers)
                picked << lines.at(number - 1);
            return picked;
        };
        // Not yet read as shown: 6x10's dark window, whose capture the detector sees stretched and
        // turned (rows garbled or lost, a row parted at its colon: "Row 91 :"); the window's edge
        // read as a bar before a smoothed row ("|Row 5"); a q read as g; a glyph the model reads
        // in the gap before a word ("lliquor"); a colon read twice ("Row 34t:"); a row parted
        // before its last word, whose cut glyph reads as a digit ("jugs 6 4567").
        const QMap<QString, QStringList> notYet{
            {QStringLiteral("6x10, dark, tuned on"),
             rows({9, 15, 16, 17, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 39, 40})},
            {QStringLiteral("DejaVu Sans Mono 9, tuned on"), rows({6})},
            {QStringLiteral("DejaVu Sans Mono 9, dark, tuned on"), rows({5, 7, 8})},
            {QStringLiteral("Liberation Mono 9, dark, tuned on"), rows({2, 7})},
            {QStringLiteral("6x12, dark, held out"), rows({14})},
            {QStringLiteral("7x14, held out"), rows({39})},
            {QStringLiteral("7x14, dark, held out"), rows({34})},
            {QStringLiteral("Liberation Mono 12, dark, held out"), rows({13})},
        };
        for (const bool held : {false, true}) {
            for (const auto& [name, font] : held ? heldOutFaces() : tunedFaces()) {
                for (const bool dark : {false, true}) {
                    Terminal t = showing(font, QStringLiteral("rows"), 60, 41, lines);
                    t.reverse = dark;
                    const QString row = faceRow(name, dark, held);
                    QTest::newRow(qPrintable(row)) << t << checkedNow(lines, notYet, row);
                }
            }
        }
    }
    // Forty rows alike but for their numbers, read through a capture of the window and of the
    // whole screen: each word keeps its letters, none left out and none read twice, though the
    // model reads a glyph differently as it falls a pixel left or right in its crop.
    void rowsOfWordsKeepTheirLetters()
    {
        QFETCH(Terminal, shown);
        QFETCH(QStringList, checked);
        QVERIFY2(m_desktop->showTerminal(shown), qPrintable(m_desktop->errorString()));
        const RealProgramDesktop::Shown window = m_desktop->windows().last();
        const QRect client = window.client;
        OcrResult screen = OcrEngine::instance()->recognize(m_desktop->grab(), m_desktop->frames());
        OcrResult capture = OcrEngine::instance()->recognize(m_desktop->grab(client), {QRect(QPoint(0, 0), client.size())});
        QVERIFY2(screen.ready && screen.error.isEmpty(), qPrintable(screen.error));
        QVERIFY2(capture.ready && capture.error.isEmpty(), qPrintable(capture.error));
        for (OcrLine& line : capture.lines)
            line.box.translate(QPointF(client.topLeft()));
        QStringList wrong;
        using Route = std::pair<const char*, const OcrResult*>;
        for (const auto& [route, result] : {Route{"window", &capture}, Route{"screen", &screen}}) {
            for (const RealProgramDesktop::Line& line : window.lines) {
                if (!checked.contains(line.text))
                    continue;
                const QString read =
                    readOverRow(result->lines, line.box.adjusted(0, -line.box.height() / 4, 0, line.box.height() / 4));
                if (read != line.text)
                    wrong << QStringLiteral("%1: %2 read as %3").arg(QLatin1String(route), line.text, read);
            }
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }

    void rowsOnAGroundLikeTheDesktopAreRead_data()
    {
        QTest::addColumn<Terminal>("shown");
        QStringList lines;
        for (int row = 1; row <= 40; ++row)
            lines << QStringLiteral("Row %1: Pack my box with five dozen liquor jugs 4567").arg(row);
        for (const bool held : {false, true}) {
            for (const auto& [name, font] : held ? heldOutFaces() : tunedFaces()) {
                for (const bool dark : {false, true}) {
                    Terminal t = showing(font, QStringLiteral("rows"), 60, 41, lines);
                    t.reverse = dark;
                    t.cursor = true;
                    QTest::newRow(qPrintable(faceRow(name, dark, held))) << t;
                }
            }
        }
    }
    // A terminal whose ground is the desktop's own colour (black on a black desktop, white on a
    // white one, as a maximised window's page stands on the screen), its cursor under the rows:
    // the whole screen shows the detector no window around them, yet every row is read, none
    // lost or run together.
    void rowsOnAGroundLikeTheDesktopAreRead()
    {
        QFETCH(Terminal, shown);
        m_desktop->paintDesktop(shown.reverse ? Qt::black : Qt::white);
        const auto restore = qScopeGuard([this] { m_desktop->paintDesktop(); });
        QVERIFY2(m_desktop->showTerminal(shown), qPrintable(m_desktop->errorString()));
        const RealProgramDesktop::Shown window = m_desktop->windows().last();
        const OcrResult screen = OcrEngine::instance()->recognize(m_desktop->grab(), m_desktop->frames());
        QVERIFY2(screen.ready && screen.error.isEmpty(), qPrintable(screen.error));
        const auto ink = [](const QString& text) { return QString(text).remove(QLatin1Char(' ')).size(); };
        QStringList lost;
        for (const RealProgramDesktop::Line& line : window.lines) {
            if (!line.text.startsWith(QLatin1String("Row ")))
                continue;
            const QString read =
                readOverRow(screen.lines, line.box.adjusted(0, -line.box.height() / 4, 0, line.box.height() / 4));
            // Letters may be misread here; a row must not be lost, cut short or joined to another.
            if (ink(read) < ink(line.text) - 3 || ink(read) > ink(line.text) + 3)
                lost << line.text + QStringLiteral("\n  read as ") + read;
        }
        QVERIFY2(lost.isEmpty(), qPrintable(lost.join(QLatin1Char('\n'))));
    }

    void windowCapturesReadAsTheScreen_data()
    {
        QTest::addColumn<Terminal>("shown");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("checked"); // the lines that must read as shown, in their order
        // A listing, a traceback whose caret rows stand under the lines they point at, and a
        // diff's hunk header: the detector marks a window's capture (small enough to be detected
        // whole) otherwise than the whole screen's tiles, a line over two rows or turned by a hair.
        // Each part after a blank line, as a terminal shows a listing, a function, a traceback,
        // a diff and prose one after the other; the function and the prose are not checked.
        const auto parts = [](const QList<QStringList>& texts) {
            QStringList lines;
            for (const QStringList& text : texts)
                lines << (lines.isEmpty() ? QStringList() : QStringList{QString()}) << text;
            return lines;
        };
        const QStringList tunedCode{QStringLiteral("static int parse_flags(const char *s, unsigned mask) {"),
                                    QStringLiteral("    int n = 0;"),
                                    QStringLiteral("    while (*s && n < 100) n += (*s++ % 7);"),
                                    QStringLiteral("    rate = count * 100 / total; /* 25% of 1,024 */"),
                                    QStringLiteral("}")};
        const QStringList tunedProse{QStringLiteral("The city counted 1,234,567 residents in 2023, up from 1,198,402 a year"),
                                     QStringLiteral("before; its budget of 4,812,330.50 euros rose by 12.5% to 5,413,871.25."),
                                     QStringLiteral("Of 640,000 visitors, 91,372 came by train and 12,008 by boat; fares"),
                                     QStringLiteral("brought in 1.020.447,35 EUR, parking 318,920.00 and tolls 77.213,10.")};
        const QStringList heldCode{QStringLiteral("int checksum(const uint8_t *p, size_t len) {"),
                                   QStringLiteral("    uint32_t sum = ~0u, mod = 0x0F;"),
                                   QStringLiteral("    int ok = (sum & mod) == 0;"),
                                   QStringLiteral("    printf(\"%u bytes, %d%% ok\\n\", (unsigned)len, ok * 100);"),
                                   QStringLiteral("}")};
        const QStringList heldProse{QStringLiteral("Last year the port handled 2,468,013 containers, 6.1% more than the"),
                                    QStringLiteral("2,326,115 of the year before, and its revenue came to 918,004,377.60."),
                                    QStringLiteral("The new crane lifts 2,150 tonnes, moves 35,800 boxes a month and cost"),
                                    QStringLiteral("7.985.000,00 EUR, or 8,703,650.00 dollars at 1.09 to the euro.")};
        const QStringList tunedOn = parts(
            {RealProgramDesktop::commandLines(QStringLiteral("ls"), {QStringLiteral("-l"), QStringLiteral("/usr/share/common-licenses")}).mid(0, 10),
             tunedCode,
             {QStringLiteral("Traceback (most recent call last):"),
              QStringLiteral("  File \"/home/ana/report/build.py\", line 37, in main"),
              QStringLiteral("    total = sum(row[\"amount\"] for row in rows) / len(rows)"),
              QStringLiteral("            ~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~^~~~~~~~~~"),
              QStringLiteral("ZeroDivisionError: division by zero")},
             {QStringLiteral("+++ b/src/config.c  2024-03-16 09:12:44.000000000 +0100"),
              QStringLiteral("@@ -12,7 +12,8 @@ static int load(const char *path)"),
              QStringLiteral("     char buf[4096];")},
             tunedProse});
        const QStringList heldOut = parts(
            {RealProgramDesktop::commandLines(QStringLiteral("ls"), {QStringLiteral("-l"), QStringLiteral("/usr/share/common-licenses")}).mid(10, 10),
             heldCode,
             {QStringLiteral("  File \"/srv/app/ingest.py\", line 64, in load"),
              QStringLiteral("    value = int(fields[3]) + offsets[key]"),
              QStringLiteral("                             ~~~~~~~^^^^^"),
              QStringLiteral("KeyError: 'eu-west-2'")},
             {QStringLiteral("+++ b/app/settings.py  2023-11-03 07:45:10.000000000 +0000"),
              QStringLiteral("@@ -3,6 +3,7 @@ import os"),
              QStringLiteral(" DEBUG = False")},
             heldProse});
        const auto textLines = [](QStringList lines, const QStringList& code, const QStringList& prose) {
            lines.removeIf([&](const QString& line) {
                return line.trimmed().isEmpty() || line.contains(QLatin1Char('^')) || code.contains(line) || prose.contains(line);
            });
            return lines;
        };
        // Not yet read as shown through one capture or both, alike in the two mostly: a zero read
        // as an O (CC0), a small face's c read as o ("sro/config.o"), a digit read as a colon or
        // doubled, a space more or less beside a quote or a comma, the hunk header's pairs of
        // at signs and a quote closing a key read as other marks; 6x10's line under a region the
        // detector turned by a hair in the window's capture, whose middle stands within 8 px of
        // the row above and reads before it.
        const QMap<QString, QStringList> notYet{
            {QStringLiteral("6x10, tuned on"), {tunedOn[4], tunedOn[23]}},
            {QStringLiteral("6x10, dark, tuned on"), {tunedOn[4], tunedOn[9], tunedOn[23], tunedOn[24]}},
            {QStringLiteral("6x13, tuned on"), {tunedOn[5]}},
            {QStringLiteral("6x13, dark, tuned on"), {tunedOn[21], tunedOn[23]}},
            {QStringLiteral("7x13, tuned on"), {tunedOn[23]}},
            {QStringLiteral("7x13, dark, tuned on"), {tunedOn[4], tunedOn[23]}},
            {QStringLiteral("8x13, tuned on"), {tunedOn[4], tunedOn[9]}},
            {QStringLiteral("8x13, dark, tuned on"), {tunedOn[2], tunedOn[4], tunedOn[9], tunedOn[23]}},
            {QStringLiteral("9x15, tuned on"), {tunedOn[4], tunedOn[8], tunedOn[23]}},
            {QStringLiteral("9x15, dark, tuned on"), {tunedOn[4], tunedOn[23]}},
            {QStringLiteral("DejaVu Sans Mono 9, tuned on"), {tunedOn[1], tunedOn[4], tunedOn[6], tunedOn[7], tunedOn[18], tunedOn[23]}},
            {QStringLiteral("DejaVu Sans Mono 9, dark, tuned on"), {tunedOn[4], tunedOn[9], tunedOn[23]}},
            {QStringLiteral("DejaVu Sans Mono 11, tuned on"), {tunedOn[4], tunedOn[5], tunedOn[8]}},
            {QStringLiteral("DejaVu Sans Mono 11, dark, tuned on"), {tunedOn[2], tunedOn[3], tunedOn[5]}},
            {QStringLiteral("Liberation Mono 9, tuned on"), {tunedOn[1], tunedOn[3], tunedOn[4], tunedOn[8]}},
            {QStringLiteral("Liberation Mono 9, dark, tuned on"), {tunedOn[2]}},
            {QStringLiteral("Liberation Mono 11, tuned on"), {tunedOn[4]}},
            {QStringLiteral("Liberation Mono 11, dark, tuned on"), {tunedOn[1], tunedOn[21], tunedOn[23]}},
            {QStringLiteral("6x12, dark, held out"), {heldOut[15]}},
            {QStringLiteral("8x16, held out"), {heldOut[2], heldOut[18], heldOut[21]}},
            {QStringLiteral("8x16, dark, held out"), {heldOut[2], heldOut[18], heldOut[21]}},
            {QStringLiteral("10x20, dark, held out"), {heldOut[1], heldOut[4], heldOut[6]}},
            {QStringLiteral("DejaVu Sans Mono 10, held out"), {heldOut[2], heldOut[18], heldOut[21]}},
            {QStringLiteral("DejaVu Sans Mono 10, dark, held out"), {heldOut[1], heldOut[3], heldOut[18], heldOut[21]}},
            {QStringLiteral("DejaVu Sans Mono 12, held out"), {heldOut[18]}},
            {QStringLiteral("DejaVu Sans Mono 12, dark, held out"), {heldOut[0], heldOut[1], heldOut[3], heldOut[18]}},
            {QStringLiteral("Liberation Mono 10, dark, held out"), {heldOut[2], heldOut[3], heldOut[18]}},
            {QStringLiteral("Liberation Mono 12, dark, held out"), {heldOut[0], heldOut[3], heldOut[18], heldOut[20]}},
        };
        for (const bool held : {false, true}) {
            for (const auto& [name, font] : held ? heldOutFaces() : tunedFaces()) {
                for (const bool dark : {false, true}) {
                    Terminal t = font;
                    t.reverse = dark;
                    const QString row = faceRow(name, dark, held);
                    const QStringList& lines = held ? heldOut : tunedOn;
                    QTest::newRow(qPrintable(row))
                        << t << lines
                        << checkedNow(textLines(lines, held ? heldCode : tunedCode, held ? heldProse : tunedProse), notYet, row);
                }
            }
        }
    }

    // The terminal read through a capture of its window and through the whole screen's: each
    // checked line read over its row as shown, and after the checked lines above it, both ways.
    void windowCapturesReadAsTheScreen()
    {
        QFETCH(Terminal, shown);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, checked);
        QVERIFY(lines.size() > 25);
        // As tall as a terminal of 44 lines: the capture's size sets how the detector sees it.
        shown = showing(shown, QStringLiteral("code"), 80, 45, lines);
        QVERIFY2(m_desktop->showTerminal(shown), qPrintable(m_desktop->errorString()));
        const RealProgramDesktop::Shown window = m_desktop->windows().last();
        const QRect client = window.client;
        OcrResult screen = OcrEngine::instance()->recognize(m_desktop->grab(), m_desktop->frames());
        OcrResult capture = OcrEngine::instance()->recognize(m_desktop->grab(client), {QRect(QPoint(0, 0), client.size())});
        QVERIFY2(screen.ready && screen.error.isEmpty(), qPrintable(screen.error));
        QVERIFY2(capture.ready && capture.error.isEmpty(), qPrintable(capture.error));
        for (OcrLine& line : capture.lines)
            line.box.translate(QPointF(client.topLeft()));
        // A row of carets has its ink at the top of its own row, over the row of the line above.
        const auto withoutCarets = [](QList<OcrLine> lines) {
            lines.removeIf([](const OcrLine& line) {
                return std::all_of(line.text.cbegin(), line.text.cend(), [](QChar c) {
                    return c == QLatin1Char('~') || c == QLatin1Char('^') || c == QLatin1Char(' ');
                });
            });
            return lines;
        };
        capture.lines = withoutCarets(capture.lines);
        screen.lines = withoutCarets(screen.lines);
        QStringList wrong;
        using Route = std::pair<const char*, const OcrResult*>;
        QStringList checkedLines;
        for (const QString& line : checked)
            checkedLines << line.trimmed();
        for (const auto& [route, result] : {Route{"window", &capture}, Route{"screen", &screen}}) {
            qsizetype seen = 0;
            qsizetype latest = -1;
            for (const RealProgramDesktop::Line& line : window.lines) {
                if (!checkedLines.contains(line.text.trimmed()))
                    continue;
                ++seen;
                const QRectF row = line.box.adjusted(0, -line.box.height() / 4, 0, line.box.height() / 4);
                const QString read = readOverRow(result->lines, row);
                if (read != OcrTextScore::collapseSpaces(line.text))
                    wrong << QStringLiteral("%1: %2 read as %3").arg(QLatin1String(route), line.text.trimmed(), read);
                const auto first = std::find_if(result->lines.cbegin(), result->lines.cend(),
                                                [&row](const OcrLine& l) { return row.contains(l.box.center()); });
                const qsizetype at = first - result->lines.cbegin();
                if (first != result->lines.cend() && at < latest)
                    wrong << QStringLiteral("%1: %2 read before the line above it").arg(QLatin1String(route), line.text.trimmed());
                latest = std::max(latest, at);
            }
            if (seen != checked.size())
                wrong << QStringLiteral("%1 of %2 checked lines shown").arg(seen).arg(checked.size());
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }

    void caretRowsReadApartFromTheirLines_data()
    {
        // A traceback whose rows of carets (and of tildes round them) stand under code lines of
        // differing lengths, each caret row as long as the part of its line it points at.
        // After a listing, as a terminal shows them: lower in the window, the detector sees the
        // traceback otherwise.
        const QStringList listing = RealProgramDesktop::commandLines(QStringLiteral("ls"), {QStringLiteral("-l"), QStringLiteral("/usr/share/common-licenses")});
        const QStringList tunedTrace{
            QString(),
            QStringLiteral("Traceback (most recent call last):"),
            QStringLiteral("  File \"/opt/tools/sync.py\", line 212, in <module>"),
            QStringLiteral("    main(sys.argv[1:])"),
            QStringLiteral("    ^^^^^^^^^^^^^^^^^^"),
            QStringLiteral("  File \"/opt/tools/sync.py\", line 88, in main"),
            QStringLiteral("    plan = build_plan(config[\"targets\"], dry_run=args.dry)"),
            QStringLiteral("           ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^"),
            QStringLiteral("  File \"/opt/tools/plan.py\", line 31, in build_plan"),
            QStringLiteral("    return [step(t) for t in targets if t.enabled]"),
            QStringLiteral("            ~~~~^^^"),
            QStringLiteral("  File \"/opt/tools/step.py\", line 9, in step"),
            QStringLiteral("    return handlers[target.kind](target) + offset"),
            QStringLiteral("           ~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~^~~~~~~~"),
            QStringLiteral("TypeError: unsupported operand type(s) for +: 'int' and 'str'")};
        const QStringList heldTrace{
            QString(),
            QStringLiteral("Traceback (most recent call last):"),
            QStringLiteral("  File \"/home/lee/bin/report.py\", line 57, in <module>"),
            QStringLiteral("    print(summary(rows))"),
            QStringLiteral("          ^^^^^^^^^^^^^"),
            QStringLiteral("  File \"/home/lee/bin/report.py\", line 19, in summary"),
            QStringLiteral("    avg = total / count + weights[name] * 2"),
            QStringLiteral("          ~~~~~~^~~~~~~"),
            QStringLiteral("  File \"/home/lee/bin/stats.py\", line 6, in mean"),
            QStringLiteral("    return sum(values) / len(values)"),
            QStringLiteral("           ~~~~~~~~~~~~^~~~~~~~~~~~~"),
            QStringLiteral("  File \"/home/lee/bin/stats.py\", line 2, in load"),
            QStringLiteral("    values = read_table(path, columns=[\"a\", \"b\"], skip=1)"),
            QStringLiteral("             ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^"),
            QStringLiteral("ZeroDivisionError: division by zero")};
        // The listing may show fewer than twenty lines: what is not yet read is named by its
        // traceback line, wherever the listing ends.
        const QStringList tunedOn = listing.mid(0, 10) + tunedTrace;
        const QStringList heldOut = listing.mid(10, 10) + heldTrace;
        // Not yet read as shown: a space more or less in a call ("print (summary"), a letter
        // misread beside a bracket, a star or a colon ("[1:1", "name] 2"), a smoothed face's
        // carets read as A beside its tildes, and a line ending in a bracket over a long row of
        // marks that loses its end or, in 8x16 light on dark, the whole line.
        const QMap<QString, QStringList> notYet{
            {QStringLiteral("7x13, screen, tuned on"), {tunedTrace[6]}},
            {QStringLiteral("7x13, dark, screen, tuned on"), {tunedTrace[6]}},
            {QStringLiteral("9x15, screen, tuned on"), {tunedTrace[9]}},
            {QStringLiteral("DejaVu Sans Mono 9, screen, tuned on"), {tunedTrace[3]}},
            {QStringLiteral("DejaVu Sans Mono 9, window, tuned on"), {tunedTrace[3]}},
            {QStringLiteral("DejaVu Sans Mono 9, dark, window, tuned on"), {tunedTrace[3]}},
            {QStringLiteral("DejaVu Sans Mono 11, window, tuned on"), {tunedTrace[3]}},
            {QStringLiteral("DejaVu Sans Mono 11, dark, window, tuned on"), {tunedTrace[3]}},
            {QStringLiteral("Liberation Mono 9, window, tuned on"), {tunedTrace[3]}},
            {QStringLiteral("Liberation Mono 9, dark, window, tuned on"), {tunedTrace[3]}},
            {QStringLiteral("Liberation Mono 11, screen, tuned on"), {tunedTrace[3], tunedTrace[10]}},
            {QStringLiteral("Liberation Mono 11, dark, screen, tuned on"), {tunedTrace[10], tunedTrace[13]}},
            {QStringLiteral("7x14, window, held out"), {heldTrace[3]}},
            {QStringLiteral("7x14, dark, screen, held out"), {heldTrace[3]}},
            {QStringLiteral("7x14, dark, window, held out"), {heldTrace[3]}},
            {QStringLiteral("8x16, dark, screen, held out"), {heldTrace[3], heldTrace[12]}},
            {QStringLiteral("8x16, dark, window, held out"), {heldTrace[12]}},
            {QStringLiteral("10x20, screen, held out"), {heldTrace[6]}},
            {QStringLiteral("10x20, window, held out"), {heldTrace[6]}},
            {QStringLiteral("10x20, dark, screen, held out"), {heldTrace[6]}},
            {QStringLiteral("10x20, dark, window, held out"), {heldTrace[6]}},
            {QStringLiteral("DejaVu Sans Mono 10, dark, window, held out"), {heldTrace[12]}},
            {QStringLiteral("DejaVu Sans Mono 12, dark, window, held out"), {heldTrace[12]}},
            {QStringLiteral("Liberation Mono 10, dark, screen, held out"), {heldTrace[3], heldTrace[10]}},
        };
        addColumnsOverFaces();
        addRowsOverFaces(tunedOn, heldOut, notYet);
    }

    // The traceback in a terminal as tall as one of 44 lines (the capture's size sets how the
    // detector sees it), read through its window's capture or the whole screen: each checked line
    // over a caret row read as shown, and each checked caret row read as a line of marks alone or
    // not at all (never joined to the line above, its carets never read as letters).
    void caretRowsReadApartFromTheirLines()
    {
        QFETCH(Terminal, shown);
        QFETCH(bool, window);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, checked);
        const auto marksOnly = [](const QString& text) {
            return !text.trimmed().isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
                return c == QLatin1Char('~') || c == QLatin1Char('^') || c == QLatin1Char(' ');
            });
        };
        const auto holdsMarks = [](const QString& text) {
            return text.contains(QLatin1Char('^')) || text.contains(QLatin1Char('~'));
        };
        QStringList codeLines;
        QStringList markRows;
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            if (marksOnly(lines.at(i + 1)) && checked.contains(lines.at(i)))
                codeLines << lines.at(i).trimmed();
            if (marksOnly(lines.at(i + 1)) && checked.contains(lines.at(i + 1)))
                markRows << lines.at(i + 1).trimmed();
        }
        shown = showing(shown, QStringLiteral("traceback"), 80, 45, lines);
        QVERIFY2(m_desktop->showTerminal(shown), qPrintable(m_desktop->errorString()));
        const RealProgramDesktop::Shown terminalWindow = m_desktop->windows().last();
        const QRect client = terminalWindow.client;
        OcrResult result = window ? OcrEngine::instance()->recognize(m_desktop->grab(client), {QRect(QPoint(0, 0), client.size())})
                                  : OcrEngine::instance()->recognize(m_desktop->grab(), m_desktop->frames());
        QVERIFY2(result.ready && result.error.isEmpty(), qPrintable(result.error));
        QList<OcrLine> text;
        for (OcrLine& line : result.lines) {
            if (window)
                line.box.translate(QPointF(client.topLeft()));
            // A caret row has its ink at the top of its own row, over the row of the line above.
            if (!marksOnly(line.text))
                text << line;
        }
        QStringList wrong;
        qsizetype seen = 0;
        for (const RealProgramDesktop::Line& line : terminalWindow.lines) {
            const QString shownText = line.text.trimmed();
            if (codeLines.contains(shownText)) {
                ++seen;
                const QString read = readOverRow(text, line.box.adjusted(0, -line.box.height() / 4, 0, line.box.height() / 4));
                if (read != OcrTextScore::collapseSpaces(line.text))
                    wrong << shownText + QStringLiteral(" read as ") + read;
            } else if (markRows.contains(shownText)) {
                ++seen;
                // From the middle of the row above: a row of marks joined to its line lies there.
                const QRectF over = line.box.adjusted(0, -line.box.height() / 2, 0, 0);
                for (const OcrLine& read : text) {
                    if (over.contains(read.box.center()) && holdsMarks(read.text))
                        wrong << shownText + QStringLiteral(" read in ") + read.text;
                }
            }
        }
        if (seen != codeLines.size() + markRows.size())
            wrong << QStringLiteral("%1 of %2 checked lines shown").arg(seen).arg(codeLines.size() + markRows.size());
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }

    void editorReadsItsBarsAndMarks_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("from");
        // The shown line the reading over its box must give, or empty: no text over the title
        // bar but its title.
        QTest::addColumn<QString>("line");
        // What the reading over it holds.
        QTest::addColumn<QString>("holds");
        const QString header = QStringLiteral("/usr/include/stdio.h");
        const QString licence = QStringLiteral("/usr/share/common-licenses/GPL-3");
        const QString warning = QStringLiteral("Warning: you are using the root account. You may harm your system.");
        QTest::newRow("title bar buttons, C header") << header << 60 << QString() << QString();
        QTest::newRow("title bar buttons, licence") << licence << 10 << QString() << QString();
        QTest::newRow("closing quotes in a C comment")
            << header << 60 << QStringLiteral("/* The type of the second argument to `fgetpos' and `fsetpos'.  */")
            << QStringLiteral("fgetpos' and");
        if (::geteuid() == 0) {
            QTest::newRow("warning bar, licence") << licence << 10 << warning << warning;
            QTest::newRow("warning bar, C header") << header << 60 << warning << warning;
        }
    }
    // The GTK editor mousepad as it opens a file: the buttons at the right of its title bar are
    // no text, its root warning bar reads whatever text is below it, and quotes in DejaVu Sans
    // Mono read as the ASCII marks they are.
    void editorReadsItsBarsAndMarks()
    {
        QFETCH(QString, path);
        QFETCH(int, from);
        QFETCH(QString, line);
        QFETCH(QString, holds);
        RealProgramDesktop::Editor editor;
        editor.fileName = QFileInfo(path).fileName();
        editor.lines = RealProgramDesktop::fileLines(path).mid(from, 40);
        editor.frame = QRect(40, 30, 1200, 900);
        QVERIFY2(m_desktop->showEditor(editor), qPrintable(m_desktop->errorString()));
        const RealProgramDesktop::Shown& window = m_desktop->windows().first();
        const OcrResult result = OcrEngine::instance()->recognize(m_desktop->grab());
        QVERIFY2(result.ready && result.error.isEmpty(), qPrintable(result.error));
        // What is read over a shown line's box (over the title bar for the title), left to right.
        auto readOver = [&result](const QRectF& box) {
            QStringList texts;
            for (const OcrLine& read : result.lines) {
                if (box.contains(read.box.center()))
                    texts << read.text;
            }
            return texts;
        };
        if (line.isEmpty()) {
            const QRectF titleBar(window.frame.left(), window.frame.top(), window.frame.width(),
                                  window.client.top() - window.frame.top());
            const QStringList read = readOver(titleBar);
            QCOMPARE(read.size(), 1);
            // The title's folder has a random name the model may misread; its file and program
            // names are the title's own.
            QVERIFY2(read.first().contains(editor.fileName) && read.first().endsWith(QLatin1String("Mousepad")),
                     qPrintable(read.first()));
            return;
        }
        const auto shown = std::find_if(window.lines.cbegin(), window.lines.cend(),
                                        [&line](const RealProgramDesktop::Line& l) { return l.text == line; });
        QVERIFY(shown != window.lines.cend());
        const QRectF box = shown->box.adjusted(0, -shown->box.height() / 2, 0, shown->box.height() / 2);
        const QString read = OcrTextScore::collapseSpaces(readOver(box).join(QLatin1Char(' ')));
        if (QTest::currentDataTag() == QLatin1String("warning bar, C header"))
            QEXPECT_FAIL("warning bar, C header", "over rows of code the bar's line is cut too tall and reads garbled",
                         Continue);
        QVERIFY2(read.contains(holds), qPrintable(read));
    }

    void titlesReadAsShown_data()
    {
        QTest::addColumn<Terminal>("shown");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("checked");
        // Words opening on an l (after a dash too), the f ligatures (ff, ffi, fl, fi) and real
        // capital I words, which openbox's bold sans draws as tall as an l.
        const QStringList tunedOn = {QStringLiteral("lscpu"), QStringLiteral("ls -lfi /etc"),
                                     QStringLiteral("diff -u a b"), QStringLiteral("difficult file"),
                                     QStringLiteral("If I/O fails")};
        const QStringList heldOut = {QStringLiteral("lsblk -l"), QStringLiteral("tail -fl offline"),
                                     QStringLiteral("git diff flags"), QStringLiteral("ISO8859 IP list")};
        // Still misread: openbox's bold sans draws a capital I and an l alike, pixel for pixel, so
        // a word's first l reads I ("Iscpu"); an O after a slash reads small or as a zero ("I/o",
        // "IS08859"); the window's icon reads T beside some titles; and the crop of "git diff
        // flags" in a window without the focus takes in the bar's edge, one run of ink all along.
        const QMap<QString, QStringList> notYet{
            {QStringLiteral("6x10, tuned on"),
             {QStringLiteral("lscpu"), QStringLiteral("ls -lfi /etc"), QStringLiteral("If I/O fails")}},
            {QStringLiteral("6x10, dark, tuned on"),
             {QStringLiteral("lscpu"), QStringLiteral("ls -lfi /etc"), QStringLiteral("If I/O fails")}},
            {QStringLiteral("6x13, tuned on"),
             {QStringLiteral("lscpu"), QStringLiteral("ls -lfi /etc"), QStringLiteral("If I/O fails")}},
            {QStringLiteral("6x13, dark, tuned on"),
             {QStringLiteral("lscpu"), QStringLiteral("ls -lfi /etc"), QStringLiteral("If I/O fails")}},
            {QStringLiteral("7x13, tuned on"),
             {QStringLiteral("lscpu"), QStringLiteral("ls -lfi /etc"), QStringLiteral("If I/O fails")}},
            {QStringLiteral("7x13, dark, tuned on"),
             {QStringLiteral("lscpu"), QStringLiteral("ls -lfi /etc"), QStringLiteral("If I/O fails")}},
            {QStringLiteral("8x13, tuned on"),
             {QStringLiteral("lscpu"), QStringLiteral("ls -lfi /etc"), QStringLiteral("If I/O fails")}},
            {QStringLiteral("8x13, dark, tuned on"),
             {QStringLiteral("lscpu"), QStringLiteral("ls -lfi /etc"), QStringLiteral("diff -u a b"), QStringLiteral("If I/O fails")}},
            {QStringLiteral("9x15, tuned on"),
             {QStringLiteral("lscpu"), QStringLiteral("ls -lfi /etc"), QStringLiteral("If I/O fails")}},
            {QStringLiteral("9x15, dark, tuned on"),
             {QStringLiteral("lscpu"), QStringLiteral("ls -lfi /etc"), QStringLiteral("If I/O fails")}},
            {QStringLiteral("DejaVu Sans Mono 9, tuned on"),
             {QStringLiteral("lscpu"), QStringLiteral("ls -lfi /etc"), QStringLiteral("If I/O fails")}},
            {QStringLiteral("DejaVu Sans Mono 9, dark, tuned on"),
             {QStringLiteral("lscpu"), QStringLiteral("ls -lfi /etc"), QStringLiteral("If I/O fails")}},
            {QStringLiteral("DejaVu Sans Mono 11, tuned on"),
             {QStringLiteral("lscpu"), QStringLiteral("ls -lfi /etc"), QStringLiteral("If I/O fails")}},
            {QStringLiteral("DejaVu Sans Mono 11, dark, tuned on"),
             {QStringLiteral("lscpu"), QStringLiteral("ls -lfi /etc"), QStringLiteral("difficult file"), QStringLiteral("If I/O fails")}},
            {QStringLiteral("Liberation Mono 9, tuned on"),
             {QStringLiteral("lscpu"), QStringLiteral("ls -lfi /etc"), QStringLiteral("If I/O fails")}},
            {QStringLiteral("Liberation Mono 9, dark, tuned on"),
             {QStringLiteral("lscpu"), QStringLiteral("ls -lfi /etc"), QStringLiteral("If I/O fails")}},
            {QStringLiteral("Liberation Mono 11, tuned on"),
             {QStringLiteral("lscpu"), QStringLiteral("ls -lfi /etc"), QStringLiteral("If I/O fails")}},
            {QStringLiteral("Liberation Mono 11, dark, tuned on"),
             {QStringLiteral("lscpu"), QStringLiteral("ls -lfi /etc"), QStringLiteral("If I/O fails")}},
            {QStringLiteral("6x12, held out"),
             {QStringLiteral("lsblk -l"), QStringLiteral("git diff flags")}},
            {QStringLiteral("6x12, dark, held out"),
             {QStringLiteral("lsblk -l"), QStringLiteral("ISO8859 IP list")}},
            {QStringLiteral("7x14, held out"),
             {QStringLiteral("lsblk -l")}},
            {QStringLiteral("7x14, dark, held out"),
             {QStringLiteral("lsblk -l"), QStringLiteral("ISO8859 IP list")}},
            {QStringLiteral("8x16, held out"),
             {QStringLiteral("lsblk -l"), QStringLiteral("git diff flags")}},
            {QStringLiteral("8x16, dark, held out"),
             {QStringLiteral("lsblk -l")}},
            {QStringLiteral("10x20, held out"),
             {QStringLiteral("lsblk -l"), QStringLiteral("git diff flags")}},
            {QStringLiteral("10x20, dark, held out"),
             {QStringLiteral("lsblk -l"), QStringLiteral("ISO8859 IP list")}},
            {QStringLiteral("DejaVu Sans Mono 10, held out"),
             {QStringLiteral("lsblk -l"), QStringLiteral("git diff flags")}},
            {QStringLiteral("DejaVu Sans Mono 10, dark, held out"),
             {QStringLiteral("lsblk -l")}},
            {QStringLiteral("DejaVu Sans Mono 12, held out"),
             {QStringLiteral("lsblk -l"), QStringLiteral("git diff flags")}},
            {QStringLiteral("DejaVu Sans Mono 12, dark, held out"),
             {QStringLiteral("lsblk -l"), QStringLiteral("ISO8859 IP list")}},
            {QStringLiteral("Liberation Mono 10, held out"),
             {QStringLiteral("lsblk -l"), QStringLiteral("git diff flags")}},
            {QStringLiteral("Liberation Mono 10, dark, held out"),
             {QStringLiteral("lsblk -l")}},
            {QStringLiteral("Liberation Mono 12, held out"),
             {QStringLiteral("lsblk -l"), QStringLiteral("git diff flags")}},
            {QStringLiteral("Liberation Mono 12, dark, held out"),
             {QStringLiteral("lsblk -l"), QStringLiteral("ISO8859 IP list")}},
        };
        for (const bool held : {false, true}) {
            for (const auto& [font, face] : held ? heldOutFaces() : tunedFaces()) {
                for (const bool dark : {false, true}) {
                    Terminal t = face;
                    t.reverse = dark;
                    const QString row = faceRow(font, dark, held);
                    const QStringList titles = held ? heldOut : tunedOn;
                    QTest::newRow(qPrintable(row)) << t << titles << checkedNow(titles, notYet, row);
                }
            }
        }
    }
    // A title bar's title reads as shown, letter for letter, over the whole screen with its
    // windows known: a command copied from it ("lscpu") must be the one typed. Each title has a
    // window of its own, all on the screen at once, the last one focused.
    void titlesReadAsShown()
    {
        QFETCH(Terminal, shown);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, checked);
        for (qsizetype i = 0; i < titles.size(); ++i) {
            Terminal t = showing(shown, titles.at(i), 44, 2, {QStringLiteral("$")});
            t.position = QPoint(40 + int(i % 3) * 620, 40 + int(i / 3) * 240);
            QVERIFY2(m_desktop->showTerminal(t), qPrintable(m_desktop->errorString()));
        }
        const OcrResult result = OcrEngine::instance()->recognize(m_desktop->grab(), m_desktop->frames());
        QVERIFY2(result.ready && result.error.isEmpty(), qPrintable(result.error));
        QStringList wrong;
        for (const RealProgramDesktop::Shown& window : m_desktop->windows()) {
            const QRectF bar = window.lines.first().box;
            const QString read = readOverRow(result.lines, bar);
            // The model may set a space more or less between the words; the letters are the title's.
            const bool asShown = QString(read).remove(QLatin1Char(' ')) == QString(window.title).remove(QLatin1Char(' '))
                && std::abs(read.count(QLatin1Char(' ')) - window.title.count(QLatin1Char(' '))) <= 1;
            if (!asShown && checked.contains(window.title))
                wrong << window.title + QStringLiteral(" read as ") + read;
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }
};

LM_TEST_MAIN_IN_PARTS(tst_OcrRealScreens)
#include "tst_OcrRealScreens.moc"
