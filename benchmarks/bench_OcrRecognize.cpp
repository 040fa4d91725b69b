// Time of one OCR recognition of an 800x200 capture holding two lines of text, with the real
// runtime and models (OPALYN_OCR_ROOT, or the dependency cache that scripts/setup fills).
// Run by hand: build/benchmarks/bench_OcrRecognize [runs]
#include "BenchmarkRun.h"
#include "OcrEngine.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv)
{
    BenchmarkRun::useOffscreen();
    QApplication app(argc, argv);
    BenchmarkRun::useOcrModelCache();
    const BenchmarkRun run(argc, argv);
    const int runs = int(std::max<qint64>(1, run.positional(0, 20)));

    QImage image(800, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        QFont font(QStringLiteral("WenQuanYi Micro Hei"));
        font.setPixelSize(56);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPoint(40, 80), QStringLiteral("Hello 2026"));
        painter.drawText(QPoint(40, 170), QString::fromUtf8("文字识别"));
    }

    OcrResult first;
    const double firstMs = BenchmarkRun::milliseconds([&] { first = OcrEngine::instance()->recognize(image); });
    if (!first.ready) {
        std::fprintf(stderr, "OCR not ready: %s\n", qPrintable(first.error));
        return 1;
    }
    std::printf("first call (loads runtime and models): %.1f ms, %d lines: %s\n", firstMs, int(first.lines.size()),
                qPrintable(first.joinedText().replace('\n', " | ")));

    const BenchmarkRun::Spread spread(BenchmarkRun::repeat(runs, [&] { OcrEngine::instance()->recognize(image); }));
    std::printf("800x200, %d runs: mean %.1f ms, median %.1f ms, min %.1f ms, max %.1f ms\n", runs, spread.mean(),
                spread.at(0.5), spread.min(), spread.max());
    return 0;
}
