#include "OcrStopCommaInk.h"

#include <algorithm>
#include <cmath>

namespace {

// How a low mark's ink hangs from the baseline.
enum class OcrLowMark { Unknown, Stop, Comma };

// A low mark's ink from row top to row bottom of a run: a comma's runs below the baseline and
// its tail turns left; a stop sits on the baseline, or hangs one row below it as evenly as it
// stands above.
OcrLowMark lowShape(const OcrLineInk& ink, const OcrInkRun& run, int top, int bottom)
{
    const int below = bottom - ink.baseline;
    if (below == 0)
        return OcrLowMark::Stop;
    if (below >= 2)
        return OcrLowMark::Comma;
    if (below < 0)
        return OcrLowMark::Unknown;
    const double turn = ocrRowCentre(ink, run, bottom) - ocrRowCentre(ink, run, top);
    if (turn <= -0.5)
        return OcrLowMark::Comma;
    if (std::abs(turn) < 0.5)
        return OcrLowMark::Stop;
    return OcrLowMark::Unknown;
}

} // namespace

QChar ocrTwoDots(const OcrLineInk& ink, const OcrInkRun& run)
{
    const int dot = std::max(3, ink.height / 4);
    if (run.right - run.left + 1 > std::max(4, ink.height / 3))
        return QChar();
    const std::vector<std::pair<int, int>> blocks = ocrInkBlocks(ink, run);
    if (blocks.size() != 2)
        return QChar();
    const auto& [upperTop, upperBottom] = blocks.front();
    const auto& [lowerTop, lowerBottom] = blocks.back();
    if (upperBottom - upperTop + 1 > dot || upperBottom >= ink.baseline - ink.height / 4)
        return QChar();
    const OcrLowMark lower = lowShape(ink, run, lowerTop, lowerBottom);
    if (lower == OcrLowMark::Stop && lowerBottom - lowerTop + 1 <= dot)
        return QLatin1Char(':');
    // A semicolon's tail hangs below the baseline, up to half the ink height.
    if (lower == OcrLowMark::Comma && 2 * (lowerBottom - lowerTop + 1) <= std::max(2 * dot, ink.height))
        return QLatin1Char(';');
    return QChar();
}

QChar ocrLowMarkNear(const OcrLineInk& ink, int x, QChar read)
{
    const int reach = std::max(2, ink.height / 2);
    const OcrInkRun* nearest = nullptr;
    int nearestDistance = reach + 1;
    for (const OcrInkRun& run : ink.runs) {
        const int distance = x < run.left ? run.left - x : x > run.right ? x - run.right : 0;
        const bool low = run.top >= ink.baseline - ink.height / 3 && run.bottom >= ink.baseline
            && 2 * (run.right - run.left + 1) <= ink.height;
        if (low && distance < nearestDistance) {
            nearest = &run;
            nearestDistance = distance;
        }
    }
    if (!nearest)
        return read;
    switch (lowShape(ink, *nearest, nearest->top, nearest->bottom)) {
    case OcrLowMark::Stop: return QLatin1Char('.');
    case OcrLowMark::Comma: return QLatin1Char(',');
    default: return read;
    }
}
