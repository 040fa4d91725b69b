// One long-screenshot stitch step on 1920x1080 frames: a page with a fixed header and footer,
// scrolled by 240 rows, and the same for a numbered log. Prints the distribution; asserts
// nothing.

#include "BenchmarkRun.h"
#include "LongScreenshotStitchService.h"

#include <support/ScrollingPage.h>

#include <QGuiApplication>

#include <cstdio>
#include <vector>

namespace {

void report(const char* label, std::vector<double> ms)
{
    const BenchmarkRun::Spread spread(std::move(ms));
    std::printf("%-44s min %7.2f ms  median %7.2f ms  p90 %7.2f ms  (n=%zu)\n", label, spread.min(), spread.at(0.5),
                spread.at(0.9), spread.count());
}

} // namespace

int main(int argc, char** argv)
{
    BenchmarkRun::useOffscreen("*.debug=false;*.warning=false");
    QGuiApplication app(argc, argv);

    ScrollingPage::Options options;
    options.width = 1920;
    options.viewportHeight = 1080;
    options.contentHeight = 9000;
    options.headerHeight = 64;
    options.footerHeight = 48;
    const ScrollingPage page(options);
    constexpr int kStep = 240;
    constexpr int kRuns = 30;

    std::vector<QImage> frames;
    for (int i = 0; i <= kRuns; ++i)
        frames.push_back(page.frame(i * kStep));

    std::vector<double> firstStep;
    for (int i = 0; i < kRuns; ++i) {
        LongScreenshotStitchService service;
        service.appendAutoSnapshot(frames[size_t(i)], -120);
        int code = 0;
        firstStep.push_back(
            BenchmarkRun::milliseconds([&] { code = service.appendAutoSnapshot(frames[size_t(i) + 1], -120); }));
        if (code != LongScreenshotStitchService::Appended) {
            std::fprintf(stderr, "step %d gave code %d\n", i, code);
            return 1;
        }
    }
    report("step onto a one-frame capture", firstStep);

    std::vector<double> growing;
    LongScreenshotStitchService service;
    service.appendAutoSnapshot(frames[0], -120);
    for (int i = 1; i <= kRuns; ++i)
        growing.push_back(BenchmarkRun::milliseconds([&] { service.appendAutoSnapshot(frames[size_t(i)], -120); }));
    report("steps of a growing capture (to 8,280 rows)", growing);

    std::vector<double> detect;
    for (int i = 0; i < kRuns; ++i) {
        detect.push_back(BenchmarkRun::milliseconds([&] {
            SelectAreaLongStitchConfig::detectVerticalOverlap(frames[size_t(i)], frames[size_t(i) + 1], LongStitchParams());
        }));
    }
    report("overlap detection alone", detect);

    std::vector<double> unchanged;
    for (int i = 0; i < kRuns; ++i) {
        const QImage grab = frames[kRuns].copy(); // a fresh grab never shares the last one's buffer
        unchanged.push_back(BenchmarkRun::milliseconds([&] { service.appendAutoSnapshot(grab, -120); }));
    }
    report("unchanged frame (end of scroll)", unchanged);

    // The last rows of a page: a step of 20 rows, too small for template matching, grabbed once
    // while it may still be moving (refused) and again at rest (added by the row search).
    std::vector<double> smallFirst;
    std::vector<double> smallAtRest;
    for (int i = 0; i < kRuns; ++i) {
        LongScreenshotStitchService small;
        small.appendAutoSnapshot(frames[size_t(i)], -120);
        const QImage moved = page.frame(i * kStep + 20);
        const QImage again = moved.copy();
        smallFirst.push_back(BenchmarkRun::milliseconds([&] { small.appendAutoSnapshot(moved, -120); }));
        int code = 0;
        smallAtRest.push_back(BenchmarkRun::milliseconds([&] { code = small.appendAutoSnapshot(again, -120); }));
        if (code != LongScreenshotStitchService::Appended) {
            std::fprintf(stderr, "small step %d at rest gave code %d\n", i, code);
            return 1;
        }
    }
    report("small step, first grab (refused)", smallFirst);
    report("small step, grabbed again at rest (added)", smallAtRest);

    // A numbered log: alike in the centred columns at every line, so template matching gives
    // way to the row-for-row comparison with the line numbers.
    ScrollingPage::Options logOptions = options;
    logOptions.content = ScrollingPage::Content::Numbered;
    const ScrollingPage log(logOptions);
    std::vector<double> lookAlike;
    for (int i = 0; i < kRuns; ++i) {
        LongScreenshotStitchService numbered;
        numbered.appendAutoSnapshot(log.frame(i * kStep), -120);
        const QImage next = log.frame((i + 1) * kStep);
        int code = 0;
        lookAlike.push_back(BenchmarkRun::milliseconds([&] { code = numbered.appendAutoSnapshot(next, -120); }));
        if (code != LongScreenshotStitchService::Appended) {
            std::fprintf(stderr, "numbered log step %d gave code %d\n", i, code);
            return 1;
        }
    }
    report("step onto a numbered log (look-alike lines)", lookAlike);
    std::printf("stitched image %dx%d\n", service.stitchedImage.width(), service.stitchedImage.height());
    return 0;
}
