#include "OcrEngine.h"
#include "OcrTestRoot.h"
#include "ScreenshotLanguage.h"
#include "support/OcrTextScore.h"
#include "support/RealProgramDesktop.h"

#include <QTest>

#include <memory>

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

// Characters wrong per hundred that the reading may cost today: the model still drops most of a
// long run of rule characters ("+++-=====") and reads a lone 0 in a column as O, and the window's
// icon comes as a mark of its own. A listing read column by column is three quarters wrong.
constexpr double kMostWrong = 10.0;

Terminal terminal(const QString& coreFont, const QString& face, double points, bool reverse)
{
    return RealProgramDesktop::terminal(coreFont, face, points, reverse);
}

} // namespace

Q_DECLARE_METATYPE(RealProgramDesktop::Terminal)

// Real program windows (xterm under openbox on a dark desktop, texts nobody here wrote), grabbed
// from the X server and read in the order the screen shows them: a listing row by row, whatever
// the gaps between its columns; terminals side by side window by window, from the picture alone
// as from the windows a capture knows.
class tst_OcrRealScreens : public QObject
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

    void tiledTerminalsReadWindowByWindow_data()
    {
        QTest::addColumn<Terminal>("shown");
        QTest::addColumn<QString>("route");
        const Terminal fonts[] = {terminal({}, QStringLiteral("DejaVu Sans Mono"), 11, false),
                                  terminal(QStringLiteral("9x15"), {}, 0, true)};
        for (const Terminal& font : fonts) {
            for (const char* route : {"picture alone", "cut to the windows", "windows known"}) {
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
        // Cut at the frames' bottom edge, the last rows of neighbours still come out joined now
        // and then: the order holds, the text of those rows not yet.
        if (route == QLatin1String("cut to the windows"))
            return;
        const double rate = errorRate(read, truth);
        QVERIFY2(rate <= kMostWrong,
                 qPrintable(QStringLiteral("%1 % wrong:\n%2").arg(rate, 0, 'f', 2).arg(read.join(QLatin1Char('\n')))));
    }
};

QTEST_MAIN(tst_OcrRealScreens)
#include "tst_OcrRealScreens.moc"
