// Text recognition over a matrix of real programs (OcrRealMatrixSet): xterm in every font, light
// and dark, mousepad, an image viewer showing a capture, and a whole 8K screen; each screen read by
// the routes a user takes to its text, scored per route, per font and per text, for the held-out
// half (the one to report) and the tuned half apart. Character error rate in reading order, lines
// read right, numbers read exactly (every digit and separator) and those with thousands
// separators; then the worst cells with what was misread. Real runtime and models; prints, asserts
// nothing.
//
// Routes, each an engine call on the pixels that route gives it:
//   window     a capture of the window: the screen cut at its client area, the window known
//   screen     a capture of the whole screen, 1920 x 1080 (7680 x 4320 for the 8K cells), the
//              windows known
//   pin-whole  the whole screen's picture alone, as a pin of it reads it
//   pin-cut    the window's frame alone, as a pin of a cut of the screen reads it
//   file       the window's capture saved as PNG and read back: the same pixels as the window
//              route (PNG is lossless) read without the window, as an opened file is
// pin-whole and file differ from screen and window only in the windows the engine is told of; to
// keep a run on two cores within minutes they read every third cell (--every N), and the run
// says how often their lines came out as their twin's.
//   selectable the window route's lines as the selectable text joins them (reading rows by a
//              space, rows by a line break): no engine call of its own
// The 8K cells are read by the screen route only: a window's capture there has the same pixels
// as at 1920 x 1080.
//
// Usage: build/benchmarks/bench_OcrRealMatrix [--only TEXT] [--no-8k] [--no-viewer] [--worst N] [--routes a,b] [--every N]
//                                             [--dump DIR]
//   --dump DIR  write each window's picture and its text to DIR, named after its cell
// For two cores: taskset -c 6,7 build/benchmarks/bench_OcrRealMatrix

#include "BenchmarkRun.h"
#include "OcrEngine.h"
#include "OcrReadingScore.h"
#include "OcrRealMatrixSet.h"
#include "OcrTextSelection.h"
#include "support/OcrTextScore.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QMap>

#include <algorithm>
#include <cstdio>

namespace {

struct Tally {
    qint64 errors = 0;
    qint64 length = 0;
    qint64 lines = 0;
    qint64 linesRight = 0;
    OcrReadingScore::Numbers numbers;
    double ms = 0.0;
    qint64 calls = 0;
    // Lines read wrong, truth then reading, those with a number wrong first.
    QStringList numberExamples;
    QStringList examples;
    // Lines whose reading holds their text twice or runs well past it: text a user copies that
    // the picture does not show.
    QStringList doubled;

    void add(const Tally& other)
    {
        errors += other.errors;
        length += other.length;
        lines += other.lines;
        linesRight += other.linesRight;
        numbers.add(other.numbers);
        ms += other.ms;
        calls += other.calls;
        numberExamples += other.numberExamples;
        examples += other.examples;
        doubled += other.doubled;
    }
    double cer() const { return length ? 100.0 * double(errors) / double(length) : 0.0; }
    double linesRate() const { return lines ? 100.0 * double(linesRight) / double(lines) : 0.0; }
    qint64 wrongNumbers() const { return numbers.numbers - numbers.numbersExact; }
    qint64 wrongGrouped() const { return numbers.grouped - numbers.groupedExact; }
};

QString joined(const QStringList& texts)
{
    return OcrTextScore::collapseSpaces(texts.join(QLatin1Char(' ')));
}

bool isScoredKind(const QString& kind)
{
    return kind != QLatin1String("title") && kind != QLatin1String("menu");
}

// One text of a window: its drawn lines and the lines read of it, in reading order, each drawn
// line with the reading of it (empty when nothing was read there).
Tally scoreText(const QStringList& truth, const QStringList& readInOrder, const QStringList& readPerLine)
{
    Tally tally;
    const QString expected = joined(truth);
    tally.length = expected.size();
    tally.errors = OcrTextScore::editDistance(joined(readInOrder), expected);
    tally.lines = truth.size();
    tally.numbers = OcrReadingScore::numbers(truth, readInOrder);
    for (qsizetype i = 0; i < truth.size(); ++i) {
        const QString want = OcrTextScore::collapseSpaces(truth.at(i));
        const QString got = OcrTextScore::collapseSpaces(readPerLine.value(i));
        if (want == got) {
            ++tally.linesRight;
            continue;
        }
        const QString example = QStringLiteral("    %1\n -> %2").arg(want, got);
        // Spaces aside: a space read inside a word adds nothing a user would take for text.
        const qsizetype wantInk = QString(want).remove(QLatin1Char(' ')).size();
        const qsizetype gotInk = QString(got).remove(QLatin1Char(' ')).size();
        if (want.size() >= 4 && (got.count(want) > 1 || gotInk > wantInk + 2))
            tally.doubled << example;
        const OcrReadingScore::Numbers own = OcrReadingScore::numbers({want}, {got});
        (own.numbersExact < own.numbers ? tally.numberExamples : tally.examples) << example;
    }
    return tally;
}

// A route's reading of a cell, text by text: read lines go to the drawn line their box lies on.
QMap<QString, Tally> scoreBoxes(const OcrMatrixCell& cell, const OcrResult& result, const QPointF& offset)
{
    const QList<qsizetype> owners = OcrReadingScore::truthLineOf(cell.lines, result.lines, offset);
    QMap<QString, QStringList> truth, inOrder;
    QMap<QString, QList<qsizetype>> truthIndex;
    for (qsizetype i = 0; i < cell.lines.size(); ++i) {
        truth[cell.kinds.at(i)] << cell.lines.at(i).text;
        truthIndex[cell.kinds.at(i)] << i;
    }
    for (qsizetype r = 0; r < result.lines.size(); ++r) {
        if (owners.at(r) < cell.lines.size())
            inOrder[cell.kinds.at(owners.at(r))] << result.lines.at(r).text;
    }
    QMap<QString, Tally> tallies;
    for (auto it = truth.cbegin(); it != truth.cend(); ++it) {
        if (!isScoredKind(it.key()))
            continue;
        QStringList perLine;
        for (const qsizetype i : truthIndex[it.key()]) {
            QList<OcrLine> mine;
            for (qsizetype r = 0; r < result.lines.size(); ++r) {
                if (owners.at(r) == i)
                    mine << result.lines.at(r);
            }
            std::stable_sort(mine.begin(), mine.end(), [](const OcrLine& a, const OcrLine& b) { return a.box.x() < b.box.x(); });
            QStringList texts;
            for (const OcrLine& line : mine)
                texts << line.text;
            perLine << texts.join(QLatin1Char(' '));
        }
        tallies[it.key()] = scoreText(it.value(), inOrder[it.key()], perLine);
    }
    return tallies;
}

// The selectable text of a reading: all of it selected and copied, a line of it per row; each
// row goes to the text its first read line lies on.
QMap<QString, Tally> scoreSelectable(const OcrMatrixCell& cell, const OcrResult& result, const QPointF& offset)
{
    OcrTextSelection selection;
    selection.setLines(result.lines);
    selection.selectAll();
    const QStringList rows = selection.selectedText().split(QLatin1Char('\n'));
    const QList<qsizetype> owners = OcrReadingScore::truthLineOf(cell.lines, result.lines, offset);
    QList<qsizetype> readLines;
    for (qsizetype r = 0; r < result.lines.size(); ++r) {
        if (!result.lines.at(r).text.isEmpty())
            readLines << r;
    }
    // Rows are the non-empty read lines in order, joined by single spaces.
    QMap<QString, QStringList> read;
    qsizetype next = 0;
    for (const QString& row : rows) {
        if (next >= readLines.size())
            break;
        const qsizetype owner = owners.at(readLines.at(next));
        qsizetype used = -1;
        while (next < readLines.size() && used < row.size()) {
            used += result.lines.at(readLines.at(next)).text.size() + 1;
            ++next;
        }
        if (owner < cell.lines.size())
            read[cell.kinds.at(owner)] << row;
    }
    QMap<QString, QStringList> truth;
    for (qsizetype i = 0; i < cell.lines.size(); ++i)
        truth[cell.kinds.at(i)] << cell.lines.at(i).text;
    QMap<QString, Tally> tallies;
    for (auto it = truth.cbegin(); it != truth.cend(); ++it) {
        if (!isScoredKind(it.key()))
            continue;
        // A drawn line is right when a row of its text reads it exactly, each row used once.
        QStringList left = read[it.key()];
        QStringList perLine;
        for (const QString& line : it.value()) {
            qsizetype found = -1;
            for (qsizetype k = 0; k < left.size() && found < 0; ++k) {
                if (OcrTextScore::collapseSpaces(left.at(k)) == OcrTextScore::collapseSpaces(line))
                    found = k;
            }
            if (found >= 0) {
                perLine << left.takeAt(found);
                continue;
            }
            // Wrong: the nearest row, to show what was read instead.
            QString nearest;
            int distance = int(line.size()) + 1;
            for (const QString& row : left) {
                const int d = OcrTextScore::editDistance(row, line);
                if (d < distance) {
                    distance = d;
                    nearest = row;
                }
            }
            perLine << nearest;
        }
        tallies[it.key()] = scoreText(it.value(), read[it.key()], perLine);
    }
    return tallies;
}

struct Results {
    // half -> route -> font -> kind
    QMap<QString, QMap<QString, QMap<QString, QMap<QString, Tally>>>> cells;
};

void record(Results& results, const OcrMatrixCell& cell, const QString& route, const QMap<QString, Tally>& tallies, double ms)
{
    const QString half = cell.heldOut ? QStringLiteral("held-out") : QStringLiteral("tuned");
    const QString font = cell.program + QLatin1Char(' ') + cell.font + QLatin1Char(' ') + cell.theme;
    bool first = true;
    for (auto it = tallies.cbegin(); it != tallies.cend(); ++it) {
        Tally tally = it.value();
        // The call's time once per cell.
        tally.ms = first ? ms : 0.0;
        tally.calls = first && ms > 0.0 ? 1 : 0;
        first = false;
        results.cells[half][route][font][it.key()].add(tally);
    }
}

void printRow(const QString& name, const Tally& t)
{
    std::printf("  %-44s %7.2f%% %7.1f%% %5lld/%-5lld %6.1f%% %5lld/%-5lld %6.1f%% %4lld/%-4lld",
                qPrintable(name), t.cer(), t.linesRate(), t.linesRight, t.lines, t.numbers.numbersRate(), t.numbers.numbersExact,
                t.numbers.numbers, t.numbers.groupedRate(), t.numbers.groupedExact, t.numbers.grouped);
    if (t.calls)
        std::printf(" %7.0f ms", t.ms / double(t.calls));
    std::printf("\n");
}

void printHeader(const char* what)
{
    std::printf("  %-44s %8s %8s %11s %7s %11s %7s %9s %10s\n", what, "CER", "lines", "", "numbers", "", "thousands",
                "", "ms/call");
}

void printHalf(const QString& half, const QMap<QString, QMap<QString, QMap<QString, Tally>>>& routes)
{
    std::printf("\n=== %s half ===\n", qPrintable(half));
    printHeader("route");
    Tally all;
    for (auto route = routes.cbegin(); route != routes.cend(); ++route) {
        Tally t;
        for (const auto& kinds : route.value())
            for (const Tally& k : kinds)
                t.add(k);
        printRow(route.key(), t);
    }
    std::printf("\n");
    printHeader("route x text");
    for (auto route = routes.cbegin(); route != routes.cend(); ++route) {
        QMap<QString, Tally> byKind;
        for (const auto& kinds : route.value())
            for (auto k = kinds.cbegin(); k != kinds.cend(); ++k)
                byKind[k.key()].add(k.value());
        for (auto k = byKind.cbegin(); k != byKind.cend(); ++k)
            printRow(route.key() + QLatin1Char(' ') + k.key(), k.value());
    }
    std::printf("\n");
    printHeader("route x font");
    for (auto route = routes.cbegin(); route != routes.cend(); ++route) {
        for (auto font = route.value().cbegin(); font != route.value().cend(); ++font) {
            Tally t;
            for (const Tally& k : font.value())
                t.add(k);
            printRow(route.key() + QLatin1Char(' ') + font.key(), t);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    BenchmarkRun::useOffscreen("*.debug=false");
    QGuiApplication app(argc, argv);
    BenchmarkRun::useOcrModelCache();
    const BenchmarkRun run(argc, argv);
    OcrRealMatrixSet::Options options;
    options.only = run.value(QStringLiteral("--only"));
    options.screen8k = !run.flag(QStringLiteral("--no-8k"));
    options.viewer = !run.flag(QStringLiteral("--no-viewer"));
    const int worstCount = int(run.number(QStringLiteral("--worst"), 30));
    const int every = std::max(1, int(run.number(QStringLiteral("--every"), 3)));
    const QString dump = run.value(QStringLiteral("--dump"));
    const QStringList routes = run.value(QStringLiteral("--routes"), QStringLiteral("window,screen,pin-whole,pin-cut,file,selectable"))
                                   .split(QLatin1Char(','));

    OcrEngine* engine = OcrEngine::instance();
    engine->recognize(QImage(64, 64, QImage::Format_RGB32));
    if (!engine->resourcesReady()) {
        std::fprintf(stderr, "OCR not ready: %s\n", qPrintable(engine->resourceError()));
        return 1;
    }

    Results results;
    // Cells the twin routes read, and those whose lines came out as their twin's.
    QMap<QString, QPair<int, int>> twins;
    auto sameLines = [](const OcrResult& a, const OcrResult& b) {
        if (a.lines.size() != b.lines.size())
            return false;
        for (qsizetype i = 0; i < a.lines.size(); ++i) {
            if (a.lines.at(i).text != b.lines.at(i).text)
                return false;
        }
        return true;
    };
    int cellNumber = 0;
    QElapsedTimer total;
    total.start();
    auto read = [&](const OcrMatrixCell& cell, const QString& route, const QImage& image, const QList<QRect>& windows,
                    const QPointF& offset) {
        OcrResult result;
        const double ms = BenchmarkRun::milliseconds([&] { result = engine->recognize(image, windows); });
        record(results, cell, route, scoreBoxes(cell, result, offset), ms);
        return result;
    };
    QString error;
    const bool ok = OcrRealMatrixSet::forEachCell(options, [&](const OcrMatrixCell& cell) {
        std::printf("%-9s %-8s %-22s %-5s %3d lines", cell.heldOut ? "held-out" : "tuned", qPrintable(cell.program),
                    qPrintable(cell.font), qPrintable(cell.theme), int(cell.lines.size()));
        std::fflush(stdout);
        if (cell.program == QLatin1String("xterm-8k")) {
            read(cell, QStringLiteral("screen-8k"), cell.screen, cell.frames, QPointF());
            std::printf("\n");
            return;
        }
        const QImage window = cell.screen.copy(cell.client);
        const QPointF origin = cell.client.topLeft();
        if (!dump.isEmpty()) {
            QStringList texts;
            for (const ScreenTextPicture::Line& line : cell.lines)
                texts << line.text;
            BenchmarkRun::dumpPicture(dump, QString(cell.program + QLatin1Char(' ') + cell.font + QLatin1Char(' ') + cell.theme)
                                                .replace(QLatin1Char(' '), QLatin1Char('-')),
                                      window, texts);
        }
        const bool sampled = cellNumber++ % every == 0;
        OcrResult windowResult, screenResult;
        if (routes.contains(QLatin1String("window")) || routes.contains(QLatin1String("selectable"))) {
            windowResult = read(cell, QStringLiteral("window"), window, {QRect(QPoint(0, 0), window.size())}, origin);
            if (routes.contains(QLatin1String("selectable")))
                record(results, cell, QStringLiteral("selectable"), scoreSelectable(cell, windowResult, origin), 0.0);
        }
        if (routes.contains(QLatin1String("screen")))
            screenResult = read(cell, QStringLiteral("screen"), cell.screen, cell.frames, QPointF());
        if (routes.contains(QLatin1String("pin-whole")) && sampled) {
            const OcrResult pin = read(cell, QStringLiteral("pin-whole"), cell.screen, {}, QPointF());
            twins[QStringLiteral("pin-whole as screen")].first += 1;
            twins[QStringLiteral("pin-whole as screen")].second += sameLines(pin, screenResult);
        }
        if (routes.contains(QLatin1String("pin-cut")) && !cell.frames.isEmpty()) {
            const QRect frame = cell.frames.first();
            read(cell, QStringLiteral("pin-cut"), cell.screen.copy(frame), {}, frame.topLeft());
        }
        if (routes.contains(QLatin1String("file")) && sampled) {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            window.save(&buffer, "PNG");
            QImage saved;
            saved.loadFromData(png, "PNG");
            const OcrResult file = read(cell, QStringLiteral("file"), saved, {}, origin);
            twins[QStringLiteral("file as window")].first += 1;
            twins[QStringLiteral("file as window")].second += sameLines(file, windowResult);
        }
        std::printf("  %5.0f s\n", double(total.elapsed()) / 1000.0);
        std::fflush(stdout);
    }, &error);
    if (!ok) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    std::printf("\n%d cores, %.0f s in all\n", BenchmarkRun::cores(), double(total.elapsed()) / 1000.0);
    for (auto twin = twins.cbegin(); twin != twins.cend(); ++twin)
        std::printf("%s: the same lines in %d of %d cells read\n", qPrintable(twin.key()), twin.value().second,
                    twin.value().first);
    for (const QString& half : {QStringLiteral("tuned"), QStringLiteral("held-out")})
        printHalf(half, results.cells[half]);

    // The cells that cost most: numbers with thousands separators changed, then any number
    // changed (a number changed is worse than a letter lost), then characters.
    struct Worst {
        QString name;
        Tally tally;
    };
    std::vector<Worst> worst;
    for (auto half = results.cells.cbegin(); half != results.cells.cend(); ++half)
        for (auto route = half.value().cbegin(); route != half.value().cend(); ++route)
            for (auto font = route.value().cbegin(); font != route.value().cend(); ++font)
                for (auto kind = font.value().cbegin(); kind != font.value().cend(); ++kind)
                    worst.push_back({half.key() + QLatin1Char(' ') + route.key() + QLatin1Char(' ') + font.key() + QLatin1Char(' ') + kind.key(),
                                     kind.value()});
    std::stable_sort(worst.begin(), worst.end(), [](const Worst& a, const Worst& b) {
        if (a.tally.wrongGrouped() != b.tally.wrongGrouped())
            return a.tally.wrongGrouped() > b.tally.wrongGrouped();
        if (a.tally.wrongNumbers() != b.tally.wrongNumbers())
            return a.tally.wrongNumbers() > b.tally.wrongNumbers();
        return a.tally.cer() > b.tally.cer();
    });
    std::printf("\n=== lines read twice or with text after them (half route program font theme text) ===\n");
    for (auto half = results.cells.cbegin(); half != results.cells.cend(); ++half) {
        for (auto route = half.value().cbegin(); route != half.value().cend(); ++route) {
            qsizetype count = 0;
            for (auto font = route.value().cbegin(); font != route.value().cend(); ++font) {
                for (auto kind = font.value().cbegin(); kind != font.value().cend(); ++kind) {
                    count += kind.value().doubled.size();
                    for (const QString& example : kind.value().doubled)
                        std::printf("  %s %s %s %s\n%s\n", qPrintable(half.key()), qPrintable(route.key()), qPrintable(font.key()),
                                    qPrintable(kind.key()), qPrintable(example));
                }
            }
            std::printf("  %s %s: %lld lines\n", qPrintable(half.key()), qPrintable(route.key()), qint64(count));
        }
    }

    std::printf("\n=== worst cells (half route program font theme text) ===\n");
    printHeader("cell");
    for (size_t i = 0; i < worst.size() && int(i) < worstCount; ++i) {
        printRow(worst[i].name, worst[i].tally);
        const QStringList examples = worst[i].tally.numberExamples + worst[i].tally.examples;
        for (const QString& example : examples.mid(0, 3))
            std::printf("%s\n", qPrintable(example));
    }
    return 0;
}
