#include "OcrEngine.h"
#include "OcrTestRoot.h"
#include "ScreenshotLanguage.h"
#include "support/OcrTextScore.h"
#include "support/RealProgramDesktop.h"

#include <QHash>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using Terminal = RealProgramDesktop::Terminal;

// A pixel is ink where it stands out from the commonest colour of the area looked at.
constexpr int kStandsOut = 48; // summed over the three channels

QRgb commonestColour(const QImage& image)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            ++counts[line[x]];
    }
    QRgb ground = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    }
    return ground;
}

// Each row's count of ink pixels in area of the screen.
std::vector<int> inkPerRow(const QImage& screen, const QRect& area, std::vector<int>* perColumn = nullptr)
{
    const QImage image = screen.copy(area).convertToFormat(QImage::Format_RGB32);
    const QRgb ground = commonestColour(image);
    std::vector<int> rows(size_t(image.height()), 0);
    if (perColumn)
        perColumn->assign(size_t(image.width()), 0);
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = line[x];
            if (std::abs(qRed(c) - qRed(ground)) + std::abs(qGreen(c) - qGreen(ground))
                    + std::abs(qBlue(c) - qBlue(ground))
                > kStandsOut) {
                ++rows[size_t(y)];
                if (perColumn)
                    ++(*perColumn)[size_t(x)];
            }
        }
    }
    return rows;
}

// The box of the ink inside area, in pixels of the screen.
QRect inkBounds(const QImage& screen, const QRect& area)
{
    std::vector<int> columns;
    const std::vector<int> rows = inkPerRow(screen, area, &columns);
    auto first = [](const std::vector<int>& counts) {
        return int(std::find_if(counts.begin(), counts.end(), [](int n) { return n > 0; }) - counts.begin());
    };
    auto last = [](const std::vector<int>& counts) {
        return int(counts.rend() - std::find_if(counts.rbegin(), counts.rend(), [](int n) { return n > 0; })) - 1;
    };
    return QRect(QPoint(area.left() + first(columns), area.top() + first(rows)),
                 QPoint(area.left() + last(columns), area.top() + last(rows)));
}

// The baseline of the text in area: its lowest row as full as half its fullest (the bottoms of
// the letters; descenders below it are sparse).
int baselineOf(const QImage& screen, const QRect& area)
{
    const std::vector<int> rows = inkPerRow(screen, area);
    const int fullest = *std::max_element(rows.begin(), rows.end());
    int row = int(rows.size()) - 1;
    while (row > 0 && 2 * rows[size_t(row)] < fullest)
        --row;
    return area.top() + row;
}

// The row halfway between the tops of a line's small letters and its baseline, in area: the
// first and the last of its rows at least half as full as its fullest (the ascenders above and
// the descenders below are sparse).
int middleOf(const QImage& screen, const QRect& area)
{
    const std::vector<int> rows = inkPerRow(screen, area);
    const int fullest = *std::max_element(rows.begin(), rows.end());
    auto full = [fullest](int n) { return 2 * n >= fullest; };
    const int smallTop = int(std::find_if(rows.begin(), rows.end(), full) - rows.begin());
    const int baseline = int(rows.rend() - std::find_if(rows.rbegin(), rows.rend(), full)) - 1;
    return area.top() + (smallTop + baseline) / 2;
}

// Lines of a licence that nobody here wrote, whole words, each long enough to read.
QStringList licenceLines(int from, int count)
{
    QStringList lines = RealProgramDesktop::fileLines(QStringLiteral("/usr/share/common-licenses/Apache-2.0"));
    lines.removeIf([](const QString& line) { return line.trimmed().size() < 30; });
    QStringList picked;
    for (const QString& line : lines.mid(from, count))
        picked << line.trimmed();
    return picked;
}

// The font (a terminal's, or with an empty core font and face the editor's) and colours.
struct Font {
    QString coreFont;
    QString face;
    double points = 0;
};

// Lines shown in a real window and grabbed: their text, the box of their ink, the looser box
// around it and each line's box, in pixels of the screen.
struct Scene {
    QImage screen;
    QStringList truth;
    QList<QRect> lines;
    QRect ink;
    QRect loose;
};

// What the engine reads in crop of the screen: through the capture, which knows the window
// (inside the selection, the selection itself), or the pin (the picture alone).
QStringList readCrop(const QImage& screen, const QRect& crop, bool capture)
{
    OcrEngine* engine = OcrEngine::instance();
    const QImage picture = screen.copy(crop);
    const OcrResult result = capture ? engine->recognize(picture, {QRect(QPoint(), crop.size())})
                                     : engine->recognize(picture);
    QStringList texts;
    for (const OcrLine& line : result.lines)
        texts << line.text;
    return texts;
}

// The faults that remain, by table row: all of them where a selection cuts through letters.
const char* knownFault(const QString& row)
{
    static const QHash<QString, const char*> cutFaults{
        {QStringLiteral("7x14, dark"), "at this picture size the detector marks the lines in pieces a letter apart, "
                                       "and a piece of one line reads a stop"},
        {QStringLiteral("6x13bold, light"), "at this picture size the detector marks lines in pieces a letter apart "
                                            "whose cut letters read as others (m as w, l as 1)"},
        {QStringLiteral("DejaVu Sans Mono 10, dark"), "at this picture size the model reads the whole lines' g and y "
                                                      "as q and v"},
    };
    if (QLatin1String(QTest::currentTestFunction()) != QLatin1String("lettersCutThroughTheirMiddleStayUnread"))
        return nullptr;
    return cutFaults.value(row, nullptr);
}

} // namespace

Q_DECLARE_METATYPE(Font)

// A selection drawn tight around text, its edges on the first ink row or column, on the last
// line's baseline or on its last ink column, reads as a looser one around the same text, and one
// whose right edge cuts through the last letters reads as much as it shows: in every terminal
// font, light and dark, and in the editor, through the capture's reading (the windows it knows)
// and the pin's (the picture alone).
class tst_OcrTightSelections : public QObject
{
    Q_OBJECT

    std::unique_ptr<RealProgramDesktop> m_desktop;

    // Every terminal font and the editor, light and dark.
    static void fontRows()
    {
        QTest::addColumn<Font>("font");
        QTest::addColumn<bool>("dark");
        const Font fonts[] = {{QStringLiteral("6x13"), {}, 0},
                              {QStringLiteral("7x14"), {}, 0},
                              {QStringLiteral("8x13"), {}, 0},
                              {QStringLiteral("9x15"), {}, 0},
                              {QStringLiteral("10x20"), {}, 0},
                              {QStringLiteral("6x13bold"), {}, 0},
                              {{}, QStringLiteral("DejaVu Sans Mono"), 9},
                              {{}, QStringLiteral("DejaVu Sans Mono"), 10},
                              {{}, QStringLiteral("DejaVu Sans Mono"), 11},
                              {{}, QStringLiteral("DejaVu Sans Mono"), 12},
                              {{}, QStringLiteral("Liberation Mono"), 9},
                              {{}, QStringLiteral("Liberation Mono"), 10},
                              {{}, QStringLiteral("Liberation Mono"), 11},
                              {{}, QStringLiteral("Liberation Mono"), 12},
                              {{}, {}, 0}};
        for (const Font& font : fonts) {
            const QString name = !font.coreFont.isEmpty() ? font.coreFont
                : font.face.isEmpty()                      ? QStringLiteral("mousepad")
                                                           : QStringLiteral("%1 %2").arg(font.face).arg(font.points);
            for (const bool dark : {false, true})
                QTest::addRow("%s, %s", qPrintable(name), dark ? "dark" : "light") << font << dark;
        }
    }

    // Five lines of the licence in font, grabbed.
    bool show(const Font& font, bool dark, Scene* scene)
    {
        const QStringList lines = licenceLines(40, 5);
        bool shownOk = false;
        if (font.coreFont.isEmpty() && font.face.isEmpty()) {
            RealProgramDesktop::Editor editor;
            editor.fileName = QStringLiteral("licence.txt");
            editor.colours = dark ? QStringLiteral("oblivion") : QString();
            editor.frame = QRect(40, 30, 900, 400);
            editor.lines = lines;
            shownOk = m_desktop->showEditor(editor);
        } else {
            Terminal shown = RealProgramDesktop::terminal(font.coreFont, font.face, font.points, dark, 80,
                                                          int(lines.size()));
            shown.position = QPoint(40, 30);
            shown.lines = lines;
            shownOk = m_desktop->showTerminal(shown);
        }
        if (!shownOk)
            return false;
        const RealProgramDesktop::Shown& window = m_desktop->windows().first();
        QRectF text;
        for (const RealProgramDesktop::Line& line : window.lines) {
            if (!lines.contains(line.text))
                continue;
            text |= line.box;
            scene->truth << line.text;
            scene->lines << (line.box.toAlignedRect() & window.client);
        }
        scene->screen = m_desktop->grab();
        const QRect area = text.toAlignedRect() & window.client;
        scene->ink = inkBounds(scene->screen, area);
        scene->loose = scene->ink.adjusted(-8, -8, 8, 8) & window.client;
        return scene->truth.size() == lines.size();
    }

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

    void tightSelectionReadsAsLooseOne_data() { fontRows(); }
    void tightSelectionReadsAsLooseOne()
    {
        QFETCH(Font, font);
        QFETCH(bool, dark);
        Scene scene;
        QVERIFY2(show(font, dark, &scene), qPrintable(m_desktop->errorString()));
        const QImage& screen = scene.screen;
        const QStringList& truth = scene.truth;
        const QRect& ink = scene.ink;
        const QRect& loose = scene.loose;
        const int baseline = baselineOf(screen, scene.lines.last());
        QVERIFY(ink.isValid() && baseline > ink.top() && baseline <= ink.bottom());
        // About a letter's width: the widest line's ink over its letters.
        const auto longest = std::max_element(truth.cbegin(), truth.cend(), [](const QString& a, const QString& b) {
            return a.size() < b.size();
        });
        const int cell = ink.width() / int(longest->size());

        const struct {
            const char* name;
            QRect crop;
            bool onBaseline;
        } selections[] = {
            {"top on first ink row", QRect(QPoint(loose.left(), ink.top()), loose.bottomRight()), false},
            {"left on first ink column", QRect(QPoint(ink.left(), loose.top()), loose.bottomRight()), false},
            {"top and left on the ink", QRect(ink.topLeft(), loose.bottomRight()), false},
            {"top 1 px above and left on the ink", QRect(QPoint(ink.left(), ink.top() - 1), loose.bottomRight()), false},
            {"bottom on the baseline", QRect(loose.topLeft(), QPoint(loose.right(), baseline)), true},
            {"right on last ink column", QRect(loose.topLeft(), QPoint(ink.right(), loose.bottom())), false},
            {"right through the last letters", QRect(loose.topLeft(), QPoint(ink.right() - cell / 2, loose.bottom())), false},
            {"all four on the ink", QRect(ink.topLeft(), QPoint(ink.right(), baseline)), true},
        };
        // The model's slips vary a little with the picture's size: one character a line. A
        // selection on the baseline cuts the last line's descenders off, and a letter without
        // its tail may read as another (g as e, y as u). A line the right edge cuts through its
        // last letter has that letter read or left out.
        const double length = double(OcrTextScore::collapseSpaces(truth.join(QLatin1Char(' '))).size());
        const qsizetype tails = std::count_if(truth.last().cbegin(), truth.last().cend(), [](QChar c) {
            return QStringLiteral("gjpqy,;").contains(c);
        });
        auto allowed = [&](const QRect& crop, bool onBaseline) {
            const auto cut = std::count_if(scene.lines.cbegin(), scene.lines.cend(), [&](const QRect& line) {
                return inkBounds(screen, line).right() > crop.right();
            });
            return 100.0 * double(truth.size() + (onBaseline ? tails : 0) + cut) / length;
        };
        auto read = [&screen](const QRect& crop, bool capture) { return readCrop(screen, crop, capture); };
        QStringList wrong;
        for (const bool capture : {true, false}) {
            const QStringList looseRead = read(loose, capture);
            const double looseRate = OcrTextScore::errorRate(looseRead, truth);
            for (const auto& selection : selections) {
                const QStringList tightRead = read(selection.crop, capture);
                const double tightRate = OcrTextScore::errorRate(tightRead, truth);
                qInfo("%s | %s | %s | tight %.2f %% loose %.2f %%", QTest::currentDataTag(), selection.name,
                      capture ? "capture" : "pin", tightRate, looseRate);
                // Its lines as whole as the loose reading's (no line in pieces that one reads
                // whole), and as few characters wrong but for the slips above.
                const bool parted = std::abs(tightRead.size() - truth.size()) > std::abs(looseRead.size() - truth.size());
                if (parted || tightRate > looseRate + allowed(selection.crop, selection.onBaseline)) {
                    wrong << QStringLiteral("%1 (%2): %3 %, loose %4 %\n  %5\n  loose: %6")
                                 .arg(QLatin1String(selection.name), capture ? QStringLiteral("capture") : QStringLiteral("pin"))
                                 .arg(tightRate, 0, 'f', 2)
                                 .arg(looseRate, 0, 'f', 2)
                                 .arg(tightRead.join(QStringLiteral(" / ")), looseRead.join(QStringLiteral(" / ")));
                }
            }
        }
        if (const char* fault = knownFault(QString::fromLatin1(QTest::currentDataTag())))
            QEXPECT_FAIL("", fault, Continue);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }

    // A selection whose top edge runs through the middle of the first line's small letters, or
    // whose bottom edge runs through the last line's, leaves that line out: its halves of letters
    // are text the user did not select. The other lines read as the loose selection reads them.
    void lettersCutThroughTheirMiddleStayUnread_data() { fontRows(); }
    void lettersCutThroughTheirMiddleStayUnread()
    {
        QFETCH(Font, font);
        QFETCH(bool, dark);
        Scene scene;
        QVERIFY2(show(font, dark, &scene), qPrintable(m_desktop->errorString()));
        const QStringList& truth = scene.truth;
        const QRect& loose = scene.loose;
        const int firstMiddle = middleOf(scene.screen, scene.lines.first());
        const int lastMiddle = middleOf(scene.screen, scene.lines.last());
        const struct {
            const char* name;
            QRect crop;
            QStringList kept;
        } selections[] = {
            {"top through the first line", QRect(QPoint(loose.left(), firstMiddle), loose.bottomRight()), truth.mid(1)},
            {"bottom through the last line", QRect(loose.topLeft(), QPoint(loose.right(), lastMiddle)),
             truth.mid(0, truth.size() - 1)},
        };
        QStringList wrong;
        for (const bool capture : {true, false}) {
            const double looseRate = OcrTextScore::errorRate(readCrop(scene.screen, loose, capture), truth);
            for (const auto& selection : selections) {
                const QStringList read = readCrop(scene.screen, selection.crop, capture);
                const double rate = OcrTextScore::errorRate(read, selection.kept);
                const double length = double(OcrTextScore::collapseSpaces(selection.kept.join(QLatin1Char(' '))).size());
                qInfo("%s | %s | %s | cut %.2f %% loose %.2f %%", QTest::currentDataTag(), selection.name,
                      capture ? "capture" : "pin", rate, looseRate);
                // No halves of letters read, and a slip of the model's a line at most.
                if (rate > looseRate + 100.0 * double(selection.kept.size()) / length) {
                    wrong << QStringLiteral("%1 (%2): %3 %, loose %4 %\n  %5")
                                 .arg(QLatin1String(selection.name), capture ? QStringLiteral("capture") : QStringLiteral("pin"))
                                 .arg(rate, 0, 'f', 2)
                                 .arg(looseRate, 0, 'f', 2)
                                 .arg(read.join(QStringLiteral(" / ")));
                }
            }
        }
        if (const char* fault = knownFault(QString::fromLatin1(QTest::currentDataTag())))
            QEXPECT_FAIL("", fault, Continue);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(tst_OcrTightSelections)
#include "tst_OcrTightSelections.moc"
