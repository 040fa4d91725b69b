// How fast the single-file update package is made and unpacked, beside GNU tar with zstd
// unpacking the very same archive, and how much memory the unpack holds (VmHWM) while the
// package is several hundred megabytes. The payload is made in code: model-like files of
// little-compressible numbers and a few compressible ones. Prints; asserts nothing.
//
//   bench_PayloadUnpack [--mb N] [--runs N]
//
// Defaults 300 MB and 3 runs. Pin it for comparable figures: taskset -c 0,1 bench_PayloadUnpack

#include "BenchmarkRun.h"
#include "PayloadArchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Writing 5 to clear_refs makes Linux set the peak resident size (VmHWM) back to the current one.
// Without it the peak would still hold what packing used earlier in this process, and the unpack
// could not be told apart. If the file does not open, the old peak stays.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Appends each finished file's name, relative to folder, to files, the list that
// PayloadArchive::write is given with the same folder. Returns false at the first file that does
// not open or block that is not written whole.
bool writePayload(const QString& folder, qint64 megabytes, QStringList* files)
{
    // The fixed seed repeats the same number sequence in each run, so runs of the same size stay
    // comparable.
    QRandomGenerator random(43);
    const qint64 total = megabytes * 1024 * 1024;
    // Nine tenths go to the three models, the rest to the four libraries. Files grow by whole 1
    // MiB blocks, so sizes round up: 300 MB gives models of 90 MB each, and libraries of 8 MB
    // each, up from 7.5.
    const qint64 modelBytes = total * 9 / 10;
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    for (int model = 0; model < 3; ++model) {
        const QString name = QStringLiteral("ocr/models/model%1.onnx").arg(model);
        // This also creates folder itself, which the library files below need, as they lie
        // directly in it.
        QDir().mkpath(QFileInfo(folder + QLatin1Char('/') + name).absolutePath());
        QFile file(folder + QLatin1Char('/') + name);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        for (qint64 written = 0; written < modelBytes / 3; written += block.size()) {
            // Weights: random mantissas, few exponents, as float tensors look to a compressor.
            auto* words = reinterpret_cast<quint32*>(block.data());
            // The mask keeps the sign and the 23 mantissa bits and clears the exponent, which is
            // then set to 120 to 127. The floats so have magnitudes from 2^-7 to just under 2.
            for (int i = 0; i < block.size() / 4; ++i)
                words[i] = (random.generate() & 0x807fffffu) | (quint32(120 + random.bounded(8)) << 23);
            if (file.write(block) != block.size())
                return false;
        }
        *files << name;
    }
    for (int library = 0; library < 4; ++library) {
        const QString name = QStringLiteral("lib%1.so").arg(library);
        QFile file(folder + QLatin1Char('/') + name);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        for (qint64 written = 0; written < (total - modelBytes) / 4; written += block.size()) {
            // Each byte is one of eight table entries, so it carries at most 3 bits of information
            // out of 8 and compresses well.
            for (int i = 0; i < block.size(); ++i)
                block[i] = char("\x00\x00\x48\x89\xe5\x41\x57\xc3"[random.bounded(8)]);
            if (file.write(block) != block.size())
                return false;
        }
        *files << name;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    BenchmarkRun run(argc, argv);
    QCoreApplication app(argc, argv);
    const qint64 megabytes = run.number(QStringLiteral("--mb"), 300);
    const int runs = run.runs(3);

    // Holds the payload, the package and all unpacked copies, and is deleted with them when main
    // returns.
    QTemporaryDir work;
    const QString payload = work.filePath(QStringLiteral("payload"));
    QStringList files;
    if (!writePayload(payload, megabytes, &files)) {
        std::fprintf(stderr, "cannot write the payload\n");
        return 1;
    }
    // The benchmark's own executable serves as the program that the payload is packed with.
    const QString program = QCoreApplication::applicationFilePath();
    const QString package = work.filePath(QStringLiteral("package"));
    QString error;
    const double packMs = BenchmarkRun::milliseconds(
        [&] { lmScreenSetup::PayloadArchive::write(program, payload, files, package, &error); });
    const auto location = lmScreenSetup::PayloadArchive::locate(package);
    if (!location) {
        std::fprintf(stderr, "no package: %s\n", qPrintable(error));
        return 1;
    }
    // The same archive as a file of its own, for tar.
    const QString archive = work.filePath(QStringLiteral("payload.tar.zst"));
    {
        // Only the archive's own bytes are copied, from its offset on, in pieces of at most 4 MiB:
        // 10 MiB goes as 4, 4 and 2. The block's end closes the output, so its last bytes are on
        // file before tar reads it.
        QFile in(package);
        QFile out(archive);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly) || !in.seek(location->offset))
            return 1;
        for (qint64 left = location->size; left > 0;) {
            const QByteArray piece = in.read(qMin<qint64>(left, 4 * 1024 * 1024));
            if (piece.isEmpty() || out.write(piece) != piece.size())
                return 1;
            left -= piece.size();
        }
    }

    std::vector<double> ours;
    std::vector<double> tar;
    qint64 peakKb = 0;
    for (int i = 0; i < runs; ++i) {
        const QString into = work.filePath(QStringLiteral("ours%1").arg(i));
        QDir().mkpath(into);
        // The resident size is read before the unpack, so that only the growth counts: 40000 KiB
        // before and a peak of 65000 give 25000. The largest growth of all runs is kept.
        const qint64 before = BenchmarkRun::statusKb("VmRSS:");
        resetPeak();
        ours.push_back(BenchmarkRun::milliseconds([&] { lmScreenSetup::PayloadArchive::unpack(package, into); }));
        peakKb = qMax(peakKb, BenchmarkRun::statusKb("VmHWM:") - before);
        // Removed outside the timed call, so that deleting is not measured and one unpacked copy
        // at most lies on disk.
        QDir(into).removeRecursively();

        const QString tarInto = work.filePath(QStringLiteral("tar%1").arg(i));
        QDir().mkpath(tarInto);
        // execute waits for tar to exit, so this time includes starting the process.
        tar.push_back(BenchmarkRun::milliseconds([&] {
            QProcess::execute(QStringLiteral("tar"), {QStringLiteral("--zstd"), QStringLiteral("-xf"), archive,
                                                      QStringLiteral("-C"), tarInto});
        }));
        QDir(tarInto).removeRecursively();
    }
    const BenchmarkRun::Spread oursSpread(ours);
    const BenchmarkRun::Spread tarSpread(tar);
    std::printf("payload %lld MB, package %.1f MB, %d cores, %d runs\n", static_cast<long long>(megabytes),
                double(QFileInfo(package).size()) / 1048576.0, BenchmarkRun::cores(), runs);
    std::printf("pack (make_update_package's code)   %8.0f ms\n", packMs);
    // Speed counts unpacked megabytes: 300 MB in a median of 1500 ms is 200 MB/s.
    std::printf("unpack, ours (median)               %8.0f ms  (%.0f MB/s of payload)\n", oursSpread.median(),
                double(megabytes) * 1000.0 / oursSpread.median());
    std::printf("unpack, tar --zstd -x (median)      %8.0f ms\n", tarSpread.median());
    // Below 1 means that our unpack is the faster one.
    std::printf("ours / tar                          %8.2f\n", oursSpread.median() / tarSpread.median());
    std::printf("memory held by the unpack (VmHWM)   %8lld KiB\n", static_cast<long long>(peakKb));
    return 0;
}
