#include "OcrEngine.h"
#include "OcrRealDesktopTest.h"
#include "support/OcrTextScore.h"

#include <QRegularExpression>
#include <QTest>

#include <climits>
#include <memory>

namespace {

using Terminal = RealProgramDesktop::Terminal;

// Paths, file names and versions as tracebacks, shells and listings print them: the stops
// between their parts, the w and u, T and I of the words around them. Fixed texts, so that every
// run shows the same pixels.
const QStringList kTunedOn = {
    QStringLiteral("Traceback (most recent call last):"),
    QStringLiteral("  File \"/tmp/tst_OcrCaretRows/app.py\", line 10, in main"),
    QStringLiteral("  File \"/usr/lib/python3.11/json/__init__.py\", line 293, in load"),
    QStringLiteral("    return json.load(fh)"),
    QStringLiteral("FileNotFoundError: No such file or directory: 'config.json'"),
    QStringLiteral("$ ln -s ../lib/libx.so.6 build/libx.so"),
    QStringLiteral("version v1.2.3 from setup.cfg"),
    QStringLiteral("$ cp a.py b.py docs/index.md /srv/www/html"),
    QStringLiteral("src/widgets/row_view.cpp  src/widgets/row_view.h"),
    QStringLiteral("$ tar xf rows-0.4.1.tar.gz"),
    QStringLiteral("Makefile  README.txt  main.c  util.o  notes.rst"),
    QStringLiteral("Rows written to /var/log/show.log"),
};
const QStringList kHeldOut = {
    QStringLiteral("Traceback (most recent call last):"),
    QStringLiteral("  File \"/opt/tools/run.py\", line 42, in <module>"),
    QStringLiteral("  File \"/usr/lib/python3/dist-packages/yaml/loader.py\", line 7, in get"),
    QStringLiteral("    data = yaml.safe_load(stream)"),
    QStringLiteral("PermissionError: Permission denied: 'out/log.txt'"),
    QStringLiteral("$ ln -s ../lib/libz.so.1.2.13 lib/libz.so.1"),
    QStringLiteral("release v2.10.4 tagged in CHANGES.md"),
    QStringLiteral("$ mv new.ini old.ini; rm -f tmp/cache.db"),
    QStringLiteral("include/net/window.hpp  tests/test_window.cc"),
    QStringLiteral("$ unzip owl-3.2.0.zip -d /var/tmp/"),
    QStringLiteral("Dockerfile  LICENSE  index.js  style.css  build.sh"),
    QStringLiteral("Tables drawn into /home/user/draw.svg"),
};

// A word this test looks at: a name with a stop between two of its parts, or a word holding a w,
// u, T or I, the letters the small faces draw nearly alike (w and u, T and I).
bool isAsked(const QString& word)
{
    static const QRegularExpression asked(QStringLiteral("\\w\\.\\w|[wuTI]"));
    return asked.match(word).hasMatch();
}

// What of a word is looked at: its stops and its w, u, T and I where they stand among the other
// characters, each run of which counts as one ("a.py" -> "*.*", "Rows" -> "*w*").
QString stopsAndLetters(const QString& word)
{
    QString shape;
    for (const QChar c : word) {
        const QChar kept = QStringLiteral(".wuTI").contains(c) ? c : QLatin1Char('*');
        if (kept != QLatin1Char('*') || !shape.endsWith(QLatin1Char('*')))
            shape += kept;
    }
    return shape;
}

} // namespace

Q_DECLARE_METATYPE(RealProgramDesktop::Terminal)

// Paths and file names in real xterm windows in the small bitmap faces, light and dark: each name
// reads with its stops where they stand, no stop taken for a letter or joined to one.
class tst_OcrPathStops : public OcrRealDesktopTest
{
    Q_OBJECT

public:
    tst_OcrPathStops() : OcrRealDesktopTest(QSize(1920, 1080)) {}

private slots:
    void namesReadWithTheirStops_data()
    {
        QTest::addColumn<Terminal>("shown");
        QTest::addColumn<QStringList>("lines");
        for (const char* font : {"6x10", "6x13", "6x13bold", "7x13", "7x14", "8x13"}) {
            for (const bool dark : {false, true}) {
                for (const bool heldOut : {false, true}) {
                    const QStringList& lines = heldOut ? kHeldOut : kTunedOn;
                    QTest::addRow("%s%s, %s", font, dark ? ", dark" : "", heldOut ? "held out" : "tuned on")
                        << RealProgramDesktop::terminal(QString::fromLatin1(font), {}, 0, dark, 80,
                                                        int(lines.size()) + 2)
                        << lines;
                }
            }
        }
    }
    // Every name and word of those letters in the window's lines reads with its stops and those
    // letters where they stand (the read word nearest it is looked at); other letters misread in
    // them are not this test's.
    void namesReadWithTheirStops()
    {
        QFETCH(Terminal, shown);
        QFETCH(QStringList, lines);
        shown.title = QStringLiteral("paths");
        shown.lines = lines;
        QVERIFY2(m_desktop->showTerminal(shown), qPrintable(m_desktop->errorString()));
        const RealProgramDesktop::Shown& window = m_desktop->windows().first();
        const OcrResult result = OcrEngine::instance()->recognize(m_desktop->grab(), m_desktop->frames());
        QVERIFY2(result.ready && result.error.isEmpty(), qPrintable(result.error));
        QStringList wrong;
        qsizetype asked = 0;
        for (const RealProgramDesktop::Line& line : window.lines) {
            if (!lines.contains(line.text))
                continue; // the title
            const QRectF row(window.client.left(), line.box.top() - line.box.height() / 4, window.client.width(),
                             line.box.height() * 1.5);
            const QString read = readOverRow(result.lines, row);
            const QStringList readWords = read.split(QLatin1Char(' '));
            for (const QString& word : OcrTextScore::collapseSpaces(line.text).split(QLatin1Char(' '))) {
                if (!isAsked(word))
                    continue;
                ++asked;
                QString nearest;
                int distance = INT_MAX;
                for (const QString& readWord : readWords) {
                    const int d = OcrTextScore::editDistance(word, readWord);
                    if (d < distance) {
                        distance = d;
                        nearest = readWord;
                    }
                }
                // A word read joined to its neighbour ("-s../lib") holds it whole.
                const QString shape = stopsAndLetters(word);
                const bool joined = nearest.size() > word.size() + 1 && stopsAndLetters(nearest).contains(shape);
                if (stopsAndLetters(nearest) != shape && !joined)
                    wrong << QStringLiteral("%1 read as %2 in \"%3\"").arg(word, nearest, read);
            }
        }
        QVERIFY(asked >= 20);
        const char* notYet[][2] = {
            {"6x10, dark, tuned on", "6x10's line crops lose the T's bar, its top row"},
            {"6x13bold, tuned on", "6x13bold's overstrike joins the w to its neighbours, read as u or m"},
            {"6x13bold, held out", "6x13bold's overstrike joins the w to its neighbours, read as u or m"},
            {"6x13bold, dark, tuned on", "6x13bold's overstrike joins the w to its neighbours, read as u or m"},
            {"6x13bold, dark, held out", "6x13bold's overstrike joins the w to its neighbours, read as u or m"},
            {"7x14, tuned on", "7x14's \"www\" reads as two w's"},
        };
        for (const auto& [row, why] : notYet)
            QEXPECT_FAIL(row, why, Continue);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(tst_OcrPathStops)
#include "tst_OcrPathStops.moc"
