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

// The faults that remain, by table row.
const char* knownFault(const QString& row)
{
    static const char* lastLineInPieces = "at some picture sizes the detector marks the last line in pieces a "
                                          "letter apart that are read as lines of their own";
    static const QHash<QString, const char*> faults{
        {QStringLiteral("7x14, light"), lastLineInPieces},
        {QStringLiteral("8x13, dark"), lastLineInPieces},
        {QStringLiteral("9x15, light"), lastLineInPieces},
        {QStringLiteral("DejaVu Sans Mono 9, dark"), "the detector marks a smoothed line cut at its baseline in two "
                                                     "pieces a word apart, and the word between is lost"},
    };
    return faults.value(row, nullptr);
}

} // namespace

Q_DECLARE_METATYPE(Font)

// A selection drawn tight around text, its edges on the first ink row or column, on the last
// line's baseline or on its last ink column, reads as a looser one around the same text: in every
// terminal font, light and dark, and in the editor, through the capture's reading (the windows it
// knows) and the pin's (the picture alone).
class tst_OcrTightSelections : public QObject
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

    void tightSelectionReadsAsLooseOne_data()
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
    void tightSelectionReadsAsLooseOne()
    {
        QFETCH(Font, font);
        QFETCH(bool, dark);
        const QStringList lines = licenceLines(40, 5);
        QRect area;
        QRect client;
        if (font.coreFont.isEmpty() && font.face.isEmpty()) {
            RealProgramDesktop::Editor editor;
            editor.fileName = QStringLiteral("licence.txt");
            editor.colours = dark ? QStringLiteral("oblivion") : QString();
            editor.frame = QRect(40, 30, 900, 400);
            editor.lines = lines;
            QVERIFY2(m_desktop->showEditor(editor), qPrintable(m_desktop->errorString()));
        } else {
            Terminal shown = RealProgramDesktop::terminal(font.coreFont, font.face, font.points, dark, 80,
                                                          int(lines.size()));
            shown.position = QPoint(40, 30);
            shown.lines = lines;
            QVERIFY2(m_desktop->showTerminal(shown), qPrintable(m_desktop->errorString()));
        }
        const RealProgramDesktop::Shown& window = m_desktop->windows().first();
        client = window.client;
        QRectF text;
        QStringList truth;
        for (const RealProgramDesktop::Line& line : window.lines) {
            if (!lines.contains(line.text))
                continue;
            text |= line.box;
            truth << line.text;
        }
        QCOMPARE(truth.size(), lines.size());
        area = text.toAlignedRect() & client;
        const QImage screen = m_desktop->grab();
        const QRect ink = inkBounds(screen, area);
        const QRectF lastLine = window.lines.last().box;
        const int baseline = baselineOf(screen, lastLine.toAlignedRect() & client);
        QVERIFY(ink.isValid() && baseline > ink.top() && baseline <= ink.bottom());

        const QRect loose = ink.adjusted(-8, -8, 8, 8) & client;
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
            {"all four on the ink", QRect(ink.topLeft(), QPoint(ink.right(), baseline)), true},
        };
        // The model's slips vary a little with the picture's size: one character a line. A
        // selection on the baseline cuts the last line's descenders off, and a letter without
        // its tail may read as another (g as e, y as u).
        const double length = double(OcrTextScore::collapseSpaces(truth.join(QLatin1Char(' '))).size());
        const qsizetype tails = std::count_if(truth.last().cbegin(), truth.last().cend(), [](QChar c) {
            return QStringLiteral("gjpqy,;").contains(c);
        });
        auto allowed = [&](bool onBaseline) {
            return 100.0 * double(truth.size() + (onBaseline ? tails : 0)) / length;
        };
        OcrEngine* engine = OcrEngine::instance();
        // The capture knows the window: inside the selection it is the selection itself.
        auto read = [&](const QRect& crop, bool capture) {
            const QImage picture = screen.copy(crop);
            const OcrResult result = capture ? engine->recognize(picture, {QRect(QPoint(), crop.size())})
                                             : engine->recognize(picture);
            QStringList texts;
            for (const OcrLine& line : result.lines)
                texts << line.text;
            return texts;
        };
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
                if (parted || tightRate > looseRate + allowed(selection.onBaseline)) {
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
};

QTEST_MAIN(tst_OcrTightSelections)
#include "tst_OcrTightSelections.moc"
