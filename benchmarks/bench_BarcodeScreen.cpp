// Barcode reading on screen-like pictures drawn in code (BarcodeScreenSet): how many pictures
// are fully decoded (every code found with its right text, nothing else), wrong reports,
// duplicate hits, per kind, and the median time per picture. The engine runs beside a frozen copy
// of the reading as it stood before its accuracy and speed work (BarcodeBaselineEngine, "before");
// the two take turns on every picture. Prints; asserts nothing.
//
// Usage: build/benchmarks/bench_BarcodeScreen [--runs N] [--huge] [--no-baseline] [--show]
//   --runs N       timed readings per picture (default 3; the median counts)
//   --huge         also time a 20000 x 20000 px picture (the reading before takes minutes on it)
//   --no-baseline  the engine alone
//   --show         print the pictures not fully decoded

#include "BarcodeBaselineEngine.h"
#include "BarcodeEngine.h"
#include "BarcodeScreenSet.h"
#include "BenchmarkRun.h"

#include <QGuiApplication>
#include <QMap>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

struct Engine {
    const char* name;
    std::function<BarcodeResult(const QImage&)> recognize;
};

struct Score {
    int images = 0;
    int full = 0;
    int wrong = 0;      // hits whose format and text match no code of the picture
    int duplicates = 0; // hits beyond the number of times their code is shown
    int missed = 0;     // codes not found
    std::vector<double> ms;

    void add(const Score& o)
    {
        images += o.images;
        full += o.full;
        wrong += o.wrong;
        duplicates += o.duplicates;
        missed += o.missed;
        ms.insert(ms.end(), o.ms.begin(), o.ms.end());
    }
};

Score score(const BarcodeScreenSample& sample, const BarcodeResult& result)
{
    Score s;
    s.images = 1;
    QMap<QString, int> shown;
    for (const BarcodeScreenCode& c : sample.codes)
        ++shown[c.format + QLatin1Char('\n') + c.text];
    QMap<QString, int> found;
    for (const BarcodeHit& hit : result.hits)
        ++found[hit.format + QLatin1Char('\n') + hit.text];
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        const int expected = shown.value(it.key());
        if (expected == 0)
            s.wrong += it.value();
        else if (it.value() > expected)
            s.duplicates += it.value() - expected;
    }
    for (auto it = shown.cbegin(); it != shown.cend(); ++it)
        s.missed += std::max(0, it.value() - found.value(it.key()));
    s.full = s.wrong == 0 && s.duplicates == 0 && s.missed == 0 && result.error.isEmpty() ? 1 : 0;
    return s;
}

QString describe(const BarcodeResult& result)
{
    QStringList parts;
    for (const BarcodeHit& hit : result.hits)
        parts << QStringLiteral("%1 \"%2\"").arg(hit.format, hit.text);
    if (!result.error.isEmpty())
        parts << QStringLiteral("error: ") + result.error;
    return parts.isEmpty() ? QStringLiteral("(nothing)") : parts.join(QStringLiteral(", "));
}

} // namespace

int main(int argc, char** argv)
{
    BenchmarkRun::useOffscreen("*.debug=false;*.warning=false");
    QGuiApplication app(argc, argv);
    const BenchmarkRun run(argc, argv);
    const int runs = run.runs(3);
    const bool huge = run.flag(QStringLiteral("--huge"));
    const bool baselineToo = !run.flag(QStringLiteral("--no-baseline"));
    const bool show = run.flag(QStringLiteral("--show"));

    BarcodeBaselineEngine baseline;
    QList<Engine> engines;
    if (baselineToo)
        engines.append({"before", [&baseline](const QImage& image) { return baseline.recognize(image); }});
    engines.append({"after", [](const QImage& image) { return BarcodeEngine::instance()->recognize(image); }});

    const QList<BarcodeScreenSample> samples = BarcodeScreenSet::build();
    std::vector<QMap<QString, Score>> scores(size_t(engines.size()));
    for (const BarcodeScreenSample& sample : samples) {
        for (int e = 0; e < engines.size(); ++e) {
            BarcodeResult result;
            const BenchmarkRun::Spread ms(
                BenchmarkRun::repeat(runs, [&] { result = engines[e].recognize(sample.image); }));
            Score s = score(sample, result);
            s.ms.push_back(ms.median());
            scores[size_t(e)][sample.kind].add(s);
            scores[size_t(e)][QStringLiteral("all")].add(s);
            if (show && !s.full)
                std::printf("[%s] %-32s %7.1f ms  found: %s\n", engines[e].name, qPrintable(sample.name), s.ms.front(),
                            qPrintable(describe(result)));
        }
    }

    std::printf("\n%d pictures, %d timed runs each, %d cores (nproc)\n", int(samples.size()), runs,
                BenchmarkRun::cores());
    std::printf("%-8s %6s", "kind", "images");
    for (const Engine& engine : engines)
        std::printf(" | %-6s %8s %5s %5s %6s %9s", engine.name, "decoded", "wrong", "dupl", "missed", "median ms");
    std::printf("\n");
    QStringList kinds = BarcodeScreenSet::kinds();
    kinds << QStringLiteral("all");
    for (const QString& kind : kinds) {
        std::printf("%-8s %6d", qPrintable(kind), scores[0][kind].images);
        for (size_t e = 0; e < scores.size(); ++e) {
            const Score& s = scores[e][kind];
            std::printf(" | %-6s %7.0f%% %5d %5d %6d %9.1f", "", s.images ? 100.0 * s.full / s.images : 0.0, s.wrong,
                        s.duplicates, s.missed, BenchmarkRun::Spread(s.ms).median());
        }
        std::printf("\n");
    }

    if (huge) {
        const BarcodeScreenSample sample = BarcodeScreenSet::huge();
        for (const Engine& engine : engines) {
            BarcodeResult result;
            const double ms = BenchmarkRun::milliseconds([&] { result = engine.recognize(sample.image); });
            std::printf("%s, %s: %.0f ms, %s\n", qPrintable(sample.name), engine.name, ms, qPrintable(describe(result)));
        }
    }
    return 0;
}
