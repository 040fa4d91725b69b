// Time of one OCR recognition of an 800x200 capture holding two lines of text, with the real
// runtime and models (OPALYN_OCR_ROOT, or the dependency cache that scripts/setup fills).
// Run by hand: build/benchmarks/bench_OcrRecognize [runs]
#include "OcrEngine.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("OPALYN_OCR_ROOT")) {
        QString cache = qEnvironmentVariable("XDG_CACHE_HOME", QDir::home().filePath(".cache"));
        qputenv("OPALYN_OCR_ROOT", QDir(cache).filePath("lmscreen/ocr").toUtf8());
    }
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 20;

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

    QElapsedTimer timer;
    timer.start();
    const OcrResult first = OcrEngine::instance()->recognize(image);
    const double firstMs = double(timer.nsecsElapsed()) / 1e6;
    if (!first.ready) {
        std::fprintf(stderr, "OCR not ready: %s\n", qPrintable(first.error));
        return 1;
    }
    std::printf("first call (loads runtime and models): %.1f ms, %d lines: %s\n", firstMs, int(first.lines.size()),
                qPrintable(first.joinedText().replace('\n', " | ")));

    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        timer.restart();
        OcrEngine::instance()->recognize(image);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    double sum = 0;
    for (double t : times)
        sum += t;
    std::printf("800x200, %d runs: mean %.1f ms, median %.1f ms, min %.1f ms, max %.1f ms\n", runs, sum / runs,
                times[times.size() / 2], times.front(), times.back());
    return 0;
}
