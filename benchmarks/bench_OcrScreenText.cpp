// Accuracy and time of text recognition on screen-like pictures drawn in code (OcrScreenTextSet):
// character error rate with and without spaces, per kind and language, and the median time per
// image, with the real runtime and models (OPALYN_OCR_ROOT, or the dependency cache that
// scripts/setup fills). Prints; asserts nothing.
//
// The engine runs beside a frozen copy of the recognition as it stood before its accuracy and
// speed work (OcrBaselineEngine, "before"); the two take turns on every image.
//
// Usage: build/benchmarks/bench_OcrScreenText [--runs N] [--no-baseline] [--show] [--dump DIR]
//   --runs N   timed recognitions per image (default 3; the median counts)
//   --no-baseline  the engine alone
//   --show     print every image's truth and reading where they differ
//   --dump DIR write the pictures and their texts to DIR

#include "BenchmarkRun.h"
#include "OcrBaselineEngine.h"
#include "OcrEngine.h"
#include "OcrScreenTextSet.h"
#include "support/OcrTextScore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

struct Tally {
    qint64 errors = 0;
    qint64 errorsNoSpace = 0;
    qint64 length = 0;
    qint64 lengthNoSpace = 0;
    std::vector<double> ms;

    void add(const Tally& other)
    {
        errors += other.errors;
        errorsNoSpace += other.errorsNoSpace;
        length += other.length;
        lengthNoSpace += other.lengthNoSpace;
        ms.insert(ms.end(), other.ms.begin(), other.ms.end());
    }
    double cer() const { return length ? 100.0 * double(errors) / double(length) : 0.0; }
    double cerNoSpace() const { return lengthNoSpace ? 100.0 * double(errorsNoSpace) / double(lengthNoSpace) : 0.0; }
};

struct Engine {
    const char* name;
    std::function<OcrResult(const QImage&)> recognize;
};

// Characters of the truth that the recognition dictionary cannot produce: they count as errors
// whatever the engine does, so the set should have none.
void reportUnknownCharacters(const QList<OcrScreenTextSample>& samples)
{
    QString root = qEnvironmentVariable("OPALYN_OCR_ROOT");
    QFile file(QDir(root).filePath(QStringLiteral("models/ppocrv6_small_dict.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return;
    QSet<QString> known;
    for (const QByteArray& line : file.readAll().split('\n'))
        known.insert(QString::fromUtf8(line));
    QSet<QChar> unknown;
    for (const OcrScreenTextSample& sample : samples) {
        for (const QString& row : sample.rows) {
            for (const QChar c : row) {
                if (c != QLatin1Char(' ') && !known.contains(QString(c)))
                    unknown.insert(c);
            }
        }
    }
    if (!unknown.isEmpty()) {
        QString list;
        for (const QChar c : unknown)
            list += c;
        std::printf("warning: truth characters missing from the dictionary: %s\n", qPrintable(list));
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
    const bool baselineToo = !run.flag(QStringLiteral("--no-baseline"));
    const QString dump = run.value(QStringLiteral("--dump"));

    const QList<OcrScreenTextSample> samples = OcrScreenTextSet::build();
    reportUnknownCharacters(samples);
    if (!dump.isEmpty()) {
        for (const OcrScreenTextSample& sample : samples)
            BenchmarkRun::dumpPicture(dump, sample.name, sample.image, sample.rows);
    }

    OcrBaselineEngine baseline;
    QList<Engine> engines;
    if (baselineToo) {
        QString error;
        if (!baseline.load(&error)) {
            std::fprintf(stderr, "baseline not loaded: %s\n", qPrintable(error));
            return 1;
        }
        engines.append({"before", [&baseline](const QImage& image) { return baseline.recognize(image); }});
    }
    engines.append({"after", [](const QImage& image) { return OcrEngine::instance()->recognize(image); }});

    // The first call loads the runtime and the models; it is not counted.
    for (const Engine& engine : engines) {
        OcrResult warm;
        const double ms = BenchmarkRun::milliseconds([&] { warm = engine.recognize(samples.first().image); });
        if (!warm.ready) {
            std::fprintf(stderr, "%s: OCR not ready: %s\n", engine.name, qPrintable(warm.error));
            return 1;
        }
        std::printf("%s: first call (loads runtime and models) %.0f ms\n", engine.name, ms);
    }

    // tallies[engine][group]
    std::vector<QMap<QString, Tally>> tallies(size_t(engines.size()));
    for (const OcrScreenTextSample& sample : samples) {
        const QString truth = OcrTextScore::collapseSpaces(sample.rows.join(QLatin1Char(' ')));
        const QString truthNoSpace = OcrTextScore::withoutSpaces(truth);
        // Engines take turns on each image, so that a busy moment of the machine hits them alike.
        for (int e = 0; e < engines.size(); ++e) {
            OcrResult result;
            const BenchmarkRun::Spread ms(
                BenchmarkRun::repeat(runs, [&] { result = engines[e].recognize(sample.image); }));
            const QString read = OcrTextScore::collapseSpaces(result.joinedText().replace(QLatin1Char('\n'), QLatin1Char(' ')));
            Tally tally;
            tally.errors = OcrTextScore::editDistance(read, truth);
            tally.errorsNoSpace = OcrTextScore::editDistance(OcrTextScore::withoutSpaces(read), truthNoSpace);
            tally.length = truth.size();
            tally.lengthNoSpace = truthNoSpace.size();
            tally.ms.push_back(ms.median());
            for (const QString& group : {sample.kind, sample.language, QStringLiteral("all"),
                                         sample.dark ? QStringLiteral("dark") : QStringLiteral("light")})
                tallies[size_t(e)][group].add(tally);
            if (show && tally.errors > 0) {
                std::printf("\n[%s] %s  %lld errors (%lld without spaces), %.1f ms\n  truth: %s\n  read:  %s\n",
                            engines[e].name, qPrintable(sample.name), tally.errors, tally.errorsNoSpace,
                            tally.ms.front(), qPrintable(truth), qPrintable(read));
            }
        }
    }

    std::printf("\n%d images, %d timed runs each, %d cores (nproc), %s\n", int(samples.size()), runs,
                BenchmarkRun::cores(), qPrintable(QString::fromLatin1(qgetenv("OPALYN_OCR_ROOT"))));
    std::printf("%-9s %6s", "group", "images");
    for (const Engine& engine : engines)
        std::printf(" | %-8s %9s %11s %10s", engine.name, "CER", "CER no sp", "median ms");
    std::printf("\n");
    QStringList groups = OcrScreenTextSet::kinds();
    groups << QStringLiteral("en") << QStringLiteral("zh") << QStringLiteral("light") << QStringLiteral("dark")
           << QStringLiteral("all");
    for (const QString& group : groups) {
        std::printf("%-9s %6d", qPrintable(group), int(tallies[0][group].ms.size()));
        for (size_t e = 0; e < tallies.size(); ++e) {
            const Tally& t = tallies[e][group];
            std::printf(" | %-8s %8.2f%% %10.2f%% %10.1f", "", t.cer(), t.cerNoSpace(), BenchmarkRun::Spread(t.ms).median());
        }
        std::printf("\n");
    }
    return 0;
}
