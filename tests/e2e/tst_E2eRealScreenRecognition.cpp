#include "E2eCaptureSteps.h"
#include "E2eRealProgramTest.h"
#include "OcrEngine.h"
#include "support/OcrTextScore.h"

#include <QDebug>
#include <QTest>

#include <memory>

namespace {

using Terminal = RealProgramDesktop::Terminal;

const QSize kScreen(1920, 1080);

// Characters wrong per hundred that a reading may cost, as in the engine's own tests of these
// windows: the model drops most of a long run of rule characters and reads a window's icon as a
// mark of its own. Read column by column a listing is three quarters wrong; terminals read row
// across row are as far off.
constexpr double kMostWrong = 10.0;

enum class Route {
    Capture,         // the capture's text recognition: the windows' frames known
    PinWhole,        // the whole screen pinned, recognised from the pin's menu
    PinCut,          // the windows alone pinned, recognised from the pin's menu
    SelectableWhole, // "Selectable text" on a pin of the whole screen
    SelectableCut,   // "Selectable text" on a pin of the windows alone
    SavedFile,       // the capture saved as PNG, the file read back
};

enum class Screen { Tiled, Listing, Editor };

Terminal terminal(const QString& coreFont, const QString& face, double points, bool reverse)
{
    return RealProgramDesktop::terminal(coreFont, face, points, reverse);
}

} // namespace

Q_DECLARE_METATYPE(RealProgramDesktop::Terminal)
Q_DECLARE_METATYPE(Route)
Q_DECLARE_METATYPE(Screen)

// Real program windows (xterm in core and FreeType fonts, light and reverse, and the editor
// mousepad, under openbox on a dark desktop) captured by the real program and recognised in every
// way a user has: from the capture, from a pin of the whole screen and of the windows alone (its
// menu and "Selectable text"), and from the file the capture was saved to. Listings read row by
// row; three short terminals edge to edge read window by window, each whole.
class tst_E2eRealScreenRecognition : public E2eRealProgramTest
{
    Q_OBJECT

public:
    tst_E2eRealScreenRecognition() : E2eRealProgramTest(kScreen) {}

private:
    int m_saved = 0;

    bool showListing(Terminal t, const QStringList& command)
    {
        t.title = command.join(QLatin1Char(' '));
        t.columns = 130;
        t.rows = 24;
        t.lines = RealProgramDesktop::commandLines(command.first(), command.mid(1), t.columns);
        return !t.lines.isEmpty() && m_windows->showTerminal(t);
    }

    // The lines the route reads, top to bottom as the program gives them.
    QStringList readByRoute(Route route, const QRect& cut, int lines)
    {
        E2eCaptureSteps steps(*m_desktop, m_lm);
        const QRect screen(QPoint(0, 0), kScreen);
        switch (route) {
        case Route::Capture:
        case Route::SavedFile: {
            if (!steps.startCapture())
                return {};
            steps.select(screen);
            if (route == Route::Capture) {
                steps.click(steps.button(screen, E2eCaptureSteps::Ocr));
                const quint32 window = steps.waitForTextRecognition();
                return window ? nonBlank(steps.recognisedText(window, lines)) : QStringList();
            }
            // A new name each time: a file of that name would be replaced only after a question.
            const QString path = m_desktop->homePath() + QStringLiteral("/Pictures/real-screen-%1").arg(++m_saved);
            steps.click(steps.button(screen, E2eCaptureSteps::Save));
            if (!steps.saveThroughDialog(path))
                return {};
            const QImage saved(path + QStringLiteral(".png"));
            if (!QTest::qVerify(saved.size() == kScreen, "saved.size() == kScreen", "", __FILE__, __LINE__))
                return {};
            const OcrResult result = OcrEngine::instance()->recognize(saved);
            QStringList texts;
            for (const OcrLine& line : result.lines)
                texts << line.text;
            return texts;
        }
        case Route::PinWhole:
        case Route::PinCut:
        case Route::SelectableWhole:
        case Route::SelectableCut: {
            const bool whole = route == Route::PinWhole || route == Route::SelectableWhole;
            const QRect selection = whole ? screen : cut;
            if (!steps.pin(selection))
                return {};
            // Copy, save as, selectable text, then the Recognize submenu (text recognition first).
            if (route == Route::PinWhole || route == Route::PinCut) {
                steps.pinMenu(selection.center(), 4, true);
                const quint32 window = steps.waitForTextRecognition();
                return window ? nonBlank(steps.recognisedText(window, lines)) : QStringList();
            }
            steps.pinMenu(selection.center(), 3, false);
            return nonBlank(steps.selectedPinText(selection, lines));
        }
        }
        return {};
    }

private slots:
    void readsAsTheScreenShows_data()
    {
        QTest::addColumn<Screen>("screen");
        QTest::addColumn<Terminal>("shown");
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<Route>("route");
        const struct {
            const char* name;
            Route route;
        } routes[] = {
            {"capture", Route::Capture},
            {"pin of the screen", Route::PinWhole},
            {"pin cut to the windows", Route::PinCut},
            {"selectable text, whole screen", Route::SelectableWhole},
            {"selectable text, cut to the windows", Route::SelectableCut},
            {"saved file", Route::SavedFile},
        };
        const struct {
            const char* name;
            Terminal font;
        } tiledFonts[] = {
            {"DejaVu Sans Mono 11", terminal({}, QStringLiteral("DejaVu Sans Mono"), 11, false)},
            {"9x15 reverse", terminal(QStringLiteral("9x15"), {}, 0, true)},
        };
        for (const auto& font : tiledFonts) {
            for (const auto& route : routes)
                QTest::addRow("tiled, %s, %s", font.name, route.name)
                    << Screen::Tiled << font.font << QStringList() << route.route;
        }
        const QStringList ps{QStringLiteral("ps"), QStringLiteral("-eo"),
                             QStringLiteral("user,pid,pcpu,pmem,vsz,rss,stat,comm")};
        const struct {
            const char* name;
            Terminal font;
            QStringList command;
        } listings[] = {
            {"dpkg -l, 6x13", terminal(QStringLiteral("6x13"), {}, 0, false),
             {QStringLiteral("dpkg"), QStringLiteral("-l")}},
            {"df -h, 9x15", terminal(QStringLiteral("9x15"), {}, 0, false),
             {QStringLiteral("df"), QStringLiteral("-h")}},
            {"ps, DejaVu Sans Mono 10 reverse", terminal({}, QStringLiteral("DejaVu Sans Mono"), 10, true), ps},
        };
        for (const auto& listing : listings) {
            for (const auto& route : routes) {
                if (route.route == Route::Capture || route.route == Route::PinWhole || route.route == Route::SavedFile) {
                    QTest::addRow("%s, %s", listing.name, route.name)
                        << Screen::Listing << listing.font << listing.command << route.route;
                }
            }
        }
        const QStringList man{QStringLiteral("man"), QStringLiteral("-P"), QStringLiteral("cat"), QStringLiteral("ls")};
        QTest::addRow("man ls, 8x13, capture")
            << Screen::Listing << terminal(QStringLiteral("8x13"), {}, 0, false) << man << Route::Capture;
        QTest::addRow("mousepad, C header, capture") << Screen::Editor << Terminal() << QStringList() << Route::Capture;
        QTest::addRow("mousepad, C header, saved file") << Screen::Editor << Terminal() << QStringList() << Route::SavedFile;
    }

    void readsAsTheScreenShows()
    {
        QFETCH(Screen, screen);
        QFETCH(Terminal, shown);
        QFETCH(QStringList, command);
        QFETCH(Route, route);
        switch (screen) {
        case Screen::Tiled:
            // Three short terminals of six lines of a licence each, edge to edge along the top.
            shown.columns = 52;
            QVERIFY2(m_windows->showTiledTerminals(shown), qPrintable(m_windows->errorString()));
            break;
        case Screen::Listing:
            QVERIFY2(showListing(shown, command), qPrintable(m_windows->errorString()));
            break;
        case Screen::Editor: {
            RealProgramDesktop::Editor editor;
            editor.fileName = QStringLiteral("stdio.h");
            editor.lines = RealProgramDesktop::fileLines(QStringLiteral("/usr/include/stdio.h")).mid(20, 30);
            editor.frame = QRect(0, 0, 1000, 760);
            QVERIFY2(m_windows->showEditor(editor), qPrintable(m_windows->errorString()));
            break;
        }
        }
        QRect cut;
        for (const RealProgramDesktop::Shown& window : m_windows->windows())
            cut |= window.frame;
        QStringList truth;
        for (const RealProgramDesktop::Shown& window : m_windows->windows())
            truth += window.texts();

        m_lm = m_desktop->startLmScreen();
        QVERIFY2(m_desktop->waitForOutput(m_lm, "[Screenshot] module started"), m_desktop->output(m_lm).constData());
        QStringList read = readByRoute(route, cut, truth.size() / 2);
        if (QTest::currentTestFailed())
            return;
        const QString shownText = read.join(QLatin1Char('\n'));

        if (screen == Screen::Tiled) {
            // Window after window, left to right, each whole: every read line that is one of the
            // windows' lines comes in its window's run.
            QList<int> runs;
            for (const QString& line : read) {
                int window = -1;
                double best = 0.25;
                for (int w = 0; w < 3; ++w) {
                    for (const QString& truthLine : m_windows->windows().at(w).texts()) {
                        const double share = double(OcrTextScore::editDistance(line, truthLine)) / double(truthLine.size());
                        if (share <= best) {
                            best = share;
                            window = w;
                        }
                    }
                }
                if (window >= 0 && (runs.isEmpty() || runs.last() != window))
                    runs << window;
            }
            QVERIFY2(runs == (QList<int>{0, 1, 2}), qPrintable(QDebug::toString(runs) + QLatin1Char('\n') + shownText));
        }
        const double rate = OcrTextScore::errorRate(read, truth);
        QVERIFY2(rate <= kMostWrong,
                 qPrintable(QStringLiteral("%1 % wrong:\n%2").arg(rate, 0, 'f', 2).arg(shownText)));
    }
};

QTEST_MAIN(tst_E2eRealScreenRecognition)
#include "tst_E2eRealScreenRecognition.moc"
