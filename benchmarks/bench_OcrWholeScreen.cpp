// Accuracy and time of text recognition on whole-screen captures drawn in code (OcrWholeScreenSet)
// and grabbed from real programs' windows at run time (OcrRealScreenSet, "real-" pictures):
// character error rate in the order the lines come out, and in the reading order of before
// (OcrBaselineOrder) on the same lines (edge-to-edge tiles: window by window, in
// any window order, each window whole) (the reading order: the engine is given
// the windows as a capture of the desktop gives them, or none for the "-nowin" pictures) and order-free (each read line put at the
// drawn line its box covers most), per kind, with the median time per picture; beside it the same
// text read from a 920 x 500 selection of the screen, and the standard PP-OCRv4 pipeline with the
// same models (reference/ppocr-reference.mjs under node) on the same pictures and cores; and the
// share of drawn numbers read exactly, those in groups of three digits ("1,653,173",
// "743.041,84") on their own. Real
// runtime and models (OPALYN_OCR_ROOT, or the dependency cache that scripts/setup fills). Prints;
// asserts nothing.
//
// Usage: build/benchmarks/bench_OcrWholeScreen [--runs N] [--no-reference] [--only TEXT] [--show] [--dump DIR]
//   --runs N        timed recognitions per picture (default 3; the median counts)
//   --no-reference  the engine alone
//   --only TEXT     the pictures whose names hold TEXT (e.g. 1920)
//   --show          print each picture's lines that were read wrong
//   --dump DIR      write the pictures and their texts to DIR
// For two cores: taskset -c 6,7 build/benchmarks/bench_OcrWholeScreen

#include "BenchmarkRun.h"
#include "OcrEngine.h"
#include "OcrBaselineOrder.h"
#include "OcrRealScreenSet.h"
#include "OcrReadingScore.h"
#include "OcrReferencePipeline.h"
#include "support/OcrTextScore.h"
#include "OcrWholeScreenSet.h"

#include <QGuiApplication>
#include <QMap>

#include <algorithm>
#include <cstdio>

namespace {

using TruthLine = ScreenTextPicture::Line;

struct Tally {
    qint64 errors = 0;
    qint64 errorsOrderFree = 0;
    qint64 length = 0;
    std::vector<double> ms;
    OcrReadingScore::Numbers numbers;

    void add(const Tally& other)
    {
        errors += other.errors;
        errorsOrderFree += other.errorsOrderFree;
        length += other.length;
        ms.insert(ms.end(), other.ms.begin(), other.ms.end());
        numbers.add(other.numbers);
    }
    double cer() const { return length ? 100.0 * double(errors) / double(length) : 0.0; }
    double cerOrderFree() const { return length ? 100.0 * double(errorsOrderFree) / double(length) : 0.0; }
};

// How many of the drawn numbers were read exactly, each read number counted once.
void scoreNumbers(const QStringList& truth, const QStringList& read, Tally& tally)
{
    tally.numbers.add(OcrReadingScore::numbers(truth, read));
}

QString joined(const QStringList& texts)
{
    return OcrTextScore::collapseSpaces(texts.join(QLatin1Char(' ')));
}

// The drawn lines window by window, the windows in the order the read text first reaches them:
// tiled windows read well when each window comes whole, whichever comes first.
QStringList inWindowOrder(const QList<TruthLine>& truth, const QList<OcrLine>& read, const QList<QRect>& windows)
{
    auto windowOf = [&windows](const QRectF& box) {
        for (qsizetype i = 0; i < windows.size(); ++i) {
            if (QRectF(windows.at(i)).contains(box.center()))
                return i;
        }
        return qsizetype(-1);
    };
    QList<qsizetype> order;
    for (const OcrLine& line : read) {
        const qsizetype window = windowOf(line.box);
        if (!order.contains(window))
            order << window;
    }
    for (qsizetype i = -1; i < windows.size(); ++i) {
        if (!order.contains(i))
            order << i;
    }
    QStringList texts;
    for (const qsizetype window : order) {
        for (const TruthLine& line : truth) {
            if (windowOf(line.box) == window)
                texts << line.text;
        }
    }
    return texts;
}

// dropStray: read lines over no drawn line are left out (the parts of lines a selection cuts).
// windows: the drawn windows when the text is scored window by window, in any window order.
Tally score(const QList<TruthLine>& truth, const OcrResult& result, const QPointF& offset, double ms,
            bool dropStray = false, const QList<QRect>& windows = {})
{
    QStringList truthTexts;
    if (windows.isEmpty()) {
        for (const TruthLine& line : truth)
            truthTexts << line.text;
    } else {
        truthTexts = inWindowOrder(truth, result.lines, windows);
    }
    QStringList readTexts;
    for (const OcrLine& line : result.lines)
        readTexts << line.text;
    const QString expected = joined(truthTexts);
    Tally tally;
    tally.length = expected.size();
    tally.errors = OcrTextScore::editDistance(joined(readTexts), expected);
    QStringList truthOrder;
    for (const TruthLine& line : truth)
        truthOrder << line.text;
    tally.errorsOrderFree =
        OcrTextScore::editDistance(joined(OcrReadingScore::inTruthOrder(truth, result.lines, offset, dropStray)), joined(truthOrder));
    scoreNumbers(truthTexts, readTexts, tally);
    tally.ms.push_back(ms);
    return tally;
}

void showDifferences(const char* engine, const QString& name, const QList<TruthLine>& truth, const OcrResult& result,
                     const QPointF& offset)
{
    const QStringList read = OcrReadingScore::inTruthOrder(truth, result.lines, offset);
    std::printf("\n[%s] %s: %d lines drawn, %d read\n", engine, qPrintable(name), int(truth.size()),
                int(result.lines.size()));
    QStringList truthTexts;
    for (const TruthLine& line : truth)
        truthTexts << line.text;
    for (const QString& text : read) {
        if (!truthTexts.contains(text))
            std::printf("  read: %s\n", qPrintable(text));
    }
}

} // namespace

int main(int argc, char** argv)
{
    BenchmarkRun::useOffscreen("*.debug=false");
    QGuiApplication app(argc, argv);
    BenchmarkRun::useOcrModelCache();
    const BenchmarkRun run(argc, argv);
    const int runs = run.runs(3);
    const bool show = run.flag(QStringLiteral("--show"));
    const bool withReference = !run.flag(QStringLiteral("--no-reference"));
    const QString dump = run.value(QStringLiteral("--dump"));
    // The engine's text of each picture, a line each in reading order, beside the drawn text.
    const QString readDir = run.value(QStringLiteral("--read"));

    QList<OcrWholeScreenSample> samples = OcrWholeScreenSet::build() + OcrRealScreenSet::build();
    const QString only = run.value(QStringLiteral("--only"));
    samples.removeIf([&only](const OcrWholeScreenSample& sample) { return !sample.name.contains(only); });
    if (samples.isEmpty())
        return 1;
    if (!dump.isEmpty()) {
        for (const OcrWholeScreenSample& sample : samples) {
            QStringList texts;
            for (const TruthLine& line : sample.lines)
                texts << line.text;
            BenchmarkRun::dumpPicture(dump, sample.name, sample.image, texts);
        }
    }

    OcrEngine* engine = OcrEngine::instance();
    const double firstMs = BenchmarkRun::milliseconds([&] { engine->recognize(samples.first().image.copy(0, 0, 64, 64)); });
    if (!engine->resourcesReady()) {
        std::fprintf(stderr, "OCR not ready: %s\n", qPrintable(engine->resourceError()));
        return 1;
    }
    std::printf("engine: first call (loads runtime and models) %.0f ms\n", firstMs);

    QList<OcrResult> referenceResults;
    std::vector<double> referenceMs;
    if (withReference) {
        QList<QImage> pictures;
        for (const OcrWholeScreenSample& sample : samples)
            pictures << sample.image;
        // One untimed picture first, as the engine's first call: sessions and their memory.
        QList<OcrResult> warm;
        std::vector<double> warmMs;
        QString error;
        QList<QImage> repeated;
        for (int r = 0; r < runs; ++r)
            repeated << pictures;
        if (!OcrReferencePipeline::run(QList<QImage>{pictures.first()} + repeated, BenchmarkRun::cores(),
                                       &referenceResults, &referenceMs, &error)) {
            std::fprintf(stderr, "reference not run: %s\n", qPrintable(error));
            return 1;
        }
        referenceResults.removeFirst();
        referenceMs.erase(referenceMs.begin());
    }

    QMap<QString, Tally> engineTally, beforeTally, cropTally, referenceTally;
    for (qsizetype i = 0; i < samples.size(); ++i) {
        const OcrWholeScreenSample& sample = samples.at(i);
        OcrResult result;
        const BenchmarkRun::Spread ms(
            BenchmarkRun::repeat(runs, [&] { result = engine->recognize(sample.image, sample.windows); }));
        const Tally whole = score(sample.lines, result, QPointF(), ms.median(), false, sample.scoredWindows);
        // The same lines in the order of before (windows and columns guessed from the gaps).
        OcrResult earlier = result;
        earlier.lines = OcrBaselineOrder::sort(result.lines, sample.windows);
        const Tally before = score(sample.lines, earlier, QPointF(), ms.median(), false, sample.scoredWindows);

        // A drawn line is in the selection when it lies between its sides and four fifths of
        // its height are inside: an edge along its baseline or through its descenders leaves
        // every letter's body selected.
        QList<TruthLine> inCrop;
        const QRectF selection(sample.crop);
        for (const TruthLine& line : sample.lines) {
            const QRectF inside = selection.intersected(line.box);
            if (line.box.left() >= selection.left() && line.box.right() <= selection.right()
                && inside.height() >= 0.8 * line.box.height())
                inCrop.append(line);
        }
        OcrResult cropResult;
        QList<QRect> cropWindows;
        for (const QRect& window : sample.windows) {
            const QRect inside = window.intersected(sample.crop);
            if (!inside.isEmpty())
                cropWindows.append(inside.translated(-sample.crop.topLeft()));
        }
        const double cropMs = BenchmarkRun::milliseconds(
            [&] { cropResult = engine->recognize(sample.image.copy(sample.crop), cropWindows); });
        const Tally crop = score(inCrop, cropResult, sample.crop.topLeft(), cropMs, true);
        if (!readDir.isEmpty()) {
            QStringList read, drawn;
            for (const OcrLine& line : cropResult.lines)
                read << line.text;
            for (const TruthLine& line : inCrop)
                drawn << line.text;
            BenchmarkRun::writeLines(readDir, sample.name + QStringLiteral(".crop.read.txt"), read);
            BenchmarkRun::dumpPicture(readDir, sample.name + QStringLiteral(".crop"), sample.image.copy(sample.crop), drawn);
        }
        // The goal for tiled windows holds for all of them together, read from the picture alone.
        QStringList groups{sample.kind, QStringLiteral("all")};
        if (sample.kind == QLatin1String("tiled-nowin") || sample.kind == QLatin1String("tiles-nowin"))
            groups << QStringLiteral("all tiled-nowin");
        // Real programs' screens together: as a capture reads them, and from the picture alone.
        if (sample.kind.startsWith(QLatin1String("real-")))
            groups << (sample.kind.endsWith(QLatin1String("-nowin")) ? QStringLiteral("all real-nowin") : QStringLiteral("all real"));
        for (const QString& group : groups) {
            engineTally[group].add(whole);
            beforeTally[group].add(before);
            cropTally[group].add(crop);
        }
        if (show)
            showDifferences("engine", sample.name, sample.lines, result, QPointF());
        if (!readDir.isEmpty()) {
            QStringList texts;
            for (const OcrLine& line : result.lines)
                texts << line.text;
            BenchmarkRun::writeLines(readDir, sample.name + QStringLiteral(".read.txt"), texts);
        }
        std::printf("%-34s %5d lines | engine %6.2f%% %6.2f%% order-free %7.0f ms | order before %6.2f%% | crop %6.2f%%",
                    qPrintable(sample.name), int(sample.lines.size()), whole.cer(), whole.cerOrderFree(), ms.median(),
                    before.cer(), crop.cerOrderFree());
        if (withReference) {
            std::vector<double> times;
            for (int r = 0; r < runs; ++r)
                times.push_back(referenceMs[size_t(r * samples.size() + i)]);
            const OcrResult& reference = referenceResults.at(i);
            const Tally ref =
                score(sample.lines, reference, QPointF(), BenchmarkRun::Spread(times).median(), false, sample.scoredWindows);
            for (const QString& group : groups)
                referenceTally[group].add(ref);
            if (show)
                showDifferences("reference", sample.name, sample.lines, reference, QPointF());
            std::printf(" | reference %6.2f%% %6.2f%% order-free %7.0f ms", ref.cer(), ref.cerOrderFree(), ref.ms.front());
        }
        std::printf("\n");
        std::fflush(stdout);
    }

    std::printf("\n%d pictures, %d timed runs each, %d cores, %s\n", int(samples.size()), runs, BenchmarkRun::cores(),
                qPrintable(QString::fromLatin1(qgetenv("OPALYN_OCR_ROOT"))));
    std::printf("%-20s %6s | %-6s %8s %11s %9s | %12s | %-5s %11s", "kind", "images", "engine", "CER", "order-free",
                "median ms", "order before", "crop", "order-free");
    if (withReference)
        std::printf(" | %-9s %8s %11s %9s", "reference", "CER", "order-free", "median ms");
    std::printf("\n");
    QStringList groups = engineTally.keys();
    groups.removeAll(QStringLiteral("all"));
    groups << QStringLiteral("all");
    for (const QString& group : groups) {
        const Tally& e = engineTally[group];
        std::printf("%-20s %6d | %-6s %7.2f%% %10.2f%% %9.0f | %11.2f%% | %-5s %10.2f%%", qPrintable(group), int(e.ms.size()),
                    "", e.cer(), e.cerOrderFree(), BenchmarkRun::Spread(e.ms).median(), beforeTally[group].cer(), "",
                    cropTally[group].cerOrderFree());
        if (withReference) {
            const Tally& r = referenceTally[group];
            std::printf(" | %-9s %7.2f%% %10.2f%% %9.0f", "", r.cer(), r.cerOrderFree(), BenchmarkRun::Spread(r.ms).median());
        }
        std::printf("\n");
    }

    // Numbers as written: each drawn number read exactly, and those in groups of three digits.
    std::printf("\n%-20s | %-6s %13s %19s", "kind", "engine", "numbers exact", "thousands exact");
    if (withReference)
        std::printf(" | %-9s %13s %19s", "reference", "numbers exact", "thousands exact");
    std::printf("\n");
    for (const QString& group : groups) {
        const Tally& e = engineTally[group];
        std::printf("%-20s | %-6s %6.1f%% %5lld %6.1f%% %4lld/%-4lld", qPrintable(group), "", e.numbers.numbersRate(),
                    e.numbers.numbers, e.numbers.groupedRate(), e.numbers.groupedExact, e.numbers.grouped);
        if (withReference) {
            const Tally& r = referenceTally[group];
            std::printf(" | %-9s %6.1f%% %5lld %6.1f%% %4lld/%-4lld", "", r.numbers.numbersRate(), r.numbers.numbers,
                        r.numbers.groupedRate(), r.numbers.groupedExact, r.numbers.grouped);
        }
        std::printf("\n");
    }
    return 0;
}
